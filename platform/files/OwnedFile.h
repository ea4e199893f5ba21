// A C stream that closes itself: the one way the engine holds a FILE* that
// a C library (libjpeg, libpng, inih) reads or writes.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

namespace platform {

struct FileCloser {
  void operator()(std::FILE* file) const noexcept;
};

using OwnedFile = std::unique_ptr<std::FILE, FileCloser>;

// Opens like fopen, with the close-on-exec flag (see OpenStream); empty
// when the file cannot be opened.
OwnedFile OpenOwnedFile(const std::string& path, const std::string& mode);

// Closes the file now and says whether that worked: for a written file,
// whether everything buffered reached it. An empty file closes as success.
bool CloseOwnedFile(OwnedFile file);

}  // namespace platform
