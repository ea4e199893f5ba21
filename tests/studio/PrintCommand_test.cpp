// quillot-cli print and printers through the built client and the real
// engine on a folder spooler.
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>

#include "tests/studio/ChildProcess.h"
#include "tests/studio/StudioFixture.h"

namespace {

using studiotest::ChildProcess;

// Each test gets a fresh StudioWorld in world_, and Start, Run and Photo all work inside it, so
// runs never share spooler output, photographs or cache.
class PrintCommand : public ::testing::Test {
 protected:
  // The client with the world's spooler, its own catalogue cache and the
  // built engine.
  ChildProcess Start(std::vector<std::string> args) {
    // The client's path goes first so that args becomes a full argv. Every run also names the
    // built engine, so tests pass only the command and its options.
    args.insert(args.begin(), QUILLOT_CLI_PATH);
    args.push_back("--engine=" + std::string(QUILLOT_RENDERHOST_PATH));
    auto env = world_.Environment();
    // Putting the cache under the world's root gives each test its own catalogue cache, so
    // printers cached by one test cannot show up in another.
    env["XDG_CACHE_HOME"] = world_.Root() + "/cache";
    return ChildProcess(args, env);
  }
  // Blocks for up to 120000 ms for the child to exit, then copies its stdout and stderr into out
  // and err and returns the exit status.
  int Run(const std::vector<std::string>& args, std::string& out, std::string& err) {
    ChildProcess cli = Start(args);
    const int status = cli.Wait(120000);
    out = cli.Out();
    err = cli.Err();
    return status;
  }
  // Writes a width x height pattern JPEG named name.jpg into the work folder. A failed write is
  // only a non-fatal failure, and the path is returned anyway.
  std::string Photo(const std::string& name, int width, int height) {
    const std::string path = world_.Work() + "/" + name + ".jpg";
    EXPECT_TRUE(studiotest::WritePatternJpeg(path, width, height, 0));
    return path;
  }

