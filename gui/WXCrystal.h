#ifndef QUILLMAR_GUI_WXCRYSTAL_H
#define QUILLMAR_GUI_WXCRYSTAL_H

#include <type_traits>  // before wx/weakref.h, which needs it

#include <wx/weakref.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "crystal/Crystal.h"
#include "gui/ParFieldRow.h"
#include "gui/WXRefinableObj.h"

namespace Quillmar {

class WXWindowFactory;

// Menu and field ids of the crystal window.
enum WXCrystalId {
  ID_CRYSTAL_MENU_FILE = 27,
  ID_CRYSTAL_MENU_PAR = 30,
  ID_CRYSTAL_MENU_DISPLAY = 40,
  ID_CRYSTAL_MENU_DISPLAY_3DVIEW = 41,
  ID_CRYSTAL_MENU_SCATT = 42,
  ID_CRYSTAL_MENU_SAVETEXT = 39,
  ID_CRYSTAL_MENU_PAR_ADDANTIBUMP = 43,
  ID_CRYSTAL_MENU_SCATT_REMOVESCATTPOW = 44,
  ID_CRYSTAL_MENU_SCATT_ADDSCATTPOWATOM = 45,
  ID_CRYSTAL_MENU_SCATT_ADDATOM = 46,
  ID_CRYSTAL_MENU_SCATT_ADDZSCATTERER = 47,
  ID_CRYSTAL_MENU_SCATT_ADDTETRAHEDRON = 48,
  ID_CRYSTAL_MENU_SCATT_ADDOCTAHEDRON = 49,
  ID_CRYSTAL_MENU_SCATT_ADDTRIANGLE = 50,
  ID_CRYSTAL_MENU_SCATT_ADDSQUAREPLANE = 51,
  ID_CRYSTAL_MENU_SCATT_ADDCUBE = 52,
  ID_CRYSTAL_MENU_SCATT_ADDANTIPRISMTETRAGONAL = 53,
  ID_CRYSTAL_MENU_SCATT_ADDPRISMTRIGONAL = 54,
  ID_CRYSTAL_MENU_SCATT_ADDICOSAHEDRON = 55,
  ID_CRYSTAL_MENU_SCATT_REMOVESCATTERER = 56,
  ID_CRYSTAL_MENU_SCATT_DUPLICSCATTERER = 57,
  ID_CRYSTAL_SPACEGROUP = 58,
};

// The polyhedron type each "Add ..." polyhedron item builds (the menu order is
// not the order of the type numbers); -1 for other ids.
long PolyhedronTypeOfMenu(int menuId);

// What the crystal window asks of its open 3-D view. The view calls
// WXCrystal::NotifyViewClosed when it dies; the window calls CloseForOwner
// when it dies first, after which the view must not call it again.
class CrystalView {
 public:
  virtual ~CrystalView() = default;
  // The fractional box shown: xMin, xMax, yMin, yMax, zMin, zMax.
  virtual void GetDisplayLimits(float limits[6]) const = 0;
  // GUI thread: makes the view's GL context current; false while it has none.
  virtual bool MakeContextCurrent() = 0;
  // Any thread: queue a repaint of the view.
  virtual void PostCanvasRefresh() = 0;
  // Any thread: queue the view's update command, whose handler rebuilds the
  // display list on the GUI thread with the view's limits.
  virtual void PostRebuildCommand() = 0;
  virtual void SetViewTitle(const std::string& title) = 0;
  virtual void CloseForOwner() = 0;
};

// The window of one crystal: options, the six cell parameters and the space
// group, then the windows of its scattering powers and of its scatterers. Its
// menus build the structure. It also keeps the display list of the 3-D view.
class WXCrystal : public WXRefinableObj {
 public:
  // Opens the 3-D view of a crystal window and hands it to SetView. Installed
  // by the 3-D view; without one the "3D Display" item explains it is absent.
  using ViewOpener = std::function<void(WXCrystal& window)>;
  static void SetViewOpener(ViewOpener opener);

  WXCrystal(wxWindow* parent, Crystal* crystal);
  ~WXCrystal() override;

  void PullFromModel() override;
  void PushToControls() override;
  bool NameEdited(int fieldId) override;
  void DestroyFromModel() override;

  Crystal& GetCrystal() const { return *mpCrystal; }
  WXFieldName* GetSpaceGroupField() const { return mpFieldSpacegroup; }
  const ParFieldRow* GetCellRow() const { return mpCellRow.get(); }
  WXFieldRefPar* GetCellField(int i) const { return mpCellRow->GetField(static_cast<std::size_t>(i)); }
  WXCrystObjBasic* GetScattererRegistryWindow() const { return mpScattererRegistryWindow.get(); }
  WXCrystObjBasic* GetScatteringPowerRegistryWindow() const { return mpScattPowRegistryWindow.get(); }

  // The 3-D view's side (any thread unless said otherwise).
  void SetView(CrystalView* view);  // GUI thread
  CrystalView* GetView() const { return mpView.load(); }
  void NotifyViewClosed();  // GUI thread
  void RebuildDisplayList(bool onlyIndependentAtoms, float xMin, float xMax, float yMin, float yMax, float zMin,
                          float zMax);
  int AcquireDisplayList();
  void ReleaseDisplayList();
  bool IsDisplayListBusy() const { return mDisplayListIsBusy.load(); }
  int GetDisplayList() const { return mDisplayList; }
  // How long a rebuild asked from a worker waits for the GUI thread at most.
  static constexpr int kWorkerRebuildTimeoutMs = 2000;

 private:
  void BuildMenus();
  void OnMenuSaveText(wxCommandEvent& event);
  void OnMenuAddAntibumpDistance(wxCommandEvent& event);
  void OnMenuAddScatteringPowerAtom(wxCommandEvent& event);
  void OnMenuRemoveScatteringPower(wxCommandEvent& event);
  void OnMenuAddScatterer(wxCommandEvent& event);
  void OnMenuRemoveScatterer(wxCommandEvent& event);
  void OnMenuDuplicateScatterer(wxCommandEvent& event);
  void OnMenu3DDisplay(wxCommandEvent& event);

  Scatterer* MakeScatterer(int menuId);
  Scatterer* MakePolyhedron(long type);
  void ChangeSpaceGroup();
  void RebuildDisplayListOnGuiThread(CrystalView& view, bool onlyIndependentAtoms, const float limits[6]);
  void WaitForRebuildByGuiThread();
  void CloseView();

  Crystal* mpCrystal;
  WXFieldName* mpFieldSpacegroup = nullptr;
  wxBoxSizer* mpCellSizer = nullptr;
  std::unique_ptr<ParFieldRow> mpCellRow;
  // The registries destroy their windows first when the crystal dies.
  wxWeakRef<WXCrystObjBasic> mpScattererRegistryWindow;
  wxWeakRef<WXCrystObjBasic> mpScattPowRegistryWindow;
  bool mIsBuilt = false;

  int mDisplayList = 0;
  std::atomic<bool> mDisplayListIsBusy{false};
  std::atomic<CrystalView*> mpView{nullptr};
  // Guards the view pointer against a worker posting to a view that closes,
  // and counts the rebuilds done on the GUI thread for the worker waiting.
  std::mutex mViewMutex;
  std::condition_variable mRebuildDone;
  unsigned long mRebuildCount = 0;
};

// Installs the windows of crystals, scatterers, Z-atoms and scattering powers.
void RegisterCrystalWindows(WXWindowFactory& factory);

}  // namespace Quillmar

#endif
