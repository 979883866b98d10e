#ifndef QUILLMAR_GUI_WXPOWDERPATTERN_H
#define QUILLMAR_GUI_WXPOWDERPATTERN_H

#include <mutex>

#include "diffraction/PowderPattern.h"
#include "gui/WXRefinableObj.h"

namespace Quillmar {

class WXPowderPatternGraph;

// Menu ids of the pattern window.
enum WXPowderPatternMenuId {
  ID_POWDER_MENU_DATA = 27,
  ID_POWDER_MENU_PARAMETERS = 30,
  ID_POWDER_MENU_COMPONENTS = 42,
  ID_POWDER_MENU_PATTERN = 40,
  ID_POWDER_MENU_RADIATION = 90,
  ID_POWDER_MENU_ADD_BACKGROUND = 76,
  ID_POWDER_MENU_ADD_CRYSTPHASE = 77,
  ID_POWDER_MENU_GRAPH = 78,
  ID_POWDER_MENU_SAVETEXT = 79,
  ID_POWDER_MENU_SIMULATE = 80,
  ID_POWDER_MENU_IMPORT_FULLPROF = 81,
  ID_POWDER_MENU_IMPORT_PSI = 82,
  ID_POWDER_MENU_IMPORT_ILL = 83,
  ID_POWDER_MENU_IMPORT_XDD = 84,
  ID_POWDER_MENU_IMPORT_CPI = 85,
  ID_POWDER_MENU_IMPORT_2THETAOBSSIGMA = 86,
  ID_POWDER_MENU_IMPORT_2THETAOBS = 87,
  ID_POWDER_MENU_FITSCALE_R = 88,
  ID_POWDER_MENU_FITSCALE_RW = 89,
  ID_POWDER_MENU_XRAY = 91,
  ID_POWDER_MENU_NEUTRON = 92,
  ID_POWDER_MENU_WAVELENGTH_MONO = 93,
  ID_POWDER_MENU_TUBE_AG_KA12 = 94,
  ID_POWDER_MENU_TUBE_CR_KA12 = 98,
  ID_POWDER_MENU_TUBE_AG_KA1 = 99,
  ID_POWDER_MENU_TUBE_CR_KA1 = 103,
  ID_POWDER_MENU_ADD_EXCLUSION = 104,
};

// The window of a powder pattern: its radiation row, 2theta corrections,
// sin(theta)/lambda limit and components, the menus that import, simulate and
// plot it, and the plot it opened (at most one).
class WXPowderPattern : public WXRefinableObj {
 public:
  WXPowderPattern(wxWindow* parent, PowderPattern* pattern);
  // The plot, a frame of its own, dies with this window without calling it.
  ~WXPowderPattern() override;

  // Any thread. On the optimisation thread it neither commits a field edit nor
  // touches a control: it reads the model and hands the curves to the plot.
  void PullFromModel() override;
  void PushToControls() override;
  void DestroyFromModel() override;

  // The plot's frame is closing (the plot's destructor calls this).
  void NotifyGraphClosed(WXPowderPatternGraph* graph);
  WXPowderPatternGraph* GetGraph() const { return mpGraph; }
  PowderPattern* GetPowderPattern() const { return mpPowderPattern; }
  // An optimisation is moving the pattern's objects.
  bool IsRunning() const;

 private:
  void BuildMenus();
  // Any thread: the plot is shown (the GUI thread opens and closes it).
  bool HasGraph();
  void OnMenuSaveText(wxCommandEvent& event);
  void OnMenuSimulate(wxCommandEvent& event);
  void OnMenuImport(wxCommandEvent& event);
  void OnMenuAddBackground(wxCommandEvent& event);
  void OnMenuAddCrystPhase(wxCommandEvent& event);
  void OnMenuSetRadiation(wxCommandEvent& event);
  void OnMenuShowGraph(wxCommandEvent& event);
  void OnMenuFitScale(wxCommandEvent& event);
  void OnMenuAddExclusion(wxCommandEvent& event);
  // Refuses a component beyond the pattern's limit with a message.
  bool HasRoomForComponent();
  void AddComponent(PowderPatternComponent* component);
  void SetRadiationFromMenu(int id);
  void SimulateFromTyped();

  PowderPattern* mpPowderPattern;
  WXPowderPatternGraph* mpGraph = nullptr;
  // Held while the plot is handed curves, so that it cannot close meanwhile.
  std::mutex mGraphMutex;
  bool mIsBuilt = false;
};

}  // namespace Quillmar

#endif
