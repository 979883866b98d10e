// The window list that carries pulls and pushes down a window tree, and the
// one pending field edit.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "GuiTestSupport.h"
#include "gui/WXCrystObjBasic.h"

namespace {

using Quillmar::WXCrystObjBasic;
using Quillmar::WXCrystObjBasicList;

// A window that only records when it is pulled and pushed.
class CountingWindow : public WXCrystObjBasic {
 public:
  // The log is kept by reference and must outlive every pull and push. Tags have to be nonzero,
  // because the sign alone tells a push from a pull.
  CountingWindow(wxWindow* parent, std::vector<int>& log, int tag) : WXCrystObjBasic(parent), mLog(log), mTag(tag) {}
  void PullFromModel() override { mLog.push_back(mTag); }
  void PushToControls() override { mLog.push_back(-mTag); }

 private:
  std::vector<int>& mLog;
  int mTag;
};

class WindowListTest : public ::testing::Test {
 protected:
  // The frame's page is the parent, so wxWidgets deletes these windows with it and the tests need
  // no delete.
  CountingWindow* MakeWindow(int tag) { return new CountingWindow(frame.Page(), log, tag); }
  guitest::TestFrame frame;
  std::vector<int> log;
};

TEST_F(WindowListTest, GrowsBySixteenBeyondThirtyTwoAndKeepsOrder) {
  WXCrystObjBasicList list;
  EXPECT_EQ(list.GetCapacity(), 32u);
  std::vector<CountingWindow*> windows;
  // The 33rd window is the first that does not fit in 32 places, so the capacity grows once, to
  // 48.
  for (int i = 1; i <= 33; ++i) {
    windows.push_back(MakeWindow(i));
    list.Add(windows.back());
  }
  EXPECT_EQ(list.GetNb(), 33u);
  EXPECT_EQ(list.GetCapacity(), 48u);
  for (unsigned long i = 0; i < 33; ++i) EXPECT_EQ(list.Get(i), windows[i]);
  list.PullAll();
  list.PushAll();
  // 33 pulls and then 33 pushes: the log reads 1 to 33, then -1 to -33.
  ASSERT_EQ(log.size(), 66u);
  for (int i = 0; i < 33; ++i) {
    EXPECT_EQ(log[i], i + 1);
    EXPECT_EQ(log[33 + i], -(i + 1));
  }
}

TEST_F(WindowListTest, RemovalMovesTheLastIntoTheGap) {
  WXCrystObjBasicList list;
  CountingWindow* a = MakeWindow(1);
  CountingWindow* b = MakeWindow(2);
  CountingWindow* c = MakeWindow(3);
  for (auto* window : {a, b, c}) list.Add(window);
  // The list a, b, c becomes c, b, so order is not kept on removal. Removing b, by then the last,
  // leaves no gap to fill.
  list.Remove(a);
  ASSERT_EQ(list.GetNb(), 2u);
  EXPECT_EQ(list.Get(0), c);
  EXPECT_EQ(list.Get(1), b);
  list.Remove(b);
  ASSERT_EQ(list.GetNb(), 1u);
  EXPECT_EQ(list.Get(0), c);
}

TEST_F(WindowListTest, OutOfRangeAndUnknownWindowsAreReported) {
  WXCrystObjBasicList list;
  CountingWindow* held = MakeWindow(1);
  CountingWindow* stranger = MakeWindow(2);
  list.Add(held);
  testing::internal::CaptureStdout();
  // Index 1 is the first one past a list of one. Get prints and throws an int, while Remove below
  // only prints.
  EXPECT_THROW(list.Get(1), int);
  list.Remove(stranger);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("WXCrystObjBasicList::Get(i): i out of range !\n"), std::string::npos);
  EXPECT_NE(out.find("is not in this list"), std::string::npos);
  EXPECT_NE(out.find("  0: "), std::string::npos) << out;
  ASSERT_EQ(list.GetNb(), 1u);
  EXPECT_EQ(list.Get(0), held);
}

TEST_F(WindowListTest, ADestroyedWindowLeavesEveryListHoldingIt) {
  WXCrystObjBasicList first;
  WXCrystObjBasicList second;
  CountingWindow* doomed = MakeWindow(1);
  CountingWindow* kept = MakeWindow(2);
  first.Add(doomed);
  first.Add(kept);
  second.Add(doomed);
  // wxWidgets deletes a child window at once on Destroy, so both lists must have dropped it by the
  // next line, with no events processed in between.
  doomed->Destroy();
  ASSERT_EQ(first.GetNb(), 1u);
  EXPECT_EQ(first.Get(0), kept);
  EXPECT_EQ(second.GetNb(), 0u);
  first.PullAll();
  second.PullAll();
  // Only the kept window logs its pull; a stale entry would have been called after its deletion.
  EXPECT_EQ(log, std::vector<int>{2});
}

TEST_F(WindowListTest, AListThatDiesFirstIsForgottenByItsWindows) {
  // Created outside the block so that it outlives the list that holds it.
  CountingWindow* window = MakeWindow(1);
  {
    WXCrystObjBasicList list;
    list.Add(window);
  }
  // Would touch the dead list if the window still thought it was held.
  window->Destroy();
  SUCCEED();
}

}  // namespace
