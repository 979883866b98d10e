/*
 * Keeps one point atom, its refinable parameters and its scattering power in step, and turns it
 * into a scattering component, POV-Ray text or OpenGL spheres. The constructors that take values,
 * the copy constructor and assignment go through Init, which swaps the power, registers the atom
 * as its client and rebuilds the parameter list. The parameters point straight at the position and
 * occupancy members, so those members hold the current state, and the component is refreshed from
 * them on request. Both ways of drawing need an owning crystal for its cell and symmetry, and
 * share one walk over the symmetric copies.
 */
#include "crystal/Atom.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>
#include <iostream>
#include <sstream>

#include "crystal/Crystal.h"
#include "crystal/ScatteringPowerAtom.h"
#include "numeric/FormatFloat.h"
#include "numeric/FormatString.h"
#include "refinable/QuillmarException.h"

namespace Quillmar {

namespace {

// A fractional coordinate brought into [0, 1).
float ReduceIntoCell(float v) {
  // fmod keeps the sign of its argument, hence the correction below: 1.25 gives 0.25, while -0.25
  // stays -0.25 and then becomes 0.75.
  float r = static_cast<float>(std::fmod(v, 1.0));
  if (r < 0) r += 1;
  return r;
}

// A box of fractional coordinates, open on every side.
struct FractionalBox {
  float min[3];
  float max[3];
  bool StrictlyContains(const float xyz[3]) const {
    // A coordinate that is not a number fails both comparisons, so such a point is never shown.
    for (int i = 0; i < 3; ++i)
      if (!(xyz[i] > min[i] && xyz[i] < max[i])) return false;
    return true;
  }
};

// The cell enlarged by 0.1 on every side: what POV-Ray text shows.
constexpr FractionalBox kPovBox = {{-0.1f, -0.1f, -0.1f}, {1.1f, 1.1f, 1.1f}};

// Every symmetric copy of (x, y, z) to show inside the box: each equivalent
// position folded into the cell, then moved by the 27 lattice translations
// with components in {-1, 0, 1} (x slowest, z fastest). Copies on a face or
// an edge are visited once for each translation that keeps them inside.
template <class Visit>
void ForEachSymmetricCopy(const CrystMatrix<float>& positions, const FractionalBox& box, Visit visit) {
  for (long p = 0; p < positions.GetNbRows(); ++p) {
    const float reduced[3] = {ReduceIntoCell(positions(p, 0)), ReduceIntoCell(positions(p, 1)),
                              ReduceIntoCell(positions(p, 2))};
    // A folded coordinate plus -1, 0 or 1 covers -1 up to 2, so a box reaching further out would
    // lack copies. With limits -0.1 and 1.1, a coordinate of 0 is kept at 0 and 1, and one of 0.95
    // at -0.05 and 0.95; an atom at the origin is thus visited 2 x 2 x 2 = 8 times for each
    // equivalent position there.
    for (int dx = -1; dx <= 1; ++dx)
      for (int dy = -1; dy <= 1; ++dy)
        for (int dz = -1; dz <= 1; ++dz) {
          const float xyz[3] = {reduced[0] + dx, reduced[1] + dy, reduced[2] + dz};
          if (box.StrictlyContains(xyz)) visit(xyz[0], xyz[1], xyz[2]);
        }
  }
}

CrystMatrix<float> EquivalentPositions(const Crystal& crystal, float x, float y, float z) {
  return crystal.GetSpaceGroup().ListSymmetricPositions(x, y, z, false, false, true);
}

void DrawSphere(GLUquadricObj* quadric, float x, float y, float z, float radius) {
  // The saved matrix is restored after the sphere; otherwise each translation would add to the one
  // before.
  glPushMatrix();
  glTranslatef(x, y, z);
  gluSphere(quadric, radius, 10, 10);
  glPopMatrix();
}

}  // namespace

Atom::Atom() {
  // The single component must exist before InitRefParList, which calls IsDummy, and that reads
  // component 0.
  mScattCompList.AddOne();
  InitRefParList();
}

Atom::Atom(float x, float y, float z, const std::string& name, const ScatteringPowerAtom* power) {
  mScattCompList.AddOne();
  // The occupancy of 1 holds only with a power; for a null power Init stores 0.
  Init(x, y, z, name, power, 1.0f);
}

// RefinableObj is a virtual base, so this constructor builds it, and builds it empty: the old
// parameters point into the old atom and must not be taken over. As the power pointer is already
// equal, Init has nothing to deregister and only registers the new atom as a client.
Atom::Atom(const Atom& old) : RefinableObj(), Scatterer(old), mpScattPowAtom(old.mpScattPowAtom) {
  mScattCompList.AddOne();
  Init(old.GetX(), old.GetY(), old.GetZ(), old.GetName(), old.mpScattPowAtom, old.GetOccupancy());
  CopyParameterAttributes(old);
}

Atom::~Atom() {
  // The window reads the atom's own members: it goes before they do.
  WXDelete();
  // This calls into the power, which must therefore still exist. Crystal::RemoveAllContents
  // deletes the scatterers before the powers for this order.
  StopUsingPower();
}

// The caller owns the new atom.
Atom* Atom::CreateCopy() const { return new Atom(*this); }

const std::string& Atom::GetClassName() const {
  static const std::string name = "Atom";
  return name;
}

// Takes over the value of another atom but sets no crystal, so an atom stays where it is when a
// staged one is assigned to it. The component is replaced by a fresh one, while mpScattPowAtom
// keeps the former power until Init has deregistered from it.
Atom& Atom::operator=(const Atom& rhs) {
  if (this == &rhs) return *this;
  mScattCompList.Clear();
  mScattCompList.AddOne();
  mScattCompList(0) = ScatteringComponent();
  Init(rhs.GetX(), rhs.GetY(), rhs.GetZ(), rhs.GetName(), rhs.mpScattPowAtom, rhs.GetOccupancy());
  CopyParameterAttributes(rhs);
  return *this;
}

void Atom::Init(float x, float y, float z, const std::string& name, const ScatteringPowerAtom* power,
                float occupancy) {
  // The name comes first because InitRefParList builds the name of the occupancy parameter from
  // it: an atom Fe1 gets Fe1occup.
  mName = name;
  // The atom is a client of a power only while it uses it.
  if (power != mpScattPowAtom) StopUsingPower();
  mpScattPowAtom = power;
  // The power is held twice: IsDummy reads this component, GetRadius and the drawing code read
  // mpScattPowAtom. The two must change together, and before InitRefParList, which asks IsDummy
  // whether to add an occupancy parameter.
  mScattCompList(0).mpScattPow = power;
  mXYZ(0) = x;
  mXYZ(1) = y;
  mXYZ(2) = z;
  if (power != nullptr) {
    power->RegisterClient(*this);
    mOccupancy = occupancy;
    InitRefParList();
    mClockScatterer.Click();
  } else {
    // Any occupancy passed for a dummy is dropped.
    mOccupancy = 0;
    InitRefParList();
  }
}

void Atom::StopUsingPower() {
  if (mpScattPowAtom != nullptr) mpScattPowAtom->DeRegisterClient(*this);
  // Cleared so that a second call finds nothing to deregister.
  mpScattPowAtom = nullptr;
}

bool Atom::IsDummy() const { return mScattCompList(0).mpScattPow == nullptr; }

float Atom::GetRadius() const { return mpScattPowAtom == nullptr ? 0 : mpScattPowAtom->GetRadius(); }

// Copies the current position and occupancy into the mutable component on each call, since a
// parameter can change them without telling the component. The reference stays bound to this
// atom's own list, so the next call overwrites what it shows.
const ScatteringComponentList& Atom::GetScatteringComponentList() const {
  ScatteringComponent& component = mScattCompList(0);
  component.mX = mXYZ(0);
  component.mY = mXYZ(1);
  component.mZ = mXYZ(2);
  component.mOccupancy = mOccupancy;
  mClockScattCompList.Click();
  return mScattCompList;
}

std::string Atom::GetComponentName(int) const { return GetName(); }

void Atom::Print() const {
  // A dummy has no symbol: blanks keep the columns of the listing in line.
  const std::string symbol = IsDummy() ? std::string() : mpScattPowAtom->GetSymbol();
  // A stream of its own keeps the number formats off the shared console.
  std::ostringstream text;
  text << "Atom (" << FormatString(symbol, 4) << ") :" << FormatString(GetName(), 16) << " at : "
       << FormatFloat(GetX(), 10, 4) << FormatFloat(GetY(), 10, 4) << FormatFloat(GetZ(), 10, 4);
  if (IsDummy())
    text << " DUMMY! ";
  else
    text << ", Biso=" << FormatFloat(mpScattPowAtom->GetBiso(), 10, 4) << ", Popu="
         << FormatFloat(GetOccupancy(), 10, 4);
  text << '\n';
  std::cout << text.str() << std::flush;
}

// Gives the crystal whose cell and space group the drawing needs, or throws with the name of the
// calling method. Callers return early for a dummy, so a dummy outside a crystal draws nothing
// instead of throwing.
const Crystal& Atom::OwningCrystal(const char* operation) const {
  if (mpCryst == nullptr)
    throw QuillmarException(std::string("Atom::") + operation + "(): the atom " + GetName() +
                            " belongs to no crystal");
  return *mpCryst;
}

std::ostream& Atom::BuildPovScene(std::ostream& os, bool onlyIndependentAtoms) const {
  if (IsDummy()) return os;
  const Crystal& crystal = OwningCrystal("BuildPovScene");
  // Spheres are drawn at a third of the radius, so that neighbours stay apart: 1.2 becomes 0.4.
  const float radius = GetRadius() / 3;
  // The coordinates arrive by value because the conversion overwrites them with Cartesian ones.
  const auto writeSphere = [&](float x, float y, float z) {
    crystal.FractionalToCartesian(x, y, z);
    os << "   sphere " << std::endl
       << "   { <" << x << "," << y << "," << z << ">," << radius << std::endl
       << "        finish { ambient 0.2 diffuse 0.8 phong 1}" << std::endl
       << "        pigment { colour colour_" << GetName() << " }" << std::endl
       << "   }" << std::endl;
  };
  // Each sphere refers to this colour by name, so the declaration has to be written before the
  // first sphere.
  const auto writeColour = [&]() {
    os << "   #declare colour_" << GetName() << "=" << GetColourName() << ";" << std::endl;
  };

  if (onlyIndependentAtoms) {
    os << "// Description of Atom :" << GetName() << std::endl;
    writeColour();
    writeSphere(ReduceIntoCell(GetX()), ReduceIntoCell(GetY()), ReduceIntoCell(GetZ()));
    return os;
  }
  const CrystMatrix<float> positions = EquivalentPositions(crystal, GetX(), GetY(), GetZ());
  os << "// Description of Atom :" << GetName() << " (" << positions.GetNbRows() << " symmetric atoms)" << std::endl;
  writeColour();
  // Numbers the spheres written, which can differ from the count in the heading: one equivalent
  // position at the origin gives eight.
  long copy = 0;
  ForEachSymmetricCopy(positions, kPovBox, [&](float x, float y, float z) {
    os << "  // Symmetric #" << copy++ << std::endl;
    writeSphere(x, y, z);
  });
  return os;
}

void Atom::DrawIntoDisplayList(bool onlyIndependentAtoms, float xMin, float xMax, float yMin, float yMax,
                               float zMin, float zMax, bool displayEnantiomer) const {
  if (IsDummy()) return;
  const Crystal& crystal = OwningCrystal("DrawIntoDisplayList");
  const float* rgb = mpScattPowAtom->GetColourRGB();
  const GLfloat colour[4] = {rgb[0], rgb[1], rgb[2], 1.0f};
  glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, colour);
  // Created only after OwningCrystal has had its chance to throw, so the quadric is released at
  // the end of the method.
  GLUquadricObj* quadric = gluNewQuadric();
  // The mirror acts on the Cartesian x, after the conversion. That keeps every distance, whereas
  // negating the fractional x would distort the structure in an oblique cell.
  const float mirror = displayEnantiomer ? -1.0f : 1.0f;
  const float radius = GetRadius() / 3;
  const auto drawAt = [&](float x, float y, float z) {
    crystal.FractionalToCartesian(x, y, z);
    DrawSphere(quadric, mirror * x, y, z, radius);
  };

