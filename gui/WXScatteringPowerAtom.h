/*
 * Declares the window of an atomic scattering power, which keeps its symbol field and Biso row in
 * step with the model.
 */
#ifndef QUILLMAR_GUI_WXSCATTERINGPOWERATOM_H
#define QUILLMAR_GUI_WXSCATTERINGPOWERATOM_H

#include <memory>

#include "crystal/ScatteringPowerAtom.h"
#include "gui/ParFieldRow.h"
#include "gui/WXRefinableObj.h"

namespace Quillmar {

enum WXScatteringPowerAtomId {
  ID_SCATTPOWATOM_SYMBOL = 34,
  ID_SCATTPOWATOM_MENU_COLOUR = 35,
  ID_SCATTPOWATOM_MENU_COLOUR_SETRGB = 36,
};

// The window of an atomic scattering power: its element symbol, its Biso and
// its display colour.
class WXScatteringPowerAtom : public WXRefinableObj {
 public:
  WXScatteringPowerAtom(wxWindow* parent, ScatteringPowerAtom* power);

  void PushToControls() override;
  bool NameEdited(int fieldId) override;

  WXFieldName* GetSymbolField() const { return mpFieldSymbol; }
  // Index 0 is the Biso, the one entry the constructor adds to this row.
  WXFieldRefPar* GetBisoField() const { return mpBisoRow->GetField(0); }

 private:
  void OnMenuSetColour(wxCommandEvent& event);

  // Not cleared here when the model goes: test GetObject() before using it.
  ScatteringPowerAtom* mpScatteringPower;
  WXFieldName* mpFieldSymbol = nullptr;
  std::unique_ptr<ParFieldRow> mpBisoRow;
  // Guards PushToControls until the constructor has made the field and the row.
  bool mIsBuilt = false;
  QueuedOnce mFieldRefresh;
};

}  // namespace Quillmar

#endif
