/*
 * Checks that CImageData writes and reads raw files byte for byte with no header, and that
 * CVTanuFileIn and CVTanuFileOut report empty, missing, short, unwritable and full-disk cases
 * through their return values. It also checks that image buffers and TImageInfo copy deeply. Each
 * file test works in its own TempDir and writes through the class under test. It then reads back
 * through stat or the testsupport helpers, so the bytes on disk are judged apart from the reader
 * under test.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <string>

#include "engine/image/CImageData.h"
#include "engine/image/CVTanuFile.h"
#include "engine/image/TImageInfo.h"
#include "tests/support/TestSupport.h"

using CI::CImageData;
using CI::CVTanuFileIn;
using CI::CVTanuFileOut;
using CI::TImageInfo;
using testsupport::TempDir;

namespace {

// Bytes depend on position, and through i >> 8 they also differ between 256-byte runs, so a
// shifted, truncated or repeated block fails the compare; for example i = 300 gives (2100 + 1) mod
// 256 = 53.
CImageData Pattern(uint32_t length) {
  CImageData d(length);
  for (uint32_t i = 0; i < length; ++i) d.Data()[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
  return d;
}

}  // namespace

TEST(RawFile, RoundTripKeepsEveryByte) {
  TempDir dir;
  const TImageInfo info(640, 427);
  // The size check below expects this to be 640 x 427 x 4 = 1,093,120 bytes.
  const CImageData pixels = Pattern(static_cast<uint32_t>(info.ImageBytes()));
  const std::string path = dir.file("photo.raw");
  ASSERT_TRUE(pixels.WriteToFile(path));

  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 640 * 427 * 4);  // no header, no padding

  const CImageData back = CImageData::FromFile(path);
  ASSERT_EQ(back.Length(), pixels.Length());
  EXPECT_EQ(0, std::memcmp(back.Data(), pixels.Data(), pixels.Length()));
}

TEST(RawFile, CreateTruncatesAndBinaryBytesSurvive) {
  TempDir dir;
  const std::string path = dir.file("t.raw");
  // The file starts at 1000 bytes, so a write that did not truncate would leave trailing x bytes
  // and the comparison would fail.
  testsupport::WriteFile(path, std::string(1000, 'x'));
  // Carriage return, line feed, NUL and 0x1a are bytes that text-mode streams or C-string handling
  // alter or stop at, so surviving them shows binary handling end to end.
  const uint8_t bytes[] = {'\r', '\n', 0, 0x1a, '\n', 0xff};
  CImageData small;
  small.SetData(bytes, sizeof bytes);
  ASSERT_TRUE(small.WriteToFile(path));
  EXPECT_EQ(testsupport::ReadFile(path), std::string(reinterpret_cast<const char*>(bytes), 6));
}

TEST(RawFile, EmptyMissingAndUnwritable) {
  TempDir dir;
  const std::string empty = dir.file("empty.raw");
  testsupport::WriteFile(empty, "");
  CVTanuFileIn in;
  // A zero-length file opens successfully; emptiness shows only through Size and an empty
  // CImageData.
  ASSERT_TRUE(in.Open(empty));
  EXPECT_EQ(in.Size(), 0u);
  EXPECT_TRUE(CImageData::FromFile(empty).Empty());

  // The same object was open a moment ago, so this also shows that a failed Open leaves it closed.
  EXPECT_FALSE(in.Open(dir.file("missing.raw")));
  EXPECT_FALSE(in.IsOpen());
  EXPECT_TRUE(CImageData::FromFile(dir.file("missing.raw")).Empty());
  EXPECT_FALSE(in.Open(dir.path()));  // a folder is not a file

  CVTanuFileOut out;
  EXPECT_FALSE(out.Open(dir.file("no/such/folder/x.raw")));
  EXPECT_FALSE(Pattern(16).WriteToFile(dir.file("no/such/folder/x.raw")));
  EXPECT_FALSE(out.Write("abc", 3));  // nothing open
}

TEST(RawFile, ShortReadsAndReadAt) {
  TempDir dir;
  const std::string path = dir.file("ten.raw");
  testsupport::WriteFile(path, "0123456789");
  CVTanuFileIn in;
  EXPECT_FALSE(in.Read(nullptr, 4));  // no stream
  EXPECT_FALSE(in.ReadAt(0, nullptr, 4));
  ASSERT_TRUE(in.Open(path));
  EXPECT_EQ(in.MeasureSize(), 10u);
  char buf[16] = {};
  ASSERT_TRUE(in.Read(buf, 4));
  EXPECT_EQ(in.LastReadCount(), 4u);
  ASSERT_TRUE(in.Read(buf, 16));  // short file: fewer bytes, still true
  EXPECT_EQ(in.LastReadCount(), 6u);
  EXPECT_EQ(std::string(buf, 6), "456789");
  ASSERT_TRUE(in.ReadAt(7, buf, 2));
  EXPECT_EQ(std::string(buf, 2), "78");
  // An offset past the end still returns true with LastReadCount 0, so callers must check the
  // count as well as the result.
  ASSERT_TRUE(in.ReadAt(20, buf, 2));
  EXPECT_EQ(in.LastReadCount(), 0u);
  in.Close();
  EXPECT_FALSE(in.IsOpen());
}

TEST(RawFile, StreamingWriteAppendsBands) {
  TempDir dir;
  const std::string path = dir.file("bands.raw");
  CVTanuFileOut out;
  ASSERT_TRUE(out.Open(path));
  ASSERT_TRUE(out.Write("abc", 3));
  ASSERT_TRUE(out.Write("defg", 4));
  ASSERT_TRUE(out.Close());
  EXPECT_EQ(testsupport::ReadFile(path), "abcdefg");
}

TEST(RawFile, FullDiskFailsTheWrite) {
  CVTanuFileOut out;
  // Opening /dev/full succeeds, but every write to it fails for lack of space, so the failure
  // appears at Write and not at Open.
  ASSERT_TRUE(out.Open("/dev/full"));
  EXPECT_FALSE(out.Write("abc", 3));
  EXPECT_FALSE(out.Good());
  EXPECT_FALSE(out.Write("d", 1));  // stays failed
  EXPECT_FALSE(out.Close());
  EXPECT_FALSE(Pattern(64).WriteToFile("/dev/full"));
}

TEST(ImageBuffers, CopySetDataAndAdopt) {
  CImageData a = Pattern(100);
  CImageData b(a);
  ASSERT_EQ(b.Length(), 100u);
  // The copy owns a separate buffer with equal contents.
  EXPECT_NE(b.Data(), a.Data());
  EXPECT_EQ(0, std::memcmp(a.Data(), b.Data(), 100));

  CImageData c;
  c.SetData(a.Data(), 0);  // length 0: nothing happens
  EXPECT_TRUE(c.Empty());
  auto owned = std::unique_ptr<uint8_t[]>(new uint8_t[3]{1, 2, 3});
  const uint8_t* raw = owned.get();
  // Adopt takes the buffer over without copying, which the unchanged pointer shows.
  c.Adopt(std::move(owned), 3);
  EXPECT_EQ(c.Data(), raw);
  EXPECT_EQ(c.Length(), 3u);
  c = a;
  EXPECT_EQ(c.Length(), 100u);
  EXPECT_EQ(c.Data()[99], a.Data()[99]);
}

TEST(ImageBuffers, InfoDefaultsAndDeepCopiedExif) {
  TImageInfo fresh;
  EXPECT_EQ(fresh.width, 0);
  EXPECT_EQ(fresh.height, 0);
  EXPECT_EQ(fresh.bitsPerChannel, 8);
  EXPECT_EQ(fresh.channels, 4);
  EXPECT_EQ(fresh.layout, 0);
  EXPECT_FALSE(fresh.exif);

  TImageInfo info(10, 20, 16, 4, TImageInfo::kLayoutRGBA);
  info.exif = std::make_unique<JsonParameter>();
  info.exif->SetString("K", "v");
  TImageInfo copy(info);
  ASSERT_TRUE(copy.exif);
  // Changing the original after the copy leaves the copy's value intact, so exif is copied deeply,
  // not shared.
  info.exif->SetString("K", "changed");
  EXPECT_EQ(copy.exif->GetString("K"), "v");
  // RowBytes is width x channels x bytes per channel, 10 x 4 x 2 = 80; ImageBytes multiplies that
  // by the height of 20 to get 1600.
  EXPECT_EQ(copy.RowBytes(), 10u * 8u);
  EXPECT_EQ(copy.ImageBytes(), 10u * 8u * 20u);
  EXPECT_TRUE(copy.IsRGBA());
  EXPECT_FALSE(copy.CopyWithoutExif().exif);
}
