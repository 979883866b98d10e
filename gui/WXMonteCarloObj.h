#ifndef QUILLMAR_GUI_WXMONTECARLOOBJ_H
#define QUILLMAR_GUI_WXMONTECARLOOBJ_H

#include "gui/WXFieldPar.h"
#include "gui/WXGlobalOptimRunThread.h"
#include "gui/WXOptimizationObj.h"
#include "optim/MonteCarloObj.h"

namespace Quillmar {

// The window of a Monte-Carlo optimiser: the optimiser window with the options,
// the temperature and amplitude bounds, and the number of trials to run. A run
// goes on in a worker thread; the trial count it counts down is shared with
// that thread, and the window shows it as the run reports progress.
class WXMonteCarloObj : public WXOptimizationObj {
 public:
  static constexpr long kDefaultNbTrial = 100000000;

  WXMonteCarloObj(wxWindow* parent, MonteCarloObj* optimizer);
  ~WXMonteCarloObj() override;

  void OnMenuRun(wxCommandEvent& event) override;
  MonteCarloObj* GetOptimizer() override { return mpMonteCarloObj; }
  const MonteCarloObj* GetOptimizer() const override { return mpMonteCarloObj; }
  void OnRunEnded() override;
  void DestroyFromModel() override;
  // The run's progress reports: the trial-count field pulls, then the window
  // posts its refresh event, from whatever thread.
  void RefreshTrialCount() override;

  long GetNbTrial() const { return *mNbTrial; }
  WXFieldPar<long>* GetTrialCountField() const { return mpWXFieldNbTrial; }

 private:
  void AddOptionField(RefObjOpt& option);
  void AddBoundsRow(const std::string& maxLabel, float* maxValue, const std::string& minLabel, float* minValue);
  // The checks of a Run that refuse it, each telling the user why.
  bool RefuseRun();
  void FixParametersNotSolvedFor();
  // The goal cost of a run, asked for when the trial count was given negative.
  float AskGoalCost();

  MonteCarloObj* mpMonteCarloObj;
  TrialCount mNbTrial;
  WXFieldPar<long>* mpWXFieldNbTrial;
};

// The window maker of the window factory for Monte-Carlo optimisers.
OptimizationWindow* MakeMonteCarloWindow(wxWindow* parent, OptimizationObj& optimizer);

}  // namespace Quillmar

#endif
