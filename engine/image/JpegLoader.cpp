/*
 * Decodes a JPEG file through libjpeg into a band decoder that scales it and hands 4-byte pixels
 * to a sink, and reports the file's size, ICC profile and EXIF document. Open checks the start
 * bytes and reads the header with every APP marker saved. The other queries read that header
 * through EnsureHeader, which re-reads it after a failed decode. Each function that calls libjpeg
 * sets its own setjmp point; ErrorExit jumps back to it, so a libjpeg error becomes a false
 * result.
 */
#include "engine/image/JpegLoader.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <jerror.h>

#include "engine/color/ColorTransformer.h"
#include "engine/color/ICMProfile.h"
#include "engine/color/OSDependColorTransformer.h"
#include "engine/core/JsonParameter.h"
#include "engine/image/CImageData.h"
#include "engine/image/CVTanuFile.h"
#include "engine/image/JpegExifParser.h"
#include "engine/image/LoaderIccCheck.h"
#include "engine/image/TImageInfo.h"
#include "platform/message/LibraryLog.h"

namespace {

constexpr int32_t kMinSide = 200;
constexpr int32_t kMaxSide = 32767;
constexpr int kApp2 = JPEG_APP0 + 2;
// A limit of 0xFFFF keeps each APP payload whole, since a marker segment's 16-bit length cannot
// exceed it.
constexpr unsigned kWholeMarker = 0xFFFF;
constexpr char kIccSignature[] = "ICC_PROFILE";  // 11 letters and a zero byte
// An ICC chunk's header is the 12-byte signature, then a one-byte sequence number and a one-byte
// chunk count.
constexpr size_t kIccHeaderLength = 14;

// Jumps back to the setjmp point of whichever function last called into libjpeg; libjpeg's
// error_exit handler must not return.
[[noreturn]] void ErrorExit(j_common_ptr cinfo) {
  auto* manager = reinterpret_cast<JpegLoader::ErrorManager*>(cinfo->err);
  std::longjmp(manager->jump, 1);
}

void OutputMessage(j_common_ptr cinfo) {
  if (!platform::LibraryLogEnabled()) return;
  char text[JMSG_LENGTH_MAX];
  (*cinfo->err->format_message)(cinfo, text);
  platform::LogLibraryMessage("jpeg", text);
}

// Warnings that mean pixels were lost end the decode: the entropy decoder
// meeting a marker while it still needs data (the image data is cut short,
// which libjpeg would pad with gray and call a success) and damaged entropy
// data that libjpeg skips over. Warnings that lose nothing, such as extra
// bytes between markers, are only logged. A file that only lacks its end
// marker still decodes: running dry after the last coded block is not the
// first warning.
void EmitMessage(j_common_ptr cinfo, int level) {
  // libjpeg passes -1 for warnings and 0 or more for trace messages, which are dropped here.
  if (level != -1) return;  // trace messages
  OutputMessage(cinfo);
  const int code = cinfo->err->msg_code;
  if (code == JWRN_HIT_MARKER || code == JWRN_HUFF_BAD_CODE || code == JWRN_MUST_RESYNC) {
    ErrorExit(cinfo);
  }
}

// PixelType of libjpeg's output colour space.
int InputPixelType(J_COLOR_SPACE space) {
  switch (space) {
    case JCS_GRAYSCALE: return PixelType::kGray;
    case JCS_RGB:
    case JCS_YCbCr: return PixelType::kRGB;
    case JCS_CMYK:
    case JCS_YCCK: return PixelType::kCMYK;
    default: return 0;
  }
}

bool IsRgbFamily(J_COLOR_SPACE space) { return space == JCS_RGB || space == JCS_YCbCr; }

}  // namespace

// Reads decoded scanlines band by band for the band decoder, inverting
// the samples of CMYK output (JPEG CMYK is stored inverted).
class JpegLoader::RowReader : public LoaderRowReader {
 public:
  RowReader(JpegLoader& loader, size_t rowBytes, bool invert)
      : loader_(loader), rowBytes_(rowBytes), invert_(invert) {}
  bool ReadRows(uint8_t* destination, int32_t count) override {
    if (!loader_.ReadScanlines(destination, count, rowBytes_)) return false;
    if (invert_) {
      // Example: a stored 0 becomes 255.
      uint8_t* end = destination + rowBytes_ * count;
      for (uint8_t* p = destination; p != end; ++p) *p = static_cast<uint8_t>(255 - *p);
    }
    return true;
  }

 private:
  JpegLoader& loader_;
  size_t rowBytes_;
  bool invert_;
};

JpegLoader::JpegLoader() = default;

