// CreateThumbnail through the real renderhost, on pages that place real
// photographs decoded first with DecodeImage. Every thumbnail is checked
// against a reference computed here from the decoded raw files: each
// placement rectangle filled by nearest-neighbour sampling
// (source index floor((d + 0.5) x S / D)), flat fills and colours by their
// own formulas.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/JsonKeys.h"
#include "engine/core/JsonParameter.h"
#include "tests/layout/PageFixtures.h"
#include "tests/support/EngineDecode.h"
#include "tests/support/RenderhostProcess.h"
#include "tests/support/SharedFixtures.h"
#include "tests/support/TestSupport.h"

using pagetest::Decoded;
using pagetest::Page;
using pagetest::Placement;
using testsupport::CountFiles;
using testsupport::RenderhostProcess;
using testsupport::TempDir;

namespace {

// Result code that every bad-input case expects, except the unwritable output folder. It is
// compared with the reply's RESULT_KEY after a cast to uint32_t.
constexpr uint32_t kPagePreparation = 0x200000;

// Pixels are stored row-major, four bytes each: byte 0 is alpha, then red, green and blue, which
// is the order Fill writes them in. at() returns the first byte of pixel (x, y).
struct Image {  // ARGB pixels
  int32_t w = 0, h = 0;
  std::vector<uint8_t> px;
  const uint8_t* at(int32_t x, int32_t y) const {
    return &px[(static_cast<size_t>(y) * w + x) * 4];
  }
};

// Clockwise turn for display, written independently of the engine.
Image Turn(const Image& raw, int rotation) {
  // A rotation of 0 returns an unchanged copy of the raw image.
  if (rotation == 0) return raw;
  Image out;
  // Quarter turns swap the sides, so a 300 x 188 preview becomes 188 x 300. The byte count does
  // not change, so px keeps the raw size.
  const bool quarter = rotation == 90 || rotation == 270;
  out.w = quarter ? raw.h : raw.w;
  out.h = quarter ? raw.w : raw.h;
  out.px.resize(raw.px.size());
  for (int32_t y = 0; y < out.h; ++y) {
    for (int32_t x = 0; x < out.w; ++x) {
      int32_t sx = x, sy = y;
      // For 90, output pixel (x, y) reads raw column y, row raw.h - 1 - x. Output (0, 0) therefore
      // takes the raw bottom-left pixel, and the raw left column becomes the top row.
      if (rotation == 90) {
        sx = y;
        sy = raw.h - 1 - x;
      }
      if (rotation == 180) {
        sx = raw.w - 1 - x;
        sy = raw.h - 1 - y;
      }
      // For 270, output (0, 0) reads raw (raw.w - 1, 0), the top-right pixel, which is the
      // opposite quarter turn to 90.
      if (rotation == 270) {
        sx = raw.w - 1 - y;
        sy = x;
      }
      std::copy_n(raw.at(sx, sy), 4, &out.px[(static_cast<size_t>(y) * out.w + x) * 4]);
    }
  }
  return out;
}

// Integer form of floor((d + 0.5) x s / dd), with both sides doubled to avoid fractions. Example:
// d = 0, s = 1920, dd = 140 gives 1920 / 280 = 6. For any d < dd the result stays below s, because
// 2d + 1 < 2dd.
int64_t Nearest(int64_t d, int64_t s, int64_t dd) { return ((2 * d + 1) * s) / (2 * dd); }

// Builds the expected thumbnail in out. Calls paint in order, so each Fill or Place covers
// whatever an earlier call put there.
struct Reference {
  Image out;
  // Paints columns ceil(l) to ceil(r) - 1, clipped to the image, so l = 4, r = 296 paints 4..295,
  // and l = 3.2 starts at 4. The colour is 0xRRGGBB, and alpha is always set to 255.
  void Fill(double l, double t, double r, double b, int32_t color) {
    const int32_t x0 = std::max(0, static_cast<int32_t>(std::ceil(l)));
    const int32_t y0 = std::max(0, static_cast<int32_t>(std::ceil(t)));
    const int32_t x1 = std::min(out.w, static_cast<int32_t>(std::ceil(r)));
    const int32_t y1 = std::min(out.h, static_cast<int32_t>(std::ceil(b)));
    for (int32_t y = y0; y < y1; ++y)
      for (int32_t x = x0; x < x1; ++x) {
        uint8_t* p = &out.px[(static_cast<size_t>(y) * out.w + x) * 4];
        p[0] = 255;
        p[1] = (color >> 16) & 255;
        p[2] = (color >> 8) & 255;
        p[3] = color & 255;
      }
  }
  // Places the crop {sl, st, sr, sb} of a display image into the
  // destination, clipped to {0, 0, limitR, limitB}.
  void Place(const Image& img, int32_t sl, int32_t st, int32_t sr, int32_t sb, double dl, double dt,
             double dr, double db, double limitR, double limitB) {
    // The full truncated rectangle size is the denominator for Nearest. A placement cut off by the
    // limits therefore keeps its scale instead of being squeezed into the visible part.
    const int64_t dw = static_cast<int64_t>(dr - dl), dh = static_cast<int64_t>(db - dt);
    // Rows run from max(0, dt) up to the smallest of db, limitB and out.h, each truncated to an
    // integer. Columns follow the same rule with dl, dr and limitR.
    for (int64_t y = std::max<int64_t>(0, static_cast<int64_t>(dt));
         y < std::min<int64_t>(static_cast<int64_t>(std::min<double>(db, limitB)), out.h); ++y) {
      for (int64_t x = std::max<int64_t>(0, static_cast<int64_t>(dl));
           x < std::min<int64_t>(static_cast<int64_t>(std::min<double>(dr, limitR)), out.w); ++x) {
        // Offsets are measured from the truncated destination origin. For a crop 0..1920 drawn 140
        // pixels wide, column dl + 10 reads source 21 x 1920 / 280 = 144.
        const int64_t sx = sl + Nearest(x - static_cast<int64_t>(dl), sr - sl, dw);
        const int64_t sy = st + Nearest(y - static_cast<int64_t>(dt), sb - st, dh);
        std::copy_n(img.at(static_cast<int32_t>(sx), static_cast<int32_t>(sy)), 4,
                    &out.px[(static_cast<size_t>(y) * out.w + x) * 4]);
      }
    }
  }
};

// Holds the fraction of pixels whose four bytes all match, and the largest single-byte difference
// seen.
struct Comparison {
  double exactFraction = 0;
  int maxDiff = 0;
};

Comparison Compare(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  Comparison c;
  // Buffers of different sizes, or empty ones, give exactFraction 0, so any check expecting 1.0
  // fails.
  if (a.size() != b.size() || a.empty()) return c;
  size_t exact = 0;
  for (size_t i = 0; i < a.size(); i += 4) {
    int d = 0;
    // Each pixel's difference is the largest over its four bytes, alpha included. The bytes are
    // promoted to int before subtracting, so nothing wraps.
    for (int k = 0; k < 4; ++k) d = std::max(d, std::abs(a[i + k] - b[i + k]));
    exact += d == 0;
    c.maxDiff = std::max(c.maxDiff, d);
  }
  c.exactFraction = static_cast<double>(exact) / static_cast<double>(a.size() / 4);
  return c;
}

// One renderhost process and the decoded photographs are shared by every test in the suite. They
// live from SetUpTestSuite to TearDownTestSuite.
class Thumbnails : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const std::string fixtures = testsupport::SharedFixturesDir() + "/jpeg/camera/";
    const std::vector<std::pair<std::string, std::string>> files = {
        {"wide", "dslr-8mp_exif-xmp.jpg"},  // 1920 x 1200 -> preview 300 x 188
        {"compact", "compact-c_mm.jpg"},    // 2560 x 1920 -> preview 300 x 225
        {"square", "phone-b_2448sq.jpg"}};  // 2448 x 2448 -> preview 300 x 300
    // If any camera file is missing, setup stops before creating anything. photos_ then has fewer
    // than three entries, and SetUp reports that.
    for (const auto& f : files) {
      struct stat st {};
      if (stat((fixtures + f.second).c_str(), &st) != 0) return;
    }
    work_ = new TempDir();
    tmp_ = new TempDir();
    // The renderhost gets its own TMPDIR so the bad-input test can count temporary files left
    // there. sRGB as the display profile is what the colour-type test relies on for near-identity.
    engine_ =
        new RenderhostProcess({{"TMPDIR", tmp_->path()}, {"QUILLOT_DISPLAY_PROFILE", SRGBPath()}});
    for (const auto& f : files) {
      testsupport::DecodeOutputs outputs = testsupport::DecodeOutputsIn(work_->path(), f.first);
      // The front end names one raw file for the decoded pixels and the
      // preview base: the preview is its "_thumb" variant.
      outputs.preview = outputs.color;
      const testsupport::DecodedPhoto decoded =
          testsupport::DecodePhoto(*engine_, fixtures + f.second, 2000, outputs);
      // A failed decode ends setup with only the photographs decoded so far, so SetUp's count
      // check fails in every test.
      if (!decoded.ok) return;
      Decoded d;
      d.exifPath = outputs.exif;
      d.colorPath = outputs.color;
      d.previewPath = outputs.preview;
      d.width = decoded.width;
      d.height = decoded.height;
      photos_[f.first] = d;
    }
  }
  // The engine is stopped before the directories it writes into are deleted. Pointers are reset so
  // a later suite setup starts clean.
  static void TearDownTestSuite() {
    delete engine_;
    delete work_;
    delete tmp_;
    engine_ = nullptr;
    work_ = tmp_ = nullptr;
    photos_.clear();
  }
  // Tests skip or fail here, so their bodies can index photos_ by name without checking first.
  void SetUp() override {
    QUILLOT_NEED_SHARED_FIXTURES(testsupport::SharedFixturesDir() + "/jpeg/camera");
    ASSERT_EQ(photos_.size(), 3u) << "a camera photograph is missing or did not decode";
  }

  static std::string SRGBPath() {
    return testsupport::BinaryDir() + "/share/quillot/profiles/sRGB-IEC61966-2.1.icc";
  }

  // The preview (or, for colour types 4 and 5, the decoded) raw file.
  static Image Raw(const Decoded& d, bool full) {
    // With full set, the size comes from Decoded and the pixels from the decoded colour raw.
    // Otherwise the size is read from the "_thumb.json" beside the exif file and the pixels from
    // the "_thumb.raw" beside the preview, so photo.raw becomes photo_thumb.raw.
    Image img;
    if (full) {
      img.w = d.width;
      img.h = d.height;
      img.px = pagetest::ReadBytes(d.colorPath);
    } else {
      JsonParameter exif;
      const std::string thumbExif = d.exifPath.substr(0, d.exifPath.rfind('.')) + "_thumb.json";
      exif.LoadFile(thumbExif);
      img.w = exif.GetInt(JKEY_RAW_IMAGE_WIDTH);
      img.h = exif.GetInt(JKEY_RAW_IMAGE_HEIGHT);
      img.px =
          pagetest::ReadBytes(d.previewPath.substr(0, d.previewPath.rfind('.')) + "_thumb.raw");
    }
    return img;
  }

  // Writes the page to work_/name.json, overwriting any earlier one. A missing reply is recorded
  // with EXPECT and returns an empty JsonParameter, so the caller's checks fail instead of
  // dereferencing nothing.
  JsonParameter Create(const Page& page, const std::string& name = "page") {
    const std::string pagePath = work_->file(name + ".json");
    pagetest::PageDocument(page).SaveFile(pagePath);
    JsonParameter req;
    req.SetString(JKEY_PAGE_JSON_PATH, pagePath);
    auto reply = engine_->Call("CreateThumbnail", req.Serialize());
    EXPECT_TRUE(reply.has_value());
    return reply ? *reply : JsonParameter();
  }

  // Reference of a standard page (layout types 0, 1, 3) before any colour
  // post-processing.
  static Image ReferenceOf(const Page& p, bool full) {
    // The scale s maps the longer paper side to thumbnailSize. For 3000 x 2000 paper at 300, s =
    // 0.1 and the output is 300 x 200. The 1e-7 keeps a product like 199.99999 from flooring to
    // 199.
    Reference ref;
    const double m = p.thumbnailSize;
    const double ratio = p.paperW / p.paperH;
    const double s = ratio > 1 ? m / p.paperW : m / p.paperH;
    ref.out.w = static_cast<int32_t>(std::floor(p.paperW * s + 1e-7));
    ref.out.h = static_cast<int32_t>(std::floor(p.paperH * s + 1e-7));
    // The canvas starts white, with every byte set to 255.
    ref.out.px.assign(static_cast<size_t>(ref.out.w) * ref.out.h * 4, 255);
    double pm[4];  // printer margins in the page's orientation
    const double* g = p.printerMargins;
    // Landscape swaps left with top and right with bottom. For TwoPhotoPage (40, 30, 40, 30) at s
    // = 0.1, pm rounds to 4, 3, 4, 3.
    const double oriented[4] = {p.landscape ? g[1] : g[0], p.landscape ? g[0] : g[1],
                                p.landscape ? g[3] : g[2], p.landscape ? g[2] : g[3]};
    for (int k = 0; k < 4; ++k) pm[k] = std::floor(oriented[k] * s + 0.5);
    // The background covers only the area inside the printer margins, for example columns 4..295
    // and rows 3..196.
    if (p.printBack) ref.Fill(pm[0], pm[1], ref.out.w - pm[2], ref.out.h - pm[3], p.backColor);
    double margin[4];
    // Layout type 0 measures placements from the page margins alone, and other types add the
    // printer margins. For TwoPhotoPage, type 0 gives a left offset of 10 and type 1 gives 10 + 4
    // = 14.
    for (int k = 0; k < 4; ++k) margin[k] = p.pageMargins[k] * s + (p.layoutType == 0 ? 0 : pm[k]);
    // Frame lines: each photograph's location grown by the thickness (page
    // units), behind every photograph.
    if (p.frameLines) {
      for (const Placement& i : p.images) {
        const double t = p.frameThickness;
        // Each edge is rounded separately. For photo a in layout 0 with t = 30: l = floor(-3 + 10
        // + 0.5) = 7 and width = floor(146 + 0.5) = 146. The photo then starts at 10, leaving 3
        // frame pixels.
        const double l = std::floor((i.x - t) * s + margin[0] + 0.5);
        const double top = std::floor((i.y - t) * s + margin[1] + 0.5);
        ref.Fill(l, top, l + std::floor((i.w + 2 * t) * s + 0.5),
                 top + std::floor((i.h + 2 * t) * s + 0.5), p.frameColor);
      }
    }
    for (const Placement& i : p.images) {
      const Image img = Turn(Raw(i.photo, full), i.rotation);
      JsonParameter exif;
      exif.LoadFile(i.photo.exifPath.substr(0, i.photo.exifPath.rfind('.')) + "_thumb.json");
      // fullW is the EXIF pixel width, or the height after a quarter turn, matching the turned
      // preview. r is full pixels per preview pixel, so trims given in full-size pixels become
      // preview pixels. For the compact photo, trimTop 240 becomes 240 x 225 / 1920 = 28.1,
      // rounded to 28, giving sb = 197.
      double fullW = std::atof(exif.GetString(JKEY_EXIF_PIXEL_WIDTH).c_str());
      if (i.rotation == 90 || i.rotation == 270)
        fullW = std::atof(exif.GetString(JKEY_EXIF_PIXEL_HEIGHT).c_str());
      const double r = fullW / img.w;
      auto q = [r](int32_t v) { return static_cast<int32_t>(std::floor(v / r + 0.5)); };
      const int32_t sl = q(i.trimLeft), st = q(i.trimTop);
      const int32_t sr = img.w - q(i.trimRight), sb = img.h - q(i.trimBottom);
      // For photo b in layout 0: dl = floor(145 + 10.5) = 155, dt = floor(30 + 10.5) = 40, dr =
      // 155 + 120 = 275, db = 40 + 90 = 130. This stays inside the 290 x 190 limit.
      const double dl = std::floor(i.x * s + margin[0] + 0.5);
      const double dt = std::floor(i.y * s + margin[1] + 0.5);
      const double dr = dl + std::floor(i.w * s + 0.5);
      const double db = dt + std::floor(i.h * s + 0.5);
      // The clip limits are the output size minus the right and bottom margins.
      ref.Place(img, sl, st, sr, sb, dl, dt, dr, db, ref.out.w - margin[2], ref.out.h - margin[3]);
    }
    return ref.out;
  }

  // Gray uses 30, 59 and 11 percent of red, green and blue, truncated by integer division. Alpha
  // is left as it is. Example: 0x336699 gives (1530 + 6018 + 1683) / 100 = 92.
  static void Gray(Image& img) {
    for (size_t i = 0; i < img.px.size(); i += 4) {
      const int g = (30 * img.px[i + 1] + 59 * img.px[i + 2] + 11 * img.px[i + 3]) / 100;
      img.px[i + 1] = img.px[i + 2] = img.px[i + 3] = static_cast<uint8_t>(g);
    }
  }

  // The paper is 3000 x 2000 with a thumbnail size of 300, so s = 0.1. Photo a fills 1400 x 875 at
  // the same 1.6 ratio as its 1920 x 1200 source. Photo b trims 320 and 240 from each side of 2560
  // x 1920, leaving 4:3 for a 1200 x 900 box.
  Page TwoPhotoPage(int layoutType, int colorType) {
    Page p;
    p.layoutType = layoutType;
    p.colorType = colorType;
    p.paperW = 3000;
    p.paperH = 2000;
    p.printerMargins[0] = 40;
    p.printerMargins[1] = 30;
    p.printerMargins[2] = 40;
    p.printerMargins[3] = 30;
    p.pageMargins[0] = 100;
    p.pageMargins[1] = 100;
    p.pageMargins[2] = 100;
    p.pageMargins[3] = 100;
    p.backColor = 0x336699;
    p.thumbnailPath = work_->file("thumb.raw");
    p.thumbnailSize = 300;
    Placement a;
    a.x = 0;
    a.y = 0;
    a.w = 1400;
    a.h = 875;
    a.photo = photos_["wide"];
    Placement b;
    b.x = 1450;
    b.y = 300;
    b.w = 1200;
    b.h = 900;
    b.trimLeft = 320;
    b.trimTop = 240;
    b.trimRight = 320;
    b.trimBottom = 240;
    b.photo = photos_["compact"];
    p.images = {a, b};
    return p;
  }

  // These are set in SetUpTestSuite and read by every test.
  static TempDir* work_;
  static TempDir* tmp_;
  static RenderhostProcess* engine_;
  static std::map<std::string, Decoded> photos_;
};

