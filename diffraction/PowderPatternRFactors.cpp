#include "diffraction/PowderPattern.h"

namespace Quillmar {

float PowderPattern::R() const { return 0; }
float PowderPattern::Rw() const { return 0; }
float PowderPattern::IntegratedR() const { return 0; }
float PowderPattern::IntegratedRw() const { return 0; }
void PowderPattern::FitScaleFactorForR() {}
void PowderPattern::FitScaleFactorForRw() {}
void PowderPattern::FitScaleFactorForIntegratedR() {}
void PowderPattern::FitScaleFactorForIntegratedRw() {}
void PowderPattern::PrepareIntegratedRfactor() const {}
unsigned int PowderPattern::GetNbCostFunction() const { return 4; }
const std::string& PowderPattern::GetCostFunctionName(unsigned int id) const { return RefinableObj::GetCostFunctionName(id); }
const std::string& PowderPattern::GetCostFunctionDescription(unsigned int id) const { return RefinableObj::GetCostFunctionDescription(id); }
float PowderPattern::GetCostFunctionValue(unsigned int) { return 0; }
unsigned int PowderPattern::GetNbLSQFunction() const { return 1; }
const CrystVector<float>& PowderPattern::GetLSQCalc(unsigned int) const { return GetPowderPatternCalc(); }
const CrystVector<float>& PowderPattern::GetLSQObs(unsigned int) const { return mPowderPatternObs; }
const CrystVector<float>& PowderPattern::GetLSQWeight(unsigned int) const { return mPowderPatternWeight; }

}  // namespace Quillmar
