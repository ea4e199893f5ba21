// The strips of one photograph on their way to the printer. Each strip's
// rows are read at full resolution from the photograph's source file (one
// region decoder per photograph, which decodes it once into a temporary
// raw file), colour-matched with the page's print steps, turned into
// display orientation, placed top-left in a strip-sized buffer (the rest
// zero, never shown) and written to a strip cache file of the page.
// Drawing reads the strips back with LoadCached.
//
// Pixels have 4 channels at the pipeline's depth (8 or 16 bits per
// channel), in the order A, R, G, B or R, G, B, A. A strip whose cache
// file already has the strip's size is not read again. Progress (page
// stage 1) and cancellation go through the JobContext.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/color/MatchStep.h"
#include "engine/core/JobContext.h"
#include "engine/image/CImageData.h"
#include "engine/image/ImageRep.h"
#include "engine/image/PixelOps.h"
#include "engine/layout/Geometry.h"
#include "engine/layout/IPrintingDrawer.h"

namespace CI {
class ImageRegionDecoder;
}
class LayoutInfo;
class PageInfo;
class StripCache;

class StripPipeline {
 public:
  struct Format {
    int32_t bitDepth = 8;   // 8 or 16 bits per channel
    bool argbOrder = true;  // false: R, G, B, A
  };

  // The page gives the strip cache and the colour settings, the image its
  // raw size, rotation and colour-matching record; both and the context
  // outlive the pipeline. sourcePath is the file the strips are cut from.
  StripPipeline(PageInfo& page, const LayoutInfo& image, std::string sourcePath, Format format,
                JobContext& context);

  // Prepares the strips that hold rows [cropTop, cropBottom) of the
  // photograph (display orientation) and have no pixels: read, matched,
  // turned and cached, in order. The next strip is read on a second thread
  // while one is matched and stored (when a thread is to be had). False on
  // the first failure or once cancelled.
  bool PrepareMatched(std::vector<CVPI::TextureBox>& strips, int32_t cropTop, int32_t cropBottom);
  // Tells a decoder not yet used how these strips will read the
  // photograph: a turned photograph's strips are bands of columns of the
  // raw file, which the decoder then keeps together.
  static void ArrangeDecoder(CI::ImageRegionDecoder& decoder,
                             const std::vector<CVPI::TextureBox>& strips);
  // The indices of the strips that hold rows [cropTop, cropBottom) and
  // have no pixels, in order: the ones PrepareMatched prepares.
  static std::vector<size_t> StripsToPrepare(const std::vector<CVPI::TextureBox>& strips,
                                             int32_t cropTop, int32_t cropBottom);
  // One strip read and cached; colour-matched when `match` (the enhanced
  // colour types are not: the enhancement gives the print working space).
  bool Load(CI::ImageRegionDecoder& decoder, CVPI::TextureBox& strip, bool match);

  const std::string& SourcePath() const { return sourcePath_; }
  const Format& PixelFormat() const { return format_; }
  StripCache& Cache() const;
  JobContext& Context() const { return context_; }

  // Bytes of a strip's pixels at `bitDepth` bits per channel.
  static uint64_t StripBytes(const CVPI::TextureBox& strip, int32_t bitDepth);
  uint64_t StripBytes(const CVPI::TextureBox& strip) const {
    return StripBytes(strip, format_.bitDepth);
  }
  // Reads a strip's cache file into its pixels; false when it has none or
  // the file does not hold exactly the strip's bytes.
  static bool LoadCached(CVPI::TextureBox& strip, int32_t bitDepth);

  // The source pixels one strip needs, in the raw file's orientation.
  struct Region {
    CVPI::Rect rect;
    std::unique_ptr<CI::CImageData> pixels;
    // From a decoder that keeps only sampled pixels: the raw file's columns
    // and rows the pixels hold, in order (pixels may then be none when it
    // keeps nothing of rect). Otherwise the pixels are all of rect.
    bool sampled = false;
    std::vector<int32_t> columns;
    std::vector<int32_t> rows;
  };
  // The raw file's columns and rows BuildSampled reads of a strip for this
  // sampling, appended to columns and rows (unordered, with repeats).
  void SampledSources(const CVPI::TextureBox& strip, const StripSampling& sampling, bool turned,
                      std::vector<int32_t>& columns, std::vector<int32_t>& rows) const;
  // A strip with nothing to read (already cached, empty, outside the
  // photograph) gives true with no pixels. Safe to call from a second
  // thread while the pipeline's other operations run on the first.
  bool ReadRegion(CI::ImageRegionDecoder& decoder, const CVPI::TextureBox& strip,
                  Region& region) const;
  // A region read by ReadRegion (with pixels, not sampled) matched when
  // `match`, turned into display orientation and placed top-left in a
  // zeroed buffer of the strip's size; none on failure.
  std::unique_ptr<uint8_t[]> Build(const CVPI::TextureBox& strip, Region& region, bool match);
  // Only the pixels a sampling drawer reads of the strip Build would make
  // (after ExtendEdges, and the drawer's quarter turn when `turned`): a
  // buffer of sampling.columns x sampling.rows pixels, each the strip's
  // pixel at that position, matched as Build matches it; all zero (alpha
  // 0) where the strip has none. The pixels are identical to those the
  // drawer would take from the whole strip. The region may be a sampled
  // one that holds every pixel this sampling reads (SampledSources); none
  // when it lacks one.
  std::unique_ptr<CI::CImageData> BuildSampled(const CVPI::TextureBox& strip, Region& region,
                                               bool match, const StripSampling& sampling,
                                               bool turned);
  // Fills everything of a strip's pixels (Build's buffer, `bitDepth` bits
  // per channel) outside the part that holds photograph pixels with the
  // nearest edge pixel, as strips are drawn.
  static void ExtendEdges(const CVPI::TextureBox& strip, uint8_t* pixels, int32_t bitDepth);

 private:
  // Builds a region read by ReadRegion and writes it to the strip's cache
  // file.
  bool Finish(CVPI::TextureBox& strip, Region& region, bool match);
  bool MatchColors(std::unique_ptr<CI::CImageData>& pixels, int32_t width, int32_t height);
  // The part of the raw file a strip reads: its source rectangle clamped
  // to the file.
  CVPI::Rect RegionRect(const CVPI::TextureBox& strip) const;
  // The region turned into display orientation and copied top-left into a
  // zeroed buffer of the strip's size.
  std::unique_ptr<uint8_t[]> TurnIntoStrip(const CVPI::TextureBox& strip,
                                           const Region& region) const;

  PageInfo& page_;
  const LayoutInfo& image_;
  std::string sourcePath_;
  Format format_;
  JobContext& context_;
  // The print's colour-matching steps, made by the first strip matched,
  // and their profile files.
  std::optional<MatchStepList> steps_;
  CI::MatchProfileFiles profiles_;
  int32_t rawWidth_ = 0;  // the source file's size (unrotated)
  int32_t rawHeight_ = 0;
};
