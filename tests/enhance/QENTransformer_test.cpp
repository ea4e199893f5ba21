// Whole-image enhancement and the tile-by-tile path through QENTransformer.
#include "engine/enhance/QENTransformer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/enhance/QENResourceDescription.h"
#include "engine/enhance/QENWrapper.h"
#include "tests/enhance/EnhanceTestImages.h"
#include "tests/enhance/ResourceFileBuilder.h"
#include "tests/support/SharedFixtures.h"
#include "tests/support/TestSupport.h"

using namespace enhancetest;

namespace {

// Builds a primaries reader that ignores the profile path it is given, hands back the captured
// primaries and reports success, so tests can configure a transformer without any ICC file on
// disk.
QENTransformer::PrimariesReader FixedPrimaries(const qen::Primaries& p) {
  return [p](const std::string&, qen::Primaries& out) {
    out = p;
    return true;
  };
}

// A transformer set up for an ARGB 8-bit image of w x h.
std::unique_ptr<QENTransformer> MakeTransformer(int colorType, int w, int h,
                                                const qen::Primaries& primaries = kWorkingPrimaries,
                                                const std::string& resource = "") {
  // Setup runs in a fixed order: mode, pixel types, bit depths and size, then the resource path,
  // and Configure last. The profile name passed to Configure is never read, because the fixed
  // reader ignores it. A failed Configure yields nullptr so callers can assert on it.
  auto t = std::make_unique<QENTransformer>(FixedPrimaries(primaries));
  t->SetMode(colorType);
  t->SetPixelTypes(3, 3);
  t->SetBitDepths(8, 8);
  t->SetSize(w, h);
  t->SetResourcePath(resource);
  if (!t->Configure("profile.icc")) return nullptr;
  return t;
}

// The destination is zero-filled and returned even when setup or Apply fails, so a caller that
// cares about failure must pass ok. A null transformer short-circuits before Apply and reports
// false.
std::vector<uint8_t> Enhance(const std::vector<uint8_t>& src, int w, int h, int colorType = 5,
                             bool* ok = nullptr) {
  std::vector<uint8_t> dst(src.size(), 0);
  auto t = MakeTransformer(colorType, w, h);
  const bool r = t && t->Apply(src.data(), src.size(), dst.data());
  if (ok != nullptr) *ok = r;
  return dst;
}

// 480 x 360 keeps the shorter side above the 240 rows that the refusal test shows Apply needs.
constexpr int kW = 480;
constexpr int kH = 360;

}  // namespace

// The four looks a photograph can need, each corrected in the right direction.
TEST(QENEnhancement, CorrectsTheCommonFaultsOfSyntheticPhotographs) {
  {
    // A dark, half-contrast scene must gain more than 15 in mean luma.
    SceneSpec dark;
    dark.mean = 55;
    dark.contrast = 0.5;
    const auto src = MakeScene(kW, kH, dark);
    bool ok = false;
    const auto out = Enhance(src, kW, kH, 5, &ok);
    ASSERT_TRUE(ok);
    EXPECT_GT(Measure(out).luma, Measure(src).luma + 15) << "underexposed image comes out brighter";
  }
  {
    SceneSpec flat;
    flat.mean = 135;
    flat.contrast = 0.35;
    // Both colour types 4 and 5 must widen the 1st-to-99th percentile range by more than 6 and
    // raise the spread by over 10%.
    const auto src = MakeScene(kW, kH, flat, 2);
    const ImageMeasure a = Measure(src);
    for (int type : {4, 5}) {
      const ImageMeasure b = Measure(Enhance(src, kW, kH, type));
      EXPECT_GT(b.p99 - b.p1, a.p99 - a.p1 + 6)
          << "low-contrast image widens its range, type " << type;
      EXPECT_GT(b.spread, a.spread * 1.1) << type;
    }
  }
  {
    // The cast offsets push the scene off neutral; the corrected cast distance must fall below 85%
    // of the source's.
    SceneSpec cast;
    cast.mean = 125;
    cast.cast = {24, 4, -24};
    const auto src = MakeScene(kW, kH, cast, 3);
    const auto out = Enhance(src, kW, kH);
    EXPECT_LT(Measure(out).castDistance, Measure(src).castDistance * 0.85) << "colour cast reduced";
  }
  {
    // A scene at full contrast near mid-grey is the case that should be left alone. Luma and
    // spread may each move by less than 8, and the cast may grow by at most 3.
    SceneSpec good;
    good.mean = 118;
    good.contrast = 1.0;
    const auto src = MakeScene(kW, kH, good, 4);
    const auto out = Enhance(src, kW, kH);
    const ImageMeasure a = Measure(src), b = Measure(out);
    EXPECT_LT(std::abs(b.luma - a.luma), 8.0) << "well-exposed neutral image nearly unchanged";
    EXPECT_LT(std::abs(b.spread - a.spread), 8.0);
    EXPECT_LT(b.castDistance, a.castDistance + 3.0);
  }
}

