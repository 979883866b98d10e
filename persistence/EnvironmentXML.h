#ifndef QUILLMAR_PERSISTENCE_ENVIRONMENTXML_H
#define QUILLMAR_PERSISTENCE_ENVIRONMENTXML_H

#include <ostream>
#include <string>

namespace Quillmar {

// The whole document: every crystal, single-crystal data set, powder pattern
// and optimiser of the process, in that order, inside one "Quillmar" element.
//
// The document is first written to a temporary file beside the target, which
// replaces the target only once all of it was written and flushed: a save that
// fails leaves the previous file whole. A file that cannot be written raises
// QuillmarException naming it.
void SaveEnvironmentXML(const std::string& fileName);
// The same document, written to a stream.
void WriteEnvironmentXML(std::ostream& os);

// Reads a document and adds the objects it describes (nothing is replaced).
// An element that cannot be read raises QuillmarException naming it and its
// line; the objects completed before it stay, and the one it broke is removed
// with everything it created.
void LoadEnvironmentXML(const std::string& fileName);

// The crash save of the library exception and the optimiser's periodic saves of
// its best configuration both write the whole document: their hooks hold
// SaveEnvironmentXML from the start of every program linked with the library.
// This puts it back after a hook was replaced; calling it again does no harm.
void InstallEnvironmentSaveHooks();

}  // namespace Quillmar

#endif
