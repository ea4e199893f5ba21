/*
 * Builds a Little CMS transform between two in-memory ICC profiles and runs it over images in
 * parallel row bands. SetProfiles must come first. It drops earlier handles and lets the base
 * record layouts, depths and intent. It then hands the opened profiles and transform to the base
 * through AdoptHandles, with the deleters below. For RGBA to RGBA at one depth it also keeps an
 * alpha-first transform of its own, which DoTransform runs over most of each row.
 */
#include "engine/color/LittleCMSColorTransformer.h"

#include <lcms2.h>

#include <cstring>

#include "engine/color/RowBands.h"
#include "engine/color/TransformerSupport.h"

namespace {

// Only a depth of exactly 16 selects the 16-bit formats; any other depth gets the 8-bit ones. An
// unknown layout gives 0, which SetProfiles treats as a failure.
cmsUInt32Number FormatOf(int pixelType, int depth) {
  const bool wide = depth == 16;
  switch (pixelType) {
    case PixelType::kRGB: return wide ? TYPE_RGB_16 : TYPE_RGB_8;
    case PixelType::kRGBA: return wide ? TYPE_RGBA_16 : TYPE_RGBA_8;
    case PixelType::kARGB: return wide ? TYPE_ARGB_16 : TYPE_ARGB_8;
    case PixelType::kBGRA: return wide ? TYPE_BGRA_16 : TYPE_BGRA_8;
    case PixelType::kCMYK: return wide ? TYPE_CMYK_16 : TYPE_CMYK_8;
    case PixelType::kGray: return wide ? TYPE_GRAY_16 : TYPE_GRAY_8;
    default: return 0;
  }
}

// Deleters for AdoptHandles, which keeps the handles as untyped pointers.
void CloseProfile(void* profile) { cmsCloseProfile(static_cast<cmsHPROFILE>(profile)); }
void DeleteTransform(void* transform) { cmsDeleteTransform(static_cast<cmsHTRANSFORM>(transform)); }

}  // namespace

LittleCMSColorTransformer::~LittleCMSColorTransformer() {
  ReleaseShifted();
  ReleaseHandles();
}

void LittleCMSColorTransformer::ReleaseShifted() {
  if (shiftedTransform_ != nullptr) DeleteTransform(shiftedTransform_);
  shiftedTransform_ = nullptr;
}

bool LittleCMSColorTransformer::SetProfiles(const uint8_t* sourceProfile, std::size_t sourceLength,
                                            const uint8_t* destinationProfile,
                                            std::size_t destinationLength, int intent,
                                            bool blackPointCompensation) {
  // Both sets of handles go first, so a failure below leaves no transform and no profiles, and no
  // alpha-first transform survives a change of profiles.
  ReleaseShifted();
  ReleaseHandles();
  if (!ColorTransformer::SetProfiles(sourceProfile, sourceLength, destinationProfile,
                                     destinationLength, intent, blackPointCompensation))
    return false;
  // Equal non-empty descriptions: succeed without building a transform.
  if (SameProfileDescription(sourceProfile, sourceLength, destinationProfile, destinationLength))
    return true;
  // Little CMS takes profile sizes as 32-bit counts.
  if (sourceLength > UINT32_MAX || destinationLength > UINT32_MAX) return false;
  const cmsUInt32Number inFormat = FormatOf(inputType_, EffectiveInputDepth());
  const cmsUInt32Number outFormat = FormatOf(outputType_, outputDepth_);
  if (inFormat == 0 || outFormat == 0) return false;

  cmsHPROFILE source =
      cmsOpenProfileFromMem(sourceProfile, static_cast<cmsUInt32Number>(sourceLength));
  cmsHPROFILE destination =
      cmsOpenProfileFromMem(destinationProfile, static_cast<cmsUInt32Number>(destinationLength));
  if (source == nullptr || destination == nullptr) {
    if (source != nullptr) cmsCloseProfile(source);
    if (destination != nullptr) cmsCloseProfile(destination);
    return false;
  }
  // Without the one-pixel cache the transform keeps no state between calls, so the bands of
  // RunRowBands can share it across threads. COPY_ALPHA carries extra channels such as alpha from
  // input to output.
  cmsUInt32Number flags = cmsFLAGS_NOCACHE | cmsFLAGS_COPY_ALPHA;
  if (blackPointCompensation) flags |= cmsFLAGS_BLACKPOINTCOMPENSATION;
  cmsHPROFILE profiles[2] = {source, destination};
  cmsHTRANSFORM transform = cmsCreateMultiprofileTransformTHR(
      cmsGetProfileContextID(source), profiles, 2, inFormat, outFormat,
      static_cast<cmsUInt32Number>(MapRenderingIntent(intent)), flags);
  if (transform == nullptr) {
    cmsCloseProfile(source);
    cmsCloseProfile(destination);
    return false;
  }
  // From here the base owns both profiles and the transform; profiles stays usable below because
  // adopting does not close anything.
  AdoptHandles(source, destination, transform, &CloseProfile, &DeleteTransform);
  // Optional: without it the plain transform does all the work.
  if (inputType_ == PixelType::kRGBA && outputType_ == PixelType::kRGBA &&
      EffectiveInputDepth() == outputDepth_) {
    // If the alpha-first transform cannot be built, shiftedTransform_ stays null and DoTransform
    // uses the plain transform alone.
    const cmsUInt32Number shifted = FormatOf(PixelType::kARGB, outputDepth_);
    shiftedTransform_ = cmsCreateMultiprofileTransformTHR(
        cmsGetProfileContextID(source), profiles, 2, shifted, shifted,
        static_cast<cmsUInt32Number>(MapRenderingIntent(intent)), flags);
  }
  return true;
}