TEST(QENEnhancement, StrongerPresetCorrectsMore) {
  // Same photograph under both presets: the first (general strength 5)
  // brightens an underexposed image more than the second (strength 4).
  SceneSpec dark;
  dark.mean = 60;
  dark.contrast = 0.6;
  const auto src = MakeScene(kW, kH, dark, 5);
  // Two transformers on the same pixels, differing only in colour type. The amounts each engine
  // chose are read back after its Apply and then compared.
  auto a = MakeTransformer(4, kW, kH);
  auto b = MakeTransformer(5, kW, kH);
  ASSERT_TRUE(a && b);
  std::vector<uint8_t> outA(src.size()), outB(src.size());
  ASSERT_TRUE(a->Apply(src.data(), src.size(), outA.data()));
  ASSERT_TRUE(b->Apply(src.data(), src.size(), outB.data()));
  const auto& amA = a->EngineImpl().Amounts();
  const auto& amB = b->EngineImpl().Amounts();
  EXPECT_GT(amA.brightness, 0);
  EXPECT_GT(amA.contrast + amA.black, amB.contrast + amB.black);
}

TEST(QENEnhancement, AlphaIsKeptAndRgbaWorksLikeArgb) {
  SceneSpec s;
  s.mean = 90;
  auto argb = MakeScene(300, 260, s, 6);
  // Writes a per-pixel alpha ramp (pixel index mod 251) into the ARGB alpha byte, so a dropped or
  // shifted alpha channel cannot pass unnoticed.
  for (size_t i = 0; i < argb.size(); i += 4) argb[i] = static_cast<uint8_t>(i / 4 % 251);
  std::vector<uint8_t> rgba(argb.size());
  // Rotates each pixel from A,R,G,B to R,G,B,A, giving the same image in the other layout.
  for (size_t i = 0; i < argb.size(); i += 4) {
    rgba[i] = argb[i + 1], rgba[i + 1] = argb[i + 2], rgba[i + 2] = argb[i + 3],
    rgba[i + 3] = argb[i];
  }
  auto t1 = MakeTransformer(4, 300, 260);
  // The RGBA transformer uses pixel type 2 and is built by hand, since MakeTransformer fixes type
  // 3. Bit depths are not set here.
  auto t2 = std::make_unique<QENTransformer>(FixedPrimaries(kWorkingPrimaries));
  t2->SetMode(4);
  t2->SetPixelTypes(2, 2);
  t2->SetSize(300, 260);
  ASSERT_TRUE(t2->Configure("p.icc"));
  std::vector<uint8_t> o1(argb.size()), o2(argb.size());
  ASSERT_TRUE(t1->Apply(argb.data(), argb.size(), o1.data()));
  ASSERT_TRUE(t2->Apply(rgba.data(), rgba.size(), o2.data()));
  // Alpha must come out byte for byte as it went in, in both layouts. The three colour bytes of
  // the two outputs must match exactly.
  for (size_t i = 0; i < argb.size(); i += 4) {
    ASSERT_EQ(o1[i], argb[i]) << "alpha at " << i;
    ASSERT_EQ(o1[i + 1], o2[i]);
    ASSERT_EQ(o1[i + 2], o2[i + 1]);
    ASSERT_EQ(o1[i + 3], o2[i + 2]);
    ASSERT_EQ(o2[i + 3], argb[i]);
  }
}

