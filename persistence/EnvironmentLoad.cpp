// Loading a whole document: each top-level element becomes a new object, read
// by that object's own XML reader. An element that fails takes its object with
// it, so that nothing half-built stays registered.
#include <fstream>
#include <locale>
#include <memory>
#include <string>

#include "crystal/Crystal.h"
#include "diffraction/DiffractionDataSingleCrystal.h"
#include "diffraction/PowderPattern.h"
#include "optim/MonteCarloObj.h"
#include "persistence/EnvironmentXML.h"
#include "refinable/QuillmarException.h"
#include "refinable/XMLCrystTag.h"
#include "refinable/XMLReading.h"

namespace Quillmar {

namespace {

// A new, registered object for a top-level element: a model object or an
// optimiser (which is not a refinable object). Empty for an element that a
// document may hold but this program does not know.
struct TopLevelObject {
  std::unique_ptr<RefinableObj> model;
  std::unique_ptr<OptimizationObj> optimizer;

  explicit operator bool() const { return model || optimizer; }
  void XMLInput(std::istream& is, const XMLCrystTag& tag) {
    if (model) model->XMLInput(is, tag);
    if (optimizer) optimizer->XMLInput(is, tag);
  }
  // Registered by its constructor, the object now belongs to the process.
  void Keep() {
    model.release();
    optimizer.release();
  }
};

TopLevelObject MakeTopLevelObject(const std::string& name) {
  TopLevelObject object;
  if (name == "Crystal") object.model = std::make_unique<Crystal>();
  if (name == "PowderPattern") object.model = std::make_unique<PowderPattern>();
  if (name == "DiffractionDataSingleCrystal") object.model = std::make_unique<DiffractionDataSingleCrystal>();
  if (name == "GlobalOptimObj") object.optimizer = std::make_unique<MonteCarloObj>("");
  return object;
}

// Skips tags up to and including the opening tag of the root element; false
// when the input ends first.
bool FindRoot(std::istream& is) {
  XMLCrystTag tag;
  for (;;) {
    is >> tag;
    if (!is) return false;
    if (tag.GetName() == "Quillmar" && !tag.IsEndTag()) return true;
  }
}

}  // namespace

void LoadEnvironmentXML(const std::string& fileName) {
  std::ifstream is(fileName);
  is.imbue(std::locale::classic());
  if (!is) throw QuillmarException("LoadEnvironmentXML(): cannot open the document " + fileName);
  if (!FindRoot(is)) return;
  // References bind to objects this document creates, never to older ones
  // that happen to share a name.
  XMLDocumentScope scope;
  scope.Restrict(*gCrystalRegistry);
  scope.Restrict(*gRefinableObjRegistry);
  for (;;) {
    is >> std::ws;  // so that the position is that of the tag itself
    const std::streamoff start = is.tellg();
    XMLCrystTag tag;
    is >> tag;
    if (!is) return;
    if (tag.IsEndTag()) continue;
    TopLevelObject object = MakeTopLevelObject(tag.GetName());
    if (!object) continue;
    try {
      object.XMLInput(is, tag);
    } catch (...) {
      // The object that failed goes whole, with all it created; its own error
      // has been reported. Say which element of which file it was.
      object = TopLevelObject();
      is.clear();
      is.seekg(start);
      throw QuillmarException("LoadEnvironmentXML(): " + fileName + ": the element <" + tag.GetName() +
                              "> that begins on line " + std::to_string(XMLLineOf(is)) +
                              " could not be read; the objects read before it are kept");
    }
    object.Keep();
  }
}

}  // namespace Quillmar
