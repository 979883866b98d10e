#include <gtest/gtest.h>

#include <vector>

#include "refinable/RandomGenerator.h"

using namespace Quillmar;

TEST(RandomGeneratorTest, SameSeedGivesTheSameFifteenBitSequence) {
  auto draw = [](unsigned seed) {
    QuillmarSeedRandom(seed);
    std::vector<int> values(2000);
    for (int& v : values) v = QuillmarRand();
    return values;
  };
  const std::vector<int> first = draw(1234), second = draw(1234), other = draw(1235);
  EXPECT_EQ(first, second);
  EXPECT_NE(first, other);
  int largest = 0;
  for (int v : first) {
    EXPECT_GE(v, 0);
    EXPECT_LE(v, QUILLMAR_RAND_MAX);
    largest = std::max(largest, v);
  }
  EXPECT_GT(largest, 30000);  // the whole 15-bit range is used, and no more
}

TEST(RandomGeneratorTest, ClassicRecurrenceFromSeedOne) {
  // The C standard's example generator: the first values after seeding with 1.
  QuillmarSeedRandom(1);
  EXPECT_EQ(QuillmarRand(), 16838);
  EXPECT_EQ(QuillmarRand(), 5758);
  EXPECT_EQ(QuillmarRand(), 10113);
}

TEST(RandomGeneratorTest, UniformDrawCoversZeroToOne) {
  QuillmarSeedRandom(7);
  for (int i = 0; i < 1000; ++i) {
    const float u = QuillmarUniformRandom();
    EXPECT_GE(u, 0.0f);
    EXPECT_LE(u, 1.0f);
  }
  EXPECT_LT(SeedFromLocalClock(), 3600u);
}

TEST(RandomGeneratorTest, OnlyTheFirstRandomStartSeedsFromTheClock) {
  SeedRandomFromClockOnFirstRandomStart();
  QuillmarSeedRandom(99);
  const int expected = QuillmarRand();
  QuillmarSeedRandom(99);
  EXPECT_FALSE(SeedRandomFromClockOnFirstRandomStart());
  EXPECT_EQ(QuillmarRand(), expected);
}

// Each test runs in a process of its own, so the clock seeding is still due here.
TEST(RandomGeneratorTest, ASeedForARepeatableRunIsNotOverriddenByTheFirstRandomStart) {
  QuillmarSeedRandom(7);
  const int expected = QuillmarRand();
  QuillmarSeedRandomForRepeatableRun(7);
  EXPECT_FALSE(SeedRandomFromClockOnFirstRandomStart());
  EXPECT_EQ(QuillmarRand(), expected);
}
