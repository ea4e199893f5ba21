// The printing halves of the layouters and strip preparation, against a
// memory printing drawer at one pixel per layout unit: strips are decoded
// from a real photograph, cached in exclusive files of the engine's
// temporary folder, drawn in place (turned for rotations, at 8 or 16 bits)
// and removed with the page.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/JsonKeys.h"
#include "engine/enhance/QENTransformer.h"
#include "engine/enhance/QENTypes.h"
#include "engine/enhance/QENWrapper.h"
#include "engine/image/ImageRegionDecoder.h"
#include "engine/layout/GalleryWrapLayouter.h"
#include "engine/layout/ImageInfoGetter.h"
#include "engine/layout/MemoryPrintingDrawer.h"
#include "engine/layout/StandardPageLayouter.h"
#include "engine/layout/StripPipeline.h"
#include "tests/support/IccProfiles.h"
#include "tests/support/SharedFixtures.h"
#include "tests/support/TestSupport.h"

using testsupport::CountFiles;

namespace {

class PrintHalves : public ::testing::Test {
 protected:
  void SetUp() override {
    photo_ = testsupport::SharedFixturesDir() + "/jpeg/camera/compact-4mp_evil1.jpg";  // 640 x 480
    QUILLOT_NEED_SHARED_FIXTURES(photo_);
    JsonParameter exif;
    exif.SetString(JKEY_EXIF_PIXEL_WIDTH, "640");
    exif.SetString(JKEY_EXIF_PIXEL_HEIGHT, "480");
    exif.SaveFile(work_.file("exif.json"));
    // The photograph's pixels, as the strips must show them.
    CI::ImageRegionDecoder decoder(photo_);
    std::unique_ptr<CI::CImageData> region;
    ASSERT_TRUE(decoder.GetRegion({0, 0, 640, 480}, 8, region));
    rgba_.assign(region->Data(), region->Data() + region->Length());
  }

  // A photograph of the shared fixtures and its pixels (R, G, B, A, 8 bits).
  struct Photo {
    std::string path;
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
  };

  // Places the fixture's 640 x 480 photograph at `location` (layout units)
  // on a page whose own reader runs later (a gallery-wrap page).
  void AddPhoto(PageInfo& page, const CVPI::GLRect& location) {
    LayoutInfo image;
    image.location = location;
    JsonParameter doc;
    doc.SetString(JKEY_EXIF_JSON_PATH, work_.file("exif.json"));
    doc.SetString(JKEY_DST_RAW_IMAGE_PATH, photo_);
    doc.SetNumber(JKEY_RAW_IMAGE_WIDTH, 640);
    doc.SetNumber(JKEY_RAW_IMAGE_HEIGHT, 480);
    image.imageDocument = doc.Serialize();
    page.images.push_back(std::move(image));
  }

  // A page of 700 x 700 layout units with the photograph at (10, 20), 1:1.
  std::unique_ptr<PageInfo> Page(int rotation, int bits,
                                 PageColorType colorType = PageColorType::kGrayscale,
                                 const std::string& profile = "", const Photo* photo = nullptr) {
    const std::string path = photo ? photo->path : photo_;
    const int w = photo ? photo->width : 640;
    const int h = photo ? photo->height : 480;
    auto page = std::make_unique<PageInfo>(0, colorType);
    page->paper = {0, 0, 700, 700};
    page->devicePaper = {0, 0, 700, 700};
    page->printBackground = false;
    LayoutInfo image;
    const bool turned = rotation == 90 || rotation == 270;
    image.location = {10, 20, 10.0 + (turned ? h : w), 20.0 + (turned ? w : h)};
    image.rotation = rotation;
    JsonParameter exif;
    exif.SetString(JKEY_EXIF_PIXEL_WIDTH, std::to_string(w));
    exif.SetString(JKEY_EXIF_PIXEL_HEIGHT, std::to_string(h));
    const std::string exifPath = work_.file("exif-" + std::to_string(w) + ".json");
    exif.SaveFile(exifPath);
    JsonParameter doc;
    doc.SetString(JKEY_EXIF_JSON_PATH, exifPath);
    doc.SetString(JKEY_DST_RAW_IMAGE_PATH, path);
    doc.SetNumber(JKEY_RAW_IMAGE_WIDTH, w);
    doc.SetNumber(JKEY_RAW_IMAGE_HEIGHT, h);
    doc.SetString(JKEY_EXIF_PROFILE_PATH, profile);
    image.imageDocument = doc.Serialize();
    page->images.push_back(std::move(image));
    StandardImageInfoGetter getter(true);
    EXPECT_EQ(getter.ReadImages(JsonParameter(), page.get(), bits), 0);
    return page;
  }

