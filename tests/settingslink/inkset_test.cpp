// The ink-set number read through the module's CVDM_ exports, as the
// catalogue reads it for each printer of the list.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "settingslink/CVexLink.h"
#include "settingslink/VexInkSet.h"
#include "settingslink/VexText.h"
#include "tests/settingslink/DriverTestEnv.h"
#include "tests/support/StderrCapture.h"

namespace {

using testsupport::ScopedEnv;

// Whether the module file is mapped into this process.
bool IsLoaded(const std::string& module) {
  void* handle = dlopen(module.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (!handle) return false;
  dlclose(handle);
  return true;
}

// The desktop model as "Test Ink", failing the given CVDM_ call with `code`.
std::string FailingDesktopModel(const testsupport::TempDir& dir, const std::string& call,
                                int code) {
  std::ifstream in(drivertest::BuiltModelDir() + "/px820.json");
  nlohmann::json model = nlohmann::json::parse(in);
  model["drivers"] = {"Test Ink"};
  model["fail"] = {{call, code}};
  const std::string path = dir.file("testink.json");
  testsupport::WriteFile(path, model.dump());
  return path;
}

TEST(InkSet, ReadsEachModelsNumber) {
  ScopedEnv env("QUILLOT_DRIVER_DIR", drivertest::BuiltDriverDir());
  EXPECT_EQ(VexReadInkSet(drivertest::kDesktop, "usb://desktop"), 3);
  EXPECT_EQ(VexReadInkSet(drivertest::kLargeFormat, ""), 7);
  EXPECT_EQ(VexReadInkSet(drivertest::kOlder, "file:"), 1);
  EXPECT_EQ(VexReadInkSet("No Such Printer", "file:"), 0);
}

// A model whose ink set is 3 reads 0 when either call fails: the number is
// never taken from a block the module did not fill.
TEST(InkSet, FailedCallReadsZero) {
  for (const char* call : {"CVDM_Open", "CVDM_GetData"}) {
    SCOPED_TRACE(call);
    testsupport::TempDir models;
    drivertest::PrivateDriverDir dir({FailingDesktopModel(models, call, 33)});
    ScopedEnv env("QUILLOT_DRIVER_DIR", dir.path());
    EXPECT_EQ(VexReadInkSet("Test Ink", "file:"), 0);
  }
}

// The module is held for the read only, and shared with a link that has
// it loaded: the link keeps working and is the last to release it.
TEST(InkSet, ModuleHeldForTheReadOnly) {
  drivertest::PrivateDriverDir dir({drivertest::BuiltModelDir() + "/px820.json"});
  ScopedEnv env("QUILLOT_DRIVER_DIR", dir.path());
  const std::string module = dir.path() + "/3/" + kVexModuleFileName;
  EXPECT_EQ(VexReadInkSet(drivertest::kDesktop, "usb://desktop"), 3);
  EXPECT_FALSE(IsLoaded(module)) << "still mapped after the read";
  {
    CVexPresetLink link(kVexSdkVersion);
    VEX_PRINTERTYPEW type{};
    char16_t name[kVexPrinterNameChars] = {};
    vextext::CopyToBuffer(vextext::ToUtf16(drivertest::kDesktop), name, kVexPrinterNameChars);
    ASSERT_EQ(link.VEX_PrinterSpecifies(&type, name), 0);
    EXPECT_EQ(VexReadInkSet(drivertest::kDesktop, "usb://desktop"), 3);
    EXPECT_TRUE(IsLoaded(module));
    VEX_PRINTINGINFW info{};
    EXPECT_EQ(link.VEX_GetPrintingInfo(&info), 0) << "the read unloaded the link's module";
  }
  EXPECT_FALSE(IsLoaded(module));
}

// A module file the loader refuses, or no module at all: no ink set, and the
// loader's reason on standard error only with QUILLOT_LOG=1.
TEST(InkSet, LoaderMessageLoggedOnlyWhenAsked) {
  testsupport::TempDir dir;
  std::filesystem::create_directories(dir.file("bad/3"));
  const std::string bad = dir.file("bad/3/") + kVexModuleFileName;
  testsupport::WriteFile(bad, "not a shared object\n");
  const std::string missing = dir.file("none/3/") + kVexModuleFileName;
  for (const std::string& module : {bad, missing}) {
    for (const char* setting : {"", "1"}) {
      SCOPED_TRACE(module + " QUILLOT_LOG=" + setting);
      ScopedEnv driverDir("QUILLOT_DRIVER_DIR", module.substr(0, module.rfind("/3/")));
      ScopedEnv log("QUILLOT_LOG", setting);
      testsupport::StderrCapture capture(dir.file("stderr"));
      EXPECT_EQ(VexReadInkSet("Studio", "usb://studio"), 0);
      const std::string text = capture.Text();
      EXPECT_EQ(text.empty(), *setting == '\0') << text;
      if (*setting != '\0') {
        EXPECT_EQ(text.rfind("quillot: dl: " + module + ": ", 0), 0u) << text;
      }
    }
  }
}

}  // namespace
