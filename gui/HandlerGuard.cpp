#include "gui/HandlerGuard.h"

#include <wx/msgdlg.h>

#include <exception>
#include <iostream>
#include <new>

#include "refinable/QuillmarException.h"

namespace Quillmar {

std::string DescribeCurrentException() {
  try {
    throw;
  } catch (const QuillmarException&) {
    // The exception carries no text: its message is already on standard output.
    return "The operation failed: the message is printed in the console.";
  } catch (int code) {
    return "The operation failed (internal error " + std::to_string(code) + "): see the console.";
  } catch (const std::bad_alloc&) {
    return "Not enough memory for this operation.";
  } catch (const std::exception& error) {
    return std::string("The operation failed: ") + error.what();
  } catch (...) {
    return "The operation failed for an unknown reason.";
  }
}

void ShowErrorBox(wxWindow* window, const std::string& message) {
  std::cout << "Error: " << message << std::endl;
  wxMessageDialog box(window, wxString::FromUTF8(message), "Error", wxOK | wxICON_ERROR);
  box.ShowModal();
}

void RunGuarded(wxWindow* window, const std::function<void()>& work) {
  std::string message;
  try {
    work();
    return;
  } catch (...) {
    message = DescribeCurrentException();
  }
  // Shown outside the catch block: a box that fails cannot throw from inside it.
  try {
    ShowErrorBox(window, message);
  } catch (...) {
    std::cout << "Error: " << message << std::endl;
  }
}

}  // namespace Quillmar
