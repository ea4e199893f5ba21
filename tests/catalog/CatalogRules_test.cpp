// The catalogue's checkable rules as tables: unit conversions, keys, file
// names, removal and default index, cache validity, resolution helpers,
// geometry, colour flags, roll widths, request reading and the INI flag.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/catalog/CatalogFiles.h"
#include "engine/catalog/CatalogUnits.h"
#include "engine/catalog/MediaCache.h"
#include "engine/catalog/MmsSupport.h"
#include "engine/catalog/ParameterConditioner.h"
#include "engine/catalog/PrinterList.h"
#include "engine/catalog/PrinterSettingRequest.h"
#include "engine/catalog/ResolutionRules.h"
#include "engine/core/ErrorDetail.h"
#include "engine/core/JsonKeys.h"
#include "tests/support/TestSupport.h"

using json = nlohmann::json;
namespace cu = catalogunits;

// Tenths of a millimetre and units of 1/360 inch convert with the factor 360/254, rounding half up
// on the way back.
TEST(CatalogUnits, LimitsConvertWithoutCrossingTheDriverValue) {
  // v in 0.1 mm; a maximum converts back to at most v, a minimum to at least v.
  for (int32_t v : {1, 7, 254, 889, 890, 1270, 2032, 3290, 11176, 150000, 180000}) {
    const int32_t max = cu::MaximumToUnits(v), min = cu::MinimumToUnits(v);
    EXPECT_LE(cu::RoundHalfUp(max * 254.0 / 360.0), v) << v;
    EXPECT_GE(cu::RoundHalfUp(min * 254.0 / 360.0), v) << v;
    // Both directions stay within one unit of the exact v × 360 / 254, so choosing the safe side
    // costs at most one step.
    EXPECT_LE(std::abs(max - v * 360.0 / 254.0), 1.0) << v;
    EXPECT_LE(std::abs(min - v * 360.0 / 254.0), 1.0) << v;
  }
  // 3290 × 360 / 254 is about 4662.99. Going back, 4663 × 254 / 360 is about 3290.006, which
  // rounds to 3290, so 4663 passes as a maximum.
  EXPECT_EQ(cu::MaximumToUnits(3290), 4663);
  // 2976 units is about 2099.7 tenths and rounds to 2100. 2100 tenths is about 2976.4 units and
  // rounds to 2976, so this pair converts both ways.
  EXPECT_EQ(cu::UnitsToTenthMm(2976), 2100);
  EXPECT_EQ(cu::TenthMmToUnits(2100), 2976);
}

TEST(CatalogUnits, UserSizeKeysAndIdentifiers) {
  // A key is 256_ followed by width and height rounded half up: 5000.6 gives 5001, 0.5 gives 1 and
  // 1.49 gives 1.
  const std::tuple<double, double, std::string> keys[] = {
      {2976.4, 4209.4, "256_2976_4209"}, {4000.4, 5000.6, "256_4000_5001"}, {0.5, 1.49, "256_1_1"}};
  for (const auto& [w, h, key] : keys) {
    EXPECT_EQ(cu::UserSizeKey(w, h), key);
    double pw = 0, ph = 0;
    // This checks only that each key parses, not the numbers read back.
    ASSERT_TRUE(cu::ParseUserSizeKey(key, pw, ph));
  }
  double w = 0, h = 0;
  // Text without the 256_width_height form does not parse.
  EXPECT_FALSE(cu::ParseUserSizeKey("9", w, h));
  // IdText rounds half up, so 8.5 becomes 9, and it keeps negative ids such as -1.
  EXPECT_EQ(cu::IdText(8.5), "9");
  EXPECT_EQ(cu::IdText(-1), "-1");
  EXPECT_EQ(cu::ParseNumber("32775"), 32775);
  // Text that is not a number reads as 0 rather than failing.
  EXPECT_EQ(cu::ParseNumber("junk"), 0);
  // Rounding saturates: a value beyond the int64_t range gives INT64_MAX.
  EXPECT_EQ(cu::RoundHalfUp(1e300), INT64_MAX);
}

