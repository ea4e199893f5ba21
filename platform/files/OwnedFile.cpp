/*
 * Pairs unique_ptr with an fclose deleter. OpenOwnedFile opens through OpenStream, and
 * CloseOwnedFile closes early to report fclose's result.
 */
#include "platform/files/OwnedFile.h"

#include "platform/files/FileSystem.h"

namespace platform {

void FileCloser::operator()(std::FILE* file) const noexcept { std::fclose(file); }

OwnedFile OpenOwnedFile(const std::string& path, const std::string& mode) {
  return OwnedFile(OpenStream(path, mode));
}

bool CloseOwnedFile(OwnedFile file) {
  if (!file) return true;
  // Releasing first keeps the deleter from closing the stream a second time.
  return std::fclose(file.release()) == 0;
}

}  // namespace platform
