#ifndef QUILLMAR_GUI_WXDATADIALOGS_H
#define QUILLMAR_GUI_WXDATADIALOGS_H

#include <wx/window.h>

#include <functional>
#include <optional>
#include <string>

namespace Quillmar {

// What the data windows ask the user, each with OK and Cancel; an empty
// result means Cancel.
std::optional<std::string> AskText(wxWindow* parent, const std::string& message, const std::string& caption,
                                   const std::string& defaultText);
std::optional<std::string> AskFileToOpen(wxWindow* parent, const std::string& message, const std::string& wildcard);
// A save dialog that asks before overwriting a file.
std::optional<std::string> AskFileToSave(wxWindow* parent, const std::string& message, const std::string& wildcard);

// Runs an import of a file: any failure (a missing or malformed file, a lack of
// memory) is shown in a message box that names the file. The readers commit
// nothing unless the whole file reads right, so the data stay as they were.
void RunImport(wxWindow* parent, const std::string& fileName, const std::function<void()>& import);

class WXFieldParAccess;

// The "Max Sin(theta)/lambda:" field of a data set or a powder pattern. A
// limit not above 0 would leave no reflection to compare, and a run would
// report a perfect fit at once: it is refused with a message.
WXFieldParAccess* MakeMaxSinThetaOvLambdaField(wxWindow* parent, std::function<float()> get,
                                               std::function<void(float)> set);
extern const std::string kMaxSinThetaOvLambdaRefusedText;

// Angles typed in degrees, converted for the model.
constexpr float kDegreeToRadian = 0.017453292519943295f;

}  // namespace Quillmar

#endif
