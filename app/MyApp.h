#ifndef QUILLMAR_APP_MYAPP_H
#define QUILLMAR_APP_MYAPP_H

#include <wx/app.h>

namespace Quillmar {

// The application object of the program sarvel. It reads no command line,
// environment variable or configuration file.
class MyApp : public wxApp {
 public:
  bool OnInit() override;
  int OnExit() override;
  // An error that escaped an event handler is shown, and the program goes on.
  bool OnExceptionInMainLoop() override;
};

}  // namespace Quillmar

#endif
