/*
 * Checks JsonParameter from text to values and back. Parse returns 0 when the root is an object or
 * an array and -1 for a scalar or empty root, and cut-off text keeps what was read up to the
 * error. Serialize writes compact text with members in byte order and fixed escapes. Further cases
 * cover the typed getters and their defaults, Add versus Set, moving lists in, and loading and
 * saving files.
 */
#include "engine/core/JsonParameter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "engine/core/JsonKeys.h"
#include "tests/support/TestSupport.h"

namespace {

// One parse case: the input text, the expected return of Parse and the expected re-serialized
// root.
struct ParseCase {
  const char* text;
  int result;
  const char* serialized;  // root after parsing; nullptr to skip
};

class ParseAcceptance : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseAcceptance, ResultAndKeptValue) {
  const ParseCase& c = GetParam();
  JsonParameter doc;
  EXPECT_EQ(doc.Parse(c.text), c.result) << c.text;
  if (c.serialized) {
    EXPECT_EQ(doc.Serialize(), c.serialized) << c.text;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Documents, ParseAcceptance,
    ::testing::Values(
        ParseCase{"{}", 0, "{}"}, ParseCase{"[1,2]", 0, "[1,2]"}, ParseCase{"5", -1, nullptr},
        ParseCase{"\"x\"", -1, nullptr}, ParseCase{"", -1, nullptr},
        ParseCase{"  \n{\"a\" : 1 }  trailing", 0, "{\"a\":1}"},
        // Cut off: members parsed before the error stay, and so does the
        // member being parsed, with what it had so far.
        ParseCase{"{\"a\":1,\"b\":", 0, "{\"a\":1,\"b\":null}"},
        ParseCase{"{\"a\":1,", 0, "{\"a\":1}"},
        ParseCase{"{\"a\":1,\"b\":[1,2", 0, "{\"a\":1,\"b\":[1,2]}"},
        ParseCase{"{\"a\":\"hel", 0, "{\"a\":\"hel\"}"}, ParseCase{"[1,", 0, "[1,null]"},
        ParseCase{"{\"a\":1,\"a\":2}", 0, "{\"a\":2}"}, ParseCase{"{\"a\":tru}", 0, "{\"a\":null}"},
        ParseCase{"{\"u\":\"\\u00e9\\ud83d\\ude00\"}", 0, "{\"u\":\"\xc3\xa9\xf0\x9f\x98\x80\"}"},
        ParseCase{"{\"n\":-0.5e1}", 0, "{\"n\":-5}"}, ParseCase{"{\"n\":1e999}", 0, "{\"n\":null}"},
        ParseCase{"{\"n\":-}", 0, "{\"n\":null}"}, ParseCase{"nul", -1, nullptr}));

// Deep nesting is cut off at a limit without crashing, and Parse still returns 0 because the root
// itself is an array.
TEST(JsonParameterParse, DeepNestingStopsAtTheLimitWithoutCrashing) {
  std::string deep(100000, '[');
  deep += std::string(100000, ']');
  JsonParameter arrays;
  EXPECT_EQ(arrays.Parse(deep), 0);  // the root is still an array

  std::string objects;
  for (int i = 0; i < 100000; ++i) objects += "{\"a\":";
  JsonParameter doc;
  doc.Parse(objects);
  // The value at the limit is left null; the text of the document stays small.
  EXPECT_LT(doc.Serialize().size(), 1000u);
}

// Whole numbers print without a fraction, and -0 keeps its sign. Other values use 17 significant
// digits, so 0.1 prints as 0.10000000000000001; the expected texts match printf's %.17g.
TEST(JsonParameterSerialize, NumberFormat) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {0, "0"},
      {-0.0, "-0"},
      {4096, "4096"},
      {2147483648.0, "2147483648"},
      {0.5, "0.5"},
      {0.1, "0.10000000000000001"},
      {9007199254740991.0, "9007199254740991"},
      {9007199254740992.0, "9007199254740992"},
      {1e300, "1.0000000000000001e+300"},
  };
  for (const auto& c : cases) {
    JsonParameter doc;
    doc.SetNumber("n", c.value);
    EXPECT_EQ(doc.Serialize(), std::string("{\"n\":") + c.text + "}") << c.value;
  }
}

TEST(JsonParameterSerialize, MembersInByteOrderAndStringEscapes) {
  JsonParameter doc;
  doc.AddString("b", "x/y\"z\\\n\t\x01\x7f\xc3\xa9");
  doc.AddNumber("a", 1);
  doc.AddNumber("B", 2);
  doc.AddNumber("\xc3\xa9", 3);
  EXPECT_EQ(doc.Serialize(),
            "{\"B\":2,\"a\":1,\"b\":\"x\\/y\\\"z\\\\\\n\\t\\u0001\\u007f\xc3\xa9\","
            "\"\xc3\xa9\":3}");
}

// Add leaves an existing member untouched, even one of another kind; Set replaces it. Neither
// stores NaN or an infinity.
TEST(JsonParameterMembers, AddKeepsSetReplaces) {
  JsonParameter doc;
  doc.AddNumber(RESULT_KEY, 3);
  doc.AddNumber(RESULT_KEY, 7);
  EXPECT_EQ(doc.GetNumber(RESULT_KEY), 3);
  doc.SetNumber(RESULT_KEY, 7);
  EXPECT_EQ(doc.GetNumber(RESULT_KEY), 7);
  doc.AddString(RESULT_KEY, "text");  // add never replaces, whatever the kind
  EXPECT_TRUE(doc.IsNumber(RESULT_KEY));
  doc.AddNumber("nan", std::nan(""));
  doc.SetNumber("inf", std::numeric_limits<double>::infinity());
  EXPECT_FALSE(doc.Has("nan"));
  EXPECT_FALSE(doc.Has("inf"));
}

