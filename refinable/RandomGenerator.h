#ifndef QUILLMAR_REFINABLE_RANDOMGENERATOR_H
#define QUILLMAR_REFINABLE_RANDOMGENERATOR_H

namespace Quillmar {

// The one pseudo-random generator of the process: every draw of the system comes
// from it. It yields integers from 0 to QUILLMAR_RAND_MAX (15 bits), the range of
// the classic C library generator, with that generator's recurrence, so that a
// given seed always gives the same run. It is safe to call from two threads.
constexpr int QUILLMAR_RAND_MAX = 32767;

int QuillmarRand();
void QuillmarSeedRandom(unsigned int seed);

// A uniform number in [0, 1], both ends possible: the drawn value / 32767.
float QuillmarUniformRandom();

// The seed taken from the local time: minute * 60 + second, 0 to 3599.
unsigned int SeedFromLocalClock();
void QuillmarSeedRandomFromClock();

// The seeding mark: set when the program starts, cleared by the first random
// start of any object, which seeds from the clock; never set again.
// Returns true (and seeds) only for the first caller.
bool SeedRandomFromClockOnFirstRandomStart();

// A run that a user can repeat: spends the one-off clock seeding of the first
// random start, then seeds with `seed`, so that the clock never overrides it.
// (A Monte-Carlo optimiser built afterwards still seeds from the clock.)
void QuillmarSeedRandomForRepeatableRun(unsigned int seed);

// For tests of the rules that draw (the Metropolis test, exchanges of worlds):
// until RestoreRandomDrawSource(), every QuillmarRand() returns what `source`
// returns (it must stay within 0 .. QUILLMAR_RAND_MAX) and the recurrence
// stands still.
using RandomDrawSource = int (*)();
void ReplaceRandomDrawSourceForTests(RandomDrawSource source);
void RestoreRandomDrawSource();

}  // namespace Quillmar

#endif
