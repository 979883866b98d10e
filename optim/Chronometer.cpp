/*
 * Start() gives both clocks the same origin, and Seconds() measures from it, letting the calendar
 * difference decide which clock answers. Both Print overloads get their figure from Seconds().
 */
#include "optim/Chronometer.h"

#include <atomic>
#include <iomanip>
#include <iostream>
#include <sstream>

namespace {
std::atomic<Chronometer::ElapsedTimeSource> gTestTimeSource{nullptr};
}  // namespace

void Chronometer::ReplaceElapsedTimeSourceForTests(ElapsedTimeSource source) { gTestTimeSource.store(source); }

void Chronometer::Start() {
  mStartClock = std::clock();
  mStopClock = mStartClock;
  mStartTime = std::time(nullptr);
  mStopTime = mStartTime;
}

double Chronometer::Seconds() {
  if (const ElapsedTimeSource source = gTestTimeSource.load(std::memory_order_relaxed)) return source();
  mStopClock = std::clock();
  mStopTime = std::time(nullptr);
  const double wallSeconds = std::difftime(mStopTime, mStartTime);
  // The test is strict: a calendar difference of 100 still returns processor time, while 101
  // returns 101.
  if (wallSeconds > 100) return wallSeconds;
  return static_cast<double>(mStopClock - mStartClock) / CLOCKS_PER_SEC;
}

void Chronometer::Print(std::ostream& os) {
  const std::ios::fmtflags flags = os.flags();
  const std::streamsize precision = os.precision();
  os << "Elapsed time : " << std::fixed << std::setprecision(2) << Seconds() << " s." << std::endl;
  os.flags(flags);
  os.precision(precision);
}

void Chronometer::Print() {
  // The line is formatted in a private stream, so std::fixed never reaches std::cout and the text
  // goes out in one insertion.
  std::ostringstream text;
  Print(text);
  std::cout << text.str() << std::flush;
}
