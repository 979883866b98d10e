/*
 * Builds a powder pattern's window and carries its menu commands to the pattern. PullFromModel is
 * the central path: it prepares the pattern, computes the calculated curve and hands both curves
 * to the plot if one is open. It may run on the optimisation thread while the GUI thread opens or
 * closes the plot, so the plot pointer is changed, and used across threads, under mGraphMutex. The
 * pattern pointer becomes null once the model is destroyed, which is why handlers test it, often
 * again after a dialog.
 */
#include "gui/WXPowderPattern.h"

#include <wx/frame.h>

#include <fstream>
#include <locale>
#include <memory>

#include "crystal/Crystal.h"
#include "diffraction/PowderPatternBackground.h"
#include "diffraction/PowderPatternDiffraction.h"
#include "gui/ChooseFromRegistry.h"
#include "gui/HandlerGuard.h"
#include "gui/WXDataDialogs.h"
#include "gui/WXFieldParAccess.h"
#include "gui/WXParFieldLabel.h"
#include "gui/WXPowderPatternGraph.h"
#include "gui/WXRadiationMenu.h"
#include "gui/WXGlobalOptimRunThread.h"

namespace Quillmar {

namespace {

// One entry supplies the menu item, the event binding and the import call, so a new format needs
// only an id and a row in the table. The import member is a plain function pointer: a lambda given
// for it cannot capture anything.
struct ImportEntry {
  int id;
  const char* item;
  const char* wildcard;
  void (*import)(PowderPattern& pattern, const std::string& fileName);
};

const ImportEntry kImports[] = {
    {ID_POWDER_MENU_IMPORT_FULLPROF, "Import Fullprof Pattern", "*.*",
     [](PowderPattern& p, const std::string& f) { p.ImportPowderPatternFullprof(f); }},
    {ID_POWDER_MENU_IMPORT_PSI, "Import PSI(DMC) Pattern", "*.*",
     [](PowderPattern& p, const std::string& f) { p.ImportPowderPatternPSI_DMC(f); }},
    {ID_POWDER_MENU_IMPORT_ILL, "Import ILL(D1A-D1B) Pattern (D1A5)", "*.*",
     [](PowderPattern& p, const std::string& f) { p.ImportPowderPatternILL_D1AD2B(f); }},
    {ID_POWDER_MENU_IMPORT_XDD, "Import Xdd Pattern", "*.xdd",
     [](PowderPattern& p, const std::string& f) { p.ImportPowderPatternXdd(f); }},
    {ID_POWDER_MENU_IMPORT_CPI, "Import Sietronics CPI Pattern", "*.cpi",
     [](PowderPattern& p, const std::string& f) { p.ImportPowderPatternSietronicsCPI(f); }},
    {ID_POWDER_MENU_IMPORT_2THETAOBSSIGMA, "Import 2Theta-Obs-Sigma Pattern", "*.*",
     [](PowderPattern& p, const std::string& f) { p.ImportPowderPattern2ThetaObsSigma(f, 0); }},
    {ID_POWDER_MENU_IMPORT_2THETAOBS, "Import 2Theta-Obs Pattern", "*.*",
     [](PowderPattern& p, const std::string& f) { p.ImportPowderPattern2ThetaObs(f, 0); }},
};

const wxSize kGraphFrameSize(500, 300);

}  // namespace

// The pattern must not be null, since it is dereferenced throughout. ParNamed throws if the
// pattern lacks one of the three correction parameters, which ends the construction.
WXPowderPattern::WXPowderPattern(wxWindow* parent, PowderPattern* pattern)
    : WXRefinableObj(parent, pattern), mpPowderPattern(pattern) {
  mpWXTitle->SetForegroundColour(wxColour(255, 0, 0));
  BuildMenus();
  if (auto* radiation = dynamic_cast<WXCrystObjBasic*>(pattern->GetRadiation().WXCreate(this)))
    AddChildToColumn(radiation);
  // The three corrections share one horizontal line, so they go into this sizer and are entered in
  // mList by hand instead of passing through AddChildToColumn.
  auto* corrections = new wxBoxSizer(wxHORIZONTAL);
  mpSizer->Add(corrections);
  const std::pair<const char*, const char*> corrFields[] = {
      {"2Theta0", "2theta zero:"}, {"2ThetaDispl", "2theta displacement:"}, {"2ThetaTransp", "2theta transparency:"}};
  for (const auto& [name, label] : corrFields)
    if (WXCrystObjBasic* field = MakeLabelledParField(this, ParNamed(*pattern, name), label, 90)) {
      corrections->Add(field);
      mList.Add(field);
    }
  AddChildToColumn(MakeMaxSinThetaOvLambdaField(
      this, [pattern] { return pattern->GetMaxSinThetaOvLambda(); }, [pattern](float max) { pattern->SetMaxSinThetaOvLambda(max); }));
  // The pattern hands its component registry out read-only; making its window
  // changes only the registry's window pointer.
  auto& components = const_cast<ObjRegistry<PowderPatternComponent>&>(pattern->GetPowderPatternComponentRegistry());
  if (auto* registry = dynamic_cast<WXCrystObjBasic*>(components.WXCreate(this)))
    AddChildToColumn(registry);
  // Has to precede the pull: until the flag is set, PullFromModel stops after the base class part
  // and never prepares the pattern.
  mIsBuilt = true;
  PullFromModel();
  Layout();
}

WXPowderPattern::~WXPowderPattern() {
  // Waits for another thread that is just handing curves to the plot.
  std::lock_guard lock(mGraphMutex);
  // The plot's frame is a child of this window and is destroyed with it.
  if (mpGraph != nullptr) mpGraph->ForgetOwner();
  mpGraph = nullptr;
}

void WXPowderPattern::DestroyFromModel() {
  // Cleared before the base class acts, so that whatever runs from here on finds no pattern.
  mpPowderPattern = nullptr;
  WXRefinableObj::DestroyFromModel();
}

void WXPowderPattern::BuildMenus() {
  WXCrystMenuBar& bar = *mpMenuBar;
  bar.AppendMenu("Data", ID_POWDER_MENU_DATA);
  bar.AppendMenuItem(ID_POWDER_MENU_DATA, ID_POWDER_MENU_SAVETEXT, "Save spectrum (text)");
  bar.AppendMenuItem(ID_POWDER_MENU_DATA, ID_POWDER_MENU_SIMULATE, "Simulation mode (no obs. spectrum)");
  for (const ImportEntry& entry : kImports) {
    bar.AppendMenuItem(ID_POWDER_MENU_DATA, entry.id, entry.item);
    // All formats share one handler, which finds the format again from the event's id.
    Bind(wxEVT_MENU, &WXPowderPattern::OnMenuImport, this, entry.id);
  }
  bar.AppendMenu("Parameters", ID_POWDER_MENU_PARAMETERS);
  bar.AppendMenuItem(ID_POWDER_MENU_PARAMETERS, ID_REFOBJ_MENU_PAR_FIXALL, "Fix all");
  bar.AppendMenu("Components", ID_POWDER_MENU_COMPONENTS);
  bar.AppendMenuItem(ID_POWDER_MENU_COMPONENTS, ID_POWDER_MENU_ADD_BACKGROUND, "Add Interpolated Background");
  bar.AppendMenuItem(ID_POWDER_MENU_COMPONENTS, ID_POWDER_MENU_ADD_CRYSTPHASE, "Add Crystalline Phase");
  AppendRadiationMenu(bar, ID_POWDER_MENU_RADIATION, kPowderRadiationMenuIds);
  bar.AppendMenu("Pattern", ID_POWDER_MENU_PATTERN);
  bar.AppendMenuItem(ID_POWDER_MENU_PATTERN, ID_POWDER_MENU_GRAPH, "Show Graph");
  bar.AppendMenuItem(ID_POWDER_MENU_PATTERN, ID_POWDER_MENU_FITSCALE_R, "Fit Scale for R");
  bar.AppendMenuItem(ID_POWDER_MENU_PATTERN, ID_POWDER_MENU_FITSCALE_RW, "Fit Scale for Rw");
  bar.AppendMenuItem(ID_POWDER_MENU_PATTERN, ID_POWDER_MENU_ADD_EXCLUSION, "Add 2Theta excluded region");

  Bind(wxEVT_MENU, &WXPowderPattern::OnMenuSaveText, this, ID_POWDER_MENU_SAVETEXT);
  Bind(wxEVT_MENU, &WXPowderPattern::OnMenuSimulate, this, ID_POWDER_MENU_SIMULATE);
  Bind(wxEVT_MENU, &WXPowderPattern::OnMenuAddBackground, this, ID_POWDER_MENU_ADD_BACKGROUND);
  Bind(wxEVT_MENU, &WXPowderPattern::OnMenuAddCrystPhase, this, ID_POWDER_MENU_ADD_CRYSTPHASE);
  // A range binding takes in both ends: here ids 91 to 103, so X-ray, neutron, monochromatic
  // wavelength and every tube reach one handler. A new radiation id must stay inside the range,
  // and an unrelated one outside it, as the exclusion item does with 104.
  Bind(wxEVT_MENU, &WXPowderPattern::OnMenuSetRadiation, this, ID_POWDER_MENU_XRAY, ID_POWDER_MENU_TUBE_CR_KA1);
  Bind(wxEVT_MENU, &WXPowderPattern::OnMenuShowGraph, this, ID_POWDER_MENU_GRAPH);
  Bind(wxEVT_MENU, &WXPowderPattern::OnMenuFitScale, this, ID_POWDER_MENU_FITSCALE_R, ID_POWDER_MENU_FITSCALE_RW);
  Bind(wxEVT_MENU, &WXPowderPattern::OnMenuAddExclusion, this, ID_POWDER_MENU_ADD_EXCLUSION);
}

// Any optimisation counts, even one that does not use this pattern. Once the pattern is gone only
// that first test remains.
bool WXPowderPattern::IsRunning() const {
  return IsAnyOptimizationRunning() || (mpPowderPattern != nullptr && mpPowderPattern->IsBeingRefined());
}

void WXPowderPattern::PullFromModel() {
  // A field edit is the GUI thread's: committed from here only on that thread.
  if (IsGuiThread()) CommitPendingEdit();
  WXRefinableObj::PullFromModel();
  if (mpPowderPattern == nullptr || !mIsBuilt) return;
  mpPowderPattern->Prepare();
  // The lock is released again when HasGraph returns, so the plot may close during the calculation
  // below. That is why the pointer is tested a second time under the lock.
  if (!HasGraph()) return;
  // Computed before the plot is held, so that closing it never waits for a
  // whole pattern calculation.
  const CrystVector<float>& calc = mpPowderPattern->GetPowderPatternCalc();
  std::lock_guard lock(mGraphMutex);
  if (mpGraph != nullptr)
    mpGraph->SetCurves(mpPowderPattern->GetPowderPatternObs(), calc, mpPowderPattern->Get2ThetaMin(),
                       mpPowderPattern->Get2ThetaStep());
}

// Must not be called with mGraphMutex already held: a std::mutex cannot be locked twice by the
// same thread.
bool WXPowderPattern::HasGraph() {
  std::lock_guard lock(mGraphMutex);
  return mpGraph != nullptr;
}

void WXPowderPattern::PushToControls() {
  if (mIsBuilt && mpPowderPattern != nullptr) {
    // The inner block frees the mutex before the base class pushes, so the lock covers the title
    // alone.
    std::lock_guard lock(mGraphMutex);
    if (mpGraph != nullptr) mpGraph->GetFrame()->SetTitle(wxString::FromUTF8(mpPowderPattern->GetName()));
  }
  WXRefinableObj::PushToControls();
}

// The comparison keeps a notice from an earlier plot from clearing the pointer to a newer one. The
// lock makes the closing plot wait until curves being handed to it on another thread are
// delivered.
void WXPowderPattern::NotifyGraphClosed(WXPowderPatternGraph* graph) {
  std::lock_guard lock(mGraphMutex);
  if (mpGraph == graph) mpGraph = nullptr;
}

void WXPowderPattern::OnMenuSaveText(wxCommandEvent&) {
  RunGuarded(this, [this] {
    CommitPendingEdit();
    const std::optional<std::string> path = AskFileToSave(this, "Choose a file", "*.txt");
    // The pattern is tested after the dialog because events are still processed while it is open,
    // and the pattern may be destroyed in the meantime.
    if (!path || mpPowderPattern == nullptr) return;
    std::ofstream out(*path);
    if (!out) return;
    // The classic locale writes a decimal point and no digit grouping, whatever the user's locale
    // is.
    out.imbue(std::locale::classic());
    mpPowderPattern->PrintObsCalcData(out);
  });
}

void WXPowderPattern::OnMenuSimulate(wxCommandEvent&) {
  RunGuarded(this, [this] {
    CommitPendingEdit();
    SimulateFromTyped();
  });
}

// All three answers are collected before anything is parsed or set, so cancelling any dialog
// leaves the pattern as it was.
void WXPowderPattern::SimulateFromTyped() {
  const auto min = AskText(this, "Enter minimum 2Theta (degrees)", "2Theta Min", "0");
  if (!min) return;
  const auto max = AskText(this, "Enter maximum 2Theta (degrees)", "2Theta Max", "100");
  if (!max) return;
  const auto count = AskText(this, "Enter the number of points", "Number of points", "1000");
  if (!count || mpPowderPattern == nullptr) return;
  const float tthMin = ParseFloatInput(wxString::FromUTF8(*min));
  const float tthMax = ParseFloatInput(wxString::FromUTF8(*max));
  const long nbPoint = ParseLongInput(wxString::FromUTF8(*count));
  // A grid needs two points and a positive step.
  if (nbPoint < 2) {
    ShowErrorBox(this, "The number of points must be at least 2, not " + std::to_string(nbPoint) + ".");
    return;
  }
  // Written as a negation so that a NaN in either bound is refused too.
  if (!(tthMax > tthMin)) {
    ShowErrorBox(this, "The maximum 2Theta must be larger than the minimum.");
    return;
  }
  // The step divides by the number of intervals, one less than the points, so that the last point
  // falls on the maximum. The defaults 0, 100 and 1000 give 100 / 999, about 0.1001 degrees, which
  // is then converted to radians.
  mpPowderPattern->SetPowderPatternPar(tthMin * kDegreeToRadian,
                                       (tthMax - tthMin) / static_cast<float>(nbPoint - 1) * kDegreeToRadian, nbPoint);
  // There is no measured data in this mode: each point of the new grid gets the same observed
  // value of 1.
  CrystVector<float> obs(nbPoint);
  obs = 1.0f;
  mpPowderPattern->SetPowderPatternObs(obs);
}

void WXPowderPattern::OnMenuImport(wxCommandEvent& event) {
  const int id = event.GetId();
  RunGuarded(this, [this, id] {
    for (const ImportEntry& entry : kImports) {
      if (entry.id != id) continue;
      const std::optional<std::string> path = AskFileToOpen(this, "Choose a file", entry.wildcard);
      if (!path || mpPowderPattern == nullptr) return;
      RunImport(this, *path, [&] { entry.import(*mpPowderPattern, *path); });
      return;
    }
  });
}

// Also false, without a message, when the pattern is gone. Both callers rely on this, since
// AddComponent uses the pattern without testing it.
bool WXPowderPattern::HasRoomForComponent() {
  if (mpPowderPattern == nullptr) return false;
  if (mpPowderPattern->GetNbPowderPatternComponent() < PowderPattern::kMaxNbComponent) return true;
  ShowErrorBox(this, "A powder pattern holds at most " + std::to_string(PowderPattern::kMaxNbComponent) +
                         " components: no other can be added.");
  return false;
}

// Takes ownership of the component. The smart pointer keeps it until the pattern has accepted it,
// so an exception thrown while adding deletes it instead of leaking it.
void WXPowderPattern::AddComponent(PowderPatternComponent* component) {
  std::unique_ptr<PowderPatternComponent> owned(component);
  mpPowderPattern->AddPowderPatternComponent(*owned);
  owned.release();  // the pattern owns it now
  if (mpGraph != nullptr) mpPowderPattern->Prepare();
  Layout();
}

void WXPowderPattern::OnMenuAddBackground(wxCommandEvent&) {
  RunGuarded(this, [this] {
    CommitPendingEdit();
    if (!HasRoomForComponent()) return;
    AddComponent(new PowderPatternBackground);
  });
}

void WXPowderPattern::OnMenuAddCrystPhase(wxCommandEvent&) {
  RunGuarded(this, [this] {
    CommitPendingEdit();
    if (!HasRoomForComponent()) return;
    int choice = 0;
    Crystal* crystal = ChooseFromRegistry(*gCrystalRegistry, this, "Choose a Crystal Structure:", choice);
    // Stops on a null crystal, and also on one that a run is using.
    if (crystal == nullptr || RefuseWhileARunUses(this, *crystal)) return;
    auto phase = std::make_unique<PowderPatternDiffraction>();
    // The crystal is set before the phase joins the pattern, because AddComponent may prepare the
    // whole pattern straight away when a plot is open.
    phase->SetCrystal(*crystal);
    AddComponent(phase.release());
  });
}

void WXPowderPattern::OnMenuSetRadiation(wxCommandEvent& event) {
  const int id = event.GetId();
  RunGuarded(this, [this, id] {
    CommitPendingEdit();
    if (mpPowderPattern == nullptr) return;
    // The window is pulled again only if the menu command reports true.
    if (ApplyRadiationMenu(this, id, kPowderRadiationMenuIds, mpPowderPattern->GetRadiation(),
                           RadiationSettersOf(*mpPowderPattern)))
      PullFromModel();
  });
}

// At most one plot exists: while one is open, a further request does nothing.
void WXPowderPattern::OnMenuShowGraph(wxCommandEvent&) {
  RunGuarded(this, [this] {
    if (mpGraph != nullptr || mpPowderPattern == nullptr) return;
    CommitPendingEdit();
    // During a run the optimisation thread hands the curves at the next best.
    const bool running = IsRunning();
    if (!running) mpPowderPattern->Prepare();
    auto* frame = new wxFrame(this, wxID_ANY, wxString::FromUTF8(mpPowderPattern->GetName()), wxDefaultPosition,
                              kGraphFrameSize);
    auto* graph = new WXPowderPatternGraph(frame, this);
    {
      // The plot is fully constructed before the pointer is published, as the optimisation thread
      // may hand it curves from that moment. The block must end before the pull below, which locks
      // the same mutex.
      std::lock_guard lock(mGraphMutex);
      mpGraph = graph;
    }
    frame->Show();
    frame->CreateStatusBar(2);
    // Fills the new plot at once. During a run this is left out, so the GUI thread does not
    // calculate the pattern while the run is changing it.
    if (!running) PullFromModel();
  });
}

void WXPowderPattern::OnMenuFitScale(wxCommandEvent& event) {
  const int id = event.GetId();
  RunGuarded(this, [this, id] {
    // Fitting works only with the plot open; without one the command does nothing.
    if (mpGraph == nullptr || mpPowderPattern == nullptr) return;
    if (IsRunning()) {
      ShowErrorBox(this, "An optimisation is running: the scale factors cannot be fitted now.");
      return;
    }
    CommitPendingEdit();
    // The binding covers just the two fit ids, so anything other than R is Rw.
    if (id == ID_POWDER_MENU_FITSCALE_R)
      mpPowderPattern->FitScaleFactorForR();
    else
      mpPowderPattern->FitScaleFactorForRw();
    PullFromModel();
  });
}

void WXPowderPattern::OnMenuAddExclusion(wxCommandEvent&) {
  RunGuarded(this, [this] {
    CommitPendingEdit();
    const auto min = AskText(this, "Enter Min 2Theta to exclude (degrees):", "Min 2Theta", "0");
    if (!min) return;
    const auto max = AskText(this, "Enter Max 2Theta to exclude (degrees):", "Max 2Theta", "5");
    if (!max || mpPowderPattern == nullptr) return;
    const float from = ParseFloatInput(wxString::FromUTF8(*min));
    const float to = ParseFloatInput(wxString::FromUTF8(*max));
    // Bounds are typed in degrees and stored in radians: the defaults 0 and 5 give 0 and about
    // 0.0873. Equal bounds are accepted, while a reversed pair such as 5 and 0 adds no region.
    if (to >= from) mpPowderPattern->AddExcludedRegion(from * kDegreeToRadian, to * kDegreeToRadian);
  });
}

}  // namespace Quillmar
