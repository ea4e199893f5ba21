/*
 * Wraps one image opened through the codec module's function table. Open gets the module from
 * CodecModule, opens the file and reads the header once into Impl. It stores the module pointer in
 * the deleter, so the image is closed through the same table. Width, Height, SourceModel and
 * BitsPerSample read that cached header, while the profile, EXIF, resolution and pixel queries
 * call the module each time.
 */
#include "platform/codec/CodecImage.h"

#include "platform/codec/CodecModule.h"

namespace platform {
namespace {

struct ImageCloser {
  const QuillotCodecTable* module;
  void operator()(QuillotCodecImage* image) const { module->close_image(image); }
};

CodecImage::Model ModelOf(int32_t code) {
  switch (code) {
    case QUILLOT_CODEC_MODEL_RGBA: return CodecImage::Model::kRGBA;
    case QUILLOT_CODEC_MODEL_CMYK: return CodecImage::Model::kCMYK;
    case QUILLOT_CODEC_MODEL_GRAY: return CodecImage::Model::kGray;
    // Any model code other than the three named ones is reported as RGB.
    default: return CodecImage::Model::kRGB;
  }
}

void AppendBytes(void* context, const uint8_t* bytes, size_t size) {
  // assign replaces whatever the vector held with the bytes passed in one callback.
  static_cast<std::vector<uint8_t>*>(context)->assign(bytes, bytes + size);
}

}  // namespace

// The module's image and the header read when it was opened.
struct CodecImage::Impl {
  std::unique_ptr<QuillotCodecImage, ImageCloser> image;
  QuillotCodecHeader header{};
};

// The constructor is private, so Open constructs with new rather than make_unique.
CodecImage::CodecImage(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

// Defaulted here, where Impl is complete, so the unique_ptr can destroy it.
CodecImage::~CodecImage() = default;

std::unique_ptr<CodecImage> CodecImage::Open(const std::string& path) {
  const QuillotCodecTable* module = CodecModule();
  if (module == nullptr) return nullptr;
  std::unique_ptr<QuillotCodecImage, ImageCloser> image(module->open_image(path.c_str()),
                                                        ImageCloser{module});
  // A file the module cannot open gives null before any Impl is made, and unique_ptr does not call
  // its deleter on a null pointer.
  if (image == nullptr) return nullptr;
  auto impl = std::make_unique<Impl>();
  module->header(image.get(), &impl->header);
  impl->image = std::move(image);
  return std::unique_ptr<CodecImage>(new CodecImage(std::move(impl)));
}

int32_t CodecImage::Width() const { return impl_->header.width; }

int32_t CodecImage::Height() const { return impl_->header.height; }

CodecImage::Model CodecImage::SourceModel() const { return ModelOf(impl_->header.model); }

int32_t CodecImage::BitsPerSample() const { return impl_->header.bits_per_sample; }

bool CodecImage::IccProfile(std::vector<uint8_t>& bytes) const {
  const QuillotCodecTable* module = impl_->image.get_deleter().module;
  return module->icc_profile(impl_->image.get(), AppendBytes, &bytes) != 0;
}

bool CodecImage::ExifColorSpace(uint16_t& value) const {
  const QuillotCodecTable* module = impl_->image.get_deleter().module;
  return module->exif_color_space(impl_->image.get(), &value) != 0;
}

bool CodecImage::Resolution(double& xDpi, double& yDpi) const {
  const QuillotCodecTable* module = impl_->image.get_deleter().module;
  return module->resolution(impl_->image.get(), &xDpi, &yDpi) != 0;
}

bool CodecImage::ReadRGBA(int32_t left, int32_t top, int32_t width, int32_t height,
                          int32_t outWidth, int32_t outHeight, std::vector<uint8_t>& pixels) const {
  if (width <= 0 || height <= 0 || outWidth <= 0 || outHeight <= 0) return false;
  const QuillotCodecTable* module = impl_->image.get_deleter().module;
  // Filled apart from `pixels`, which stays as it was when the decode fails.
  std::vector<uint8_t> decoded(static_cast<size_t>(outWidth) * static_cast<size_t>(outHeight) * 4);
  // The buffer holds outWidth x outHeight RGBA pixels, so 100 x 50 gives 20000 bytes. The sizes
  // are widened to size_t before multiplying.
  if (module->read_rgba(impl_->image.get(), left, top, width, height, outWidth, outHeight,
                        decoded.data(), decoded.size()) == 0) {
    return false;
  }
  pixels = std::move(decoded);
  return true;
}

}  // namespace platform
