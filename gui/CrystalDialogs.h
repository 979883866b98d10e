#ifndef QUILLMAR_GUI_CRYSTALDIALOGS_H
#define QUILLMAR_GUI_CRYSTALDIALOGS_H

#include <wx/window.h>

#include <optional>
#include <string>
#include <vector>

namespace Quillmar {

class Crystal;
class ScatteringPower;

// A text-entry dialog with OK and Cancel whose answer is read as a decimal
// number (its leading numeric part, 0 without one); nothing on Cancel.
std::optional<float> AskNumber(wxWindow* parent, const std::string& caption, const std::string& message,
                               const std::string& defaultText);

// The "Whooops" box that refuses what the user asked: OK only, exclamation icon.
void ShowWhooops(wxWindow* parent, const std::string& message);

// The scatterers of the crystal that use the power: an atom by its name, an
// atom of a Z-matrix molecule as "molecule:atom".
std::vector<std::string> ScatteringPowerUsers(const Crystal& crystal, const ScatteringPower& power);

}  // namespace Quillmar

#endif
