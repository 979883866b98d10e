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

// The whole-document save, defined by the persistence layer of this library.
// It is named here, as the first target of the crash-save hook and of the
// optimiser's periodic-save hook, so that every program that can raise the
// exception or run an optimiser links it: the saves need no set-up.
void SaveEnvironmentXML(const std::string& fileName);

// The crash save goes through this hook, which holds SaveEnvironmentXML from
// the start; with a null hook the exception only prints its banner. The hook
// receives the file name ("Quillmar" + UTC time + ".xml") and may throw.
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
