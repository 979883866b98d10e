/*
 * Treats a whole molecule as one scatterer whose scattering factor is the average of its amplitude
 * over many orientations. It keeps a private copy of the molecule, which is put for the length of
 * a calculation into a temporary crystal with the cell of the data's own crystal, turned step by
 * step, and taken out again. A temporary copy of the reflection list supplies the structure
 * factors for each orientation. Temperature and resonant terms are neutral values, so the average
 * carries the result.
 */
#include "crystal/GlobalScatteringPower.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

#include "crystal/Crystal.h"
#include "crystal/ZScatterer.h"
#include "diffraction/ScatteringData.h"
#include "refinable/QuillmarException.h"

namespace Quillmar {

namespace {

// The reflection list and radiation of a data set, for the orientational
// average only: in no global registry, without window, never saved.
class OrientationAverageData : public ScatteringData {
 public:
  // RefinableObj is a virtual base, so this most derived class has to construct it itself; the
  // copy constructor does the same. Only the address of the radiation is kept, so the source must
  // outlive this object.
  explicit OrientationAverageData(const ScatteringData& source)
      : RefinableObj(true), ScatteringData(source), mpRadiation(&source.GetRadiation()) {
    SetName("GlobalScatteringPowerData!");
  }
  OrientationAverageData(const OrientationAverageData& other)
      : RefinableObj(true), ScatteringData(other), mpRadiation(other.mpRadiation) {
    SetName(other.GetName());
  }
  ScatteringData* CreateCopy() const override { return new OrientationAverageData(*this); }
  const Radiation& GetRadiation() const override { return *mpRadiation; }

 private:
  const Radiation* mpRadiation;
};

// Puts the molecule into the crystal for the lifetime of the guard, then takes
// it out (not deleting it) and gives it back its own crystal.
class BorrowedScatterer {
 public:
  // The molecule's own crystal is noted before the molecule is added to the other one, so that the
  // destructor can give it back.
  BorrowedScatterer(Crystal& crystal, ZScatterer& molecule)
      : mCrystal(crystal), mMolecule(molecule), mpHome(molecule.GetCrystal()) {
    mCrystal.AddScatterer(&mMolecule);
  }
  // A second guard for the same molecule would detach it twice.
  BorrowedScatterer(const BorrowedScatterer&) = delete;
  BorrowedScatterer& operator=(const BorrowedScatterer&) = delete;
  ~BorrowedScatterer() {
    mCrystal.DetachScatterer(&mMolecule);
    if (mpHome != nullptr) mMolecule.SetCrystal(*mpHome);
  }

