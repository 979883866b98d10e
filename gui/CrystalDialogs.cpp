/*
 * Small modal helpers for the crystal's window, and a search for everything in a crystal that
 * refers to one scattering power. The search compares addresses, so two powers with the same name
 * or values stay distinct.
 */
#include "gui/CrystalDialogs.h"

#include <wx/msgdlg.h>
#include <wx/textdlg.h>

#include "crystal/Atom.h"
#include "crystal/Crystal.h"
#include "crystal/ScatteringPowerAtom.h"
#include "crystal/ZScatterer.h"
#include "gui/WXFieldPar.h"

namespace Quillmar {

std::optional<float> AskNumber(wxWindow* parent, const std::string& caption, const std::string& message,
                               const std::string& defaultText) {
  wxTextEntryDialog dialog(parent, wxString::FromUTF8(message), wxString::FromUTF8(caption),
                           wxString::FromUTF8(defaultText), wxOK | wxCANCEL);
  if (dialog.ShowModal() != wxID_OK) return std::nullopt;
  return ParseFloatInput(dialog.GetValue());
}

void ShowWhooops(wxWindow* parent, const std::string& message) {
  wxMessageDialog box(parent, wxString::FromUTF8(message), "Whooops", wxOK | wxICON_EXCLAMATION);
  box.ShowModal();
}

// Goes through the scatterers in crystal order, choosing by dynamic type how to look inside each.
// A molecule M gives one entry per matching Z-atom, so matching atoms a and b give "M:a" and
// "M:b". The result is empty when nothing refers to the power.
std::vector<std::string> ScatteringPowerUsers(const Crystal& crystal, const ScatteringPower& power) {
  std::vector<std::string> users;
  for (long i = 0; i < crystal.GetScattererCount(); ++i) {
    const Scatterer& scatterer = crystal.GetScatterer(i);
    if (const auto* atom = dynamic_cast<const Atom*>(&scatterer)) {
      if (atom->GetScatteringPower() == &power) users.push_back(atom->GetName());
    } else if (const auto* molecule = dynamic_cast<const ZScatterer*>(&scatterer)) {
      // Every Z-atom counts, also while the molecule's components stand for
      // it in another form.
      for (long j = 0; j < molecule->GetNbZAtom(); ++j)
        if (molecule->GetZAtom(j).GetScatteringPower() == &power)
          users.push_back(molecule->GetName() + ":" + molecule->GetZAtom(j).GetName());
    } else {
      const ScatteringComponentList& components = scatterer.GetScatteringComponentList();
      for (int j = 0; j < components.GetNbComponent(); ++j)
        if (components(j).mpScattPow == &power) {
          users.push_back(scatterer.GetName());
          // One match is enough: without the break, a scatterer with three components of this
          // power would be listed three times.
          break;
        }
    }
  }
  return users;
}

}  // namespace Quillmar
