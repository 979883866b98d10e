#ifndef QUILLMAR_TESTS_CAPTUREDOUTPUT_H
#define QUILLMAR_TESTS_CAPTUREDOUTPUT_H

#include <iostream>
#include <sstream>
#include <string>

namespace testsupport {

// Runs `call` with standard output (space-group changes, table builds and
// listings talk to the user) kept apart, and given in `output` when asked.
// Listings leave their number format on the stream; it is restored too, so
// that later tests read the stream's defaults. Also when `call` throws.
template <class Call>
void WithStandardOutputCaptured(const Call& call, std::string* output = nullptr) {
  std::ostringstream sink;
  std::ios format(nullptr);
  format.copyfmt(std::cout);
  std::streambuf* const previous = std::cout.rdbuf(sink.rdbuf());
  const auto restore = [&] {
    std::cout.rdbuf(previous);
    std::cout.copyfmt(format);
    if (output != nullptr) *output = sink.str();
  };
  try {
    call();
  } catch (...) {
    restore();
    throw;
  }
  restore();
}

}  // namespace testsupport

#endif
