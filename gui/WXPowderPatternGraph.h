#ifndef QUILLMAR_GUI_WXPOWDERPATTERNGRAPH_H
#define QUILLMAR_GUI_WXPOWDERPATTERNGRAPH_H

#include <wx/dc.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/window.h>

#include <atomic>
#include <memory>
#include <vector>

#include "numeric/CrystVector.h"

namespace Quillmar {

class WXPowderPattern;

// Window id of the plot's repaint request, posted after every curve update.
constexpr int ID_POWDERGRAPH_REFRESH = 109;
constexpr int ID_POWDERGRAPH_MENU_UPDATE = 105;

// The ticks of one axis over [lo, hi): a step of 1 to 9 times a power of ten,
// about a tenth of the range, from the multiple of the step at or below lo.
// An empty, inverted or non-finite range, or a step lost in the float
// resolution of the tick values, gives no ticks; never more than a few dozen.
std::vector<float> PowderGraphTicks(float lo, float hi);

// The plot of the observed (cyan) and calculated (red) powder pattern of a
// pattern window, in a frame of its own with a two-field status bar. The
// curves come from the pattern window on any thread; one busy flag guards
// them, the 2theta vector, the shown ranges and indices.
class WXPowderPatternGraph : public wxWindow {
 public:
  WXPowderPatternGraph(wxFrame* frame, WXPowderPattern* owner);
  ~WXPowderPatternGraph() override;

  // Any thread: copies the curves (2theta of the first point and step in
  // radians), resets the view, then posts the repaint request.
  void SetCurves(const CrystVector<float>& obs, const CrystVector<float>& calc, float tthMin, float tthStep);
  // The pattern window is being destroyed: the plot no longer calls it.
  void ForgetOwner() { mpOwner = nullptr; }

  // Draws the plot as the paint handler does, into any device context of the
  // given size; false when a curve update holds the curves.
  bool Draw(wxDC& dc, const wxSize& size);

  // The shown view, for the owner and for checks.
  float GetIntensityMin() const { return mMinIntensity; }
  float GetIntensityMax() const { return mMaxIntensity; }
  float Get2ThetaMin() const { return mMin2Theta; }
  float Get2ThetaMax() const { return mMax2Theta; }
  long GetFirstShownPoint() const { return mFirst; }
  long GetLastShownPoint() const { return mLast; }
  bool IsDragging() const { return mIsDragging; }
  wxFrame* GetFrame() const { return mpParentFrame; }
  wxMenu& GetPopupMenu() { return *mpPopUpMenu; }

  // The busy flag (also for a test that holds it as a curve update would).
  // A paint that found it taken is made good by a repaint asked when it is
  // released, whichever thread releases it.
  bool TryLock() { return !mIsBusy.test_and_set(); }
  void Unlock();

 private:
  void OnPaint(wxPaintEvent& event);
  void OnMouse(wxMouseEvent& event);
  void OnMenuUpdate(wxCommandEvent& event);
  void OnUpdateUI(wxCommandEvent& event);
  void PostRepaint();
  // Under the lock.
  void ResetView();
  // Under the lock; the status text it leaves is written once the lock is
  // released (writing it repaints the status bar at once, and with it any
  // part of the plot waiting to be painted).
  void HandleMouse(wxMouseEvent& event, bool& showPopup, wxString& statusText);
  // Takes the busy flag for a paint, or records the paint as missed.
  bool TryLockForPaint();
  void Zoom(float tth0, float tth1, float intensity0, float intensity1);
  int IntensityToY(float intensity, int h) const;
  int TwoThetaToX(float tth, int w) const;
  int PointToX(long i, int w) const;
  void DrawCurve(wxDC& dc, const CrystVector<float>& curve, const wxSize& size) const;

  WXPowderPattern* mpOwner;
  CrystVector<float> mObserved;
  CrystVector<float> mCalculated;
  CrystVector<float> m2Theta;
  const int mMargin = 50;
  float mMaxIntensity = 1;
  float mMinIntensity = 0;
  float mMin2Theta = 0;
  float mMax2Theta = 1;
  wxFrame* mpParentFrame;
  std::atomic_flag mIsBusy = ATOMIC_FLAG_INIT;
  // Set by a paint that found the busy flag taken and drew nothing.
  std::atomic<bool> mIsPaintMissed{false};
  std::unique_ptr<wxMenu> mpPopUpMenu;
  bool mIsDragging = false;
  float mDragStart2Theta = 0;
  float mDragStartIntensity = 0;
  long mFirst = 0;
  long mLast = -1;
};

}  // namespace Quillmar

#endif
