#ifndef QUILLMAR_GUI_PROGRAMSTARTUP_H
#define QUILLMAR_GUI_PROGRAMSTARTUP_H

namespace Quillmar {

// Everything the desktop program sets up once the toolkit runs and before its
// first window: numbers read and written with a decimal point, GLUT for the
// axis labels of the 3-D view, the document saves of the library's error and
// of the optimisers, and the window factory the model makes its windows with.
// The program and its window tests start through this one function, so the
// tests see what the program shows. Calling it again does nothing more.
void StartUpProgram();
// Undoes what must end before the toolkit shuts down (the window factory).
void ShutDownProgram();

}  // namespace Quillmar

#endif
