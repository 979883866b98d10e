#ifndef QUILLMAR_TESTS_GUI_SAMPLEMODEL_H
#define QUILLMAR_TESTS_GUI_SAMPLEMODEL_H

// A small model object for the window tests, and the window a model class of
// its own would have: the generic object window plus one field per parameter.
#include <wx/stattext.h>

#include <atomic>
#include <string>

#include "gui/WXFieldRefPar.h"
#include "gui/WXRefinableObj.h"
#include "GuiTestSupport.h"
#include "gui/WXWindowFactory.h"
#include "refinable/QuillmarException.h"
#include "refinable/RefinableObj.h"

namespace guitest {

class Sample : public Quillmar::RefinableObj {
 public:
  explicit Sample(const std::string& name) {
    SetName(name);
    AddParameter("x", &mX, 0, 1, true);
    AddParameter("y", &mY, -5, 5, false);
    mMode.Init(3, &kModeName, kModeChoices);
    AddOption(mMode);
  }
  ~Sample() override {
    // The parameters' fields live in this object's window: it goes first.
    WXDelete();
  }
  const std::string& GetClassName() const override { return kClassName; }
  unsigned int GetNbCostFunction() const override { return 1; }
  const std::string& GetCostFunctionName(unsigned int) const override { return kCostName; }
  float GetCostFunctionValue(unsigned int) override { return mX * 2; }
  void RandomizeConfiguration() override {
    if (mRandomizeThrows) throw Quillmar::QuillmarException("Sample::RandomizeConfiguration(): refused");
    RefinableObj::RandomizeConfiguration();
  }

  float mX = 0.25f;
  float mY = 1;
  bool mRandomizeThrows = false;
  Quillmar::RefObjOpt mMode;

  static inline const std::string kClassName = "Sample";
  static inline const std::string kCostName = "Twice x";
  static inline const std::string kModeName = "Mode";
  static inline const std::string kModeChoices[3] = {"Slow", "Medium", "Fast"};

 private:
  void AddParameter(const std::string& name, float* value, float min, float max, bool limited) {
    Quillmar::RefinablePar par(name, value, min, max, Quillmar::gpRefParTypeQuillmar, 0, limited, false, true,
                               !limited, 1, 10);
    par.AssignClock(mClockMaster);
    AddPar(par);
  }
};

// The window of a model class: adds its parameter fields after the generic
// part, and pushes them only once they all exist.
class WXSample : public Quillmar::WXRefinableObj {
 public:
  WXSample(wxWindow* parent, Sample& sample) : WXRefinableObj(parent, &sample) {
    for (long i = 0; i < sample.GetNbPar(); ++i) {
      AddParField(sample.GetPar(i));
      Layout();  // pushes: must not reach fields not made yet
    }
    mpSummary = new wxStaticText(this, wxID_ANY, "");
    AddSummary();
    mAllControlsExist = true;
    WXRefinableObj::PullFromModel();
    Layout();
  }
  void PushToControls() override {
    ++mNbPush;
    WXRefinableObj::PushToControls();
    if (mAllControlsExist) mpSummary->SetLabel(wxString::Format("cost %f", GetObject()->GetCostFunctionValue(0)));
  }
  void OnRefreshEvent(wxCommandEvent& event) override {
    ++mNbRefreshEvent;
    WXRefinableObj::OnRefreshEvent(event);
  }
  Quillmar::WXFieldRefPar* Field(long i) {
    return dynamic_cast<Quillmar::WXFieldRefPar*>(GetObject()->GetPar(i).WXGet());
  }

  std::atomic<int> mNbRefreshEvent{0};
  int mNbPush = 0;

 private:
  void AddSummary() { mpSizer->Add(mpSummary, 0); }
  bool mAllControlsExist = false;
  wxStaticText* mpSummary = nullptr;
};

// Makes Sample objects get their own window class through the factory.
inline void RegisterSampleWindow() {
  Quillmar::InstallWXWindowFactory().SetObjectWindowMaker(
      Sample::kClassName, [](wxWindow* parent, Quillmar::RefinableObj& object) -> Quillmar::WXCrystObjBasic* {
        return new WXSample(parent, dynamic_cast<Sample&>(object));
      });
}

// The window the model makes for a sample, put on the frame's page and shown.
WXSample* ShowSampleWindow(TestFrame& frame, Sample& sample);

// The text shown by the first text control of a window.
wxString ShownText(wxWindow& window);

}  // namespace guitest

#endif
