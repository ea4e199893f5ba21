// How the engine's heap treats large buffers.
//
// A page or a photograph is worked through in strips and bands of a few
// megabytes, each allocated, filled and freed many times per job. With the
// C library's defaults every such buffer is mapped fresh from the kernel and
// unmapped when freed, so each one pays a page fault per 4 KB on first touch;
// on virtual machines that costs more than the work done with the buffer.
// The engine therefore keeps freed memory for reuse while a job runs and
// returns it to the system when the job is over.
#pragma once

namespace platform {

// Serves buffers up to 32 MB from the heap and keeps freed memory for the
// next allocation. Called once at start-up, before any thread starts.
void KeepFreedMemory();

// Returns the memory the heap holds free to the system when that is more
// than a few megabytes (after a job, so an idle engine does not keep a
// page's worth of buffers resident).
void ReturnFreedMemory();

}  // namespace platform
