/*
 * Keeps components in one owned array whose first mNbComponent entries are live; anything beyond
 * them is spare room. Copying, appending and adding enlarge the array through one reallocation
 * step that carries over the live entries, so the count is raised only once the room exists.
 * Growth replaces the array, and references obtained by index before it no longer hold.
 */
#include "crystal/ScatteringComponentList.h"

#include <algorithm>
#include <iostream>

#include "crystal/ScatteringPower.h"
#include "refinable/QuillmarException.h"

namespace Quillmar {

void ScatteringComponent::Print() const {
  std::cout << mX << " " << mY << " " << mZ << " " << mOccupancy << " " << mDynPopCorr << " "
            << static_cast<const void*>(mpScattPow) << " ";
  if (mpScattPow != nullptr)
    std::cout << mpScattPow->GetGlobalIndex() << " " << mpScattPow->GetName();
  else
    std::cout << "-1 (dummy)";
  std::cout << std::endl;
}

ScatteringComponentList::ScatteringComponentList(int nbComponent) {
  Reserve(nbComponent);
  mNbComponent = nbComponent;
}

ScatteringComponentList::ScatteringComponentList(const ScatteringComponentList& other) {
  Reserve(other.mCapacity);
  mNbComponent = other.mNbComponent;
  std::copy(other.mComponents, other.mComponents + other.mNbComponent, mComponents);
}

ScatteringComponentList& ScatteringComponentList::operator=(const ScatteringComponentList& other) {
  if (this == &other) return *this;
  Clear();
  // The count is already zero here, so a reallocation copies none of the records about to be
  // overwritten.
  if (mCapacity < other.mNbComponent) Reserve(other.mNbComponent);
  mNbComponent = other.mNbComponent;
  std::copy(other.mComponents, other.mComponents + other.mNbComponent, mComponents);
  return *this;
}

ScatteringComponentList::~ScatteringComponentList() { delete[] mComponents; }

// The capacity must be at least mNbComponent, because all live records are copied across.
// Allocating before freeing leaves the list intact if the allocation throws.
void ScatteringComponentList::Reserve(int capacity) {
  auto* components = new ScatteringComponent[static_cast<std::size_t>(std::max(capacity, 0))]();
  std::copy(mComponents, mComponents + mNbComponent, components);
  delete[] mComponents;
  mComponents = components;
  mCapacity = capacity;
}

const ScatteringComponent& ScatteringComponentList::operator()(long i) const {
  if (i < 0) throw QuillmarException("ScatteringComponentList::operator()&(i):: i<0!!");
  if (i >= mNbComponent) {
    Print();
    throw QuillmarException("ScatteringComponentList::operator()(i):: i>mNbComponent!!");
  }
  return mComponents[i];
}

ScatteringComponent& ScatteringComponentList::operator()(long i) {
  if (i < 0) throw QuillmarException("ScatteringComponentList::operator()&(i):: i<0!!");
  if (i >= mNbComponent) {
    Print();
    throw QuillmarException("ScatteringComponentList::operator()&(i):: i>mNbComponent!!");
  }
  return mComponents[i];
}

void ScatteringComponentList::Append(const ScatteringComponentList& other) {
  const int newCount = mNbComponent + other.mNbComponent;
  if (newCount > mCapacity) Reserve(newCount);
  // mNbComponent is still the old count and serves as the write offset: appending 2 records to 3
  // fills entries 3 and 4.
  std::copy(other.mComponents, other.mComponents + other.mNbComponent, mComponents + mNbComponent);
  mNbComponent = newCount;
}

// A slot reused after Clear still holds its earlier record, so the caller must set each field.
void ScatteringComponentList::AddOne() {
  if (mNbComponent + 1 > mCapacity) Reserve(mNbComponent + 1);
  ++mNbComponent;
}

void ScatteringComponentList::Print() const {
  std::cout << "Number of Scattering components:" << mNbComponent << std::endl;
  for (int i = 0; i < mNbComponent; ++i) {
    std::cout << i << ":";
    mComponents[i].Print();
  }
}

}  // namespace Quillmar