JpegLoader::~JpegLoader() { Close(); }

bool JpegLoader::IsOpen() const { return state_ != State::kClosed; }

bool JpegLoader::CreateAndReadHeader() {
  jpeg_std_error(&error_.pub);
  error_.pub.error_exit = ErrorExit;
  error_.pub.emit_message = EmitMessage;
  error_.pub.output_message = OutputMessage;
  cinfo_.err = &error_.pub;
  // A libjpeg error anywhere below comes back here with a non-zero value, and the open fails.
  if (setjmp(error_.jump)) return false;
  jpeg_create_decompress(&cinfo_);
  // This is set only once the decompressor exists, so Close never destroys one that was never
  // created.
  created_ = true;
  jpeg_stdio_src(&cinfo_, file_.get());
  // Every APP marker is kept in full for the EXIF parser (APP1, APP13) and the ICC reader (APP2).
  for (int marker = JPEG_APP0; marker <= JPEG_APP0 + 15; ++marker) {
    jpeg_save_markers(&cinfo_, marker, kWholeMarker);
  }
  return jpeg_read_header(&cinfo_, TRUE) == JPEG_HEADER_OK;
}

bool JpegLoader::RestartAtHeader() {
  if (!created_ || file_ == nullptr) return false;
  if (setjmp(error_.jump)) return false;
  // The abort returns the decompressor to its start state but keeps it allocated, so the header
  // can be read again.
  jpeg_abort_decompress(&cinfo_);
  if (std::fseek(file_.get(), 0, SEEK_SET) != 0) return false;
  // Re-attaching the source after the rewind makes libjpeg refill its buffer from the file's start
  // instead of reusing bytes it read before.
  jpeg_stdio_src(&cinfo_, file_.get());
  return jpeg_read_header(&cinfo_, TRUE) == JPEG_HEADER_OK;
}

bool JpegLoader::EnsureHeader() {
  if (state_ == State::kHeader || state_ == State::kDecoding) return true;
  // A closed loader stays failed; a broken one is recovered by reading the header again.
  if (state_ != State::kBroken) return false;
  if (!RestartAtHeader()) return false;
  state_ = State::kHeader;
  return true;
}

bool JpegLoader::StartDecompress(int denominator) {
  if (setjmp(error_.jump)) return false;
  cinfo_.scale_num = 1;
  // The output is 1/denominator of each full-size side.
  cinfo_.scale_denom = static_cast<unsigned>(denominator);
  return jpeg_start_decompress(&cinfo_) != 0;
}

bool JpegLoader::ReadScanlines(uint8_t* destination, int32_t count, size_t rowBytes) {
  if (rowPointers_.size() < static_cast<size_t>(count)) rowPointers_.resize(count);
  for (int32_t i = 0; i < count; ++i) rowPointers_[i] = destination + rowBytes * i;
  if (setjmp(error_.jump)) return false;
  JDIMENSION done = 0;
  const JDIMENSION wanted = static_cast<JDIMENSION>(count);
  while (done < wanted) {
    const JDIMENSION got = jpeg_read_scanlines(&cinfo_, rowPointers_.data() + done, wanted - done);
    // libjpeg may return fewer rows than asked, so the loop keeps reading. A call that yields none
    // ends the band as a failure instead of looping forever.
    if (got == 0) return false;
    done += got;
  }
  return true;
}

bool JpegLoader::Open(const std::string& path) {
  Close();
  ClearFailureReason();
  // Opened close-on-exec, so that programs the engine starts do not inherit it.
  file_ = platform::OpenOwnedFile(path, "rb");
  if (file_ == nullptr) return false;
  // FF D8 is the JPEG start-of-image marker. Checking it first refuses non-JPEG files with their
  // own reason.
  unsigned char soi[2] = {0, 0};
  if (std::fread(soi, 1, 2, file_.get()) != 2 || soi[0] != 0xFF || soi[1] != 0xD8) {
    Close();
    return Refuse("not a JPEG file (it does not start with FF D8)");
  }
  if (std::fseek(file_.get(), 0, SEEK_SET) != 0 || !CreateAndReadHeader()) {
    Close();
    return Refuse("the JPEG header cannot be read");
  }
  state_ = State::kHeader;
  return true;
}

void JpegLoader::Close() {
  if (created_) {
    jpeg_destroy_decompress(&cinfo_);
    created_ = false;
  }
  // Zeroed so the next Open starts from an empty decompressor with no pointers into freed memory.
  cinfo_ = jpeg_decompress_struct{};
  file_.reset();
  state_ = State::kClosed;
  ReleaseColorTransformer();
}

