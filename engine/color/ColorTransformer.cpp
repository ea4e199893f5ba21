/*
 * Converts packed pixel buffers between layouts and depths, and drives ICC transforms held by
 * subclasses. Transform checks its arguments, and when 16-bit input goes to 8-bit output it
 * dithers first. With a transform, groups of rows are dithered and handed to DoTransform one at a
 * time; without one, the whole image is dithered into a temporary and repacked by
 * ConvertPixelLayout. The dither and the layout conversion both split their pixels into contiguous
 * ranges that run in parallel unless the count is small or the thread has asked for serial bands.
 * The dither generator can jump to any pixel, so the output does not depend on how the work was
 * split.
 */
#include "engine/color/ColorTransformer.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "engine/color/RowBands.h"

namespace {

// Below this many pixels a conversion runs on the calling thread alone.
constexpr std::size_t kParallelPixels = 1 << 16;

// 16-bit input for a real transform is dithered in groups of rows of about
// this many 8-bit bytes.
constexpr std::size_t kDitherGroupBytes = std::size_t(1) << 19;

// Calls work(firstPixel, count) over up to 16 contiguous ranges in parallel.
template <typename Work>
void RunPixelRanges(std::size_t pixelCount, Work&& work) {
  // There is one part when the pixels are fewer than kParallelPixels or a ScopedSerialBands is
  // active on this thread. Otherwise there are kMaxTransformBands parts, dealt to the threads one
  // at a time by the static schedule.
  const int parts =
      pixelCount < kParallelPixels || SerialBandsOnThisThread() ? 1 : kMaxTransformBands;
#pragma omp parallel for schedule(static, 1) if (parts > 1)
  for (int i = 0; i < parts; ++i) {
    // Integer division covers every pixel with no gap or overlap. For example, 100 pixels in 16
    // parts give ranges starting at 0, 6, 12, 18, 25 and so on; each end meets the next start, and
    // the last range ends at 100.
    const std::size_t first = pixelCount * i / parts;
    const std::size_t end = pixelCount * (i + 1) / parts;
    work(first, end - first);
  }
}

// Positions of R, G, B and alpha in the colour layouts; -1 = no alpha.
struct RgbOrder {
  int r, g, b, a;
};

// True for codes 1 to 4, the RGB layouts with and without alpha; this relies on those codes being
// consecutive.
bool RgbFamily(int type) { return type >= PixelType::kRGB && type <= PixelType::kBGRA; }

// The callers here pass only RGB-family codes, so the default case is not reached from them.
RgbOrder OrderOf(int type) {
  switch (type) {
    case PixelType::kRGB: return {0, 1, 2, -1};
    case PixelType::kRGBA: return {0, 1, 2, 3};
    case PixelType::kARGB: return {1, 2, 3, 0};
    case PixelType::kBGRA: return {2, 1, 0, 3};
    default: return {0, 0, 0, -1};
  }
}

// index counts samples, not bytes. 16-bit samples are copied with memcpy because the buffer may
// not be word-aligned.
inline uint32_t LoadSample(const uint8_t* base, int depth, std::size_t index) {
  if (depth == 8) return base[index];
  uint16_t v;
  std::memcpy(&v, base + index * 2, 2);
  return v;
}

inline void StoreSample(uint8_t* base, int depth, std::size_t index, uint32_t value) {
  if (depth == 8) {
    base[index] = static_cast<uint8_t>(value);
  } else {
    auto v = static_cast<uint16_t>(value);
    std::memcpy(base + index * 2, &v, 2);
  }
}

// At the same depth the value is only clamped. Going from 8 to 16 bits multiplies by 257, so 200
// becomes 51400; going from 16 to 8 bits keeps the high byte, so 51400 becomes 200 again.
inline uint32_t ChangeDepth(uint32_t value, int inDepth, int outDepth) {
  if (inDepth == outDepth) return std::min<uint32_t>(value, outDepth == 8 ? 255u : 65535u);
  if (inDepth == 8) return value * 257u;
  return value >> 8;
}

// Samples [first, end) from 16 to 8 bits (the high byte) or from 8 to 16
// bits (v x 257), as ChangeDepth does one by one.
void ChangeSampleDepths(const uint8_t* source, int inDepth, std::size_t first, std::size_t end,
                        uint8_t* destination) {
  // 16-bit samples are little-endian words: the high byte comes second.
  static_assert(std::endian::native == std::endian::little);
  // first and end count samples. Destination sample i takes byte 2i+1 of the source word.
  if (inDepth == 16) {
    for (std::size_t i = first; i < end; ++i) destination[i] = source[2 * i + 1];
    return;
  }
  // Writing the byte into both halves of the word equals v x 257; for example, 0xC8 becomes
  // 0xC8C8, which is 51400.
  for (std::size_t i = first; i < end; ++i) {
    destination[2 * i] = destination[2 * i + 1] = source[i];
  }
}

// Unpacks one pixel into R, G, B and alpha at the input scale.
inline void Unpack(const uint8_t* src, int type, int depth, std::size_t pixel, uint32_t rgba[4]) {
  const uint32_t maximum = depth == 8 ? 255u : 65535u;
  const int channels = ChannelCount(type);
  const std::size_t base = pixel * channels;
  if (RgbFamily(type)) {
    const RgbOrder o = OrderOf(type);
    rgba[0] = LoadSample(src, depth, base + o.r);
    rgba[1] = LoadSample(src, depth, base + o.g);
    rgba[2] = LoadSample(src, depth, base + o.b);
    // Layouts without alpha are treated as fully opaque.
    rgba[3] = o.a < 0 ? maximum : LoadSample(src, depth, base + o.a);
  } else if (type == PixelType::kGray) {
    rgba[0] = rgba[1] = rgba[2] = LoadSample(src, depth, base);
    rgba[3] = maximum;
  } else {  // CMYK
    // CMYK becomes RGB without a profile: each of R, G and B is 1 - min(1, c(1 - k) + k) at full
    // scale. With 8-bit C = 255 and M = Y = K = 0, R is 0 while G and B are 255; K = 255 makes
    // every channel 0.
    const double m = maximum;
    const double k = LoadSample(src, depth, base + 3) / m;
    for (int c = 0; c < 3; ++c) {
      const double x = LoadSample(src, depth, base + c) / m;
      rgba[c] = static_cast<uint32_t>((1.0 - std::min(1.0, x * (1.0 - k) + k)) * m);
    }
    rgba[3] = maximum;
  }
}

// One step of the dither generator, and the same step applied n times
// (composition of affine maps), so bands can start mid-sequence.
constexpr uint32_t kDitherMultiplier = 48828125u;

// Moves the state x -> 48828125x + 1 forward by steps pixels in O(log steps) multiplications,
// squaring the one-step map for each bit of steps. For steps = 3 the result is a^3 x + a^2 + a +
// 1, where a is the multiplier, the same as three single steps. All arithmetic wraps modulo 2^32,
// as the single step does.
uint32_t AdvanceDither(uint32_t state, std::size_t steps) {
  uint32_t mul = 1, add = 0;                          // accumulated map x -> mul*x + add
  uint32_t stepMul = kDitherMultiplier, stepAdd = 1;  // map for 2^bit steps
  while (steps > 0) {
    if (steps & 1) {
      mul = mul * stepMul;
      add = add * stepMul + stepAdd;
    }
    // Composing the map for 2^bit steps with itself turns (m, s) into (m*m, s*m + s).
    stepAdd = stepAdd * stepMul + stepAdd;
    stepMul = stepMul * stepMul;
    steps >>= 1;
  }
  return state * mul + add;
}

}  // namespace

