#ifndef QUILLMAR_GUI_HANDLERGUARD_H
#define QUILLMAR_GUI_HANDLERGUARD_H

#include <wx/window.h>

#include <functional>
#include <string>

namespace Quillmar {

// Runs one event handler's work so that no error ends the program: the library
// exception, the integer the library throws, std::bad_alloc and any other
// std::exception are caught and shown in a message box over the window. Every
// event handler of the window library runs its body through this.
void RunGuarded(wxWindow* window, const std::function<void()>& work);

// The text shown for the exception being handled (call inside a catch block);
// the application's last-chance handler shows the same texts.
std::string DescribeCurrentException();

// Shows an error message box (GUI thread only), parented to the window.
void ShowErrorBox(wxWindow* window, const std::string& message);

}  // namespace Quillmar

#endif
