#ifndef QUILLMAR_GUI_WXDIFFRACTIONSINGLECRYSTAL_H
#define QUILLMAR_GUI_WXDIFFRACTIONSINGLECRYSTAL_H

#include "diffraction/DiffractionDataSingleCrystal.h"
#include "gui/WXRefinableObj.h"

namespace Quillmar {

enum WXDiffractionSingleCrystalMenuId {
  ID_SINGLECRYST_MENU_FILE = 27,
  ID_SINGLECRYST_MENU_SAVEHKLIOBSICALC = 120,
  ID_SINGLECRYST_MENU_SIMULATE = 121,
  ID_SINGLECRYST_MENU_IMPORT_HKLIOBS = 122,
  ID_SINGLECRYST_MENU_IMPORT_HKLIOBSSIGMA = 123,
  ID_SINGLECRYST_MENU_IMPORT_JANAM91 = 124,
  ID_SINGLECRYST_MENU_RADIATION = 127,
  ID_SINGLECRYST_MENU_XRAY = 128,
  ID_SINGLECRYST_MENU_TUBE_CR_KA1 = 140,
  ID_SINGLECRYST_CRYSTAL = 141,
};

// The window of a single-crystal data set: its radiation, crystal and
// sin(theta)/lambda limit, with the imports of reflection lists, a simulated
// list and the listing of observed and calculated intensities.
class WXDiffractionSingleCrystal : public WXRefinableObj {
 public:
  WXDiffractionSingleCrystal(wxWindow* parent, DiffractionDataSingleCrystal* data);
  void PushToControls() override;
  void DestroyFromModel() override;
  WXFieldChoice* GetCrystalChooser() const { return mpFieldCrystal; }

 private:
  void OnMenuSaveHKLIobsIcalc(wxCommandEvent& event);
  void OnMenuSimulate(wxCommandEvent& event);
  void OnMenuImport(wxCommandEvent& event);
  void OnMenuSetRadiation(wxCommandEvent& event);
  void OnChooseCrystal(wxCommandEvent& event);
  void Simulate(float thetaMax, bool uniqueOnly);

  WXFieldChoice* mpFieldCrystal = nullptr;
  DiffractionDataSingleCrystal* mpData;
  bool mIsBuilt = false;
};

}  // namespace Quillmar

#endif
