/*
 * Turns the model's requests for windows into wxWidgets windows, so that the model handles only
 * ModelWindow pointers. InstallWXWindowFactory fills one process-wide factory with makers, then
 * hands its address to the model. A request brings a model-side parent, which is cast to its
 * toolkit side; for objects, the class name then selects the maker. The scrolled page is both
 * kinds of window, so it can serve as such a parent.
 */
#include "gui/WXWindowFactory.h"

#include <wx/sizer.h>

#include "gui/WXCrystal.h"
#include "gui/WXDiffractionSingleCrystal.h"
#include "gui/WXFieldOption.h"
#include "gui/WXFieldRefPar.h"
#include "gui/WXMonteCarloObj.h"
#include "gui/WXPowderPattern.h"
#include "gui/WXPowderPatternBackground.h"
#include "gui/WXPowderPatternDiffraction.h"
#include "gui/WXRadiation.h"
#include "gui/WXRefinableObj.h"
#include "gui/WXRegistry.h"
#include "gui/WXScatterer.h"
#include "gui/WXScatteringPowerAtom.h"

namespace Quillmar {

namespace {

// The maker of the window class W for objects of the model class M.
template <class W, class M>
WXCrystObjBasic* MakeWindowOf(wxWindow* parent, RefinableObj& object) {
  // The reference cast throws std::bad_cast when the object is not an M, so a maker registered
  // under the wrong class name fails here.
  return new W(parent, &dynamic_cast<M&>(object));
}

}  // namespace

// A cross-cast between two separate bases: it succeeds only if the complete object also derives
// from wxWindow, and gives null for a null pointer.
wxWindow* AsWXWindow(ModelWindow* window) { return dynamic_cast<wxWindow*>(window); }

// Registering a name again replaces its maker; windows already made are not touched.
void WXWindowFactory::SetObjectWindowMaker(const std::string& className, ObjectWindowMaker maker) {
  mObjectMakers[className] = std::move(maker);
}

void WXWindowFactory::SetOptimizationWindowMaker(OptimizationWindowMaker maker) {
  mOptimizationMaker = std::move(maker);
}

// Every window of the library is the child of another: without a parent
// window the model object simply has none.

ModelWindow* WXWindowFactory::CreateObjectWindow(ModelWindow* parent, RefinableObj& object) {
  if (AsWXWindow(parent) == nullptr) return nullptr;
  // The match is on the exact name: a derived class that reports its own name gets the generic
  // window, even if its base has a maker.
  const auto maker = mObjectMakers.find(object.GetClassName());
  if (maker != mObjectMakers.end()) return maker->second(AsWXWindow(parent), object);
  return new WXRefinableObj(AsWXWindow(parent), &object);
}

ModelWindow* WXWindowFactory::CreateParField(ModelWindow* parent, RefinablePar& parameter) {
  if (AsWXWindow(parent) == nullptr) return nullptr;
  return new WXFieldRefPar(AsWXWindow(parent), parameter.GetName(), &parameter, 50);
}

ModelWindow* WXWindowFactory::CreateOptionField(ModelWindow* parent, RefObjOpt& option) {
  if (AsWXWindow(parent) == nullptr) return nullptr;
  return new WXFieldOption(AsWXWindow(parent), -1, &option);
}

// Without a usable parent, notifyDelete is discarded without being called.
RegistryWindow* WXWindowFactory::CreateRegistryWindow(ModelWindow* parent, const std::string& registryName,
                                                      std::function<void()> notifyDelete) {
  if (AsWXWindow(parent) == nullptr) return nullptr;
  return new WXRegistry(AsWXWindow(parent), registryName, std::move(notifyDelete));
}

OptimizationWindow* WXWindowFactory::CreateOptimizationWindow(ModelWindow* parent, OptimizationObj& optimizer) {
  // Optimisers show no window until their window class registers its maker.
  if (!mOptimizationMaker || AsWXWindow(parent) == nullptr) return nullptr;
  return mOptimizationMaker(AsWXWindow(parent), optimizer);
}

ModelWindow* WXWindowFactory::CreateZAtomRow(ModelWindow* parent, ZAtom& atom) {
  if (!mZAtomRowMaker) return nullptr;
  return mZAtomRowMaker(AsWXWindow(parent), atom);
}

WXWindowFactory& InstallWXWindowFactory() {
  // The static local lives until the program exits, so the address given to the model outlasts
  // this call. Further calls register the same makers again and reinstall the same object.
  static WXWindowFactory factory;
  // Powder and single-crystal data windows.
  factory.SetObjectWindowMaker("Radiation", MakeWindowOf<WXRadiation, Radiation>);
  factory.SetObjectWindowMaker("PowderPattern", MakeWindowOf<WXPowderPattern, PowderPattern>);
  factory.SetObjectWindowMaker("PowderPatternBackground", MakeWindowOf<WXPowderPatternBackground, PowderPatternBackground>);
  factory.SetObjectWindowMaker("PowderPatternDiffraction", MakeWindowOf<WXPowderPatternDiffraction, PowderPatternDiffraction>);
  factory.SetObjectWindowMaker("DiffractionDataSingleCrystal", MakeWindowOf<WXDiffractionSingleCrystal, DiffractionDataSingleCrystal>);
  factory.SetOptimizationWindowMaker(MakeMonteCarloWindow);
  // Crystal, scatterer, Z-atom and scattering-power windows.
  factory.SetObjectWindowMaker("Crystal", MakeWindowOf<WXCrystal, Crystal>);
  factory.SetObjectWindowMaker("Atom", MakeWindowOf<WXAtom, Atom>);
  factory.SetObjectWindowMaker("ZScatterer", MakeWindowOf<WXZScatterer, ZScatterer>);
  factory.SetObjectWindowMaker("ScatteringPowerAtom", MakeWindowOf<WXScatteringPowerAtom, ScatteringPowerAtom>);
  factory.SetZAtomRowMaker([](wxWindow* parent, ZAtom& atom) -> WXCrystObjBasic* { return new WXZAtom(parent, &atom); });
  InstallWindowFactory(&factory);
  return factory;
}

void UninstallWXWindowFactory() { InstallWindowFactory(nullptr); }

WXRegistryPage::WXRegistryPage(wxWindow* parent)
    : wxScrolledWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxHSCROLL | wxVSCROLL),
      mpSizer(new wxBoxSizer(wxVERTICAL)) {
  SetSizer(mpSizer);
  SetScrollRate(10, 10);
}

void WXRegistryPage::AddRegistryWindow(wxWindow* window) {
  if (window == nullptr) return;
  mpSizer->Add(window, 0);
  // Layout places the children; FitInside then sets the scrollable area to what the sizer needs,
  // so that content taller than the page can be reached.
  Layout();
  FitInside();
}

}  // namespace Quillmar