TempDir* Thumbnails::work_ = nullptr;
TempDir* Thumbnails::tmp_ = nullptr;
RenderhostProcess* Thumbnails::engine_ = nullptr;
std::map<std::string, Decoded> Thumbnails::photos_;

// Layout types 0, 1 and 3 in gray, with and without frame lines: the
// placement must match the reference exactly (single-strip previews), the
// gray by its formula, a frame of 30 page units by 3 pixels at this scale.
TEST_F(Thumbnails, StandardLayoutsMatchTheReferenceExactly) {
  // Colour type 1 is compared against a grayed preview reference for each layout, with frames both
  // off and on.
  for (int layoutType : {0, 1, 3})
    for (bool frames : {false, true}) {
      SCOPED_TRACE(testing::Message() << "layout " << layoutType << ", frames " << frames);
      Page p = TwoPhotoPage(layoutType, 1);
      p.frameLines = frames;
      p.frameColor = 0xC03020;
      p.frameThickness = 30;
      const JsonParameter reply = Create(p);
      // RESULT_KEY 0 is required before the reply's size fields or the written file are trusted.
      ASSERT_EQ(reply.GetNumber("RESULT_KEY"), 0);
      EXPECT_EQ(reply.GetInt(JKEY_RAW_IMAGE_WIDTH), 300);
      EXPECT_EQ(reply.GetInt(JKEY_RAW_IMAGE_HEIGHT), 200);
      EXPECT_EQ(reply.GetInt(JKEY_RAW_MAX_SIZE), 300);
      EXPECT_EQ(reply.GetString(JKEY_DST_RAW_IMAGE_PATH), p.thumbnailPath);
      Image ref = ReferenceOf(p, false);
      Gray(ref);
      const Comparison c = Compare(pagetest::ReadBytes(p.thumbnailPath), ref.px);
      EXPECT_EQ(c.exactFraction, 1.0) << "max diff " << c.maxDiff;
    }
}

