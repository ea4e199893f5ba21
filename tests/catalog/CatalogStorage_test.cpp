// Where and when the catalogue keeps its files: the driver-data folder the
// request names, the trust in a cache built under a queue's configuration
// stamp, and a folder that cannot take a write.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <filesystem>
#include <fstream>

#include "tests/catalog/CatalogSession.h"

using catalogtest::CatalogSession;
using json = nlohmann::json;
namespace fs = std::filesystem;

namespace {

std::string Queues(std::initializer_list<json> queues) {
  json list = json::array();
  for (const json& q : queues) list.push_back(q);
  return json{{"queues", list}}.dump();
}
json Queue(const std::string& name, const std::string& driver, bool isDefault = false) {
  return {{"name", name}, {"driver", driver}, {"default", isDefault}};
}
json StampedQueue(const std::string& name, const std::string& driver, int64_t stamp) {
  json q = Queue(name, driver, true);
  q["data"] = {{"CustomCFGTimeStamp", stamp}};
  return q;
}
json ReadJson(const std::string& path) {
  return json::parse(testsupport::ReadFile(path), nullptr, false);
}

constexpr int kUnreadable = 0x100;
constexpr int kDiskSpace = 0x800;

}  // namespace

TEST(CatalogStorage, ACacheStaysCurrentForAnyConfigurationStamp) {
  // A stamp in the future or before 1970 once made every fresh cache stale
  // at once: the queue left the list and printing failed.
  for (const int64_t stamp : {int64_t{4102444800}, int64_t{-3600}, int64_t{0}}) {
    SCOPED_TRACE(stamp);
    CatalogSession s(Queues({StampedQueue("Desk", drivertest::kDesktop, stamp)}));
    ASSERT_EQ(s.Create(s.Request(0, nullptr)).code, 0);
    const std::string cache = s.Vex() + "/PRN_Desk_IK_3.json";
    const std::string built = testsupport::ReadFile(cache);
    const auto time = fs::last_write_time(cache);
    s.Restart();  // a fresh engine trusts the file as a print job does
    auto again = s.Create(s.Request(2, {{JKEY_PRINTER_QUEUE_NAME, "Desk"}}));
    ASSERT_EQ(again.code, 0) << again.reply.dump();
    EXPECT_EQ(testsupport::ReadFile(cache), built);
    EXPECT_EQ(fs::last_write_time(cache), time);
    EXPECT_EQ(ReadJson(s.Vex() + "/PrinterListCache.json").at("PrinterList").size(), 1u);

    // A changed stamp, whichever way it moved, has the cache rebuilt.
    testsupport::WriteFile(s.Folder() + "/queues.json",
                           Queues({StampedQueue("Desk", drivertest::kDesktop, stamp - 1)}));
    ASSERT_EQ(s.Create(s.Request(2, {{JKEY_PRINTER_QUEUE_NAME, "Desk"}})).code, 0);
    EXPECT_EQ(ReadJson(cache).at("CustomCFGTimeStamp"), std::to_string(stamp - 1));
  }
}

TEST(CatalogStorage, ARelativeOrEmptyDataFolderIsRefused) {
  CatalogSession s(Queues({Queue("Desk", drivertest::kDesktop, true)}));
  const fs::path cwd = fs::current_path();
  for (const std::string& folder : {std::string(), std::string("vex"), std::string("./vex")}) {
    SCOPED_TRACE("\"" + folder + "\"");
    json request = s.Request(0, nullptr);
    request[JKEY_PRINTER_VEX_FOLDER] = folder;
    auto r = s.Create(request);
    EXPECT_EQ(r.code, kUnreadable);
    EXPECT_FALSE(r.reply.contains(JKEY_PRINTER_JSON_PATH));

    auto media = s.Call("GetMediaParam", {{JKEY_PRINTER_VEX_FOLDER, folder},
                                          {JKEY_PRINTER_JSON_PATH, s.ResultPath()},
                                          {JKEY_PRINTER_QUEUE_NAME, "Desk"},
                                          {JKEY_PRINTER_MEDIA_ID, 9}});
    EXPECT_EQ(media.code, kUnreadable);

    // A fresh engine has no loaded catalogue to fall back on.
    s.Restart();
    auto print = s.Engine().Call(
        "PrintPage", json{{JKEY_PAGE_JSON_PATH, s.Folder() + "/page.json"},
                          {JKEY_PRINTER_VEX_FOLDER, folder},
                          {JKEY_PRINTER_CURRENTSET, {{JKEY_PRINTER_QUEUE_NAME, "Desk"}}}}
                         .dump());
    ASSERT_TRUE(print);
    auto done = s.Engine().PollUntilDone("ProgressForPrintPage");
    ASSERT_TRUE(done);
    EXPECT_EQ(static_cast<int>(done->GetNumber(RESULT_KEY)), kUnreadable);
  }
  // Nothing landed in the working directory nor in a "vex" below it.
  EXPECT_FALSE(fs::exists(cwd / "PrinterListCache.json"));
  EXPECT_FALSE(fs::exists(cwd / "PRN_Desk_IK_3.json"));
  EXPECT_FALSE(fs::exists(cwd / "vex"));
}

