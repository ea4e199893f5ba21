// Shared body of the loader fuzzers: the input becomes a file, which the
// loader opens, validates, describes and decodes at a small size.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "engine/image/CImageData.h"
#include "engine/image/IImageLoader.h"
#include "engine/image/TImageInfo.h"

namespace loaderfuzz {

// A scratch file for one input; removed again when the run ends.
class ScratchFile {
 public:
  explicit ScratchFile(const char* suffix) {
    const char* tmp = std::getenv("TMPDIR");
    path_ = std::string(tmp && *tmp ? tmp : "/tmp") + "/loader-fuzz-XXXXXX" + suffix;
    const int fd = mkstemps(path_.data(), static_cast<int>(std::string(suffix).size()));
    if (fd < 0) {
      path_.clear();
    } else {
      close(fd);
    }
  }
  ~ScratchFile() {
    if (!path_.empty()) std::remove(path_.c_str());
  }
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

inline void Run(IImageLoader& loader, const char* suffix, const uint8_t* data, size_t size) {
  ScratchFile scratch(suffix);
  const std::string& path = scratch.path();
  if (path.empty()) return;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return;
  std::fwrite(data, 1, size, file);
  std::fclose(file);
  if (!loader.Open(path)) return;
  loader.Validate();
  std::unique_ptr<CI::TImageInfo> info;
  loader.GetInfo(true, info);
  std::unique_ptr<CI::CImageData> profile;
  loader.GetProfile(profile);
  int32_t width = 0;
  int32_t height = 0;
  // Files the fuzzer makes up may claim any size up to the format's limit;
  // decode only those whose whole-image libjpeg or libtiff buffers stay small.
  if (loader.GetSize(width, height) && static_cast<int64_t>(width) * height <= (1 << 22)) {
    loader.SetMaxSize(64);
    std::unique_ptr<CI::CImageData> pixels;
    loader.DecodeToMemory(pixels);
    loader.SetPixelLayout(1);
    loader.DecodeToMemory(pixels);
  }
  loader.Close();
}

}  // namespace loaderfuzz
