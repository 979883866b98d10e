#ifndef QUILLMAR_OPTIM_RUNCONSOLE_H
#define QUILLMAR_OPTIM_RUNCONSOLE_H

#include <ostream>
#include <sstream>

namespace Quillmar {

// Where an optimiser's run prints: an output stream with a number format of its
// own, whose text reaches the standard output one whole piece at each flush
// (std::endl, std::flush). What the run's listings leave on it (FormatFloat
// leaves fixed notation and its precision) shapes the run's later lines, as on
// any stream, but two runs printing at the same time neither share their
// formats nor change the standard output's, and their lines do not cut into
// each other.
class RunConsole : private std::stringbuf, public std::ostream {
 public:
  RunConsole() : std::ostream(static_cast<std::stringbuf*>(this)) {}
  RunConsole(const RunConsole&) = delete;
  RunConsole& operator=(const RunConsole&) = delete;
  ~RunConsole() override { flush(); }

  // The stream's defaults again, as a fresh stream has them.
  void ResetFormat() { copyfmt(std::ios(nullptr)); }

 private:
  int sync() override;
};

}  // namespace Quillmar

#endif