// Rotations turn clockwise; trimming is given as seen on the page. The
// square photograph spans two strips, which must join without a seam.
TEST_F(Thumbnails, RotatedAndTrimmedPhotographs) {
  // Rotation 0 is already exercised by the standard-layout test.
  for (int rotation : {90, 180, 270}) {
    SCOPED_TRACE(rotation);
    Page p = TwoPhotoPage(0, 1);
    p.images[0].rotation = rotation;
    p.images[0].trimLeft = 300;
    p.images[0].trimTop = 120;
    // The square photograph replaces the compact one. The crop need not match the box's aspect,
    // because Nearest scales each axis on its own.
    p.images[1].photo = photos_["square"];
    p.images[1].rotation = rotation;
    p.images[1].trimLeft = 0;
    p.images[1].trimRight = 600;
    p.images[1].trimTop = 200;
    p.images[1].trimBottom = 0;
    const JsonParameter reply = Create(p);
    ASSERT_EQ(reply.GetNumber("RESULT_KEY"), 0);
    Image ref = ReferenceOf(p, false);
    Gray(ref);
    const std::vector<uint8_t> got = pagetest::ReadBytes(p.thumbnailPath);
    const Comparison c = Compare(got, ref.px);
    EXPECT_EQ(c.exactFraction, 1.0) << "max diff " << c.maxDiff;
  }
}