bool LittleCMSColorTransformer::DoTransform(const uint8_t* source, std::size_t sourceSize,
                                            int width, int height, uint8_t* destination) {
  if (!CheckArguments(source, sourceSize, width, height, destination) || !HasTransform())
    return false;
  const int inBytes = BytesPerPixel(inputType_, EffectiveInputDepth());
  const int outBytes = BytesPerPixel(outputType_, outputDepth_);
  // The source must hold width x height input pixels, and an output layout of unknown size is
  // refused.
  if (!HoldsPixels(sourceSize, width, height, inBytes) || outBytes == 0) return false;
  const std::size_t inRow = static_cast<std::size_t>(width) * inBytes;
  const std::size_t outRow = static_cast<std::size_t>(width) * outBytes;
  if (inRow > UINT32_MAX || outRow > UINT32_MAX) return false;
  // Channels the transform does not write end at their maximum. Alpha is
  // copied only between layouts with the same number of extra channels;
  // when it is, every output byte is written and the fill can be skipped.
  const cmsUInt32Number inFormat = FormatOf(inputType_, EffectiveInputDepth());
  const cmsUInt32Number outFormat = FormatOf(outputType_, outputDepth_);
  // For example RGB to RGBA: the transform writes no output alpha, so it keeps the 0xFF of this
  // fill.
  if (T_EXTRA(inFormat) != T_EXTRA(outFormat))
    std::memset(destination, 0xFF, outRow * static_cast<std::size_t>(height));
  auto transform = static_cast<cmsHTRANSFORM>(transform_);
  if (shiftedTransform_ != nullptr && width >= 2) {
    // Starting one sample before pixel 1, the alpha-first transform reads
    // and writes the colour of pixels 1..width-1 and, in front of each, the
    // alpha of the pixel before; pixel 0 goes through the plain transform
    // and the last alpha is copied, so no access leaves the row.
    auto shifted = static_cast<cmsHTRANSFORM>(shiftedTransform_);
    // Bytes per sample: 1 at 8 bits, 2 at 16.
    const std::size_t sample = static_cast<std::size_t>(outputDepth_ / 8);
    const std::size_t pixel = 4 * sample;
    return RunRowBands(height, [&](int firstRow, int rows) {
      const uint8_t* in = source + firstRow * inRow;
      uint8_t* out = destination + firstRow * outRow;
      // Example, width 3 at 8 bits: the call starts at byte 3 and covers A0 R1 G1 B1 A1 R2 G2 B2
      // as two alpha-first pixels. It converts the colour of pixels 1 and 2 and copies A0 and A1
      // in place.
      cmsDoTransformLineStride(
          shifted, in + pixel - sample, out + pixel - sample,
          static_cast<cmsUInt32Number>(width - 1), static_cast<cmsUInt32Number>(rows),
          static_cast<cmsUInt32Number>(inRow), static_cast<cmsUInt32Number>(outRow), 0, 0);
      // Pixel 0 goes alone through the plain RGBA transform. Its alpha byte is also written by the
      // shifted call, with the same value.
      cmsDoTransformLineStride(transform, in, out, 1, static_cast<cmsUInt32Number>(rows),
                               static_cast<cmsUInt32Number>(inRow),
                               static_cast<cmsUInt32Number>(outRow), 0, 0);
      // The last pixel's alpha lies past the shifted call's range, so it is copied directly; with
      // width 3 that is byte 11.
      for (int r = 0; r < rows; ++r)
        std::memcpy(out + r * outRow + outRow - sample, in + r * inRow + inRow - sample, sample);
      return true;
    });
  }
  return RunRowBands(height, [&](int firstRow, int rows) {
    cmsDoTransformLineStride(
        transform, source + firstRow * inRow, destination + firstRow * outRow,
        static_cast<cmsUInt32Number>(width), static_cast<cmsUInt32Number>(rows),
        static_cast<cmsUInt32Number>(inRow), static_cast<cmsUInt32Number>(outRow), 0, 0);
    return true;
  });
}