 private:
  Crystal& mCrystal;
  ZScatterer& mMolecule;
  Crystal* mpHome;
};

// That makes 9 values per angle, from -pi/2 to pi/2, and 9 * 9 * 9 = 729 orientations for three
// angles.
constexpr int kNbOrientationStep = 4;  // each angle from -4 to 4 times pi/8
constexpr float kOrientationStep = std::numbers::pi_v<float> / 8;

}  // namespace

GlobalScatteringPower::GlobalScatteringPower(const ZScatterer& molecule) { Init(molecule); }

GlobalScatteringPower::~GlobalScatteringPower() { delete mpZScatterer; }

void GlobalScatteringPower::Init(const ZScatterer& molecule) {
  SetName(molecule.GetName() + "_Global");
  delete mpZScatterer;
  // The pointer is cleared before the copy is made: if copying throws, it does not point at the
  // deleted molecule.
  mpZScatterer = nullptr;
  auto copy = std::make_unique<ZScatterer>(molecule);
  // The flag is switched off so that the copy stands for its separate atoms, which the sums and
  // the average below go through.
  copy->SetUseGlobalScatteringPower(false);
  copy->SetName(molecule.GetName() + "_GlobalCopy");
  mpZScatterer = copy.release();
  // Adds up the indices of the atoms, leaving out dummies: two atoms of index 3 and one of index 5
  // give 11.
  long index = 0;
  const ScatteringComponentList& components = mpZScatterer->GetScatteringComponentList();
  for (int i = 0; i < components.GetNbComponent(); ++i)
    if (components(i).mpScattPow != nullptr) index += components(i).mpScattPow->GetDynPopCorrIndex();
  // The index keys the crystal's anti-bump tables: a large molecule takes
  // their last row rather than reading past them.
  mDynPopCorrIndex = static_cast<int>(std::clamp(index, 0L, Crystal::kNbBumpIndices - 1));
  mClock.Click();
}

CrystVector<float> GlobalScatteringPower::GetScatteringFactor(const ScatteringData& data) const {
  if (!data.HasCrystal())
    throw QuillmarException("GlobalScatteringPower::GetScatteringFactor(): " + GetName() +
                            ": the reflection list has no crystal");
  const Crystal& home = data.GetCrystal();
  // Space group P1 adds no symmetry copies, so the amplitudes are those of the one molecule.
  auto crystal = std::make_unique<Crystal>(home.LatticePar(0), home.LatticePar(1), home.LatticePar(2),
                                           home.LatticePar(3), home.LatticePar(4), home.LatticePar(5), "P1", true);
  crystal->SetDynamicalOccupancyCorrection(0);
  // Declared after the crystal and before the list, so on return or on an exception the list goes
  // first, then the molecule is taken out, and only then is the crystal destroyed.
  const BorrowedScatterer borrowed(*crystal, *mpZScatterer);
  auto copy = std::make_unique<OrientationAverageData>(data);
  copy->SetCrystal(*crystal);

  CrystVector<float> average(copy->GetNbRefl());
  average = 0.0f;
  float weightSum = 0;
  for (int k = -kNbOrientationStep; k <= kNbOrientationStep; ++k)
    for (int j = -kNbOrientationStep; j <= kNbOrientationStep; ++j)
      for (int i = -kNbOrientationStep; i <= kNbOrientationStep; ++i) {
        const float phi = j * kOrientationStep;
        mpZScatterer->SetChi(k * kOrientationStep);
        mpZScatterer->SetPhi(phi);
        mpZScatterer->SetPsi(i * kOrientationStep);
        // Fetched anew in each pass, after the three angles are set, so that the values belong to
        // this orientation.
        const CrystVector<float>& re = copy->GetFhklCalcReal();
        const CrystVector<float>& im = copy->GetFhklCalcImag();
        // Only the reflections below the list's sin(theta)/lambda limit are
        // computed; the others keep 0.
        const long nb = std::min({copy->GetNbReflBelowMaxSinThetaOvLambda(), re.GetSize(), average.GetSize()});
        // Orientations count by the cosine of phi: 1 at phi = 0, about 0.707 at pi/4 and
        // practically 0 at pi/2. The weights add up to about 407 over the 729 steps, and the sum
        // is divided by that total, not by the number of steps.
        const float weight = std::cos(phi);
        // The modulus is averaged, not the real and imaginary parts, so different phases cannot
        // cancel between orientations.
        for (long r = 0; r < nb; ++r) average(r) += weight * std::sqrt(re(r) * re(r) + im(r) * im(r));
        weightSum += weight;
      }
  for (long r = 0; r < average.GetSize(); ++r) average(r) /= weightSum;
  return average;
}

// In the forward direction the atoms scatter in phase, so their factors simply add up. Dummy atoms
// have no power and are skipped.
float GlobalScatteringPower::GetForwardScatteringFactor(int radiationType) const {
  const ScatteringComponentList& components = mpZScatterer->GetScatteringComponentList();
  float sum = 0;
  for (int i = 0; i < components.GetNbComponent(); ++i)
    if (components(i).mpScattPow != nullptr) sum += components(i).mpScattPow->GetForwardScatteringFactor(radiationType);
  return sum;
}

CrystVector<float> GlobalScatteringPower::GetTemperatureFactor(const ScatteringData& data) const {
  CrystVector<float> factor(data.GetNbRefl());
  // A factor of 1 for each reflection leaves the averaged amplitude unchanged when multiplied in.
  factor = 1.0f;
  return factor;
}

CrystMatrix<float> GlobalScatteringPower::GetResonantRealPart(const ScatteringData&) const {
  // One zero element, whatever the number of reflections; the imaginary part returns the same.
  CrystMatrix<float> none(1, 1);
  none = 0.0f;
  return none;
}

CrystMatrix<float> GlobalScatteringPower::GetResonantImagPart(const ScatteringData& data) const {
  return GetResonantRealPart(data);
}

}  // namespace Quillmar