  // Source pixel of display position (x, y) of a w x h photograph turned
  // clockwise by `rotation`.
  static const uint8_t* Turned(const std::vector<uint8_t>& rgba, int w, int h, int rotation, int x,
                               int y) {
    int sx = x, sy = y;
    if (rotation == 90) {
      sx = y;
      sy = h - 1 - x;
    }
    if (rotation == 180) {
      sx = w - 1 - x;
      sy = h - 1 - y;
    }
    if (rotation == 270) {
      sx = w - 1 - y;
      sy = x;
    }
    return &rgba[(static_cast<size_t>(sy) * w + sx) * 4];
  }
  const uint8_t* Expected(int rotation, int x, int y) const {
    return Turned(rgba_, 640, 480, rotation, x, y);
  }

  testsupport::TempDir work_;
  testsupport::TempDir tmp_;
  testsupport::ScopedEnv env_{"TMPDIR", tmp_.path()};
  std::string photo_;
  std::vector<uint8_t> rgba_;
};

TEST_F(PrintHalves, StripsAreCachedDrawnTurnedAndRemoved) {
  for (int bits : {8, 16}) {
    for (int rotation : {0, 90, 180, 270}) {
      SCOPED_TRACE(testing::Message() << bits << " bits, rotation " << rotation);
      QuietJobContext quiet;
      auto page = Page(rotation, bits);
      StandardPageLayouter layouter(quiet);
      ASSERT_TRUE(layouter.Init(page.get(), true, 1.0, false, true));
      layouter.UseRGBAOrder();
      ASSERT_EQ(layouter.GetBitDepth(), bits);
      ASSERT_TRUE(layouter.PreparePrint());
      // One cache file per strip that shows rows of the photograph.
      const size_t rows = rotation == 90 || rotation == 270 ? 640 : 480;
      const size_t width = rotation == 90 || rotation == 270 ? 480 : 640;
      EXPECT_EQ(page->Cache().Count(), (rows + 239) / 240);
      EXPECT_EQ(CountFiles(tmp_.path()), page->Cache().Count());
      for (const CVPI::TextureBox& s : page->images[0].textures) {
        if (s.cachePath.empty()) continue;
        EXPECT_EQ(std::filesystem::file_size(s.cachePath), width * 240 * 4 * (bits / 8));
        EXPECT_EQ(s.cachePath.rfind(tmp_.path(), 0), 0u);
      }
      MemoryPrintingDrawer drawer(700, 700);
      ASSERT_TRUE(drawer.Ok());
      ASSERT_TRUE(layouter.PrintBackground(drawer) && layouter.PrintFrameLines(drawer) &&
                  layouter.PrintImages(drawer) && layouter.PrintExtras(drawer));
      size_t mismatches = 0;
      for (size_t y = 0; y < rows; ++y)
        for (size_t x = 0; x < width; ++x) {
          const uint8_t* got = drawer.Pixels() + ((y + 20) * 700 + x + 10) * 4;
          const uint8_t* want = Expected(rotation, static_cast<int>(x), static_cast<int>(y));
          mismatches += got[0] != want[0] || got[1] != want[1] || got[2] != want[2];
        }
      EXPECT_EQ(mismatches, 0u);
      EXPECT_EQ(drawer.Pixels()[(19 * 700 + 10) * 4], 0xFF);  // outside the frame
      page.reset();
      EXPECT_EQ(CountFiles(tmp_.path()), 0u);
    }
  }
}

// A print that streams its strips decodes the photograph in PreparePrint
// and makes each strip as PrintImages draws it: no cache file at any
// time, the same pixels as strips drawn from their cache files (turned,
// matched to a profile, at 8 or 16 bits), and nothing left once drawn.
TEST_F(PrintHalves, StreamedStripsDrawTheSamePageWithoutCacheFiles) {
  const std::string srgb =
      testsupport::icc::WriteProfile(work_, "srgb.icc", testsupport::icc::SRGBProfile());
  for (int bits : {8, 16}) {
    for (int rotation : {0, 90, 180, 270}) {
      SCOPED_TRACE(testing::Message() << bits << " bits, rotation " << rotation);
      std::vector<uint8_t> printed[2];
      for (int streamed = 0; streamed < 2; ++streamed) {
        QuietJobContext quiet;
        auto page = Page(rotation, bits, PageColorType::kGrayscale, srgb);
        page->images[0].trimming = {30, 20, 50, 10};
        StandardPageLayouter layouter(quiet);
        ASSERT_TRUE(layouter.Init(page.get(), true, 1.0, false, true));
        layouter.UseRGBAOrder();
        if (streamed) layouter.StreamStrips();
        ASSERT_TRUE(layouter.PreparePrint());
        if (streamed) {
          EXPECT_EQ(page->Cache().Count(), 0u);
          EXPECT_EQ(CountFiles(tmp_.path()), 1u);  // the decoded photograph
        }
        MemoryPrintingDrawer drawer(700, 700);
        ASSERT_TRUE(drawer.Ok());
        ASSERT_TRUE(layouter.PrintBackground(drawer) && layouter.PrintFrameLines(drawer) &&
                    layouter.PrintImages(drawer) && layouter.PrintExtras(drawer));
        if (streamed) {
          EXPECT_EQ(CountFiles(tmp_.path()), 0u);
        }
        printed[streamed].assign(drawer.Pixels(), drawer.Pixels() + 700 * 700 * 4);
        page.reset();
        EXPECT_EQ(CountFiles(tmp_.path()), 0u);
      }
      EXPECT_TRUE(printed[0] == printed[1]);
      // And the photograph is on it: most of the frame is not white.
      size_t white = 0;
      for (size_t y = 20; y < 500; ++y)
        for (size_t x = 10; x < 490; ++x) white += printed[1][(y * 700 + x) * 4] == 0xFF;
      EXPECT_LT(white, 480u * 480u / 10);
    }
  }
}

// A sampling drawer's strips are made of only the pixels it reads: each
// must be the pixel the whole strip (built, edges extended, turned by the
// drawer when landscape) holds at that position, matched the same way, and
// zero where the strip has none; for every rotation, for a photograph
// matched to a wide-gamut profile, at 8 and 16 bits.
TEST_F(PrintHalves, SampledStripsHoldTheWholeStripsPixels) {
  const std::string srgb =
      testsupport::icc::WriteProfile(work_, "srgb.icc", testsupport::icc::SRGBProfile());
  const std::string wide =
      testsupport::icc::WriteProfile(work_, "wide.icc", testsupport::icc::WideGamutProfile());
  for (int bits : {8, 16}) {
    for (int rotation : {0, 90, 180, 270}) {
      for (bool turned : {false, true}) {
        SCOPED_TRACE(testing::Message()
                     << bits << " bits, rotation " << rotation << (turned ? ", landscape" : ""));
        QuietJobContext quiet;
        auto page = Page(rotation, bits, PageColorType::kProfileManaged, srgb);
        page->images[0].colorMatch->outputProfilePath = wide;
        LayoutInfo& image = page->images[0];
        StripPipeline pipeline(*page, image, photo_, {bits, false}, quiet);
        CI::ImageRegionDecoder decoder(photo_);
        const uint32_t bpp = bits == 16 ? 8u : 4u;
        for (CVPI::TextureBox& strip : image.textures) {
          StripPipeline::Region whole, part;
          ASSERT_TRUE(pipeline.ReadRegion(decoder, strip, whole));
          ASSERT_TRUE(pipeline.ReadRegion(decoder, strip, part));
          if (!whole.pixels) continue;  // below the photograph
          const int w = static_cast<int>(strip.textureRect.Width());
          const int h = static_cast<int>(strip.textureRect.Height());
          std::unique_ptr<uint8_t[]> built = pipeline.Build(strip, whole, true);
          ASSERT_TRUE(built);
          StripPipeline::ExtendEdges(strip, built.get(), bits);
          // Positions as a drawer samples them (after its turn the strip is
          // h wide and w high), some outside the strip.
          const int sw = turned ? h : w;
          const int sh = turned ? w : h;
          StripSampling sampling;
          for (int c : {-2, 0, 1, 5, sw / 3, sw / 3, sw - 1, sw, sw + 7})
            sampling.columns.push_back(c);
          for (int r : {-1, 0, 3, sh / 2, sh - 2, sh - 1, sh}) sampling.rows.push_back(r);
          const std::unique_ptr<CI::CImageData> sampled =
              pipeline.BuildSampled(strip, part, true, sampling, turned);
          ASSERT_TRUE(sampled);
          ASSERT_EQ(sampled->Length(), sampling.columns.size() * sampling.rows.size() * bpp);
          for (size_t i = 0; i < sampling.rows.size(); ++i)
            for (size_t j = 0; j < sampling.columns.size(); ++j) {
              const int c = sampling.columns[j];
              const int r = sampling.rows[i];
              std::vector<uint8_t> want(bpp, 0);
              if (c >= 0 && c < sw && r >= 0 && r < sh) {
                // Row r, column c of the turned strip is the strip's row
                // h - 1 - c, column r.
                const int x = turned ? r : c;
                const int y = turned ? h - 1 - c : r;
                const uint8_t* at = built.get() + (static_cast<size_t>(y) * w + x) * bpp;
                want.assign(at, at + bpp);
              }
              const uint8_t* got = sampled->Data() + (i * sampling.columns.size() + j) * bpp;
              ASSERT_EQ(0, std::memcmp(got, want.data(), bpp))
                  << "strip " << strip.index << " row " << r << " column " << c;
            }
        }
      }
    }
  }
}

// A decoder that keeps only the rows and columns the strips' samplings
// read (SampledSources) gives sampled strips identical to those made from
// the full decode, for every rotation, landscape or not, at 8 and 16 bits,
// and keeps fewer pixels than the photograph has.
TEST_F(PrintHalves, StripsSampledFromASampledDecodeMatchTheFullDecode) {
  const std::string srgb =
      testsupport::icc::WriteProfile(work_, "srgb.icc", testsupport::icc::SRGBProfile());
  for (int bits : {8, 16}) {
    for (int rotation : {0, 90, 180, 270}) {
      for (bool turned : {false, true}) {
        SCOPED_TRACE(testing::Message()
                     << bits << " bits, rotation " << rotation << (turned ? ", landscape" : ""));
        QuietJobContext quiet;
        auto page = Page(rotation, bits, PageColorType::kProfileManaged, srgb);
        page->images[0].colorMatch->outputProfilePath = srgb;
        LayoutInfo& image = page->images[0];
        StripPipeline pipeline(*page, image, photo_, {bits, true}, quiet);
        // Every third position or so, some repeated, some outside the strip.
        std::vector<StripSampling> samplings;
        std::vector<int32_t> columns;
        std::vector<int32_t> rows;
        for (const CVPI::TextureBox& strip : image.textures) {
          const int w = static_cast<int>(strip.textureRect.Width());
          const int h = static_cast<int>(strip.textureRect.Height());
          const int sw = turned ? h : w;
          const int sh = turned ? w : h;
          StripSampling sampling;
          for (int c = -2; c <= sw; c += 3) sampling.columns.push_back(c);
          sampling.columns.push_back(sw / 2);
          for (int r = -1; r <= sh; r += 4) sampling.rows.push_back(r);
          sampling.rows.push_back(sh - 1);
          pipeline.SampledSources(strip, sampling, turned, columns, rows);
          samplings.push_back(sampling);
        }
        std::sort(columns.begin(), columns.end());
        columns.erase(std::unique(columns.begin(), columns.end()), columns.end());
        std::sort(rows.begin(), rows.end());
        rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
        CI::ImageRegionDecoder full(photo_);
        CI::ImageRegionDecoder kept(photo_);
        StripPipeline::ArrangeDecoder(kept, image.textures);
        kept.SetSampling(columns, rows);
        ASSERT_TRUE(kept.Open(bits));
        ASSERT_TRUE(kept.Sampled());
        EXPECT_LT(columns.size() * rows.size(),
                  static_cast<size_t>(kept.Info()->width) * kept.Info()->height / 4);
        for (size_t k = 0; k < image.textures.size(); ++k) {
          const CVPI::TextureBox& strip = image.textures[k];
          StripPipeline::Region whole, part;
          ASSERT_TRUE(pipeline.ReadRegion(full, strip, whole));
          ASSERT_TRUE(pipeline.ReadRegion(kept, strip, part));
          if (!whole.pixels) continue;  // below the photograph
          const std::unique_ptr<CI::CImageData> want =
              pipeline.BuildSampled(strip, whole, true, samplings[k], turned);
          const std::unique_ptr<CI::CImageData> got =
              pipeline.BuildSampled(strip, part, true, samplings[k], turned);
          ASSERT_TRUE(want) << "full, strip " << strip.index;
          ASSERT_TRUE(got) << "sampled, strip " << strip.index;
          ASSERT_EQ(want->Length(), got->Length());
          ASSERT_EQ(0, std::memcmp(want->Data(), got->Data(), want->Length()))
              << "strip " << strip.index;
          // A sampled region cannot make a whole strip.
          EXPECT_FALSE(pipeline.Build(strip, part, true));
        }
      }
    }
  }
}

// Streaming leaves the strips that are read more than once in the cache:
// the enhanced colour types' three passes and the gallery-wrap sides.
// Cancelled while the photograph is decoded, it leaves nothing.
TEST_F(PrintHalves, StreamingKeepsTheCacheWhereStripsAreReadAgain) {
  const std::string srgb =
      testsupport::icc::WriteProfile(work_, "srgb.icc", testsupport::icc::SRGBProfile());
  {
    QuietJobContext quiet;
    auto page = Page(90, 8, PageColorType::kEnhancedFirst, srgb);
    StandardPageLayouter layouter(quiet);
    ASSERT_TRUE(layouter.Init(page.get(), true, 1.0, false, true));
    layouter.UseRGBAOrder();
    layouter.StreamStrips();
    ASSERT_TRUE(layouter.PreparePrint());
    EXPECT_EQ(page->Cache().Count(), 3u);  // 640 display rows
  }
  {
    QuietJobContext quiet;
    auto page = std::make_unique<PageInfo>(2, PageColorType::kGrayscale);
    page->paper = {0, 0, 1400, 1100};
    page->devicePaper = {0, 0, 1400, 1100};
    page->galleryWrap->canvas = {0, 0, 640, 480};
    page->galleryWrap->thickness = 100;
    page->galleryWrap->wrapType = 2;
    AddPhoto(*page, {210, 210, 850, 690});
    GalleryWrapImageInfoGetter getter(true);
    ASSERT_EQ(getter.ReadImages(JsonParameter(), page.get(), 8), 0);
    GalleryWrapLayouter layouter(quiet);
    ASSERT_TRUE(layouter.Init(page.get(), true, 1.0, false, true));
    layouter.StreamStrips();
    ASSERT_TRUE(layouter.PreparePrint());
    EXPECT_EQ(page->Cache().Count(), 2u);
  }
  struct Cancelled : JobContext {
    bool IsCancelled() const override { return true; }
    void ReportPageStage(double, double, int) override {}
    void ReportItemProgress(uint32_t, double, double) override {}
  } cancelled;
  auto page = Page(0, 8);
  StandardPageLayouter stopped(cancelled);
  ASSERT_TRUE(stopped.Init(page.get(), true, 1.0, false, true));
  stopped.StreamStrips();
  EXPECT_FALSE(stopped.PreparePrint());
  EXPECT_EQ(CountFiles(tmp_.path()), 0u);
}

TEST_F(PrintHalves, ACacheFileOfTheWrongSizeIsRebuilt) {
  QuietJobContext quiet;
  auto page = Page(0, 8);
  StandardPageLayouter layouter(quiet);
  ASSERT_TRUE(layouter.Init(page.get(), true, 1.0, false, true));
  layouter.UseRGBAOrder();
  ASSERT_TRUE(layouter.PreparePrint());
  const std::string path = page->images[0].textures[0].cachePath;
  std::filesystem::resize_file(path, 100);
  page->images[0].texturesPrepared = false;
  ASSERT_TRUE(layouter.PreparePrint());
  EXPECT_EQ(std::filesystem::file_size(path), 640u * 240u * 4u);
  EXPECT_EQ(page->Cache().Count(), 2u);
}

TEST_F(PrintHalves, FrameLinesBackgroundAndCancellation) {
  QuietJobContext quiet;
  auto page = Page(0, 8);
  page->printFrameLines = true;
  page->frameLineThickness = 10;  // a border of 10 units (page units, here 1:1)
  page->frameLineColor = 0xFF0000;
  page->printBackground = true;
  page->backgroundColor = 0x00FF00;
  page->deviceMargins = {5, 5, 5, 5};
  StandardPageLayouter layouter(quiet);
  ASSERT_TRUE(layouter.Init(page.get(), false, 1.0, false, true));
  MemoryPrintingDrawer drawer(700, 700);
  ASSERT_TRUE(layouter.PreparePrint() && layouter.PrintBackground(drawer) &&
              layouter.PrintFrameLines(drawer) && layouter.PrintImages(drawer));
  auto at = [&](int x, int y) { return drawer.Pixels() + (static_cast<size_t>(y) * 700 + x) * 4; };
  EXPECT_EQ(at(2, 2)[0], 0xFF);  // unprintable margin stays white
  EXPECT_EQ(at(2, 2)[1], 0xFF);
  EXPECT_EQ(at(6, 6)[1], 0xFF);  // background green inside the printable area
  EXPECT_EQ(at(6, 6)[0], 0x00);
  EXPECT_EQ(at(5, 25)[0], 0xFF);  // frame: 10 units left of the photograph at x = 10
  EXPECT_EQ(at(5, 25)[1], 0x00);
  EXPECT_EQ(at(12, 15)[0], 0xFF);  // and above it (y = 20)
  EXPECT_EQ(at(12, 8)[0], 0x00);   // above the frame: background
  EXPECT_EQ(at(12, 8)[1], 0xFF);

  struct Cancelled : JobContext {
    bool IsCancelled() const override { return true; }
    void ReportPageStage(double, double, int) override {}
    void ReportItemProgress(uint32_t, double, double) override {}
  } cancelled;
  auto other = Page(0, 8);
  StandardPageLayouter stopped(cancelled);
  ASSERT_TRUE(stopped.Init(other.get(), true, 1.0, false, true));
  EXPECT_FALSE(stopped.PreparePrint());
  EXPECT_FALSE(stopped.PrintImages(drawer));
}

// The enhanced colour types prepare their strips in three passes over
// the strip cache files (analysis, correction, and a filter that reaches
// into the strips around each one): the strips must hold the photograph
// as the enhancement gives it in one go, in display orientation. The
// photograph is large enough (2.3 megapixels) for the filter to act.
TEST_F(PrintHalves, EnhancedStripsHoldThePhotographEnhancedWhole) {
  Photo photo{
      testsupport::SharedFixturesDir() + "/jpeg/camera/dslr-8mp_exif-xmp.jpg", 1920, 1200, {}};
  {
    CI::ImageRegionDecoder decoder(photo.path);
    std::unique_ptr<CI::CImageData> region;
    ASSERT_TRUE(decoder.GetRegion({0, 0, photo.width, photo.height}, 8, region));
    photo.rgba.assign(region->Data(), region->Data() + region->Length());
  }
  const std::string profile =
      testsupport::icc::WriteProfile(work_, "srgb.icc", testsupport::icc::SRGBProfile());
  struct Case {
    PageColorType colorType;
    int rotation, bits;
  };
  for (const Case& c :
       {Case{PageColorType::kEnhancedFirst, 0, 8}, Case{PageColorType::kEnhancedSecond, 90, 8},
        Case{PageColorType::kEnhancedFirst, 270, 16}}) {
    SCOPED_TRACE(testing::Message() << "colour type " << ToNumber(c.colorType) << ", rotation "
                                    << c.rotation << ", " << c.bits << " bits");
    QuietJobContext quiet;
    auto page = Page(c.rotation, c.bits, c.colorType, profile, &photo);
    StandardPageLayouter layouter(quiet);
    ASSERT_TRUE(layouter.Init(page.get(), true, 1.0, false, true));
    layouter.UseRGBAOrder();
    ASSERT_TRUE(layouter.PreparePrint());

    // The reference: the whole photograph turned, widened as v x 257 for
    // 16 bits, enhanced at once.
    const bool turned = c.rotation == 90 || c.rotation == 270;
    const int w = turned ? photo.height : photo.width;
    const int h = turned ? photo.width : photo.height;
    const size_t sample = static_cast<size_t>(c.bits / 8);
    const size_t row = static_cast<size_t>(w) * 4 * sample;
    std::vector<uint8_t> display(row * static_cast<size_t>(h));
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        for (int k = 0; k < 4; ++k) {
          const uint8_t v = Turned(photo.rgba, photo.width, photo.height, c.rotation, x, y)[k];
          uint8_t* out =
              &display[static_cast<size_t>(y) * row + (static_cast<size_t>(x) * 4 + k) * sample];
          const auto wide = static_cast<uint16_t>(v * 257);
          if (sample == 1) {
            *out = v;
          } else {
            std::memcpy(out, &wide, 2);
          }
        }
    std::vector<uint8_t> whole(display.size());
    QENTransformer qen;
    qen.SetMode(ToNumber(c.colorType));
    ASSERT_TRUE(qen.SetPixelTypes(qen::kPixelTypeRGBA, qen::kPixelTypeRGBA) &&
                qen.SetBitDepths(c.bits, c.bits) && qen.SetSize(w, h) && qen.Configure(profile));
    ASSERT_TRUE(qen.Apply(display.data(), display.size(), whole.data()));
    ASSERT_GT(qen.EngineImpl().Amounts().filterStrength, 0);

    size_t strips = 0;
    for (const CVPI::TextureBox& s : page->images[0].textures) {
      if (s.cachePath.empty()) continue;
      ++strips;
      const std::string bytes = testsupport::ReadFile(s.cachePath);
      ASSERT_EQ(bytes.size(), row * 240);
      const auto rows = static_cast<size_t>(std::min(240, h - s.textureRect.top));
      const uint8_t* want = whole.data() + row * static_cast<size_t>(s.textureRect.top);
      size_t same = 0;
      while (same < row * rows && static_cast<uint8_t>(bytes[same]) == want[same]) ++same;
      EXPECT_EQ(same, row * rows) << "strip " << s.index << " differs at byte " << same;
    }
    EXPECT_EQ(strips, static_cast<size_t>((h + 239) / 240));
  }
}

// Gallery-wrap sides are printed in tiles so that no bitmap reaches the
// drawing layer's limit however long the canvas: sides printed in tiles of
// 200 pixels (with the blur's reach around each) must look like sides
// printed whole.
TEST_F(PrintHalves, WrapSidesPrintedInTilesMatchSidesPrintedWhole) {
  for (int wrapType : {2, 3}) {
    SCOPED_TRACE(testing::Message() << "wrap type " << wrapType);
    std::vector<uint8_t> printed[2];
    for (int k = 0; k < 2; ++k) {
      QuietJobContext quiet;
      auto page = std::make_unique<PageInfo>(2, PageColorType::kGrayscale);
      page->paper = {0, 0, 1400, 1100};
      page->devicePaper = {0, 0, 1400, 1100};
      page->printBackground = false;
      GalleryWrapInfo& g = *page->galleryWrap;
      g.canvas = {0, 0, 900, 600};
      g.thickness = 150;
      g.extension = 60;
      g.wrapType = wrapType;
      g.shading = 4;  // sides blurred by 15 units
      AddPhoto(*page, {210, 210, 1110, 810});
      GalleryWrapImageInfoGetter getter(true);
      ASSERT_EQ(getter.ReadImages(JsonParameter(), page.get(), 8), 0);
      GalleryWrapLayouter layouter(quiet);
      ASSERT_TRUE(layouter.Init(page.get(), true, 1.0, false, true));
      layouter.UseRGBAOrder();
      if (k == 1) layouter.SetPieceTile(200);
      MemoryPrintingDrawer drawer(1400, 1100);
      ASSERT_TRUE(layouter.PreparePrint() && layouter.PrintImages(drawer) &&
                  layouter.PrintExtras(drawer));
      printed[k].assign(drawer.Pixels(), drawer.Pixels() + 1400 * 1100 * 4);
    }
    // The sides are there (the corner piece is not white) and the tiles
    // join: the same pixels up to rounding where a tile meets the next.
    EXPECT_NE(printed[0][(20 * 1400 + 20) * 4], 0xFF);
    size_t differing = 0;
    int largest = 0;
    for (size_t i = 0; i < printed[0].size(); ++i) {
      const int d = std::abs(printed[0][i] - printed[1][i]);
      differing += d > 8;
      largest = std::max(largest, d);
    }
    EXPECT_LT(differing, printed[0].size() / 200) << "largest difference " << largest;
  }
}

}  // namespace
