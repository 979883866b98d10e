#ifndef QUILLMAR_CRYSTAL_ZMOVEMINIMIZER_H
#define QUILLMAR_CRYSTAL_ZMOVEMINIMIZER_H

#include <string>

#include "numeric/CrystVector.h"
#include "optim/MonteCarloObj.h"
#include "refinable/RefinableObj.h"

namespace Quillmar {

class ZScatterer;

// Keeps a flexible molecule's shape while one of its torsions is turned by a
// large amount: a short internal simulated annealing adjusts the neighbouring
// bond lengths, angles and dihedrals, the orientation and the position so that
// the weighted Z-atoms move as little as possible from where they were.
//
// Its parameters are copies of the molecule's, bound to the same values and
// clock, so moving a copy moves the molecule; which copies are free is decided
// per move, independently of the molecule's own flags. It is an internal
// object: in no global registry, without a window, and its optimiser neither
// registers nor reseeds the process-wide generator. The molecule owns it and
// deletes it before rebuilding its own parameters.
class ZMoveMinimizer : public RefinableObj {
 public:
  explicit ZMoveMinimizer(ZScatterer& molecule);
  ~ZMoveMinimizer() override;

  const std::string& GetClassName() const override;
  unsigned int GetNbCostFunction() const override { return 1; }
  // "Conformation change", whatever the index.
  const std::string& GetCostFunctionName(unsigned int id) const override;
  const std::string& GetCostFunctionDescription(unsigned int id) const override;
  // The weighted mean squared displacement of the Z-atoms from the reference
  // coordinates (A^2); the index is ignored.
  float GetCostFunctionValue(unsigned int id) override;

  // Records the molecule's current Cartesian coordinates as the reference.
  // Weights of another length are reset to 1 for every Z-atom.
  void SaveReferenceCoordinates();
  void SetAtomWeights(const CrystVector<float>& weights);
  const CrystVector<float>& GetAtomWeights() const { return mAtomWeight; }
  // Runs nbTrial trials of the internal annealing, silently; nothing when no
  // weight reaches 0.001 (no atom to keep in place).
  void MinimizeChange(long nbTrial);

  const MonteCarloObj& GetOptimizer() const { return mOptimObj; }

 private:
  ZScatterer* mpZScatt;
  MonteCarloObj mOptimObj;
  CrystVector<float> mXCoord0, mYCoord0, mZCoord0;
  CrystVector<float> mAtomWeight;
};

}  // namespace Quillmar

#endif
