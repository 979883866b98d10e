#ifndef QUILLMAR_REFINABLE_REFOBJOPT_H
#define QUILLMAR_REFINABLE_REFOBJOPT_H

#include <iosfwd>
#include <string>

#include "refinable/RefinableObjClock.h"
#include "refinable/WindowFactory.h"

namespace Quillmar {

class XMLCrystTag;

// A named choice among fixed texts (a radiation type, a save policy...). The
// name and choice names are static arrays of the owning class, shared by all
// its instances and not owned here.
class RefObjOpt {
 public:
  RefObjOpt() = default;
  RefObjOpt(const RefObjOpt&) = delete;
  RefObjOpt& operator=(const RefObjOpt&) = delete;
  virtual ~RefObjOpt() = default;

  void Init(int nbChoice, const std::string* name, const std::string* choiceNames);
  int GetNbChoice() const { return mNbChoice; }
  int GetChoice() const { return mChoice; }
  // Clicks the clock only when the choice changes. A choice outside
  // 0 .. GetNbChoice() - 1 is refused with QuillmarException.
  virtual void SetChoice(int choice);
  const std::string& GetName() const { return *mName; }
  const std::string& GetChoiceName(int choice) const { return mChoiceNames[choice]; }
  const RefinableObjClock& GetClock() const { return mClock; }

  ModelWindow* WXCreate(ModelWindow* parent);
  ModelWindow* WXGet() const { return mWXField; }
  void WXNotifyDelete() { mWXField = nullptr; }

  // The empty element <Option Name=".." Choice=".." ChoiceName=".."/>.
  void XMLOutput(std::ostream& os, int indent = 0) const;
  void XMLInput(std::istream& is, const XMLCrystTag& tag);

 private:
  int mNbChoice = 0;
  int mChoice = 0;
  const std::string* mName = nullptr;
  const std::string* mChoiceNames = nullptr;
  RefinableObjClock mClock;
  // Lives in the owner's window, which the owner destroys: not destroyed here.
  ModelWindow* mWXField = nullptr;
};

}  // namespace Quillmar

#endif
