// Page documents and names from outside, through the real engine: faulty
// photograph elements, page documents that never end, pages of many
// photographs off the page, long and special names, a page document
// rewritten for a user-defined paper, engines killed mid-print, a temporary
// folder that fills up during a print and a negative target resolution.
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>

#include <gtest/gtest.h>

#include "tests/print/PrintSession.h"
#include "tests/support/EngineDecode.h"

namespace {

namespace fs = std::filesystem;
using printtest::PrintSession;

constexpr int kPagePreparation = 0x200000;

std::vector<std::string> NamesIn(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> EngineFolders(const std::string& tmp) {
  std::vector<std::string> out;
  for (const std::string& n : NamesIn(tmp))
    if (n.rfind("quillot-engine-", 0) == 0) out.push_back(n);
  return out;
}

bool IsValidUtf8(const std::string& s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    const std::size_t n = c < 0x80         ? 1
                          : (c >> 5) == 6  ? 2
                          : (c >> 4) == 14 ? 3
                          : (c >> 3) == 30 ? 4
                                           : 0;
    if (n == 0 || i + n > s.size()) return false;
    for (std::size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += n;
  }
  return true;
}

// Waits (polling, as the front end polls) until ready() holds; false after
// about a minute.
bool WaitFor(const std::function<bool()>& ready) {
  for (int i = 0; i < 12000; ++i) {
    if (ready()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

class PageInput : public ::testing::Test {
 protected:
  void SetUp() override {
    set_ = session_.CurrentSet({{JKEY_PRINTER_PAPER_SIZE_ID, 13},
                                {JKEY_PRINTER_MEDIA_ID, 3},
                                {JKEY_PRINTER_QUALITY_ID, 2},
                                {JKEY_PRINTER_PAPERSOURCE_ID, 1}});
    ASSERT_FALSE(set_.is_null());
    paperInfo_ = session_.LastResult()[JKEY_PRINTER_PAPERINFO];
    photo_ = session_.MakePhoto("quads", 320, 240, 8);
    preview_ = testsupport::DecodeOutputsIn(session_.Work(""), "quads").preview;
  }

  nlohmann::json Image(const std::string& source) const {
    return {{JKEY_EXIF_JSON_PATH, photo_.exif},
            {JKEY_DST_RAW_IMAGE_PATH, preview_},
            {JKEY_ORIGINAL_IMAGE_PATH, source},
            {JKEY_RAW_IMAGE_WIDTH, photo_.width},
            {JKEY_RAW_IMAGE_HEIGHT, photo_.height}};
  }
  nlohmann::json Element(double x, double y, const std::string& source = "") const {
    return {{JKEY_IMAGE_LOCATION_X, x},
            {JKEY_IMAGE_LOCATION_Y, y},
            {JKEY_IMAGE_LOCATION_WIDTH, 600},
            {JKEY_IMAGE_LOCATION_HEIGHT, 400},
            {JKEY_IMAGE_ROTATION, 0},
            {JKEY_IMAGE_IMAGE, Image(source.empty() ? photo_.source : source)}};
  }
  nlohmann::json Page(nlohmann::json elements) const {
    return {{JKEY_PAGE_LAYOUT_TYPE, 0},
            {JKEY_PAGE_COLOR_TYPE, 1},
            {JKEY_PAGE_PAPER_WIDTH, paperInfo_[JKEY_PRINTER_PAPER_WIDTH]},
            {JKEY_PAGE_PAPER_HEIGHT, paperInfo_[JKEY_PRINTER_PAPER_HEIGHT]},
            {JKEY_PAGE_LANDSCAPE, false},
            {JKEY_PRINTER_PAPERINFO, paperInfo_},
            {JKEY_PAGE_MARGIN_LEFT, 0},
            {JKEY_PAGE_MARGIN_TOP, 0},
            {JKEY_PAGE_MARGIN_RIGHT, 0},
            {JKEY_PAGE_MARGIN_BOTTOM, 0},
            {JKEY_PAGE_PRINT_BACK, false},
            {JKEY_PAGE_BACK_COLOR, 0xFFFFFF},
            {JKEY_PAGE_PRINT_FRAME_LINE, false},
            {JKEY_PAGE_FRAME_LINE_COLOR, 0},
            {JKEY_PAGE_FRAME_LINE_THICKNESS, 0},
            {JKEY_PAGE_IMAGE_LAYOUT_LIST, std::move(elements)},
            {JKEY_PAGE_THUMBNAIL,
             {{JKEY_DST_RAW_IMAGE_PATH, session_.Work("thumb.raw")}, {JKEY_RAW_MAX_SIZE, 120}}}};
  }
  std::string Write(const nlohmann::json& page, const std::string& name = "page.json") {
    const std::string path = session_.Work(name);
    testsupport::WriteFile(path, page.dump());
    return path;
  }
  nlohmann::json Request(const std::string& pagePath) {
    return {{JKEY_PAGE_JSON_PATH, pagePath},
            {JKEY_PRINTER_VEX_FOLDER, session_.Catalog().Vex()},
            {JKEY_PRINTER_CURRENTSET, set_}};
  }
  int Thumbnail(const std::string& pagePath) {
    const auto reply = session_.Catalog().Engine().Call(
        "CreateThumbnail", nlohmann::json{{JKEY_PAGE_JSON_PATH, pagePath}}.dump());
    return reply ? static_cast<int>(reply->GetNumber(RESULT_KEY)) : -1;
  }
  // The environment of another engine on the same spooler, driver data and
  // temporary folder.
  std::map<std::string, std::string> EngineEnvironment(const std::string& tmp) {
    return {{"QUILLOT_SPOOLER", "folder:" + session_.Catalog().Folder()},
            {"QUILLOT_DRIVER_DIR", drivertest::BuiltDriverDir()},
            {"HOME", session_.Catalog().Folder()},
            {"TMPDIR", tmp}};
  }

  PrintSession session_;
  nlohmann::json set_, paperInfo_;
  printtest::Photo photo_;
  std::string preview_;
};

TEST_F(PageInput, AFaultyPhotographElementFailsThePageBeforeAnySheet) {
  // The same page without a fault prints and draws.
  const std::string good = Write(Page(nlohmann::json::array({Element(100, 150)})));
  ASSERT_EQ(Thumbnail(good), 0);
  auto printed = session_.Print(Request(good));
  ASSERT_EQ(printed.code, 0);
  ASSERT_EQ(printed.files.size(), 1u);
  fs::remove(printed.files[0]);

  struct Case {
    const char* what;
    std::function<void(nlohmann::json&)> spoil;
  };
  const auto rename = [](const char* from, const char* to) {
    return [from, to](nlohmann::json& e) {
      e[to] = e[from];
      e.erase(from);
    };
  };
  const Case cases[] = {
      {"width misspelt", rename(JKEY_IMAGE_LOCATION_WIDTH, "JKEY_IMAGE_LOCATION_WIDHT")},
      {"height missing", [](nlohmann::json& e) { e.erase(JKEY_IMAGE_LOCATION_HEIGHT); }},
      {"x missing", [](nlohmann::json& e) { e.erase(JKEY_IMAGE_LOCATION_X); }},
      {"rotation misspelt", rename(JKEY_IMAGE_ROTATION, "JKEY_IMAGE_ROTATE")},
      {"image document missing", [](nlohmann::json& e) { e.erase(JKEY_IMAGE_IMAGE); }},
      {"image document not an object",
       [](nlohmann::json& e) { e[JKEY_IMAGE_IMAGE] = "photo.tif"; }},
      {"y as text", [](nlohmann::json& e) { e[JKEY_IMAGE_LOCATION_Y] = "150"; }},
      {"trimming as text", [](nlohmann::json& e) { e[JKEY_IMAGE_TRIMMING_LEFT] = "10"; }},
      {"no width", [](nlohmann::json& e) { e[JKEY_IMAGE_LOCATION_WIDTH] = 0; }},
      {"negative height", [](nlohmann::json& e) { e[JKEY_IMAGE_LOCATION_HEIGHT] = -400; }},
      {"not an object", [](nlohmann::json& e) { e = 7; }},
  };
  for (const Case& c : cases) {
    // The faulty element is the second one: the first alone would print.
    nlohmann::json faulty = Element(100, 600);
    c.spoil(faulty);
    const std::string path = Write(Page(nlohmann::json::array({Element(100, 150), faulty})));
    EXPECT_EQ(Thumbnail(path), kPagePreparation) << c.what;
    const auto result = session_.Print(Request(path));
    EXPECT_EQ(result.code, kPagePreparation) << c.what;
    EXPECT_TRUE(result.files.empty()) << c.what;
    EXPECT_TRUE(session_.EngineTemporaryFiles().empty()) << c.what;
  }
  // A paper without a size has nothing to print on.
  nlohmann::json noPaper = Page(nlohmann::json::array({Element(100, 150)}));
  noPaper.erase(JKEY_PAGE_PAPER_WIDTH);
  EXPECT_EQ(Thumbnail(Write(noPaper)), kPagePreparation);
}

TEST_F(PageInput, PageDocumentsThatNeverEndAreRefusedAtOnce) {
  const std::string fifo = session_.Work("page.fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string huge = session_.Work("huge.json");  // sparse: no disk used
  testsupport::WriteFile(huge, "{");
  fs::resize_file(huge, (64u << 20) + 1);
  const std::string folder = session_.Work("");
  for (const std::string& path : {std::string("/dev/zero"), fifo, huge, folder}) {
    // A thumbnail is answered at once; a print ends without waiting for a
    // writer, without reading without end and without blocking the next job.
    EXPECT_EQ(Thumbnail(path), kPagePreparation) << path;
    const auto result = session_.Print(Request(path));
    EXPECT_EQ(result.code, kPagePreparation) << path;
    EXPECT_TRUE(result.files.empty()) << path;
  }
  EXPECT_EQ(session_.Print(Request(Write(Page(nlohmann::json::array({Element(100, 150)}))))).code,
            0);
}

TEST_F(PageInput, PhotographsOffThePageCostNoWork) {
  // One photograph on the page and thousands beside it, each naming a source
  // that does not exist: were any of them decoded, sized or given a
  // temporary name, the print would fail.
  nlohmann::json elements = nlohmann::json::array({Element(100, 150)});
  const double w = paperInfo_[JKEY_PRINTER_PAPER_WIDTH].get<double>();
  const double h = paperInfo_[JKEY_PRINTER_PAPER_HEIGHT].get<double>();
  const std::string missing = session_.Work("missing.tif");
  for (int i = 0; i < 20000; ++i) {
    switch (i % 4) {
      case 0: elements.push_back(Element(w + 10 + i, 0, missing)); break;  // right of the paper
      case 1: elements.push_back(Element(0, h + 10 + i, missing)); break;  // below it
      case 2: elements.push_back(Element(-700 - i, 0, missing)); break;    // left of it
      default: elements.push_back(Element(0, -500 - i, missing)); break;   // above it
    }
  }
  const std::string path = Write(Page(elements));
  EXPECT_EQ(Thumbnail(path), 0);
  const auto result = session_.Print(Request(path));
  EXPECT_EQ(result.code, 0);
  ASSERT_EQ(result.files.size(), 1u);
  EXPECT_NE(result.files[0].find("-quads.tif.pwg"), std::string::npos)
      << "named after the photograph printed";
  EXPECT_TRUE(session_.EngineTemporaryFiles().empty());
  // A photograph that overlaps the paper by a little is still printed.
  nlohmann::json edge = Page(nlohmann::json::array({Element(w - 5, 150, missing)}));
  EXPECT_EQ(session_.Print(Request(Write(edge))).code, 0x2000000);
}

TEST_F(PageInput, LongAndSpecialNamesPrintWithNamesThatFit) {
  const std::string e = "\xC3\xA9";  // é
  std::string accented;
  for (int i = 0; i < 60; ++i) accented += e;
  const std::string names[] = {std::string(246, 'p') + ".tif",  // 250 bytes
                               std::string(90, '%') + ".tif", accented + ".tif"};
  for (const std::string& name : names) {
    fs::remove_all(session_.OutputFolder());
    const std::string source = session_.Work(name);
    fs::copy_file(photo_.source, source, fs::copy_options::overwrite_existing);
    const auto result =
        session_.Print(Request(Write(Page(nlohmann::json::array({Element(100, 150, source)})))));
    EXPECT_EQ(result.code, 0) << name;
    ASSERT_EQ(result.files.size(), 1u) << name;
    const std::string output = fs::path(result.files[0]).filename().string();
    EXPECT_LE(output.size(), 255u) << output;
    EXPECT_TRUE(IsValidUtf8(output)) << output;
    EXPECT_EQ(output.substr(output.size() - 4), ".pwg");
    EXPECT_TRUE(session_.EngineTemporaryFiles().empty()) << name;
  }
}

TEST_F(PageInput, RewritingThePageForAUserPaperKeepsItsPermissions) {
  const nlohmann::json user = session_.CurrentSet({{JKEY_PRINTER_PAPER_SIZE_ID, 10001},
                                                   {JKEY_PRINTER_PAPER_USERDEF_WIDTH, 1500},
                                                   {JKEY_PRINTER_PAPER_USERDEF_HEIGHT, 2200}});
  ASSERT_FALSE(user.is_null());
  ASSERT_GE(user[JKEY_PRINTER_PAPER_SIZE_ID].get<int>(), 10000);
  nlohmann::json page = Page(nlohmann::json::array({Element(100, 150)}));
  page[JKEY_PAGE_PAPER_WIDTH] = 1400;
  const std::string path = Write(page);
  ASSERT_EQ(chmod(path.c_str(), 0664), 0);
  nlohmann::json request = Request(path);
  request[JKEY_PRINTER_CURRENTSET] = user;
  EXPECT_EQ(session_.Print(request).code, 0);
  const auto rewritten = nlohmann::json::parse(testsupport::ReadFile(path));
  EXPECT_EQ(rewritten[JKEY_PAGE_PAPER_WIDTH].get<double>(),
            user[JKEY_PRINTER_PAPER_USERDEF_WIDTH].get<double>());
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0664u);
  for (const std::string& n : NamesIn(session_.Work(""))) EXPECT_NE(n.rfind(".tmp-", 0), 0u) << n;
}

TEST_F(PageInput, WhatAKilledEngineLeavesIsRemovedByTheNextOne) {
  const std::string tmp = session_.EngineTemporaryFolder();
  // The session's engine has printed: its folder stays while it runs.
  ASSERT_EQ(session_.Print(Request(Write(Page(nlohmann::json::array({Element(100, 150)}))))).code,
            0);
  const std::vector<std::string> live = EngineFolders(tmp);
  ASSERT_EQ(live.size(), 1u);

  // A second engine prints a page of many photographs and is killed while
  // it prepares them, with strips in its folder and the job half spooled.
  nlohmann::json many = nlohmann::json::array();
  for (int i = 0; i < 40; ++i) many.push_back(Element(10 + (i % 5) * 120, 10 + (i / 5) * 90));
  const std::string manyPath = Write(Page(many), "many.json");
  std::string killedFolder;
  {
    testsupport::RenderhostProcess doomed(EngineEnvironment(tmp));
    auto started = doomed.Call("PrintPage", Request(manyPath).dump());
    ASSERT_TRUE(started && started->GetNumber(RESULT_KEY) == 0);
    const auto partialJob = [this] {
      for (const std::string& n : NamesIn(session_.OutputFolder()))
        if (n.rfind(".job-", 0) == 0) return true;
      return false;
    };
    ASSERT_TRUE(WaitFor([&] {
      for (const std::string& f : EngineFolders(tmp)) {
        if (f != live[0] && !NamesIn(tmp + "/" + f).empty()) killedFolder = f;
      }
      return !killedFolder.empty() && partialJob();
    }));
    ASSERT_EQ(kill(doomed.Pid(), SIGKILL), 0);
    doomed.CloseAndWait();
  }
  ASSERT_TRUE(fs::exists(tmp + "/" + killedFolder)) << "the kill left its files";

  // The next engine removes the killed engine's folder when it starts, not
  // the live one's; its first print removes the half-spooled job.
  testsupport::RenderhostProcess next(EngineEnvironment(tmp));
  ASSERT_TRUE(next.Call("ProgressForPrintPage", R"({"JKEY_PRINTER_FUNC_CANCEL":false})"));
  EXPECT_EQ(EngineFolders(tmp), live);
  ASSERT_TRUE(next.Call("PrintPage",
                        Request(Write(Page(nlohmann::json::array({Element(100, 150)})))).dump()));
  const auto done = next.PollUntilDone("ProgressForPrintPage");
  ASSERT_TRUE(done);
  EXPECT_EQ(done->GetNumber(RESULT_KEY), 0);
  for (const std::string& n : NamesIn(session_.OutputFolder()))
    EXPECT_NE(n.rfind(".job-", 0), 0u) << n;
  EXPECT_EQ(next.CloseAndWait(), 0);
  EXPECT_EQ(EngineFolders(tmp), live) << "an engine that ends removes its own folder";
}

// A small file system as the temporary folder; not available without the
// right to mount one.
class SmallTemporaryFolder {
 public:
  explicit SmallTemporaryFolder(const std::string& path, const std::string& options) : path_(path) {
    fs::create_directories(path);
    mounted_ = ::mount("tmpfs", path.c_str(), "tmpfs", 0, options.c_str()) == 0;
  }
  ~SmallTemporaryFolder() {
    if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
  }
  bool Mounted() const { return mounted_; }

 private:
  std::string path_;
  bool mounted_ = false;
};

TEST_F(PageInput, ATemporaryFolderThatFillsUpDuringThePrintAnswersDiskSpace) {
  // The free bytes pass the disk check, but the file system runs out of
  // files after the engine's folder and the photograph's temporary name:
  // its decode cannot be written. (The print writes no strip files.)
  SmallTemporaryFolder small(session_.Work("small-tmp"), "size=64m,nr_inodes=4,mode=0700");
  if (!small.Mounted()) GTEST_SKIP() << "no right to mount a small file system here";
  const printtest::Photo tall = session_.MakePhoto("tall", 320, 2400, 8);
  const std::string path = Write(Page(nlohmann::json::array({Element(100, 150, tall.source)})));
  {
    testsupport::RenderhostProcess engine(EngineEnvironment(session_.Work("small-tmp")));
    ASSERT_TRUE(engine.Call("PrintPage", Request(path).dump()));
    const auto done = engine.PollUntilDone("ProgressForPrintPage");
    ASSERT_TRUE(done);
    EXPECT_EQ(done->GetNumber(RESULT_KEY), 0x800);
    for (const std::string& n : NamesIn(session_.OutputFolder()))
      EXPECT_EQ(n.find(".pwg"), std::string::npos) << n;
  }
}

TEST_F(PageInput, ATemporaryFolderWithRoomForTheDecodeButNotForStripFilesPrints) {
  // 320 x 2400 at 8 bits: the decode takes 3.1 MB and the device's spill at
  // most 2.3 MB; strip cache files, which this page does not write, would
  // take another 3.1 MB. The disk check counts what the print writes.
  SmallTemporaryFolder small(session_.Work("roomy-tmp"), "size=7m,mode=0700");
  if (!small.Mounted()) GTEST_SKIP() << "no right to mount a small file system here";
  const printtest::Photo tall = session_.MakePhoto("tall", 320, 2400, 8);
  const std::string path = Write(Page(nlohmann::json::array({Element(100, 150, tall.source)})));
  testsupport::RenderhostProcess engine(EngineEnvironment(session_.Work("roomy-tmp")));
  ASSERT_TRUE(engine.Call("PrintPage", Request(path).dump()));
  const auto done = engine.PollUntilDone("ProgressForPrintPage");
  ASSERT_TRUE(done);
  EXPECT_EQ(done->GetNumber(RESULT_KEY), 0);
  bool printed = false;
  for (const std::string& n : NamesIn(session_.OutputFolder()))
    printed = printed || n.find(".pwg") != std::string::npos;
  EXPECT_TRUE(printed);
}

TEST_F(PageInput, ANegativeTargetResolutionIsRefused) {
  for (double resolution : {-360.0, 0.0}) {
    nlohmann::json request = session_.Catalog().Request(0, nullptr);
    request[JKEY_PRINTER_TARGETRESOLUTION] = resolution;
    const auto reply = session_.Catalog().Create(request);
    EXPECT_EQ(reply.code, 0x8000) << resolution;
    EXPECT_TRUE(reply.result.is_null()) << "no result with negative sizes";
  }
}

TEST(LongQueueName, IsListedWithCacheFilesThatFit) {
  const std::string name(250, 'q');
  catalogtest::CatalogSession catalog(nlohmann::json{
      {"queues", {{{"name", name}, {"driver", "Pellion PX-820 Series"}, {"default", true}}}}}
                                          .dump());
  const auto reply = catalog.Create(catalog.Request(0, nullptr));
  ASSERT_EQ(reply.code, 0);
  EXPECT_EQ(reply.result[JKEY_PRINTER_CURRENTSET][JKEY_PRINTER_QUEUE_NAME], name);
  int caches = 0;
  for (const std::string& n : NamesIn(catalog.Vex())) {
    EXPECT_LE(n.size(), 255u) << n;
    if (n.rfind("PRN_", 0) == 0) ++caches;
  }
  EXPECT_EQ(caches, 1);
  // Asked again, the same cache file is found.
  EXPECT_EQ(catalog.Create(catalog.Request(1, reply.result[JKEY_PRINTER_CURRENTSET])).code, 0);
}

}  // namespace
