#ifndef QUILLMAR_DIFFRACTION_SCATTERINGCORR_H
#define QUILLMAR_DIFFRACTION_SCATTERINGCORR_H

#include <string>

#include "numeric/CrystVector.h"
#include "refinable/RefinableObjClock.h"

namespace Quillmar {

class ScatteringData;

// A factor per reflection of a reflection list by which a powder phase
// multiplies |F|^2 and the multiplicity. Each correction keeps its vector and
// recomputes it only when what it depends on changed; its clock tells the phase
// when the vector is newer than the product it made from it.
class ScatteringCorr {
 public:
  explicit ScatteringCorr(const ScatteringData& data);
  ScatteringCorr(const ScatteringCorr&) = delete;
  ScatteringCorr& operator=(const ScatteringCorr&) = delete;
  virtual ~ScatteringCorr();

  virtual const std::string& GetName() const = 0;
  virtual const std::string& GetClassName() const = 0;
  // Brings the vector up to date: one entry per reflection of the list.
  virtual void CalcCorr() const = 0;

  const CrystVector<float>& GetCorr() const;
  const RefinableObjClock& GetClockCorr() const { return mClockCorrCalc; }

 protected:
  // Whether the vector is newer than the reflections' Bragg angles.
  bool IsNewerThanTheta() const;

  const ScatteringData* mpData;
  mutable CrystVector<float> mCorr;
  mutable RefinableObjClock mClockCorrCalc;
};

// 1/sin(2 theta).
class LorentzCorr : public ScatteringCorr {
 public:
  explicit LorentzCorr(const ScatteringData& data) : ScatteringCorr(data) {}
  ~LorentzCorr() override;
  const std::string& GetName() const override;
  const std::string& GetClassName() const override;
  void CalcCorr() const override;
};

// (1 + A cos^2 2theta)/(1 + A) with A = (1 - f)/(1 + f), f the linear
// polarisation rate of the beam: 1 for a fully polarised beam, (1 + cos^2 2theta)/2
// for an unpolarised one.
class PolarizationCorr : public ScatteringCorr {
 public:
  explicit PolarizationCorr(const ScatteringData& data) : ScatteringCorr(data) {}
  ~PolarizationCorr() override;
  const std::string& GetName() const override;
  const std::string& GetClassName() const override;
  void CalcCorr() const override;

 private:
  mutable float mPolarAfactor = 1;
};

// 1/sin(theta): the share of the diffraction cone that a fixed slit lets through.
class PowderSlitApertureCorr : public ScatteringCorr {
 public:
  explicit PowderSlitApertureCorr(const ScatteringData& data) : ScatteringCorr(data) {}
  ~PowderSlitApertureCorr() override;
  const std::string& GetName() const override;
  const std::string& GetClassName() const override;
  void CalcCorr() const override;
};

}  // namespace Quillmar

#endif
