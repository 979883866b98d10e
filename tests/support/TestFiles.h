#ifndef QUILLMAR_TESTS_TESTFILES_H
#define QUILLMAR_TESTS_TESTFILES_H

#include <fstream>
#include <sstream>
#include <string>

// A whole file as text, bytes as they are; empty when it cannot be read.
inline std::string ReadFileText(const std::string& name) {
  std::ifstream file(name, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

inline void WriteFileText(const std::string& name, const std::string& text) {
  std::ofstream(name, std::ios::binary | std::ios::trunc) << text;
}

#endif
