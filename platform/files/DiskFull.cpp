/*
 * Keeps a process-wide atomic count of errors that mean a full volume or an exhausted quota;
 * relaxed ordering suffices, since callers only compare counts.
 */
#include "platform/files/DiskFull.h"

#include <atomic>
#include <cerrno>

namespace platform {
namespace {
std::atomic<uint64_t> g_diskFull{0};
}  // namespace

bool IsDiskFullError(int error) { return error == ENOSPC || error == EDQUOT; }

void NoteFileError(int error) {
  if (IsDiskFullError(error)) g_diskFull.fetch_add(1, std::memory_order_relaxed);
}

uint64_t DiskFullCount() { return g_diskFull.load(std::memory_order_relaxed); }

}  // namespace platform
