/*
 * Converts an 8-bit four-byte-per-pixel image in place. ConvertImage sizes the work from the
 * document or the image, checks that size against the buffer, reads the settings and runs
 * ConvertTONR. Each ApplyTONR then adds the display gamma: one through a byte table over the raw
 * buffer, the other through the image's ApplyGamma. The gamma runs only after a successful
 * conversion, so a failure leaves the pixels untouched.
 */
#include "engine/tone/TONRApply.h"

#include <limits>
#include <memory>
#include <vector>

#include "engine/core/JsonKeys.h"
#include "engine/image/ImageRep.h"
#include "engine/image/PixelFilters.h"
#include "engine/tone/TONRConverter.h"
#include "engine/tone/TONRParameterReader.h"

namespace {

constexpr int32_t kBytesPerPixel = 4;

int32_t SizeFrom(const JsonParameter& document, const char* key, const TONRImageView& image,
                 int32_t own) {
  if (document.Has(key)) return document.GetInt(key);
  // A document key wins. An image without size information falls back to 1, so such an image is
  // converted as a single pixel unless the document gives its size.
  return image.hasInfo ? own : 1;
}

// The conversion without the gamma step: 0 or -1, pixels untouched on -1.
int32_t ConvertImage(const JsonParameter& document, const TONRImageView& image) {
  TONRImageDesc desc;
  desc.width = SizeFrom(document, JKEY_RAW_IMAGE_WIDTH, image, image.width);
  desc.height = SizeFrom(document, JKEY_RAW_IMAGE_HEIGHT, image, image.height);
  desc.bitsPerPixel = 32;
  desc.format = TONRFormat::kARGB;

  if (image.pixels == nullptr || desc.width <= 0 || desc.height <= 0) return -1;
  // Guards the stride product, since any width above 536870911 would overflow int32_t. A width of
  // 600 gives a stride of 2400.
  if (desc.width > std::numeric_limits<int32_t>::max() / kBytesPerPixel) return -1;
  desc.stride = desc.width * kBytesPerPixel;
  // The size may come from the document: never convert past the buffer.
  const uint64_t needed = static_cast<uint64_t>(desc.stride) * static_cast<uint64_t>(desc.height);
  if (needed > image.byteCount) return -1;

  auto context = std::make_unique<TONRContext>();
  TONRParameters parameters;
  if (!ReadTONRParameters(document, parameters)) return -1;
  if (ConvertTONR(context.get(), &parameters, &desc, image.pixels) != TONRResult::kOk) return -1;
  return 0;
}

}  // namespace

int32_t ApplyTONR(const JsonParameter& document, const TONRImageView& image) {
  if (ConvertImage(document, image) != 0) return -1;
  CI::PixelFilters filters(false);
  filters.MakeGammaTable(kTONRDisplayGamma);
  const std::vector<int32_t>& table = filters.GammaTable();
  if (table.size() != 256) return 0;
  uint8_t levels[256];
  for (std::size_t i = 0; i < 256; ++i) levels[i] = static_cast<uint8_t>(table[i]);
  // Every byte is mapped, alpha included, across the whole buffer and not just the converted width
  // x height.
  for (std::size_t i = 0; i < image.byteCount; ++i) image.pixels[i] = levels[image.pixels[i]];
  return 0;
}

int32_t ApplyTONR(const JsonParameter& document, CI::ImageRep& image) {
  CI::CImageData* pixels = image.GetPixels();
  if (pixels == nullptr || pixels->Empty()) return -1;
  const CI::TImageInfo* info = image.GetInfo();
  if (info != nullptr && (info->bitsPerChannel != 8 || info->channels != 4 || info->IsRGBA())) {
    return -1;
  }
  TONRImageView view;
  view.pixels = pixels->Data();
  view.byteCount = pixels->Length();
  view.hasInfo = info != nullptr;
  if (info != nullptr) {
    view.width = info->width;
    view.height = info->height;
  }
  if (ConvertImage(document, view) != 0) return -1;
  image.ApplyGamma(kTONRDisplayGamma);
  return 0;
}
