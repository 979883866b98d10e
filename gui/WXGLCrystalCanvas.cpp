/*
 * Draws a crystal's OpenGL display list in a window and lets the user turn, zoom and re-limit the
 * view. The view is held in mOrientation, mDistance and mFieldOfView; mouse and key handlers
 * change these and ask for a repaint instead of drawing themselves. Painting and image capture
 * follow the same order: make the context current, set up lighting once, compile deferred lists,
 * then draw while holding the shared list. The list belongs to a CrystalDisplayList, whose pointer
 * may be null, and refresh or rebuild requests reach the canvas as queued events.
 */
#include "gui/WXGLCrystalCanvas.h"

#include <GL/freeglut.h>
#include <GL/gl.h>
#include <GL/glu.h>
#include <wx/dcclient.h>
#include <wx/msgdlg.h>
#include <wx/textdlg.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "crystal/Crystal.h"
#include "gui/HandlerGuard.h"
#include "gui/Trackball.h"
#include "gui/WXCrystObjBasic.h"

namespace Quillmar {

namespace {

// The step of the rotation keys, in normalised window coordinates.
constexpr float kKeySpin = 0.05f;
// Kept this far inside the open interval of allowed fields of view.
constexpr float kFieldOfViewMargin = 0.01f;

wxGLAttributes ViewAttributes() {
  wxGLAttributes attributes;
  // With a double buffer a scene is drawn out of sight: OnPaint swaps it in, and RenderToImage
  // reads it from the back buffer.
  attributes.PlatformDefaults().RGBA().DoubleBuffer().Depth(16).EndList();
  return attributes;
}

// A window point in trackball coordinates, -1 to 1 across the window.
float TrackballX(float x, float width) { return (2 * x - width) / (width + 0.001f); }
// Window rows count downwards and trackball y upwards, hence the reversed sign: in a window 200
// high, y = 0 gives about 1 and y = 200 about -1. The 0.001 avoids a division by zero in a window
// without height.
float TrackballY(float y, float height) { return (height - 2 * y) / (height + 0.001f); }

void DrawGLUTAxisLabel(char name) { glutBitmapCharacter(GLUT_BITMAP_HELVETICA_18, name); }

// One pair of the display-limit dialogs: minimum then maximum of one axis.
struct LimitQuestion {
  char axis;
  float DisplayLimits::*minimum;
  float DisplayLimits::*maximum;
};
// Pointers to members let one loop in AskDisplayLimits serve the three axes; the order here is the
// order of the questions.
constexpr LimitQuestion kLimitQuestions[3] = {{'x', &DisplayLimits::xMin, &DisplayLimits::xMax},
                                              {'y', &DisplayLimits::yMin, &DisplayLimits::yMax},
                                              {'z', &DisplayLimits::zMin, &DisplayLimits::zMax}};

// Asks for one limit; false on Cancel.
bool AskLimit(wxWindow* parent, const wxString& caption, const wxString& message, float& value) {
  wxTextEntryDialog dialog(parent, message, caption, wxString::Format("%f", value), wxOK | wxCANCEL);
  if (dialog.ShowModal() != wxID_OK) return false;
  // Text that does not start with a number gives 0.
  value = static_cast<float>(std::strtod(dialog.GetValue().utf8_str(), nullptr));
  return true;
}

}  // namespace

wxBEGIN_EVENT_TABLE(WXGLCrystalCanvas, wxGLCanvas)
  EVT_SIZE(WXGLCrystalCanvas::OnSize)
  EVT_PAINT(WXGLCrystalCanvas::OnPaint)
  EVT_ERASE_BACKGROUND(WXGLCrystalCanvas::OnEraseBackground)
  EVT_MOUSE_EVENTS(WXGLCrystalCanvas::OnMouse)
  EVT_MENU(ID_GLCRYSTAL_MENU_UPDATE, WXGLCrystalCanvas::OnMenuUpdate)
  EVT_MENU(ID_GLCRYSTAL_MENU_CHANGELIMITS, WXGLCrystalCanvas::OnMenuDisplayLimits)
  EVT_CHAR(WXGLCrystalCanvas::OnChar)
  EVT_KEY_DOWN(WXGLCrystalCanvas::OnKeyDown)
  EVT_KEY_UP(WXGLCrystalCanvas::OnKeyUp)
  EVT_COMMAND(ID_GLCRYSTAL_UPDATEUI, wxEVT_WXCRYST_REFRESH, WXGLCrystalCanvas::OnUpdateUI)
wxEND_EVENT_TABLE()

WXGLCrystalCanvas::WXGLCrystalCanvas(CrystalDisplayList* displayList, wxFrame* parent, wxWindowID id,
                                     const wxPoint& position, const wxSize& size)
    : wxGLCanvas(parent, ViewAttributes(), id, position, size, wxDEFAULT_FRAME_STYLE, "GLCanvas"),
      mpDisplayList(displayList),
      mpContext(std::make_unique<wxGLContext>(this)),
      mpPopupMenu(std::make_unique<wxMenu>("Crystal")) {
  // A null context marks a view that cannot draw: MakeContextCurrent then returns false, and its
  // callers leave without drawing.
  if (!mpContext->IsOK()) mpContext.reset();
  mpPopupMenu->Append(ID_GLCRYSTAL_MENU_UPDATE, "&Update", "");
  mpPopupMenu->Append(ID_GLCRYSTAL_MENU_CHANGELIMITS, "Change display &Limits", "");
}

WXGLCrystalCanvas::~WXGLCrystalCanvas() {
  // The display list keeps track of its views, so it has to hear that this one is gone.
  if (mpDisplayList != nullptr) mpDisplayList->NotifyViewClosed(this);
}

bool WXGLCrystalCanvas::MakeContextCurrent() {
  // Before the window is realised there is no X window to draw into, and the
  // toolkit refuses (with an assertion) to make a context current on it.
  if (!mpContext || !IsShownOnScreen() || GetXWindow() == 0) return false;
  return SetCurrent(*mpContext);
}

void WXGLCrystalCanvas::PostRebuildRequest(unsigned long serial) {
  auto* event = new wxCommandEvent(wxEVT_MENU, ID_GLCRYSTAL_MENU_UPDATE);
  // The serial travels in the event's extra long, and OnMenuUpdate hands it on to
  // ServeRebuildRequest. The same id serves the popup's Update entry, so both routes end in one
  // handler. The conversion to long and back keeps the serial's value.
  event->SetExtraLong(static_cast<long>(serial));
  // wxQueueEvent takes ownership of the event and may be called from another thread, so the
  // rebuild is left to the event loop.
  wxQueueEvent(this, event);
}

void PostCanvasRefresh(WXGLCrystalCanvas* view) {
  wxQueueEvent(view, new wxCommandEvent(wxEVT_WXCRYST_REFRESH, ID_GLCRYSTAL_UPDATEUI));
}

void WXGLCrystalCanvas::OnUpdateUI(wxCommandEvent&) { Refresh(false); }

// ---- projection -----------------------------------------------------------

void WXGLCrystalCanvas::SetProjection(float nearPlane, float farPlane) {
  const wxSize size = GetClientSize();
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // A window without height would divide by zero in the aspect ratio; the projection then stays
  // the identity until the next call.
  if (size.x > 0 && size.y > 0)
    gluPerspective(mFieldOfView, static_cast<double>(size.x) / size.y, nearPlane, farPlane);
}

void WXGLCrystalCanvas::OnSize(wxSizeEvent& event) {
  event.Skip();
  RunGuarded(this, [this] {
    if (!MakeContextCurrent()) return;
    const wxSize size = GetClientSize();
    glViewport(0, 0, size.x, size.y);
    // The crystal's origin lies mDistance in front of the eye, halfway to the far plane.
    SetProjection(1, 2 * mDistance);
  });
}

void WXGLCrystalCanvas::ApplyZoomProjection() {
  // The clipping planes stay 100 units either side of the crystal's origin, but the near plane
  // must remain positive: a distance of 150 gives 50 to 250, and one of 60 gives 1 to 160.
  if (MakeContextCurrent()) SetProjection(mDistance > 100 ? mDistance - 100 : 1, mDistance + 100);
  Refresh(false);
}

void WXGLCrystalCanvas::Zoom(float distance, float fieldOfView) {
  // A drag far across the window must not turn the view inside out.
  if (std::isfinite(distance) && distance > 0) mDistance = distance;
  // std::clamp would let a NaN through, so the finite test comes first. A rejected number leaves
  // the earlier field of view in place.
  if (std::isfinite(fieldOfView))
    mFieldOfView = std::clamp(fieldOfView, kMinFieldOfView + kFieldOfViewMargin, kMaxFieldOfView - kFieldOfViewMargin);
  ApplyZoomProjection();
}

// ---- drawing --------------------------------------------------------------

void WXGLCrystalCanvas::SetupLighting() {
  MakeContextCurrent();
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_LIGHTING);
  const GLfloat ambient[4] = {0.3f, 0.3f, 0.3f, 1}, diffuse[4] = {0.6f, 0.6f, 0.6f, 1},
                specular[4] = {0.8f, 0.8f, 0.8f, 1};
  glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
  glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
  glLightfv(GL_LIGHT0, GL_SPECULAR, specular);
  glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 1);
  glEnable(GL_LIGHT0);
  // Normals are brought back to unit length after transformation, so scaling inside a list does
  // not alter the shading.
  glEnable(GL_NORMALIZE);
  glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_FASTEST);
  glHint(GL_POLYGON_SMOOTH_HINT, GL_FASTEST);
  // A drag from a point to itself sets the starting orientation, which DrawScene needs before its
  // first frame.
  TrackballSpin(mOrientation, 0, 0, 0, 0);
  const wxSize size = GetClientSize();
  glViewport(0, 0, size.x, size.y);
  SetProjection(1, 2 * mDistance);
  PostCanvasRefresh(this);
}

