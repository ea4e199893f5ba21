/*
 * Sets SIGPIPE's action to ignore for the whole process; a repeat call changes nothing.
 */
#include "platform/process/BrokenPipe.h"

#include <signal.h>

namespace platform {

void IgnoreBrokenPipe() {
  struct sigaction action {};
  action.sa_handler = SIG_IGN;
  sigemptyset(&action.sa_mask);
  sigaction(SIGPIPE, &action, nullptr);
}

}  // namespace platform
