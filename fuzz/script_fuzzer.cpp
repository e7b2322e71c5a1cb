// A script of any bytes: parsed whole, it either gives the commands to run or names a bad line.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "pc98/fronts.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  script_error error{0, ""};
  if (!script_parse(text, &error)) {
    long lines = std::count(text.begin(), text.end(), '\n') + 1;
    if (error.line < 1 || error.line > lines || error.reason.empty()) std::abort();
  }
  return 0;
}
