/*
 * Asks the user for texts and file names, runs file imports and builds the field for the
 * sin(theta)/lambda limit. The questions are modal dialogs that live on the stack of their
 * function, and a cancelled one comes back as an empty optional. The two file questions share one
 * helper and differ only in their style flags.
 */
#include "gui/WXDataDialogs.h"

#include <wx/filedlg.h>
#include <wx/textdlg.h>

#include "gui/HandlerGuard.h"
#include "gui/WXFieldParAccess.h"
#include "optim/OptimizationObj.h"

namespace Quillmar {

std::optional<std::string> AskText(wxWindow* parent, const std::string& message, const std::string& caption,
                                   const std::string& defaultText) {
  wxTextEntryDialog dialog(parent, wxString::FromUTF8(message), wxString::FromUTF8(caption),
                           wxString::FromUTF8(defaultText), wxOK | wxCANCEL);
  if (dialog.ShowModal() != wxID_OK) return std::nullopt;
  // OK on a blank entry gives a present but empty string, so callers can tell it from Cancel.
  return dialog.GetValue().utf8_string();
}

namespace {

std::optional<std::string> AskFile(wxWindow* parent, const std::string& message, const std::string& wildcard,
                                   long style) {
  wxFileDialog dialog(parent, wxString::FromUTF8(message), "", "", wxString::FromUTF8(wildcard), style);
  if (dialog.ShowModal() != wxID_OK) return std::nullopt;
  return std::string(dialog.GetPath().fn_str());
}

}  // namespace

std::optional<std::string> AskFileToOpen(wxWindow* parent, const std::string& message, const std::string& wildcard) {
  return AskFile(parent, message, wildcard, wxFD_OPEN | wxFD_FILE_MUST_EXIST);
}

std::optional<std::string> AskFileToSave(wxWindow* parent, const std::string& message, const std::string& wildcard) {
  return AskFile(parent, message, wildcard, wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
}

void RunImport(wxWindow* parent, const std::string& fileName, const std::function<void()>& import) {
  std::string reason;
  try {
    import();
    return;
  } catch (...) {
    // The text is taken inside the handler, where the exception is still current; the box opens
    // after the handler has ended.
    reason = DescribeCurrentException();
  }
  ShowErrorBox(parent, "Could not import \"" + fileName + "\". " + reason);
}

const std::string kMaxSinThetaOvLambdaRefusedText =
    "Max Sin(theta)/lambda must be above 0: the value stays as it was.";

WXFieldParAccess* MakeMaxSinThetaOvLambdaField(wxWindow* parent, std::function<float()> get,
                                               std::function<void(float)> set) {
  auto* field = new WXFieldParAccess(parent, "Max Sin(theta)/lambda:", -1, std::move(get), std::move(set));
  // A NaN compares false with 0, so it is refused like 0 and the negative values.
  field->SetRefusal([](float max) { return max > 0 ? std::string() : kMaxSinThetaOvLambdaRefusedText; });
  return field;
}

}  // namespace Quillmar
