#ifndef QUILLMAR_GUI_CHOOSEFROMREGISTRY_H
#define QUILLMAR_GUI_CHOOSEFROMREGISTRY_H

#include <wx/arrstr.h>
#include <wx/choicdlg.h>

#include <string>

#include "refinable/ObjRegistry.h"

namespace Quillmar {

// The entries of a chooser: class name, ":" and name of each registered object,
// in registry order, at most 50 (a registry window never offers more).
template <class T>
wxArrayString RegistryChoices(const ObjRegistry<T>& registry) {
  constexpr long kMaxEntries = 50;
  wxArrayString choices;
  for (long i = 0; i < registry.GetNb() && i < kMaxEntries; ++i) {
    const T& object = registry.GetObj(i);
    choices.Add(wxString::FromUTF8(object.GetClassName() + ":" + object.GetName()));
  }
  return choices;
}

// Asks the user to pick one object. Returns null on Cancel or over an empty
// registry, leaving choice untouched; otherwise writes the position in choice.
template <class T>
const T* ChooseFromRegistryIndex(const ObjRegistry<T>& registry, wxWindow* parent, const std::string& message,
                                 int& choice, bool resize) {
  const wxArrayString entries = RegistryChoices(registry);
  wxSingleChoiceDialog dialog(parent, wxString::FromUTF8(message), "Choose", entries, nullptr, wxOK | wxCANCEL);
  if (resize) dialog.SetSize(300, 300);
  if (dialog.ShowModal() != wxID_OK) return nullptr;
  const int selected = dialog.GetSelection();
  if (selected < 0 || selected >= static_cast<int>(entries.GetCount())) return nullptr;
  choice = selected;
  return &registry.GetObj(selected);
}

// Over a registry the caller may change: the dialog is 300 by 300.
template <class T>
T* ChooseFromRegistry(ObjRegistry<T>& registry, wxWindow* parent, const std::string& message, int& choice) {
  return const_cast<T*>(ChooseFromRegistryIndex<T>(registry, parent, message, choice, true));
}

// Over a read-only registry: the toolkit's own dialog size.
template <class T>
const T* ChooseFromRegistry(const ObjRegistry<T>& registry, wxWindow* parent, const std::string& message,
                            int& choice) {
  return ChooseFromRegistryIndex<T>(registry, parent, message, choice, false);
}

}  // namespace Quillmar

#endif