bool WXGLCrystalCanvas::DrawScene() {
  glMatrixMode(GL_MODELVIEW);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glLoadIdentity();
  // OpenGL applies the last matrix first: the crystal turns about its own origin and is then
  // pushed away from the eye. In the other order it would swing around the viewer.
  glTranslatef(0, 0, -mDistance);
  float rotation[16];
  RotationMatrixFromQuaternion(rotation, mOrientation);
  glMultMatrixf(rotation);
  const std::optional<int> list = mpDisplayList->TryAcquireDisplayList();
  // False means that the list could not be had just now. The back buffer has already been cleared,
  // so the caller must not show or read it.
  if (!list) return false;
  // The destructor gives the list back on every way out of the function, after the drawing is
  // done.
  struct Release {
    CrystalDisplayList& list;
    ~Release() { list.ReleaseDisplayList(); }
  } release{*mpDisplayList};
  // OpenGL does not use 0 as a list name; the scene is then just the black background, and still
  // counts as drawn.
  if (*list != 0) glCallList(static_cast<GLuint>(*list));
  return true;
}

void WXGLCrystalCanvas::OnPaint(wxPaintEvent&) {
  // wxWidgets requires a wxPaintDC in a paint handler even when nothing gets drawn, so it comes
  // before the early returns.
  wxPaintDC dc(this);
  RunGuarded(this, [this] {
    if (mpDisplayList == nullptr || mpDisplayList->IsDisplayListBusy()) return;
    if (!MakeContextCurrent()) return;
    // The lighting state lives in the context, so it can be set only once a context is current,
    // and it lasts from then on. RenderToImage shares this flag because either function may come
    // first.
    if (!mIsSetUp) {
      mIsSetUp = true;
      SetupLighting();
    }
    mpDisplayList->CompileDeferred();
    // Compiling may have left another context current, so this one is selected again before
    // drawing.
    MakeContextCurrent();
    // Without a swap the previous frame stays on screen, instead of the cleared buffer.
    if (!DrawScene()) return;
    glFlush();
    SwapBuffers();
    ++mNbFramesDrawn;
  });
}

