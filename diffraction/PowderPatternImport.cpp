#include "diffraction/PowderPattern.h"

namespace Quillmar {

void PowderPattern::ImportPowderPatternFullprof(const std::string&) {}
void PowderPattern::ImportPowderPatternPSI_DMC(const std::string&) {}
void PowderPattern::ImportPowderPatternILL_D1AD2B(const std::string&) {}
void PowderPattern::ImportPowderPatternXdd(const std::string&) {}
void PowderPattern::ImportPowderPatternSietronicsCPI(const std::string&) {}
void PowderPattern::ImportPowderPattern2ThetaObsSigma(const std::string&, long) {}
void PowderPattern::ImportPowderPattern2ThetaObs(const std::string&, long) {}
void PowderPattern::SetPowderPatternObs(const CrystVector<float>&) {}
void PowderPattern::SetSigmaToSqrtIobs() {}
void PowderPattern::SetWeightToInvSigma2(float) {}
void PowderPattern::PrintObsCalcData(std::ostream&) const {}

}  // namespace Quillmar
