/*
 * Walks parent links from a type towards the root to decide which parameters a family-wide setting
 * reaches.
 */
#include "refinable/RefParType.h"

namespace Quillmar {

RefParType::RefParType(const std::string& name) : mParent(nullptr), mName(name) {}

RefParType::RefParType(const RefParType* parent, const std::string& name) : mParent(parent), mName(name) {}

bool RefParType::IsDescendantFromOrSameAs(const RefParType* type) const {
  for (const RefParType* node = this; node != nullptr; node = node->mParent)
    if (node == type) return true;
  return false;
}

RefParType& RootRefParType() {
  // Never deleted, so the types pointing to it stay valid while the program ends.
  static RefParType* root = new RefParType("Quillmar++");
  return *root;
}

}  // namespace Quillmar