  if (onlyIndependentAtoms) {
    // The box limits play no part here: the one sphere is drawn wherever the folded position lies.
    drawAt(ReduceIntoCell(GetX()), ReduceIntoCell(GetY()), ReduceIntoCell(GetZ()));
  } else {
    const FractionalBox box = {{xMin, yMin, zMin}, {xMax, yMax, zMax}};
    ForEachSymmetricCopy(EquivalentPositions(crystal, GetX(), GetY(), GetZ()), box, drawAt);
  }
  gluDeleteQuadric(quadric);
}

// Rebuilds the parameter list from nothing, with pointers to this atom's own members. Limits,
// flags and steps set earlier are lost, which is why copying an atom is followed by
// CopyParameterAttributes.
void Atom::InitRefParList() {
  mClockScatterer.Click();
  ResetParList();
  const RefParType* types[3] = {gpRefParTypeScattTranslX, gpRefParTypeScattTranslY, gpRefParTypeScattTranslZ};
  const char* names[3] = {"x", "y", "z"};
  for (int i = 0; i < 3; ++i) {
    RefinablePar coordinate(names[i], &mXYZ(i), 0, 1, types[i], 0, false, false, true, true, 1, 1);
    // A hundredth of a cell edge, whatever its length; Crystal::BeginOptimization replaces it by a
    // step of fixed length in Angstrom.
    coordinate.SetGlobalOptimStep(0.01f);
    coordinate.AssignClock(mClockScatterer);
    AddPar(coordinate);
  }
  if (IsDummy()) return;
  // The lower limit of 0.01 keeps an atom from vanishing altogether during a refinement. The
  // restraint set below, with a sigma of 0.1, is one that GetValueRestraintCost can add up.
  RefinablePar occupancy(GetName() + "occup", &mOccupancy, 0.01f, 1, gpRefParTypeScattOccup, 0, true, true, true,
                         false, 1, 1);
  occupancy.SetGlobalOptimStep(0.2f);
  occupancy.AssignClock(mClockScatterer);
  occupancy.SetRestrainToValue(true);
  occupancy.SetSigma(0.1f);
  AddPar(occupancy);
}

