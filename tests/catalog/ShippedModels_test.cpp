// Every printer model shipped in drivers/models lists, resolves and prints
// as the only queue of a folder spooler, as a user who finds it there
// expects.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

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

json PageDocument(const json& paperInfo, const printtest::Photo& photo) {
  const json image = {{JKEY_EXIF_JSON_PATH, photo.exif},
                      {JKEY_DST_RAW_IMAGE_PATH, photo.raw},
                      {JKEY_ORIGINAL_IMAGE_PATH, photo.source},
                      {JKEY_RAW_IMAGE_WIDTH, photo.width},
                      {JKEY_RAW_IMAGE_HEIGHT, photo.height}};
  const json element = {{JKEY_IMAGE_LOCATION_X, 100},     {JKEY_IMAGE_LOCATION_Y, 150},
                        {JKEY_IMAGE_LOCATION_WIDTH, 600}, {JKEY_IMAGE_LOCATION_HEIGHT, 400},
                        {JKEY_IMAGE_ROTATION, 0},         {JKEY_IMAGE_TRIMMING_LEFT, 0},
                        {JKEY_IMAGE_TRIMMING_TOP, 0},     {JKEY_IMAGE_TRIMMING_RIGHT, 0},
                        {JKEY_IMAGE_TRIMMING_BOTTOM, 0},  {JKEY_IMAGE_IMAGE, image}};
  return {{JKEY_PAGE_LAYOUT_TYPE, 0},
          {JKEY_PAGE_COLOR_TYPE, 0},
          {JKEY_PAGE_PAPER_WIDTH, paperInfo[JKEY_PRINTER_PAPER_WIDTH]},
          {JKEY_PAGE_PAPER_HEIGHT, paperInfo[JKEY_PRINTER_PAPER_HEIGHT]},
          {JKEY_PAGE_LANDSCAPE, false},
          {JKEY_PRINTER_PAPERINFO, paperInfo},
          {JKEY_PAGE_MARGIN_LEFT, 0},
          {JKEY_PAGE_MARGIN_TOP, 0},
          {JKEY_PAGE_MARGIN_RIGHT, 0},
          {JKEY_PAGE_MARGIN_BOTTOM, 0},
          {JKEY_PAGE_PRINT_BACK, false},
          {JKEY_PAGE_BACK_COLOR, 0xFFFFFF},
          {JKEY_PAGE_PRINT_FRAME_LINE, false},
          {JKEY_PAGE_FRAME_LINE_COLOR, 0},
          {JKEY_PAGE_FRAME_LINE_THICKNESS, 0},
          {JKEY_PAGE_IMAGE_LAYOUT_LIST, json::array({element})}};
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
        pagePath, PageDocument(session.LastResult()[JKEY_PRINTER_PAPERINFO], photo).dump());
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
