/*
 * Scores how far a molecule's Z-atoms have strayed from saved positions and runs a short annealing
 * to reduce that score. The object is both the set of parameters the optimiser moves and the cost
 * function it evaluates. A caller saves the reference coordinates first, then changes the
 * molecule, then calls MinimizeChange, which pulls the atoms back towards the reference.
 */
#include "crystal/ZMoveMinimizer.h"

#include <algorithm>

#include "crystal/ZScatterer.h"

namespace Quillmar {

ZMoveMinimizer::ZMoveMinimizer(ZScatterer& molecule)
    : RefinableObj(true), mpZScatt(&molecule), mOptimObj(true) {
  mOptimObj.SetAlgorithmSimulatedAnnealing(kScheduleExponential, 0.1f, 0.001f, kScheduleExponential, 16, 0.25f, 0,
                                           0, 0);
  mOptimObj.AddRefinableObj(*this);
  mOptimObj.AddCostFunction(*this, 0, 1.0f);
}

ZMoveMinimizer::~ZMoveMinimizer() = default;

const std::string& ZMoveMinimizer::GetClassName() const {
  static const std::string name = "ZMoveMinimizer";
  return name;
}

const std::string& ZMoveMinimizer::GetCostFunctionName(unsigned int) const {
  static const std::string name = "Conformation change";
  return name;
}

const std::string& ZMoveMinimizer::GetCostFunctionDescription(unsigned int) const {
  static const std::string description = "Conformation change distances squared";
  return description;
}

// Dividing by the total weight keeps the value independent of the weights' scale. With weights 1
// and 3 and displacements of 2 and 0, it is (1*4 + 3*0) / 4 = 1.
float ZMoveMinimizer::GetCostFunctionValue(unsigned int) {
  const CrystVector<float>& x = mpZScatt->GetXCoord();
  const CrystVector<float>& y = mpZScatt->GetYCoord();
  const CrystVector<float>& z = mpZScatt->GetZCoord();
  // Only atoms that have both a reference and a weight count.
  const long nb = std::min({x.GetSize(), mXCoord0.GetSize(), mAtomWeight.GetSize()});
  float sum = 0, sumWeight = 0;
  for (long i = 0; i < nb; ++i) {
    const float dx = x(i) - mXCoord0(i), dy = y(i) - mYCoord0(i), dz = z(i) - mZCoord0(i);
    sum += mAtomWeight(i) * (dx * dx + dy * dy + dz * dz);
    sumWeight += mAtomWeight(i);
  }
  return sumWeight > 0 ? sum / sumWeight : 0;
}

void ZMoveMinimizer::SaveReferenceCoordinates() {
  mXCoord0 = mpZScatt->GetXCoord();
  mYCoord0 = mpZScatt->GetYCoord();
  mZCoord0 = mpZScatt->GetZCoord();
  // Weights that already fit the molecule are kept, so SetAtomWeights may be called before or
  // after this.
  if (mAtomWeight.GetSize() != mpZScatt->GetNbZAtom()) {
    mAtomWeight.Resize(mpZScatt->GetNbZAtom());
    mAtomWeight = 1.0f;
  }
}

void ZMoveMinimizer::SetAtomWeights(const CrystVector<float>& weights) { mAtomWeight = weights; }

void ZMoveMinimizer::MinimizeChange(long nbTrial) {
  if (mAtomWeight.GetSize() == 0 || mAtomWeight.Max() < 0.001f) return;
  mOptimObj.Optimize(nbTrial, true, 0);
}

}  // namespace Quillmar
