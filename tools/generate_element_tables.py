#!/usr/bin/python3
"""Writes the generated atomic data tables of elements/ from Debian's data packages.

Run once, with Debian's own Python (the data come from its packages):

    apt-get install -y python3-periodictable python3-cctbx
    /usr/bin/python3 tools/generate_element_tables.py

and commit the three files it writes. A second run on the same package versions
reproduces them byte for byte; the build never needs the packages.

Sources, one publication per table:
- elements (Z, symbol, name, mass) and display radii: cctbx.eltbx.tiny_pse and
  cctbx.eltbx.icsd_radii (the radii of the Inorganic Crystal Structure Database);
- four-Gaussian form factors, International Tables Vol. C (1992):
  cctbx.eltbx.xray_scattering.it1992;
- five-Gaussian form factors, Waasmaier & Kirfel (1995): periodictable's
  xsf/f0_WaasKirf.dat, plus the one ion that file leaves out (Y3+) from
  cctbx.eltbx.xray_scattering.wk1995;
- neutron scattering lengths and absorption, Sears (1992):
  cctbx.eltbx.neutron.neutron_news_1992_table;
- anomalous terms, Henke, Gullikson & Davis (1993): periodictable's xsf/*.nff.
"""

import os
import struct
import subprocess
import sys

from cctbx.eltbx import icsd_radii, neutron, tiny_pse, xray_scattering

PERIODICTABLE_XSF = "/usr/lib/python3/dist-packages/periodictable/xsf"
REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUTPUT_DIR = os.path.join(REPO, "elements")

ZERO_ROW_LABELS = ["Es", "Fm", "Md", "No", "Lr"]
LAST_ANOMALOUS_Z = 92
KNOWN_ENERGY_INVERSIONS = {"Si": [(1839.0, 1838.9)]}


def package_version(package):
    return subprocess.run(["dpkg-query", "-W", "-f", "${Version}", package],
                          check=True, capture_output=True, text=True).stdout


# --- number formatting -------------------------------------------------------

def float_literal_from_text(text):
    """A C++ float literal with exactly the digits of a number in a source file."""
    text = text.strip()
    float(text)  # rejects anything that is not a number
    if "." not in text and "e" not in text.lower():
        text += ".0"
    elif text.endswith("."):
        text += "0"
    return text + "f"


def float_literal_from_single(value):
    """The shortest decimal that reads back as the same single-precision value.

    The cctbx tables hold their published decimals as single-precision floats;
    the shortest round-tripping decimal gives those decimals back.
    """
    single = struct.unpack("f", struct.pack("f", value))[0]
    for digits in range(1, 10):
        text = "%.*g" % (digits, single)
        if struct.unpack("f", struct.pack("f", float(text)))[0] == single:
            return float_literal_from_text(text)
    raise ValueError(value)


def c_string(text):
    assert all(32 <= ord(ch) < 127 and ch not in '"\\' for ch in text), text
    return '"%s"' % text


def is_ion_label(label):
    return label[-1] in "+-"


# --- elements, radii, neutron data ---------------------------------------------

def element_rows():
    rows = [(e.atomic_number(), e.symbol(), e.name(), e.weight()) for e in tiny_pse.table_iterator()]
    assert len(rows) == 104 and rows[0][1] == "H" and rows[1][1] == "D" and rows[-1][1] == "Lr"
    return rows


def symbols_by_z():
    return {z: symbol for z, symbol, _, _ in element_rows() if symbol != "D"}


def radius_rows():
    rows = [(e.label(), e.radius()) for e in icsd_radii.table_iterator()]
    assert len(rows) == 442
    return rows


def neutron_rows():
    rows = []
    for e in neutron.neutron_news_1992_table_iterator():
        if is_ion_label(e.label()):
            continue  # the ion rows only repeat their atom's values
        length = e.bound_coh_scatt_length()
        rows.append((e.label(), length.real, length.imag, e.abs_cross_sect()))
    assert len(rows) == 86
    return rows


# --- form factors ---------------------------------------------------------------