TEST(CatalogFiles, FileNamesKeepOrdinaryNamesAndEncodeTheRest) {
  // The name is PRN_<name>_IK_<n>.json, and spaces stay as they are.
  EXPECT_EQ(MediaCacheFileName("Studio A4", 3), "PRN_Studio A4_IK_3.json");
  // The leading dot and the slash become %2E and %2F. The second dot, no longer at the start,
  // stays, so the name has no leading dot and no separator.
  EXPECT_EQ(MediaCacheFileName("../x", 0), "PRN_%2E.%2Fx_IK_0.json");
  // Backslash and newline become %5C and %0A, in uppercase hex.
  EXPECT_EQ(MediaCacheFileName("a\\b\n", 12), "PRN_a%5Cb%0A_IK_12.json");
}

// Each write replaces the whole file, so after the second write only the new text is left.
TEST(CatalogFiles, AtomicWriteReplacesOrLeavesTheOldFile) {
  testsupport::TempDir dir;
  const std::string path = dir.file("cache.json");
  ASSERT_TRUE(WriteFileAtomically(path, "old"));
  ASSERT_TRUE(WriteFileAtomically(path, "new"));
  EXPECT_EQ(testsupport::ReadFile(path), "new");
  // A folder that does not exist makes the write fail; the folder is not created.
  EXPECT_FALSE(WriteFileAtomically(dir.file("missing/cache.json"), "x"));
  int entries = 0;
  // Counting every entry of the folder would catch a leftover from either replacing write.
  for (auto it = std::filesystem::directory_iterator(dir.path());
       it != std::filesystem::directory_iterator(); ++it)
    ++entries;
  EXPECT_EQ(entries, 1) << "no temporary file left";
}

// Rows are old default, removed index, count before removal and new default. A removal before the
// default shifts it down by one (5 with 2 gives 4), removing the default resets it to 0, and a
// removal after it changes nothing.
TEST(PrinterListRules, DefaultIndexAfterRemoval) {
  struct Case {
    int32_t oldDefault, removed, count, expected;
  } cases[] = {
      {5, 2, 10, 4}, {5, 5, 10, 0}, {5, 7, 10, 5}, {0, 0, 3, 0},
      {2, 1, 3, 1},  {2, 0, 3, 1},  {9, 0, 3, 0} /* an out-of-range default stays inside */};
  // With 9 and removal 0, shifting gives 8, which is beyond the two entries left, so the result is
  // 0.
  for (const Case& c : cases)
    EXPECT_EQ(DefaultIndexAfterRemoval(c.oldDefault, c.removed, c.count), c.expected)
        << c.oldDefault << " " << c.removed;
}

// An index outside the list reports success but leaves PrinterListCache.json byte for byte as it
// was.
TEST(PrinterListRules, RemovalOutsideTheListChangesNothing) {
  testsupport::TempDir dir;
  const std::string path = dir.file("PrinterListCache.json");
  const std::string text =
      R"({"DefaultPrinter":1,"PrinterList":[{"DisplayName":"A","InkSetID":1,"PrinterID":"A"},)"
      R"({"DisplayName":"B","InkSetID":2,"PrinterID":"B"}]})";
  testsupport::WriteFile(path, text);
  for (int32_t index : {-1, 2, 100}) {
    EXPECT_TRUE(RemovePrinterFromCache(dir.path(), index));
    EXPECT_EQ(testsupport::ReadFile(path), text);
  }
  // Removing A, which came before the default B at index 1, leaves B alone at index 0, and
  // DefaultPrinter follows it to 0.
  ASSERT_TRUE(RemovePrinterFromCache(dir.path(), 0));
  const json after = json::parse(testsupport::ReadFile(path));
  EXPECT_EQ(after["PrinterList"].size(), 1u);
  EXPECT_EQ(after["PrinterList"][0]["PrinterID"], "B");
  EXPECT_EQ(after["DefaultPrinter"], 0);
  // A torn file reads as a shorter list: nothing is removed from it.
  testsupport::WriteFile(path, "{\"PrinterList\": [");
  // The failure is reported as false, and the torn text is not rewritten.
  EXPECT_FALSE(RemovePrinterFromCache(dir.path(), 0));
  EXPECT_EQ(testsupport::ReadFile(path), "{\"PrinterList\": [");
  testsupport::WriteFile(path, "not json");
  EXPECT_FALSE(RemovePrinterFromCache(dir.path(), 0));
}

