#ifndef QUILLMAR_REFINABLE_REFPARTYPE_H
#define QUILLMAR_REFINABLE_REFPARTYPE_H

#include <string>

#include "refinable/FirstUse.h"

namespace Quillmar {

// A node of the tree of parameter kinds ("Crystal" > "Unit Cell" > ...). Whole
// families of parameters are fixed, limited or given steps by naming one node.
// Types are made once and never deleted; they are compared by identity.
class RefParType {
 public:
  explicit RefParType(const std::string& name);
  RefParType(const RefParType* parent, const std::string& name);

  // True when `type` is this type or one of its ancestors.
  bool IsDescendantFromOrSameAs(const RefParType* type) const;

  const RefParType* GetParent() const { return mParent; }
  const std::string& GetName() const { return mName; }

 private:
  const RefParType* mParent;
  std::string mName;
};

RefParType& RootRefParType();

// A type that lives until the program ends, for the first-use makers of the
// modules' parameter types.
inline RefParType& MakeRefParType(const RefParType* parent, const char* name) {
  return *new RefParType(parent, name);
}

// The root of the tree, "Quillmar++", built on first use.
inline constexpr FirstUse<RefParType, &RootRefParType> gpRefParTypeQuillmar{};

}  // namespace Quillmar

#endif
