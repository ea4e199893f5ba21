// Writes refused because a volume is full. File writers note the error of
// each failed write or creation here; a job compares the count before and
// after its work to tell "the disk filled up" from other failures, whichever
// layer's write it was.
#pragma once

#include <cstdint>

namespace platform {

// ENOSPC or EDQUOT.
bool IsDiskFullError(int error);
// Counts the error when it is one of a full volume; other errors are ignored.
void NoteFileError(int error);
// How many such errors this process has seen.
uint64_t DiskFullCount();

}  // namespace platform
