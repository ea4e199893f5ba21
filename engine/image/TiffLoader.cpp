/*
 * Opens a TIFF through libtiff with quiet log handlers and a cap on single allocations, checks
 * that its first directory can be taken, and decodes it row by row into the band decoder. Validate
 * accepts 8 or 16 bits of contiguous gray, RGB, RGBA or CMYK, uncompressed or LZW, within the side
 * limits, and Decode also refuses tiled files. Decode hands a RowReader to bands_, which pulls
 * scanlines in order while rowsConsumed_ counts them, and the colour transformer converts each row
 * to the output pixel type. Profiles are split between two methods: for RGB-type files GetProfile
 * passes a fitting embedded profile on with the image, while gray and CMYK files are converted
 * through their own profile to sRGB during decoding and report sRGB. Open must come first, and
 * most other methods fail when no file is open.
 */
#include "engine/image/TiffLoader.h"

#include <cstdio>
#include <string>

#include "engine/color/ColorTransformer.h"
#include "engine/color/ICMProfile.h"
#include "engine/color/OSDependColorTransformer.h"
#include "engine/core/JsonKeys.h"
#include "engine/core/JsonParameter.h"
#include "engine/image/CImageData.h"
#include "engine/image/CVTanuFile.h"
#include "engine/image/ExifValueFormat.h"
#include "engine/image/LoaderIccCheck.h"
#include "engine/image/TImageInfo.h"
#include "engine/image/TiffExifParser.h"
#include "platform/message/LibraryLog.h"

namespace {

// Each side must lie in this inclusive range, so Validate refuses a side of 199 or of 32768
// pixels.
constexpr uint32_t kMinSide = 200;
constexpr uint32_t kMaxSide = 32767;
// libtiff refuses single allocations above this, so that a header that lies
// about a strip's size cannot make it claim unbounded memory.
constexpr tmsize_t kMaxSingleAllocation = tmsize_t{1} << 30;

// libtiff reports failures through return codes, which the loader checks;
// its messages are swallowed (returning 1 keeps the global handlers quiet too).
// libtiff's messages go to the library log (QUILLOT_LOG=1), quiet otherwise.
int LogHandler(TIFF*, void*, const char* module, const char* format, va_list args) {
  // vsnprintf cuts longer messages to 1023 characters plus the terminator, and a missing module
  // name becomes an empty prefix.
  if (platform::LibraryLogEnabled()) {
    char text[1024];
    std::vsnprintf(text, sizeof text, format, args);
    platform::LogLibraryMessage("tiff", std::string(module != nullptr ? module : "") + ": " + text);
  }
  return 1;
}

// Models whose pixels reach the output as RGB, so an embedded profile can travel with the image;
// YCbCr counts as RGB here, as it does in InputPixelType.
bool HasEmbeddedProfileModel(TiffLoader::Model model) {
  return model == TiffLoader::kModelRGB || model == TiffLoader::kModelRGBA ||
         model == TiffLoader::kModelYCbCr;
}

// The outputs are written only on success, and a present but empty profile counts as absent. The
// bytes stay owned by libtiff, so they are usable only while the file stays open.
bool ReadIccProfile(TIFF* tiff, const uint8_t*& data, uint32_t& length) {
  uint32_t count = 0;
  void* bytes = nullptr;
  if (!TIFFGetField(tiff, TIFFTAG_ICCPROFILE, &count, &bytes) || bytes == nullptr || count == 0) {
    return false;
  }
  data = static_cast<const uint8_t*>(bytes);
  length = count;
  return true;
}

// 0 stands for no pixel type; it is what kModelUnsupported yields, and SetPixelTypes receives it
// unchanged.
int InputPixelType(TiffLoader::Model model) {
  switch (model) {
    case TiffLoader::kModelGray: return PixelType::kGray;
    case TiffLoader::kModelRGB:
    case TiffLoader::kModelYCbCr: return PixelType::kRGB;
    case TiffLoader::kModelRGBA: return PixelType::kRGBA;
    case TiffLoader::kModelCMYK: return PixelType::kCMYK;
    default: return 0;
  }
}

}  // namespace