namespace {
// The flag is per thread, so serial bands asked for on one thread leave parallel work on other
// threads alone.
thread_local bool serialBands = false;
}  // namespace

bool SerialBandsOnThisThread() { return serialBands; }

// The previous value is saved so that nested scopes restore it; the flag stays set until the
// outermost scope ends.
ScopedSerialBands::ScopedSerialBands() : previous_(serialBands) { serialBands = true; }

ScopedSerialBands::~ScopedSerialBands() { serialBands = previous_; }

int ChannelCount(int pixelType) {
  switch (pixelType) {
    case PixelType::kRGB: return 3;
    case PixelType::kRGBA:
    case PixelType::kARGB:
    case PixelType::kBGRA:
    case PixelType::kCMYK: return 4;
    case PixelType::kGray: return 1;
    default: return 0;
  }
}

int BytesPerPixel(int pixelType, int depth) { return ChannelCount(pixelType) * depth / 8; }

// Saturation and relative colorimetric are swapped because ICC numbers them 2 and 1, while the
// engine numbers them 1 and 2.
int MapRenderingIntent(int engineIntent) {
  switch (engineIntent) {
    case 1: return 2;
    case 2: return 1;
    case 3: return 3;
    default: return 0;
  }
}

bool ConvertPixelLayout(const uint8_t* source, int inType, int inDepth, std::size_t pixelCount,
                        uint8_t* destination, int outType, int outDepth) {
  if (source == nullptr || destination == nullptr) return false;
  if ((inDepth != 8 && inDepth != 16) || (outDepth != 8 && outDepth != 16)) return false;
  // The supported pairs are any RGB layout to any RGB layout, CMYK to RGB or to CMYK, and gray to
  // RGB. Nothing converts into gray, or from RGB into CMYK.
  const bool supported =
      (RgbFamily(inType) && RgbFamily(outType)) ||
      (inType == PixelType::kCMYK && (RgbFamily(outType) || outType == PixelType::kCMYK)) ||
      (inType == PixelType::kGray && RgbFamily(outType));
  if (!supported) return false;
  // An identical layout and depth is a plain byte copy. memmove allows the buffers to overlap; the
  // converting paths below do not account for overlap.
  if (inType == outType && inDepth == outDepth) {
    std::memmove(destination, source, pixelCount * BytesPerPixel(inType, inDepth));
    return true;
  }
  const uint32_t outMax = outDepth == 8 ? 255u : 65535u;
  RunPixelRanges(pixelCount, [&](std::size_t first, std::size_t count) {
    // Only CMYK to CMYK, or an RGB layout to the same layout, arrives here, and always with a
    // different depth.
    if (inType == outType) {  // the same layout at another depth: sample by sample
      const std::size_t channels = static_cast<std::size_t>(ChannelCount(inType));
      ChangeSampleDepths(source, inDepth, first * channels, (first + count) * channels,
                         destination);
      return;
    }
    const RgbOrder o = OrderOf(outType);
    const int outChannels = ChannelCount(outType);
    uint32_t rgba[4];
    // Each pixel passes through RGBA at the input scale. Each component is then rescaled and
    // stored where the output layout puts it, and alpha is dropped when the output layout has
    // none.
    for (std::size_t p = first; p < first + count; ++p) {
      Unpack(source, inType, inDepth, p, rgba);
      const std::size_t base = p * outChannels;
      StoreSample(destination, outDepth, base + o.r, ChangeDepth(rgba[0], inDepth, outDepth));
      StoreSample(destination, outDepth, base + o.g, ChangeDepth(rgba[1], inDepth, outDepth));
      StoreSample(destination, outDepth, base + o.b, ChangeDepth(rgba[2], inDepth, outDepth));
      if (o.a >= 0)
        StoreSample(destination, outDepth, base + o.a,
                    std::min(ChangeDepth(rgba[3], inDepth, outDepth), outMax));
    }
  });
  return true;
}