// Rows give the format version, the driver version recorded and now, the recorded configuration
// stamp, the current stamp and the validity expected. The format version must equal 202207280
// exactly, and the driver versions must match and be non-empty. A recorded stamp must equal the
// current one; without one, only a current stamp of 0 passes.
TEST(MediaCacheRules, Validity) {
  JsonParameter cache;
  struct Case {
    std::string cacheVersion, driverInCache, driverNow;
    const char* recordedStamp;  // null: the cache records none
    int64_t stamp;
    bool valid;
  } cases[] = {
      {"202207280", "4.1", "4.1", nullptr, 0, true},
      {"202207280", "4.1", "4.1", nullptr, 100, false},  // configuration changed after the build
      {"202207280", "4.1", "4.1", "100", 100, true},
      {"202207280", "4.1", "4.1", "100", 101, false},
      {"202207280", "4.1", "4.1", "100", 99, false},                // clock or stamp set back
      {"202207280", "4.1", "4.1", "4102444800", 4102444800, true},  // stamp in the future
      {"202207280", "4.1", "4.1", "-5", -5, true},                  // stamp before 1970
      {"202001010", "4.1", "4.1", nullptr, 0, false},               // older format
      {"", "4.1", "4.1", nullptr, 0, false},
      {"202207280", "4.1", "4.2", nullptr, 0, false},  // driver updated
      {"202207280", "", "", nullptr, 0, false},
      {"202207280", "0", "0", nullptr, 0, true},  // unreadable versions match, no time stamp
  };
  for (const Case& c : cases) {
    // Parsing {} before each row clears what the previous row set, above all a stamp that a later
    // row leaves out.
    cache.Parse("{}");
    cache.SetString("CacheVersion", c.cacheVersion);
    cache.SetString("DriverVersion", c.driverInCache);
    // The stamp is stored as text but compared with an int64_t, so -5 and a value past the signed
    // 32-bit range must read back exactly.
    if (c.recordedStamp) cache.SetString(kCacheConfigStampKey, c.recordedStamp);
    EXPECT_EQ(CacheDocumentIsCurrent(cache, c.driverNow, c.stamp), c.valid)
        << c.cacheVersion << " " << c.driverNow << " " << (c.recordedStamp ? c.recordedStamp : "-")
        << " " << c.stamp;
  }
}

// LookupIndex returns the position of the entry whose key holds the id. A missing id falls back to
// position 0 and sets substituted, and an empty or null list gives -1.
TEST(ResolutionRules, LookupSubstitutesTheFirstAndOptionsFallBack) {
  const json list = json::parse(R"([{"MediaID":"9"},{"MediaID":"14"}])");
  bool substituted = false;
  EXPECT_EQ(LookupIndex(list, "MediaID", "14", substituted), 1);
  EXPECT_FALSE(substituted);
  // 21 is not in the list, so the first entry, MediaID 9, stands in.
  EXPECT_EQ(LookupIndex(list, "MediaID", "21", substituted), 0);
  EXPECT_TRUE(substituted);
  EXPECT_EQ(LookupIndex(json::array(), "MediaID", "9", substituted), -1);
  EXPECT_EQ(LookupIndex(json(), "MediaID", "9", substituted), -1);
  const json options = json::parse(R"(["1","0"])");
  // With options ["1","0"], asking for 0 gives 0 and asking for 5 gives 1. With no options, asking
  // for 5 gives 0.
  EXPECT_EQ(ResolveOption(options, 0), 0);
  EXPECT_EQ(ResolveOption(options, 5), 1);
  EXPECT_EQ(ResolveOption(json::array(), 5), 0);
}

// Rows give the colour ids a printer reports, a version number, whether tonr is asked for, and the
// six flags expected.
TEST(ResolutionRules, ColorModeFlags) {
  struct Case {
    std::vector<int32_t> colors;
    double version;
    bool tonr;
    ColorModeFlags expected;  // direct, gray, tonr, cmm, film, vibrant
  } cases[] = {
      {{1, 2, 4}, 9, true, {true, true, true, true, false, false}},
      {{1, 1005, 1010, 1015}, 9, false, {true, false, false, true, false, false}},
      {{1, 1005, 1010, 1015}, 10, false, {true, false, false, true, true, true}},
      {{1}, 10, false, {false, false, false, true, false, false}},
      {{4}, 12, false, {false, false, false, true, false, false}},
  };
  for (const Case& c : cases) {
    // In these rows cmm is set every time, and a single colour gives no direct flag. Gray appears
    // only where colour 2 is listed, and tonr only in the row that asks for it. Film and vibrant
    // appear only in the version-10 row with 1010 and 1015, not at version 9 with the same ids.
    const ColorModeFlags f = ColorFlags(c.colors, c.version, c.tonr);
    EXPECT_EQ(std::make_tuple(f.direct, f.gray, f.tonr, f.cmm, f.film, f.vibrant),
              std::make_tuple(c.expected.direct, c.expected.gray, c.expected.tonr, c.expected.cmm,
                              c.expected.film, c.expected.vibrant))
        << c.version;
  }
}

