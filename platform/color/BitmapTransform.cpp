#include "platform/color/BitmapTransform.h"

#include <lcms2.h>

namespace platform::color {
namespace {

// The fourth byte of a quad is an extra channel that the transform neither
// reads nor writes (no alpha copying).
cmsUInt32Number LittleCMSFormat(BitmapFormat format) {
  switch (format) {
    case BitmapFormat::kBGRTriplets: return TYPE_RGB_8;
    case BitmapFormat::kxBGRQuads: return TYPE_RGBA_8;
    case BitmapFormat::kxRGBQuads: return TYPE_BGRA_8;
    case BitmapFormat::kARGBQuads: return TYPE_ARGB_8;
    case BitmapFormat::kKYMCQuads: return TYPE_CMYK_8;
    case BitmapFormat::kGray8: return TYPE_GRAY_8;
    case BitmapFormat::kGray16: return TYPE_GRAY_16;
  }
  return 0;
}

}  // namespace

int BitmapBytesPerPixel(BitmapFormat format) {
  switch (format) {
    case BitmapFormat::kBGRTriplets: return 3;
    case BitmapFormat::kxBGRQuads:
    case BitmapFormat::kxRGBQuads:
    case BitmapFormat::kARGBQuads:
    case BitmapFormat::kKYMCQuads: return 4;
    case BitmapFormat::kGray8: return 1;
    case BitmapFormat::kGray16: return 2;
  }
  return 0;
}

BitmapTransform::~BitmapTransform() {
  for (const Cached& entry : cache_)
    cmsDeleteTransform(static_cast<cmsHTRANSFORM>(entry.transform));
}

std::unique_ptr<BitmapTransform> BitmapTransform::Create(const ProfileHandle& source,
                                                         const ProfileHandle& destination,
                                                         int iccIntent, BitmapFormat inFormat,
                                                         BitmapFormat outFormat) {
  if (iccIntent < 0 || iccIntent > 3 || outFormat == BitmapFormat::kGray16) return nullptr;
  auto transform = std::unique_ptr<BitmapTransform>(
      new BitmapTransform(source.Native(), destination.Native(), iccIntent));
  if (transform->TransformFor(inFormat, outFormat) == nullptr) return nullptr;
  return transform;
}

void* BitmapTransform::TransformFor(BitmapFormat in, BitmapFormat out) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const Cached& entry : cache_)
    if (entry.in == in && entry.out == out) return entry.transform;
  // Room first: once the transform exists, keeping it cannot fail, so it
  // is never left without an owner.
  cache_.reserve(cache_.size() + 1);
  cmsHPROFILE profiles[2] = {static_cast<cmsHPROFILE>(source_),
                             static_cast<cmsHPROFILE>(destination_)};
  cmsHTRANSFORM transform =
      cmsCreateMultiprofileTransform(profiles, 2, LittleCMSFormat(in), LittleCMSFormat(out),
                                     static_cast<cmsUInt32Number>(intent_), 0);
  if (transform == nullptr) return nullptr;
  cache_.push_back({in, out, transform});
  return transform;
}

bool BitmapTransform::TranslateBitmapBits(const void* source, BitmapFormat inFormat, int width,
                                          int height, std::size_t sourceStride, void* destination,
                                          BitmapFormat outFormat, std::size_t destinationStride) {
  if (source == nullptr || destination == nullptr || width <= 0 || height <= 0) return false;
  if (outFormat == BitmapFormat::kGray16) return false;  // input only
  std::size_t inRow = static_cast<std::size_t>(width) * BitmapBytesPerPixel(inFormat);
  std::size_t outRow = static_cast<std::size_t>(width) * BitmapBytesPerPixel(outFormat);
  if (sourceStride < inRow || destinationStride < outRow) return false;
  auto transform = static_cast<cmsHTRANSFORM>(TransformFor(inFormat, outFormat));
  if (transform == nullptr) return false;
  if (inFormat == BitmapFormat::kxBGRQuads && outFormat == BitmapFormat::kxBGRQuads && width >= 2) {
    // Read from one byte before pixel 1, R G B x quads are x R G B quads,
    // which Little CMS translates on a faster path; pixel 0 takes the plain
    // transform so nothing outside the rows is touched. No x byte is read
    // or written either way.
    auto shifted = static_cast<cmsHTRANSFORM>(
        TransformFor(BitmapFormat::kARGBQuads, BitmapFormat::kARGBQuads));
    if (shifted != nullptr) {
      cmsDoTransformLineStride(
          shifted, static_cast<const uint8_t*>(source) + 3, static_cast<uint8_t*>(destination) + 3,
          static_cast<cmsUInt32Number>(width - 1), static_cast<cmsUInt32Number>(height),
          static_cast<cmsUInt32Number>(sourceStride),
          static_cast<cmsUInt32Number>(destinationStride), 0, 0);
      width = 1;
    }
  }
  cmsDoTransformLineStride(transform, source, destination, static_cast<cmsUInt32Number>(width),
                           static_cast<cmsUInt32Number>(height),
                           static_cast<cmsUInt32Number>(sourceStride),
                           static_cast<cmsUInt32Number>(destinationStride), 0, 0);
  return true;
}

}  // namespace platform::color
