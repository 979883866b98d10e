#ifndef QUILLMAR_REFINABLE_FIRSTUSE_H
#define QUILLMAR_REFINABLE_FIRSTUSE_H

namespace Quillmar {

// A process-wide object that is built the first time anyone reaches it, so that
// no order of static initialisation across files can find it unmade. The handle
// itself holds nothing and is constant-initialised; `Make` builds the object
// once (a function-local static) and returns it. The objects are never
// destroyed, so nothing that outlives main() can reach a dead registry.
template <class T, T& (*Make)()>
struct FirstUse {
  T& get() const { return Make(); }
  T* operator->() const { return &Make(); }
  T& operator*() const { return Make(); }
  operator T&() const { return Make(); }
  operator T*() const { return &Make(); }
};

}  // namespace Quillmar

#endif
