#ifndef QUILLMAR_GUI_WXPARFIELDLABEL_H
#define QUILLMAR_GUI_WXPARFIELDLABEL_H

#include <string>

#include "gui/WXCrystObjBasic.h"
#include "refinable/RefinableObj.h"
#include "refinable/RefinablePar.h"

namespace Quillmar {

// The field of a parameter made through the parameter (so that the parameter
// knows it and destroys it before it dies itself), shown with a label of the
// window's choosing instead of the parameter's name.
// A width in pixels other than the default widens the value's text control.
WXCrystObjBasic* MakeLabelledParField(WXCrystObjBasic* parent, RefinablePar& par, const std::string& label,
                                      int width = 50);

// The parameter of that name; QuillmarException when the object has none.
RefinablePar& ParNamed(RefinableObj& object, const std::string& name);

}  // namespace Quillmar

#endif