// GetBool is false only for a boolean false, so a missing member or the string "false" reads true.
// GetInt truncates toward zero and clamps at INT32_MAX, and a getter asked for the wrong kind
// returns an empty string or 0.
TEST(JsonParameterMembers, GettersAndDefaults) {
  JsonParameter doc;
  ASSERT_EQ(
      doc.Parse(R"({"f":false,"s":"false","p":2.9,"n":-2.9,"big":1e12,"o":{"k":1},"a":[1,"x"]})"),
      0);
  EXPECT_TRUE(doc.GetBool("missing"));
  EXPECT_TRUE(doc.GetBool("s"));
  EXPECT_FALSE(doc.GetBool("f"));
  EXPECT_EQ(doc.GetInt("p"), 2);
  EXPECT_EQ(doc.GetInt("n"), -2);
  EXPECT_EQ(doc.GetInt("big"), INT32_MAX);
  EXPECT_EQ(doc.GetString("p"), "");
  EXPECT_EQ(doc.GetNumber("s"), 0);
  EXPECT_EQ(doc.GetObjectText("o"), "{\"k\":1}");
  EXPECT_EQ(doc.GetObjectText("a"), "");

  JsonParameter array;
  EXPECT_TRUE(doc.GetArray("a", array));
  EXPECT_EQ(array.ArraySize(), 2u);
  EXPECT_EQ(array.GetNumberAt(0), 1);
  EXPECT_EQ(array.GetStringAt(1), "x");
  EXPECT_EQ(array.GetStringAt(0), "");
  EXPECT_EQ(array.GetNumberAt(7), 0);
  // A document whose root is an array ignores member reads and writes: getters give defaults, and
  // adds leave the text unchanged.
  EXPECT_EQ(array.GetString("a"), "");  // member access on an array root
  array.AddNumber("x", 1);              // changes nothing
  EXPECT_EQ(array.Serialize(), "[1,\"x\"]");

  JsonParameter object;
  EXPECT_FALSE(doc.GetObject("a", object));
  EXPECT_TRUE(doc.GetObject("o", object));
  EXPECT_EQ(object.GetNumber("k"), 1);

  std::vector<std::string> keys;
  // Keys come back in sorted order, so "a" is first out of the seven members.
  EXPECT_TRUE(doc.ListKeys(keys));
  EXPECT_EQ(keys.front(), "a");
  EXPECT_EQ(doc.MemberCount(), 7u);
}

// AddDocumentList and AddStringList move their input, leaving the vector empty.
// GetConvertSrcColorList returns every element as its serialized text, whatever its kind.
TEST(JsonParameterMembers, DocumentListsAreCopiedAndInputEmptied) {
  std::vector<JsonParameter> docs(2);
  docs[0].AddNumber("i", 0);
  docs[1].AddNumber("i", 1);
  JsonParameter doc;
  doc.AddDocumentList("L", docs);
  EXPECT_TRUE(docs.empty());
  std::vector<JsonParameter> back;
  ASSERT_TRUE(doc.GetDocumentList("L", back));
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[1].GetNumber("i"), 1);

  std::vector<std::string> strings{"a", "b"};
  doc.AddStringList("S", strings);
  EXPECT_TRUE(strings.empty());
  EXPECT_EQ(doc.Serialize(), "{\"L\":[{\"i\":0},{\"i\":1}],\"S\":[\"a\",\"b\"]}");

  JsonParameter colors;
  ASSERT_EQ(colors.Parse(R"({"JKEY_CONVERT_SRC_COLOR_LIST":[{"r":1},[2],3]})"), 0);
  auto list = colors.GetConvertSrcColorList();
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0], "{\"r\":1}");
  EXPECT_EQ(list[2], "3");
}

// LoadFile reads only up to the first zero byte and returns -1 for a missing or empty file.
// SaveFile writes exactly Serialize's text and returns false when the folder does not exist.
TEST(JsonParameterFiles, LoadStopsAtZeroByteAndSaveRoundTrips) {
  testsupport::TempDir dir;
  std::string withZero = std::string("{\"a\":1}") + '\0' + "garbage";
  testsupport::WriteFile(dir.file("z.json"), withZero);
  JsonParameter doc;
  EXPECT_EQ(doc.LoadFile(dir.file("z.json")), 0);
  EXPECT_EQ(doc.GetNumber("a"), 1);

  EXPECT_EQ(doc.LoadFile(dir.file("missing.json")), -1);
  testsupport::WriteFile(dir.file("empty.json"), "");
  EXPECT_EQ(doc.LoadFile(dir.file("empty.json")), -1);

  JsonParameter out;
  out.AddString("p", "fichier \xc3\xa9t\xc3\xa9");
  std::string path = dir.file("sp ace \xc3\xa9.json");
  ASSERT_TRUE(out.SaveFile(path));
  EXPECT_EQ(testsupport::ReadFile(path), out.Serialize());  // no trailing line feed
  EXPECT_FALSE(out.SaveFile(dir.file("no/such/folder/x.json")));
}

}  // namespace