  studiotest::StudioWorld world_;
};

// One command with explicit paper, media, quality, borderless and fill must succeed, report one
// page and put exactly one page in the spooler.
TEST_F(PrintCommand, PrintsAPhotographBorderlessInOneCommand) {
  const std::string photo = Photo("leaf", 600, 400);
  std::string out, err;
  // The printer is named here in lower case, but the output below is expected to name it as Studio
  // Printer.
  ASSERT_EQ(Run({"print", "-d", "studio printer", "--paper", "10x15", "--media", "glossy",
                 "--quality", "standard", "--borderless", "--fill", photo},
                out, err),
            0)
      << err;
  EXPECT_EQ(out, "Printed 1 page on Studio Printer.\n");
  const auto printed = world_.Printed();
  ASSERT_EQ(printed.size(), 1u);
  studiotest::PrintedPage sheet;
  ASSERT_TRUE(studiotest::ReadPrinted(printed[0], sheet));
  // 10 x 15 cm at 720 dpi, covered to every corner.
  EXPECT_EQ(sheet.info.width, 2880u);
  EXPECT_EQ(sheet.info.height, 4320u);
  // w and h are the last valid pixel indices, so the four pairs below are the corner pixels, which
  // a bordered sheet would leave white.
  const int w = static_cast<int>(sheet.info.width) - 1, h = static_cast<int>(sheet.info.height) - 1;
  for (const auto& [x, y] : {std::pair{0, 0}, {w, 0}, {0, h}, {w, h}}) {
    EXPECT_FALSE(sheet.White(x, y)) << x << "," << y;
  }
}

// A dry run prints the settings and per-page documents as JSON on stdout and must not print
// anything.
TEST_F(PrintCommand, DryRunShowsTheSettingsAndPageDocuments) {
  const std::string a = Photo("a", 600, 400), b = Photo("b", 400, 600), c = Photo("c", 400, 400);
  std::string out, err;
  // Three photographs in a 1x2 layout make two pages: the first holds two images and the second
  // holds the remaining one.
  ASSERT_EQ(Run({"print", "--dry-run", "--layout", "1x2", "--fit", "-n", "3", a, b, c}, out, err),
            0)
      << err;
  const auto doc = nlohmann::json::parse(out);
  // With no -d the settings name the desktop queue, which the printers test expects to be the
  // default.
  EXPECT_EQ(doc["settings"]["JKEY_PRINTER_QUEUE_NAME"], studiotest::kDesktopQueue);
  ASSERT_EQ(doc["pages"].size(), 2u);
  EXPECT_EQ(doc["pages"][0]["JKEY_PAGE_IMAGE_LAYOUT_LIST"].size(), 2u);
  EXPECT_EQ(doc["pages"][1]["JKEY_PAGE_IMAGE_LAYOUT_LIST"].size(), 1u);
  // The single image on the last page is expected to carry fitting type 1 when --fit is given.
  EXPECT_EQ(doc["pages"][1]["JKEY_PAGE_IMAGE_LAYOUT_LIST"][0]["JKEY_IMAGE_FITTING_TYPE"], 1);
  EXPECT_TRUE(world_.Printed().empty());
}

// Each refusal must end with a specific exit status and explain itself on stderr.
TEST_F(PrintCommand, RefusesWhatThePrinterCannotDoAndSaysWhy) {
  const std::string photo = Photo("p", 600, 400);
  // In this table, status 1 means the printer or its settings cannot serve the request, and status
  // 2 means the command line itself is malformed.
  const struct {
    std::vector<std::string> args;
    int status;
    const char* says;
  } cases[] = {
      {{"print", "--media", "sepia", photo}, 1, "no media matches 'sepia'"},
      {{"print", "-d", "Nowhere", photo}, 1, "there is no printer 'Nowhere'"},
      {{"print", "--paper", "A3", "--source", "cassette", photo},
       1,
       "the paper source 'Cassette' is not offered for 'A3 297 x 420 mm'"},
      {{"print", "--media", "plain", "--color", "toned", photo},
       1,
       "the colour mode 'toned' is not offered for 'Plain Paper'"},
      {{"print", "--layout", "3x3", "--gutter", "120", photo}, 1, "leave no room"},
      {{"print", "-d", "Roll Printer", "--paper", "1300x900mm", photo},
       1,
       "this roll takes at most 1117.6 mm"},
      {{"print", world_.Work() + "/missing.jpg"}, 1, "not a readable file"},
      {{"print", "--copies", "0", photo}, 2, "needs a number of copies"},
      {{"print", "--layout", "2by2", photo}, 2, "needs single, RxC"},
      {{"print"}, 2, "name at least one photograph"},
  };
  for (const auto& c : cases) {
    std::string out, err;
    EXPECT_EQ(Run(c.args, out, err), c.status) << c.args[1] << " " << err;
    // Only a fragment of stderr is matched, so the wording around the reason can change.
    EXPECT_NE(err.find(c.says), std::string::npos) << err;
  }
  // None of the refused cases may reach the spooler.
  EXPECT_TRUE(world_.Printed().empty());
}

// Interrupting a running print must end the client with status 3 and a message, and leave no
// output.
TEST_F(PrintCommand, CtrlCCancelsThePrintAndLeavesNothing) {
  // A4 glossy at 1440 x 720 dpi takes long enough to be interrupted.
  const std::string photo = Photo("big", 1200, 800);
  ChildProcess cli = Start(
      {"print", "--paper", "A4", "--media", "glossy", "--quality", "high", "--borderless", photo});
  // Waiting for the progress line makes SIGINT arrive while the page is printing rather than
  // during startup. An empty result means the line never came before the timeout.
  ASSERT_FALSE(cli.WaitForLine(
                      false, [](const std::string& l) { return l == "printing page 1/1"; }, 120000)
                   .empty())
      << cli.Err();
  cli.Signal(SIGINT);
  // Status 3 is kept apart from 1 (refused settings) and 2 (bad command line), so scripts can tell
  // a cancellation from a failure.
  EXPECT_EQ(cli.Wait(120000), 3) << cli.Err();
  EXPECT_NE(cli.Err().find("cancelled"), std::string::npos) << cli.Err();
  // No page, no partial file in the queue's output folder.
  std::error_code ec;
  // With the error_code overload, a missing out folder leaves the iterator at its end and does not
  // throw, so no folder counts the same as an empty one.
  for (const auto& e : std::filesystem::directory_iterator(world_.Spooler() + "/out", ec)) {
    ADD_FAILURE() << "left behind: " << e.path();
  }
}

// The same catalogue is checked twice: once as readable text and once as JSON for scripts.
TEST_F(PrintCommand, PrintersListsEveryPrinterForPeopleAndScripts) {
  std::string out, err;
  ASSERT_EQ(Run({"printers"}, out, err), 0) << err;
  EXPECT_NE(out.find("Studio Printer (default) - Pellion PX-820 Series"), std::string::npos) << out;
  EXPECT_NE(out.find("Roll Printer - Pellion LF-4600"), std::string::npos) << out;
  // The trailing asterisk is part of the expected text for the A4 entry.
  EXPECT_NE(out.find("A4 210 x 297 mm*"), std::string::npos) << out;
  EXPECT_NE(out.find("borderless: yes"), std::string::npos) << out;

  ASSERT_EQ(Run({"printers", "--json"}, out, err), 0) << err;
  const auto doc = nlohmann::json::parse(out);
  // The world's spooler holds two queues, and the desktop queue is expected to come first.
  ASSERT_EQ(doc["printers"].size(), 2u);
  const auto& desk = doc["printers"][0];
  EXPECT_EQ(desk["queue"], studiotest::kDesktopQueue);
  EXPECT_TRUE(desk["default"].get<bool>());
  bool glossy = false;
  // The loop does not stop early. Any media entry with exactly this name sets glossy.
  for (const auto& m : desk["media"])
    glossy = glossy || m["name"] == "Premium Glossy Photo - Glossy";
  EXPECT_TRUE(glossy);
  EXPECT_FALSE(desk["qualities"].empty());
  EXPECT_TRUE(doc["printers"][1]["roll"].get<bool>());
  // The paper width is compared with a 0.1 mm tolerance because it is a floating-point value.
  EXPECT_NEAR(desk["paperMm"]["width"].get<double>(), 210.0, 0.1);
}

}  // namespace
