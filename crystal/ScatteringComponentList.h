#ifndef QUILLMAR_CRYSTAL_SCATTERINGCOMPONENTLIST_H
#define QUILLMAR_CRYSTAL_SCATTERINGCOMPONENTLIST_H

namespace Quillmar {

class ScatteringPower;

// One point scatterer handed to the structure factors: fractional position,
// occupancy, power (null for a dummy atom) and dynamical occupancy correction.
struct ScatteringComponent {
  float mX = 0, mY = 0, mZ = 0;
  float mOccupancy = 0;
  const ScatteringPower* mpScattPow = nullptr;
  float mDynPopCorr = 0;
  void Print() const;
};

// The flat list of components a crystal gives to the structure factors. It is
// rebuilt at every move of an optimisation, so it keeps its storage: growth is
// to the exact size needed and only when the count exceeds the capacity;
// clearing never frees.
class ScatteringComponentList {
 public:
  ScatteringComponentList() = default;
  explicit ScatteringComponentList(int nbComponent);
  ScatteringComponentList(const ScatteringComponentList& other);
  ScatteringComponentList& operator=(const ScatteringComponentList& other);
  ~ScatteringComponentList();

  void Clear() { mNbComponent = 0; }
  // Checked access: an index out of range raises QuillmarException.
  const ScatteringComponent& operator()(long i) const;
  ScatteringComponent& operator()(long i);
  int GetNbComponent() const { return mNbComponent; }
  int GetCapacity() const { return mCapacity; }
  void Append(const ScatteringComponentList& other);
  // Adds one record at the end; the caller fills it.
  void AddOne();
  void Print() const;

 private:
  void Reserve(int capacity);

  int mNbComponent = 0;
  ScatteringComponent* mComponents = nullptr;
  int mCapacity = 0;
};

}  // namespace Quillmar

#endif
