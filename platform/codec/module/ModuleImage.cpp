#include "platform/codec/module/ModuleImage.h"

#include <vips/vips.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>

#include "platform/codec/module/CodecLibrary.h"
#include "platform/codec/module/PixbufDecoder.h"
#include "platform/codec/module/PngCheck.h"
#include "platform/message/LibraryLog.h"

namespace platform {
namespace {

// Owns one reference to a VipsImage.
class ImageRef {
 public:
  ImageRef() = default;
  explicit ImageRef(VipsImage* image) : image_(image) {}
  ~ImageRef() { Reset(nullptr); }
  ImageRef(const ImageRef&) = delete;
  ImageRef& operator=(const ImageRef&) = delete;
  VipsImage* get() const { return image_; }
  VipsImage** out() {
    Reset(nullptr);
    return &image_;
  }
  void Reset(VipsImage* image) {
    if (image_ != nullptr) g_object_unref(image_);
    image_ = image;
  }
  // Replaces the held image by the result of an operation; false (and the
  // held image kept) when the operation failed. The result is taken by
  // reference: callers pass the operation's call as the second argument, and
  // a copy of the pointer could be taken before that call has filled it in
  // (the order in which arguments are evaluated is unspecified).
  bool Replace(VipsImage*& result, int status) {
    if (status != 0 || result == nullptr) {
      if (result != nullptr) g_object_unref(result);
      return false;
    }
    Reset(result);
    return true;
  }

