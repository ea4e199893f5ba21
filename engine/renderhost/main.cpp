// renderhost: reads requests from standard input and answers each with one
// reply line on standard output until the input ends.
#include <cstdio>
#include <iostream>

#include "engine/core/CommandLoop.h"
#include "engine/renderhost/RegisterCommands.h"
#include "platform/files/TempFiles.h"
#include "platform/process/HeapPolicy.h"

int main() {
  std::ios::sync_with_stdio(false);
  platform::KeepFreedMemory();
  // Temporary files go to a folder of this engine's own; what engines that
  // were killed left behind goes now.
  platform::UseOwnTempFolder();
  RegisterAllCommands();
  try {
    return static_cast<int>(RunCommandLoop(std::cin));
  } catch (...) {
    // An exception that escapes the loop ends the engine at once.
    return 0;
  }
}
