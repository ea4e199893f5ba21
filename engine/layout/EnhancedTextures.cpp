// Strip preparation of the enhanced colour types (4 and 5) for printing:
// the enhancement engine is driven tile by tile over the strips in three
// passes (analysis, correction, filter), each strip living in its cache
// file between the passes, so the photograph is never held whole.
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "engine/enhance/QENTransformer.h"
#include "engine/enhance/QENTypes.h"
#include "engine/image/ImageRegionDecoder.h"
#include "engine/image/PixelOps.h"
#include "engine/layout/AbsPageLayouter.h"

namespace {

bool Overlaps(double a0, double a1, double b0, double b1) { return a0 < b1 && b0 < a1; }

// Rows of a strip that hold photograph rows.
int32_t UsedRows(const CVPI::TextureBox& strip, int32_t height) {
  return static_cast<int32_t>(std::clamp<int64_t>(
      height - static_cast<int64_t>(strip.textureRect.top), 0, strip.textureRect.Height()));
}

}  // namespace

bool AbsPageLayouter::PrepareEnhancedTextures(DrawImageInfo& info) {
  if (current_ == nullptr || page_ == nullptr || !current_->decodedImageInfo) return false;
  const int32_t width = current_->decodedImageInfo->width;
  const int32_t height = current_->decodedImageInfo->height;
  const int pixelType = argbOrder_ ? qen::kPixelTypeARGB : qen::kPixelTypeRGBA;
  QENTransformer qen;
  qen.SetSourcePath(GetSourcePath());
  qen.SetMode(page_->colorSettings->colorType);
  if (!qen.SetPixelTypes(pixelType, pixelType) || !qen.SetBitDepths(bitDepth_, bitDepth_) ||
      !qen.SetSize(width, height) || !qen.Configure(current_->colorMatch->imageProfilePath) ||
      !qen.BeginAnalysis()) {
    return false;
  }
  std::vector<CVPI::TextureBox*> chosen;
  for (CVPI::TextureBox& strip : info.textures) {
    if (Overlaps(strip.textureRect.top, strip.textureRect.bottom, info.source.top,
                 info.source.bottom) &&
        UsedRows(strip, height) > 0) {
      chosen.push_back(&strip);
    }
  }
  const double n = static_cast<double>(chosen.size());
  const int rowBytes = static_cast<int>(static_cast<int64_t>(width) * 4 * (bitDepth_ / 8));
  auto progress = [&](int pass, size_t i) {
    Context().ReportPageStage(pass * n + static_cast<double>(i), 3 * n, 1);
    return !Context().IsCancelled();
  };
  // Pass 1: decode (turned to display orientation, no colour matching: the
  // enhancement delivers the print working space), cache and analyse.
  {
    CI::ImageRegionDecoder decoder(GetSourcePath());
    for (size_t i = 0; i < chosen.size(); ++i) {
      if (!progress(0, i)) return false;
      CVPI::TextureBox& strip = *chosen[i];
      const bool loaded = [&] {
        const uint64_t bytes = StripBytes(strip);
        if (!strip.cachePath.empty() && StripCache::HasSize(strip.cachePath, bytes)) return true;
        return LoadTextureUnmatched(decoder, strip);
      }();
      if (!loaded || !LoadCachedTexture(strip)) return false;
      const bool fed = qen.FeedRows(strip.pixels.get(), UsedRows(strip, height), rowBytes);
      strip.ReleasePixels();
      if (!fed) return false;
    }
  }
  if (!qen.EndAnalysis() || !qen.FinishStatistics() || !qen.ReleaseAnalysis() ||
      !qen.ComputeCorrection() || !qen.BuildTables()) {
    return false;
  }
  // Pass 2: the correction, strip by strip.
  for (size_t i = 0; i < chosen.size(); ++i) {
    if (!progress(1, i)) return false;
    CVPI::TextureBox& strip = *chosen[i];
    if (!LoadCachedTexture(strip)) return false;
    const int rows = UsedRows(strip, height);
    const bool ok =
        qen.ApplyRows(strip.pixels.get(), strip.pixels.get(), rows, rowBytes, rowBytes) &&
        page_->Cache().Write(strip.cachePath, strip.pixels.get(), strip.pixelBytes);
    strip.ReleasePixels();
    if (!ok) return false;
  }
  // Pass 3: the filter, with the two rows of the strips around each one.
  qen.ResetFilter();
  std::vector<uint8_t> above;
  for (size_t i = 0; i < chosen.size(); ++i) {
    if (!progress(2, i)) return false;
    CVPI::TextureBox& strip = *chosen[i];
    if (!LoadCachedTexture(strip)) return false;
    const int rows = UsedRows(strip, height);
    std::vector<uint8_t> below;
    if (i + 1 < chosen.size()) {
      CVPI::TextureBox& next = *chosen[i + 1];
      if (!LoadCachedTexture(next)) return false;
      const int nextRows = UsedRows(next, height);
      below.resize(static_cast<size_t>(rowBytes) * 2);
      std::memcpy(below.data(), next.pixels.get(), static_cast<size_t>(rowBytes));
      std::memcpy(below.data() + rowBytes, next.pixels.get() + (nextRows > 1 ? rowBytes : 0),
                  static_cast<size_t>(rowBytes));
      next.ReleasePixels();
    }
    std::vector<uint8_t> out(strip.pixelBytes);
    std::memcpy(out.data(), strip.pixels.get(), strip.pixelBytes);
    const bool ok = qen.FilterRows(strip.pixels.get(), out.data(), rows, rowBytes,
                                   above.empty() ? nullptr : above.data(),
                                   below.empty() ? nullptr : below.data());
    if (ok && rows >= 2) {
      above.assign(strip.pixels.get() + static_cast<size_t>(rows - 2) * rowBytes,
                   strip.pixels.get() + static_cast<size_t>(rows) * rowBytes);
    }
    strip.ReleasePixels();
    if (!ok || !page_->Cache().Write(strip.cachePath, out.data(), out.size())) return false;
  }
  qen.ReleaseTables();
  return true;
}
