// Shared set-up of the colour-change tests: one renderhost for the suite,
// two real photographs decoded by it (one as it came from the camera, one
// re-encoded with an embedded wide-gamut profile), and reference transforms
// computed with Little CMS directly.
#pragma once

#include <lcms2.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <fstream>
#include <iterator>
#include "engine/core/JsonKeys.h"
#include "engine/core/JsonParameter.h"
#include "tests/image/DecodeFixtures.h"
#include "tests/support/RenderhostProcess.h"
#include "tests/support/SharedFixtures.h"
#include "tests/support/TestSupport.h"

namespace colortest {

constexpr uint32_t kColorMatchingFailed = 0x4000000;
constexpr uint32_t kProfileMissing = 0x8000000;

// A photograph decoded by the engine: raw files, EXIF document and size.
struct Decoded {
  std::string folder;  // holds the files; its parent holds vexStrage
  std::string colorRaw;
  std::string grayRaw;
  std::string exif;
  std::string profile;  // the profile the EXIF document names
  int width = 0;
  int height = 0;
};

// Per-channel difference of the R, G and B samples of two ARGB buffers.
struct Difference {
  double mean = 0;
  int max = 0;
};

// Little CMS transform of 8-bit ARGB pixels (alpha kept) through a chain of
// steps, each with its own ICC intent and black-point flag; the buffer
// between two steps is 8-bit in the colour space of the profile in between.
struct RefStep {
  std::string from;
  std::string to;
  int iccIntent = 0;
  bool blackPoint = false;
};

// Engine intent (0 perceptual, 1 saturation, 2 relative, 3 absolute) as ICC.

class ColorChangeTest : public ::testing::Test {
 public:
  static void SetUpTestSuite();
  static void TearDownTestSuite();

 protected:
  void SetUp() override;

  // The document every Update command reads, for a decoded photograph.
  JsonParameter UpdateDoc(const Decoded& photo, const std::string& destination) const;
  JsonParameter Call(const std::string& command, const JsonParameter& doc);
  std::string Out(const std::string& name) const { return out_->file(name); }

  static inline testsupport::TempDir* work_ = nullptr;
  static inline testsupport::RenderhostProcess* engine_ = nullptr;
  static inline Decoded* plain_ = nullptr;  // camera JPEG without an embedded profile
  static inline Decoded* wide_ =
      nullptr;  // the same photograph with an embedded wide-gamut profile
  std::unique_ptr<testsupport::TempDir> out_;
};

inline uint32_t Result(const JsonParameter& reply);

namespace detail {

constexpr char kCameraPhoto[] = "jpeg/camera/dslr-8mp_exif-xmp.jpg";
constexpr char kWideProfile[] = "icc/prophoto_v4_colord.icc";
constexpr char kDisplayProfile[] = "icc/display_real_huey-lenovo-t61_v3.icc";
constexpr int kMaxSize = 480;

inline std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline bool Decode(testsupport::RenderhostProcess& engine, const std::string& photo,
                   const std::string& folder, Decoded& out) {
  mkdir(folder.c_str(), 0755);
  JsonParameter doc;
  doc.SetString(JKEY_ORIGINAL_IMAGE_PATH, photo);
  doc.SetNumber(JKEY_RAW_MAX_SIZE, kMaxSize);
  doc.SetString(JKEY_COLOR_RAW_IMAGE_PATH, folder + "/color.raw");
  doc.SetString(JKEY_GRAY_RAW_IMAGE_PATH, folder + "/gray.raw");
  doc.SetString(JKEY_EXIF_JSON_PATH, folder + "/exif.json");
  doc.SetString(JKEY_DST_RAW_IMAGE_PATH, folder + "/preview.raw");
  const auto reply = engine.Call("DecodeImage", doc.Serialize());
  if (!reply || Result(*reply) != 0) return false;
  out.folder = folder;
  out.colorRaw = folder + "/color.raw";
  out.grayRaw = folder + "/gray.raw";
  out.exif = folder + "/exif.json";
  out.width = reply->GetInt(JKEY_RAW_IMAGE_WIDTH);
  out.height = reply->GetInt(JKEY_RAW_IMAGE_HEIGHT);
  JsonParameter exif;
  if (exif.LoadFile(out.exif) != 0) return false;
  out.profile = exif.GetString(JKEY_EXIF_PROFILE_PATH);
  return !out.profile.empty();
}

inline cmsUInt32Number FormatFor(cmsHPROFILE profile) {
  switch (cmsGetColorSpace(profile)) {
    case cmsSigCmykData: return TYPE_CMYK_8;
    case cmsSigGrayData: return TYPE_GRAY_8;
    default: return TYPE_ARGB_8;
  }
}

}  // namespace detail

inline std::string Fixture(const std::string& relative) {
  return testsupport::SharedFixturesDir() + "/" + relative;
}

inline std::string DataProfile(const std::string& file) {
  const char* data = std::getenv("QUILLOT_DATA_DIR");
  const std::string dir = data != nullptr && *data != '\0'
                              ? std::string(data)
                              : testsupport::BinaryDir() + "/share/quillot";
  return dir + "/profiles/" + file;
}
inline std::string SRGBProfile() { return DataProfile("sRGB-IEC61966-2.1.icc"); }
inline std::string AdobeRGBProfile() { return DataProfile("AdobeRGB1998.icc"); }
inline std::string DisplayProfile() { return Fixture(detail::kDisplayProfile); }

inline uint32_t Result(const JsonParameter& reply) {
  return static_cast<uint32_t>(reply.GetNumber("RESULT_KEY"));
}

inline int IccIntent(int engineIntent) {
  switch (engineIntent) {
    case 1: return INTENT_SATURATION;
    case 2: return INTENT_RELATIVE_COLORIMETRIC;
    case 3: return INTENT_ABSOLUTE_COLORIMETRIC;
    default: return INTENT_PERCEPTUAL;
  }
}

inline Difference CompareRGB(const std::string& a, const std::string& b) {
  Difference d;
  if (a.size() != b.size() || a.empty()) {
    d.mean = 1e9;
    d.max = 256;
    return d;
  }
  double sum = 0;
  std::size_t count = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (i % 4 == 0) continue;  // alpha
    const int diff = std::abs(static_cast<int>(static_cast<uint8_t>(a[i])) -
                              static_cast<int>(static_cast<uint8_t>(b[i])));
    sum += diff;
    d.max = std::max(d.max, diff);
    ++count;
  }
  d.mean = sum / static_cast<double>(count);
  return d;
}