// A width is the fourth number of a rect minus the second, and a height is the third minus the
// first, each after rounding half up: -42.5 gives -42, 2933.6 gives 2934 and 4167.4 gives 4167.
TEST(ResolutionRules, GeometryAndVirtualPaper) {
  const json entry =
      json::parse(R"({"PageRect":[0,0,4124.6,2891.5],"PaperRect":[-42.5,-42.5,4167.4,2933.6],)"
                  R"("PhysicalPaperRect":[0,0,4210,2976],"PrintSize":[-36,-35,4246,3011]})");
  PageGeometry g;
  ASSERT_TRUE(GeometryFromEntry(entry, 0, g));
  // 2934 - (-42) = 2976, and below, 4167 - (-42) = 4209.
  EXPECT_EQ(g.paperWidth, 2934 + 42);  // right - left of the rounded PaperRect
  EXPECT_EQ(g.paperHeight, 4167 + 42);
  EXPECT_EQ(g.marginLeft, 42);
  EXPECT_EQ(g.marginTop, 42);
  // PageRect's 2891.5 and 4124.6 round to 2892 and 4125, so the right and bottom margins are 42
  // each. Left and top are 0 - (-42).
  EXPECT_EQ(g.marginRight, 2934 - 2892);
  EXPECT_EQ(g.marginBottom, 4167 - 4125);
  EXPECT_FALSE(g.hasVirtual);
  // Border type 2 adds a virtual paper, here taken from PrintSize because no scaling factor is
  // set.
  ASSERT_TRUE(GeometryFromEntry(entry, 2, g));
  // PrintSize [-36,-35,4246,3011] gives a width of 3011 - (-35) = 3046 and a height of 4246 -
  // (-36) = 4282, offset by the negated origin, 35 and 36.
  EXPECT_EQ(g.virtualWidth, 3046);
  EXPECT_EQ(g.virtualHeight, 4282);
  EXPECT_EQ(g.virtualOffsetX, 35);
  EXPECT_EQ(g.virtualOffsetY, 36);
  json scaled = entry;
  // The factor wins over the PrintSize still present. The width is 2892 × 1.03 ≈ 2978.8, which
  // rounds to 2979. Each side gains 2892 × 0.015 ≈ 43.4, which rounds to 43.
  scaled["BorderlessScalingFactor"] = 1.021;  // ceil to 1.03
  ASSERT_TRUE(GeometryFromEntry(scaled, 2, g));
  EXPECT_EQ(g.virtualWidth, cu::RoundHalfUp32(2892 * 1.03));
  EXPECT_EQ(g.virtualOffsetX, cu::RoundHalfUp32(2892 * 0.03 / 2));
  json bare = entry;
  bare.erase("PrintSize");
  EXPECT_FALSE(GeometryFromEntry(bare, 2, g)) << "border type 2 needs a factor or PrintSize";
  // Without PrintSize, type 1 still succeeds; only type 2 needs the virtual paper.
  EXPECT_TRUE(GeometryFromEntry(bare, 1, g));
  bare.erase("PageRect");
  // PageRect is needed even for type 0.
  EXPECT_FALSE(GeometryFromEntry(bare, 0, g));
}