// Reads scanlines by row number, inverting min-is-white samples so that 0
// is black.
class TiffLoader::RowReader : public LoaderRowReader {
 public:
  // rowBytes is the packed scanline size that Decode has checked against libtiff's, so each row
  // written at destination + rowBytes * i fits its slot.
  RowReader(TiffLoader& loader, size_t rowBytes, bool invert)
      : loader_(loader), rowBytes_(rowBytes), invert_(invert) {}
  // Row numbers come from loader_.rowsConsumed_, which Decode resets to 0. The counter advances
  // only after a successful read, so after a failure it still names the row that failed.
  bool ReadRows(uint8_t* destination, int32_t count) override {
    for (int32_t i = 0; i < count; ++i) {
      uint8_t* row = destination + rowBytes_ * i;
      if (TIFFReadScanline(loader_.tiff_, row, loader_.rowsConsumed_, 0) < 0) return false;
      ++loader_.rowsConsumed_;
      if (invert_) {
        // Inverting each byte also inverts 16-bit samples correctly: 0x1234 becomes 0xEDCB, which
        // is 65535 - 0x1234.
        for (size_t b = 0; b < rowBytes_; ++b) row[b] = static_cast<uint8_t>(255 - row[b]);
      }
    }
    return true;
  }

 private:
  TiffLoader& loader_;
  size_t rowBytes_;
  bool invert_;
};

TiffLoader::TiffLoader() = default;

TiffLoader::~TiffLoader() { Close(); }

bool TiffLoader::IsOpen() const { return tiff_ != nullptr; }