void Atom::CopyParameterAttributes(const Atom& source) {
  // Only the parameters both atoms have: a dummy has no occupancy parameter.
  const float* sourceXYZ = source.mXYZ.GetData();
  // Parameters are matched by the address of the value they refine, each in its own atom, so
  // neither their order nor their names matter.
  const float* sourceValues[4] = {sourceXYZ, sourceXYZ + 1, sourceXYZ + 2, &source.mOccupancy};
  const float* ownValues[4] = {&mXYZ(0), &mXYZ(1), &mXYZ(2), &mOccupancy};
  for (int i = 0; i < 4; ++i) {
    const long from = source.FindPar(sourceValues[i]);
    const long to = FindPar(ownValues[i]);
    // A negative index means that the atom has no such parameter: from a dummy to an atom with a
    // power, only x, y and z are copied.
    if (from >= 0 && to >= 0) GetPar(to).CopyAttributes(source.GetPar(from));
  }
}

void Atom::GetGeneGroup(const RefinableObj& obj, CrystVector<unsigned int>& groupIndex,
                        unsigned int& firstGroup) const {
  GetGeneGroupSharedByType(*this, obj, groupIndex, firstGroup, {gpRefParTypeScattTransl});
}

float Atom::GetValueRestraintCost() const {
  float cost = 0;
  // Each parameter is asked, used or not; what an unrestrained one adds is up to GetValueCost.
  for (long i = 0; i < GetNbPar(); ++i) cost += GetPar(i).GetValueCost();
  return cost;
}

}  // namespace Quillmar
