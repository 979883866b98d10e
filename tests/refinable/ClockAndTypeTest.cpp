/*
 * Checks the order of clocks and the ancestry of parameter types. Clicking a clock gives it the
 * next value of one master counter shared by all clocks and threads, held as a high and a low
 * word, so comparing two clocks tells which was clicked later. Since that counter is shared, the
 * test that moves it to the wrap has to come after the others.
 */
#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

#include "refinable/RefParType.h"
#include "refinable/RefinableObjClock.h"

using namespace Quillmar;

TEST(RefinableObjClockTest, DefaultAndResetClocksAreOlderThanAnyClickedClock) {
  RefinableObjClock fresh, reset, clicked;
  // Clicked first, so that Reset has a value to undo.
  reset.Click();
  reset.Reset();
  clicked.Click();
  // Neither older nor newer is how these tests express that two clocks are equal.
  EXPECT_FALSE(fresh > reset);
  EXPECT_FALSE(fresh < reset);
  EXPECT_TRUE(reset < clicked);
  EXPECT_TRUE(fresh < clicked);
}

TEST(RefinableObjClockTest, ALaterClickOfAnotherClockIsNewer) {
  RefinableObjClock first, second;
  first.Click();
  second.Click();
  EXPECT_TRUE(second > first);
  EXPECT_TRUE(first < second);
  RefinableObjClock copy = second;  // a result records its input's clock by copy
  EXPECT_FALSE(copy < second);
  EXPECT_FALSE(copy > second);
}

TEST(RefinableObjClockTest, TwoThreadsNeverObtainTheSameValue) {
  constexpr int kClicks = 20000;
  std::vector<std::uint64_t> a(kClicks), b(kClicks);
  auto clicker = [](std::vector<std::uint64_t>& values) {
    RefinableObjClock clock;
    for (auto& value : values) {
      clock.Click();
      // Both words are joined into one 64-bit number so that equal low words under different high
      // words stay distinct. The cast precedes the shift because shifting a 32-bit value by 32 is
      // undefined.
      value = (static_cast<std::uint64_t>(clock.GetHigh()) << 32) | clock.GetLow();
    }
  };
  // Each thread fills its own presized vector, so the master counter is all they share. The
  // vectors are read only after both joins.
  std::thread t1(clicker, std::ref(a)), t2(clicker, std::ref(b));
  t1.join();
  t2.join();
  std::set<std::uint64_t> all(a.begin(), a.end());
  all.insert(b.begin(), b.end());
  // A set drops duplicates, so only 40000 distinct values give this size.
  EXPECT_EQ(all.size(), 2u * kClicks);
}

// Run last in this program's clock tests: it moves the master counter to the wrap.
TEST(RefinableObjClockTest, ZZ_LowWordWrapsIntoTheHighWord) {
  RefinableObjClock::AdvanceMasterCounterTo(0, 0xFFFFFFFEu);
  RefinableObjClock beforeWrap, afterWrap;
  beforeWrap.Click();
  EXPECT_EQ(beforeWrap.GetHigh(), 0u);
  EXPECT_EQ(beforeWrap.GetLow(), 0xFFFFFFFFu);
  afterWrap.Click();
  EXPECT_EQ(afterWrap.GetHigh(), 1u);
  EXPECT_EQ(afterWrap.GetLow(), 0u);
  // Comparing low words alone would reverse this order, as 0 is less than 0xFFFFFFFF; the high
  // word must decide first.
  EXPECT_TRUE(afterWrap > beforeWrap);
  EXPECT_TRUE(beforeWrap < afterWrap);
}

TEST(RefParTypeTest, DescendsFromItselfAndItsAncestorsOnly) {
  const RefParType* root = gpRefParTypeQuillmar;
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->GetName(), "Quillmar++");
  EXPECT_EQ(root->GetParent(), nullptr);
  RefParType crystal(root, "Crystal");
  RefParType cell(&crystal, "Unit Cell");
  RefParType length(&cell, "Length");
  RefParType sibling(&crystal, "Scatterer");

  EXPECT_TRUE(length.IsDescendantFromOrSameAs(&length));
  EXPECT_TRUE(length.IsDescendantFromOrSameAs(&cell));
  EXPECT_TRUE(length.IsDescendantFromOrSameAs(gpRefParTypeQuillmar));
  // A common parent does not make one type a descendant of the other.
  EXPECT_FALSE(cell.IsDescendantFromOrSameAs(&sibling));
  EXPECT_FALSE(cell.IsDescendantFromOrSameAs(&length));
}
