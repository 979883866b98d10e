#include "gui/WXRegistry.h"

namespace Quillmar {

WXRegistry::WXRegistry(wxWindow* parent, const std::string& registryName, std::function<void()> notifyDelete)
    : WXCrystObj(parent, wxHORIZONTAL, false), mNotifyDelete(std::move(notifyDelete)) {
  mpTitle = new wxStaticText(this, wxID_ANY, wxString::FromUTF8(registryName));
  mpSizer->Add(mpTitle, 0);
  mpTitle->SetBackgroundColour(wxColour(250, 250, 200));
  mpTitle->SetForegroundColour(wxColour(0, 0, 255));
  Layout();
}

WXRegistry::~WXRegistry() {
  if (mNotifyDelete) mNotifyDelete();
}

void WXRegistry::DestroyFromModel() {
  // The registry is going: it has already forgotten this window. The object
  // windows inside die with it and tell their objects, which still live.
  mNotifyDelete = nullptr;
  WXCrystObj::DestroyFromModel();
}

void WXRegistry::Add(WXCrystObjBasic* objectWindow) {
  mpSizer->Add(objectWindow, 0);
  mList.Add(objectWindow);
  objectWindow->Show(mIsExpanded);
  Layout();
}

void WXRegistry::Remove(WXCrystObjBasic* objectWindow) {
  mList.Remove(objectWindow);
  mpSizer->Detach(objectWindow);
  // Destroyed like a child, so that it tells its object it is gone.
  objectWindow->Destroy();
  Layout();
}

bool WXRegistry::NameEdited(int fieldId) {
  // A registry window has no name field; the registry keeps its own name.
  return fieldId == ID_WXOBJ_NAME;
}

void WXRegistry::AddChild(ModelWindow* child) {
  if (auto* window = dynamic_cast<WXCrystObjBasic*>(child)) Add(window);
}

void WXRegistry::RemoveChild(ModelWindow* child) {
  if (auto* window = dynamic_cast<WXCrystObjBasic*>(child)) Remove(window);
}

}  // namespace Quillmar