namespace {

// One range of the dither; the channel count is a template argument so the
// per-pixel loop is unrolled for the common layouts.
template <int kChannels>
void DitherRange(const uint16_t* in, uint8_t* out, std::size_t count, uint32_t state,
                 int channels) {
  // A kChannels of 0 means the count is known only at run time.
  const int n = kChannels > 0 ? kChannels : channels;
  for (std::size_t p = 0; p < count; ++p) {
    // The state advances before the first pixel, so pixel p of the image uses the seed advanced p
    // + 1 times. This is why AdvanceDither(seed, p) is the correct starting state for a range that
    // begins at p.
    state = state * kDitherMultiplier + 1;
    // The top 8 bits of the state are the noise, 0 to 255, shared by every channel of the pixel.
    const uint32_t noise = state >> 24;
    for (int c = 0; c < n; ++c) {
      uint16_t v;
      std::memcpy(&v, in + c, 2);  // the source may be unaligned
      // Subtracting v >> 8 keeps the result within 0..255. v = 65535 gives (65280 + noise) >> 8 =
      // 255 for any noise, and v = 0 gives 0; in between, the noise decides whether the part below
      // the high byte rounds up.
      out[c] = static_cast<uint8_t>((v + noise - (v >> 8)) >> 8);
    }
    in += n;
    out += n;
  }
}

}  // namespace