def it92_rows():
    """(label, [a1..a4], [b1..b4], c) as literals, in the table order of cctbx."""
    rows = []
    for entry in xray_scattering.it1992_iterator():
        gaussian = entry.fetch()
        label = entry.label()
        a = [float_literal_from_single(v) for v in gaussian.array_of_a()]
        b = [float_literal_from_single(v) for v in gaussian.array_of_b()]
        c = float_literal_from_single(gaussian.c())
        if label == "Hiso":
            # The isolated hydrogen atom (the plain "H" row is the bonded one of
            # Stewart, Davidson & Simpson); deuterium uses it too.
            rows.append(("H'", a, b, c))
            rows.append(("D", a, b, c))
        elif label == "Sival":
            # Silicon valence appears under both of its customary labels.
            rows.append(("Siv", a, b, c))
            rows.append(("Sival", a, b, c))
        else:
            rows.append((label, a, b, c))
    rows += [(label, ["0.0f"] * 4, ["0.0f"] * 4, "0.0f") for label in ZERO_ROW_LABELS]
    assert len(rows) == 220
    return rows


def read_dabax_gaussians(path):
    """(label, values) for every #S block of a DABAX parameter file, in file order."""
    entries = []
    label = None
    with open(path, encoding="ascii") as stream:
        for line in stream:
            if line.startswith("#S"):
                label = line.split()[2]
            elif label and line.strip() and not line.startswith("#"):
                entries.append((label, line.split()))
                label = None
    return entries


def wk95_from_cctbx(label):
    gaussian = xray_scattering.wk1995(label, True).fetch()
    return ([float_literal_from_single(v) for v in gaussian.array_of_a()],
            [float_literal_from_single(v) for v in gaussian.array_of_b()],
            float_literal_from_single(gaussian.c()))


def wk95_rows():
    """Neutral atoms H..Cf (D after H), then the ions in file order, then the zero rows."""
    atoms = []
    ions = []
    for label, values in read_dabax_gaussians(os.path.join(PERIODICTABLE_XSF, "f0_WaasKirf.dat")):
        assert len(values) == 11, label
        literals = [float_literal_from_text(v) for v in values]
        # Columns of the file: a1..a5, c, b1..b5.
        row = (label, literals[0:5], literals[6:11], literals[5])
        if label == "Siva":
            row = ("Sival",) + row[1:]
        if is_ion_label(label) or label in ("Cval", "Siva"):
            ions.append(row)
        else:
            atoms.append(row)
        if label == "H":
            atoms.append(("D",) + row[1:])
        if label == "Sr2+":
            ions.append(("Y3+",) + wk95_from_cctbx("Y3+"))
    symbols = symbols_by_z()
    assert [row[0] for row in atoms] == ["H", "D"] + [symbols[z] for z in range(2, 99)]
    rows = atoms + ions
    rows += [(label, ["0.0f"] * 5, ["0.0f"] * 5, "0.0f") for label in ZERO_ROW_LABELS]
    assert len(rows) == 218
    return rows


# --- anomalous terms --------------------------------------------------------------

def anomalous_points(symbol):
    path = os.path.join(PERIODICTABLE_XSF, symbol.lower() + ".nff")
    points = []
    with open(path, encoding="ascii") as stream:
        header = stream.readline().split()
        assert header == ["E(eV)", "f1", "f2"], path
        for line in stream:
            fields = line.split()
            if not fields:
                continue
            assert len(fields) == 3, (path, line)
            points.append([float_literal_from_text(v) for v in fields])
    energies = [float(p[0][:-1]) for p in points]
    inversions = [(a, b) for a, b in zip(energies, energies[1:]) if not a < b]
    # The silicon file lists the point just above its K edge as 1838.90 eV, after
    # 1839 eV; it is kept as published (the lookup copes with it).
    assert inversions == KNOWN_ENERGY_INVERSIONS.get(symbol, []), (path, inversions)
    return points


# --- output -------------------------------------------------------------------------

def provenance(lines):
    return ["// " + line if line else "//" for line in lines]


def file_header(description, sources):
    return ("\n".join(provenance(
        ["Generated by tools/generate_element_tables.py: do not edit; run the script again.", "",
         description, ""] + sources)) +
        '\n\n#include "elements/ElementTables.h"\n\nnamespace Quillmar {')


def file_footer():
    return "\n}  // namespace Quillmar\n"


def write(name, text):
    with open(os.path.join(OUTPUT_DIR, name), "w", encoding="ascii", newline="\n") as stream:
        stream.write(text)


def cctbx_source(module):
    return "python3-cctbx %s, %s" % (package_version("python3-cctbx"), module)


def periodictable_source(files):
    return "python3-periodictable %s, periodictable/xsf/%s" % (package_version("python3-periodictable"), files)


