// Saving the whole document, safely: a temporary file beside the target takes
// the text and is renamed over the target only when everything was written.
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <locale>
#include <string>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

#include "crystal/Crystal.h"
#include "diffraction/DiffractionDataSingleCrystal.h"
#include "diffraction/PowderPattern.h"
#include "optim/MonteCarloObj.h"
#include "optim/OptimizationObj.h"
#include "persistence/EnvironmentXML.h"
#include "refinable/QuillmarException.h"
#include "refinable/XMLCrystTag.h"

namespace Quillmar {

namespace {

std::string DocumentDate() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char date[41];
  if (std::strftime(date, sizeof(date), "%Y-%m-%dT%H:%M:%S%Z", &utc) == 0) date[0] = '\0';
  return date;
}

template <class T>
void WriteRegistry(std::ostream& os, const ObjRegistry<T>& registry) {
  for (long i = 0; i < registry.GetNb(); ++i) registry.GetObj(i).XMLOutput(os, 1);
}

std::string DirectoryOf(const std::string& fileName) {
  const std::size_t slash = fileName.rfind('/');
  return slash == std::string::npos ? std::string(".") : fileName.substr(0, slash + 1);
}

// A new, empty file of our own beside the target, so that the rename that
// puts it in place never crosses file systems. Made by open() with the usual
// permissions (the user's umask applies), under a name no other save uses.
std::string CreateTemporaryBeside(const std::string& fileName) {
  static std::atomic<unsigned long> serial{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string temporary =
        fileName + ".saving-" + std::to_string(getpid()) + "-" + std::to_string(serial.fetch_add(1));
    const int descriptor = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor >= 0) {
      close(descriptor);
      return temporary;
    }
    if (errno != EEXIST) break;
  }
  throw QuillmarException("SaveEnvironmentXML(): cannot create a file in " + DirectoryOf(fileName) + " to save " +
                          fileName + ": " + std::strerror(errno));
}

void WriteAndFlush(const std::string& temporary, const std::string& fileName) {
  std::ofstream os(temporary, std::ios::out | std::ios::trunc);
  os.imbue(std::locale::classic());
  if (!os) throw QuillmarException("SaveEnvironmentXML(): cannot write the document " + fileName);
  WriteEnvironmentXML(os);
  os.flush();
  os.close();
  if (os.fail()) throw QuillmarException("SaveEnvironmentXML(): writing the document " + fileName + " failed");
}

long CountNamed(const ObjRegistry<RefinableObj>& registry, const RefinableObj& object) {
  long count = 0;
  for (long i = 0; i < registry.GetNb(); ++i)
    count += registry.GetObj(i).GetName() == object.GetName() &&
             registry.GetObj(i).GetClassName() == object.GetClassName();
  return count;
}

void WarnOfAmbiguousName(const std::string& what, const std::string& name) {
  (*UserMessageHook)("Two " + what + " are named \"" + name +
                     "\": when this document is loaded, references to that name bind to the later one");
}

// Objects refer to each other by name in a document (a phase or a data set to
// its crystal, an optimiser to what it optimises): a name two of them share
// cannot say which is meant, so the user is told before it matters.
void WarnOfAmbiguousReferences() {
  const ObjRegistry<Crystal>& crystals = *gCrystalRegistry;
  for (long i = 0; i < crystals.GetNb(); ++i)
    for (long j = 0; j < i; ++j)
      if (crystals.GetObj(i).GetName() == crystals.GetObj(j).GetName()) {
        WarnOfAmbiguousName("crystals", crystals.GetObj(i).GetName());
        break;
      }
  const ObjRegistry<RefinableObj>& all = *gRefinableObjRegistry;
  for (long o = 0; o < gOptimizationObjRegistry->GetNb(); ++o) {
    const OptimizationObj& optimizer = gOptimizationObjRegistry->GetObj(o);
    std::vector<const RefinableObj*> referenced;
    for (long i = 0; i < optimizer.GetRefinedObjRegistry().GetNb(); ++i)
      referenced.push_back(&optimizer.GetRefinedObjRegistry().GetObj(i));
    for (unsigned long i = 0; i < optimizer.GetNbCostFunction(); ++i) referenced.push_back(&optimizer.GetCostFunctionObj(i));
    for (const RefinableObj* object : referenced)
      if (CountNamed(all, *object) > 1)
        WarnOfAmbiguousName("objects of class " + object->GetClassName() + " that " + optimizer.GetName() + " refers to",
                            object->GetName());
  }
}

}  // namespace

void WriteEnvironmentXML(std::ostream& os) {
  // Nine significant digits give every float back exactly, so that a document
  // reloaded computes the same structure factors, patterns and costs.
  const std::streamsize precision = os.precision(9);
  WarnOfAmbiguousReferences();
  XMLCrystTag root("Quillmar");
  root.AddAttribute("Date", DocumentDate());
  os << root << std::endl;
  WriteRegistry(os, *gCrystalRegistry);
  WriteRegistry(os, *gDiffractionDataSingleCrystalRegistry);
  WriteRegistry(os, *gPowderPatternRegistry);
  WriteRegistry(os, *gOptimizationObjRegistry);
  root.SetIsEndTag(true);
  os << root;
  os.precision(precision);
}

void SaveEnvironmentXML(const std::string& fileName) {
  const std::string temporary = CreateTemporaryBeside(fileName);
  try {
    WriteAndFlush(temporary, fileName);
  } catch (...) {
    std::remove(temporary.c_str());
    throw;
  }
  if (std::rename(temporary.c_str(), fileName.c_str()) != 0) {
    const std::string reason = std::strerror(errno);
    std::remove(temporary.c_str());
    throw QuillmarException("SaveEnvironmentXML(): cannot replace " + fileName + ": " + reason);
  }
}

void InstallEnvironmentSaveHooks() {
  SetCrashSaveHook(&SaveEnvironmentXML);
  SetBestConfigSaveHook(&SaveEnvironmentXML);
}

}  // namespace Quillmar