// Any file already open is closed first, so a loader can be reopened. The options only configure
// this open and are freed straight after it; if they cannot be allocated, the call fails without
// recording a reason.
bool TiffLoader::Open(const std::string& path) {
  Close();
  ClearFailureReason();
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  if (options == nullptr) return false;
  TIFFOpenOptionsSetErrorHandlerExtR(options, LogHandler, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(options, LogHandler, nullptr);
  TIFFOpenOptionsSetMaxSingleMemAlloc(options, kMaxSingleAllocation);
  tiff_ = TIFFOpenExt(path.c_str(), "r", options);
  TIFFOpenOptionsFree(options);
  // A fresh file starts with no rows read.
  rowsConsumed_ = 0;
  if (tiff_ == nullptr) return Refuse("libtiff cannot open it as a TIFF");
  return true;
}

// A second call finds no handle and only resets the counter. The colour transformer is released as
// well, because it was built from the closed file's depth and model.
void TiffLoader::Close() {
  if (tiff_ != nullptr) {
    TIFFClose(tiff_);
    tiff_ = nullptr;
  }
  rowsConsumed_ = 0;
  ReleaseColorTransformer();
}

// YCbCr maps to its model whatever the sample count. The other interpretations need an exact
// count: RGB with 3 samples is kModelRGB, with 4 it is kModelRGBA, and with 2 it is unsupported.
TiffLoader::Model TiffLoader::ModelFor(uint16_t photometric, uint16_t samples) {
  switch (photometric) {
    case PHOTOMETRIC_MINISWHITE:
    case PHOTOMETRIC_MINISBLACK: return samples == 1 ? kModelGray : kModelUnsupported;
    case PHOTOMETRIC_RGB:
      if (samples == 3) return kModelRGB;
      if (samples == 4) return kModelRGBA;
      return kModelUnsupported;
    case PHOTOMETRIC_SEPARATED: return samples == 4 ? kModelCMYK : kModelUnsupported;
    case PHOTOMETRIC_YCBCR: return kModelYCbCr;
    default: return kModelUnsupported;
  }
}

// Samples per pixel falls back to libtiff's default when the tag is absent, but a missing
// photometric tag makes the model unsupported.
TiffLoader::Model TiffLoader::SourceModel() const {
  if (tiff_ == nullptr) return kModelUnsupported;
  uint16_t samples = 0;
  uint16_t photometric = 0;
  if (!TIFFGetFieldDefaulted(tiff_, TIFFTAG_SAMPLESPERPIXEL, &samples) ||
      !TIFFGetField(tiff_, TIFFTAG_PHOTOMETRIC, &photometric)) {
    return kModelUnsupported;
  }
  return ModelFor(photometric, samples);
}

bool TiffLoader::ReadBitsPerSample(uint16_t& bits) const {
  return tiff_ != nullptr && TIFFGetFieldDefaulted(tiff_, TIFFTAG_BITSPERSAMPLE, &bits) != 0;
}

// The checks run in order, and the first failure gives its reason through Refuse. They are: the
// size is present, each side lies in [200, 32767], the model is taken, samples are 8 or 16 bits,
// planes are contiguous (an absent planar tag passes), and compression is none or LZW.
bool TiffLoader::Validate() {
  if (tiff_ == nullptr) return false;
  uint32_t width = 0;
  uint32_t height = 0;
  if (!TIFFGetField(tiff_, TIFFTAG_IMAGEWIDTH, &width) ||
      !TIFFGetField(tiff_, TIFFTAG_IMAGELENGTH, &height)) {
    return Refuse("the TIFF states no image size");
  }
  if (width < kMinSide || width > kMaxSide || height < kMinSide || height > kMaxSide) {
    return Refuse(SideLimitReason(width, height, kMinSide, kMaxSide));
  }
  const Model model = SourceModel();
  if (model == kModelYCbCr) return Refuse("YCbCr TIFFs are not taken");
  if (model == kModelUnsupported) {
    return Refuse("the TIFF's colour model is not taken (gray, RGB, RGBA or CMYK are)");
  }
  uint16_t bits = 0;
  if (!ReadBitsPerSample(bits) || (bits != 8 && bits != 16)) {
    return Refuse("TIFF samples of " + std::to_string(bits) + " bits (8 or 16 are taken)");
  }
  uint16_t planar = 0;
  if (TIFFGetField(tiff_, TIFFTAG_PLANARCONFIG, &planar) && planar != PLANARCONFIG_CONTIG) {
    return Refuse("planar TIFFs are not taken");
  }
  uint16_t compression = 0;
  if (!TIFFGetField(tiff_, TIFFTAG_COMPRESSION, &compression) ||
      (compression != COMPRESSION_NONE && compression != COMPRESSION_LZW)) {
    return Refuse("TIFF compression " + std::to_string(compression) +
                  " is not taken (none or LZW are)");
  }
  return true;
}

// Values above INT32_MAX are rejected so that the casts below keep their sign.
bool TiffLoader::GetSize(int32_t& width, int32_t& height) {
  if (tiff_ == nullptr) return false;
  uint32_t w = 0;
  uint32_t h = 0;
  if (!TIFFGetField(tiff_, TIFFTAG_IMAGEWIDTH, &w) ||
      !TIFFGetField(tiff_, TIFFTAG_IMAGELENGTH, &h) || w > INT32_MAX || h > INT32_MAX) {
    return false;
  }
  width = static_cast<int32_t>(w);
  height = static_cast<int32_t>(h);
  return true;
}

// profile is replaced only on success; on failure it keeps what it held.
bool TiffLoader::GetProfile(std::unique_ptr<CI::CImageData>& profile) {
  if (tiff_ == nullptr) return false;
  auto result = std::make_unique<CI::CImageData>();
  const uint8_t* data = nullptr;
  uint32_t length = 0;
  // A profile that cannot describe the RGB pixels (gray or CMYK in an RGB
  // file) is ignored like a missing one.
  if (HasEmbeddedProfileModel(SourceModel()) && ReadIccProfile(tiff_, data, length) &&
      IccProfileFitsPixelType(data, length, PixelType::kRGB)) {
    result->SetData(data, length);
  } else {
    // Gray and CMYK pixels are converted to sRGB while decoding.
    ProfileBytes srgb;
    // The size check keeps the cast to uint32_t below from wrapping.
    if (!ICMProfile().LoadStandardProfile(kStandardProfileSRGB, srgb) || srgb.empty() ||
        srgb.size() > UINT32_MAX) {
      return false;
    }
    result->SetData(srgb.data(), static_cast<uint32_t>(srgb.size()));
  }
  profile = std::move(result);
  return true;
}

// The input depth follows the source. The output stays at 8 bits unless the source is 16-bit and
// Keep16Bit is set, so an 8-bit source is never widened. No profile is set here for RGB, RGBA and
// YCbCr, whose embedded profile GetProfile passes on. Gray and CMYK use their own fitting profile
// to reach sRGB, and without one the transformer only changes the layout.
std::unique_ptr<ColorTransformer> TiffLoader::CreateColorTransformer() {
  if (tiff_ == nullptr) return nullptr;
  uint16_t bits = 0;
  if (!ReadBitsPerSample(bits)) return nullptr;
  const Model model = SourceModel();
  auto transformer = std::make_unique<OSDependColorTransformer>();
  const int inDepth = bits == 16 ? 16 : 8;
  const int outDepth = bits == 16 && Keep16Bit() != 0 ? 16 : 8;
  if (!transformer->SetBitDepths(inDepth, outDepth) ||
      !transformer->SetPixelTypes(InputPixelType(model), OutputPixelType())) {
    return nullptr;
  }
  const uint8_t* embedded = nullptr;
  uint32_t length = 0;
  if (!HasEmbeddedProfileModel(model) && ReadIccProfile(tiff_, embedded, length) &&
      IccProfileFitsPixelType(embedded, length, InputPixelType(model))) {
    ProfileBytes srgb;
    if (ICMProfile().LoadStandardProfile(kStandardProfileSRGB, srgb)) {
      // A profile that cannot be used leaves the plain layout conversion.
      transformer->SetProfiles(embedded, length, srgb.data(), srgb.size(), 0, false);
    }
  }
  return transformer;
}

// Output has four channels per pixel, so a kept 16-bit source gives 16 * 4 / 8 = 8 bytes and a
// kept 8-bit source gives 4. If the depth cannot be read, the result falls back to 4.
int32_t TiffLoader::OutputBytesPerPixel() const {
  uint16_t bits = 0;
  if (Keep16Bit() != 0 && ReadBitsPerSample(bits)) return bits * 4 / 8;
  return 4;
}

// Reads the tags again instead of relying on Validate, and fails when the depth or the tags are
// unreadable. The band decoder pulls rows through the RowReader and hands the scaled output to
// sink.
bool TiffLoader::Decode(LoaderPixelSink& sink, int32_t outWidth, int32_t outHeight, double factor) {
  int32_t width = 0;
  int32_t height = 0;
  uint16_t bits = 0;
  uint16_t samples = 0;
  uint16_t photometric = 0;
  if (!GetSize(width, height) || !ReadBitsPerSample(bits) || (bits != 8 && bits != 16) ||
      !TIFFGetFieldDefaulted(tiff_, TIFFTAG_SAMPLESPERPIXEL, &samples) || samples == 0 ||
      !TIFFGetField(tiff_, TIFFTAG_PHOTOMETRIC, &photometric)) {
    return false;
  }
  // Planar and tiled images are not read as packed scanlines; refusing them
  // here keeps libtiff from writing past a row of the expected size.
  const uint64_t rowBytes = static_cast<uint64_t>(samples) * bits * width / 8;
  // For example, 3 samples of 16 bits across 1000 pixels give 3 * 16 * 1000 / 8 = 6000 bytes. A
  // file with separate planes has a scanline of one sample, 2000 bytes, so it is refused here.
  if (TIFFIsTiled(tiff_) || static_cast<uint64_t>(TIFFScanlineSize64(tiff_)) != rowBytes) {
    return false;
  }
  ColorTransformer* transformer = EnsureColorTransformer();
  if (transformer == nullptr) return false;

  LoaderBandSetup setup;
  setup.sourceWidth = width;
  setup.sourceRows = height;
  setup.channels = samples;
  setup.bytesPerSample = bits / 8;
  setup.region = Region();
  setup.factor = factor;
  setup.outputWidth = outWidth;
  setup.outputHeight = outHeight;
  setup.outputBytesPerPixel = OutputBytesPerPixel();
  rowsConsumed_ = 0;
  // Only min-is-white gray is inverted; min-is-black, RGB, RGBA and CMYK rows pass through
  // unchanged.
  RowReader reader(*this, rowBytes, photometric == PHOTOMETRIC_MINISWHITE);
  return bands_.Decode(setup, reader, *transformer, sink);
}

bool TiffLoader::PrepareDecode() { return tiff_ != nullptr; }

// Reports the scaled output size with 4 channels. The depth is 8 unless Keep16Bit is set, in which
// case it is the source depth, so an 8-bit source still reports 8.
bool TiffLoader::GetInfo(bool withExif, std::unique_ptr<CI::TImageInfo>& info) {
  if (tiff_ == nullptr) return false;
  int32_t outWidth = 0;
  int32_t outHeight = 0;
  if (ComputeScale(outWidth, outHeight) == 0) return false;
  int32_t bitsPerChannel = 8;
  if (Keep16Bit() != 0) {
    uint16_t bits = 0;
    if (!ReadBitsPerSample(bits)) return false;
    bitsPerChannel = bits;
  }
  auto result =
      std::make_unique<CI::TImageInfo>(outWidth, outHeight, bitsPerChannel, 4, PixelLayout());
  if (withExif) {
    auto exif = std::make_unique<JsonParameter>();
    // On any failure, info keeps its previous value.
    if (!TiffExifParser().Parse(tiff_, *exif)) return false;
    // The source depth, from which printing chooses 16-bit output.
    uint16_t sourceBits = 0;
    if (ReadBitsPerSample(sourceBits)) {
      exif->SetString(JKEY_EXIF_BITS_PER_COLOR, FormatExifInteger(sourceBits));
    }
    result->exif = std::move(exif);
  }
  info = std::move(result);
  return true;
}