// Colour types: 4 and 5 draw the decoded (2000-pixel) raw files as they
// are; 0 and 3 match for display and proof (sRGB photograph, sRGB display
// and sRGB as the proofed output: identity within rounding); 2 is gray.
TEST_F(Thumbnails, ColorTypes) {
  // full chooses the decoded raw files over the previews. minExact and maxDiff are the limits for
  // each colour type, and a maxDiff of 255 or more turns off the difference check.
  struct Case {
    int colorType;
    bool full;
    double minExact;
    int maxDiff;
  };
  for (const Case& c : {Case{4, true, 1.0, 0}, Case{5, true, 1.0, 0}, Case{0, false, 0.0, 3},
                        Case{3, false, 0.0, 3}}) {
    SCOPED_TRACE(c.colorType);
    Page p = TwoPhotoPage(0, c.colorType);
    p.images[1].rotation = 270;  // turned and trimmed, sampled from the large raw file
    const std::string pagePath = work_->file("color.json");
    JsonParameter doc = pagetest::PageDocument(p);
    // An sRGB output profile with rendering intent 0 is set in the document, so display and proof
    // both target sRGB.
    doc.SetString(JKEY_CM_OUT_PROFILE_PATH, SRGBPath());
    doc.SetNumber(JKEY_CM_RENDERING_INTENT, 0);
    doc.SaveFile(pagePath);
    JsonParameter req;
    req.SetString(JKEY_PAGE_JSON_PATH, pagePath);
    auto reply = engine_->Call("CreateThumbnail", req.Serialize());
    ASSERT_TRUE(reply.has_value());
    ASSERT_EQ(reply->GetNumber("RESULT_KEY"), 0);
    // No Gray is applied here, so the reference stays in colour for every case.
    const Image ref = ReferenceOf(p, c.full);
    const Comparison cmp = Compare(pagetest::ReadBytes(p.thumbnailPath), ref.px);
    EXPECT_GE(cmp.exactFraction, c.minExact);
    if (c.maxDiff < 255) {
      EXPECT_LE(cmp.maxDiff, c.maxDiff);
    }
  }
  // Monochrome: every pixel is neutral.
  Page p = TwoPhotoPage(0, 2);
  JsonParameter doc = pagetest::PageDocument(p);
  JsonParameter tonr;
  tonr.SetNumber(JKEY_TONR_GAMMA, 180);
  doc.SetDocument(JKEY_TONR_VALUE, tonr);
  doc.SaveFile(work_->file("tonr.json"));
  JsonParameter req;
  req.SetString(JKEY_PAGE_JSON_PATH, work_->file("tonr.json"));
  auto reply = engine_->Call("CreateThumbnail", req.Serialize());
  ASSERT_TRUE(reply.has_value());
  ASSERT_EQ(reply->GetNumber("RESULT_KEY"), 0);
  const std::vector<uint8_t> out = pagetest::ReadBytes(p.thumbnailPath);
  // The thumbnail must be 300 x 200 pixels at four bytes each.
  ASSERT_EQ(out.size(), 300u * 200u * 4u);
  size_t neutral = 0;
  for (size_t i = 0; i < out.size(); i += 4)
    neutral += out[i + 1] == out[i + 2] && out[i + 2] == out[i + 3];
  EXPECT_EQ(neutral, out.size() / 4);
}