inline std::string ReferenceTransform(const std::string& argb, const std::vector<RefStep>& steps) {
  const std::size_t pixels = argb.size() / 4;
  std::vector<uint8_t> current(argb.begin(), argb.end());
  cmsUInt32Number currentFormat = TYPE_ARGB_8;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    cmsHPROFILE from = cmsOpenProfileFromFile(steps[i].from.c_str(), "r");
    cmsHPROFILE to = cmsOpenProfileFromFile(steps[i].to.c_str(), "r");
    if (from == nullptr || to == nullptr) return {};
    const cmsUInt32Number outFormat = i + 1 == steps.size() ? TYPE_ARGB_8 : detail::FormatFor(to);
    const cmsUInt32Number flags = steps[i].blackPoint ? cmsFLAGS_BLACKPOINTCOMPENSATION : 0;
    cmsHTRANSFORM t = cmsCreateTransform(from, currentFormat, to, outFormat,
                                         static_cast<cmsUInt32Number>(steps[i].iccIntent), flags);
    cmsCloseProfile(from);
    cmsCloseProfile(to);
    if (t == nullptr) return {};
    std::vector<uint8_t> next(pixels *
                              static_cast<std::size_t>(T_CHANNELS(outFormat) + T_EXTRA(outFormat)));
    cmsDoTransform(t, current.data(), next.data(), static_cast<cmsUInt32Number>(pixels));
    cmsDeleteTransform(t);
    current.swap(next);
    currentFormat = outFormat;
  }
  // Alpha of the source, which the engine keeps at its maximum.
  for (std::size_t p = 0; p < pixels; ++p) current[p * 4] = 0xFF;
  return std::string(current.begin(), current.end());
}

inline void ColorChangeTest::SetUpTestSuite() {
  if (!testsupport::PathExists(Fixture(detail::kCameraPhoto)) ||
      !testsupport::PathExists(Fixture(detail::kWideProfile)))
    return;
  work_ = new testsupport::TempDir();
  engine_ = new testsupport::RenderhostProcess(
      {{"TMPDIR", work_->path()}, {"QUILLOT_DISPLAY_PROFILE", DisplayProfile()}});
  plain_ = new Decoded();
  wide_ = new Decoded();
  if (!detail::Decode(*engine_, Fixture(detail::kCameraPhoto), work_->file("plain"), *plain_))
    return;

  // The same photograph re-encoded with a wide-gamut profile embedded: its
  // pixels now mean ProPhoto colours.
  const std::string raw = testsupport::ReadFile(plain_->colorRaw);
  const int w = plain_->width;
  const std::string wideJpeg = work_->file("wide.jpg");
  const bool written = imagetest::WriteJpeg(
      wideJpeg, w, plain_->height, 95,
      [&raw, w](int x, int y, uint8_t rgb[3]) {
        const std::size_t at = (static_cast<std::size_t>(y) * w + x) * 4;
        for (int c = 0; c < 3; ++c) rgb[c] = static_cast<uint8_t>(raw[at + 1 + c]);
      },
      detail::ReadBytes(Fixture(detail::kWideProfile)));
  if (written) detail::Decode(*engine_, wideJpeg, work_->file("wide"), *wide_);
}

inline void ColorChangeTest::TearDownTestSuite() {
  delete plain_;
  delete wide_;
  delete engine_;
  delete work_;
  plain_ = wide_ = nullptr;
  engine_ = nullptr;
  work_ = nullptr;
}

inline void ColorChangeTest::SetUp() {
  QUILLOT_NEED_SHARED_FIXTURES(Fixture(detail::kCameraPhoto), Fixture(detail::kWideProfile));
  ASSERT_GT(plain_->width, 0) << "the camera photograph did not decode";
  ASSERT_GT(wide_->width, 0) << "the wide-gamut photograph did not decode";
  out_ = std::make_unique<testsupport::TempDir>();
}

inline JsonParameter ColorChangeTest::UpdateDoc(const Decoded& photo,
                                                const std::string& destination) const {
  JsonParameter doc;
  doc.SetString(JKEY_COLOR_RAW_IMAGE_PATH, photo.colorRaw);
  doc.SetString(JKEY_GRAY_RAW_IMAGE_PATH, photo.grayRaw);
  doc.SetNumber(JKEY_RAW_IMAGE_WIDTH, photo.width);
  doc.SetNumber(JKEY_RAW_IMAGE_HEIGHT, photo.height);
  doc.SetString(JKEY_EXIF_JSON_PATH, photo.exif);
  doc.SetString(JKEY_DST_RAW_IMAGE_PATH, destination);
  return doc;
}

inline JsonParameter ColorChangeTest::Call(const std::string& command, const JsonParameter& doc) {
  auto reply = engine_->Call(command, doc.Serialize());
  EXPECT_TRUE(reply.has_value()) << command << " got no reply";
  return reply ? *reply : JsonParameter();
}

}  // namespace colortest
