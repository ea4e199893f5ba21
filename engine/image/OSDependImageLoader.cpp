/*
 * Image loader built on the platform codec. Open keeps a CodecImage, and Validate limits each side
 * to 200 to 10000 pixels. GetProfile chooses the ICC profile to report, and DecodeToMemory reads
 * the region as 8-bit RGBA at the size ComputeScale gives, then runs it through the colour
 * transformer into a new buffer. Close, which Open and the destructor also run, drops both the
 * image and the transformer, so every query needs a successful Open first.
 */
#include "engine/image/OSDependImageLoader.h"

#include <cmath>
#include <vector>

#include "engine/color/ColorTransformer.h"
#include "engine/color/ICMProfile.h"
#include "engine/color/OSDependColorTransformer.h"
#include "engine/core/JsonKeys.h"
#include "engine/core/JsonParameter.h"
#include "engine/image/CImageData.h"
#include "engine/image/ExifValueFormat.h"
#include "engine/image/LoaderIccCheck.h"
#include "engine/image/TImageInfo.h"
#include "platform/codec/CodecImage.h"

namespace {

constexpr int32_t kMinSide = 200;
// The system codec path holds the whole image, hence its lower limit.
constexpr int32_t kMaxSide = 10000;
// EXIF ColorSpace values.
constexpr uint16_t kExifSRGB = 1;
constexpr uint16_t kExifAdobeRGB = 2;
// Resolution reported when the file states none (the codec's display default).
constexpr double kDefaultDpi = 96.0;

bool LoadStandard(StandardProfileKind kind, std::vector<uint8_t>& bytes) {
  // A load that succeeds with no bytes counts as failure, so callers can fall back on sRGB.
  return ICMProfile().LoadStandardProfile(kind, bytes) && !bytes.empty();
}

uint16_t RoundedDpi(double dpi) {
  // Rounds half up, so 71.5 gives 72. Zero, negative or NaN input gives 0, and any value of 65535
  // or more saturates to 65535.
  const double rounded = std::floor(dpi + 0.5);
  if (!(rounded > 0)) return 0;
  return rounded >= 65535 ? 65535 : static_cast<uint16_t>(rounded);
}

}  // namespace

OSDependImageLoader::OSDependImageLoader() = default;

OSDependImageLoader::~OSDependImageLoader() { Close(); }

bool OSDependImageLoader::IsOpen() const { return image_ != nullptr; }

bool OSDependImageLoader::Open(const std::string& path) {
  // Reopening first releases the previous image and colour transformer and clears any earlier
  // failure reason.
  Close();
  ClearFailureReason();
  image_ = platform::CodecImage::Open(path);
  if (!image_) return Refuse("no decoder here takes its contents as a photograph");
  return true;
}

void OSDependImageLoader::Close() {
  image_.reset();
  ReleaseColorTransformer();
}

bool OSDependImageLoader::Validate() {
  int32_t width = 0;
  int32_t height = 0;
  if (!GetSize(width, height)) return Refuse("the image states no size");
  if (width < kMinSide || width > kMaxSide || height < kMinSide || height > kMaxSide) {
    return Refuse(SideLimitReason(width, height, kMinSide, kMaxSide));
  }
  return true;
}

bool OSDependImageLoader::GetSize(int32_t& width, int32_t& height) {
  if (!image_) return false;
  width = image_->Width();
  height = image_->Height();
  // A zero or negative side counts as no size, which Validate turns into a refusal.
  return width > 0 && height > 0;
}

bool OSDependImageLoader::GetProfile(std::unique_ptr<CI::CImageData>& profile) {
  if (!image_) return false;
  std::vector<uint8_t> bytes;
  const platform::CodecImage::Model model = image_->SourceModel();
  const bool converted =
      model == platform::CodecImage::Model::kCMYK || model == platform::CodecImage::Model::kGray;
  const bool embedded = image_->IccProfile(bytes) && !bytes.empty();
  // There are three cases. An embedded profile on CMYK or gray pixels is replaced by sRGB. A
  // missing profile, or one whose header is not RGB, is replaced by the profile that EXIF
  // ColorSpace names. An embedded RGB profile is kept. Converted sources without a profile take
  // the second branch.
  if (embedded && converted) {
    // CMYK and gray pixels are converted to sRGB by the codec path.
    bytes.clear();
    LoadStandard(kStandardProfileSRGB, bytes);
  } else if (!embedded || !IccProfileFitsPixelType(bytes.data(), bytes.size(), PixelType::kRGB)) {
    // No profile, or one that cannot describe RGB pixels (a gray or CMYK
    // profile in an RGB file): the EXIF colour space decides.
    bytes.clear();
    uint16_t colorSpace = 0;
    if (image_->ExifColorSpace(colorSpace)) {
      if (colorSpace == kExifSRGB) {
        LoadStandard(kStandardProfileSRGB, bytes);
      } else if (colorSpace == kExifAdobeRGB) {
        LoadStandard(kStandardProfileAdobeRGB, bytes);
      }
    }
  }
  // Anything still empty falls back to sRGB, such as an EXIF colour space other than 1 or 2, or a
  // failed standard load. Only a failing sRGB load makes the call fail.
  if (bytes.empty() && !LoadStandard(kStandardProfileSRGB, bytes)) return false;
  // SetData takes a 32-bit length.
  if (bytes.size() > UINT32_MAX) return false;
  auto result = std::make_unique<CI::CImageData>();
  result->SetData(bytes.data(), static_cast<uint32_t>(bytes.size()));
  profile = std::move(result);
  return true;
}

