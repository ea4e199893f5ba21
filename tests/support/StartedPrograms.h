// What the code under test started. While an instance lives this process is
// a child subreaper, so a program started by a launcher that has ended since
// is re-parented here; WaitForAll waits until every child has ended. After
// it, what the argument recorder wrote is final: "nothing was started" (no
// child ended here and no record) and "started with these arguments" are
// facts the test reads, never guesses made after a pause.
#pragma once

#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <cerrno>

namespace testsupport {

class StartedPrograms {
 public:
  // Children left by earlier tests in this process are waited for first and
  // do not count.
  StartedPrograms() {
    int was = 0;
    ::prctl(PR_GET_CHILD_SUBREAPER, &was);
    wasSubreaper_ = was != 0;
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    WaitForAll();
  }
  // Waits for the children still running, so that none writes into a test
  // folder that is being removed.
  ~StartedPrograms() {
    WaitForAll();
    if (!wasSubreaper_) ::prctl(PR_SET_CHILD_SUBREAPER, 0);
  }
  StartedPrograms(const StartedPrograms&) = delete;
  StartedPrograms& operator=(const StartedPrograms&) = delete;

  // Waits until this process has no child left (the programs a test starts
  // end by themselves); how many ended here since the last call. A program
  // that its starter has already waited for is not among them: what it
  // recorded tells that it ran.
  int WaitForAll() {
    int ended = 0;
    for (;;) {
      int status = 0;
      const pid_t pid = ::waitpid(-1, &status, 0);
      if (pid > 0) {
        ++ended;
      } else if (errno != EINTR) {
        return ended;  // ECHILD: none left
      }
    }
  }

 private:
  bool wasSubreaper_ = false;
};

}  // namespace testsupport
