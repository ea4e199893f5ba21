#include "engine/layout/StripPipeline.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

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

// The photograph part of a strip in display orientation (w x h), how much of
// it Build fills from the region and how far ExtendEdges reaches.
struct StripShape {
  int32_t width = 0;  // the strip
  int32_t height = 0;
  int32_t usedW = 0;  // photograph pixels, by the strip's source rectangle
  int32_t usedH = 0;
  int32_t filledW = 0;  // pixels copied from the region (the rest is zero)
  int32_t filledH = 0;
};

StripShape ShapeOf(const CVPI::TextureBox& strip, int32_t regionW, int32_t regionH) {
  StripShape shape;
  shape.width = static_cast<int32_t>(strip.textureRect.Width());
  shape.height = static_cast<int32_t>(strip.textureRect.Height());
  shape.usedW = static_cast<int32_t>(strip.sourceRect.Width());
  shape.usedH = static_cast<int32_t>(strip.sourceRect.Height());
  int32_t dw = regionW;
  int32_t dh = regionH;
  if (LayoutInfo::IsTurned(strip.rotation)) {
    std::swap(shape.usedW, shape.usedH);
    std::swap(dw, dh);
  }
  shape.filledW = std::min(dw, shape.width);
  shape.filledH = std::min(dh, shape.height);
  return shape;
}

// Fills everything of a w x h strip outside {0, 0, usedW, usedH} with the
// nearest edge pixel (any pixel size).
void ExtendStripEdges(uint8_t* buffer, int32_t width, int32_t height, int32_t usedW, int32_t usedH,
                      uint32_t bpp) {
  if (usedW <= 0 || usedH <= 0) return;
  usedW = std::min(usedW, width);
  usedH = std::min(usedH, height);
  const uint64_t stride = static_cast<uint64_t>(width) * bpp;
  for (int32_t y = 0; y < usedH; ++y) {
    uint8_t* row = buffer + y * stride;
    for (int32_t x = usedW; x < width; ++x)
      std::memcpy(row + x * bpp, row + (usedW - 1) * bpp, bpp);
  }
  for (int32_t y = usedH; y < height; ++y) {
    std::memcpy(buffer + y * stride, buffer + (usedH - 1) * stride, stride);
  }
}

// Where a sampling's pixels lie in a strip's region (rw x rh, raw
// orientation): per output column and row its coordinate along one axis
// of the region, or -1 where the sampled strip has no pixel.
struct SampleMap {
  bool columnsAlongX = true;  // output columns run along the region's x axis
  std::vector<int32_t> columns;
  std::vector<int32_t> rows;
};

// A strip position's pixel is the region's pixel at (X, Y), x and y
// clamped to the edges as ExtendEdges extends them; none where either lies
// outside the strip or past what Build fills. RotateImage's clockwise
// turn, undone: display (x, y) is region (y, rh - 1 - x) at 90,
// (rw - 1 - x, rh - 1 - y) at 180, (rw - 1 - y, x) at 270. The drawer's
// quarter turn makes its (row, column) the strip's (column, height - 1 -
// row).
void MapSamples(const CVPI::TextureBox& strip, int32_t rw, int32_t rh,
                const StripSampling& sampling, bool turned, SampleMap& map) {
  const StripShape shape = ShapeOf(strip, rw, rh);
  const int32_t rotation = LayoutInfo::NormalizeRotation(strip.rotation);
  const bool extend = shape.usedW > 0 && shape.usedH > 0;
  const auto along = [&](int32_t v, bool isX) {
    const int32_t size = isX ? shape.width : shape.height;
    if (v < 0 || v >= size) return -1;
    if (extend) v = std::min(v, std::min(isX ? shape.usedW : shape.usedH, size) - 1);
    if (v >= (isX ? shape.filledW : shape.filledH)) return -1;  // Build leaves zeros
    switch (rotation) {
      case 90: return isX ? rh - 1 - v : v;
      case 180: return isX ? rw - 1 - v : rh - 1 - v;
      case 270: return isX ? v : rw - 1 - v;
      default: return v;
    }
  };
  // Display x runs along the region's y axis at a quarter turn.
  map.columnsAlongX = LayoutInfo::IsTurned(rotation) == turned;
  map.columns.resize(sampling.columns.size());
  map.rows.resize(sampling.rows.size());
  for (size_t j = 0; j < map.columns.size(); ++j) {
    map.columns[j] = turned ? along(shape.height - 1 - sampling.columns[j], false)
                            : along(sampling.columns[j], true);
  }
  for (size_t i = 0; i < map.rows.size(); ++i) map.rows[i] = along(sampling.rows[i], turned);
}

