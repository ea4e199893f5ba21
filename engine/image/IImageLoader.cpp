#include "engine/image/IImageLoader.h"

#include <algorithm>
#include <cmath>

#include "engine/color/ColorTransformer.h"
#include "engine/image/CImageData.h"
#include "engine/image/TImageInfo.h"

IImageLoader::IImageLoader() = default;

IImageLoader::~IImageLoader() = default;

double IImageLoader::ComputeScale(int32_t& outWidth, int32_t& outHeight) {
  int32_t width = 0;
  int32_t height = 0;
  if (region_) {
    width = region_->Width();
    height = region_->Height();
  } else if (!GetSize(width, height)) {
    return 0;
  }
  if (width <= 0 || height <= 0) return 0;
  const double longer = static_cast<double>(std::max(width, height));
  double factor = maxSize_ != 0 ? longer / static_cast<double>(maxSize_) : 1.0;
  // Never enlarge (this also covers a negative max size).
  factor = std::max(factor, 1.0);
  outWidth = static_cast<int32_t>(std::floor(width / factor + 0.5));
  outHeight = static_cast<int32_t>(std::floor(height / factor + 0.5));
  return factor;
}

void IImageLoader::SetMaxSize(int32_t maxSize) { maxSize_ = maxSize; }

bool IImageLoader::Refuse(std::string reason) {
  failureReason_ = std::move(reason);
  return false;
}

std::string SideLimitReason(int64_t width, int64_t height, int32_t minSide, int32_t maxSide) {
  return std::to_string(width) + "x" + std::to_string(height) + " pixels; each side must be " +
         std::to_string(minSide) + " to " + std::to_string(maxSide);
}

void IImageLoader::SetRegion(const LoaderRegion& region) {
  int32_t width = 0;
  int32_t height = 0;
  if (!GetSize(width, height) || width <= 0 || height <= 0) return;
  if (region.left < 0 || region.top < 0 || region.right > width || region.bottom > height) return;
  // An empty rectangle would leave nothing to decode.
  if (region.right <= region.left || region.bottom <= region.top) return;
  region_ = region;
}

// The transformer is made for the output depth and layout in force at the
// first decode; a change drops it so the next decode builds a matching one.
void IImageLoader::SetKeep16Bit(int32_t keep) {
  if ((keep != 0) != (keep16Bit_ != 0)) ReleaseColorTransformer();
  keep16Bit_ = keep;
}

void IImageLoader::SetPixelLayout(int32_t layout) {
  if ((layout == 1) != (layout_ == 1)) ReleaseColorTransformer();
  layout_ = layout;
}

ColorTransformer* IImageLoader::EnsureColorTransformer() {
  if (!transformer_) transformer_ = CreateColorTransformer();
  return transformer_.get();
}

void IImageLoader::ReleaseColorTransformer() { transformer_.reset(); }