void DitherTo8Bits(const uint16_t* source, std::size_t pixelCount, int channels, uint32_t seed,
                   uint8_t* destination) {
  RunPixelRanges(pixelCount, [&](std::size_t first, std::size_t count) {
    // Each range restarts the generator at its own first pixel, so the bytes are the same whether
    // the pixels run as one range or as many.
    const uint32_t state = AdvanceDither(seed, first);
    const uint16_t* in = source + first * channels;
    uint8_t* out = destination + first * channels;
    switch (channels) {
      // Layouts with 4, 3 and 1 channels get loops with a fixed channel count; any other count
      // uses the run-time loop.
      case 4: DitherRange<4>(in, out, count, state, channels); break;
      case 3: DitherRange<3>(in, out, count, state, channels); break;
      case 1: DitherRange<1>(in, out, count, state, channels); break;
      default: DitherRange<0>(in, out, count, state, channels); break;
    }
  });
}

ColorTransformer::~ColorTransformer() { ReleaseHandles(); }

bool ColorTransformer::SetPixelTypes(int inputType, int outputType) {
  // Nothing is stored unless both codes are known, so a failed call keeps the previous types.
  if (ChannelCount(inputType) == 0 || ChannelCount(outputType) == 0) return false;
  inputType_ = inputType;
  outputType_ = outputType;
  return true;
}

bool ColorTransformer::SetProfiles(const uint8_t* sourceProfile, std::size_t sourceLength,
                                   const uint8_t* destinationProfile, std::size_t destinationLength,
                                   int intent, bool blackPointCompensation) {
  // Only the arguments are checked and the intent and black point stored; the profile bytes are
  // not kept.
  if (sourceProfile == nullptr || sourceLength == 0 || destinationProfile == nullptr ||
      destinationLength == 0)
    return false;
  intent_ = intent;
  blackPointCompensation_ = blackPointCompensation;
  return true;
}

bool ColorTransformer::SetBitDepths(int inputDepth, int outputDepth) {
  if ((inputDepth != 8 && inputDepth != 16) || (outputDepth != 8 && outputDepth != 16))
    return false;
  inputDepth_ = inputDepth;
  outputDepth_ = outputDepth;
  return true;
}

// All three handles are required. Subclasses set them, for example through AdoptHandles, and
// ReleaseHandles clears them.
bool ColorTransformer::HasTransform() const {
  return sourceProfile_ != nullptr && destinationProfile_ != nullptr && transform_ != nullptr;
}

int ColorTransformer::EffectiveInputDepth() const {
  // Only the 16-to-8 case changes the depth, because Transform has already dithered that input to
  // 8 bits.
  return inputDepth_ == 16 && outputDepth_ == 8 ? 8 : inputDepth_;
}

bool ColorTransformer::CheckArguments(const uint8_t* source, std::size_t sourceSize, int width,
                                      int height, const uint8_t* destination) {
  // The source and destination must be different buffers; the check compares their start
  // addresses.
  return source != nullptr && destination != nullptr && sourceSize != 0 && width > 0 &&
         height > 0 && source != destination;
}

