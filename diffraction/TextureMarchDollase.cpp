/*
 * Computes the March-Dollase correction of the reflections and moves its parameters in a global
 * optimisation. AddPhase creates a phase and parameters that point into its members, tied to
 * mClockTexturePar. CalcCorr rebuilds the whole correction from all phases when that clock, or one
 * of the reflection list, the lattice or the space group, is newer than the last result.
 * BeginOptimization has to run before the random moves, since it records the direction length they
 * keep. StoreRestrainedValues sets the reference from which the restraint cost is measured.
 */
#include "diffraction/TextureMarchDollase.h"

#include <cmath>
#include <string>

#include "diffraction/ScatteringData.h"
#include "refinable/QuillmarException.h"
#include "refinable/RandomGenerator.h"

namespace Quillmar {

namespace {

const std::string& TextureName() {
  static const std::string name = "TextureMarchDollase";
  return name;
}

// A phase without a direction or with a coefficient not above 0 has no
// March-Dollase function; such values can only be reached by editing the
// parameters, and the phase then counts as randomly oriented.
bool HasOrientation(float marchCoeff, float directionLength) { return marchCoeff > 0 && directionLength > 0; }

// 2 x step x (u - 0.5) x amplitude, u a fresh uniform draw.
float RandomStep(const RefinablePar& par, float amplitude) {
  // A step of 0.04, an amplitude of 1 and u = 0.75 give 0.02; u = 0.25 gives -0.02.
  return 2 * par.GetGlobalOptimStep() * (QuillmarUniformRandom() - 0.5f) * amplitude;
}

}  // namespace

// ---- One phase ------------------------------------------------------------------

TexturePhaseMarchDollase::TexturePhaseMarchDollase(float fraction, float marchCoeff, float h, float k, float l,
                                                   TextureMarchDollase& texture)
    : mFraction(fraction), mMarchCoeff(marchCoeff), mH(h), mK(k), mL(l), mpTexture(&texture) {}

TexturePhaseMarchDollase::~TexturePhaseMarchDollase() { WXDelete(); }

const std::string& TexturePhaseMarchDollase::GetName() const {
  static const std::string name = "TexturePhaseMarchDollase";
  return name;
}

ModelWindow* TexturePhaseMarchDollase::WXCreate(ModelWindow*) { return mpWXPhase; }

void TexturePhaseMarchDollase::WXDelete() {
  if (mpWXPhase == nullptr) return;
  ModelWindow* window = mpWXPhase;
  // Cleared before the window is destroyed, so that a call coming back here during the destruction
  // finds nothing left to delete.
  mpWXPhase = nullptr;
  window->DestroyFromModel();
}

// ---- The texture ------------------------------------------------------------------

TextureMarchDollase::TextureMarchDollase(const ScatteringData& data) : ScatteringCorr(data), RefinableObj() {}

// The phases are created with new in AddPhase and belong to the texture through the registry.
TextureMarchDollase::~TextureMarchDollase() { mPhaseRegistry.DeleteAll(); }

const std::string& TextureMarchDollase::GetName() const { return TextureName(); }

const std::string& TextureMarchDollase::GetClassName() const { return TextureName(); }

ModelWindow* TextureMarchDollase::WXCreate(ModelWindow*) { return mpWXCrystObj; }

void TextureMarchDollase::AddPhase(float fraction, float marchCoeff, float h, float k, float l) {
  // Written as a negation so that NaN is refused too.
  if (!(marchCoeff > 0))
    throw QuillmarException("TextureMarchDollase::AddPhase(): the March coefficient must be above 0, not " +
                            std::to_string(marchCoeff));
  if (h == 0 && k == 0 && l == 0)
    throw QuillmarException("TextureMarchDollase::AddPhase(): the direction (0,0,0) has no orientation");
  Print();
  auto* phase = new TexturePhaseMarchDollase(fraction, marchCoeff, h, k, l, *this);
  // The number is taken before the phase is registered, so the parameters of the first phase end
  // in 0, as in Fraction_0.
  AddPhaseParameters(*phase, mPhaseRegistry.GetNb());
  mPhaseRegistry.Register(*phase);
  // A new phase changes the correction even if no parameter of it moves later.
  mClockTexturePar.Click();
  Print();
}

// Each parameter holds the address of a member of the phase, so a phase must not move in memory
// while its parameters exist. ParametersOf finds them again by these same addresses.
void TextureMarchDollase::AddPhaseParameters(TexturePhaseMarchDollase& phase, long number) {
  const std::string n = std::to_string(number);
  const auto add = [&](const std::string& name, float* value, float min, float max, bool limited, float step) {
    RefinablePar par(name + n, value, min, max, gpRefParTypeScattDataCorrInt, 0, limited, true, true, false, 1);
    par.SetDerivStep(1e-7f);
    par.SetGlobalOptimStep(step);
    // Ties the parameter to the clock that IsUpToDate compares, so that a changed value leads to a
    // new correction.
    par.AssignClock(mClockTexturePar);
    AddPar(par);
  };
  add("Fraction_", &phase.mFraction, 0, 1, true, 0.04f);
  add("MarchCoeff_", &phase.mMarchCoeff, 0.1f, 10, true, 0.1f);
  add("H_", &phase.mH, -10, 10, false, 0.1f);
  add("K_", &phase.mK, -10, 10, false, 0.1f);
  add("L_", &phase.mL, -10, 10, false, 0.1f);
}

TextureMarchDollase::PhaseParameters TextureMarchDollase::ParametersOf(TexturePhaseMarchDollase& phase) {
  return {GetPar(&phase.mFraction), GetPar(&phase.mMarchCoeff), GetPar(&phase.mH), GetPar(&phase.mK),
          GetPar(&phase.mL)};
}

// The arguments are copies which MillerToCartesian overwrites with the orthonormal components, so
// the caller's indices stay as they are.
float TextureMarchDollase::ReciprocalLength(float h, float k, float l) const {
  mpData->GetCrystal().MillerToCartesian(h, k, l);
  return std::sqrt(h * h + k * k + l * l);
}

// ---- The correction -------------------------------------------------------------

bool TextureMarchDollase::IsUpToDate() const {
  const Crystal& crystal = mpData->GetCrystal();
  // The comparisons are strict: a result no newer than one of its inputs counts as stale.
  return mpCrystalOfCorr == &crystal && mClockCorrCalc > mClockTexturePar &&
         mClockCorrCalc > mpData->GetClockNbReflBelowMaxSinThetaOvLambda() && mClockCorrCalc > mpData->GetClockHkl() &&
         mClockCorrCalc > crystal.GetClockLatticePar() && mClockCorrCalc > crystal.GetSpaceGroup().GetClock();
}

void TextureMarchDollase::CalcCorr() const {
  // Fetched before the test for freshness, because that test compares with the clock of this
  // count.
  const long nbUsed = mpData->GetNbReflBelowMaxSinThetaOvLambda();
  if (IsUpToDate()) return;

  float fractionSum = 0;
  for (long p = 0; p < mPhaseRegistry.GetNb(); ++p) fractionSum += mPhaseRegistry.GetObj(p).mFraction;
  float randomShare = 0;
  // Fractions 0.3 and 0.5 leave a random share of 0.2 and are used as they are. Fractions 0.9 and
  // 0.6 add up to 1.5, so the random share is 0 and they are scaled to 0.6 and 0.4. With fractions
  // not below 0 the shares total 1 in both cases.
  if (fractionSum < 1) {
    randomShare = 1 - fractionSum;
    fractionSum = 1;
  }
  mCorr.Resize(mpData->GetNbRefl());
  // Starts each reflection at the random share; the phases add to the first nbUsed only.
  mCorr = randomShare;

  const CrystVector<float>& x = mpData->GetReflX();
  const CrystVector<float>& y = mpData->GetReflY();
  const CrystVector<float>& z = mpData->GetReflZ();
  // Taken once here, since the lengths are the same for each phase and direction.
  mReflLength.Resize(nbUsed);
  for (long i = 0; i < nbUsed; ++i) mReflLength(i) = std::sqrt(x(i) * x(i) + y(i) * y(i) + z(i) * z(i));

  for (long p = 0; p < mPhaseRegistry.GetNb(); ++p)
    AddPhaseCorrection(mPhaseRegistry.GetObj(p), fractionSum, nbUsed);
  mpCrystalOfCorr = &mpData->GetCrystal();
  mClockCorrCalc.Click();
}

void TextureMarchDollase::AddPhaseCorrection(const TexturePhaseMarchDollase& phase, float fractionSum,
                                             long nbUsed) const {
  const float share = phase.mFraction / fractionSum;
  const float r = phase.mMarchCoeff;
  // Without an orientation the share is spread evenly over the used reflections, as if the powder
  // were random, so the total of the shares is kept.
  if (!HasOrientation(r, ReciprocalLength(phase.mH, phase.mK, phase.mL))) {
    for (long i = 0; i < nbUsed; ++i) mCorr(i) += share;
    return;
  }
  const CrystMatrix<float> directions =
      mpData->GetCrystal().GetSpaceGroup().ListEquivalentReflections(phase.mH, phase.mK, phase.mL, true, false);
  const long nbDirection = directions.GetNbRows();
  // Since sin^2 = 1 - c^2, the bracket r^2 c^2 + sin^2 / r becomes a + c^2 b. For r = 2, a = 0.5
  // and b = 3.5: a reflection along the direction gets 4^(-3/2) = 0.125, one at right angles to it
  // 0.5^(-3/2), about 2.83. For r = 1 the value is 1 at any angle.
  const float a = 1 / r, b = r * r - 1 / r;
  // Dividing by the number of directions makes the sum below a mean: a share of 0.6 over 3
  // directions weighs 0.2 each.
  const float weight = share / static_cast<float>(nbDirection);
  const CrystVector<float>& x = mpData->GetReflX();
  const CrystVector<float>& y = mpData->GetReflY();
  const CrystVector<float>& z = mpData->GetReflZ();
  for (long d = 0; d < nbDirection; ++d) {
    float ux = directions(d, 0), uy = directions(d, 1), uz = directions(d, 2);
    mpData->GetCrystal().MillerToCartesian(ux, uy, uz);
    const float length = std::sqrt(ux * ux + uy * uy + uz * uz);
    ux /= length, uy /= length, uz /= length;
    for (long i = 0; i < nbUsed; ++i) {
      // The cosine enters only as its square, so u and -u give the same value.
      const float c = (ux * x(i) + uy * y(i) + uz * z(i)) / mReflLength(i);
      mCorr(i) += weight * std::pow(a + c * c * b, -1.5f);
    }
  }
}

// ---- Optimisation ---------------------------------------------------------------

void TextureMarchDollase::BeginOptimization(bool allowApproximations, bool enableRestraints) {
  for (long p = 0; p < mPhaseRegistry.GetNb(); ++p) {
    TexturePhaseMarchDollase& phase = mPhaseRegistry.GetObj(p);
    const PhaseParameters par = ParametersOf(phase);
    // The direction moves as one vector: a free component frees the other two.
    if (!par.IsDirectionFixed()) par.h->SetIsFixed(false), par.k->SetIsFixed(false), par.l->SetIsFixed(false);
    // Measured at the start of each run; MoveDirection brings the direction back to this length
    // after its step.
    if (mpData->HasCrystal()) phase.mNorm = ReciprocalLength(phase.mH, phase.mK, phase.mL);
  }
  RefinableObj::BeginOptimization(allowApproximations, enableRestraints);
}

void TextureMarchDollase::GlobalOptRandomMove(float mutationAmplitude) {
  // One move is made until the flag is cleared, however often this is called.
  if (mRandomMoveIsDone) return;
  for (long p = 0; p < mPhaseRegistry.GetNb(); ++p) MovePhase(mPhaseRegistry.GetObj(p), mutationAmplitude);
  mRandomMoveIsDone = true;
}

void TextureMarchDollase::MovePhase(TexturePhaseMarchDollase& phase, float amplitude) {
  const PhaseParameters par = ParametersOf(phase);
  if (!par.fraction->IsFixed()) par.fraction->Mutate(RandomStep(*par.fraction, amplitude));
  const bool directionFree = !par.IsDirectionFixed();
  // With both free, one random vector drives both: its radial part changes the coefficient, its
  // angular part the direction. The coefficient must then not be mutated a second time, hence the
  // return.
  if (!par.marchCoeff->IsFixed() && directionFree) {
    MoveDirection(phase, par, amplitude, true);
    return;
  }
  // The step is relative: a coefficient of 2 and a step of 0.05 give 2.1.
  if (!par.marchCoeff->IsFixed())
    par.marchCoeff->MutateTo(phase.mMarchCoeff * (1 + RandomStep(*par.marchCoeff, amplitude)));
  if (directionFree) MoveDirection(phase, par, amplitude, false);
}

// The direction takes a step in orthonormal reciprocal space and is brought
// back to its starting length; with moveCoefficient the radial part of the step
// goes into the March coefficient instead (a longer vector, a larger r).
void TextureMarchDollase::MoveDirection(TexturePhaseMarchDollase& phase, const PhaseParameters& par,
                                        float amplitude, bool moveCoefficient) {
  const Crystal& crystal = mpData->GetCrystal();
  float x = phase.mH, y = phase.mK, z = phase.mL;
  crystal.MillerToCartesian(x, y, z);
  // The steps are scaled by the length of the direction, so a long and a short index triple turn
  // by similar angles.
  x += phase.mNorm * RandomStep(*par.h, amplitude);
  y += phase.mNorm * RandomStep(*par.k, amplitude);
  z += phase.mNorm * RandomStep(*par.l, amplitude);
  const float length = std::sqrt(x * x + y * y + z * z);
  // Leaves before any parameter is touched when there is no length to scale to or from; a norm of
  // 0 means that none was measured. The negated tests also catch NaN.
  if (!(length > 0) || !(phase.mNorm > 0)) return;
  // With a norm of 2 and a length of 2.5 after the step, q is 0.8: a coefficient of 1.2 becomes
  // 1.5, and the vector is shortened back to 2.
  const float q = phase.mNorm / length;
  if (moveCoefficient) par.marchCoeff->MutateTo(phase.mMarchCoeff / q);
  x *= q, y *= q, z *= q;
  crystal.CartesianToMiller(x, y, z);
  par.h->MutateTo(x);
  par.k->MutateTo(y);
  par.l->MutateTo(z);
}

// Copies the present values of each phase as the reference for GetValueRestraintCost, which is 0
// right after this call.
void TextureMarchDollase::StoreRestrainedValues() {
  for (long p = 0; p < mPhaseRegistry.GetNb(); ++p) {
    TexturePhaseMarchDollase& phase = mPhaseRegistry.GetObj(p);
    phase.mSavedFraction = phase.mFraction;
    phase.mSavedMarchCoeff = phase.mMarchCoeff;
    phase.mSavedH = phase.mH;
    phase.mSavedK = phase.mK;
    phase.mSavedL = phase.mL;
  }
}

float TextureMarchDollase::GetValueRestraintCost() const {
  float cost = 0;
  for (long p = 0; p < mPhaseRegistry.GetNb(); ++p) {
    const TexturePhaseMarchDollase& phase = mPhaseRegistry.GetObj(p);
    // 25 = 1/0.04, the move step of a fraction.
    const float fractionTerm = 25 * (phase.mSavedFraction - phase.mFraction);
    // A fraction that is off by 0.04 costs 1, one that is off by 0.08 costs 4.
    cost += fractionTerm * fractionTerm;
    // The ratio is compared by its logarithm, so doubling and halving the coefficient cost the
    // same. Values not above 0 have no logarithm and add nothing.
    if (phase.mSavedMarchCoeff > 0 && phase.mMarchCoeff > 0) {
      const float coeffTerm = 25 * std::log10(phase.mSavedMarchCoeff / phase.mMarchCoeff);
      cost += coeffTerm * coeffTerm;
    }
    // The change of direction is the length of the difference vector in orthonormal reciprocal
    // space, not a sum over the indices, so it takes the cell's shape into account. A phase whose
    // norm was not measured is left out, which also avoids a division by 0.
    if (phase.mNorm > 0 && mpData->HasCrystal()) {
      const float shift =
          ReciprocalLength(phase.mH - phase.mSavedH, phase.mK - phase.mSavedK, phase.mL - phase.mSavedL);
      cost += 25 * shift * shift / phase.mNorm;
    }
  }
  return cost;
}

}  // namespace Quillmar