// A tmpfs of a few pages mounted below a test folder (root only), filled to
// the last page on demand.
class FullFolder {
 public:
  explicit FullFolder(const std::string& path) : path_(path) {
    fs::create_directories(path);
    mounted_ =
        ::mount("tmpfs", path.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=256k,mode=0755") == 0;
  }
  ~FullFolder() {
    if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
  }
  bool Mounted() const { return mounted_; }
  // Writes a filler file until the file system refuses more.
  void Fill() {
    std::ofstream out(path_ + "/filler", std::ios::binary);
    const std::string block(1024, 'x');
    while (out.write(block.data(), static_cast<std::streamsize>(block.size())) && out.flush()) {
    }
  }

 private:
  std::string path_;
  bool mounted_ = false;
};

TEST(CatalogStorage, AFullDataFolderKeepsEveryPrinterAndSaysWhy) {
  // The driver-data folder on a small tmpfs with the printer list and one
  // cache in it, then filled up.
  CatalogSession s(Queues(
      {Queue("Desk", drivertest::kDesktop, true), Queue("Plotter", drivertest::kLargeFormat)}));
  const std::string vex = s.Folder() + "/small";
  FullFolder small(vex);
  if (!small.Mounted()) GTEST_SKIP() << "mounting a tmpfs needs root";
  json request = s.Request(0, nullptr);
  request[JKEY_PRINTER_VEX_FOLDER] = vex;
  ASSERT_EQ(s.Create(request).code, 0);
  const std::string listPath = vex + "/PrinterListCache.json";
  const std::string deskCache = vex + "/PRN_Desk_IK_3.json";
  const std::string list = testsupport::ReadFile(listPath);
  const std::string result = testsupport::ReadFile(s.ResultPath());
  small.Fill();

  // Another printer whose cache cannot be stored: the disk-space code, and
  // the printer stays in the cache and in the front end's list.
  json pick = s.Request(1, {{JKEY_PRINTER_QUEUE_NAME, "Plotter"}});
  pick[JKEY_PRINTER_VEX_FOLDER] = vex;
  testsupport::WriteFile(s.ResultPath(), result);
  auto picked = s.Engine().Call("CreatePrintSettingList", pick.dump());
  ASSERT_TRUE(picked);
  auto pickedDone = s.Engine().PollUntilDone("ProgressForPrintSettings");
  ASSERT_TRUE(pickedDone);
  EXPECT_EQ(static_cast<int>(pickedDone->GetNumber(RESULT_KEY)), kDiskSpace);
  EXPECT_EQ(testsupport::ReadFile(listPath), list);
  EXPECT_EQ(ReadJson(s.ResultPath()).at(JKEY_PRINTER_PRINTER_LIST).size(), 2u);

  // A full refresh after the queue's configuration changed: the stale cache
  // cannot be rebuilt; list and cache stay as they were.
  const std::string cache = testsupport::ReadFile(deskCache);
  testsupport::WriteFile(s.Folder() + "/queues.json",
                         Queues({StampedQueue("Desk", drivertest::kDesktop, 77),
                                 Queue("Plotter", drivertest::kLargeFormat)}));
  auto refresh = s.Create(request);
  EXPECT_EQ(refresh.code, kDiskSpace);
  EXPECT_EQ(testsupport::ReadFile(listPath), list);
  EXPECT_EQ(testsupport::ReadFile(deskCache), cache);

  // Room again: everything works as before.
  fs::remove(vex + "/filler");
  auto again = s.Create(request);
  EXPECT_EQ(again.code, 0) << again.reply.dump();
  for (const auto& e : fs::directory_iterator(vex))
    EXPECT_NE(e.path().filename().string().rfind(".tmp-", 0), 0u) << e.path();
}
