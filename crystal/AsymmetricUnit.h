#ifndef QUILLMAR_CRYSTAL_ASYMMETRICUNIT_H
#define QUILLMAR_CRYSTAL_ASYMMETRICUNIT_H

namespace Quillmar {

class SpaceGroup;

// A box 0..xmax x 0..ymax x 0..zmax (fractions of the cell) that holds at
// least one copy of every point of the cell: not the true asymmetric unit,
// but a small region the structure can be kept in.
class AsymmetricUnit {
 public:
  AsymmetricUnit() = default;

  // The smallest box, among edges of 1/8, 1/6, 1/4, 1/3, 1/2, 2/3, 3/4 and 1,
  // that holds a copy of each point of a 13 x 13 x 13 grid; of equal volumes
  // the one with the longest x edge, then the longest y edge.
  void BuildAsymmetricUnitBox(const SpaceGroup& group);

  float Xmin() const { return mXmin; }
  float Xmax() const { return mXmax; }
  float Ymin() const { return mYmin; }
  float Ymax() const { return mYmax; }
  float Zmin() const { return mZmin; }
  float Zmax() const { return mZmax; }

 private:
  float mXmin = 0, mXmax = 1;
  float mYmin = 0, mYmax = 1;
  float mZmin = 0, mZmax = 1;
};

}  // namespace Quillmar

#endif