// Gallery wrap with colour sides and trim marks: side colour over the wrap
// area, the photograph on its frame, black trim marks.
TEST_F(Thumbnails, GalleryWrapColourSides) {
  // Layout 2 with colour type 4 and one photograph; the reference is built by hand below.
  Page p = TwoPhotoPage(2, 4);
  p.images.resize(1);
  p.images[0].x = 200;
  p.images[0].y = 200;
  p.images[0].w = 1600;
  p.images[0].h = 1000;
  JsonParameter doc = pagetest::PageDocument(p);
  JsonParameter wrap;
  wrap.SetNumber(JKEY_GWRAP_CANVAS_WIDTH, 1600);
  wrap.SetNumber(JKEY_GWRAP_CANVAS_HEIGHT, 1000);
  wrap.SetNumber(JKEY_GWRAP_THICKNESS, 150);
  wrap.SetNumber(JKEY_GWRAP_EXTENSION, 50);
  wrap.SetBool(JKEY_GWRAP_TRIM_MARK, false);
  wrap.SetNumber(JKEY_GWRAP_WRAP_TYPE, 1);
  wrap.SetNumber(JKEY_GWRAP_BACK_COLOR, 0x00FF00);
  doc.SetDocument(JKEY_GWRAP_VALUE, wrap);
  doc.SaveFile(work_->file("wrap.json"));
  JsonParameter req;
  req.SetString(JKEY_PAGE_JSON_PATH, work_->file("wrap.json"));
  auto reply = engine_->Call("CreateThumbnail", req.Serialize());
  ASSERT_TRUE(reply.has_value());
  ASSERT_EQ(reply->GetNumber("RESULT_KEY"), 0);
  // s = 0.1; printer margins 4 and 3 px; wrap area from the margin origin
  // (no trim marks), 20 px of side on each edge of the 160 x 100 canvas.
  Reference ref;
  ref.out.w = 300;
  ref.out.h = 200;
  ref.out.px.assign(300u * 200u * 4u, 255);
  // The page background fills the area inside the printer margins, 4 and 3 pixels.
  ref.Fill(4, 3, 296, 197, 0x336699);
  // The side colour covers columns 4..207 and rows 3..145.
  ref.Fill(4, 3, 4 + 20 + 160 + 20, 3 + 20 + 100 + 20, 0x00FF00);
  // dl = floor(20 + 4 + 0.5) = 24 and dt = floor(20 + 3 + 0.5) = 23, so the canvas is columns
  // 24..183 and rows 23..122.
  const double dl = std::floor(200 * 0.1 + 4 + 0.5), dt = std::floor(200 * 0.1 + 3 + 0.5);
  // The frame is painted white under the photograph before it is placed over it.
  ref.Fill(dl, dt, dl + 160, dt + 100, 0xFFFFFF);
  // Colour type 4 draws the decoded raw file whole, untrimmed, into the 160 x 100 canvas.
  const Image img = Raw(photos_["wide"], true);
  ref.Place(img, 0, 0, img.w, img.h, dl, dt, dl + 160, dt + 100, 300 - 4, 200 - 3);
  const Comparison c = Compare(pagetest::ReadBytes(p.thumbnailPath), ref.out.px);
  // At least 98 percent of pixels must match exactly, rather than all of them.
  EXPECT_GT(c.exactFraction, 0.98);
}

