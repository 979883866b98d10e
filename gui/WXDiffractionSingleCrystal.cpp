/*
 * Shows one single-crystal data set and turns menu commands into calls on it. The constructor
 * builds the menus, the child fields and the event bindings, then pulls and lays out once. The
 * handlers run their bodies under RunGuarded; saving, simulating and importing collect the user's
 * answers before they touch the data. They share mpData, which becomes null when the model is done
 * with the window, so it is tested after the dialogs close.
 */
#include "gui/WXDiffractionSingleCrystal.h"

#include <wx/choicdlg.h>

#include <cmath>
#include <limits>

#include "crystal/Crystal.h"
#include "gui/ChooseFromRegistry.h"
#include "gui/HandlerGuard.h"
#include "gui/WXDataDialogs.h"
#include "gui/WXFieldParAccess.h"
#include "gui/WXGlobalOptimRunThread.h"
#include "gui/WXRadiationMenu.h"

namespace Quillmar {

namespace {

// The observed intensity every simulated reflection gets.
constexpr float kSimulatedIntensity = 100;

}  // namespace

WXDiffractionSingleCrystal::WXDiffractionSingleCrystal(wxWindow* parent, DiffractionDataSingleCrystal* data)
    : WXRefinableObj(parent, data), mpData(data) {
  mpWXTitle->SetForegroundColour(wxColour(255, 0, 0));
  WXCrystMenuBar& bar = *mpMenuBar;
  bar.AppendMenu("File", ID_SINGLECRYST_MENU_FILE);
  bar.AppendMenuItem(ID_SINGLECRYST_MENU_FILE, ID_SINGLECRYST_MENU_SAVEHKLIOBSICALC, "Save HKL Iobs Icalc (text)");
  bar.AppendMenuItem(ID_SINGLECRYST_MENU_FILE, ID_SINGLECRYST_MENU_SIMULATE, "Simulation mode (generate HKL list)");
  bar.AppendMenuItem(ID_SINGLECRYST_MENU_FILE, ID_SINGLECRYST_MENU_IMPORT_HKLIOBS, "Import HKL Iobs");
  bar.AppendMenuItem(ID_SINGLECRYST_MENU_FILE, ID_SINGLECRYST_MENU_IMPORT_HKLIOBSSIGMA, "Import HKL Iobs Sigma");
  bar.AppendMenuItem(ID_SINGLECRYST_MENU_FILE, ID_SINGLECRYST_MENU_IMPORT_JANAM91, "Import Jana M91");
  AppendRadiationMenu(bar, ID_SINGLECRYST_MENU_RADIATION, kSingleCrystalRadiationMenuIds);

  // Only a WXCrystObjBasic can join the column, whose list pulls and pushes its members.
  if (auto* radiation = dynamic_cast<WXCrystObjBasic*>(data->GetRadiation().WXCreate(this)))
    AddChildToColumn(radiation);
  mpFieldCrystal = new WXFieldChoice(this, ID_SINGLECRYST_CRYSTAL, "Crystal:", 300);
  AddChildToColumn(mpFieldCrystal);
  AddChildToColumn(MakeMaxSinThetaOvLambdaField(
      this, [data] { return data->GetMaxSinThetaOvLambda(); }, [data](float max) { data->SetMaxSinThetaOvLambda(max); }));

  Bind(wxEVT_MENU, &WXDiffractionSingleCrystal::OnMenuSaveHKLIobsIcalc, this, ID_SINGLECRYST_MENU_SAVEHKLIOBSICALC);
  Bind(wxEVT_MENU, &WXDiffractionSingleCrystal::OnMenuSimulate, this, ID_SINGLECRYST_MENU_SIMULATE);
  // One handler takes the whole id range 122 to 124 and tells the formats apart by the event's id.
  Bind(wxEVT_MENU, &WXDiffractionSingleCrystal::OnMenuImport, this, ID_SINGLECRYST_MENU_IMPORT_HKLIOBS,
       ID_SINGLECRYST_MENU_IMPORT_JANAM91);
  // The range covers ids 128 to 140, both ends included, so a new menu id placed between them
  // would land in this handler too.
  Bind(wxEVT_MENU, &WXDiffractionSingleCrystal::OnMenuSetRadiation, this, ID_SINGLECRYST_MENU_XRAY,
       ID_SINGLECRYST_MENU_TUBE_CR_KA1);
  Bind(wxEVT_BUTTON, &WXDiffractionSingleCrystal::OnChooseCrystal, this, ID_SINGLECRYST_CRYSTAL);
  // Until this is set, PushToControls leaves mpFieldCrystal alone, since a push during
  // construction could come before the field exists.
  mIsBuilt = true;
  PullFromModel();
  Layout();
}

void WXDiffractionSingleCrystal::DestroyFromModel() {
  // Cleared before the base class acts, so that a later push or a handler returning from its
  // dialog finds null instead of dead data.
  mpData = nullptr;
  WXRefinableObj::DestroyFromModel();
}

void WXDiffractionSingleCrystal::PushToControls() {
  // Without a crystal the button keeps the label it has, which at first is "Crystal:".
  if (mIsBuilt && mpData != nullptr && mpData->HasCrystal()) mpFieldCrystal->SetValue(mpData->GetCrystal().GetName());
  WXRefinableObj::PushToControls();
}

void WXDiffractionSingleCrystal::OnMenuSaveHKLIobsIcalc(wxCommandEvent&) {
  RunGuarded(this, [this] {
    // A limit typed but not yet confirmed reaches the data before the file is written.
    CommitPendingEdit();
    const auto path = AskFileToSave(this, "Choose a file", "*.txt");
    // A modal dialog keeps the event loop running, so the data may have gone while it was open.
    if (!path || mpData == nullptr) return;
    mpData->SaveHKLIobsIcalc(*path);
  });
}

void WXDiffractionSingleCrystal::OnMenuSimulate(wxCommandEvent&) {
  RunGuarded(this, [this] {
    CommitPendingEdit();
    const auto typed = AskText(this, "Theta Max", "Enter maximum Theta (degrees)", "50");
    if (!typed) return;
    const float thetaMax = ParseFloatInput(wxString::FromUTF8(*typed));
    // Written as a negated range so that a NaN, which fails both comparisons, is refused as well;
    // 90 passes and 0 does not.
    if (!(thetaMax > 0 && thetaMax <= 90)) {
      ShowErrorBox(this, "The maximum Theta must lie above 0 and at most 90 degrees.");
      return;
    }
    wxArrayString methods;
    methods.Add("all reflections (keep Friedel&Bijvoet mates)");
    methods.Add("only unique reflections");
    wxSingleChoiceDialog dialog(this, "Choose method", "Choose method for Reflection generation", methods, nullptr,
                                wxOK | wxCANCEL);
    if (dialog.ShowModal() != wxID_OK || mpData == nullptr) return;
    // Selection 1 is the second entry added above, so the order of the Add calls decides what
    // uniqueOnly means.
    Simulate(thetaMax, dialog.GetSelection() == 1);
  });
}

// Takes thetaMax in degrees and needs a non-null mpData, which OnMenuSimulate tests just before
// the call. Without a crystal it stops before changing anything.
void WXDiffractionSingleCrystal::Simulate(float thetaMax, bool uniqueOnly) {
  if (!mpData->HasCrystal()) {
    ShowErrorBox(this, "Choose the crystal of these data before generating reflections.");
    return;
  }
  // The default answer of 50 degrees is passed on as about 0.873 radian.
  mpData->GenHKLFullSpace(thetaMax * kDegreeToRadian, uniqueOnly);
  // The simulated list serves as observed data: sigma = sqrt(I), weight 1.
  const long nb = mpData->GetNbRefl();
  CrystVector<long> h(nb), k(nb), l(nb);
  for (long i = 0; i < nb; ++i) {
    // Rounded to the nearest integer, not cut off: an index held as 2.9999 gives 3, where a plain
    // cast would give 2.
    h(i) = std::lround(mpData->GetH()(i));
    k(i) = std::lround(mpData->GetK()(i));
    l(i) = std::lround(mpData->GetL()(i));
  }
  CrystVector<float> iobs(nb), sigma(nb), weight(nb);
  iobs = kSimulatedIntensity;
  // With an intensity of 100 each sigma is 10.
  sigma = std::sqrt(kSimulatedIntensity);
  weight = 1.0f;
  mpData->SetHklIobsSigma(h, k, l, iobs, sigma);
  mpData->SetWeight(weight);
}

void WXDiffractionSingleCrystal::OnMenuImport(wxCommandEvent& event) {
  const int id = event.GetId();
  RunGuarded(this, [this, id] {
    // The Jana M91 format is not read.
    if (id != ID_SINGLECRYST_MENU_IMPORT_HKLIOBS && id != ID_SINGLECRYST_MENU_IMPORT_HKLIOBSSIGMA) return;
    const auto path = AskFileToOpen(this, "Choose file to import from", "*.*");
    if (!path) return;
    const auto typed = AskText(this, "Number of reflections", "Enter The number of reflections to import", "50");
    if (!typed || mpData == nullptr) return;
    const long count = ParseLongInput(wxString::FromUTF8(*typed));
    // The upper bound keeps the conversion to int below exact: where long has 64 bits, 3000000000
    // would parse but not fit.
    if (count <= 0 || count > std::numeric_limits<int>::max()) {
      ShowErrorBox(this, "The number of reflections to import must be a whole number above 0.");
      return;
    }
    const int nbRefl = static_cast<int>(count);
    RunImport(this, *path, [&] {
      // The test at the top lets only two ids through, so the else branch can only be the import
      // with sigmas.
      if (id == ID_SINGLECRYST_MENU_IMPORT_HKLIOBS)
        mpData->ImportHklIobs(*path, nbRefl, 0);
      else
        mpData->ImportHklIobsSigma(*path, nbRefl, 0);
    });
  });
}

void WXDiffractionSingleCrystal::OnMenuSetRadiation(wxCommandEvent& event) {
  const int id = event.GetId();
  RunGuarded(this, [this, id] {
    CommitPendingEdit();
    if (mpData == nullptr) return;
    // The pull runs only when ApplyRadiationMenu returns true, and brings the window's cached
    // values up to date with the data.
    if (ApplyRadiationMenu(this, id, kSingleCrystalRadiationMenuIds, mpData->GetRadiation(),
                           RadiationSettersOf(*mpData)))
      WXRefinableObj::PullFromModel();
  });
}

void WXDiffractionSingleCrystal::OnChooseCrystal(wxCommandEvent&) {
  RunGuarded(this, [this] {
    CommitPendingEdit();
    int choice = 0;
    Crystal* crystal = ChooseFromRegistry(*gCrystalRegistry, this, "Choose a Crystal Structure:", choice);
    // No choice leaves the data with the crystal they had.
    if (crystal == nullptr || mpData == nullptr) return;
    // These data would then read a crystal that a run is moving.
    if (RefuseWhileARunUses(this, *crystal)) return;
    // The button's label is not set here: the next push reads the name from the newly set crystal.
    mpData->SetCrystal(*crystal);
    WXRefinableObj::PullFromModel();
  });
}

}  // namespace Quillmar
