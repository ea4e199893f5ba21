// The mark (platform/files/ProcessMark.h) of a process that ran and has
// ended: names marked with it belong to a writer that is gone, as after a
// kill.
#pragma once

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

#include "platform/files/ProcessMark.h"

namespace testsupport {

inline platform::ProcessMark EndedProcessMark() {
  int gate[2];
  if (::pipe(gate) != 0) throw std::runtime_error("pipe");
  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork");
  if (child == 0) {
    // Waits until the parent has read its start time, then ends.
    ::close(gate[1]);
    char c;
    (void)!::read(gate[0], &c, 1);
    ::_exit(0);
  }
  ::close(gate[0]);
  const std::optional<platform::ProcessMark> mark = platform::ProcessMarkOf(child);
  ::close(gate[1]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!mark) throw std::runtime_error("no /proc entry for the child");
  return *mark;
}

}  // namespace testsupport
