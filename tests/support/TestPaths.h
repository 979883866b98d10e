#ifndef QUILLMAR_TESTS_TESTPATHS_H
#define QUILLMAR_TESTS_TESTPATHS_H

#include <string>

// Test programs run from a scratch directory, so files of the project and the
// shared real-data folder are reached through absolute paths fixed at build time.
inline std::string RealDataFile(const std::string& name) { return std::string(QUILLMAR_REALDATA_DIR) + "/" + name; }
inline std::string SourceFile(const std::string& name) { return std::string(QUILLMAR_SOURCE_DIR) + "/" + name; }

#endif
