// The ink-set number read straight from the settings module.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>
#include <memory>

#include "settingslink/DriverDirectory.h"
#include "settingslink/VexText.h"
#include "tests/settingslink/DriverTestEnv.h"

namespace {

// Keeps the settings module loaded for the length of one test and unloads it on destruction. The
// handle stays null when dlopen fails, so the tests check it before any dlsym. RTLD_LOCAL keeps
// the module's symbols out of the global namespace.
struct Module {
  explicit Module(const std::string& path) : handle(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {}
  ~Module() {
    if (handle) dlclose(handle);
  }
  void* handle;
};

// 0 when anything fails, as the catalogue reads it.
int32_t ReadInkSet(const Module& m, const std::string& printer, int32_t* code = nullptr) {
  // The three data functions are looked up by name on every call. If any one is missing, the read
  // returns 0 at once and code is left as the caller passed it.
  auto open = reinterpret_cast<CvdmOpenFn>(dlsym(m.handle, "CVDM_Open"));
  auto get = reinterpret_cast<CvdmGetDataFn>(dlsym(m.handle, "CVDM_GetData"));
  auto close = reinterpret_cast<CvdmCloseFn>(dlsym(m.handle, "CVDM_Close"));
  if (!open || !get || !close) return 0;
  // The module takes UTF-16 names. An unknown printer makes open fail, and that failure code is
  // the one reported through code.
  const std::u16string name = vextext::ToUtf16(printer);
  void* handle = nullptr;
  int32_t result = open(name.c_str(), u"file:", 0, 0, &handle);
  int32_t ink = 0;
  if (result == 0) {
    // The block is zeroed before the call, so bytes the module does not write read as 0. The
    // ink-set number is then copied from the four bytes starting at offset 32.
    unsigned char block[56];
    std::memset(block, 0, sizeof(block));
    result = get(handle, kCvdmItemInkSet, block);
    if (result == 0) std::memcpy(&ink, block + 32, sizeof(ink));
  }
  // Close runs whenever open produced a handle, even if get failed, so a failed read does not
  // leave the printer open.
  if (handle) close(handle);
  if (code) *code = result;
  // A nonzero result from either open or get yields 0. The caller tells the two cases apart only
  // through code.
  return result == 0 ? ink : 0;
}

TEST(InkSet, ReadThroughTheModuleDataFunctions) {
  testsupport::ScopedEnv env("QUILLOT_DRIVER_DIR", drivertest::BuiltDriverDir());
  Module m(VexModulePath());
  ASSERT_NE(m.handle, nullptr);
  EXPECT_EQ(ReadInkSet(m, drivertest::kDesktop), 3);
  EXPECT_EQ(ReadInkSet(m, drivertest::kLargeFormat), 7);
  EXPECT_EQ(ReadInkSet(m, drivertest::kOlder), 1);
  int32_t code = 0;
  EXPECT_EQ(ReadInkSet(m, "No Such Printer", &code), 0);
  EXPECT_EQ(code, VexResult::kUnsupportedPrinter);

  // These lookups bypass ReadInkSet so the test can ask for an item id the module does not know
  // and see kNoSuchItem instead of a value.
  auto get = reinterpret_cast<CvdmGetDataFn>(dlsym(m.handle, "CVDM_GetData"));
  auto open = reinterpret_cast<CvdmOpenFn>(dlsym(m.handle, "CVDM_Open"));
  auto close = reinterpret_cast<CvdmCloseFn>(dlsym(m.handle, "CVDM_Close"));
  void* handle = nullptr;
  // Here the location argument is an empty string rather than file:, and open still succeeds.
  ASSERT_EQ(open(u"Pellion DX-110", u"", 0, 0, &handle), 0);
  unsigned char block[56] = {};
  EXPECT_EQ(get(handle, 218, block), VexResult::kNoSuchItem);
  close(handle);
}

TEST(InkSet, InjectedFailureReadsZero) {
  // The private directory holds only the faulty fixture, and the module is loaded from the
  // subdirectory 3 under it. That fixture makes the ink-set read fail with code 33, which
  // ReadInkSet turns into 0.
  drivertest::PrivateDriverDir dir({drivertest::FixtureDir() + "/faulty.json"});
  Module m(dir.path() + "/3/" + kVexModuleFileName);
  ASSERT_NE(m.handle, nullptr);
  int32_t code = 0;
  EXPECT_EQ(ReadInkSet(m, "Test Faulty", &code), 0);
  EXPECT_EQ(code, 33);
}

}  // namespace