TEST(ResolutionRules, DamagedNumbersMakeAnEntryInvalid) {
  // A cache file is outside input once on disk: numbers beyond the page
  // limits (about 140 m) or a paper without area make the entry invalid
  // instead of overflowing the arithmetic that follows.
  const json good =
      json::parse(R"({"PageRect":[0,0,4124.6,2891.5],"PaperRect":[-42.5,-42.5,4167.4,2933.6],)"
                  R"("PhysicalPaperRect":[0,0,4210,2976],"PrintSize":[-36,-35,4246,3011]})");
  // Each row changes one key of the good entry: int32 extremes whose difference would overflow,
  // 1e300, zero width, a negative page extent, an oversized physical paper, and factors of 1e300
  // and -1.
  struct Case {
    const char* key;
    json value;
  } cases[] = {
      {"PaperRect", json::parse("[0, -2147483648, 4167, 2147483647]")},
      {"PaperRect", json::parse("[0, 0, 4167, 1e300]")},
      {"PaperRect", json::parse("[0, 100, 4167, 100]")},  // no width
      {"PageRect", json::parse("[0, 0, -1e9, 2891]")},
      {"PhysicalPaperRect", json::parse("[0, 0, 4210, 3e6]")},
      {"BorderlessScalingFactor", 1e300},
      {"BorderlessScalingFactor", -1},
  };
  PageGeometry g;
  for (const Case& c : cases) {
    json entry = good;
    entry[c.key] = c.value;
    EXPECT_FALSE(GeometryFromEntry(entry, 2, g)) << c.key << " " << c.value.dump();
  }
  // Only type 2 reads PrintSize, so its damaged origin is tested on its own.
  json farPrintSize = good;
  farPrintSize["PrintSize"] = json::parse("[-1e12, 0, 0, 0]");
  EXPECT_FALSE(GeometryFromEntry(farPrintSize, 2, g))
      << "no virtual paper from a damaged PrintSize";

  // Identifiers out of range read as "none"; packing a huge source with a
  // feed source never overflows.
  JsonParameter cache;
  // Ids are stored as text. 1e300, -7 and 9e18 cannot be used, while Ink and Quality are plain.
  cache.Parse(
      R"({"DefaultSettings":{"Media":"1e300","PaperSize":"-7","PaperSource":"9e18","FeedSource":"2",)"
      R"("Ink":"1","Quality":"4"}})");
  // Every unusable id becomes -1, and an unusable PaperSource makes the packed source -1 even with
  // a valid FeedSource.
  const ResolutionState state = InitialResolutionState(cache, "Desk");
  EXPECT_EQ(state.media, -1);
  EXPECT_EQ(state.paperSize, -1);
  EXPECT_EQ(state.packedSource, -1);
  EXPECT_EQ(state.color, 1);
  EXPECT_EQ(state.quality, 4);
  // The smallest int32_t comes back alone, with no fixed width after it.
  EXPECT_EQ(RollWidthList({INT32_MIN}, 0), (std::vector<int32_t>{INT32_MIN}));
}

// The given widths keep their order. Fixed widths from 4663 down to 1261 follow, as far as they do
// not exceed the widest given width or the second argument: 4748 admits all five, 3600 admits four
// and 1262 admits only 1261.
TEST(ResolutionRules, RollWidths) {
  EXPECT_EQ(RollWidthList({2965, 3061, 4748}, 0),
            (std::vector<int32_t>{2965, 3061, 4748, 4663, 3600, 2976, 1800, 1261}));
  EXPECT_EQ(RollWidthList({}, 3600), (std::vector<int32_t>{3600, 2976, 1800, 1261}));
  EXPECT_EQ(RollWidthList({1262}, 0), (std::vector<int32_t>{1262, 1261}));
}

