// Multi-profile bitmap translation with the semantics of the operating
// system's colour path: no black-point compensation, and channels that are
// not colour (the fourth byte of the quad formats) are never written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/color/ProfileHandle.h"

namespace platform::color {

// Memory orders: BGRTriplets = R G B; xBGRQuads = R G B x; xRGBQuads =
// B G R x; KYMCQuads = C M Y K; Gray8; Gray16 (input only, native words).
// ARGBQuads = x R G B lets callers with alpha-first pixels skip a reordering
// pass; its first byte is treated like the x byte of the other quads.
enum class BitmapFormat {
  kBGRTriplets,
  kxBGRQuads,
  kxRGBQuads,
  kARGBQuads,
  kKYMCQuads,
  kGray8,
  kGray16
};

int BitmapBytesPerPixel(BitmapFormat format);

class BitmapTransform {
 public:
  ~BitmapTransform();
  BitmapTransform(const BitmapTransform&) = delete;
  BitmapTransform& operator=(const BitmapTransform&) = delete;

  // iccIntent is the ICC intent number (0..3). The transform for the given
  // format pair is built at once; none when the profiles cannot be combined
  // for it. The profiles must outlive the transform.
  static std::unique_ptr<BitmapTransform> Create(const ProfileHandle& source,
                                                 const ProfileHandle& destination, int iccIntent,
                                                 BitmapFormat inFormat, BitmapFormat outFormat);

  // Translates width x height pixels. Safe to call from several threads at
  // once on disjoint destination rows.
  bool TranslateBitmapBits(const void* source, BitmapFormat inFormat, int width, int height,
                           std::size_t sourceStride, void* destination, BitmapFormat outFormat,
                           std::size_t destinationStride);

 private:
  BitmapTransform(void* source, void* destination, int intent)
      : source_(source), destination_(destination), intent_(intent) {}
  void* TransformFor(BitmapFormat in, BitmapFormat out);

  void* source_;
  void* destination_;
  int intent_;
  struct Cached {
    BitmapFormat in;
    BitmapFormat out;
    void* transform;  // cmsHTRANSFORM
  };
  std::mutex mutex_;
  std::vector<Cached> cache_;  // one transform per format pair asked for
};

}  // namespace platform::color
