/*
 * Checks how ObjRegistry stores, finds, drops and destroys the objects it refers to, with small
 * named objects as content. The registry holds references, so the objects live on the stack or in
 * the test's own vector, except where DeleteAll is to destroy heap objects. The stored order is
 * read back by index, and the error listings through captured standard output. A global destructor
 * count shows which call really destroyed something, so the test that reads it sets it to zero
 * first.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "FakeWindows.h"
#include "refinable/ObjRegistry.h"
#include "refinable/RefinableObj.h"

using namespace Quillmar;

namespace {

int gDestroyed = 0;

class Named : public RefinableObj {
 public:
  // The class name is chosen per object, so one C++ type can play several classes in a search by
  // name and class.
  explicit Named(const std::string& name, const std::string& className = "Named") : mClass(className) {
    SetName(name);
  }
  ~Named() override { ++gDestroyed; }
  const std::string& GetClassName() const override { return mClass; }

 private:
  std::string mClass;
};

std::vector<std::string> Names(const ObjRegistry<RefinableObj>& registry) {
  std::vector<std::string> names;
  for (long i = 0; i < registry.GetNb(); ++i) names.push_back(registry.GetObj(i).GetName());
  return names;
}

}  // namespace

TEST(ObjRegistryTest, GrowsByThirtyTwoKeepingTheOrder) {
  ObjRegistry<RefinableObj> registry("test");
  EXPECT_EQ(registry.GetCapacity(), 0);
  std::vector<std::unique_ptr<Named>> objects;
  for (int i = 0; i < 33; ++i) {
    objects.push_back(std::make_unique<Named>("o" + std::to_string(i)));
    registry.Register(*objects.back());
    if (i == 0) {
      EXPECT_EQ(registry.GetCapacity(), 32);
    }
  }
  EXPECT_EQ(registry.GetCapacity(), 64);
  // Comparing addresses shows that growth kept references to the very same objects, in order, and
  // made no copies.
  for (int i = 0; i < 33; ++i) EXPECT_EQ(&registry.GetObj(i), objects[i].get());
}

TEST(ObjRegistryTest, RemovalMovesTheLastObjectIntoTheGap) {
  Named a("A"), b("B"), c("C");
  ObjRegistry<RefinableObj> registry("test");
  for (Named* o : {&a, &b, &c}) registry.Register(*o);
  // From A, B, C, removing A at index 0 puts C there and gives C, B. An index kept from before a
  // DeRegister may therefore name another object.
  registry.DeRegister(a);
  EXPECT_EQ(Names(registry), (std::vector<std::string>{"C", "B"}));
  registry.DeRegister(b);
  EXPECT_EQ(Names(registry), (std::vector<std::string>{"C"}));
  registry.DeRegister(a);  // not registered: nothing happens
  EXPECT_EQ(registry.GetNb(), 1);
}

TEST(ObjRegistryTest, FindByNameReturnsTheLastRegisteredOfThatName) {
  Named first("Zn"), other("O"), second("Zn", "Other");
  ObjRegistry<RefinableObj> registry("test");
  for (Named* o : {&first, &other, &second}) registry.Register(*o);
  // Zn sits at 0 and 2. The name alone gives 2; adding the class Named rules out the later one and
  // gives 0.
  EXPECT_EQ(registry.Find("Zn"), 2);
  EXPECT_EQ(registry.Find("Zn", "Named"), 0);
  EXPECT_EQ(&registry.GetObj("O"), &other);
  EXPECT_EQ(registry.Find(second), 2);
}

TEST(ObjRegistryTest, MissingNameIsReportedWithTheListing) {
  Named zn("Zn");
  ObjRegistry<RefinableObj> registry("Atoms");
  registry.Register(zn);
  testing::internal::CaptureStdout();
  EXPECT_THROW(registry.Find("Cu"), QuillmarException);
  const std::string out = testing::internal::GetCapturedStdout();
  // The exception prints more after the listing, so only the part before that is compared exactly.
  EXPECT_EQ(out.substr(0, out.find("Tendrim")),
            "ObjRegistry<T>::Find(Cu): Not found !!\nAtoms :1 object registered:\n0(Zn)\n");
  EXPECT_NE(out.find("  Message: ObjRegistry<T>::Find(Cu): Not found !!\n"), std::string::npos);

  testing::internal::CaptureStdout();
  // With true as third argument a miss returns -1 instead of throwing, but the listing is still
  // printed. The registered Zn does not match because its class is Named.
  EXPECT_EQ(registry.Find("Zn", "Crystal", true), -1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "ObjRegistry<T>::Find(Zn,Crystal): Not found !!\nAtoms :1 object registered:\n0(Zn)\n");
  testing::internal::CaptureStdout();
  EXPECT_THROW(registry.Find("Zn", "Crystal"), QuillmarException);
  testing::internal::GetCapturedStdout();
}

TEST(ObjRegistryTest, RegisteringTwiceNeitherClicksNorMakesASecondWindow) {
  fake::ScopedFactory windows;
  Named a("A");
  ObjRegistry<RefinableObj> registry("test");
  registry.WXCreate(nullptr);
  registry.Register(a);
  // Clock and log size are taken after the first registration, so the checks below see the effect
  // of the second one alone.
  const RefinableObjClock after = registry.GetRegistryClock();
  const auto logSize = windows.factory.log.size();
  registry.Register(a);
  EXPECT_FALSE(registry.GetRegistryClock() > after);
  EXPECT_EQ(windows.factory.log.size(), logSize);
  EXPECT_EQ(registry.GetNb(), 1);
  registry.DeRegister(a);
}

TEST(ObjRegistryTest, DeRegisterAllKeepsObjectsAliveAndDeleteAllDestroysEachOnce) {
  gDestroyed = 0;
  Named kept("kept");
  ObjRegistry<RefinableObj> registry("test");
  registry.Register(kept);
  registry.DeRegisterAll();
  EXPECT_EQ(registry.GetNb(), 0);
  EXPECT_EQ(gDestroyed, 0);

  // Nothing else owns these three, so DeleteAll may destroy them. The stack object had to leave
  // the registry first, or it would be deleted too.
  for (int i = 0; i < 3; ++i) registry.Register(*new Named("owned" + std::to_string(i)));
  const RefinableObjClock before = registry.GetRegistryClock();
  registry.DeleteAll();
  EXPECT_EQ(gDestroyed, 3);
  EXPECT_EQ(registry.GetNb(), 0);
  EXPECT_TRUE(registry.GetRegistryClock() > before);
}

TEST(ObjRegistryTest, PrintListsNameCountAndObjects) {
  Named a("A"), b("B");
  ObjRegistry<RefinableObj> registry("Crystals");
  registry.Register(a);
  registry.Register(b);
  testing::internal::CaptureStdout();
  registry.Print();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Crystals :2 object registered:\n0(A)\n1(B)\n");
}
