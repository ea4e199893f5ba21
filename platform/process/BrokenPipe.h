// Writes to a pipe whose reader has gone: they fail with EPIPE, which the
// writer handles, instead of ending the process with SIGPIPE.
#pragma once

namespace platform {

// Ignores SIGPIPE for the whole process. Idempotent.
void IgnoreBrokenPipe();

}  // namespace platform
