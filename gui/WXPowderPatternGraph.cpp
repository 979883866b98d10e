/*
 * Plots two curves against 2theta in degrees and turns mouse drags into zooms. SetCurves, which
 * may run on another thread, stores new curves, resets the view and posts a refresh event, whose
 * handler then asks wxWidgets for a paint. Painting and mouse handling take the same busy flag as
 * SetCurves, but give up at once where SetCurves waits for it. The shown ranges scale the axes and
 * the intensities, while mFirst and mLast choose the points that DrawCurve joins.
 */
#include "gui/WXPowderPatternGraph.h"

#include <wx/dcclient.h>
#include <wx/utils.h>

#include <algorithm>
#include <cmath>

#include "diffraction/PowderPattern.h"
#include "gui/HandlerGuard.h"
#include "gui/PopupMenu.h"
#include "gui/WXCrystObjBasic.h"
#include "gui/WXPowderPattern.h"

namespace Quillmar {

namespace {

constexpr float kRadianToDegree = 57.29578f;
// A tick loop never draws more than this: a tenth of the range per step gives
// at most about twenty.
constexpr int kMaxTicks = 64;
// Pixel coordinates stay well inside an int, whatever the view.
constexpr float kMaxPixel = 1.0e6f;

// Converting a float outside the range of int is undefined behaviour, so the value is clamped
// first. NaN would pass through the clamp, hence the separate test, which also sends infinities to
// 0.
int ToPixel(float value) {
  if (!std::isfinite(value)) return 0;
  return static_cast<int>(std::clamp(value, -kMaxPixel, kMaxPixel));
}

// A range the mappings can divide by: a non-finite one becomes (0, 1), an
// empty or inverted one a unit range from its lower end.
void MakeUsableRange(float& lo, float& hi) {
  if (!std::isfinite(lo) || !std::isfinite(hi)) {
    lo = 0;
    hi = 1;
    return;
  }
  if (hi > lo) return;
  // The widening grows with lo because adding 1 to a large float can be lost in rounding: lo = 0
  // gives hi = 1, lo = 5000 gives hi = 5005.
  hi = lo + std::max(1.0f, std::fabs(lo) * 1.0e-3f);
}

}  // namespace

std::vector<float> PowderGraphTicks(float lo, float hi) {
  std::vector<float> ticks;
  if (!std::isfinite(lo) || !std::isfinite(hi) || !(hi > lo)) return ticks;
  // For 0 to 250 the tenth is 25, the decade 10 and the step floor(2.5) * 10 = 20, which gives the
  // 13 ticks 0, 20, ... 240.
  const float tenth = 0.1f * (hi - lo);
  const float decade = std::pow(10.0f, std::floor(std::log10(tenth)));
  const float step = std::floor(tenth / decade) * decade;
  // A tenth that underflows to zero makes the decade zero and the step NaN; both tests are written
  // so that NaN fails them.
  if (!std::isfinite(step) || !(step > 0)) return ticks;
  // The first tick can lie below lo: for 15 to 265 the step is 20 and the ticks start at 0.
  float t = std::floor(lo / step) * step;
  for (int n = 0; n < kMaxTicks && t < hi; ++n) {
    ticks.push_back(t);
    const float next = t + step;
    if (!(next > t)) break;  // the step is below the resolution of t
    t = next;
  }
  return ticks;
}

WXPowderPatternGraph::WXPowderPatternGraph(wxFrame* frame, WXPowderPattern* owner)
    : wxWindow(frame, wxID_ANY, wxDefaultPosition, wxDefaultSize),
      mpOwner(owner),
      mpParentFrame(frame),
      mpPopUpMenu(new wxMenu("Crystal")) {
  mpPopUpMenu->Append(ID_POWDERGRAPH_MENU_UPDATE, "&Update", "");
  Bind(wxEVT_PAINT, &WXPowderPatternGraph::OnPaint, this);
  Bind(wxEVT_LEFT_DOWN, &WXPowderPatternGraph::OnMouse, this);
  Bind(wxEVT_LEFT_UP, &WXPowderPatternGraph::OnMouse, this);
  Bind(wxEVT_LEFT_DCLICK, &WXPowderPatternGraph::OnMouse, this);
  Bind(wxEVT_MIDDLE_DOWN, &WXPowderPatternGraph::OnMouse, this);
  Bind(wxEVT_MIDDLE_UP, &WXPowderPatternGraph::OnMouse, this);
  Bind(wxEVT_MIDDLE_DCLICK, &WXPowderPatternGraph::OnMouse, this);
  Bind(wxEVT_RIGHT_DOWN, &WXPowderPatternGraph::OnMouse, this);
  Bind(wxEVT_RIGHT_UP, &WXPowderPatternGraph::OnMouse, this);
  Bind(wxEVT_RIGHT_DCLICK, &WXPowderPatternGraph::OnMouse, this);
  Bind(wxEVT_MOTION, &WXPowderPatternGraph::OnMouse, this);
  Bind(wxEVT_ENTER_WINDOW, &WXPowderPatternGraph::OnMouse, this);
  Bind(wxEVT_LEAVE_WINDOW, &WXPowderPatternGraph::OnMouse, this);
  Bind(wxEVT_MENU, &WXPowderPatternGraph::OnMenuUpdate, this, ID_POWDERGRAPH_MENU_UPDATE);
  Bind(wxEVT_WXCRYST_REFRESH, &WXPowderPatternGraph::OnUpdateUI, this, ID_POWDERGRAPH_REFRESH);
  // During a run the curves come from the optimisation thread at its next best.
  if (mpOwner != nullptr && !mpOwner->IsRunning()) mpOwner->PullFromModel();
}

WXPowderPatternGraph::~WXPowderPatternGraph() {
  // Waits for a curve update under way on the optimisation thread.
  if (mpOwner != nullptr) mpOwner->NotifyGraphClosed(this);
}

void WXPowderPatternGraph::SetCurves(const CrystVector<float>& obs, const CrystVector<float>& calc, float tthMin,
                                     float tthStep) {
  while (!TryLock()) wxMilliSleep(1);
  // Copying or resizing may throw. The flag has to be released even then, or the next SetCurves
  // would wait for it forever.
  try {
    mObserved = obs;
    mCalculated = calc;
    m2Theta.Resize(obs.GetSize());
    // The angle is computed in radians and stored in degrees: a start of 0.1 and a step of 0.01
    // put point 2 at 0.12 rad, about 6.88 degrees.
    for (long i = 0; i < obs.GetSize(); ++i)
      m2Theta(i) = (tthMin + tthStep * static_cast<float>(i)) * kRadianToDegree;
    ResetView();
  } catch (...) {
    Unlock();
    throw;
  }
  Unlock();
  PostRepaint();
}

void WXPowderPatternGraph::Unlock() {
  // The flag is released before the missed paint is looked up. In the opposite order, a paint
  // failing between the two steps would leave its record unseen. The exchange lets one release
  // claim the record, so it is answered once.
  mIsBusy.clear();
  if (mIsPaintMissed.exchange(false)) PostRepaint();
}

bool WXPowderPatternGraph::TryLockForPaint() {
  if (TryLock()) return true;
  // Recorded before looking again: a holder that releases the flag after the
  // second look finds the record and asks for the repaint.
  mIsPaintMissed = true;
  if (!TryLock()) return false;
  // This paint is about to draw the current curves, so the record it has just left is no longer
  // needed.
  mIsPaintMissed = false;
  return true;
}

void WXPowderPatternGraph::PostRepaint() {
  // wxQueueEvent may be called from any thread and takes ownership of the event, so it must not be
  // deleted here.
  wxQueueEvent(this, new wxCommandEvent(wxEVT_WXCRYST_REFRESH, ID_POWDERGRAPH_REFRESH));
}

void WXPowderPatternGraph::ResetView() {
  const long nbObs = mObserved.GetSize();
  const long nbCalc = std::min(nbObs, mCalculated.GetSize());
  if (nbObs == 0) {
    mMinIntensity = 0, mMaxIntensity = 1, mMin2Theta = 0, mMax2Theta = 1;
    // With mLast at -1 the loop in DrawCurve has nothing to join, and PointToX sees a count of
    // zero.
    mFirst = 0, mLast = -1;
    return;
  }
  float lo = mObserved(0), hi = mObserved(0);
  for (long i = 0; i < nbObs; ++i) lo = std::min(lo, mObserved(i)), hi = std::max(hi, mObserved(i));
  for (long i = 0; i < nbCalc; ++i) lo = std::min(lo, mCalculated(i)), hi = std::max(hi, mCalculated(i));
  // Negative intensities do not stretch the axis below zero. If all values are negative, say -5 to
  // -2, the range becomes 0 to -2, which MakeUsableRange turns into 0 to 1.
  if (lo < 0) lo = 0;
  MakeUsableRange(lo, hi);
  mMinIntensity = lo, mMaxIntensity = hi;
  float tthLo = m2Theta(0), tthHi = m2Theta(0);
  for (long i = 0; i < nbObs; ++i) tthLo = std::min(tthLo, m2Theta(i)), tthHi = std::max(tthHi, m2Theta(i));
  MakeUsableRange(tthLo, tthHi);
  mMin2Theta = tthLo, mMax2Theta = tthHi;
  mFirst = 0;
  mLast = nbObs - 1;
}

// The margin is kept at both top and bottom, and y grows downwards. With h = 400 and a range of 0
// to 1000, intensity 500 gives 350 - 500 * 300 / 1000 = 200.
int WXPowderPatternGraph::IntensityToY(float intensity, int h) const {
  return ToPixel(static_cast<float>(h - mMargin) -
                 (intensity - mMinIntensity) * static_cast<float>(h - 2 * mMargin) / (mMaxIntensity - mMinIntensity));
}

// Only the left side has a margin. With w = 650 and a range of 10 to 70 degrees, 40 degrees gives
// 30 * 600 / 60 + 50 = 350.
int WXPowderPatternGraph::TwoThetaToX(float tth, int w) const {
  return ToPixel((tth - mMin2Theta) * static_cast<float>(w - mMargin) / (mMax2Theta - mMin2Theta) +
                 static_cast<float>(mMargin));
}

// Points are spaced by index, not by angle. The product comes before the integer division to keep
// precision: with w = 650 and 100 shown points, the last lands at 99 * 600 / 100 + 50 = 644.
int WXPowderPatternGraph::PointToX(long i, int w) const {
  const long n = mLast - mFirst + 1;
  if (n <= 0) return mMargin;
  return static_cast<int>((i - mFirst) * static_cast<long>(w - mMargin) / n + mMargin);
}

void WXPowderPatternGraph::DrawCurve(wxDC& dc, const CrystVector<float>& curve, const wxSize& size) const {
  // A calculated curve shorter than the observed one is drawn as far as it goes.
  const long last = std::min(mLast, curve.GetSize() - 1);
  // Each step joins point i to i + 1, so the loop stops one short of the last point and a single
  // point draws nothing.
  for (long i = mFirst; i < last; ++i)
    dc.DrawLine(PointToX(i, size.x), IntensityToY(curve(i), size.y), PointToX(i + 1, size.x),
                IntensityToY(curve(i + 1), size.y));
}

bool WXPowderPatternGraph::Draw(wxDC& dc, const wxSize& size) {
  if (!TryLockForPaint()) return false;
  const int w = size.x, h = size.y, m = mMargin;
  dc.SetBackground(*wxWHITE_BRUSH);
  dc.Clear();
  dc.SetPen(*wxBLACK_PEN);
  dc.DrawLine(m, h - m, m, m);
  dc.DrawLine(m, h - m, w, h - m);
  wxCoord textWidth = 0, textHeight = 0;
  for (const float t : PowderGraphTicks(mMinIntensity, mMaxIntensity)) {
    const int y = IntensityToY(t, h);
    dc.DrawLine(m - 3, y, m + 3, y);
    const wxString label = wxString::Format("%g", static_cast<double>(t));
    dc.GetTextExtent(label, &textWidth, &textHeight);
    dc.DrawText(label, m - textWidth, y - textHeight / 2);
  }
  for (const float t : PowderGraphTicks(mMin2Theta, mMax2Theta)) {
    const int x = TwoThetaToX(t, w);
    dc.DrawLine(x, h - m - 3, x, h - m + 3);
    const wxString label = wxString::Format("%g", static_cast<double>(t));
    dc.GetTextExtent(label, &textWidth, &textHeight);
    dc.DrawText(label, x - textWidth / 2, h - m + textHeight);
  }
  dc.SetPen(*wxCYAN_PEN);
  // The observed curve goes first, so the calculated one stays visible where they overlap.
  DrawCurve(dc, mObserved, size);
  dc.SetPen(*wxRED_PEN);
  DrawCurve(dc, mCalculated, size);
  Unlock();
  return true;
}

void WXPowderPatternGraph::OnPaint(wxPaintEvent&) {
  // wxWidgets requires a wxPaintDC in every paint handler, so it is created even if Draw then
  // finds the flag taken and draws nothing.
  wxPaintDC dc(this);
  RunGuarded(this, [&] { Draw(dc, GetSize()); });
}

void WXPowderPatternGraph::OnMouse(wxMouseEvent& event) {
  RunGuarded(this, [&] {
    if (!TryLock()) {
      // A curve update is under way: the view under the mouse is changing.
      mIsDragging = false;
      return;
    }
    bool showPopup = false;
    wxString statusText;
    try {
      HandleMouse(event, showPopup, statusText);
    } catch (...) {
      Unlock();
      throw;
    }
    Unlock();
    if (!statusText.empty() && mpParentFrame->GetStatusBar() != nullptr) mpParentFrame->SetStatusText(statusText, 0);
    // Shown without the lock: the popup's "Update" hands new curves.
    if (showPopup) ShowPopupMenu(*this, *mpPopUpMenu, event.GetPosition());
  });
}

void WXPowderPatternGraph::HandleMouse(wxMouseEvent& event, bool& showPopup, wxString& statusText) {
  wxClientDC dc(this);
  const wxPoint position = event.GetLogicalPosition(dc);
  const wxSize size = GetSize();
  const int w = size.x, h = size.y, m = mMargin;
  if (position.x > w || position.y > h) return;
  const float tth =
      static_cast<float>(position.x - m) * (mMax2Theta - mMin2Theta) / static_cast<float>(w - m) + mMin2Theta;
  // The inverse of IntensityToY: with h = 400 and a range of 0 to 1000, y = 200 gives 150 * 1000 /
  // 300 = 500.
  const float intensity = static_cast<float>(h - m - position.y) * (mMaxIntensity - mMinIntensity) /
                              static_cast<float>(h - 2 * m) +
                          mMinIntensity;
  // An empty plot has no point to name.
  if (mObserved.GetSize() > 0 && mpOwner != nullptr && mpOwner->GetPowderPattern() != nullptr) {
    const long pixel = mpOwner->GetPowderPattern()->Get2ThetaCorrPixel(tth / kRadianToDegree);
    statusText = wxString::Format("2Theta=%6.2f    ,I=%12.2f.   pixel=#%ld", static_cast<double>(tth),
                                  static_cast<double>(intensity), pixel);
  }
  // The zoom corner is taken from the first drag motion, not from the button press. Later motions
  // of the same drag fall through and change only the status text.
  if (event.Dragging() && event.LeftIsDown() && !mIsDragging) {
    mIsDragging = true;
    mDragStart2Theta = tth;
    mDragStartIntensity = intensity;
    return;
  }
  if (event.LeftUp() && mIsDragging) {
    mIsDragging = false;
    // Small drags are ignored so that a shaky click does not zoom. With a shown maximum of 1000,
    // the corners must differ by at least 0.3 degrees and 50 in intensity, and the upper one must
    // not be negative.
    if (std::fabs(tth - mDragStart2Theta) >= 0.3f &&
        std::fabs(mDragStartIntensity - intensity) >= 0.05f * mMaxIntensity &&
        std::max(intensity, mDragStartIntensity) >= 0)
      Zoom(mDragStart2Theta, tth, mDragStartIntensity, intensity);
    return;
  }
  // Any event that is not a drag ends a drag whose button release never reached this window.
  if (!event.Dragging()) mIsDragging = false;
  if (event.LeftDClick()) {
    ResetView();
    PostRepaint();
  } else if (event.RightDown()) {
    showPopup = true;
  }
}

// Runs with the busy flag held by OnMouse. The corners may come in either order, so dragging from
// 30 back to 20 degrees still shows 20 to 30.
void WXPowderPatternGraph::Zoom(float tth0, float tth1, float intensity0, float intensity1) {
  mMinIntensity = std::min(intensity0, intensity1);
  mMaxIntensity = std::max(intensity0, intensity1);
  mMin2Theta = std::min(tth0, tth1);
  mMax2Theta = std::max(tth0, tth1);
  MakeUsableRange(mMinIntensity, mMaxIntensity);
  MakeUsableRange(mMin2Theta, mMax2Theta);
  const long nb = m2Theta.GetSize();
  // The search expects ascending angles. With points at 10, 20, 30 and 40 degrees, a zoom to 15 to
  // 35 gives mFirst = 1 and mLast = 3. An index keeps its earlier value when no point reaches its
  // limit.
  for (long i = 0; i < nb; ++i)
    if (m2Theta(i) >= mMin2Theta) {
      mFirst = i;
      break;
    }
  for (long i = 0; i < nb; ++i)
    if (m2Theta(i) >= mMax2Theta) {
      mLast = i;
      break;
    }
  mFirst = std::max(mFirst, 0L);
  mLast = std::min(mLast, nb - 1);
  PostRepaint();
}

void WXPowderPatternGraph::OnMenuUpdate(wxCommandEvent&) {
  RunGuarded(this, [this] {
    if (mpOwner == nullptr) return;
    // During a run the optimisation thread recomputes the pattern and hands the
    // curves at every new best: the plot only redraws what it has.
    if (mpOwner->IsRunning()) {
      PostRepaint();
      return;
    }
    mpOwner->PullFromModel();
  });
}

// Draw clears the whole background itself, so erasing it beforehand would only add flicker.
void WXPowderPatternGraph::OnUpdateUI(wxCommandEvent&) { Refresh(false); }

}  // namespace Quillmar
