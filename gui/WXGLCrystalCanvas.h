#ifndef QUILLMAR_GUI_WXGLCRYSTALCANVAS_H
#define QUILLMAR_GUI_WXGLCRYSTALCANVAS_H

// The 3-D view of a crystal: an OpenGL canvas in a frame of its own that
// replays the crystal's display list under its own projection and rotation.
// Rotated with a virtual trackball (left-button drag, keys 8 2 6 4 or R C F D),
// moved nearer or farther (middle-button drag, keys + and -), limited to a box
// of fractional coordinates from its popup menu (right button).
#include <wx/frame.h>
#include <wx/glcanvas.h>
#include <wx/menu.h>

#include <memory>

#include "gui/CrystalDisplayList.h"

namespace Quillmar {

// Menu commands of the view's popup (59 also carries a worker's rebuild
// request) and the id of its repaint event.
constexpr int ID_GLCRYSTAL_MENU_UPDATE = 59;
constexpr int ID_GLCRYSTAL_UPDATEUI = 60;
constexpr int ID_GLCRYSTAL_MENU_CHANGELIMITS = 61;

// The view's field of view stays strictly between these (degrees), and its
// distance positive, whatever the mouse does.
constexpr float kMinFieldOfView = 1.0f;
constexpr float kMaxFieldOfView = 179.0f;

class WXGLCrystalCanvas : public wxGLCanvas {
 public:
  WXGLCrystalCanvas(CrystalDisplayList* displayList, wxFrame* parent, wxWindowID id = wxID_ANY,
                    const wxPoint& position = wxDefaultPosition, const wxSize& size = wxDefaultSize);
  ~WXGLCrystalCanvas() override;

  // The display list's owner is going away: the view stops using it.
  void DetachDisplayList() { mpDisplayList = nullptr; }
  // Makes the view's GL context current; false until the window is realised
  // on screen (GL calls before that reach no window).
  bool MakeContextCurrent();
  // Any thread: asks the GUI thread to rebuild the list (update command 59).
  void PostRebuildRequest(unsigned long serial);

  const DisplayLimits& GetDisplayLimits() const { return mDisplayLimits; }
  float GetDistance() const { return mDistance; }
  float GetFieldOfView() const { return mFieldOfView; }
  const float* GetOrientation() const { return mOrientation; }
  bool IsSetUp() const { return mIsSetUp; }
  unsigned long GetNbFramesDrawn() const { return mNbFramesDrawn; }
  wxMenu& GetPopupMenu() { return *mpPopupMenu; }

  // Draws the scene into the back buffer, as a paint would, and reads it
  // back without showing it (RGB, top row first); empty when it cannot draw.
  wxImage RenderToImage();

 private:
  void OnSize(wxSizeEvent& event);
  void OnPaint(wxPaintEvent& event);
  void OnEraseBackground(wxEraseEvent&) {}
  void OnMouse(wxMouseEvent& event);
  void OnMenuUpdate(wxCommandEvent& event);
  void OnMenuDisplayLimits(wxCommandEvent& event);
  void OnKeyDown(wxKeyEvent& event);
  void OnChar(wxKeyEvent& event);
  // Zooms or turns for one key (letters in upper case); false for any other.
  bool ActOnKey(int key);
  void OnKeyUp(wxKeyEvent&) {}
  void OnUpdateUI(wxCommandEvent& event);

  void SetupLighting();
  void SetProjection(float nearPlane, float farPlane);
  void ApplyZoomProjection();
  // Clears, places the camera and replays the list; false when the list was
  // busy and nothing was drawn.
  bool DrawScene();
  wxImage ReadBuffer(unsigned int buffer);
  void Spin(float p1x, float p1y, float p2x, float p2y);
  void Zoom(float distance, float fieldOfView);
  bool AskDisplayLimits(DisplayLimits& limits);

  CrystalDisplayList* mpDisplayList;
  std::unique_ptr<wxGLContext> mpContext;
  bool mIsSetUp = false;
  float mOrientation[4] = {0, 0, 0, 1};
  float mLastMouseX = 0, mLastMouseY = 0;
  float mDistance = 60;
  float mFieldOfView = 15;
  std::unique_ptr<wxMenu> mpPopupMenu;
  DisplayLimits mDisplayLimits;
  unsigned long mNbFramesDrawn = 0;

  wxDECLARE_EVENT_TABLE();
};

// Any thread: asks the view for a repaint without erasing (event id 60).
void PostCanvasRefresh(WXGLCrystalCanvas* view);

// Starts GLUT (once per process; it needs a display) and draws the crystal's
// axis labels with its 18-point Helvetica bitmap characters. The program's
// start-up (StartUpProgram) calls this before any view is drawn.
void InitGLUTAxisLabels(int* argc, char** argv);

}  // namespace Quillmar

#endif