def atom_tables():
    out = [file_header("Elements, display radii and neutron scattering data.", [
        "Elements: " + cctbx_source("cctbx.eltbx.tiny_pse") + " (standard atomic masses).",
        "Radii: " + cctbx_source("cctbx.eltbx.icsd_radii") + " (atomic and ionic radii of the ICSD).",
        "Neutron: " + cctbx_source("cctbx.eltbx.neutron.neutron_news_1992_table") + ":",
        "  V. F. Sears, Neutron News 3 (1992) 26-37; bound coherent scattering length (fm)",
        "  and absorption cross-section for 2200 m/s neutrons (barn)."])]
    out.append("\nconst ElementRecord ElementTable[] = {")
    for z, symbol, name, mass in element_rows():
        out.append("    {%d, %s, %s, %s}," % (z, c_string(symbol), c_string(name), float_literal_from_single(mass)))
    out.append("    {0, nullptr, nullptr, 0.0f},\n};")
    out.append("\nconst RadiusRecord RadiusTable[] = {")
    for label, radius in radius_rows():
        out.append("    {%s, %s}," % (c_string(label), float_literal_from_single(radius)))
    out.append("    {nullptr, 0.0f},\n};")
    out.append("\nconst NeutronRecord NeutronTable[] = {")
    for label, real, imag, absorption in neutron_rows():
        out.append("    {%s, %s, %s, %s}," % (c_string(label), float_literal_from_single(real),
                                             float_literal_from_single(imag), float_literal_from_single(absorption)))
    out.append("    {nullptr, 0.0f, 0.0f, 0.0f},\n};")
    return "\n".join(out) + "\n" + file_footer()


def gaussian_row(label, a, b, c):
    return "    {%s, {%s}, {%s}, %s}," % (c_string(label), ", ".join(a), ", ".join(b), c)


def form_factor_tables():
    out = [file_header("X-ray form factors as sums of Gaussians, f0(s) = c + sum a exp(-b s^2).", [
        "Four Gaussians: " + cctbx_source("cctbx.eltbx.xray_scattering.it1992") + ":",
        "  International Tables for Crystallography, Vol. C (1992), Table 6.1.1.4.",
        "  H is the bonded hydrogen of Stewart, Davidson & Simpson, H' (also used for D) the",
        "  isolated atom; Siv and Sival both hold the silicon valence coefficients.",
        "Five Gaussians: " + periodictable_source("f0_WaasKirf.dat") + ",",
        "  with Y3+, missing from that file, from " + cctbx_source("cctbx.eltbx.xray_scattering.wk1995") + ":",
        "  D. Waasmaier & A. Kirfel, Acta Cryst. A51 (1995) 416-431.",
        "Elements with no published coefficients (Es to Lr) have all-zero rows."])]
    out.append("\nconst FormFactorIT92Record FormFactorIT92Table[] = {")
    out += [gaussian_row(*row) for row in it92_rows()]
    out.append("    {nullptr, {0.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f}, 0.0f},\n};")
    out.append("\nconst FormFactorWK95Record FormFactorWK95Table[] = {")
    out += [gaussian_row(*row) for row in wk95_rows()]
    out.append("    {nullptr, {0.0f, 0.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f, 0.0f}, 0.0f},\n};")
    return "\n".join(out) + "\n" + file_footer()


def anomalous_tables():
    symbols = symbols_by_z()
    out = [file_header("Anomalous scattering terms f1, f2 against photon energy (eV).", [
        "Source: " + periodictable_source("<element>.nff") + ":",
        "  B. L. Henke, E. M. Gullikson & J. C. Davis, Atomic Data and Nuclear Data Tables 54",
        "  (1993) 181-342, with the authors' later revisions that those files carry.",
        "f1 = -9999 where no value is tabulated. Each list ends with an all-zero point."])]
    out.append("\nnamespace {")
    for z in range(1, LAST_ANOMALOUS_Z + 1):
        out.append("\nconstexpr AnomalousPoint k%sPoints[] = {" % symbols[z])
        out += ["    {%s, %s, %s}," % tuple(point) for point in anomalous_points(symbols[z])]
        out.append("    {0.0f, 0.0f, 0.0f},\n};")
    out.append("\n}  // namespace\n\nconst AnomalousRecord AnomalousTable[] = {")
    for z in range(1, LAST_ANOMALOUS_Z + 1):
        out.append("    {%s, k%sPoints}," % (c_string(symbols[z]), symbols[z]))
    out.append("    {nullptr, nullptr},\n};")
    return "\n".join(out) + "\n" + file_footer()


def main():
    write("AtomDataTables.cpp", atom_tables())
    write("FormFactorTables.cpp", form_factor_tables())
    write("AnomalousTables.cpp", anomalous_tables())
    return 0


if __name__ == "__main__":
    sys.exit(main())