TEST(QENEnhancement, SixteenBitFollowsEightBit) {
  SceneSpec s;
  s.mean = 70;
  const int w = 320, h = 240;
  const auto src8 = MakeScene(w, h, s, 7);
  // Widens each 8-bit sample by multiplying by 257, so 0 maps to 0, 255 to 65535 and 128 to 32896.
  // The value is stored in native byte order through memcpy.
  std::vector<uint8_t> src16(src8.size() * 2);
  for (size_t i = 0; i < src8.size(); ++i) {
    const uint16_t v = static_cast<uint16_t>(src8[i] * 257);
    std::memcpy(&src16[i * 2], &v, 2);
  }
  auto t = std::make_unique<QENTransformer>(FixedPrimaries(kWorkingPrimaries));
  t->SetMode(5);
  t->SetPixelTypes(3, 3);
  t->SetBitDepths(16, 16);
  t->SetSize(w, h);
  ASSERT_TRUE(t->Configure("p.icc"));
  std::vector<uint8_t> out16(src16.size());
  ASSERT_TRUE(t->Apply(src16.data(), src16.size(), out16.data()));
  const auto out8 = Enhance(src8, w, h);
  int worst = 0;
  for (size_t i = 0; i < src8.size(); ++i) {
    uint16_t v;
    std::memcpy(&v, &out16[i * 2], 2);
    // Compares the high byte of each 16-bit result with the 8-bit result; 32896 >> 8 gives back
    // 128. The worst difference may be at most 3.
    worst = std::max(worst, std::abs((v >> 8) - out8[i]));
  }
  EXPECT_LE(worst, 3);
}

// Tile by tile in three passes, as page drawing drives it, must give the bytes of Apply.
TEST(QENEnhancement, TilePathIsByteIdenticalToWholeImage) {
  // The resource file sets the filter (sharpen 5, smooth -9) so that small
  // images exercise it; scene class 0 is the class of the presets.
  testsupport::TempDir dir;
  // One tiling scenario: colour type, image size, rows per tile, scene mean and the filter
  // strength written into the resource file.
  struct Case {
    int colorType;
    int w, h, tileRows;
    double mean;
    int filter;
  };
  // Tile heights of 37, 64, 1 and 7 leave a short last tile in the 37, 64 and 7 cases: 380 rows
  // make ten tiles of 37 and one of 10. Filter strengths cover positive, negative and zero.
  for (const Case c : {Case{4, 500, 380, 37, 80, 5}, Case{5, 260, 700, 64, 150, -9},
                       Case{4, 320, 250, 1, 110, 10}, Case{5, 300, 240, 7, 120, 0}}) {
    SCOPED_TRACE(c.tileRows);
    const std::string resource = dir.file("r" + std::to_string(c.tileRows) + ".bin");
    testsupport::WriteFile(resource, BuildResource({ResourceBlock{255, {{0, 9, c.filter}}}}));
    SceneSpec s;
    s.mean = c.mean;
    const auto src = MakeScene(c.w, c.h, s, 8);
    std::vector<uint8_t> whole(src.size());
    auto a = MakeTransformer(c.colorType, c.w, c.h, kSrgbPrimaries, resource);
    ASSERT_TRUE(a && a->Apply(src.data(), src.size(), whole.data()));
    // Confirms that the engine took its filter strength from the resource file before the tile
    // path is compared against this output.
    ASSERT_EQ(a->EngineImpl().Amounts().filterStrength, c.filter);

    // A second, fresh transformer, so nothing left over from the whole-image Apply can make the
    // tile path agree by accident.
    auto t = MakeTransformer(c.colorType, c.w, c.h, kSrgbPrimaries, resource);
    ASSERT_TRUE(t);
    const int row = c.w * 4;
    std::vector<std::vector<uint8_t>> tiles;
    // Cuts the source into tiles of tileRows rows; the last tile keeps only the rows that remain.
    for (int y = 0; y < c.h; y += c.tileRows) {
      const int n = std::min(c.tileRows, c.h - y);
      tiles.emplace_back(src.begin() + static_cast<long>(y) * row,
                         src.begin() + static_cast<long>(y + n) * row);
    }
    // The passes run in this order. First every tile is fed for analysis, then statistics are
    // finished and analysis is released. Next the correction and tables are built, and only then
    // are the tiles corrected in place.
    ASSERT_TRUE(t->BeginAnalysis());
    for (const auto& tile : tiles)
      ASSERT_TRUE(t->FeedRows(tile.data(), static_cast<int>(tile.size() / row), row));
    ASSERT_TRUE(t->EndAnalysis());
    ASSERT_TRUE(t->FinishStatistics());
    ASSERT_TRUE(t->ReleaseAnalysis());
    ASSERT_TRUE(t->ComputeCorrection());
    ASSERT_TRUE(t->BuildTables());
    for (auto& tile : tiles) {
      const int n = static_cast<int>(tile.size() / row);
      // Source and destination are the same tile buffer, with equal strides of width times 4
      // bytes.
      ASSERT_TRUE(t->ApplyRows(tile.data(), tile.data(), n, row, row));
    }
    // Resets the filter before the filtering pass begins.
    t->ResetFilter();
    // The two rows above come from the (already filtered) tile before, the
    // two below from the next tile; short tiles gather rows across tiles.
    std::vector<uint8_t> image;
    for (const auto& tile : tiles) image.insert(image.end(), tile.begin(), tile.end());
    std::vector<uint8_t> done;
    int y0 = 0;
    for (auto& tile : tiles) {
      const int n = static_cast<int>(tile.size() / row);
      std::vector<uint8_t> above, below;
      // Rows above are passed only once two filtered rows exist. The first tile, and a second
      // one-row tile at y0 = 1, get nullptr instead.
      if (y0 >= 2) above.assign(done.end() - 2 * row, done.end());
      // Rows below are taken from the tone-corrected but unfiltered image; the last tile gets
      // none. With 1-row tiles on 250 rows, the tile at y0 = 248 has only row 249 below it, so
      // both k steps clamp to row 249.
      for (int k = 0; k < 2 && y0 + n < c.h; ++k) {
        // One row left below the tile: it stands for both, as the image's edge repeats.
        const long r = std::min(y0 + n + k, c.h - 1);
        below.insert(below.end(), image.begin() + r * row, image.begin() + (r + 1) * row);
      }
      ASSERT_TRUE(t->FilterRows(tile.data(), tile.data(), n, row,
                                above.empty() ? nullptr : above.data(),
                                below.empty() ? nullptr : below.data()));
      // Filtered tiles are appended here, and the next tile's rows above are read from this
      // buffer.
      done.insert(done.end(), tile.begin(), tile.end());
      y0 += n;
    }
    // Tables are released only after the filter pass has finished with them.
    t->ReleaseTables();
    ASSERT_EQ(done.size(), whole.size());
    EXPECT_TRUE(done == whole);
  }
}

