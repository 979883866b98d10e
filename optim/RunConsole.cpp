#include "optim/RunConsole.h"

#include <iostream>

namespace Quillmar {

int RunConsole::sync() {
  const std::string text = str();
  if (text.empty()) return 0;
  str(std::string());
  // One write: the standard output takes it whole, whatever other threads write.
  std::cout << text << std::flush;
  return 0;
}

}  // namespace Quillmar
