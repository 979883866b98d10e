#ifndef QUILLMAR_EXAMPLES_EXAMPLESUPPORT_H
#define QUILLMAR_EXAMPLES_EXAMPLESUPPORT_H

// What every worked example needs: a repeatable random start, and distances
// in the cell to judge a solution by.
#include <cmath>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <string>
#include <vector>

#include "crystal/Crystal.h"
#include "persistence/EnvironmentXML.h"

namespace examples {

// Distance in Angstrom from fractional point p to the nearest lattice copy of q.
inline float CellDistance(const Quillmar::Crystal& crystal, float px, float py, float pz, float qx, float qy,
                          float qz) {
  float dx = px - qx, dy = py - qy, dz = pz - qz;
  dx -= std::round(dx), dy -= std::round(dy), dz -= std::round(dz);
  crystal.FractionalToCartesian(dx, dy, dz);
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Prints how far each atom landed from its true site, then "Solved." or "Not
// solved."; true when `goodFit` holds and every atom is within `tolerance` (A).
inline bool ReportSolution(const std::vector<std::string>& names, const std::vector<float>& distances,
                           const float tolerance, const bool goodFit) {
  bool solved = goodFit;
  for (std::size_t i = 0; i < distances.size(); ++i) {
    std::cout << "  " << std::setw(3) << names[i] << ": " << distances[i] << " A from its true site" << std::endl;
    solved = solved && distances[i] < tolerance;
  }
  std::cout << (solved ? "Solved." : "Not solved.") << std::endl;
  return solved;
}

// Keeps the solution: every object of the run as a document, which the
// program reloads, and the crystal as CIF, in the working folder.
inline void SaveSolution(const Quillmar::Crystal& crystal, const std::string& stem) {
  Quillmar::SaveEnvironmentXML(stem + ".xml");
  std::ofstream cif(stem + ".cif");
  crystal.WriteCIF(cif);
  std::cout << "Solution saved as " << stem << ".xml (document) and " << stem << ".cif" << std::endl;
}

}  // namespace examples

#endif
