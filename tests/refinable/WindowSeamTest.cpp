/*
 * Drives refinable objects, parameters, options and registries with fake display windows that
 * write each call to a log, and checks what is logged. Most tests open with a fake::ScopedFactory,
 * declared before the model objects; it is therefore destroyed after them, and entries written by
 * their destructors still find the log alive. The first test runs with no factory, and the last
 * one gives an object its window by hand.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "FakeWindows.h"
#include "refinable/RefinableObj.h"

using namespace Quillmar;

namespace {

// Matches a whole entry anywhere in the log, so it proves that a call was made but not when.
bool Logged(const std::vector<std::string>& log, const std::string& entry) {
  return std::find(log.begin(), log.end(), entry) != log.end();
}

class Part : public RefinableObj {
 public:
  explicit Part(const std::string& name) {
    SetName(name);
    RefinablePar par("x", &mX, 0, 1, gpRefParTypeQuillmar);
    par.AssignClock(mClockMaster);
    AddPar(par);
  }
  float mX = 0;
};

}  // namespace

TEST(WindowSeamTest, WithoutAFactoryNoWindowIsEverMade) {
  // Everything below relies on there being no factory, so one left installed ends the test here.
  ASSERT_EQ(GetWindowFactory(), nullptr);
  Part part("p");
  EXPECT_EQ(part.WXCreate(nullptr), nullptr);
  EXPECT_EQ(part.WXGet(), nullptr);
  // These three calls carry no expectation: they pass by returning although the object has no
  // window.
  part.UpdateDisplay();
  part.BeginOptimization();
  part.EndOptimization();
  ObjRegistry<RefinableObj> registry("r");
  EXPECT_EQ(registry.WXCreate(nullptr), nullptr);
  registry.Register(part);
  EXPECT_EQ(part.WXGet(), nullptr);
}

TEST(WindowSeamTest, DisplayUpdatePullsAndARunDisablesThenEnablesTheTree) {
  fake::ScopedFactory windows;
  auto& log = windows.factory.log;
  Part parent("parent"), child("child");
  parent.AddSubRefObj(child);
  parent.WXCreate(nullptr);
  child.WXCreate(nullptr);

  parent.UpdateDisplay();
  EXPECT_EQ(log.back(), "pull parent");
  parent.BeginOptimization(true);
  EXPECT_TRUE(Logged(log, "disable parent"));
  EXPECT_TRUE(Logged(log, "disable child"));
  EXPECT_TRUE(child.IsBeingRefined());
  // Emptied so that the comparison below sees just what the end of the run writes: both pulls come
  // before the first enable, and the child is enabled before its parent.
  log.clear();
  parent.EndOptimization();
  EXPECT_EQ(log, (std::vector<std::string>{"pull parent", "pull child", "enable child", "enable parent"}));
  EXPECT_FALSE(child.IsBeingRefined());
}

TEST(WindowSeamTest, ADestroyedObjectOrParameterDestroysItsWindow) {
  fake::ScopedFactory windows;
  auto& log = windows.factory.log;
  {
    Part part("gone");
    part.WXCreate(nullptr);
    part.GetPar(0).WXCreate(nullptr);
  }
  EXPECT_TRUE(Logged(log, "destroy gone"));
  EXPECT_TRUE(Logged(log, "destroy field x"));
}

TEST(WindowSeamTest, RegistryWindowFollowsEveryChangeOfMembership) {
  fake::ScopedFactory windows;
  auto& log = windows.factory.log;
  Part a("A"), b("B"), c("C");
  ObjRegistry<RefinableObj> registry("Crystals");
  registry.Register(a);
  // Made between the first and second registration, so A takes the path for existing members while
  // B and C take the one for late arrivals.
  registry.WXCreate(nullptr);
  EXPECT_TRUE(Logged(log, "add to registry Crystals: A")) << "existing members get windows";
  registry.Register(b);
  registry.Register(c);
  EXPECT_TRUE(Logged(log, "add to registry Crystals: B"));
  EXPECT_TRUE(Logged(log, "add to registry Crystals: C"));
  registry.DeRegister(b);
  EXPECT_TRUE(Logged(log, "remove from registry Crystals: B"));
  // b is still alive here, so a pointer kept to the destroyed window would dangle.
  EXPECT_EQ(b.WXGet(), nullptr) << "the registry window destroyed it and the object was told";
  registry.DeRegisterAll();
  EXPECT_TRUE(Logged(log, "remove from registry Crystals: A"));
  EXPECT_TRUE(Logged(log, "remove from registry Crystals: C"));
  EXPECT_EQ(a.WXGet(), nullptr);
}

TEST(WindowSeamTest, OptionsGetTheirFieldsInTheOptionRegistryWindow) {
  fake::ScopedFactory windows;
  static const std::string name = "Mode";
  static const std::string choices[] = {"A", "B"};
  RefObjOpt option;
  option.Init(2, &name, choices);
  ObjRegistry<RefObjOpt> options;
  options.WXCreate(nullptr);
  options.Register(option);
  EXPECT_NE(option.WXGet(), nullptr);
  EXPECT_TRUE(Logged(windows.factory.log, "create option Mode"));
  options.WXDelete();
}

namespace {

// A member that is also a sub-object, as a pattern's radiation is. The window
// pulls from the member while it lives, so it must be gone before the member.
class Member : public RefinableObj {
 public:
  Member() { SetName("member"); }
  ~Member() override { alive = false; }
  bool alive = true;
};

class OwnerWindow : public fake::Window {
 public:
  OwnerWindow(std::vector<std::string>& log, const Member& member) : fake::Window(log, "owner", nullptr), mMember(member) {}
  void DestroyFromModel() override {
    EXPECT_TRUE(mMember.alive) << "window destroyed after the member died";
    fake::Window::DestroyFromModel();
  }

 private:
  const Member& mMember;
};

class Owner : public RefinableObj {
 public:
  explicit Owner(std::vector<std::string>& log) {
    AddSubRefObj(mMember);
    mMember.RegisterClient(*this);
    mpWXCrystObj = new OwnerWindow(log, mMember);
  }
  // Destruction runs this body, then mMember's destructor, then ~RefinableObj. The base class
  // would come too late to let go of the member or its window, so both have to be dealt with here.
  ~Owner() override { ReleaseMemberSubObjects({&mMember}); }
  Member mMember;
};

}  // namespace

TEST(WindowSeamTest, MembersThatAreSubObjectsAreReleasedBeforeTheyDie) {
  std::vector<std::string> log;
  auto owner = std::make_unique<Owner>(log);
  EXPECT_EQ(owner->GetSubObjRegistry().GetNb(), 1);
  owner.reset();  // under the address sanitizer a late touch of the member fails here
  EXPECT_EQ(log.back(), "destroy owner");
}