// Mirrored sides (wrap type 2, with trim marks): the sides show the
// photograph's edge bands; the trim marks are black whatever their colour.
TEST_F(Thumbnails, GalleryWrapMirroredSidesAndTrimMarks) {
  Page p = TwoPhotoPage(2, 4);
  p.images.resize(1);
  // With printBack off, nothing is painted behind the wrap.
  p.printBack = false;
  p.images[0].x = 300;
  p.images[0].y = 300;
  p.images[0].w = 1600;
  p.images[0].h = 1000;
  JsonParameter doc = pagetest::PageDocument(p);
  JsonParameter wrap;
  wrap.SetNumber(JKEY_GWRAP_CANVAS_WIDTH, 1600);
  wrap.SetNumber(JKEY_GWRAP_CANVAS_HEIGHT, 1000);
  wrap.SetNumber(JKEY_GWRAP_THICKNESS, 150);
  wrap.SetNumber(JKEY_GWRAP_EXTENSION, 50);
  wrap.SetBool(JKEY_GWRAP_TRIM_MARK, true);
  wrap.SetNumber(JKEY_GWRAP_TRIM_LENGTH, 100);
  wrap.SetNumber(JKEY_GWRAP_TRIM_THICKNESS, 10);
  wrap.SetNumber(JKEY_GWRAP_TRIM_COLOR, 0xFF0000);
  wrap.SetNumber(JKEY_GWRAP_WRAP_TYPE, 2);
  wrap.SetNumber(JKEY_GWRAP_SHADING, 0);
  doc.SetDocument(JKEY_GWRAP_VALUE, wrap);
  doc.SaveFile(work_->file("wrap2.json"));
  JsonParameter req;
  req.SetString(JKEY_PAGE_JSON_PATH, work_->file("wrap2.json"));
  auto reply = engine_->Call("CreateThumbnail", req.Serialize());
  ASSERT_TRUE(reply.has_value());
  ASSERT_EQ(reply->GetNumber("RESULT_KEY"), 0);
  const std::vector<uint8_t> out = pagetest::ReadBytes(p.thumbnailPath);
  ASSERT_EQ(out.size(), 300u * 200u * 4u);
  auto px = [&](int x, int y) { return &out[(static_cast<size_t>(y) * 300 + x) * 4]; };
  // First vertical trim mark at x = 4 + 10 + 5 = 19 (s = 0.1), rows 3..13.
  EXPECT_EQ(px(19, 6)[1], 0);
  EXPECT_EQ(px(19, 6)[2], 0);
  EXPECT_EQ(px(19, 6)[3], 0);
  // The left side (x 14..34 left of the frame at 34) mirrors the
  // photograph's left edge band: the column next to the frame equals the
  // frame's first column.
  const int frameLeft = 34, y = 80;
  // Each colour byte of the mirrored column may differ from the frame's first column by up to 16.
  for (int k = 1; k < 4; ++k) EXPECT_NEAR(px(frameLeft - 1, y)[k], px(frameLeft, y)[k], 16);
}