// Every refusal ends in an unchanged copy (Apply false) or no copy at all
// when the call itself is malformed.
TEST(QENEnhancement, FailuresFallBackToAnUnchangedCopy) {
  SceneSpec s;
  {
    // Shorter side below 240.
    const auto src = MakeScene(200, 1000, s);
    auto t = MakeTransformer(4, 200, 1000);
    ASSERT_TRUE(t);
    std::vector<uint8_t> dst(src.size(), 7);
    EXPECT_FALSE(t->Apply(src.data(), src.size(), dst.data()));
    EXPECT_TRUE(dst == src);
  }
  {
    // Colour types other than 4 and 5 do not configure the engine, and Apply refuses them.
    auto t = std::make_unique<QENTransformer>(FixedPrimaries(kWorkingPrimaries));
    // Colour type 3 fails Configure, and Apply then writes nothing; only the first byte is
    // checked.
    t->SetMode(3);
    t->SetPixelTypes(3, 3);
    t->SetSize(300, 300);
    EXPECT_FALSE(t->Configure("p.icc"));
    const auto src = MakeScene(300, 300, s);
    std::vector<uint8_t> dst(src.size(), 7);
    EXPECT_FALSE(t->Apply(src.data(), src.size(), dst.data()));
    EXPECT_EQ(dst[0], 7);
  }
  {
    // Gray and CMYK pixels cannot be enhanced: a copy, never a read past the rows.
    const int w = 300, h = 260;
    // One byte per pixel, matching the single-channel buffer that pixel type 6 is given here.
    // Apply must copy exactly gray.size() bytes.
    std::vector<uint8_t> gray(static_cast<size_t>(w) * h, 99);
    auto t = std::make_unique<QENTransformer>(FixedPrimaries(kWorkingPrimaries));
    t->SetMode(4);
    t->SetPixelTypes(6, 6);
    t->SetSize(w, h);
    EXPECT_FALSE(t->Configure("p.icc"));
    std::vector<uint8_t> dst(gray.size(), 0);
    EXPECT_FALSE(t->Apply(gray.data(), gray.size(), dst.data()));
    EXPECT_TRUE(dst == gray);
  }
  {
    // Malformed calls: nothing is written.
    const auto src = MakeScene(300, 300, s);
    auto t = MakeTransformer(4, 300, 300);
    std::vector<uint8_t> dst(src.size(), 7);
    std::vector<uint8_t> same = src;
    // Rejected calls: a null source, a zero length, a destination that is the source itself, and a
    // source one byte short. None of them may touch the first destination byte.
    EXPECT_FALSE(t->Apply(nullptr, src.size(), dst.data()));
    EXPECT_FALSE(t->Apply(src.data(), 0, dst.data()));
    EXPECT_FALSE(t->Apply(same.data(), same.size(), same.data()));
    EXPECT_FALSE(t->Apply(src.data(), src.size() - 1, dst.data())) << "short source";
    EXPECT_EQ(dst[0], 7);
  }
  {
    // Unreadable primaries fail Configure.
    QENTransformer t([](const std::string&, qen::Primaries&) { return false; });
    t.SetMode(4);
    t.SetPixelTypes(3, 3);
    t.SetSize(300, 300);
    EXPECT_FALSE(t.Configure("p.icc"));
    EXPECT_FALSE(t.Configure(""));
  }
}

