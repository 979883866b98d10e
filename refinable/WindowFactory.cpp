/*
 * Keeps the installed factory in an atomic pointer that any thread can fetch; nothing here deletes
 * it.
 */
#include "refinable/WindowFactory.h"

#include <atomic>

namespace Quillmar {

namespace {
std::atomic<WindowFactory*> gWindowFactory{nullptr};
}

void InstallWindowFactory(WindowFactory* factory) { gWindowFactory.store(factory); }

WindowFactory* GetWindowFactory() { return gWindowFactory.load(); }

}  // namespace Quillmar
