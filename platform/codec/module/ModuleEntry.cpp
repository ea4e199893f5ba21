// The codec module's exported table: each entry forwards to ModuleImage,
// ModuleSuffixes or CodecLibrary and turns any exception (such as running
// out of memory) into a failure, since none may cross the C boundary.
#include <memory>
#include <string>
#include <vector>

#include "platform/codec/module/CodecLibrary.h"
#include "platform/codec/module/CodecModuleApi.h"
#include "platform/codec/module/ModuleImage.h"
#include "platform/codec/module/ModuleSuffixes.h"
#include "platform/message/LibraryLog.h"

// The image handle the engine holds is the module's ModuleImage.
struct QuillotCodecImage {
  // Owns the ModuleImage; OpenImage allocates this wrapper and CloseImage deletes it, which
  // releases the image.
  std::unique_ptr<platform::ModuleImage> image;
};

namespace {

// Every caught exception is logged as running out of memory, whatever its type.
void LogFailure(const char* what) {
  platform::LogLibraryMessage("codec", std::string(what) + " failed: out of memory");
}

int Init() noexcept {
  try {
    return platform::InitCodecLibrary() ? 1 : 0;
  } catch (...) {
    LogFailure("initialising the codec library");
    return 0;
  }
}

// The pointer array is rebuilt for each group and points into strings owned by the local groups,
// so the callback must copy whatever it keeps.
int SuffixGroups(QuillotCodecGroupFn group, void* context) noexcept {
  try {
    std::vector<std::vector<std::string>> groups;
    if (!platform::ModuleSuffixGroups(groups)) return 0;
    std::vector<const char*> suffixes;
    for (const std::vector<std::string>& g : groups) {
      suffixes.clear();
      for (const std::string& s : g) suffixes.push_back(s.c_str());
      group(context, suffixes.data(), suffixes.size());
    }
    return 1;
  } catch (...) {
    LogFailure("listing the loaders' suffixes");
    return 0;
  }
}

// On an exception the path itself is the logged subject, as in "<path> failed: out of memory".
QuillotCodecImage* OpenImage(const char* path) noexcept {
  try {
    std::unique_ptr<platform::ModuleImage> image = platform::ModuleImage::Open(path);
    if (image == nullptr) return nullptr;
    return new QuillotCodecImage{std::move(image)};
  } catch (...) {
    LogFailure(path);
    return nullptr;
  }
}

// Deleting null does nothing, so closing a null handle has no effect.
void CloseImage(QuillotCodecImage* image) noexcept { delete image; }

// Covers each enumerator; the trailing return falls back to RGB for any other value.
int32_t ModelCode(platform::ModuleImage::Model model) {
  switch (model) {
    case platform::ModuleImage::Model::kRGB: return QUILLOT_CODEC_MODEL_RGB;
    case platform::ModuleImage::Model::kRGBA: return QUILLOT_CODEC_MODEL_RGBA;
    case platform::ModuleImage::Model::kCMYK: return QUILLOT_CODEC_MODEL_CMYK;
    case platform::ModuleImage::Model::kGray: return QUILLOT_CODEC_MODEL_GRAY;
  }
  return QUILLOT_CODEC_MODEL_RGB;
}

// All four fields are filled; the image must be non-null, since it is dereferenced without a
// check.
void Header(const QuillotCodecImage* image, QuillotCodecHeader* header) noexcept {
  const platform::ModuleImage& i = *image->image;
  header->width = i.Width();
  header->height = i.Height();
  header->model = ModelCode(i.SourceModel());
  header->bits_per_sample = i.BitsPerSample();
}

// The profile is copied into a local vector, so the bytes handed to the callback live only until
// this returns.
int IccProfile(const QuillotCodecImage* image, QuillotCodecBytesFn bytes, void* context) noexcept {
  try {
    std::vector<uint8_t> profile;
    if (!image->image->IccProfile(profile)) return 0;
    bytes(context, profile.data(), profile.size());
    return 1;
  } catch (...) {
    LogFailure("reading the embedded profile");
    return 0;
  }
}

// Both pointers are dereferenced directly; the value is written only when the tag is found.
int ExifColorSpace(const QuillotCodecImage* image, uint16_t* value) noexcept {
  return image->image->ExifColorSpace(*value) ? 1 : 0;
}

// The DPI outputs are left untouched when the file states no resolution.
int Resolution(const QuillotCodecImage* image, double* xDpi, double* yDpi) noexcept {
  return image->image->Resolution(*xDpi, *yDpi) ? 1 : 0;
}

int ReadRGBA(const QuillotCodecImage* image, int32_t left, int32_t top, int32_t width,
             int32_t height, int32_t outWidth, int32_t outHeight, uint8_t* pixels,
             size_t size) noexcept {
  try {
    return image->image->ReadRGBA(left, top, width, height, outWidth, outHeight, pixels, size) ? 1
                                                                                               : 0;
  } catch (...) {
    LogFailure("decoding the pixels");
    return 0;
  }
}

// The field order must match QuillotCodecTable's declaration, because the table is initialised by
// position.
constexpr QuillotCodecTable kTable = {
    QUILLOT_CODEC_MODULE_VERSION,
    Init,
    SuffixGroups,
    OpenImage,
    CloseImage,
    Header,
    IccProfile,
    ExifColorSpace,
    Resolution,
    ReadRGBA,
};

}  // namespace

// The exported name matches QUILLOT_CODEC_MODULE_ENTRY; default visibility keeps it exported even
// when other symbols are hidden.
extern "C" __attribute__((visibility("default"))) const QuillotCodecTable*
quillot_codec_module_table(void) {
  return &kTable;
}
