// The five catalogue commands through the real engine on a folder spooler.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/catalog/CatalogSession.h"

using catalogtest::CatalogSession;
using json = nlohmann::json;
namespace fs = std::filesystem;

namespace {

std::string Queues(const json& queues) { return json{{"queues", queues}}.dump(); }

const json& Set(const json& result) { return result.at(JKEY_PRINTER_CURRENTSET); }

}  // namespace

TEST(CreatePrintSettingList, EachModelAnswersOnAFreshCatalogue) {
  struct Case {
    const char* driver;
    int inkSet;
  };
  for (const Case& c : {Case{drivertest::kDesktop, 3}, Case{drivertest::kLargeFormat, 7}}) {
    SCOPED_TRACE(c.driver);
    CatalogSession s(Queues({{{"name", "Studio"}, {"driver", c.driver}, {"default", true}}}));
    auto r = s.Create(s.Request(0, nullptr));
    ASSERT_EQ(r.code, 0) << r.reply.dump();
    ASSERT_TRUE(r.result.is_object()) << r.reply.dump();
    std::cerr << r.result.dump(1) << "\n";
    EXPECT_EQ(Set(r.result).at(JKEY_PRINTER_MODEL_NAME), c.driver);
    EXPECT_TRUE(fs::exists(s.Vex() + "/PRN_Studio_IK_" + std::to_string(c.inkSet) + ".json"));
  }
}
