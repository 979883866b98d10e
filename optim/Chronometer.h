#ifndef QUILLMAR_OPTIM_CHRONOMETER_H
#define QUILLMAR_OPTIM_CHRONOMETER_H

#include <ctime>
#include <iosfwd>

// The elapsed-time meter of an optimisation run. Short runs are timed on the
// processor clock, which resolves far below a second; beyond 100 s the calendar
// clock takes over, since the processor clock wraps and counts the process's
// processor time rather than the time that passed.
class Chronometer {
 public:
  Chronometer() { Start(); }
  void Start();
  // Takes a new reading of both clocks.
  double Seconds();
  // "Elapsed time : " and Seconds() with two decimals, then " s." and an end of
  // line; the notation and precision of the stream are left as they were.
  void Print(std::ostream& os);
  // The same on the standard output, whose settings are never touched: another
  // thread printing at the same time keeps its own.
  void Print();

  // For tests of what depends on the time a run takes (the periodic saves):
  // until it is given null, every Seconds() returns what `source` returns.
  using ElapsedTimeSource = double (*)();
  static void ReplaceElapsedTimeSourceForTests(ElapsedTimeSource source);

 private:
  std::clock_t mStartClock = 0;
  std::clock_t mStopClock = 0;
  std::time_t mStartTime = 0;
  std::time_t mStopTime = 0;
};

#endif
