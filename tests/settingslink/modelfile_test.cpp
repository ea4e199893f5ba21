// Model descriptions the reference module must refuse: each case breaks one
// rule of a valid description (the desktop model) and binds the printer.
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "settingslink/CVexLink.h"
#include "settingslink/VexText.h"
#include "tests/settingslink/DriverTestEnv.h"

namespace {

using nlohmann::json;

// One JSON Patch operation on the valid description: "add", "replace" and
// "remove" take a value (JSON text, unused for "remove"), "copy" the path
// to copy from.
struct Case {
  // Label shown by SCOPED_TRACE when a case fails.
  const char* what;
  const char* op;
  const char* path;
  const char* argument;
  // Result code that binding the patched model must return.
  int32_t expected;
};

// Wraps one operation into the JSON Patch array that json::patch takes: "copy" reads the argument
// as its "from" pointer, "remove" carries neither field, and every other op parses the argument as
// JSON, which throws on malformed text and ends the test.
json Patch(const Case& c) {
  json operation = {{"op", c.op}, {"path", c.path}};
  if (std::string(c.op) == "copy") {
    operation["from"] = c.argument;
  } else if (std::string(c.op) != "remove") {
    operation["value"] = json::parse(c.argument);
  }
  return json::array({operation});
}

// Binds a new link to the desktop printer; the name is converted to UTF-16 and copied into the
// fixed kVexPrinterNameChars buffer that VEX_PrinterSpecifies takes, and that call's code is
// returned unchanged.
int32_t Bind() {
  char16_t name[kVexPrinterNameChars] = {};
  vextext::CopyToBuffer(vextext::ToUtf16(drivertest::kDesktop), name, kVexPrinterNameChars);
  CVexPresetLink link(kVexSdkVersion);
  VEX_PRINTERTYPEW type{};
  return link.VEX_PrinterSpecifies(&type, name);
}

TEST(ModelFile, EachBrokenRuleRefusesTheModel) {
  constexpr int32_t kOk = VexResult::kOk;
  // Every broken rule must give this one code, not an unreadable or other failure.
  constexpr int32_t kBad = VexResult::kModelInconsistent;
  // The first two cases expect kOk: an unknown extra member and a qualities list with one entry
  // are accepted, which shows the patching itself keeps the model valid, so each refusal below
  // comes from the one rule its patch breaks.
  const Case cases[] = {
      {"unchanged", "add", "/comment", "\"valid\"", kOk},
      {"qualities for every ink", "replace", "/media/0/qualities", "[4]", kOk},
      // Fields of the wrong type or out of range, per section.
      {"display name a number", "replace", "/displayName", "5", kBad},
      {"driver name a number", "add", "/drivers/-", "5", kBad},
      {"resolution zero", "replace", "/resolution", "[0, 720]", kBad},
      {"capability beyond the list", "replace", "/capabilities", "[30]", kBad},
      {"no sources", "replace", "/sources", "[]", kBad},
      {"source without sizes", "remove", "/sources/0/sizes", "", kBad},
      {"empty user size range", "replace", "/sources/0/userSize/minWidth", "0", kBad},
      {"three margins", "replace", "/sources/0/margins", "[1, 2, 3]", kBad},
      {"size without width", "remove", "/sizes/0/width", "", kBad},
      {"ink without media", "replace", "/inks/0/media", "[]", kBad},
      {"quality resolution of one value", "replace", "/qualities/0/resolution", "[720]", kBad},
      {"media without qualities", "remove", "/media/0/qualities", "", kBad},
      {"media qualities a string", "replace", "/media/0/qualities", "\"4\"", kBad},
      {"ink key not a number", "replace", "/media/0/qualities", R"({"1x": [4]})", kBad},
      {"item values an object", "replace", "/items/1/values", "{}", kBad},
      {"item value without a name", "replace", "/items/1/values", "[[1]]", kBad},
      {"item range reversed", "add", "/items/1/range", "[5, 1]", kBad},
      {"override value text", "replace", "/printingOverrides",
       R"([{"size": 1, "source": 7, "x": "1"}])", kBad},
      {"preset item text", "replace", "/presets", R"([{"id": 1, "items": {"1": "a"}}])", kBad},
      {"failure code text", "add", "/fail", R"({"VEX_GetRange": "3"})", kBad},
      {"no defaults", "remove", "/defaults", "", kBad},
      // References between sections.
      {"duplicate source", "copy", "/sources/1/id", "/sources/0/id", kBad},
      {"duplicate quality", "copy", "/qualities/-", "/qualities/0", kBad},
      {"source names an unknown size", "add", "/sources/0/sizes/-", "4242", kBad},
      {"source names an unknown media", "add", "/sources/3/media/-", "4242", kBad},
      {"user size without a range", "add", "/sources/2/sizes/-", "256", kBad},
      {"source is its own variant", "copy", "/sources/0/borderlessVariant", "/sources/0/id", kBad},
      {"variant shared by two sources", "copy", "/sources/2/borderlessVariant",
       "/sources/0/borderlessVariant", kBad},
      {"variant has a variant", "copy", "/sources/1/borderlessVariant", "/sources/4/id", kBad},
      {"size names an unknown ink", "add", "/sizes/0/inks", "[77]", kBad},
      {"ink names an unknown media", "add", "/inks/0/media/-", "4242", kBad},
      {"media names an unknown quality", "replace", "/media/0/qualities", "[99]", kBad},
      {"media qualities of an unknown ink", "replace", "/media/0/qualities", R"({"77": [4]})",
       kBad},
      {"media option of an unknown item", "add", "/media/0/options", R"({"4242": [1]})", kBad},
      {"media option of an unknown value", "add", "/media/0/options", R"({"1": [12345]})", kBad},
      {"default media unknown", "replace", "/defaults/media", "4242", kBad},
      {"no copies", "replace", "/defaults/copies", "0", kBad},
  };
  // Parsed once; json::patch returns a new value and leaves this one untouched, so every case
  // starts from the same valid description.
  const json valid =
      json::parse(testsupport::ReadFile(drivertest::BuiltModelDir() + "/px820.json"));
  // A private driver folder built from an empty file list; the environment variable points binding
  // at it for the rest of the test, so each Bind reads the file written below.
  drivertest::PrivateDriverDir dir({});
  testsupport::ScopedEnv env("QUILLOT_DRIVER_DIR", dir.path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The whole file is rewritten each time, so one case's change never carries into the next.
    testsupport::WriteFile(dir.ModelPath("px820.json"), valid.patch(Patch(c)).dump());
    EXPECT_EQ(Bind(), c.expected);
  }
  // A file that is not JSON at all names no driver: unreadable.
  testsupport::WriteFile(dir.ModelPath("px820.json"), "{\"drivers\": [");
  // Truncated JSON must give kModelUnreadable, a different code from the kModelInconsistent that a
  // well-formed but invalid description gets.
  EXPECT_EQ(Bind(), VexResult::kModelUnreadable);
}

}  // namespace