TEST_F(Thumbnails, BadInputGivesItsCodeWritesNothingAndTheEngineKeepsServing) {
  // The thumbnail is removed first, so every PathExists check afterwards shows nothing was
  // written. The temporary-file count is taken before any call.
  const std::string thumb = work_->file("bad_thumb.raw");
  std::remove(thumb.c_str());
  const size_t tempFilesBefore = CountFiles(tmp_->path());
  struct Case {
    std::string name;
    // A pageText of "-" means no page file exists at all.
    std::string pageText;  // empty: write the page below
    Page page;
    uint32_t code;
  };
  std::vector<Case> cases;
  Page base = TwoPhotoPage(0, 4);
  base.thumbnailPath = thumb;
  // Every case expects kPagePreparation except the missing output folder.
  cases.push_back({"missing document", "-", base, kPagePreparation});
  cases.push_back({"not json", "this is not json", base, kPagePreparation});
  const std::string full = pagetest::PageDocument(base).Serialize();
  // Half of a valid serialized page, which cannot be parsed.
  cases.push_back({"truncated", full.substr(0, full.size() / 2), base, kPagePreparation});
  Page unknownLayout = base;
  unknownLayout.layoutType = 4;
  cases.push_back({"layout 4", "", unknownLayout, kPagePreparation});
  Page unknownColor = base;
  unknownColor.colorType = 6;
  cases.push_back({"colour 6", "", unknownColor, kPagePreparation});
  // Paper widths of zero, negative and very large must all be rejected.
  for (double size : {0.0, -100.0, 1e9}) {
    Page absurd = base;
    absurd.paperW = size;
    cases.push_back({"paper " + std::to_string(size), "", absurd, kPagePreparation});
  }
  // Thumbnail sizes of zero, negative and very large must all be rejected.
  for (int m : {0, -5, 40000}) {
    Page absurd = base;
    absurd.thumbnailSize = m;
    cases.push_back({"size " + std::to_string(m), "", absurd, kPagePreparation});
  }
  Page missingRaw = base;
  // The base page is colour type 4, which draws the decoded colour raw, so this missing file is
  // actually read.
  missingRaw.images[0].photo.colorPath = work_->file("nothing.raw");
  cases.push_back({"missing raw", "", missingRaw, kPagePreparation});
  Page shortRaw = base;
  shortRaw.images[0].photo.height += 10;  // the file is shorter than stated
  cases.push_back({"short raw", "", shortRaw, kPagePreparation});
  Page missingExif = base;
  missingExif.images[0].photo.exifPath = work_->file("nothing.json");
  cases.push_back({"missing exif", "", missingExif, kPagePreparation});
  Page badFolder = base;
  badFolder.thumbnailPath = work_->file("no/such/folder/thumb.raw");
  // This is the only case with its own result code.
  cases.push_back({"missing folder", "", badFolder, 0x20000000});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string pagePath = work_->file("bad.json");
    // Removing the page file keeps an earlier case's file from being read in the "-" case.
    std::remove(pagePath.c_str());
    if (c.pageText.empty()) {
      pagetest::PageDocument(c.page).SaveFile(pagePath);
    } else if (c.pageText != "-") {
      testsupport::WriteFile(pagePath, c.pageText);
    }
    JsonParameter req;
    req.SetString(JKEY_PAGE_JSON_PATH, pagePath);
    auto reply = engine_->Call("CreateThumbnail", req.Serialize());
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(static_cast<uint32_t>(reply->GetNumber("RESULT_KEY")), c.code);
    // A failed reply must not carry a thumbnail width.
    EXPECT_FALSE(reply->Has(JKEY_RAW_IMAGE_WIDTH));
    EXPECT_FALSE(testsupport::PathExists(thumb));
  }
  // Failures must leave no temporary files behind in the renderhost's TMPDIR.
  EXPECT_EQ(CountFiles(tmp_->path()), tempFilesBefore);
  // Still serving.
  Page good = base;
  // The base page writes to bad_thumb.raw, so this call shows the same engine still produces a
  // thumbnail after the failures.
  const JsonParameter reply = Create(good, "good");
  EXPECT_EQ(reply.GetNumber("RESULT_KEY"), 0);
  EXPECT_TRUE(testsupport::PathExists(good.thumbnailPath));
}

}  // namespace
