// Starting other programs. Programs are always started directly with an
// argument vector (posix_spawnp), never through a shell, so no text passed
// here is ever interpreted as a command.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace platform {

// Starts program (searched in PATH when it holds no '/') with the given
// arguments (not counting argv[0], which is the program itself). Returns the
// child's process id, or -1 when it could not be started. The caller must
// WaitForExit or ReleaseChild the returned id.
pid_t Spawn(const std::string& program, const std::vector<std::string>& args);

// Waits without time limit for a child started by Spawn; its exit code, or -1
// when the process did not exit normally or could not be waited for.
int WaitForExit(pid_t pid);

// Hands a running child to the background reaper: it is waited for (so no
// zombie remains) by the next start or release, whichever comes after it ends.
void ReleaseChild(pid_t pid);

// Whether path names a program that can be started directly (an executable
// regular file; a name without '/' is searched in PATH).
bool IsExecutableProgram(const std::string& path);

// Opens file as the desktop would: an executable is started with parameters
// split by the Windows command-line rules; any other file is handed to
// xdg-open as one argument. Does not wait. 0 on success, -1 when nothing
// could be started.
int ShellOpen(const std::string& file, const std::string& parameters);

// Like ShellOpen, but waits for the started process and returns its exit
// code; -1 when the start failed or no exit code could be obtained.
int RunAndWait(const std::string& file, const std::string& parameters);

}  // namespace platform
