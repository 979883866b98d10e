#ifndef QUILLMAR_GUI_WXCRYSTAL_H
#define QUILLMAR_GUI_WXCRYSTAL_H

// clang-format off
#include <type_traits>  // before wx/weakref.h, which needs it
// clang-format on
#include <wx/weakref.h>

#include <memory>
#include <string>

#include "crystal/Crystal.h"
#include "gui/CrystalDisplayList.h"
#include "gui/ParFieldRow.h"
#include "gui/WXRefinableObj.h"

namespace Quillmar {

// Menu and field ids of the crystal window.
enum WXCrystalId {
  ID_CRYSTAL_MENU_FILE = 27,
  ID_CRYSTAL_MENU_PAR = 30,
  ID_CRYSTAL_MENU_DISPLAY = 40,
  ID_CRYSTAL_MENU_DISPLAY_3DVIEW = 41,
  ID_CRYSTAL_MENU_SCATT = 42,
  ID_CRYSTAL_MENU_SAVETEXT = 39,
  ID_CRYSTAL_MENU_PAR_ADDANTIBUMP = 43,
  ID_CRYSTAL_MENU_SCATT_REMOVESCATTPOW = 44,
  ID_CRYSTAL_MENU_SCATT_ADDSCATTPOWATOM = 45,
  ID_CRYSTAL_MENU_SCATT_ADDATOM = 46,
  ID_CRYSTAL_MENU_SCATT_ADDZSCATTERER = 47,
  ID_CRYSTAL_MENU_SCATT_ADDTETRAHEDRON = 48,
  ID_CRYSTAL_MENU_SCATT_ADDOCTAHEDRON = 49,
  ID_CRYSTAL_MENU_SCATT_ADDTRIANGLE = 50,
  ID_CRYSTAL_MENU_SCATT_ADDSQUAREPLANE = 51,
  ID_CRYSTAL_MENU_SCATT_ADDCUBE = 52,
  ID_CRYSTAL_MENU_SCATT_ADDANTIPRISMTETRAGONAL = 53,
  ID_CRYSTAL_MENU_SCATT_ADDPRISMTRIGONAL = 54,
  ID_CRYSTAL_MENU_SCATT_ADDICOSAHEDRON = 55,
  ID_CRYSTAL_MENU_SCATT_REMOVESCATTERER = 56,
  ID_CRYSTAL_MENU_SCATT_DUPLICSCATTERER = 57,
  ID_CRYSTAL_SPACEGROUP = 58,
};

// The polyhedron type each "Add ..." polyhedron item builds (the menu order is
// not the order of the type numbers); -1 for other ids.
long PolyhedronTypeOfMenu(int menuId);

// The window of one crystal: options, the six cell parameters and the space
// group, then the windows of its scattering powers and of its scatterers. Its
// menus build the structure. It also owns the display list of the crystal's
// 3-D view, which it rebuilds at every pull from the model.
class WXCrystal : public WXRefinableObj {
 public:
  WXCrystal(wxWindow* parent, Crystal* crystal);
  ~WXCrystal() override;

  void PullFromModel() override;
  void PushToControls() override;
  bool NameEdited(int fieldId) override;
  void DestroyFromModel() override;

  Crystal& GetCrystal() const { return *mpCrystal; }
  WXFieldName* GetSpaceGroupField() const { return mpFieldSpacegroup; }
  const ParFieldRow* GetCellRow() const { return mpCellRow.get(); }
  WXFieldRefPar* GetCellField(int i) const { return mpCellRow->GetField(static_cast<std::size_t>(i)); }
  WXCrystObjBasic* GetScattererRegistryWindow() const { return mpScattererRegistryWindow.get(); }
  WXCrystObjBasic* GetScatteringPowerRegistryWindow() const { return mpScattPowRegistryWindow.get(); }

  CrystalDisplayList& GetDisplayList() { return *mpDisplayList; }

 private:
  void BuildMenus();
  void OnMenuSaveText(wxCommandEvent& event);
  void OnMenuAddAntibumpDistance(wxCommandEvent& event);
  void OnMenuAddScatteringPowerAtom(wxCommandEvent& event);
  void OnMenuRemoveScatteringPower(wxCommandEvent& event);
  void OnMenuAddScatterer(wxCommandEvent& event);
  void OnMenuRemoveScatterer(wxCommandEvent& event);
  void OnMenuDuplicateScatterer(wxCommandEvent& event);
  void OnMenu3DDisplay(wxCommandEvent& event);

  Scatterer* MakeScatterer(int menuId);
  Scatterer* MakePolyhedron(long type);
  void ChangeSpaceGroup();

  Crystal* mpCrystal;
  WXFieldName* mpFieldSpacegroup = nullptr;
  wxBoxSizer* mpCellSizer = nullptr;
  std::unique_ptr<ParFieldRow> mpCellRow;
  // The registries destroy their windows first when the crystal dies.
  wxWeakRef<WXCrystObjBasic> mpScattererRegistryWindow;
  wxWeakRef<WXCrystObjBasic> mpScattPowRegistryWindow;
  bool mIsBuilt = false;

  // Made last and destroyed first: it closes the view before the window goes.
  std::unique_ptr<CrystalDisplayList> mpDisplayList;
};

}  // namespace Quillmar

#endif
