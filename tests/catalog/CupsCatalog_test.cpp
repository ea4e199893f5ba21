// The catalogue on a private CUPS scheduler: queues made with the queue
// tool, CreatePrintSettingList and GetMediaParam through the engine.
#include <gtest/gtest.h>

#include "tests/catalog/CatalogSession.h"
#include "tests/spooler/PrivateCups.h"

using json = nlohmann::json;

// Runs the catalogue against a private CUPS scheduler instead of a queue file, and skips with the
// scheduler's reason when it cannot start. Two of the three queues use known drivers and one does
// not, so the printer list keeps two. The scheduler's own default queue becomes the current set
// and the list's default. The test then picks Plotter with change kind 1, asks GetMediaParam for
// media 9 on it, and checks that CheckMediaUpdate finds Studio's files current.
TEST(CupsCatalog, PrintSettingListFromSchedulerQueues) {
  testcups::PrivateCups cups;
  if (!cups.Ready()) GTEST_SKIP() << cups.Reason();
  ASSERT_TRUE(cups.AddQueue("Plotter", drivertest::kLargeFormat, "file:///dev/null", false));
  ASSERT_TRUE(cups.AddQueue("Studio", drivertest::kDesktop, "file:///dev/null", true));
  ASSERT_TRUE(cups.AddQueue("Other", "Unknown Maker 1", "file:///dev/null", false));
  // The queue text is an empty object because the queues come from the scheduler that the
  // environment names, not from a file.
  catalogtest::CatalogSession s("{}",
                                {{"QUILLOT_SPOOLER", "cups"}, {"CUPS_SERVER", cups.Socket()}});

  auto r = s.Create(s.Request(0, nullptr));
  ASSERT_EQ(r.code, 0) << r.reply.dump();
  const json list = json::parse(testsupport::ReadFile(s.Vex() + "/PrinterListCache.json"));
  ASSERT_EQ(list.at("PrinterList").size(), 2u);
  const json& set = r.result.at(JKEY_PRINTER_CURRENTSET);
  EXPECT_EQ(set.at(JKEY_PRINTER_QUEUE_NAME), "Studio");  // the scheduler's default
  EXPECT_EQ(set.at(JKEY_PRINTER_MODEL_NAME), drivertest::kDesktop);
  // DefaultPrinter is an index into PrinterList, so this checks that it points at the scheduler's
  // default.
  EXPECT_EQ(list.at("PrinterList").at(list.at("DefaultPrinter").get<int>()).at("PrinterID"),
            "Studio");

  auto picked = s.Create(s.Request(1, {{JKEY_PRINTER_QUEUE_NAME, "Plotter"}}));
  ASSERT_EQ(picked.code, 0) << picked.reply.dump();
  EXPECT_EQ(picked.result.at(JKEY_PRINTER_CURRENTSET).at(JKEY_PRINTER_TYPE), 2);

  auto media = s.Call("GetMediaParam", {{JKEY_PRINTER_VEX_FOLDER, s.Vex()},
                                        {JKEY_PRINTER_JSON_PATH, s.ResultPath()},
                                        {JKEY_PRINTER_QUEUE_NAME, "Plotter"},
                                        {JKEY_PRINTER_MEDIA_ID, 9}});
  EXPECT_EQ(media.code, 0) << media.reply.dump();
  auto check = s.Call("CheckMediaUpdate",
                      {{JKEY_PRINTER_VEX_FOLDER, s.Vex()}, {JKEY_PRINTER_QUEUE_NAME, "Studio"}});
  EXPECT_EQ(check.reply.at(JKEY_MEDIA_NEEDS_UPDATE), false);
}
