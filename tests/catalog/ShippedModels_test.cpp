// Every printer model shipped in drivers/models lists, resolves and prints
// as the only queue of a folder spooler, as a user who finds it there
// expects.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "tests/catalog/CatalogPage.h"
#include "tests/print/PrintSession.h"

using json = nlohmann::json;

namespace {

// A small, low-resolution page per model, so that the print stays quick.
struct Choice {
  int source, size, media, quality;
  const char* qualityName;
  double widthMm, heightMm;  // the sheet
};
const std::map<std::string, Choice>& Choices() {
  static const std::map<std::string, Choice> choices = {
      {"px820.json", {1, 13, 3, 2, "Draft", 101.6, 152.4}},
      {"lf4600.json", {8, 1, 9, 3, "Standard", 210, 297}},
      // Without an extension table the driver lists no qualities: each
      // media offers the one the driver holds.
      {"dx110.json", {1, 13, 3, 3, "Standard", 101.6, 152.4}},
  };
  return choices;
}

}  // namespace

TEST(ShippedModels, EachListsResolvesAndPrintsAlone) {
  int models = 0;
  for (const auto& file :
       std::filesystem::directory_iterator(testsupport::SourceDir() + "/drivers/models")) {
    if (file.path().extension() != ".json") continue;
    ++models;
    const std::string name = file.path().filename().string();
    SCOPED_TRACE(name);
    const auto choice = Choices().find(name);
    ASSERT_NE(choice, Choices().end()) << "a shipped model needs its small page here";
    const Choice& c = choice->second;
    const json model = json::parse(testsupport::ReadFile(file.path().string()));
    printtest::PrintSession session(model.at("drivers").at(0).get<std::string>());
    const json set = session.CurrentSet({{JKEY_PRINTER_PAPERSOURCE_ID, c.source},
                                         {JKEY_PRINTER_PAPER_SIZE_ID, c.size},
                                         {JKEY_PRINTER_MEDIA_ID, c.media},
                                         {JKEY_PRINTER_QUALITY_ID, c.quality},
                                         {JKEY_PRINTER_QUALITY_NAME, c.qualityName}});
    ASSERT_FALSE(set.is_null()) << "listed and resolved";
    EXPECT_EQ(set.at(JKEY_PRINTER_PAPER_SIZE_ID), c.size);
    EXPECT_EQ(set.at(JKEY_PRINTER_MEDIA_ID), c.media);
    EXPECT_EQ(set.at(JKEY_PRINTER_QUALITY_ID), c.quality);

    const printtest::Photo photo = session.MakePhoto("quads", 320, 240, 8);
    const std::string pagePath = session.Work("page.json");
    testsupport::WriteFile(
        pagePath,
        catalogtest::PageDocument(session.LastResult()[JKEY_PRINTER_PAPERINFO], photo).dump());
    const auto result = session.Print({{JKEY_PAGE_JSON_PATH, pagePath},
                                       {JKEY_PRINTER_VEX_FOLDER, session.Catalog().Vex()},
                                       {JKEY_PRINTER_CURRENTSET, set}});
    ASSERT_EQ(result.code, 0);
    ASSERT_EQ(result.files.size(), 1u);
    platform::PwgRasterReader reader;
    platform::PwgPageInfo page;
    ASSERT_TRUE(reader.Open(result.files[0]) && reader.NextPage(page));
    const double dpi = page.resolutionX;
    EXPECT_NEAR(page.width, c.widthMm / 25.4 * dpi, 1.0);
    EXPECT_NEAR(page.height, c.heightMm / 25.4 * dpi, 1.0);
  }
  EXPECT_EQ(models, static_cast<int>(Choices().size()));
}
