/*
 * Finds a parameter by name and makes its edit field under a label chosen by the window.
 */
#include "gui/WXParFieldLabel.h"

#include <wx/textctrl.h>

#include "gui/WXField.h"
#include "refinable/QuillmarException.h"

namespace Quillmar {

WXCrystObjBasic* MakeLabelledParField(WXCrystObjBasic* parent, RefinablePar& par, const std::string& label,
                                      int width) {
  // Null when the parameter's window is not a WXField, so callers test the result.
  auto* field = dynamic_cast<WXField*>(par.WXCreate(parent));
  if (field == nullptr) return nullptr;
  if (width != 50) field->SetTextWidth(width);
  field->SetLabel(wxString::FromUTF8(label));
  return field;
}

// Scans in index order: with duplicate names the first match wins.
RefinablePar& ParNamed(RefinableObj& object, const std::string& name) {
  for (long i = 0; i < object.GetNbPar(); ++i)
    if (object.GetPar(i).GetName() == name) return object.GetPar(i);
  throw QuillmarException("ParNamed(): " + object.GetClassName() + " \"" + object.GetName() +
                          "\" has no parameter named " + name);
}

}  // namespace Quillmar
