// Pixel-buffer conversion between two ICC profiles. The base class knows the
// pixel layouts and depths and converts layouts without colour management;
// the subclasses add a real transform. Calling order: SetBitDepths,
// SetPixelTypes, SetProfiles, then Transform any number of times. Buffers
// are packed (row stride = width x bytes per pixel). An object is used by
// one thread at a time; Transform itself runs row bands in parallel.
#pragma once

#include <cstddef>
#include <cstdint>

// Pixel layout codes (memory order, interleaved; 16-bit values are native words).
namespace PixelType {
inline constexpr int kRGB = 1;
inline constexpr int kRGBA = 2;
inline constexpr int kARGB = 3;
inline constexpr int kBGRA = 4;
inline constexpr int kCMYK = 5;
inline constexpr int kGray = 6;
}  // namespace PixelType

int ChannelCount(int pixelType);              // 0 outside 1..6
int BytesPerPixel(int pixelType, int depth);  // channels x depth / 8; 0 outside 1..6
// Engine intent -> ICC intent: 0 -> 0, 1 -> 2, 2 -> 1, 3 -> 3, other -> 0.
int MapRenderingIntent(int engineIntent);

// Packs pixels from one layout and depth into another without colour
// management. False for unsupported pairs. pixelCount pixels are read.
bool ConvertPixelLayout(const uint8_t* source, int inType, int inDepth, std::size_t pixelCount,
                        uint8_t* destination, int outType, int outDepth);

// Reduces 16-bit samples to 8 bits with the engine's dither: the state is
// seeded with `seed`, advanced per pixel as state * 48828125 + 1, and each
// value v becomes (v + (state >> 24) - v / 256) >> 8.
void DitherTo8Bits(const uint16_t* source, std::size_t pixelCount, int channels, uint32_t seed,
                   uint8_t* destination);

class ColorTransformer {
 public:
  ColorTransformer() = default;
  ColorTransformer(const ColorTransformer&) = delete;
  ColorTransformer& operator=(const ColorTransformer&) = delete;
  // Deletes the transform, then closes the source and destination profiles.
  virtual ~ColorTransformer();

  // Both codes must be 1..6.
  virtual bool SetPixelTypes(int inputType, int outputType);
  // Fails for a null buffer or zero length; stores intent and black point.
  virtual bool SetProfiles(const uint8_t* sourceProfile, std::size_t sourceLength,
                           const uint8_t* destinationProfile, std::size_t destinationLength,
                           int intent, bool blackPointCompensation);
  // Both depths must be 8 or 16.
  virtual bool SetBitDepths(int inputDepth, int outputDepth);
  // Converts width x height pixels of sourceSize bytes into destination
  // (a different buffer). 16-bit input to 8-bit output is dithered to 8 bits
  // first. Without a transform only the layout is converted.
  virtual bool Transform(const uint8_t* source, std::size_t sourceSize, int width, int height,
                         uint8_t* destination);
  virtual bool HasTransform() const;

  int InputType() const { return inputType_; }
  int OutputType() const { return outputType_; }
  int InputDepth() const { return inputDepth_; }
  int OutputDepth() const { return outputDepth_; }
  int Intent() const { return intent_; }
  bool BlackPointCompensation() const { return blackPointCompensation_; }

 protected:
  virtual bool DoTransform(const uint8_t* source, std::size_t sourceSize, int width, int height,
                           uint8_t* destination) = 0;

  // 16-bit input to 8-bit output with a transform: dithers groups of rows
  // (the generator seeded with seed at the first pixel) and runs DoTransform
  // on each group in turn.
  bool TransformDithered(const uint8_t* source, std::size_t sourceSize, int width, int height,
                         uint32_t seed, uint8_t* destination);

  // The depth at which DoTransform receives its input: 8 when 16-bit input
  // goes to 8-bit output (Transform dithers it first), else the input depth.
  int EffectiveInputDepth() const;
  static bool CheckArguments(const uint8_t* source, std::size_t sourceSize, int width, int height,
                             const uint8_t* destination);
  // Releases the handles in order (transform, source, destination) through
  // the release functions given with them.
  void ReleaseHandles();
  using HandleRelease = void (*)(void*);
  void AdoptHandles(void* sourceProfile, void* destinationProfile, void* transform,
                    HandleRelease releaseProfile, HandleRelease releaseTransform);

  int inputType_ = 0;
  int outputType_ = 0;
  int inputDepth_ = 8;
  int outputDepth_ = 8;
  int intent_ = 0;
  bool blackPointCompensation_ = false;
  void* sourceProfile_ = nullptr;
  void* destinationProfile_ = nullptr;
  void* transform_ = nullptr;

 private:
  HandleRelease releaseProfile_ = nullptr;
  HandleRelease releaseTransform_ = nullptr;
};
