/*
 * Checks how an Atom behaves as a scatterer: its refinable parameters, its registration with a
 * scattering power, copying and assignment, its printed line and its POV scene text. Tests that
 * need no cell build atoms on the stack, with the power declared first so that it outlives them.
 * The scene tests use a fixture whose crystal takes over heap-allocated powers and atoms, because
 * a scene can be built only for an atom inside a crystal. Scene text is split into lines, fixed
 * lines are compared exactly, and sphere coordinates are parsed and compared with a tolerance.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "crystal/Atom.h"
#include "crystal/Crystal.h"
#include "crystal/ScatteringPowerAtom.h"
#include "refinable/QuillmarException.h"

using namespace Quillmar;

namespace {

// Crystal takes its cell angles in radians; this is 90 degrees in float precision.
constexpr float kRightAngle = 1.5707964f;

// A crystal that owns one iron power; atoms are added by the tests.
struct AtomInCrystal : ::testing::Test {
  std::unique_ptr<Crystal> crystal;
  // Borrowed from the crystal. MakeCrystal replaces both together, so a copy of this pointer taken
  // before a second call must not be used after it.
  ScatteringPowerAtom* iron = nullptr;

  // May be called again in a test body to change the cell or the space group. The assignment then
  // destroys the earlier crystal, so atoms have to be added after this call, not before.
  void MakeCrystal(float a, float b, float c, float alpha, float beta, float gamma, const std::string& group) {
    crystal = std::make_unique<Crystal>(a, b, c, alpha, beta, gamma, group);
    iron = new ScatteringPowerAtom("Fe", "Fe", 1.0f);
    crystal->AddScatteringPower(iron);
  }
  // The default cell is oblique, with angles of about 80.2, 91.7 and 108.9 degrees and three
  // different edges, so a swapped axis or a skipped conversion to orthonormal coordinates changes
  // the expected numbers.
  void SetUp() override { MakeCrystal(10, 11, 12, 1.4f, 1.6f, 1.9f, "P1"); }
  // The crystal takes the new atom, and the returned reference is good for as long as the crystal
  // keeps it. A null power makes a dummy atom.
  Atom& AddAtom(float x, float y, float z, const std::string& name, const ScatteringPowerAtom* power) {
    auto* atom = new Atom(x, y, z, name, power);
    crystal->AddScatterer(atom);
    return *atom;
  }
  std::string Pov(const Atom& atom, bool onlyIndependentAtoms) const {
    std::ostringstream os;
    atom.BuildPovScene(os, onlyIndependentAtoms);
    return os.str();
  }
};

// The newline that ends the text adds no extra element, but a blank line inside it is kept:
// "a\n\nb\n" gives "a", "" and "b".
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream is(text);
  for (std::string line; std::getline(is, line);) lines.push_back(line);
  return lines;
}

struct Fractional {
  float x, y, z;
};

// The text of one sphere of the scene, numbers apart: they are checked with a
// tolerance against the orthonormal coordinates of `at`.
std::vector<std::string> SphereLines() {
  // The second entry is only the start of its line, since the numbers follow it. The colour name
  // is built in, so these lines fit only an atom named Fe1.
  return {"   sphere ", "   { <", "        finish { ambient 0.2 diffuse 0.8 phong 1}",
          "        pigment { colour colour_Fe1 }", "   }"};
}

void ExpectSphereAt(const std::string& line, const Crystal& crystal, Fractional at, float radius) {
  float x = 0, y = 0, z = 0, r = 0;
  // Four conversions mean that the three coordinates and the radius were all read. A failure here
  // leaves this function only; the caller goes on to the other lines of the sphere.
  ASSERT_EQ(4, std::sscanf(line.c_str(), "   { <%f,%f,%f>,%f", &x, &y, &z, &r)) << line;
  float X = at.x, Y = at.y, Z = at.z;
  // The conversion overwrites its arguments, which is why it works on copies of the fractional
  // position.
  crystal.FractionalToCartesian(X, Y, Z);
  EXPECT_NEAR(X, x, 1e-4) << line;
  EXPECT_NEAR(Y, y, 1e-4) << line;
  EXPECT_NEAR(Z, z, 1e-4) << line;
  EXPECT_NEAR(radius, r, 1e-5) << line;
}

// Checks a scene: the given header lines, then each sphere, optionally each
// preceded by its "// Symmetric #k" line.
void ExpectScene(const std::string& text, const std::vector<std::string>& header, const Crystal& crystal,
                 const std::vector<Fractional>& spheres, float radius, bool numbered) {
  const std::vector<std::string> lines = Lines(text);
  // A sphere takes five lines, as in SphereLines, plus one for the label when numbered. Two header
  // lines and eight numbered spheres make 2 + 6 * 8 = 50 lines.
  const std::size_t perSphere = numbered ? 6 : 5;
  // This has to be a fatal check: the loops below index the lines without looking at the size
  // again.
  ASSERT_EQ(header.size() + perSphere * spheres.size(), lines.size()) << text;
  for (std::size_t i = 0; i < header.size(); ++i) EXPECT_EQ(header[i], lines[i]);
  for (std::size_t k = 0; k < spheres.size(); ++k) {
    // First line of sphere k. With two header lines and numbering, sphere 1 starts at 2 + 6 * 1 =
    // 8, and its "sphere" line is at 9 once the label is passed.
    std::size_t at = header.size() + perSphere * k;
    if (numbered) {
      EXPECT_EQ("  // Symmetric #" + std::to_string(k), lines[at]);
      ++at;
    }
    const std::vector<std::string> expected = SphereLines();
    EXPECT_EQ(expected[0], lines[at]);
    // Searching backwards from position 0 can match only at the very start, so the result is 0
    // exactly when the line begins with the expected text.
    EXPECT_EQ(0u, lines[at + 1].rfind(expected[1], 0)) << lines[at + 1];
    ExpectSphereAt(lines[at + 1], crystal, spheres[k], radius);
    for (std::size_t j = 2; j < expected.size(); ++j) EXPECT_EQ(expected[j], lines[at + j]);
  }
}

// Print takes no stream, so standard output is captured around the call. The two capture calls
// must stay paired, as the second one also ends the redirection.
std::string Printed(const Atom& atom) {
  testing::internal::CaptureStdout();
  atom.Print();
  return testing::internal::GetCapturedStdout();
}

}  // namespace

TEST(Atom, DefaultAtomIsADummyWithOneComponentAndThreeCoordinates) {
  // The registry is global and may already hold other objects, so the test compares with this
  // starting count instead of a fixed number.
  const long registered = gScattererRegistry->GetNb();
  {
    const Atom atom;
    EXPECT_EQ(registered + 1, gScattererRegistry->GetNb());
    EXPECT_TRUE(atom.IsDummy());
    EXPECT_EQ(nullptr, atom.GetScatteringPower());
    EXPECT_EQ(1, atom.GetNbComponent());
    // A dummy still fills one place in the component list; its null power is what marks it.
    EXPECT_EQ(1, atom.GetScatteringComponentList().GetNbComponent());
    EXPECT_EQ(nullptr, atom.GetScatteringComponentList()(0).mpScattPow);
    ASSERT_EQ(3, atom.GetNbPar());
    EXPECT_EQ("x", atom.GetPar(0).GetName());
    EXPECT_EQ("z", atom.GetPar(2).GetName());
    EXPECT_EQ(0, atom.GetRadius());
    EXPECT_EQ("Atom", atom.GetClassName());
  }
  // The inner scope has ended, so this shows that the destructor took the atom out of the registry
  // again.
  EXPECT_EQ(registered, gScattererRegistry->GetNb());
}

TEST(Atom, ParametersOfAnAtomWithAPower) {
  const ScatteringPowerAtom iron("Fe", "Fe", 1.0f);
  const Atom atom(0.1f, 0.2f, 0.3f, "Fe", &iron);
  ASSERT_EQ(4, atom.GetNbPar());
  const RefParType* types[3] = {gpRefParTypeScattTranslX, gpRefParTypeScattTranslY, gpRefParTypeScattTranslZ};
  const char* names[3] = {"x", "y", "z"};
  const float values[3] = {0.1f, 0.2f, 0.3f};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(names[i]);
    const RefinablePar& par = atom.GetPar(i);
    EXPECT_EQ(names[i], par.GetName());
    EXPECT_FLOAT_EQ(values[i], par.GetValue());
    EXPECT_EQ(types[i], par.GetType());
    EXPECT_FALSE(par.IsFixed());
    EXPECT_FALSE(par.IsLimited());
    // Fractional coordinates repeat with the cell, hence no limits and a period of 1.
    EXPECT_TRUE(par.IsPeriodic());
    EXPECT_FLOAT_EQ(1, par.GetPeriod());
    EXPECT_FLOAT_EQ(0.01f, par.GetGlobalOptimStep());
    EXPECT_TRUE(par.IsUsed());
  }
  const RefinablePar& occupancy = atom.GetPar(3);
  // The name is the atom's own name followed by "occup". Atom and power are both called Fe here;
  // the assignment test below, with "Fe2occup", tells the two apart.
  EXPECT_EQ("Feoccup", occupancy.GetName());
  EXPECT_EQ(static_cast<const RefParType*>(gpRefParTypeScattOccup), occupancy.GetType());
  EXPECT_TRUE(occupancy.IsFixed());
  EXPECT_TRUE(occupancy.IsLimited());
  EXPECT_FALSE(occupancy.IsPeriodic());
  EXPECT_FLOAT_EQ(0.01f, occupancy.GetMin());
  EXPECT_FLOAT_EQ(1, occupancy.GetMax());
  EXPECT_FLOAT_EQ(0.2f, occupancy.GetGlobalOptimStep());
  EXPECT_FLOAT_EQ(1, occupancy.GetValue());
  EXPECT_FLOAT_EQ(iron.GetRadius(), atom.GetRadius());
  EXPECT_FALSE(atom.IsDummy());
}

TEST(Atom, OccupancyIsRestrainedToItsValueAtCreation) {
  const ScatteringPowerAtom iron("Fe", "Fe", 1.0f);
  Atom atom(0.1f, 0.2f, 0.3f, "Fe1", &iron);
  EXPECT_EQ(0, atom.GetValueRestraintCost());
  atom.SetOccupancy(0.8f);
  EXPECT_NEAR(4.0f, atom.GetValueRestraintCost(), 1e-4);  // ((0.8 - 1) / 0.1)^2
  // A dummy has no occupancy parameter, so there is nothing to restrain.
  EXPECT_EQ(0, Atom().GetValueRestraintCost());
}

TEST(Atom, ParametersClickTheScattererClock) {
  const ScatteringPowerAtom iron("Fe", "Fe", 1.0f);
  Atom atom(0.1f, 0.2f, 0.3f, "Fe1", &iron);
  // Taken by value, because the atom's own clock moves on with the next change and the comparison
  // needs the earlier state.
  const RefinableObjClock before = atom.GetClock();
  atom.SetX(0.4f);
  EXPECT_GT(atom.GetClock(), before);
  // The component list must already carry the new x when it is asked for after the change, with
  // the other values untouched.
  const ScatteringComponent& component = atom.GetScatteringComponentList()(0);
  EXPECT_FLOAT_EQ(0.4f, component.mX);
  EXPECT_FLOAT_EQ(0.2f, component.mY);
  EXPECT_FLOAT_EQ(0.3f, component.mZ);
  EXPECT_FLOAT_EQ(1, component.mOccupancy);
  EXPECT_EQ(&iron, component.mpScattPow);
}

TEST(Atom, IsAClientOfItsPowerOnlyWhileItUsesIt) {
  const ScatteringPowerAtom iron("Fe", "Fe", 1.0f);
  const ScatteringPowerAtom oxygen("O", "O", 1.0f);
  {
    Atom atom(0.1f, 0.2f, 0.3f, "A1", &iron);
    // Find returns the index of the client, or a negative number when it is not registered.
    EXPECT_GE(iron.GetClientRegistry().Find(atom), 0);
    // Init on a live atom has to leave the old power's registry before it joins the new one;
    // otherwise iron would go on counting a client that no longer uses it.
    atom.Init(0.1f, 0.2f, 0.3f, "A1", &oxygen);
    EXPECT_LT(iron.GetClientRegistry().Find(atom), 0);
    EXPECT_GE(oxygen.GetClientRegistry().Find(atom), 0);
    atom.Init(0.1f, 0.2f, 0.3f, "A1", nullptr);
    EXPECT_LT(oxygen.GetClientRegistry().Find(atom), 0);
    EXPECT_TRUE(atom.IsDummy());
    EXPECT_EQ(3, atom.GetNbPar());
    EXPECT_EQ(0, atom.GetOccupancy());
    // Back to a real power on purpose: the atom is then registered when the scope ends, so the
    // counts of zero below also test the destructor.
    atom.Init(0.1f, 0.2f, 0.3f, "A1", &iron);
  }
  EXPECT_EQ(0, iron.GetClientRegistry().GetNb());
  EXPECT_EQ(0, oxygen.GetClientRegistry().GetNb());
}

TEST(Atom, CopyKeepsParameterAttributesButBindsItsOwnValues) {
  const ScatteringPowerAtom iron("Fe", "Fe", 1.0f);
  Atom original(0.1f, 0.2f, 0.3f, "Fe1", &iron);
  original.GetPar(0).SetIsFixed(true);
  original.GetPar(0).SetIsLimited(true);
  original.GetPar(0).SetDisplayMin(0.05f);
  original.GetPar(0).SetDisplayMax(0.4f);
  // Occupancy is fixed by default. Freeing it, like fixing and limiting x above, makes the
  // attributes differ from those of a new atom, so a copy that merely rebuilt its parameters would
  // fail.
  original.GetPar(3).SetIsFixed(false);
  original.SetOccupancy(0.5f);

  // CreateCopy hands its result to the caller, who has to delete it.
  const std::unique_ptr<Scatterer> copied(original.CreateCopy());
  const Atom& copy = dynamic_cast<const Atom&>(*copied);
  ASSERT_EQ(4, copy.GetNbPar());
  EXPECT_EQ("Fe1", copy.GetName());
  EXPECT_EQ(&iron, copy.GetScatteringPower());
  EXPECT_GE(iron.GetClientRegistry().Find(copy), 0);
  EXPECT_FLOAT_EQ(0.5f, copy.GetOccupancy());
  EXPECT_TRUE(copy.GetPar(0).IsFixed());
  EXPECT_TRUE(copy.GetPar(0).IsLimited());
  EXPECT_FLOAT_EQ(0.05f, copy.GetPar(0).GetMin());
  EXPECT_FLOAT_EQ(0.4f, copy.GetPar(0).GetMax());
  EXPECT_FALSE(copy.GetPar(3).IsFixed());
  // A parameter points at the float it refines. If the copy kept the original's pointers, refining
  // the copy would move the original atom.
  EXPECT_NE(original.GetPar(0).GetPointer(), copy.GetPar(0).GetPointer());

  original.SetY(0.7f);
  EXPECT_FLOAT_EQ(0.2f, copy.GetY());
}

TEST(Atom, CopyAndAssignmentOfDummiesCopyOnlyTheParametersTheyHave) {
  const ScatteringPowerAtom iron("Fe", "Fe", 1.0f);
  Atom dummy;
  dummy.Init(0.3f, 0.4f, 0.5f, "D1", nullptr);
  // Differs from the default, so that the copies below can show that attributes travel even when
  // there is no fourth parameter to copy.
  dummy.GetPar(1).SetIsFixed(true);

  const Atom copy(dummy);
  EXPECT_TRUE(copy.IsDummy());
  ASSERT_EQ(3, copy.GetNbPar());
  EXPECT_TRUE(copy.GetPar(1).IsFixed());

  Atom atom(0.1f, 0.2f, 0.3f, "Fe1", &iron);
  // Going from four parameters to three: the occupancy parameter has to disappear and the
  // registration with iron has to end.
  atom = dummy;
  EXPECT_TRUE(atom.IsDummy());
  EXPECT_EQ("D1", atom.GetName());
  ASSERT_EQ(3, atom.GetNbPar());
  EXPECT_TRUE(atom.GetPar(1).IsFixed());
  EXPECT_FLOAT_EQ(0.4f, atom.GetY());
  EXPECT_LT(iron.GetClientRegistry().Find(atom), 0);

  Atom other(0.6f, 0.7f, 0.8f, "Fe2", &iron);
  // The opposite direction: the target had no occupancy parameter and must gain one, named after
  // the source atom, along with a registration with iron.
  dummy = other;
  EXPECT_FALSE(dummy.IsDummy());
  EXPECT_EQ(4, dummy.GetNbPar());
  EXPECT_EQ("Fe2occup", dummy.GetPar(3).GetName());
  EXPECT_EQ(&iron, dummy.GetScatteringComponentList()(0).mpScattPow);
  EXPECT_GE(iron.GetClientRegistry().Find(dummy), 0);
}

TEST(Atom, CoordinatesOfOneAtomShareOneGeneGroup) {
  const ScatteringPowerAtom iron("Fe", "Fe", 1.0f);
  Atom first(0.1f, 0.2f, 0.3f, "Fe1", &iron);
  Atom second(0.4f, 0.5f, 0.6f, "Fe2", &iron);
  RefinableObj all;
  // The parameters belong to the two atoms, and this object only lists them. Without this call its
  // destructor would delete them while the atoms still hold them.
  all.SetDeleteRefParInDestructor(false);
  all.AddPar(first);
  all.AddPar(second);
  CrystVector<unsigned int> groups(all.GetNbPar());
  groups = 0;
  // Starting at 5 shows that group numbers continue from the caller's counter instead of starting
  // afresh for each atom.
  unsigned int next = 5;
  first.GetGeneGroup(all, groups, next);
  second.GetGeneGroup(all, groups, next);
  // The three coordinates of an atom share a group and its occupancy gets its own: 5, 5, 5, 6 for
  // the first atom and 7, 7, 7, 8 for the second. The counter is left at 9, the next free number.
  const unsigned int expected[8] = {5, 5, 5, 6, 7, 7, 7, 8};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(expected[i], groups(i)) << i;
  EXPECT_EQ(9u, next);
}

TEST(Atom, PrintsOneLinePerAtom) {
  const ScatteringPowerAtom iron("Fe", "Fe", 1.0f);
  const Atom atom(0.1f, 0.2f, 0.3f, "Fe1", &iron);
  // Short names are padded with blanks so that the columns line up. In the dummy's line below, the
  // power's name stays blank and a marker replaces Biso and Popu.
  EXPECT_EQ("Atom (Fe  ) :Fe1              at :     0.1000     0.2000     0.3000 , Biso=    1.0000 , Popu=    1.0000 \n",
            Printed(atom));
  Atom dummy;
  dummy.Init(0.1f, 0.2f, 0.3f, "Dummy", nullptr);
  EXPECT_EQ("Atom (    ) :Dummy            at :     0.1000     0.2000     0.3000  DUMMY! \n", Printed(dummy));
}

TEST_F(AtomInCrystal, CrystalSeesTheAtomsComponentAndKeepsItsPower) {
  Atom& atom = AddAtom(0.1f, 0.2f, 0.3f, "Fe1", iron);
  Atom& dummy = AddAtom(0.5f, 0.5f, 0.5f, "D", nullptr);
  const ScatteringComponentList& list = crystal->GetScatteringComponentList();
  ASSERT_EQ(2, list.GetNbComponent());
  EXPECT_EQ(iron, list(0).mpScattPow);
  EXPECT_EQ(nullptr, list(1).mpScattPow);
  atom.SetX(0.25f);
  // The list is requested again after the change, since the request is what has to deliver the new
  // coordinate.
  EXPECT_FLOAT_EQ(0.25f, crystal->GetScatteringComponentList()(0).mX);
  EXPECT_EQ(crystal.get(), dummy.GetCrystal());
  // The atom still refers to iron, so removal is refused. It goes through at the end of the test,
  // once the atom has left the crystal.
  EXPECT_THROW(crystal->RemoveScatteringPower(iron), QuillmarException);
  crystal->RemoveScatterer(&atom);
  EXPECT_EQ(1, iron->GetClientRegistry().GetNb());  // the crystal alone
  crystal->RemoveScatteringPower(iron);
}

TEST_F(AtomInCrystal, PovSceneOfTheAtomAloneIsFoldedIntoTheCell) {
  // Folding takes 1.0 to 0 and -0.25 to 0.75, and leaves 0.5 as it is. The header for a single
  // atom has no symmetric count and its sphere has no number.
  const Atom& atom = AddAtom(1.0f, -0.25f, 0.5f, "Fe1", iron);
  ExpectScene(Pov(atom, true), {"// Description of Atom :Fe1", "   #declare colour_Fe1=White;"}, *crystal,
              {{0.0f, 0.75f, 0.5f}}, iron->GetRadius() / 3, false);
}

TEST_F(AtomInCrystal, PovSceneOfAnAtomAtTheOriginInP1HasEightCorners) {
  const Atom& atom = AddAtom(0, 0, 0, "Fe1", iron);
  // Each coordinate 0 also appears at 1, which gives 2 * 2 * 2 = 8 positions. The loops run with z
  // fastest because ExpectScene compares spheres in the order in which the scene lists them.
  std::vector<Fractional> corners;
  for (int dx = 0; dx <= 1; ++dx)
    for (int dy = 0; dy <= 1; ++dy)
      for (int dz = 0; dz <= 1; ++dz) corners.push_back({float(dx), float(dy), float(dz)});
  ExpectScene(Pov(atom, false),
              {"// Description of Atom :Fe1 (1 symmetric atoms)", "   #declare colour_Fe1=White;"}, *crystal,
              corners, iron->GetRadius() / 3, true);
}

TEST_F(AtomInCrystal, PovSceneKeepsCopiesStrictlyInsideTheEnlargedCell) {
  // 0.9 - 1 is just beyond -0.1: dropped; 0.91 - 1 = -0.09 is kept.
  const Atom& outside = AddAtom(0.9f, 0.5f, 0.5f, "Fe1", iron);
  // Only x is near a face. A coordinate of 0.5 moved by one cell becomes -0.5 or 1.5, well
  // outside, so y and z add no copies.
  ExpectScene(Pov(outside, false),
              {"// Description of Atom :Fe1 (1 symmetric atoms)", "   #declare colour_Fe1=White;"}, *crystal,
              {{0.9f, 0.5f, 0.5f}}, iron->GetRadius() / 3, true);
  const Atom& inside = AddAtom(0.91f, 0.5f, 0.5f, "Fe1", iron);
  // The copy moved down by a cell comes before the unmoved one.
  ExpectScene(Pov(inside, false),
              {"// Description of Atom :Fe1 (1 symmetric atoms)", "   #declare colour_Fe1=White;"}, *crystal,
              {{-0.09f, 0.5f, 0.5f}, {0.91f, 0.5f, 0.5f}}, iron->GetRadius() / 3, true);
}

TEST_F(AtomInCrystal, PovSceneListsTheSymmetricCopiesOfTheSpaceGroup) {
  // Replaces the P1 crystal from SetUp. The monoclinic angle is kept away from 90 degrees so that
  // x and z still mix in the conversion.
  MakeCrystal(10, 11, 12, kRightAngle, 1.8f, kRightAngle, "P-1");
  // The header counts the two symmetry positions, not the four spheres, and the sphere numbers run
  // on from one position to the next. No copies arise along y or z: 0.2 and 0.3 would move to 1.2
  // and 1.3, and 0.8 and 0.7 to -0.2 and -0.3.
  const Atom& atom = AddAtom(0.05f, 0.2f, 0.3f, "Fe1", iron);
  // (x, y, z) and its inverse (0.95, 0.8, 0.7), each also one cell along x.
  ExpectScene(Pov(atom, false),
              {"// Description of Atom :Fe1 (2 symmetric atoms)", "   #declare colour_Fe1=White;"}, *crystal,
              {{0.05f, 0.2f, 0.3f}, {1.05f, 0.2f, 0.3f}, {-0.05f, 0.8f, 0.7f}, {0.95f, 0.8f, 0.7f}},
              iron->GetRadius() / 3, true);
}

TEST_F(AtomInCrystal, PovSceneUsesTheScattererColourName) {
  Atom& atom = AddAtom(0.1f, 0.2f, 0.3f, "Fe1", iron);
  // The scene says White although the power's colour is Orange, so the colour does not come from
  // the power.
  EXPECT_NE(std::string::npos, Pov(atom, true).find("   #declare colour_Fe1=White;\n"));
  EXPECT_EQ("Orange", iron->GetColourName());
}

TEST_F(AtomInCrystal, DummyAtomWritesNothing) {
  const Atom& dummy = AddAtom(0.1f, 0.2f, 0.3f, "D", nullptr);
  // Not even the description header is written for a dummy.
  EXPECT_EQ("", Pov(dummy, true));
  EXPECT_EQ("", Pov(dummy, false));
}

TEST(Atom, PovSceneOfAnAtomOutsideACrystalIsRefused) {
  const ScatteringPowerAtom iron("Fe", "Fe", 1.0f);
  const Atom atom(0.1f, 0.2f, 0.3f, "Fe1", &iron);
  std::ostringstream os;
  // Refused even when only the atom itself is wanted.
  EXPECT_THROW(atom.BuildPovScene(os, true), QuillmarException);
}
