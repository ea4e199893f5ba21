// Running out of memory inside a document operation: the failure reaches the
// caller as std::bad_alloc and the target keeps its value, instead of the
// operation returning as if it had worked.
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <string>
#include <vector>

#include "engine/core/JsonParameter.h"
#include "tests/support/FailingAllocation.h"
#include "tests/support/TestSupport.h"

namespace {

// Payload strings are long enough that copying one is the allocation that
// fails (see FailingAllocation).
constexpr std::size_t kRefuseFrom = 256;
const std::string kLong(300, 'n');

JsonParameter Sample() {
  JsonParameter doc;
  doc.SetString("name", kLong);
  doc.SetNumber("count", 7);
  std::vector<JsonParameter> pages(3);
  for (auto& page : pages) page.SetString("photo", "/photos/" + kLong + ".jpg");
  doc.SetDocumentList("pages", pages);
  JsonParameter printer;
  printer.SetString("queue", kLong);
  doc.SetDocument("printer", printer);
  return doc;
}

JsonParameter Kept() {
  JsonParameter doc;
  doc.SetString("kept", "yes");
  doc.SetNumber("copies", 2);
  return doc;
}

// Runs step with one large allocation refused: it must throw, and the
// target must read as before.
void ExpectSurfacedAndUnchanged(const std::function<void()>& step,
                                const std::function<std::string()>& state) {
  const std::string before = state();
  bool refused = false;
  {
    testsupport::FailingAllocation failing(kRefuseFrom);
    EXPECT_THROW(step(), std::bad_alloc);
    refused = failing.Refused();
  }
  EXPECT_TRUE(refused);
  EXPECT_EQ(state(), before);
  // With memory to spare the same step works.
  step();
  EXPECT_NE(state(), before);
}

TEST(JsonParameterOutOfMemory, FailuresSurfaceAndLeaveTheTargetAsItWas) {
  if (!testsupport::FailingAllocation::Available()) GTEST_SKIP() << "no allocation failures here";
  const JsonParameter source = Sample();
  struct Case {
    const char* name;
    std::function<void(JsonParameter& target)> step;
  };
  const std::vector<Case> cases = {
      {"copy-assignment", [&](JsonParameter& t) { t = source; }},
      {"SetString", [&](JsonParameter& t) { t.SetString("kept", kLong); }},
      {"AddString", [&](JsonParameter& t) { t.AddString("new", kLong); }},
      {"SetDocument", [&](JsonParameter& t) { t.SetDocument("doc", source); }},
      {"GetObject", [&](JsonParameter& t) { ASSERT_TRUE(source.GetObject("printer", t)); }},
      {"GetArray", [&](JsonParameter& t) { ASSERT_TRUE(source.GetArray("pages", t)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    JsonParameter target = Kept();
    ExpectSurfacedAndUnchanged([&] { c.step(target); }, [&] { return target.Serialize(); });
  }
}

// Without memory to read it, a good request is not mistaken for bad text,
// nor a document for one with nothing in it.
TEST(JsonParameterOutOfMemory, ParseAndSerializeThrowInsteadOfFailingQuietly) {
  if (!testsupport::FailingAllocation::Available()) GTEST_SKIP() << "no allocation failures here";
  const std::string text = Sample().Serialize();
  JsonParameter doc;
  {
    testsupport::FailingAllocation failing(kRefuseFrom);
    EXPECT_THROW(doc.Parse(text), std::bad_alloc);
  }
  ASSERT_EQ(doc.Parse(text), 0);
  {
    testsupport::FailingAllocation failing(kRefuseFrom);
    EXPECT_THROW(doc.Serialize(), std::bad_alloc);
  }
  EXPECT_EQ(doc.Serialize(), text);
}

TEST(JsonParameterOutOfMemory, DocumentListIsAddedWholeOrNotAtAll) {
  if (!testsupport::FailingAllocation::Available()) GTEST_SKIP() << "no allocation failures here";
  const JsonParameter source = Sample();
  std::vector<JsonParameter> out(1);
  ExpectSurfacedAndUnchanged([&] { ASSERT_TRUE(source.GetDocumentList("pages", out)); },
                             [&] { return std::to_string(out.size()); });
  EXPECT_EQ(out.size(), 4u);
}

TEST(JsonParameterOutOfMemory, SaveFileNeverEmptiesTheFileItCannotFill) {
  if (!testsupport::FailingAllocation::Available()) GTEST_SKIP() << "no allocation failures here";
  testsupport::TempDir dir;
  const std::string path = dir.file("settings.json");
  const JsonParameter doc = Sample();
  testsupport::WriteFile(path, Kept().Serialize());
  ExpectSurfacedAndUnchanged([&] { ASSERT_TRUE(doc.SaveFile(path)); },
                             [&] { return testsupport::ReadFile(path); });
  EXPECT_EQ(testsupport::ReadFile(path), doc.Serialize());
}

}  // namespace
