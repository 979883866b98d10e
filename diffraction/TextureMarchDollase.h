#ifndef QUILLMAR_DIFFRACTION_TEXTUREMARCHDOLLASE_H
#define QUILLMAR_DIFFRACTION_TEXTUREMARCHDOLLASE_H

#include <string>

#include "diffraction/ScatteringCorr.h"
#include "refinable/ObjRegistry.h"
#include "refinable/RefinableObj.h"

namespace Quillmar {

class Crystal;
class TextureMarchDollase;

// One share of the powder whose crystallites lie around the crystal direction
// (h, k, l) (Miller indices, not necessarily whole), with the March coefficient
// r: r < 1 for platelets, r > 1 for needles, r = 1 for no preferred orientation.
class TexturePhaseMarchDollase {
 public:
  TexturePhaseMarchDollase(float fraction, float marchCoeff, float h, float k, float l, TextureMarchDollase& texture);
  TexturePhaseMarchDollase(const TexturePhaseMarchDollase&) = delete;
  TexturePhaseMarchDollase& operator=(const TexturePhaseMarchDollase&) = delete;
  ~TexturePhaseMarchDollase();

  const std::string& GetName() const;
  float GetFraction() const { return mFraction; }
  float GetMarchCoeff() const { return mMarchCoeff; }
  float GetH() const { return mH; }
  float GetK() const { return mK; }
  float GetL() const { return mL; }

  // The rows of the phases are made by the texture's window, which lists them.
  ModelWindow* WXCreate(ModelWindow* parent);
  ModelWindow* WXGet() const { return mpWXPhase; }
  void WXDelete();
  void WXNotifyDelete() { mpWXPhase = nullptr; }

 private:
  friend class TextureMarchDollase;

  float mFraction;
  float mMarchCoeff;
  float mH, mK, mL;
  // |B (h, k, l)| in 1/Angstrom at the start of the run: the direction moves
  // keep this length, so that only the coefficient changes radially.
  float mNorm = 0;
  TextureMarchDollase* mpTexture;
  float mSavedFraction = 0, mSavedMarchCoeff = 1, mSavedH = 0, mSavedK = 0, mSavedL = 0;
  ModelWindow* mpWXPhase = nullptr;
};

// Preferred orientation by the March-Dollase function: a random share of the
// powder plus one oriented share per phase. The correction of a reflection is
//   R + sum over phases of (fraction/S) x mean over the equivalent directions u
//       of (r^2 cos^2 alpha + sin^2 alpha / r)^(-3/2),
// alpha the angle between the reflection and u, S the sum of the fractions
// when it reaches 1 (then R = 0), else S = 1 and R = 1 - sum.
class TextureMarchDollase : public ScatteringCorr, public RefinableObj {
 public:
  explicit TextureMarchDollase(const ScatteringData& data);
  ~TextureMarchDollase() override;

  const std::string& GetName() const override;
  const std::string& GetClassName() const override;
  void CalcCorr() const override;
  void GlobalOptRandomMove(float mutationAmplitude) override;
  float GetValueRestraintCost() const override;
  void BeginOptimization(bool allowApproximations = false, bool enableRestraints = false) override;
  void StoreRestrainedValues() override;
  // The element <TextureMarchDollase> with one <TexturePhaseMarchDollase> per
  // phase. Reading adds the phases it holds, once the whole element was read.
  void XMLOutput(std::ostream& os, int indent = 0) const override;
  void XMLInput(std::istream& is, const XMLCrystTag& openingTag) override;
  // Adds a phase for each of the other texture's, with its values, limits and flags.
  void AddPhasesOf(const TextureMarchDollase& other);
  ModelWindow* WXCreate(ModelWindow* parent) override;

  // A direction (0, 0, 0) or a coefficient not above 0 has no March-Dollase
  // function: refused with QuillmarException.
  void AddPhase(float fraction, float marchCoeff, float h, float k, float l);
  long GetNbPhase() const { return mPhaseRegistry.GetNb(); }
  float GetPhaseFraction(long i) const { return mPhaseRegistry.GetObj(i).mFraction; }
  float GetPhaseMarchCoeff(long i) const { return mPhaseRegistry.GetObj(i).mMarchCoeff; }
  float GetPhaseH(long i) const { return mPhaseRegistry.GetObj(i).mH; }
  float GetPhaseK(long i) const { return mPhaseRegistry.GetObj(i).mK; }
  float GetPhaseL(long i) const { return mPhaseRegistry.GetObj(i).mL; }
  const ObjRegistry<TexturePhaseMarchDollase>& GetPhaseRegistry() const { return mPhaseRegistry; }
  ObjRegistry<TexturePhaseMarchDollase>& GetPhaseRegistry() { return mPhaseRegistry; }
  const RefinableObjClock& GetClockTexturePar() const { return mClockTexturePar; }

 private:
  struct PhaseParameters {
    RefinablePar* fraction;
    RefinablePar* marchCoeff;
    RefinablePar* h;
    RefinablePar* k;
    RefinablePar* l;
    bool IsDirectionFixed() const { return h->IsFixed() && k->IsFixed() && l->IsFixed(); }
  };
  PhaseParameters ParametersOf(TexturePhaseMarchDollase& phase);
  void AddPhaseParameters(TexturePhaseMarchDollase& phase, long number);
  bool IsUpToDate() const;
  void AddPhaseCorrection(const TexturePhaseMarchDollase& phase, float weightSum, long nbUsed) const;
  void MovePhase(TexturePhaseMarchDollase& phase, float amplitude);
  void MoveDirection(TexturePhaseMarchDollase& phase, const PhaseParameters& par, float amplitude,
                     bool moveCoefficient);
  // |B (h, k, l)| of the data's crystal, in 1/Angstrom.
  float ReciprocalLength(float h, float k, float l) const;

  ObjRegistry<TexturePhaseMarchDollase> mPhaseRegistry;
  RefinableObjClock mClockTexturePar;
  // The inputs of the correction besides the phases, as of its last
  // computation: a new crystal gives other clocks, hence the pointer.
  mutable const Crystal* mpCrystalOfCorr = nullptr;
  // Scratch of the correction: |X, Y, Z| of each used reflection.
  mutable CrystVector<float> mReflLength;
};

}  // namespace Quillmar

#endif