bool JpegLoader::Validate() {
  if (!EnsureHeader()) return Refuse("the JPEG header cannot be read");
  const int64_t width = cinfo_.image_width;
  const int64_t height = cinfo_.image_height;
  if (width < kMinSide || width > kMaxSide || height < kMinSide || height > kMaxSide) {
    return Refuse(SideLimitReason(width, height, kMinSide, kMaxSide));
  }
  if (cinfo_.jpeg_color_space == JCS_UNKNOWN) return Refuse("the JPEG colour space is unknown");
  return true;
}

bool JpegLoader::GetSize(int32_t& width, int32_t& height) {
  if (!EnsureHeader()) return false;
  width = static_cast<int32_t>(cinfo_.image_width);
  height = static_cast<int32_t>(cinfo_.image_height);
  return true;
}

std::vector<uint8_t> JpegLoader::ReadJpegIccProfile(const jpeg_decompress_struct& cinfo) {
  struct Chunk {
    const uint8_t* data = nullptr;
    size_t length = 0;
    bool seen = false;
  };
  std::vector<Chunk> chunks;
  int count = 0;
  size_t total = 0;
  for (jpeg_saved_marker_ptr marker = cinfo.marker_list; marker != nullptr; marker = marker->next) {
    // Only APP2 markers longer than 13 bytes that begin with the signature and its zero byte count
    // as chunks.
    if (marker->marker != kApp2 || marker->data_length <= 13 || marker->data == nullptr ||
        std::memcmp(marker->data, kIccSignature, sizeof(kIccSignature)) != 0) {
      continue;
    }
    const int sequence = marker->data[12];
    const int markerCount = marker->data[13];
    // The first chunk fixes the count; any later chunk that gives a different count voids the
    // profile.
    if (count == 0) {
      count = markerCount;
      chunks.assign(static_cast<size_t>(count) + 1, Chunk());
    } else if (markerCount != count) {
      return {};
    }
    // A sequence of zero, one above the count or one seen twice makes the whole profile unusable.
    if (sequence == 0 || sequence > count || chunks[sequence].seen) return {};
    chunks[sequence].seen = true;
    chunks[sequence].data = marker->data + kIccHeaderLength;
    chunks[sequence].length =
        marker->data_length - std::min<size_t>(marker->data_length, kIccHeaderLength);
    total += chunks[sequence].length;
  }
  if (count == 0 || total == 0) return {};
  std::vector<uint8_t> profile;
  profile.reserve(total);
  // Chunks are joined in sequence order, not marker order: chunks 2 and 1 in the file give 1 then
  // 2. A missing number voids the profile.
  for (int i = 1; i <= count; ++i) {
    if (!chunks[i].seen) return {};
    profile.insert(profile.end(), chunks[i].data, chunks[i].data + chunks[i].length);
  }
  return profile;
}

bool JpegLoader::GetProfile(std::unique_ptr<CI::CImageData>& profile) {
  if (!EnsureHeader()) return false;
  std::vector<uint8_t> bytes;
  // Only files in an RGB-family space take their embedded profile here.
  if (IsRgbFamily(cinfo_.jpeg_color_space)) bytes = ReadJpegIccProfile(cinfo_);
  // A profile that cannot describe RGB pixels (gray or CMYK in an RGB file)
  // is ignored.
  if (!IccProfileFitsPixelType(bytes.data(), bytes.size(), PixelType::kRGB)) bytes.clear();
  // Gray and CMYK pixels are converted to sRGB while decoding, and
  // unprofiled RGB is taken as sRGB.
  if (bytes.empty() && !ICMProfile().LoadStandardProfile(kStandardProfileSRGB, bytes)) {
    return false;
  }
  if (bytes.empty() || bytes.size() > UINT32_MAX) return false;
  auto result = std::make_unique<CI::CImageData>();
  result->SetData(bytes.data(), static_cast<uint32_t>(bytes.size()));
  profile = std::move(result);
  return true;
}

std::unique_ptr<ColorTransformer> JpegLoader::CreateColorTransformer() {
  if (!EnsureHeader()) return nullptr;
  auto transformer = std::make_unique<OSDependColorTransformer>();
  // Both ends are 8-bit, going from libjpeg's output space to OutputPixelType.
  if (!transformer->SetBitDepths(8, 8) ||
      !transformer->SetPixelTypes(InputPixelType(cinfo_.out_color_space), OutputPixelType())) {
    return nullptr;
  }
  // Gray and CMYK files whose embedded profile fits their output type are converted from that
  // profile to sRGB, with intent 0 and no black-point compensation.
  if (!IsRgbFamily(cinfo_.jpeg_color_space)) {
    const std::vector<uint8_t> embedded = ReadJpegIccProfile(cinfo_);
    ProfileBytes srgb;
    if (IccProfileFitsPixelType(embedded.data(), embedded.size(), transformer->InputType()) &&
        ICMProfile().LoadStandardProfile(kStandardProfileSRGB, srgb)) {
      // A profile that cannot be used leaves the plain layout conversion.
      transformer->SetProfiles(embedded.data(), embedded.size(), srgb.data(), srgb.size(), 0,
                               false);
    }
  }
  return transformer;
}

