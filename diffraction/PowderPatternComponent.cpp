/*
 * Keeps a global registry of the living pattern components: each one registers itself when
 * constructed and deregisters when destroyed.
 */
#include "diffraction/PowderPatternComponent.h"

namespace Quillmar {

ObjRegistry<PowderPatternComponent>& GlobalPowderPatternComponentRegistry() {
  // Created on the first call and never deleted, so components destroyed at program exit can still
  // deregister.
  static auto* registry = new ObjRegistry<PowderPatternComponent>("List of all PowderPattern Components");
  return *registry;
}

PowderPatternComponent::PowderPatternComponent() { gPowderPatternComponentRegistry->Register(*this); }

PowderPatternComponent::~PowderPatternComponent() { gPowderPatternComponentRegistry->DeRegister(*this); }

const std::string& PowderPatternComponent::GetClassName() const {
  static const std::string name = "PowderPatternComponent";
  return name;
}

}  // namespace Quillmar
