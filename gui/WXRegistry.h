#ifndef QUILLMAR_GUI_WXREGISTRY_H
#define QUILLMAR_GUI_WXREGISTRY_H

#include <wx/stattext.h>

#include <functional>
#include <string>

#include "gui/WXCrystObj.h"

namespace Quillmar {

// The window of one registry: its name on a pale yellow band, then the windows
// of the registered objects, one below the other. The registry keeps it in
// step (ObjRegistry adds and removes the object windows).
class WXRegistry : public WXCrystObj, public RegistryWindow {
 public:
  // notifyDelete tells the registry when this window dies first.
  WXRegistry(wxWindow* parent, const std::string& registryName, std::function<void()> notifyDelete);
  ~WXRegistry() override;

  void Add(WXCrystObjBasic* objectWindow);
  void Remove(WXCrystObjBasic* objectWindow);
  bool NameEdited(int fieldId) override;

  // The model's side.
  void AddChild(ModelWindow* child) override;
  void RemoveChild(ModelWindow* child) override;
  void PullFromModel() override { WXCrystObj::PullFromModel(); }
  void EnableFromModel(bool enable) override { WXCrystObj::EnableFromModel(enable); }
  void DestroyFromModel() override;

  wxStaticText* GetTitle() const { return mpTitle; }

 private:
  wxStaticText* mpTitle;
  std::function<void()> mNotifyDelete;
};

}  // namespace Quillmar

#endif
