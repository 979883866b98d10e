/*
 * Opens a sample's window on a test frame and digs the first text value out of a window's tree of
 * children.
 */
#include "SampleModel.h"

#include <wx/textctrl.h>

namespace guitest {

WXSample* ShowSampleWindow(TestFrame& frame, Sample& sample) {
  RegisterSampleWindow();
  auto* window = dynamic_cast<WXSample*>(Quillmar::AsWXWindow(sample.WXCreate(frame.Page())));
  if (window == nullptr) return nullptr;
  frame.Page()->AddRegistryWindow(window);
  frame.ShowAll();
  return window;
}

wxString ShownText(wxWindow& window) {
  for (wxWindow* child : window.GetChildren()) {
    // A direct text control ends the search even when empty; an empty nested result lets it go on.
    if (auto* text = dynamic_cast<wxTextCtrl*>(child)) return text->GetValue();
    const wxString inner = ShownText(*child);
    if (!inner.empty()) return inner;
  }
  return "";
}

}  // namespace guitest