// Offsets (in pixels) into a region's pixels, w pixels a row, of the
// coordinates along one axis: v itself along x, v rows along y; where the
// region holds only the raw file's positions `kept` (from `origin` on), the
// index of origin + v among them. -1 stays -1; false when a position is not
// kept.
bool AxisOffsets(const std::vector<int32_t>& coordinates, bool alongX, int64_t w, bool sampled,
                 const std::vector<int32_t>& kept, int32_t origin, std::vector<int64_t>& offsets) {
  offsets.resize(coordinates.size());
  for (size_t k = 0; k < coordinates.size(); ++k) {
    int64_t v = coordinates[k];
    if (v >= 0 && sampled) {
      const auto it = std::lower_bound(kept.begin(), kept.end(), origin + coordinates[k]);
      if (it == kept.end() || *it != origin + coordinates[k]) return false;
      v = it - kept.begin();
    }
    offsets[k] = v < 0 ? -1 : (alongX ? v : v * w);
  }
  return true;
}

// The pixels of N bytes at (row offset + column offset) of from, row by
// row, into to; a row or column whose offset is negative has none (zero
// bytes). One fixed-size copy per pixel.
template <size_t N>
void GatherSamples(const uint8_t* from, const std::vector<int64_t>& rowOffsets,
                   const std::vector<int64_t>& columnOffsets, uint8_t* to) {
  for (const int64_t rowOffset : rowOffsets) {
    if (rowOffset < 0) {
      std::memset(to, 0, columnOffsets.size() * N);
      to += columnOffsets.size() * N;
      continue;
    }
    const uint8_t* row = from + static_cast<uint64_t>(rowOffset) * N;
    for (const int64_t columnOffset : columnOffsets) {
      if (columnOffset < 0) {
        std::memset(to, 0, N);
      } else {
        std::memcpy(to, row + static_cast<uint64_t>(columnOffset) * N, N);
      }
      to += N;
    }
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
  list.reserve(pending.size());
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
  const CVPI::Rect rect = RegionRect(strip);
  if (rect.IsEmpty()) return true;
  if (decoder.Sampled()) {
    region.sampled = true;
    region.rect = rect;
    decoder.KeptInside(rect, region.columns, region.rows);
    if (region.columns.empty() || region.rows.empty()) return true;  // nothing of it kept
  }
  if (!decoder.GetRegion(rect, format_.bitDepth, region.pixels) || !region.pixels) return false;
  region.rect = rect;
  return true;
}

CVPI::Rect StripPipeline::RegionRect(const CVPI::TextureBox& strip) const {
  // Clamped to the raw file so that the region never reads outside it.
  return {std::max(0, strip.sourceRect.left), std::max(0, strip.sourceRect.top),
          std::min(rawWidth_, strip.sourceRect.right),
          std::min(rawHeight_, strip.sourceRect.bottom)};
}

void StripPipeline::SampledSources(const CVPI::TextureBox& strip, const StripSampling& sampling,
                                   bool turned, std::vector<int32_t>& columns,
                                   std::vector<int32_t>& rows) const {
  const CVPI::Rect rect = RegionRect(strip);
  if (strip.sourceRect.IsEmpty() || rect.IsEmpty()) return;
  SampleMap map;
  MapSamples(strip, rect.right - rect.left, rect.bottom - rect.top, sampling, turned, map);
  const auto shown = [](const std::vector<int32_t>& v) {
    return std::any_of(v.begin(), v.end(), [](int32_t c) { return c >= 0; });
  };
  if (!shown(map.columns) || !shown(map.rows)) return;  // no pixel of the region is read
  const auto add = [](const std::vector<int32_t>& from, int32_t origin, std::vector<int32_t>& to) {
    for (const int32_t c : from)
      if (c >= 0) to.push_back(origin + c);
  };
  add(map.columns, map.columnsAlongX ? rect.left : rect.top, map.columnsAlongX ? columns : rows);
  add(map.rows, map.columnsAlongX ? rect.top : rect.left, map.columnsAlongX ? rows : columns);
}

std::unique_ptr<uint8_t[]> StripPipeline::Build(const CVPI::TextureBox& strip, Region& region,
                                                bool match) {
  if (!region.pixels || region.sampled) return nullptr;
  const int32_t rw = region.rect.right - region.rect.left;
  const int32_t rh = region.rect.bottom - region.rect.top;
  const uint32_t bpp = format_.bitDepth == 16 ? 8u : 4u;
  if (format_.argbOrder) {
    MoveAlphaFirst(region.pixels->Data(), static_cast<uint64_t>(rw) * rh, bpp);
  }
  if (match && !MatchColors(region.pixels, rw, rh)) return nullptr;
  return TurnIntoStrip(strip, region);
}

void StripPipeline::ExtendEdges(const CVPI::TextureBox& strip, uint8_t* pixels, int32_t bitDepth) {
  const StripShape shape = ShapeOf(strip, 0, 0);
  ExtendStripEdges(pixels, shape.width, shape.height, shape.usedW, shape.usedH,
                   bitDepth == 16 ? 8u : 4u);
}

std::unique_ptr<CI::CImageData> StripPipeline::BuildSampled(const CVPI::TextureBox& strip,
                                                            Region& region, bool match,
                                                            const StripSampling& sampling,
                                                            bool turned) {
  if ((!region.pixels && !region.sampled) || sampling.columns.empty() || sampling.rows.empty())
    return nullptr;
  const int32_t rw = region.rect.right - region.rect.left;
  const int32_t rh = region.rect.bottom - region.rect.top;
  SampleMap map;
  MapSamples(strip, rw, rh, sampling, turned, map);
  // Per output column and row: its part of the offset into the region's
  // pixels, or -1.
  const int64_t stride = region.sampled ? static_cast<int64_t>(region.columns.size()) : rw;
  std::vector<int64_t> columnOffsets;
  std::vector<int64_t> rowOffsets;
  const bool alongX = map.columnsAlongX;
  if (!AxisOffsets(map.columns, alongX, stride, region.sampled,
                   alongX ? region.columns : region.rows,
                   alongX ? region.rect.left : region.rect.top, columnOffsets) ||
      !AxisOffsets(map.rows, !alongX, stride, region.sampled, alongX ? region.rows : region.columns,
                   alongX ? region.rect.top : region.rect.left, rowOffsets)) {
    LogErrorReason(ErrorCode::kDrawing, "a strip samples a pixel its decode did not keep");
    return nullptr;
  }
  const size_t cols = sampling.columns.size();
  const size_t rows = sampling.rows.size();
  const uint32_t bpp = format_.bitDepth == 16 ? 8u : 4u;
  const uint64_t bytes = static_cast<uint64_t>(cols) * rows * bpp;
  if (bytes > 0xFFFFFFFFu) return nullptr;
  auto sampled = std::make_unique<CI::CImageData>(static_cast<uint32_t>(bytes));
  if (sampled->Empty()) return nullptr;
  const uint8_t* from = region.pixels ? region.pixels->Data() : nullptr;
  if (bpp == 8) {
    GatherSamples<8>(from, rowOffsets, columnOffsets, sampled->Data());
  } else {
    GatherSamples<4>(from, rowOffsets, columnOffsets, sampled->Data());
  }
  const auto w = static_cast<int32_t>(cols);
  const auto h = static_cast<int32_t>(rows);
  if (format_.argbOrder) MoveAlphaFirst(sampled->Data(), static_cast<uint64_t>(w) * h, bpp);
  if (match && !MatchColors(sampled, w, h)) return nullptr;
  // Positions without a pixel are zero again after matching.
  const auto outside = [](int64_t offset) { return offset < 0; };
  if (std::any_of(rowOffsets.begin(), rowOffsets.end(), outside) ||
      std::any_of(columnOffsets.begin(), columnOffsets.end(), outside)) {
    uint8_t* to = sampled->Data();
    for (size_t i = 0; i < rows; ++i)
      for (size_t j = 0; j < cols; ++j, to += bpp)
        if (rowOffsets[i] < 0 || columnOffsets[j] < 0) std::memset(to, 0, bpp);
  }
  return sampled;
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
  // The steps and their profile files are the same for every strip: made
  // and read once.
  if (!steps_) {
    MatchStepList steps;
    if (!page_.colorSettings || !image_.colorMatch ||
        !BuildPrintMatchSteps(*page_.colorSettings, *image_.colorMatch, steps)) {
      return false;
    }
    steps_ = std::move(steps);
  }
  if (steps_->empty()) return true;
  CI::ImageRep image;
  image.SetInfo(std::make_unique<CI::TImageInfo>(
      width, height, format_.bitDepth, 4,
      format_.argbOrder ? CI::TImageInfo::kLayoutARGB : CI::TImageInfo::kLayoutRGBA));
  image.SetPixels(std::move(pixels));
  std::unique_ptr<CI::ImageRep> matched = image.ApplyMatchSteps(*steps_, &profiles_);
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
