#ifndef QUILLMAR_DIFFRACTION_TABULATEDTRIGONOMETRY_H
#define QUILLMAR_DIFFRACTION_TABULATEDTRIGONOMETRY_H

namespace Quillmar {

// The process-wide tables of the approximate structure factors: entry i of
// each stands for the angle 2 pi i / kTrigTableSize. The tabulated phase sums
// give these entries at the quantised table positions, evaluated rather than
// read (PhaseSums.h). Built once, on first use, safely when several threads
// ask at the same time; never freed.
constexpr int kTrigTableSize = 10000;

// Builds the tables unless they are built (the first call says so on standard
// output), then returns them.
const float* TabulatedCosines();
const float* TabulatedSines();
bool AreTrigTablesBuilt();

}  // namespace Quillmar

#endif
