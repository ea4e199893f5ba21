#include "engine/layout/StripPipeline.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "engine/core/ErrorDetail.h"
#include "engine/image/ImageRegionDecoder.h"
#include "engine/image/ImageRep.h"
#include "engine/layout/PageInfo.h"
#include "engine/layout/PrintColorSteps.h"
#include "engine/layout/StripReadAhead.h"

namespace {

bool Overlaps(int64_t a0, int64_t a1, int64_t b0, int64_t b1) { return a0 < b1 && b0 < a1; }

// The decoder delivers R, G, B, A; moves alpha to the front of each of
// `count` pixels of `bpp` bytes.
void MoveAlphaFirst(uint8_t* p, uint64_t count, uint32_t bpp) {
  const uint32_t cs = bpp / 4;
  for (uint64_t i = 0; i < count; ++i, p += bpp) {
    uint8_t a[2];
    std::memcpy(a, p + 3 * cs, cs);
    std::memmove(p + cs, p, 3 * cs);
    std::memcpy(p, a, cs);
  }
}

}  // namespace

StripPipeline::StripPipeline(PageInfo& page, const LayoutInfo& image, std::string sourcePath,
                             Format format, JobContext& context)
    : page_(page),
      image_(image),
      sourcePath_(std::move(sourcePath)),
      format_(format),
      context_(context) {
  if (image.decodedImageInfo) {
    rawWidth_ = image.decodedImageInfo->width;
    rawHeight_ = image.decodedImageInfo->height;
  }
  if (LayoutInfo::IsTurned(image.rotation)) std::swap(rawWidth_, rawHeight_);
}

StripCache& StripPipeline::Cache() const { return page_.Cache(); }

uint64_t StripPipeline::StripBytes(const CVPI::TextureBox& strip, int32_t bitDepth) {
  const uint64_t w =
      strip.textureRect.Width() > 0 ? static_cast<uint64_t>(strip.textureRect.Width()) : 0;
  const uint64_t h =
      strip.textureRect.Height() > 0 ? static_cast<uint64_t>(strip.textureRect.Height()) : 0;
  return w * h * 4u * static_cast<uint64_t>(bitDepth / 8);
}

bool StripPipeline::LoadCached(CVPI::TextureBox& strip, int32_t bitDepth) {
  const uint64_t bytes = StripBytes(strip, bitDepth);
  if (bytes == 0 || strip.cachePath.empty()) return false;
  std::unique_ptr<uint8_t[]> pixels(new (std::nothrow) uint8_t[bytes]);
  if (!pixels || !StripCache::Read(strip.cachePath, pixels.get(), bytes)) return false;
  strip.pixels = std::move(pixels);
  strip.pixelBytes = bytes;
  return true;
}

void StripPipeline::ArrangeDecoder(CI::ImageRegionDecoder& decoder,
                                   const std::vector<CVPI::TextureBox>& strips) {
  std::vector<int32_t> cuts;
  for (const CVPI::TextureBox& strip : strips) {
    if (!LayoutInfo::IsTurned(strip.rotation) || strip.sourceRect.IsEmpty()) continue;
    cuts.push_back(strip.sourceRect.left);
    cuts.push_back(strip.sourceRect.right);
  }
  if (!cuts.empty()) decoder.SetColumnCuts(std::move(cuts));
}

std::vector<size_t> StripPipeline::StripsToPrepare(const std::vector<CVPI::TextureBox>& strips,
                                                   int32_t cropTop, int32_t cropBottom) {
  std::vector<size_t> pending;
  for (size_t i = 0; i < strips.size(); ++i) {
    const CVPI::TextureBox& strip = strips[i];
    if (Overlaps(strip.textureRect.top, strip.textureRect.bottom, cropTop, cropBottom) &&
        !strip.HasPixels()) {
      pending.push_back(i);
    }
  }
  return pending;
}

bool StripPipeline::PrepareMatched(std::vector<CVPI::TextureBox>& strips, int32_t cropTop,
                                   int32_t cropBottom) {
  CI::ImageRegionDecoder decoder(sourcePath_);
  ArrangeDecoder(decoder, strips);
  const std::vector<size_t> pending = StripsToPrepare(strips, cropTop, cropBottom);
  std::vector<CVPI::TextureBox> list;
  for (const size_t i : pending) list.push_back(strips[i]);
  const auto n = static_cast<double>(strips.size());
  if (context_.IsCancelled()) return false;
  // The reader is declared after the decoder: a read in flight ends before
  // the decoder goes away.
  StripReadAhead reader(*this, decoder, std::move(list));
  for (const size_t i : pending) {
    context_.ReportPageStage(static_cast<double>(i), n, 1);
    Region region;
    if (!reader.Next(region)) {
      if (!decoder.FailureReason().empty())
        LogErrorReason(ErrorCode::kDrawing, decoder.FailureReason());
      return false;
    }
    if (context_.IsCancelled() || !Finish(strips[i], region, true)) return false;
  }
  return true;  // the decoder removes its temporary file
}