wxImage WXGLCrystalCanvas::ReadBuffer(unsigned int buffer) {
  const wxSize size = GetClientSize();
  if (size.x <= 0 || size.y <= 0) return wxImage();
  std::vector<unsigned char> pixels(static_cast<size_t>(size.x) * size.y * 3);
  glFinish();
  // The default alignment of 4 pads each row: 5 pixels take 15 bytes but would be written as 16,
  // which would shift the rows and run past the end of the vector.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(buffer);
  glReadPixels(0, 0, size.x, size.y, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
  // OpenGL counts rows from the bottom, images from the top.
  wxImage image(size.x, size.y);
  const size_t row = static_cast<size_t>(size.x) * 3;
  // Image row 0 takes the last row read, size.y - 1, and so on down.
  for (int y = 0; y < size.y; ++y)
    std::copy_n(pixels.data() + (size.y - 1 - y) * row, row, image.GetData() + y * row);
  return image;
}

wxImage WXGLCrystalCanvas::RenderToImage() {
  if (mpDisplayList == nullptr || !MakeContextCurrent()) return wxImage();
  if (!mIsSetUp) {
    mIsSetUp = true;
    SetupLighting();
  }
  mpDisplayList->CompileDeferred();
  MakeContextCurrent();
  if (!DrawScene()) return wxImage();
  // The pixels are read before any swap, because a swap leaves the content of the back buffer
  // undefined.
  return ReadBuffer(GL_BACK);
}

// ---- mouse and keys -------------------------------------------------------

void WXGLCrystalCanvas::Spin(float p1x, float p1y, float p2x, float p2y) {
  float spin[4];
  TrackballSpin(spin, p1x, p1y, p2x, p2y);
  // The new turn is combined with the orientation so far, so successive drags add up.
  ComposeRotations(spin, mOrientation, mOrientation);
  Refresh(false);
}

void WXGLCrystalCanvas::OnMouse(wxMouseEvent& event) {
  RunGuarded(this, [this, &event] {
    const float x = static_cast<float>(event.GetX()), y = static_cast<float>(event.GetY());
    if (event.ButtonDown()) SetFocus();  // the keys act on the view clicked last
    if (event.Dragging()) {
      const wxSize size = GetClientSize();
      const float width = static_cast<float>(size.x), height = static_cast<float>(size.y);
      if (event.LeftIsDown())
        Spin(TrackballX(mLastMouseX, width), TrackballY(mLastMouseY, height), TrackballX(x, width),
             TrackballY(y, height));
      if (event.MiddleIsDown() && size.x > 0 && size.y > 0) {
        // Movements are fractions of the window. Dragging up by a tenth of the height gives dy =
        // 0.1 and moves a distance of 100 to 110. Dragging left by a tenth of the width widens the
        // field by 1.1 and divides the distance by 1.1, which changes the perspective while the
        // crystal keeps roughly its size. With dx = -1 the division gives infinity, which Zoom
        // ignores.
        const float dy = (mLastMouseY - y) / height, dx = (mLastMouseX - x) / width;
        Zoom(mDistance * (1 + dy) / (1 + dx), mFieldOfView * (1 + dx));
      }
    }
    // The position is stored on each mouse event, not just during drags, so a drag starts from
    // where the pointer was and does not jump.
    mLastMouseX = x;
    mLastMouseY = y;
    if (event.RightIsDown()) PopupMenu(mpPopupMenu.get(), event.GetPosition());
  });
}

// The result tells the caller whether the key was used, so that OnKeyDown can pass others on.
// Letters are compared in upper case, the form in which key-down events report them.
bool WXGLCrystalCanvas::ActOnKey(int key) {
  switch (key) {
    case '+':
      // The steps multiply, so they shrink as the eye gets closer and never reach 0. '+' and '-'
      // are not exact inverses: 100 becomes 95, then 99.75.
      Zoom(mDistance * 0.95f, mFieldOfView);
      return true;
    case '-':
      Zoom(mDistance * 1.05f, mFieldOfView);
      return true;
    case '8':
    case 'R':
      Spin(0, 0, 0, kKeySpin);
      return true;
    case '2':
    case 'C':
      Spin(0, 0, 0, -kKeySpin);
      return true;
    case '6':
    case 'F':
      Spin(0, 0, kKeySpin, 0);
      return true;
    case '4':
    case 'D':
      Spin(0, 0, -kKeySpin, 0);
      return true;
    default:
      return false;
  }
}

// A key-down carries the key, not the character it types: under GTK, '+' on
// the main keyboard arrives as Shift with '=', and Shift with '-' types '_'.
// So the signs of the main keyboard are read from the character event that
// follows a key-down left alone, and those of the keypad, which have codes of
// their own, from the key-down. A key taken here raises no character event:
// no key acts twice.
void WXGLCrystalCanvas::OnKeyDown(wxKeyEvent& event) {
  RunGuarded(this, [this, &event] {
    const int key = event.GetKeyCode();
    bool taken = false;
    if (key == WXK_NUMPAD_ADD)
      taken = ActOnKey('+');
    else if (key == WXK_NUMPAD_SUBTRACT)
      taken = ActOnKey('-');
    else if (key != '+' && key != '-')
      taken = ActOnKey(key);
    if (!taken) event.Skip();
  });
}

void WXGLCrystalCanvas::OnChar(wxKeyEvent& event) {
  RunGuarded(this, [this, &event] {
    const wxChar typed = event.GetUnicodeKey();
    if (typed == '+' || typed == '-')
      ActOnKey(static_cast<int>(typed));
    else
      event.Skip();
  });
}

// ---- popup menu -----------------------------------------------------------

void WXGLCrystalCanvas::OnMenuUpdate(wxCommandEvent& event) {
  RunGuarded(this, [this, &event] {
    if (mpDisplayList != nullptr)
      mpDisplayList->ServeRebuildRequest(static_cast<unsigned long>(event.GetExtraLong()));
  });
}

// Answers are written into limits as they come, so a cancel at the y axis leaves x already
// changed. The caller must pass a copy and drop it when this returns false.
bool WXGLCrystalCanvas::AskDisplayLimits(DisplayLimits& limits) {
  for (const LimitQuestion& question : kLimitQuestions) {
    float& minimum = limits.*question.minimum;
    float& maximum = limits.*question.maximum;
    const wxString axis(question.axis);
    if (!AskLimit(this, axis + " min", "Enter the minimum " + axis + " value (reduced coords)", minimum)) return false;
    if (!AskLimit(this, axis + " max", "Enter the maximum " + axis + " value (reduced coords)", maximum)) return false;
    // Equal limits are refused too, and the questions stop at the first bad axis.
    if (maximum <= minimum) {
      wxMessageDialog box(this, "max <= min !!!", "Whooops", wxOK | wxICON_EXCLAMATION);
      box.ShowModal();
      return false;
    }
  }
  return true;
}

void WXGLCrystalCanvas::OnMenuDisplayLimits(wxCommandEvent&) {
  RunGuarded(this, [this] {
    if (mpDisplayList == nullptr) return;
    if (mpDisplayList->IsCrystalBeingRefined()) {
      // The optimisation thread moves the crystal: the list cannot be redrawn now.
      wxMessageDialog box(this, "The display limits cannot be changed while the crystal is being optimized",
                          "Huh ?", wxOK | wxICON_EXCLAMATION);
      box.ShowModal();
      return;
    }
    DisplayLimits limits = mDisplayLimits;
    if (!AskDisplayLimits(limits)) return;
    // The limits are stored only after all three axes pass, and before Rebuild, which is given the
    // stored set.
    mDisplayLimits = limits;
    mpDisplayList->Rebuild(false, mDisplayLimits);
    PostCanvasRefresh(this);
  });
}

// ---- GLUT -----------------------------------------------------------------

void InitGLUTAxisLabels(int* argc, char** argv) {
  static std::once_flag started;
  std::call_once(started, [argc, argv] {
    // glutInit may run only once in a process, so its state is checked in case GLUT was started
    // elsewhere. The drawer is installed either way, after GLUT is ready, since the bitmap fonts
    // need it initialised.
    if (glutGet(GLUT_INIT_STATE) == 0) glutInit(argc, argv);
    SetAxisLabelDrawer(&DrawGLUTAxisLabel);
  });
}

}  // namespace Quillmar
