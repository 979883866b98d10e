"""Reads a CIF text with a standard CIF parser and compares it with what the
crystal that wrote it holds. Usage: check_cif.py CIF EXPECTED_JSON.
Prints every difference and exits with 1 when there is one."""
import json
import sys

import gemmi


def main(cif_path, expected_path):
    sys.stdout.reconfigure(errors="backslashreplace")
    with open(expected_path, encoding="utf-8") as f:
        expected = json.load(f)
    problems = []
    block = gemmi.cif.read(cif_path).sole_block()
    if block.name != expected["block"]:
        problems.append("data block %r, expected %r" % (block.name, expected["block"]))
    structure = gemmi.make_small_structure_from_block(block)
    cell = structure.cell
    for got, want, name in zip((cell.a, cell.b, cell.c, cell.alpha, cell.beta, cell.gamma), expected["cell"],
                               ("a", "b", "c", "alpha", "beta", "gamma")):
        if abs(got - want) > 2e-5 * max(1.0, abs(want)):
            problems.append("cell %s %r, expected %r" % (name, got, want))
    hall = block.find_value("_symmetry_space_group_name_Hall")
    hm = block.find_value("_symmetry_space_group_name_H-M")
    by_hall = gemmi.find_spacegroup_by_ops(gemmi.symops_from_hall(gemmi.cif.as_string(hall)))
    by_name = gemmi.find_spacegroup_by_name(gemmi.cif.as_string(hm))
    for group, how in ((by_hall, "Hall symbol"), (by_name, "Hermann-Mauguin symbol")):
        if group is None or group.number != expected["number"]:
            problems.append("%s gives group %s, expected %d" % (how, group and group.number, expected["number"]))
    types = [gemmi.cif.as_string(v) for v in block.find_values("_atom_type_symbol")]
    if types != expected["types"]:
        problems.append("atom types %r, expected %r" % (types, expected["types"]))
    labels = [gemmi.cif.as_string(v) for v in block.find_values("_atom_site_label")]
    site_types = [gemmi.cif.as_string(v) for v in block.find_values("_atom_site_type_symbol")]
    undeclared = sorted(set(site_types) - set(types))
    if undeclared:
        problems.append("site types %r are not in the _atom_type loop" % undeclared)
    displace = [gemmi.cif.as_string(v) for v in block.find_values("_atom_site_thermal_displace_type")]
    if len(structure.sites) != len(expected["sites"]):
        problems.append("%d sites, expected %d" % (len(structure.sites), len(expected["sites"])))
    for i, (site, want) in enumerate(zip(structure.sites, expected["sites"])):
        if labels[i] != want["label"] or site.label != want["label"]:
            problems.append("site %d label %r, expected %r" % (i, labels[i], want["label"]))
        if site_types[i] != want["type"]:
            problems.append("site %d type %r, expected %r" % (i, site_types[i], want["type"]))
        if displace[i] != "Uiso":
            problems.append("site %d displacement type %r" % (i, displace[i]))
        for got, value, name in ((site.fract.x, want["x"], "x"), (site.fract.y, want["y"], "y"),
                                 (site.fract.z, want["z"], "z"), (site.occ, want["occ"], "occupancy"),
                                 (site.u_iso, want["uiso"], "Uiso")):
            if abs(got - value) > 6e-5:
                problems.append("site %s %s %r, expected %r" % (want["label"], name, got, value))
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