int JpegLoader::ScaleDenominator(double factor) {
  // Example: a factor of 5.3 has the whole part 5, so 4 is chosen; any factor below 2 gives 1,
  // full size.
  const double whole = std::floor(factor);
  for (int denominator : {16, 8, 4, 2}) {
    if (denominator <= whole) return denominator;
  }
  return 1;
}

bool JpegLoader::Decode(LoaderPixelSink& sink, int32_t outWidth, int32_t outHeight, double factor) {
  ColorTransformer* transformer = EnsureColorTransformer();
  if (transformer == nullptr) return false;
  // A second decode starts again from the file's start.
  if (state_ != State::kHeader) {
    if (!RestartAtHeader()) {
      state_ = State::kBroken;
      return false;
    }
    state_ = State::kHeader;
  }
  // A finished decode stays in this state, which makes the next Decode restart at the header.
  state_ = State::kDecoding;
  if (!StartDecompress(ScaleDenominator(factor)) || cinfo_.output_width == 0) {
    state_ = State::kBroken;
    return false;
  }

  // Example: a 4000-pixel-wide image at denominator 4 gives 1000 columns, a reduction of 4.
  const double reduction = static_cast<double>(cinfo_.image_width) / cinfo_.output_width;
  LoaderBandSetup setup;
  setup.sourceWidth = static_cast<int32_t>(cinfo_.output_width);
  setup.sourceRows = static_cast<int32_t>(cinfo_.output_height);
  setup.channels = cinfo_.output_components;
  setup.bytesPerSample = 1;
  // The band decoder gets only the reduction libjpeg did not do: a factor of 5.3 over a reduction
  // of 4 leaves 1.325. It never goes below 1.
  setup.factor = std::max(1.0, factor / reduction);
  setup.outputWidth = outWidth;
  setup.outputHeight = outHeight;
  setup.outputBytesPerPixel = 4;
  if (const auto& region = Region()) {
    // A region given in full-size coordinates is moved onto the reduced image and rounded to
    // nearest: 1001 / 4 = 250.25 gives 250.
    auto scaled = [reduction](int32_t v) {
      return static_cast<int32_t>(std::floor(v / reduction + 0.5));
    };
    setup.region = LoaderRegion{scaled(region->left), scaled(region->top), scaled(region->right),
                                scaled(region->bottom)};
  }
  const bool invert = cinfo_.out_color_space == JCS_CMYK || cinfo_.out_color_space == JCS_YCCK;
  RowReader reader(*this, static_cast<size_t>(setup.sourceWidth) * setup.channels, invert);
  // Any failure, whether from libjpeg or from the sink, marks the loader broken, so the next call
  // reads the header again.
  if (!bands_.Decode(setup, reader, *transformer, sink)) {
    state_ = State::kBroken;
    return false;
  }
  // The decompressor is left mid-image rather than finished: finishing would
  // free the saved markers that GetInfo and GetProfile still read. The next
  // decode or Close aborts it.
  return true;
}

bool JpegLoader::PrepareDecode() { return EnsureHeader(); }

bool JpegLoader::GetInfo(bool withExif, std::unique_ptr<CI::TImageInfo>& info) {
  if (!EnsureHeader()) return false;
  int32_t outWidth = 0;
  int32_t outHeight = 0;
  // The output size is the full size after ComputeScale's reduction; a zero result ends the call.
  if (ComputeScale(outWidth, outHeight) == 0) return false;
  // Four channels at the file's sample precision, matching the 4 bytes per pixel that Decode
  // writes.
  auto result = std::make_unique<CI::TImageInfo>(outWidth, outHeight, cinfo_.data_precision, 4,
                                                 PixelLayout());
  if (withExif) {
    auto exif = std::make_unique<JsonParameter>();
    // The saved markers are still present because Decode never finishes the decompressor.
    if (!JpegExifParser().Parse(&cinfo_, *exif)) return false;
    result->exif = std::move(exif);
  }
  info = std::move(result);
  return true;
}