// Rows give the page colour type, its colour, its colour for a print job, and the type read back
// from that colour with the row's type as hint.
TEST(RequestReading, ColoursKeysAndFailures) {
  struct ColorCase {
    int32_t type, color, printJobColor, answered;
  } colors[] = {{0, 1, 1, 0},    {3, 1, 1, 3},    {1, 2, 2, 1}, {2, 4, 4, 2},
                {4, 1010, 1, 4}, {5, 1015, 1, 5}, {9, 1, 1, 0}};
  for (const ColorCase& c : colors) {
    EXPECT_EQ(ColorFromPageColorType(c.type, false), c.color) << c.type;
    // With the print-job flag, 1010 and 1015 both become 1.
    EXPECT_EQ(ColorFromPageColorType(c.type, true), c.printJobColor) << c.type;
    // Types 0 and 3 both map to colour 1, so the hint decides which is answered. Unknown type 9
    // reads back as 0.
    EXPECT_EQ(PageColorTypeFromColor(c.color, c.type), c.answered) << c.type;
  }

  // Each read clears the error detail first and takes it afterwards, so a code belongs to that
  // read alone.
  auto read = [](const std::string& text, PrinterSettingRequest& request, int32_t& kind) {
    JsonParameter doc;
    doc.Parse(text);
    ClearErrorDetail();
    const bool ok = ParameterConditioner(doc, request, kind, false);
    return std::make_pair(ok, TakeErrorDetail());
  };
  PrinterSettingRequest r;
  int32_t kind = -1;
  // Kind 3 with paper size 10001 and both user dimensions. The width stays 2976.4, unrounded,
  // colour type 5 becomes 1015, and media, never named, is absent.
  auto [ok, code] =
      read(R"({"JKEY_PRINTER_CHANGED_PARAM":3,"JKEY_PRINTER_CURRENTSET":{)"
           R"("JKEY_PRINTER_QUEUE_NAME":"Q","JKEY_PRINTER_PAPER_SIZE_ID":10001,)"
           R"("JKEY_PRINTER_PAPER_USERDEF_WIDTH":2976.4,"JKEY_PRINTER_PAPER_USERDEF_HEIGHT":4209,)"
           R"("JKEY_PAGE_COLOR_TYPE":5,"JKEY_PRINTER_BORDER_TYPE":2}})",
           r, kind);
  EXPECT_TRUE(ok);
  EXPECT_EQ(code, 0u);
  EXPECT_EQ(kind, 3);
  EXPECT_EQ(r.queueName, "Q");
  EXPECT_TRUE(r.IsUserDefinedSize());
  EXPECT_EQ(r.userWidth.value, 2976.4);
  EXPECT_EQ(r.color.Int(), 1015);
  EXPECT_EQ(r.borderType.Int(), 2);
  EXPECT_TRUE(r.multipleMembers);
  EXPECT_FALSE(r.media.present);
  // User width is read only for a user-defined size.
  std::tie(ok, code) =
      read(R"({"JKEY_PRINTER_CHANGED_PARAM":1,"JKEY_PRINTER_CURRENTSET":{)"
           R"("JKEY_PRINTER_PAPER_SIZE_ID":9,"JKEY_PRINTER_PAPER_USERDEF_WIDTH":5}})",
           r, kind);
  EXPECT_TRUE(ok);
  // r still held the width from the previous read, so its absence also shows each read starts the
  // request afresh.
  EXPECT_FALSE(r.userWidth.present);
  // An empty document and a kind 2 without current settings fail with 0x100. Media id 10001 fails
  // with 0x4.
  const std::pair<const char*, uint32_t> failures[] = {
      {R"({})", 0x100},
      {R"({"JKEY_PRINTER_CHANGED_PARAM":2})", 0x100},
      {R"({"JKEY_PRINTER_CHANGED_PARAM":1,"JKEY_PRINTER_CURRENTSET":{"JKEY_PRINTER_MEDIA_ID":10001}})",
       0x4},
  };
  for (const auto& [text, expected] : failures) {
    std::tie(ok, code) = read(text, r, kind);
    EXPECT_FALSE(ok) << text;
    EXPECT_EQ(code, expected) << text;
    // Even the failed read that named media 10001 leaves no media in r.
    EXPECT_FALSE(r.media.present);
  }
  std::tie(ok, code) = read(R"({"JKEY_PRINTER_CHANGED_PARAM":1})", r, kind);
  EXPECT_TRUE(ok) << "kinds 0 and 1 may come without current settings";
}

// Section and key names match in any case, and spaces around = and comment lines are allowed. The
// value must be exactly TRUE in capitals, and the key counts only inside an [MMS] section.
TEST(MmsSupportFile, OnlyTrueInSectionMmsCounts) {
  testsupport::TempDir dir;
  const std::pair<const char*, bool> cases[] = {
      {"[MMS]\nMMSSupport=TRUE\n", true},
      {"; c\n[mms]\nmmssupport = TRUE\n", true},
      {"[MMS]\nMMSSupport=true\n", false},
      {"[MMS]\nMMSSupport=FALSE\n", false},
      {"[Other]\nMMSSupport=TRUE\n", false},
      {"MMSSupport=TRUE\n", false},
      {"", false},
  };
  for (const auto& [text, expected] : cases) {
    testsupport::WriteFile(dir.file("data.ini"), text);
    EXPECT_EQ(ReadMmsSupport(dir.file("data.ini")), expected) << text;
  }
  // A missing file reads as false, like an empty one.
  EXPECT_FALSE(ReadMmsSupport(dir.file("missing.ini")));
}
