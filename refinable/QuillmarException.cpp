#include "refinable/QuillmarException.h"

#include <atomic>
#include <ctime>
#include <iostream>

namespace Quillmar {

namespace {

std::atomic<CrashSaveFunction> gCrashSaveHook{&SaveEnvironmentXML};

// Set while this thread's exception is writing its crash save: an exception
// raised inside that save must not start a second one. Two threads that raise
// at once each save on their own.
thread_local bool tCrashSaveUnderWay = false;

void MakeCrashSave() {
  const CrashSaveFunction hook = gCrashSaveHook.load();
  if (hook == nullptr || tCrashSaveUnderWay) return;
  tCrashSaveUnderWay = true;
  const std::string fileName = CrashSaveFileName();
  std::cout << "Attempting to save Quillmar++ environment to file:" << fileName << std::endl;
  try {
    hook(fileName);
  } catch (...) {
    std::cout << "Sorry, failed to save Quillmar++ environment" << std::endl;
  }
  tCrashSaveUnderWay = false;
}

}  // namespace

QuillmarException::QuillmarException(const std::string& message) {
  try {
    std::cout << "Tendrim ++ exception thrown!!" << std::endl;
    std::cout << "  Message: " << message << std::endl;
    MakeCrashSave();
  } catch (...) {
    // Reporting an error must never raise another one.
  }
}

void SetCrashSaveHook(CrashSaveFunction hook) { gCrashSaveHook.store(hook); }

CrashSaveFunction GetCrashSaveHook() { return gCrashSaveHook.load(); }

std::string CrashSaveFileName() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char stamp[64];
  std::strftime(stamp, sizeof(stamp), "%Y-%m-%d_%H-%M-%S", &utc);
  return std::string("Quillmar") + stamp + ".xml";
}

void PrintUserMessage(const std::string& text) { std::cout << text << std::endl; }

UserMessageFunction UserMessageHook = &PrintUserMessage;

}  // namespace Quillmar