bool ColorTransformer::Transform(const uint8_t* source, std::size_t sourceSize, int width,
                                 int height, uint8_t* destination) {
  if (!CheckArguments(source, sourceSize, width, height, destination)) return false;
  // Fails until SetPixelTypes has succeeded, because both types start at 0.
  if (ChannelCount(inputType_) == 0 || ChannelCount(outputType_) == 0) return false;
  std::unique_ptr<uint8_t[]> reduced;
  if (inputDepth_ == 16 && outputDepth_ == 8) {
    const int channels = ChannelCount(inputType_);
    // Each call takes a fresh seed from std::rand, so converting the same image twice can give
    // different bytes.
    const auto seed = static_cast<uint32_t>(std::rand());
    if (HasTransform())
      return TransformDithered(source, sourceSize, width, height, seed, destination);
    // Without a transform, the whole image is dithered into one temporary of half the source size,
    // and conversion continues from it at 8 bits.
    const std::size_t pixels = sourceSize / (channels * 2u);
    reduced.reset(new (std::nothrow) uint8_t[sourceSize / 2 + 1]);
    if (!reduced) return false;
    DitherTo8Bits(reinterpret_cast<const uint16_t*>(source), pixels, channels, seed, reduced.get());
    source = reduced.get();
    sourceSize /= 2;
  }
  if (HasTransform()) return DoTransform(source, sourceSize, width, height, destination);
  // No more pixels are converted than both the buffer and width x height hold. For 8-bit RGB,
  // 30000 bytes and 100 x 120 give min(10000, 12000) = 10000.
  const std::size_t pixels =
      std::min(sourceSize / BytesPerPixel(inputType_, EffectiveInputDepth()),
               static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  return ConvertPixelLayout(source, inputType_, EffectiveInputDepth(), pixels, destination,
                            outputType_, outputDepth_);
}

bool ColorTransformer::TransformDithered(const uint8_t* source, std::size_t sourceSize, int width,
                                         int height, uint32_t seed, uint8_t* destination) {
  const int channels = ChannelCount(inputType_);
  const int inBytes = BytesPerPixel(inputType_, 8);
  const int outBytes = BytesPerPixel(outputType_, outputDepth_);
  // The source must hold height full rows at 2 bytes per sample. At 100 pixels wide in RGB a row
  // is 600 bytes, so 6000 bytes pass for height 10 and 5999 fail.
  if (sourceSize / (2u * inBytes) / static_cast<std::size_t>(width) <
      static_cast<std::size_t>(height))
    return false;
  // Dithering a group of rows right before transforming it keeps the 8-bit
  // rows in cache and the temporary small. The generator state depends only
  // on the pixel index, so the bytes equal dithering the whole image first.
  const std::size_t inRow = static_cast<std::size_t>(width) * inBytes;
  const std::size_t outRow = static_cast<std::size_t>(width) * outBytes;
  // Each group holds about kDitherGroupBytes of 8-bit input, at least one row and at most the
  // whole image. A 4000-pixel RGB row is 12000 bytes, so 524288 / 12000 gives 43 rows per group.
  const int groupRows = static_cast<int>(
      std::clamp<std::size_t>(kDitherGroupBytes / inRow, 1, static_cast<std::size_t>(height)));
  std::unique_ptr<uint8_t[]> reduced(new (std::nothrow) uint8_t[inRow * groupRows]);
  if (!reduced) return false;
  for (int first = 0; first < height; first += groupRows) {
    const int rows = std::min(groupRows, height - first);
    const std::size_t firstPixel =
        static_cast<std::size_t>(first) * static_cast<std::size_t>(width);
    const std::size_t pixels = static_cast<std::size_t>(rows) * static_cast<std::size_t>(width);
    // Source offsets count 2 bytes per sample. The generator jumps to the group's first pixel, so
    // each group continues the sequence of the group before it.
    DitherTo8Bits(reinterpret_cast<const uint16_t*>(source + firstPixel * inBytes * 2), pixels,
                  channels, AdvanceDither(seed, firstPixel), reduced.get());
    // Each group is transformed as a small image of its own. The first group that fails stops the
    // loop, and the rows already written stay in the destination.
    if (!DoTransform(reduced.get(), inRow * rows, width, rows, destination + first * outRow))
      return false;
  }
  return true;
}

void ColorTransformer::AdoptHandles(void* sourceProfile, void* destinationProfile, void* transform,
                                    HandleRelease releaseProfile, HandleRelease releaseTransform) {
  // Handles already held are released first, with their own release functions, before the new
  // handles and functions replace them.
  ReleaseHandles();
  sourceProfile_ = sourceProfile;
  destinationProfile_ = destinationProfile;
  transform_ = transform;
  releaseProfile_ = releaseProfile;
  releaseTransform_ = releaseTransform;
}

void ColorTransformer::ReleaseHandles() {
  // The transform is released before the profiles it was built from. A handle without a release
  // function is not freed, only dropped.
  if (transform_ != nullptr && releaseTransform_ != nullptr) releaseTransform_(transform_);
  if (sourceProfile_ != nullptr && releaseProfile_ != nullptr) releaseProfile_(sourceProfile_);
  if (destinationProfile_ != nullptr && releaseProfile_ != nullptr)
    releaseProfile_(destinationProfile_);
  // Clearing the pointers makes a second call do nothing and makes HasTransform return false.
  transform_ = sourceProfile_ = destinationProfile_ = nullptr;
}
