// renderhost: reads requests from standard input and answers each with one
// reply line on standard output until the input ends.
#include <cstdio>
#include <iostream>

#include "engine/core/CommandLoop.h"
#include "engine/renderhost/RegisterCommands.h"
#include "platform/process/HeapPolicy.h"

int main() {
  std::ios::sync_with_stdio(false);
  platform::KeepFreedMemory();
  RegisterAllCommands();
  try {
    return static_cast<int>(RunCommandLoop(std::cin));
  } catch (...) {
    // An exception that escapes the loop ends the engine at once.
    return 0;
  }
}
