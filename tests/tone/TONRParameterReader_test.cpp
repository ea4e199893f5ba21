/*
 * ReadTONRParameters copies the fields of the JKEY_TONR_VALUE object into a TONRParameters key by
 * key, and returns false without touching the target when that value is not a JSON object. It does
 * no range checks: fractions are cut toward zero, strings and missing keys read as 0, and it is
 * ConvertTONR that rejects the result, such as a tone type of 0. JKEY_TONR_COLORTONING lands in
 * mode, while colorToning keeps its value.
 */
#include "engine/tone/TONRParameterReader.h"

#include <gtest/gtest.h>

#include "engine/core/JsonKeys.h"
#include "engine/tone/TONRConverter.h"

namespace {

JsonParameter Document(const std::string& text) {
  JsonParameter doc;
  // Parse returns 0 on success; the text is printed when it does not.
  EXPECT_EQ(doc.Parse(text), 0) << text;
  return doc;
}

TEST(ReadTONRParameters, ReadsEverySettingIntoItsField) {
  const JsonParameter doc =
      Document(R"({"JKEY_TONR_VALUE":{"JKEY_TONR_CIRCLE_X":-12,"JKEY_TONR_CIRCLE_Y":34,)"
               R"("JKEY_TONR_GAMMA":200,"JKEY_TONR_BRIGHTNESS":5,"JKEY_TONR_CONTRAST":-6,)"
               R"("JKEY_TONR_SHADOW":7,"JKEY_TONR_HIGHLIGHT":-8,"JKEY_TONR_MAX_OD":-30,)"
               R"("JKEY_TONR_HIGHLIGHT_POINT":1,"JKEY_TONR_COLORTONING":3}})");
  TONRParameters p;
  // Set to 0 first so the 3 read from JKEY_TONR_COLORTONING shows up as a change.
  p.mode = 0;
  ASSERT_TRUE(ReadTONRParameters(doc, p));
  EXPECT_EQ(p.mode, 3);
  EXPECT_EQ(p.circleX, -12);
  EXPECT_EQ(p.circleY, 34);
  EXPECT_EQ(p.toneType, 200);
  EXPECT_EQ(p.brightness, 5);
  EXPECT_EQ(p.contrast, -6);
  EXPECT_EQ(p.shadow, 7);
  EXPECT_EQ(p.highlight, -8);
  EXPECT_EQ(p.maxDensity, -30);
  EXPECT_EQ(p.highlightPoint, 1);
  EXPECT_EQ(p.colorToning, 255);  // the page model's field is not read
}

TEST(ReadTONRParameters, MissingOrOddValuesReadLikeIntegers) {
  const JsonParameter doc =
      Document(R"({"JKEY_TONR_VALUE":{"JKEY_TONR_CIRCLE_X":12.9,"JKEY_TONR_CIRCLE_Y":-3.7,)"
               R"("JKEY_TONR_BRIGHTNESS":"5","JKEY_TONR_HIGHLIGHT_POINT":5}})");
  TONRParameters p;
  ASSERT_TRUE(ReadTONRParameters(doc, p));
  // 12.9 becomes 12 and -3.7 becomes -3: truncation toward zero.
  EXPECT_EQ(p.circleX, 12);
  EXPECT_EQ(p.circleY, -3);
  EXPECT_EQ(p.brightness, 0);  // a string is not a number
  // A highlight point of 5 reads as 1.
  EXPECT_EQ(p.highlightPoint, 1);
  // Absent keys overwrite the defaults with 0 instead of keeping them.
  EXPECT_EQ(p.toneType, 0);
  EXPECT_EQ(p.maxDensity, 0);
}

TEST(ReadTONRParameters, MissingToneTypeIsRejectedByTheConverter) {
  const JsonParameter doc = Document(R"({"JKEY_TONR_VALUE":{"JKEY_TONR_CIRCLE_X":10}})");
  TONRParameters p;
  ASSERT_TRUE(ReadTONRParameters(doc, p));
  uint8_t pixel[4] = {255, 9, 9, 9};
  TONRContext context{};
  const TONRImageDesc desc{1, 1, 32, TONRFormat::kARGB, 4};
  EXPECT_EQ(ConvertTONR(&context, &p, &desc, pixel), TONRResult::kSettingInvalid);
}

TEST(ReadTONRParameters, FailsWithoutAnObjectValue) {
  // A number, a string that only looks like an object, an array and null all fail.
  for (const char* text : {R"({})", R"({"JKEY_TONR_VALUE":3})", R"({"JKEY_TONR_VALUE":"{}"})",
                           R"({"JKEY_TONR_VALUE":[1,2]})", R"({"JKEY_TONR_VALUE":null})"}) {
    TONRParameters p;
    p.circleX = 42;
    EXPECT_FALSE(ReadTONRParameters(Document(text), p)) << text;
    // circleX keeps 42, so no field is written before the object check passes.
    EXPECT_EQ(p.circleX, 42) << text;
  }
}

}  // namespace