 private:
  VipsImage* image_ = nullptr;
};

// A BMP or icon is held whole while it is decoded: at most 100 megapixels
// (10000 x 10000, the largest photograph the engine takes in these formats).
constexpr int64_t kMaxWholeImagePixels = int64_t{10000} * 10000;

// The vips default resolution of 1 pixel per millimetre stands for "none".
constexpr double kDefaultResolution = 1.0;
constexpr double kMillimetresPerInch = 25.4;

}  // namespace

struct ModuleImage::Impl {
  std::string path;
  std::string loader;  // the library's loader nickname, such as "pngload"
  ImageRef image;      // the header, for files the codec library reads
  // BMP and ICO files are decoded by their own loaders; only their size is
  // known before the pixels are read.
  PixbufFormat pixbuf = PixbufFormat::kNone;
  int32_t width = 0;
  int32_t height = 0;
};

namespace {

// Sequential access streams the file through the pipeline instead of
// decoding it whole (possibly into a temporary file); a damaged file is an
// error, not a partly gray image. A sequential image can be read once, so
// every read opens the file anew.
VipsImage* OpenSequential(const std::string& path) {
  VipsImage* image = vips_image_new_from_file(path.c_str(), "access", VIPS_ACCESS_SEQUENTIAL,
                                              "fail_on", VIPS_FAIL_ON_ERROR, nullptr);
  if (image == nullptr) LogCodecErrors();
  return image;
}

}  // namespace

ModuleImage::ModuleImage(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

ModuleImage::~ModuleImage() = default;

std::unique_ptr<ModuleImage> ModuleImage::Open(const std::string& path) {
  if (!InitCodecLibrary()) return nullptr;
  const PixbufFormat pixbuf = SniffPixbufFormat(path);
  if (pixbuf != PixbufFormat::kNone) {
    auto impl = std::make_unique<Impl>();
    if (!ReadPixbufSize(path, pixbuf, impl->width, impl->height)) return nullptr;
    impl->path = path;
    impl->pixbuf = pixbuf;
    return std::unique_ptr<ModuleImage>(new ModuleImage(std::move(impl)));
  }
  // The loader is chosen by the file's contents, not its name: a table or
  // matrix file named .png is still refused.
  const std::string loader = FindLoaderNickname(path);
  if (loader.empty() || !IsPhotographLoader(loader)) return nullptr;
  VipsImage* image = OpenSequential(path);
  if (image == nullptr) return nullptr;
  auto impl = std::make_unique<Impl>();
  impl->path = path;
  impl->loader = loader;
  impl->image.Reset(image);
  return std::unique_ptr<ModuleImage>(new ModuleImage(std::move(impl)));
}

int32_t ModuleImage::Width() const {
  return IsPixbuf() ? impl_->width : vips_image_get_width(impl_->image.get());
}

int32_t ModuleImage::Height() const {
  return IsPixbuf() ? impl_->height : vips_image_get_height(impl_->image.get());
}

bool ModuleImage::IsPixbuf() const { return impl_->pixbuf != PixbufFormat::kNone; }

int32_t ModuleImage::BitsPerSample() const {
  if (IsPixbuf()) return 8;
  return static_cast<int32_t>(vips_format_sizeof(vips_image_get_format(impl_->image.get())) * 8);
}

ModuleImage::Model ModuleImage::SourceModel() const {
  // Palette, 16- and 24-bit BMP and icon pixels all arrive as RGB.
  if (IsPixbuf()) return Model::kRGB;
  VipsImage* image = impl_->image.get();
  const int bands = vips_image_get_bands(image);
  switch (vips_image_get_interpretation(image)) {
    case VIPS_INTERPRETATION_CMYK: return Model::kCMYK;
    case VIPS_INTERPRETATION_B_W:
    case VIPS_INTERPRETATION_GREY16: return bands <= 2 ? Model::kGray : Model::kRGB;
    default:
      if (bands == 1 || bands == 2) return Model::kGray;
      return bands >= 4 ? Model::kRGBA : Model::kRGB;
  }
}

bool ModuleImage::IccProfile(std::vector<uint8_t>& bytes) const {
  if (IsPixbuf()) return false;
  VipsImage* image = impl_->image.get();
  if (vips_image_get_typeof(image, VIPS_META_ICC_NAME) == 0) return false;
  const void* data = nullptr;
  size_t length = 0;
  if (vips_image_get_blob(image, VIPS_META_ICC_NAME, &data, &length) != 0 || data == nullptr ||
      length == 0) {
    LogCodecErrors();
    return false;
  }
  const auto* p = static_cast<const uint8_t*>(data);
  bytes.assign(p, p + length);
  return true;
}

bool ModuleImage::ExifColorSpace(uint16_t& value) const {
  if (IsPixbuf()) return false;
  VipsImage* image = impl_->image.get();
  static constexpr char kField[] = "exif-ifd2-ColorSpace";
  if (vips_image_get_typeof(image, kField) == 0) return false;
  const char* text = nullptr;
  if (vips_image_get_string(image, kField, &text) != 0 || text == nullptr) {
    LogCodecErrors();
    return false;
  }
  // "<value> (<meaning>, Short, 1 components, 2 bytes)"
  char* end = nullptr;
  const unsigned long number = std::strtoul(text, &end, 10);
  if (end == text || number > 0xFFFF) return false;
  value = static_cast<uint16_t>(number);
  return true;
}

bool ModuleImage::Resolution(double& xDpi, double& yDpi) const {
  if (IsPixbuf()) return false;
  VipsImage* image = impl_->image.get();
  const double x = image->Xres;
  const double y = image->Yres;
  if (!(x > 0) || !(y > 0) || (x == kDefaultResolution && y == kDefaultResolution)) return false;
  xDpi = x * kMillimetresPerInch;
  yDpi = y * kMillimetresPerInch;
  return true;
}

bool ModuleImage::ReadRGBA(int32_t left, int32_t top, int32_t width, int32_t height,
                           int32_t outWidth, int32_t outHeight, uint8_t* pixels,
                           size_t size) const {
  if (width <= 0 || height <= 0 || outWidth <= 0 || outHeight <= 0) return false;
  // The PNG reader of the library lets a damaged compressed stream pass (the
  // rows it could not inflate stay empty); such a file is refused.
  if (impl_->loader.rfind("pngload", 0) == 0 && !PngPixelDataIntact(impl_->path)) return false;
  // A BMP or icon is decoded whole; the codec library then crops, converts
  // and scales it like any other image. The pixels outlive the pipeline.
  std::vector<uint8_t> decoded;
  ImageRef current;
  if (IsPixbuf()) {
    if (int64_t{impl_->width} * impl_->height > kMaxWholeImagePixels) {
      LogLibraryMessage("gdk-pixbuf", impl_->path + ": " + std::to_string(impl_->width) + "x" +
                                          std::to_string(impl_->height) +
                                          " pixels are more than can be decoded whole");
      return false;
    }
    if (!DecodePixbuf(impl_->path, impl_->pixbuf, impl_->width, impl_->height, decoded)) {
      return false;
    }
    current.Reset(vips_image_new_from_memory(decoded.data(), decoded.size(), impl_->width,
                                             impl_->height, 4, VIPS_FORMAT_UCHAR));
    if (current.get() != nullptr) current.get()->Type = VIPS_INTERPRETATION_sRGB;
  } else {
    current.Reset(OpenSequential(impl_->path));
  }
  if (current.get() == nullptr) {
    LogCodecErrors();
    return false;
  }
  VipsImage* result = nullptr;
  bool ok = true;

  if (left != 0 || top != 0 || width != Width() || height != Height()) {
    ok = current.Replace(result,
                         vips_crop(current.get(), &result, left, top, width, height, nullptr));
  }
  // Any colour model to 8-bit sRGB (CMYK through the embedded or a default
  // CMYK profile), then exactly four bands. An image whose colour space the
  // library cannot convert keeps its samples as they are.
  if (ok && vips_image_get_interpretation(current.get()) != VIPS_INTERPRETATION_sRGB) {
    result = nullptr;
    if (!current.Replace(
            result, vips_colourspace(current.get(), &result, VIPS_INTERPRETATION_sRGB, nullptr))) {
      LogCodecErrors();
    }
  }
  if (ok && vips_image_get_format(current.get()) != VIPS_FORMAT_UCHAR) {
    result = nullptr;
    ok = current.Replace(result, vips_cast_uchar(current.get(), &result, nullptr));
  }
  if (ok && vips_image_get_bands(current.get()) < 3) {
    // Gray (and gray with alpha): repeat the gray band three times.
    VipsImage* gray = current.get();
    VipsImage* parts[4] = {gray, gray, gray, nullptr};
    int count = 3;
    ImageRef alpha;
    if (vips_image_get_bands(gray) == 2) {
      ImageRef first;
      ok = vips_extract_band(gray, first.out(), 0, nullptr) == 0 &&
           vips_extract_band(gray, alpha.out(), 1, nullptr) == 0;
      if (ok) {
        parts[0] = parts[1] = parts[2] = first.get();
        parts[3] = alpha.get();
        count = 4;
        result = nullptr;
        ok = current.Replace(result, vips_bandjoin(parts, &result, count, nullptr));
      }
    } else {
      result = nullptr;
      ok = current.Replace(result, vips_bandjoin(parts, &result, count, nullptr));
    }
  }
  if (ok && vips_image_get_bands(current.get()) == 4) {
    // Transparent pixels are composited over white: every raw file the
    // engine exchanges is opaque.
    VipsArrayDouble* white = vips_array_double_newv(3, 255.0, 255.0, 255.0);
    result = nullptr;
    ok = current.Replace(result, vips_flatten(current.get(), &result, "background", white,
                                              "max_alpha", 255.0, nullptr));
    vips_area_unref(VIPS_AREA(white));
  }
  if (ok && vips_image_get_bands(current.get()) == 3) {
    result = nullptr;
    ok = current.Replace(result, vips_bandjoin_const1(current.get(), &result, 255.0, nullptr));
  } else if (ok && vips_image_get_bands(current.get()) > 4) {
    result = nullptr;
    ok = current.Replace(result, vips_extract_band(current.get(), &result, 0, "n", 4, nullptr));
  }
  if (ok && (outWidth < width || outHeight < height)) {
    result = nullptr;
    ok = current.Replace(
        result,
        vips_resize(current.get(), &result, static_cast<double>(outWidth) / width, "vscale",
                    static_cast<double>(outHeight) / height, "kernel", VIPS_KERNEL_CUBIC, nullptr));
  }
  // Rounding inside the resize may leave a pixel more or less than asked.
  if (ok && (vips_image_get_width(current.get()) != outWidth ||
             vips_image_get_height(current.get()) != outHeight)) {
    result = nullptr;
    ok = current.Replace(
        result, vips_gravity(current.get(), &result, VIPS_COMPASS_DIRECTION_NORTH_WEST, outWidth,
                             outHeight, "extend", VIPS_EXTEND_COPY, nullptr));
  }
  if (!ok || vips_image_get_bands(current.get()) != 4 ||
      vips_image_get_format(current.get()) != VIPS_FORMAT_UCHAR) {
    LogCodecErrors();
    return false;
  }
  size_t written = 0;
  void* memory = vips_image_write_to_memory(current.get(), &written);
  if (memory == nullptr) {
    LogCodecErrors();
    return false;
  }
  const size_t expected = static_cast<size_t>(outWidth) * outHeight * 4;
  if (written != expected || size != expected) {
    g_free(memory);
    return false;
  }
  std::memcpy(pixels, memory, expected);
  g_free(memory);
  return true;
}

}  // namespace platform
