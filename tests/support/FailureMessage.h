#ifndef QUILLMAR_TESTS_FAILUREMESSAGE_H
#define QUILLMAR_TESTS_FAILUREMESSAGE_H

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "refinable/QuillmarException.h"

// Runs an operation that must raise QuillmarException and returns the message
// the exception printed (the exception itself carries none).
inline std::string FailureMessage(const std::function<void()>& operation) {
  testing::internal::CaptureStdout();
  bool refused = false;
  try {
    operation();
  } catch (const Quillmar::QuillmarException&) {
    refused = true;
  }
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(refused) << "the operation returned instead of raising QuillmarException";
  const std::string marker = "  Message: ";
  const std::size_t start = printed.find(marker);
  if (start == std::string::npos) return printed;
  return printed.substr(start + marker.size(), printed.find('\n', start) - start - marker.size());
}

#endif
