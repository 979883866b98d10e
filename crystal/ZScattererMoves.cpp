#include "crystal/ZScatterer.h"

namespace Quillmar {

// Every free parameter moves at random; the conformation-keeping move of large
// flexible molecules is not built yet, so there is never a move minimiser.
void ZScatterer::GlobalOptRandomMove(float mutationAmplitude) { RefinableObj::GlobalOptRandomMove(mutationAmplitude); }

void ZScatterer::DeleteMoveMinimizer() { mpZMoveMinimizer = nullptr; }

}  // namespace Quillmar
