#ifndef QUILLMAR_GUI_WXRADIATION_H
#define QUILLMAR_GUI_WXRADIATION_H

#include <wx/sizer.h>

#include "diffraction/Radiation.h"
#include "gui/WXCrystObjBasic.h"
#include "gui/WXFieldOption.h"

namespace Quillmar {

// The one-line row of a radiation inside the window of the data set that owns
// it: radiation and wavelength types, the wavelength, the polarisation rate and
// the tube's K-alpha2 data.
class WXRadiation : public WXCrystObjBasic {
 public:
  WXRadiation(wxWindow* parent, Radiation* radiation);
  // Tells the radiation, so that it never calls a dead row.
  ~WXRadiation() override;

  // Any thread: pulls the fields, then pushes now or posts the refresh event.
  void PullFromModel() override;
  void PushToControls() override;
  void OnRefreshEvent(wxCommandEvent& event);
  // The radiation is going: it has already forgotten this row.
  void DestroyFromModel() override;

  Radiation* GetRadiation() const { return mpRadiation; }
  WXCrystObjBasicList& GetChildList() { return mList; }

 private:
  void AddField(WXCrystObjBasic* field);

  Radiation* mpRadiation;
  WXFieldOption* mpFieldRadType = nullptr;
  WXFieldOption* mpFieldWavelengthType = nullptr;
  wxBoxSizer* mpSizer;
  WXCrystObjBasicList mList;
};

}  // namespace Quillmar

#endif
