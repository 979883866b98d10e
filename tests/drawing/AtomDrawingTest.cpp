// Draws atoms into an offscreen software OpenGL context and reads back the
// pixels: what was drawn, where, and in which colour.
#include <gtest/gtest.h>

#include <memory>

#include "crystal/Atom.h"
#include "crystal/Crystal.h"
#include "crystal/ScatteringPowerAtom.h"
#include "tests/drawing/OffscreenView.h"

using namespace Quillmar;

#if defined(__SANITIZE_ADDRESS__)
// The software renderer keeps a few blocks of its own until the process ends.
extern "C" const char* __lsan_default_suppressions() { return "leak:libOSMesa.so\n"; }
#endif

namespace {

constexpr float kRightAngle = 1.5707964f;
using fixture::ExpectBlack;
using fixture::ExpectColour;

// The cubic crystal of 4 Angstrom and its iron power, both owned by the crystal.
class OffscreenView : public fixture::OffscreenView {
 protected:
  Atom& AddAtom(float x, float y, float z, bool dummy = false) {
    if (!mCrystal) {
      mCrystal = std::make_unique<Crystal>(4, 4, 4, kRightAngle, kRightAngle, kRightAngle, "P1");
      mIron = new ScatteringPowerAtom("Fe", "Fe", 1.0f);
      mCrystal->AddScatteringPower(mIron);
    }
    auto* atom = new Atom(x, y, z, dummy ? "D" : "Fe1", dummy ? nullptr : mIron);
    mCrystal->AddScatterer(atom);
    return *atom;
  }

  std::unique_ptr<Crystal> mCrystal;
  ScatteringPowerAtom* mIron = nullptr;
};

}  // namespace

TEST_F(OffscreenView, AtomIsASphereInThePowersColourAtItsPosition) {
  const Atom& atom = AddAtom(0.5f, 0.5f, 0.5f);
  // 4 Angstrom on 64 pixels: the atom at (2, 2, 2) Angstrom, radius 1.27 / 3 (7 pixels).
  LookAt(0, 4, 0, 4);
  Show([&] { atom.DrawIntoDisplayList(true); });
  ExpectColour(At(32, 32), 1, 0.5f, 0);  // iron is orange
  ExpectColour(At(36, 32), 1, 0.5f, 0);
  ExpectBlack(At(42, 32));
  ExpectBlack(At(2, 2));
  const long lit = CountLitPixels();
  EXPECT_GT(lit, 100);  // about pi 6.8^2
  EXPECT_LT(lit, 200);
}

TEST_F(OffscreenView, DummyAtomDrawsNothing) {
  const Atom& dummy = AddAtom(0.5f, 0.5f, 0.5f, true);
  LookAt(0, 4, 0, 4);
  Show([&] {
    dummy.DrawIntoDisplayList(true);
    dummy.DrawIntoDisplayList(false);
  });
  EXPECT_EQ(0, CountLitPixels());
}

TEST_F(OffscreenView, EnantiomerMirrorsXOnly) {
  const Atom& atom = AddAtom(0.5f, 0.75f, 0.5f);
  // x from -4 to 4 Angstrom, y from 0 to 8: 8 pixels per Angstrom.
  LookAt(-4, 4, 0, 8);
  Show([&] { atom.DrawIntoDisplayList(true, -0.1f, 1.1f, -0.1f, 1.1f, -0.1f, 1.1f, true); });
  ExpectColour(At(16, 24), 1, 0.5f, 0);  // (-2, 3)
  ExpectBlack(At(48, 24));               // (2, 3): where the atom itself would be
}

TEST_F(OffscreenView, SymmetricCopiesAreDrawnInsideTheLimitsOnly) {
  const Atom& atom = AddAtom(0.05f, 0.5f, 0.5f);
  // Two cells along x: copies at x = 0.05 and 1.05 (0.2 and 4.2 Angstrom).
  LookAt(-0.4f, 7.6f, -2, 6);
  Show([&] { atom.DrawIntoDisplayList(false); });
  ExpectColour(At(5, 32), 1, 0.5f, 0);
  ExpectColour(At(37, 32), 1, 0.5f, 0);

  LookAt(-0.4f, 7.6f, -2, 6);
  Show([&] { atom.DrawIntoDisplayList(false, -0.1f, 1.0f, -0.1f, 1.1f, -0.1f, 1.1f); });
  ExpectColour(At(5, 32), 1, 0.5f, 0);
  ExpectBlack(At(37, 32));
}