std::unique_ptr<ColorTransformer> OSDependImageLoader::CreateColorTransformer() {
  auto transformer = std::make_unique<OSDependColorTransformer>();
  // The codec delivers straight (not premultiplied) 8-bit RGBA.
  if (!transformer->SetBitDepths(8, 8) ||
      !transformer->SetPixelTypes(PixelType::kRGBA, OutputPixelType())) {
    return nullptr;
  }
  return transformer;
}

bool OSDependImageLoader::DecodeToMemory(std::unique_ptr<CI::CImageData>& pixels) {
  if (!image_) return false;
  int32_t outWidth = 0;
  int32_t outHeight = 0;
  // A zero result from ComputeScale counts as failure, as do empty output sizes.
  if (ComputeScale(outWidth, outHeight) == 0 || outWidth <= 0 || outHeight <= 0) return false;
  LoaderRegion area{0, 0, image_->Width(), image_->Height()};
  // Without a region the whole image is read. The codec scales the area to outWidth by outHeight.
  if (Region()) area = *Region();
  // The 64-bit product means 40000 by 40000 pixels (6.4e9 bytes) is rejected by the 32-bit limit
  // instead of wrapping.
  const uint64_t bytes = static_cast<uint64_t>(outWidth) * outHeight * 4;
  if (bytes > UINT32_MAX) return false;

  ColorTransformer* transformer = EnsureColorTransformer();
  if (transformer == nullptr) return false;
  std::vector<uint8_t> rgba;
  if (!image_->ReadRGBA(area.left, area.top, area.Width(), area.Height(), outWidth, outHeight,
                        rgba)) {
    return false;
  }
  auto buffer = std::make_unique<CI::CImageData>(static_cast<uint32_t>(bytes));
  // A null Data is taken as a failed allocation. pixels is replaced only on full success, so a
  // failure leaves the caller's pointer unchanged.
  if (buffer->Data() == nullptr ||
      !transformer->Transform(rgba.data(), rgba.size(), outWidth, outHeight, buffer->Data())) {
    return false;
  }
  pixels = std::move(buffer);
  return true;
}

bool OSDependImageLoader::DecodeToRawFile(const std::string& path) {
  std::unique_ptr<CI::CImageData> pixels;
  // The short circuit writes nothing unless decoding succeeded.
  return DecodeToMemory(pixels) && pixels->WriteToFile(path);
}

bool OSDependImageLoader::GetInfo(bool withExif, std::unique_ptr<CI::TImageInfo>& info) {
  if (!image_) return false;
  int32_t outWidth = 0;
  int32_t outHeight = 0;
  if (ComputeScale(outWidth, outHeight) == 0) return false;
  // Reports the scaled size with 8 bits per sample and 4 samples per pixel, matching what
  // DecodeToMemory produces.
  auto result = std::make_unique<CI::TImageInfo>(outWidth, outHeight, 8, 4, PixelLayout());
  if (withExif) {
    auto exif = std::make_unique<JsonParameter>();
    // The EXIF pixel size is the full source size, not the scaled output.
    exif->AddString(JKEY_EXIF_PIXEL_WIDTH, FormatExifInteger(image_->Width()));
    exif->AddString(JKEY_EXIF_PIXEL_HEIGHT, FormatExifInteger(image_->Height()));
    double xDpi = kDefaultDpi;
    double yDpi = kDefaultDpi;
    // Both values are reset on failure, so a partly written result is never reported.
    if (!image_->Resolution(xDpi, yDpi)) xDpi = yDpi = kDefaultDpi;
    exif->AddString(JKEY_EXIF_DPI_WIDTH, FormatExifInteger(RoundedDpi(xDpi)));
    exif->AddString(JKEY_EXIF_DPI_HEIGHT, FormatExifInteger(RoundedDpi(yDpi)));
    exif->AddString(JKEY_EXIF_BITS_PER_COLOR, FormatExifInteger(image_->BitsPerSample()));
    result->exif = std::move(exif);
  }
  info = std::move(result);
  return true;
}
