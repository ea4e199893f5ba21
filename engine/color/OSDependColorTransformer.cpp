/*
 * Converts images between two in-memory profiles through the platform's bitmap transform, which
 * handles 8-bit layouts and 16-bit gray. SetProfiles releases earlier handles and lets the base
 * record layouts and intent. It then hands the opened profiles and transform to the base through
 * AdoptHandles, and the typed accessors read them back. DoTransform reduces other 16-bit input to
 * 8 bits and translates band by band into an 8-bit buffer. When the output is 16-bit, it widens
 * that buffer into the destination.
 */
#include "engine/color/OSDependColorTransformer.h"

#include <cstring>
#include <memory>
#include <new>

#include "engine/color/RowBands.h"
#include "engine/color/TransformerSupport.h"
#include "platform/color/BitmapTransform.h"
#include "platform/color/ProfileHandle.h"

namespace {

using platform::color::BitmapFormat;
using platform::color::BitmapTransform;
using platform::color::ProfileHandle;

// The bitmap format of an 8-bit buffer of the given layout; the 16-bit gray
// input format is chosen separately.
BitmapFormat FormatOf(int pixelType) {
  switch (pixelType) {
    case PixelType::kRGB: return BitmapFormat::kBGRTriplets;
    case PixelType::kRGBA: return BitmapFormat::kxBGRQuads;
    case PixelType::kARGB: return BitmapFormat::kARGBQuads;
    case PixelType::kBGRA: return BitmapFormat::kxRGBQuads;
    case PixelType::kCMYK: return BitmapFormat::kKYMCQuads;
    // Layouts without a case of their own, gray among them, get the 8-bit gray format.
    default: return BitmapFormat::kGray8;
  }
}

// Every 8-bit sample v becomes the 16-bit sample v x 257, in any layout.
void WidenSamples(const uint8_t* source, std::size_t samples, uint8_t* destination) {
  for (std::size_t i = 0; i < samples; ++i) {
    // Multiplying by 257 repeats the byte in both halves: 0x80 becomes 0x8080 and 255 becomes
    // 65535, so full scale stays full scale. The sample is stored in native byte order.
    const uint16_t v = static_cast<uint16_t>(source[i] * 257u);
    std::memcpy(destination + 2 * i, &v, 2);
  }
}

// Only gray has a 16-bit input format; other 16-bit input is reduced to 8
// bits before translation.
BitmapFormat InputFormat(int pixelType, int depth) {
  return pixelType == PixelType::kGray && depth == 16 ? BitmapFormat::kGray16 : FormatOf(pixelType);
}

// Deleters for AdoptHandles, which keeps the handles untyped.
void CloseProfile(void* profile) { delete static_cast<ProfileHandle*>(profile); }
void DeleteTransform(void* transform) { delete static_cast<BitmapTransform*>(transform); }

}  // namespace

OSDependColorTransformer::~OSDependColorTransformer() { ReleaseHandles(); }

ProfileHandle* OSDependColorTransformer::SourceHandle() const {
  return static_cast<ProfileHandle*>(sourceProfile_);
}
ProfileHandle* OSDependColorTransformer::DestinationHandle() const {
  return static_cast<ProfileHandle*>(destinationProfile_);
}
BitmapTransform* OSDependColorTransformer::Bitmap() const {
  return static_cast<BitmapTransform*>(transform_);
}

bool OSDependColorTransformer::SetProfiles(const uint8_t* sourceProfile, std::size_t sourceLength,
                                           const uint8_t* destinationProfile,
                                           std::size_t destinationLength, int intent,
                                           bool blackPointCompensation) {
  // Released first so a failure below leaves no profiles or transform behind.
  ReleaseHandles();
  if (!ColorTransformer::SetProfiles(sourceProfile, sourceLength, destinationProfile,
                                     destinationLength, intent, blackPointCompensation))
    return false;
  // Same non-empty description: succeed without building a transform.
  if (SameProfileDescription(sourceProfile, sourceLength, destinationProfile, destinationLength))
    return true;
  std::unique_ptr<ProfileHandle> source = ProfileHandle::OpenMemory(sourceProfile, sourceLength);
  std::unique_ptr<ProfileHandle> destination =
      ProfileHandle::OpenMemory(destinationProfile, destinationLength);
  // A profile that did open is freed by its unique_ptr on this return.
  if (!source || !destination) return false;
  // This path has no black-point compensation, whatever was asked.
  std::unique_ptr<BitmapTransform> transform = BitmapTransform::Create(
      *source, *destination, MapRenderingIntent(intent),
      InputFormat(inputType_, EffectiveInputDepth()), FormatOf(outputType_));
  if (!transform) return false;
  // Ownership passes to the base only once all three handles exist.
  AdoptHandles(source.release(), destination.release(), transform.release(), &CloseProfile,
               &DeleteTransform);
  return true;
}

bool OSDependColorTransformer::DoTransform(const uint8_t* source, std::size_t sourceSize, int width,
                                           int height, uint8_t* destination) {
  if (!CheckArguments(source, sourceSize, width, height, destination) || !HasTransform())
    return false;
  const int inDepth = EffectiveInputDepth();
  if (!HoldsPixels(sourceSize, width, height, BytesPerPixel(inputType_, inDepth))) return false;
  const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);

  // 16-bit colour input has no bitmap format here: reduce it to 8 bits
  // first (16-bit gray has one).
  std::unique_ptr<uint8_t[]> reduced;
  const BitmapFormat inFormat = InputFormat(inputType_, inDepth);
  if (inDepth == 16 && inFormat != BitmapFormat::kGray16) {
    // The reduction goes into a temporary copy of the same layout at 8 bits; the caller's buffer
    // is left as it was.
    reduced.reset(new (std::nothrow) uint8_t[pixels * BytesPerPixel(inputType_, 8)]);
    if (!reduced ||
        !ConvertPixelLayout(source, inputType_, 16, pixels, reduced.get(), inputType_, 8))
      return false;
    source = reduced.get();
  }
  // The row size follows the bitmap format actually read: 8-bit after reduction, or 16-bit gray.
  const int inBytes = platform::color::BitmapBytesPerPixel(inFormat);

  // The translation writes 8-bit pixels; 16-bit output is widened after.
  const BitmapFormat outFormat = FormatOf(outputType_);
  const int outBytes = BytesPerPixel(outputType_, 8);
  std::unique_ptr<uint8_t[]> narrow;
  uint8_t* target = destination;
  // For 16-bit output the translation targets a temporary 8-bit buffer. For RGB that is 3 bytes a
  // pixel here, widened to 6 in the destination.
  if (outputDepth_ == 16) {
    narrow.reset(new (std::nothrow) uint8_t[pixels * outBytes]);
    if (!narrow) return false;
    target = narrow.get();
  }
  const std::size_t inRow = static_cast<std::size_t>(width) * inBytes;
  const std::size_t outRow = static_cast<std::size_t>(width) * outBytes;
  // The fourth byte of a quad is never written: alpha ends at its maximum.
  std::memset(target, 0xFF, outRow * static_cast<std::size_t>(height));
  BitmapTransform* transform = Bitmap();
  const bool ok = RunRowBands(height, [&](int firstRow, int rows) {
    return transform->TranslateBitmapBits(source + firstRow * inRow, inFormat, width, rows, inRow,
                                          target + firstRow * outRow, outFormat, outRow);
  });
  if (!ok) return false;
  // Widening treats the buffer as plain samples, so colour and alpha bytes alike become value x
  // 257.
  if (outputDepth_ == 16) WidenSamples(target, pixels * outBytes, destination);
  return true;
}
