#ifndef QUILLMAR_REFINABLE_QUILLMAREXCEPTION_H
#define QUILLMAR_REFINABLE_QUILLMAREXCEPTION_H

#include <string>

namespace Quillmar {

// The library's exception. It carries nothing: making one reports the error on
// standard output and saves every object to a dated crash-save document, so
// that an error loses no work. The creator throws it by value afterwards.
class QuillmarException {
 public:
  explicit QuillmarException(const std::string& message);
};

// The crash save is written by the persistence layer, which installs this hook;
// with no hook installed the exception only prints its banner. The hook receives
// the file name ("Quillmar" + UTC time + ".xml") and may throw.
using CrashSaveFunction = void (*)(const std::string& fileName);
void SetCrashSaveHook(CrashSaveFunction hook);
CrashSaveFunction GetCrashSaveHook();

// "Quillmar" followed by the UTC time as %Y-%m-%d_%H-%M-%S and ".xml".
std::string CrashSaveFileName();

// Short texts for the user. The default prints them on standard output; the
// application points the hook at its status bar once, at start-up.
using UserMessageFunction = void (*)(const std::string& text);
void PrintUserMessage(const std::string& text);
extern UserMessageFunction UserMessageHook;

}  // namespace Quillmar

#endif