bool StripPipeline::Load(CI::ImageRegionDecoder& decoder, CVPI::TextureBox& strip, bool match) {
  Region region;
  return ReadRegion(decoder, strip, region) && Finish(strip, region, match);
}

bool StripPipeline::ReadRegion(CI::ImageRegionDecoder& decoder, const CVPI::TextureBox& strip,
                               Region& region) const {
  region = Region();
  const uint64_t bytes = StripBytes(strip);
  if (bytes == 0 || bytes > 0xFFFFFFFFu) return false;
  if (!strip.cachePath.empty() && StripCache::HasSize(strip.cachePath, bytes)) return true;
  if (strip.sourceRect.IsEmpty()) return true;
  // Clamped to the raw file so that the region never reads outside it.
  const CVPI::Rect rect{std::max(0, strip.sourceRect.left), std::max(0, strip.sourceRect.top),
                        std::min(rawWidth_, strip.sourceRect.right),
                        std::min(rawHeight_, strip.sourceRect.bottom)};
  if (rect.IsEmpty()) return true;
  if (!decoder.GetRegion(rect, format_.bitDepth, region.pixels) || !region.pixels) return false;
  region.rect = rect;
  return true;
}

std::unique_ptr<uint8_t[]> StripPipeline::Build(const CVPI::TextureBox& strip, Region& region,
                                                bool match) {
  if (!region.pixels) return nullptr;
  const int32_t rw = region.rect.right - region.rect.left;
  const int32_t rh = region.rect.bottom - region.rect.top;
  const uint32_t bpp = format_.bitDepth == 16 ? 8u : 4u;
  if (format_.argbOrder) {
    MoveAlphaFirst(region.pixels->Data(), static_cast<uint64_t>(rw) * rh, bpp);
  }
  if (match && !MatchColors(region.pixels, rw, rh)) return nullptr;
  return TurnIntoStrip(strip, region);
}

bool StripPipeline::Finish(CVPI::TextureBox& strip, Region& region, bool match) {
  if (!region.pixels) return true;  // nothing to load
  const std::unique_ptr<uint8_t[]> out = Build(strip, region, match);
  if (!out) return false;
  if (strip.cachePath.empty()) strip.cachePath = page_.Cache().CreateFile();
  if (strip.cachePath.empty()) return false;
  return page_.Cache().Write(strip.cachePath, out.get(), StripBytes(strip));
}

bool StripPipeline::MatchColors(std::unique_ptr<CI::CImageData>& pixels, int32_t width,
                                int32_t height) {
  MatchStepList steps;
  if (!page_.colorSettings || !image_.colorMatch ||
      !BuildPrintMatchSteps(*page_.colorSettings, *image_.colorMatch, steps)) {
    return false;
  }
  if (steps.empty()) return true;
  CI::ImageRep image;
  image.SetInfo(std::make_unique<CI::TImageInfo>(
      width, height, format_.bitDepth, 4,
      format_.argbOrder ? CI::TImageInfo::kLayoutARGB : CI::TImageInfo::kLayoutRGBA));
  image.SetPixels(std::move(pixels));
  std::unique_ptr<CI::ImageRep> matched = image.ApplyMatchSteps(steps);
  if (!matched || matched->GetPixels() == nullptr) return false;
  pixels = std::make_unique<CI::CImageData>(std::move(*matched->GetPixels()));
  return true;
}

std::unique_ptr<uint8_t[]> StripPipeline::TurnIntoStrip(const CVPI::TextureBox& strip,
                                                        const Region& region) const {
  const int32_t rw = region.rect.right - region.rect.left;
  const int32_t rh = region.rect.bottom - region.rect.top;
  const bool sixteen = format_.bitDepth == 16;
  const uint32_t bpp = sixteen ? 8u : 4u;
  int32_t dw = rw;
  int32_t dh = rh;
  std::unique_ptr<uint8_t[]> turned;
  const uint8_t* display = region.pixels->Data();
  const int32_t rotation = LayoutInfo::NormalizeRotation(strip.rotation);
  if (rotation > 0) {
    turned.reset(new (std::nothrow) uint8_t[static_cast<uint64_t>(rw) * rh * bpp]);
    if (!turned ||
        !CI::RotateImage(rw, rh, 4, region.pixels->Data(), turned.get(), rotation, sixteen)) {
      return nullptr;
    }
    if (LayoutInfo::IsTurned(rotation)) std::swap(dw, dh);
    display = turned.get();
  }
  const auto sw = static_cast<int32_t>(strip.textureRect.Width());
  const auto sh = static_cast<int32_t>(strip.textureRect.Height());
  const uint64_t bytes = StripBytes(strip);
  std::unique_ptr<uint8_t[]> out(new (std::nothrow) uint8_t[bytes]);
  if (!out) return nullptr;
  std::memset(out.get(), 0, bytes);
  if (!CI::CopyIntoLarger(std::min(dw, sw), std::min(dh, sh), sw, sh, display, out.get(),
                          sixteen)) {
    return nullptr;
  }
  return out;
}
