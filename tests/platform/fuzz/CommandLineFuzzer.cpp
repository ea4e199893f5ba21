// Splitting arbitrary parameter text never fails, and any argument quoted by
// QuoteCommandLineArgument splits back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/process/CommandLine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  platform::SplitCommandLine(text);
  if (text.find('\0') == std::string::npos) {
    const auto args = platform::SplitCommandLine(platform::QuoteCommandLineArgument(text));
    if (args.size() != 1 || args[0] != text) std::abort();
  }
  return 0;
}
