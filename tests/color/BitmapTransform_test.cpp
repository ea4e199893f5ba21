/*
 * Checks that BitmapTransform produces the same bytes as one Little CMS multiprofile transform
 * when both work on a padded bitmap of four-byte quads. The two transforms are built from the same
 * pair of in-memory profiles and the same intent. Each width gets its own pseudo-random input, and
 * the output starts with different stale bytes. The expected buffer begins as a copy of that stale
 * output, so any byte that the plain strided call does not write stays as it was. Comparing whole
 * buffers therefore also checks that row padding and unwritten bytes are left alone.
 */
#include "platform/color/BitmapTransform.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <cstdint>
#include <vector>

#include "platform/color/ProfileHandle.h"
#include "tests/support/IccProfiles.h"

using namespace testsupport::icc;
using platform::color::BitmapFormat;
using platform::color::BitmapTransform;
using platform::color::ProfileHandle;

namespace {

// Deterministic filler: each byte takes one linear congruential step of x and keeps bits 16 to 23
// of the new state, so different seeds give different buffers.
std::vector<uint8_t> Noise(std::size_t bytes, uint32_t x) {
  std::vector<uint8_t> out(bytes);
  for (auto& b : out) {
    x = x * 1103515245u + 12345u;
    b = static_cast<uint8_t>(x >> 16);
  }
  return out;
}

}  // namespace

// R G B x quads are translated through a shifted x R G B transform; the
// colour bytes must equal one plain call, and neither the x bytes nor the
// row padding may be touched, at narrow widths too.
TEST(BitmapTransformQuads, RGBxMatchesOnePlainCallAndLeavesOtherBytesAlone) {
  const std::vector<uint8_t> srgb = SRGBProfile("test sRGB");
  const std::vector<uint8_t> wide = WideRGBProfile("test wide RGB");
  auto source = ProfileHandle::OpenMemory(srgb.data(), srgb.size());
  auto destination = ProfileHandle::OpenMemory(wide.data(), wide.size());
  ASSERT_TRUE(source && destination);
  cmsHPROFILE profiles[2] = {static_cast<cmsHPROFILE>(source->Native()),
                             static_cast<cmsHPROFILE>(destination->Native())};
  // The same intent value goes to both the class and the plain transform, so the two must read it
  // the same way.
  for (int intent : {0, 1, 3}) {
    auto bitmap = BitmapTransform::Create(*source, *destination, intent, BitmapFormat::kxBGRQuads,
                                          BitmapFormat::kxBGRQuads);
    ASSERT_TRUE(bitmap);
    cmsHTRANSFORM plain =
        cmsCreateMultiprofileTransform(profiles, 2, TYPE_RGBA_8, TYPE_RGBA_8, intent, 0);
    ASSERT_NE(plain, nullptr);
    // Widths 1 to 3 cover rows too short to have inner pixels; 41 covers a long row.
    for (int width : {1, 2, 3, 41}) {
      const int height = 7;
      // For example, width 3 gives 17-byte rows: 12 quad bytes followed by 5 padding bytes.
      const std::size_t stride = std::size_t(width) * 4 + 5;  // padded rows
      std::vector<uint8_t> in = Noise(stride * height, 99u + width);
      std::vector<uint8_t> out = Noise(stride * height, 7u + width);  // stale contents
      std::vector<uint8_t> expected = out;
      // One call covers height lines of width pixels, each stride bytes apart on both sides, with
      // zero plane strides.
      cmsDoTransformLineStride(plain, in.data(), expected.data(), width, height, stride, stride, 0,
                               0);
      ASSERT_TRUE(bitmap->TranslateBitmapBits(in.data(), BitmapFormat::kxBGRQuads, width, height,
                                              stride, out.data(), BitmapFormat::kxBGRQuads,
                                              stride));
      ASSERT_EQ(out, expected) << "intent " << intent << " width " << width;
    }
    // Each intent builds its own plain transform, so each one is freed inside the loop.
    cmsDeleteTransform(plain);
  }
}
