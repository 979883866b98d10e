#ifndef QUILLMAR_GUI_WXSCATTERER_H
#define QUILLMAR_GUI_WXSCATTERER_H

#include <memory>

#include "crystal/Atom.h"
#include "crystal/ZScatterer.h"
#include "gui/ParFieldRow.h"
#include "gui/WXRefinableObj.h"

namespace Quillmar {

enum WXScattererId {
  ID_ATOM_SCATTPOW = 37,
  ID_ZATOM_NAME = 62,
  ID_ZATOM_SCATTPOW = 63,
  ID_ZSCATTERER_MENU_PAR = 30,
  ID_ZSCATTERER_MENU_ATOM = 67,
  ID_ZSCATTERER_MENU_ATOM_ADD = 68,
  ID_ZSCATTERER_MENU_ATOM_CHANGE_PIVOT = 69,
  ID_ZSCATTERER_MENU_PAR_LIMITS_RELAT_BOND = 70,
  ID_ZSCATTERER_MENU_PAR_LIMITS_RELAT_ANGLE = 71,
  ID_ZSCATTERER_MENU_PAR_LIMITS_RELAT_DIHED = 72,
  ID_ZSCATTERER_MENU_FILE = 73,
  ID_ZSCATTERER_MENU_IMPORT_FHZ = 74,
  ID_ZSCATTERER_MENU_EXPORT_FHZ = 75,
};

// The window of any scatterer: its name in dark green, then a row with its
// position and occupancy.
class WXScatterer : public WXRefinableObj {
 public:
  WXScatterer(wxWindow* parent, Scatterer* scatterer);

  void PushToControls() override;
  // GUI thread: fields for parameters the model rebuilt, none for those it
  // dropped. Returns true when the fields changed.
  virtual bool RefreshFields();
  ParFieldRow& GetPositionRow() { return *mpPositionRow; }

 protected:
  bool IsBuilt() const { return mIsBuilt; }
  void SetBuilt() { mIsBuilt = true; }

 private:
  std::unique_ptr<ParFieldRow> mpPositionRow;
  bool mIsBuilt = false;
  QueuedOnce mFieldRefresh;
};

// An atom: position, occupancy (none for a dummy atom) and its power.
class WXAtom : public WXScatterer {
 public:
  WXAtom(wxWindow* parent, Atom* atom);
  void PushToControls() override;
  WXFieldChoice* GetPowerChooser() const { return mpFieldScattPower; }

 private:
  void OnChangeScattPow(wxCommandEvent& event);

  Atom* mpAtom;
  WXFieldChoice* mpFieldScattPower;
};

// A Z-matrix molecule or a regular polyhedron: position, occupancy,
// orientation and one row per Z-atom.
class WXZScatterer : public WXScatterer {
 public:
  WXZScatterer(wxWindow* parent, ZScatterer* scatterer);
  bool RefreshFields() override;
  ParFieldRow& GetOrientationRow() { return *mpOrientationRow; }
  WXCrystObjBasic* GetZAtomRegistryWindow() const { return mpZAtomRegistryWindow.get(); }

 private:
  void BuildMenus();
  void OnMenuAddAtom(wxCommandEvent& event);
  void OnMenuSetRelativeLimits(wxCommandEvent& event);
  void OnMenuChangePivotAtom(wxCommandEvent& event);
  void OnMenuImportZMatrix(wxCommandEvent& event);
  void OnMenuExportZMatrix(wxCommandEvent& event);
  // After the Z-matrix changed: every field follows the new parameters.
  void ShowChangedMolecule();

  ZScatterer* mpZScatterer;
  std::unique_ptr<ParFieldRow> mpOrientationRow;
  wxWeakRef<WXCrystObjBasic> mpZAtomRegistryWindow;
};

// One row of a Z-matrix window: the Z-atom's name, its power and the bond
// length, bond angle and dihedral angle that place it.
class WXZAtom : public WXCrystObjBasic {
 public:
  WXZAtom(wxWindow* parent, ZAtom* atom);
  ~WXZAtom() override;

  bool Layout() override;
  void PullFromModel() override;
  void PushToControls() override;
  void DestroyFromModel() override;
  bool RefreshFields();
  // Lays the row out, then the window that holds it.
  void LayoutWithParent();

  WXFieldText* GetNameField() const { return mpFieldName; }
  WXFieldChoice* GetPowerChooser() const { return mpFieldScattPower; }
  ParFieldRow& GetConformationRow() { return *mpConformationRow; }

 private:
  void OnChangeScattPow(wxCommandEvent& event);
  long IndexInMolecule() const;

  ZAtom* mpZAtom;
  wxBoxSizer* mpSizer;
  WXCrystObjBasicList mList;
  WXFieldText* mpFieldName;
  WXFieldChoice* mpFieldScattPower;
  std::unique_ptr<ParFieldRow> mpConformationRow;
  bool mIsLayingOut = false;
};

}  // namespace Quillmar

#endif