TEST(QENEnhancement, ResourceFileIsLoadedOrRefused) {
  testsupport::TempDir dir;
  SceneSpec s;
  s.mean = 100;
  const auto src = MakeScene(320, 240, s);
  // A missing file fails Configure.
  EXPECT_EQ(MakeTransformer(4, 320, 240, kWorkingPrimaries, dir.file("missing.bin")), nullptr);
  // A file that is not a resource file is loaded but ignored: same result as without one.
  testsupport::WriteFile(dir.file("junk.bin"), std::string(300, 'x'));
  auto plain = MakeTransformer(4, 320, 240);
  auto junk = MakeTransformer(4, 320, 240, kWorkingPrimaries, dir.file("junk.bin"));
  ASSERT_TRUE(plain && junk);
  std::vector<uint8_t> a(src.size()), b(src.size());
  ASSERT_TRUE(plain->Apply(src.data(), src.size(), a.data()));
  ASSERT_TRUE(junk->Apply(src.data(), src.size(), b.data()));
  // The file counts as loaded, yet the output matches the transformer that had no resource path.
  EXPECT_TRUE(junk->EngineImpl().ResourceLoaded());
  EXPECT_TRUE(a == b);
}

TEST(QENEnhancement, ReadsPrimariesFromARealProfile) {
  const std::string profile = testsupport::SharedFixturesDir() + "/icc/srgb_v2_elle.icc";
  QUILLOT_NEED_SHARED_FIXTURES(profile);
  qen::Primaries p{};
  ASSERT_TRUE(ReadProfilePrimaries(profile, p));
  EXPECT_NEAR(p[0], 4361, 30);  // red X of sRGB at D50
  EXPECT_NEAR(p[4], 7169, 30);  // green Y
  EXPECT_FALSE(ReadProfilePrimaries(testsupport::SharedFixturesDir() + "/icc/none.icc", p));
  // A transformer built with the default constructor reads the real profile itself. The primaries
  // it keeps must equal those from ReadProfilePrimaries.
  QENTransformer t;
  t.SetMode(5);
  t.SetPixelTypes(3, 3);
  t.SetSize(320, 240);
  EXPECT_TRUE(t.Configure(profile));
  EXPECT_EQ(t.SourcePrimaries(), p);
}

TEST(QENEnhancement, ResourceDescriptionSetsPathAndVersion) {
  testsupport::TempDir dir;
  // Version is given as a JSON string, and the test expects the integer 12 back. ResourcePath is
  // copied as given.
  testsupport::WriteFile(dir.file("full.json"),
                         R"({"Version":"12","ResourcePath":"/opt/res.bin"})");
  testsupport::WriteFile(dir.file("bare.json"), R"({"Version":"9"})");
  testsupport::WriteFile(dir.file("bad.json"), "[1, 2]");
  QENTransformer a, b, c;
  ASSERT_TRUE(ApplyResourceDescription(dir.file("full.json"), a));
  EXPECT_EQ(a.Version(), 12);
  EXPECT_EQ(a.ResourcePath(), "/opt/res.bin");
  ASSERT_TRUE(ApplyResourceDescription(dir.file("bare.json"), b));
  EXPECT_EQ(b.Version(), 9);
  EXPECT_EQ(b.ResourcePath(), "") << "no resource file";
  // A top-level array and a missing file are both refused.
  EXPECT_FALSE(ApplyResourceDescription(dir.file("bad.json"), c));
  EXPECT_FALSE(ApplyResourceDescription(dir.file("missing.json"), c));
}
