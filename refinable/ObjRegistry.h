#ifndef QUILLMAR_REFINABLE_OBJREGISTRY_H
#define QUILLMAR_REFINABLE_OBJREGISTRY_H

#include <iostream>
#include <string>
#include <vector>

#include "refinable/QuillmarException.h"
#include "refinable/RefinableObjClock.h"
#include "refinable/WindowFactory.h"

namespace Quillmar {

// A named, ordered list of objects that it does not own, with a change clock and
// an optional window mirroring it. Every process-wide list of objects is one, and
// so is every list an object keeps of its parts. Searches by name run from the
// back, so that of two objects with one name the one registered last is found.
//
// T must give GetName(); the name-and-class search needs GetClassName(); the
// window operations need WXCreate(ModelWindow*) and WXGet().
template <class T>
class ObjRegistry {
 public:
  ObjRegistry() = default;
  explicit ObjRegistry(const std::string& name) : mName(name) {}
  ObjRegistry(const ObjRegistry&) = delete;
  ObjRegistry& operator=(const ObjRegistry&) = delete;
  ~ObjRegistry() { WXDelete(); }

  void Register(T& object);
  void DeRegister(T& object);
  void DeRegisterAll();
  // Destroys every object: for owners whose registry holds their own children.
  void DeleteAll();

  T& GetObj(long index) { return *mObjects[index]; }
  const T& GetObj(long index) const { return *mObjects[index]; }
  T& GetObj(const std::string& name) { return *mObjects[Find(name)]; }
  const T& GetObj(const std::string& name) const { return *mObjects[Find(name)]; }
  T& GetObj(const std::string& name, const std::string& className) { return *mObjects[Find(name, className)]; }
  const T& GetObj(const std::string& name, const std::string& className) const {
    return *mObjects[Find(name, className)];
  }
  long GetNb() const { return mNb; }
  long GetCapacity() const { return mCapacity; }

  long Find(const std::string& name) const;
  long Find(const std::string& name, const std::string& className, bool nothrow = false) const;
  long Find(const T& object) const;

  const std::string& GetName() const { return mName; }
  void SetName(const std::string& name) { mName = name; }
  const RefinableObjClock& GetRegistryClock() const { return mClock; }

  void Print() const;

  RegistryWindow* WXCreate(ModelWindow* parent);
  RegistryWindow* WXGet() const { return mWXRegistry; }
  void WXDelete();
  void WXNotifyDelete() { mWXRegistry = nullptr; }

 private:
  void GrowIfFull();
  void AddObjectWindow(T& object);
  void RemoveObjectWindow(T& object);
  [[noreturn]] void ReportNotFound(const std::string& what) const;

  std::vector<T*> mObjects;  // slots 0 to mNb - 1 in use, no gaps
  long mNb = 0;
  long mCapacity = 0;
  std::string mName;
  RefinableObjClock mClock;
  RegistryWindow* mWXRegistry = nullptr;
};

template <class T>
void ObjRegistry<T>::GrowIfFull() {
  if (mNb < mCapacity) return;
  // Grow in steps of 32 slots, keeping the pointers in their order.
  mCapacity += 32;
  mObjects.resize(static_cast<std::size_t>(mCapacity), nullptr);
}

template <class T>
void ObjRegistry<T>::Register(T& object) {
  for (long i = 0; i < mNb; ++i)
    if (mObjects[i] == &object) return;
  GrowIfFull();
  mObjects[mNb++] = &object;
  mClock.Click();
  if (mWXRegistry != nullptr) AddObjectWindow(object);
}

template <class T>
void ObjRegistry<T>::DeRegister(T& object) {
  const long position = Find(object);
  if (position < 0) return;
  if (mWXRegistry != nullptr) RemoveObjectWindow(object);
  --mNb;
  mObjects[position] = mObjects[mNb];
  mObjects[mNb] = nullptr;
  mClock.Click();
}

template <class T>
void ObjRegistry<T>::DeRegisterAll() {
  if (mWXRegistry != nullptr)
    for (long i = 0; i < mNb; ++i) RemoveObjectWindow(*mObjects[i]);
  mNb = 0;
  mClock.Click();
}

template <class T>
void ObjRegistry<T>::DeleteAll() {
  // The list is emptied before the objects die: a destructor that leaves this
  // registry on its own then finds nothing to remove, and the walk stays in step.
  std::vector<T*> doomed(mObjects.begin(), mObjects.begin() + mNb);
  mNb = 0;
  for (T* object : doomed) {
    if (mWXRegistry != nullptr) RemoveObjectWindow(*object);
    delete object;
  }
  mClock.Click();
}

template <class T>
long ObjRegistry<T>::Find(const std::string& name) const {
  for (long i = mNb - 1; i >= 0; --i)
    if (mObjects[i]->GetName() == name) return i;
  ReportNotFound("ObjRegistry<T>::Find(" + name + "): Not found !!");
}

template <class T>
long ObjRegistry<T>::Find(const std::string& name, const std::string& className, bool nothrow) const {
  for (long i = mNb - 1; i >= 0; --i)
    if (mObjects[i]->GetName() == name && mObjects[i]->GetClassName() == className) return i;
  const std::string message = "ObjRegistry<T>::Find(" + name + "," + className + "): Not found !!";
  if (!nothrow) ReportNotFound(message);
  std::cout << message << std::endl;
  Print();
  return -1;
}

template <class T>
long ObjRegistry<T>::Find(const T& object) const {
  for (long i = mNb - 1; i >= 0; --i)
    if (mObjects[i] == &object) return i;
  return -1;
}

template <class T>
void ObjRegistry<T>::ReportNotFound(const std::string& message) const {
  std::cout << message << std::endl;
  Print();
  throw QuillmarException(message);
}

template <class T>
void ObjRegistry<T>::Print() const {
  std::cout << mName << " :" << mNb << " object registered:" << std::endl;
  for (long i = 0; i < mNb; ++i) std::cout << i << "(" << mObjects[i]->GetName() << ")" << std::endl;
}

template <class T>
RegistryWindow* ObjRegistry<T>::WXCreate(ModelWindow* parent) {
  WindowFactory* factory = GetWindowFactory();
  if (factory == nullptr) return nullptr;
  WXDelete();
  mWXRegistry = factory->CreateRegistryWindow(parent, mName, [this] { WXNotifyDelete(); });
  if (mWXRegistry != nullptr)
    for (long i = 0; i < mNb; ++i) AddObjectWindow(*mObjects[i]);
  return mWXRegistry;
}

template <class T>
void ObjRegistry<T>::WXDelete() {
  if (mWXRegistry == nullptr) return;
  RegistryWindow* window = mWXRegistry;
  mWXRegistry = nullptr;
  window->DestroyFromModel();
}

template <class T>
void ObjRegistry<T>::AddObjectWindow(T& object) {
  ModelWindow* child = object.WXCreate(mWXRegistry);
  if (child != nullptr) mWXRegistry->AddChild(child);
}

template <class T>
void ObjRegistry<T>::RemoveObjectWindow(T& object) {
  ModelWindow* child = object.WXGet();
  if (child != nullptr) mWXRegistry->RemoveChild(child);
}

}  // namespace Quillmar

#endif
