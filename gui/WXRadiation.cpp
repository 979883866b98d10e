/*
 * Shows a radiation as a row of fields and carries values between the two. The fields sit in one
 * list, which PullFromModel reads from the model and PushToControls writes to the screen, directly
 * or by way of the refresh event. Row and radiation know each other, so whichever goes first cuts
 * the link: the destructor notifies the radiation, unless DestroyFromModel has already cleared the
 * pointer.
 */
#include "gui/WXRadiation.h"

#include "gui/HandlerGuard.h"
#include "gui/WXFieldParAccess.h"
#include "gui/WXFieldRefPar.h"
#include "gui/WXParFieldLabel.h"

namespace Quillmar {

WXRadiation::WXRadiation(wxWindow* parent, Radiation* radiation)
    : WXCrystObjBasic(parent), mpRadiation(radiation), mpSizer(new wxBoxSizer(wxHORIZONTAL)) {
  SetSizer(mpSizer);
  // The cast gives null if the option makes another kind of window; AddField and DestroyFromModel
  // both allow for that.
  mpFieldRadType = dynamic_cast<WXFieldOption*>(radiation->GetRadiationTypeOption().WXCreate(this));
  AddField(mpFieldRadType);
  mpFieldWavelengthType = dynamic_cast<WXFieldOption*>(radiation->GetWavelengthTypeOption().WXCreate(this));
  AddField(mpFieldWavelengthType);
  AddField(MakeLabelledParField(this, *radiation->GetPar(radiation->GetWavelength().GetData()), "Wavelength:"));
  // Read and written through the radiation: writing the tube data marks the
  // wavelength as changed, which moves the phases' lines.
  AddField(new WXFieldParAccess(
      this, "Linear Polar Rate:", -1, [radiation] { return std::as_const(*radiation).GetLinearPolarRate(); },
      [radiation](float rate) { radiation->GetLinearPolarRate() = rate; }));
  // std::as_const selects the const getter for reading, so that a mere refresh does not go through
  // the writable access reserved for the setter.
  AddField(new WXFieldParAccess(
      this, "Tube-DeltaLambda:", -1, [radiation] { return std::as_const(*radiation).GetXRayTubeDeltaLambda(); },
      [radiation](float delta) { radiation->GetXRayTubeDeltaLambda() = delta; }));
  AddField(new WXFieldParAccess(
      this, "Tube-Alpha2/Alpha1:", -1,
      [radiation] { return std::as_const(*radiation).GetXRayTubeAlpha2Alpha1Ratio(); },
      [radiation](float ratio) { radiation->GetXRayTubeAlpha2Alpha1Ratio() = ratio; }));
  Bind(wxEVT_WXCRYST_REFRESH, &WXRadiation::OnRefreshEvent, this, ID_WXOBJ_REFRESH);
  PullFromModel();
  mpSizer->Fit(this);
}

WXRadiation::~WXRadiation() {
  if (mpRadiation != nullptr) mpRadiation->WXNotifyDelete();
}

void WXRadiation::DestroyFromModel() {
  mpRadiation = nullptr;
  // The option fields are told as well, before the base teardown, because their options go with
  // the radiation.
  if (mpFieldRadType != nullptr) mpFieldRadType->ForgetModel();
  if (mpFieldWavelengthType != nullptr) mpFieldWavelengthType->ForgetModel();
  WXCrystObjBasic::DestroyFromModel();
}

void WXRadiation::AddField(WXCrystObjBasic* field) {
  if (field == nullptr) return;
  mpSizer->Add(field, 0, wxALIGN_CENTER_VERTICAL);
  mList.Add(field);
}

void WXRadiation::PullFromModel() {
  mList.PullAll();
  PushNowOrPost();
}

void WXRadiation::PushToControls() { mList.PushAll(); }

void WXRadiation::OnRefreshEvent(wxCommandEvent&) {
  RunGuarded(this, [this] { PushToControls(); });
}

}  // namespace Quillmar
