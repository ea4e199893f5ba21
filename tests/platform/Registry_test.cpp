/*
 * Tests a JSON-backed store of registry-style keys: each top-level member names a full key path,
 * and its object holds that key's values. Lookups ignore case, accept long or short root names and
 * ignore a trailing backslash. Ancestors of listed keys count as keys, and subkeys are listed in
 * case-insensitive order. Bad files give an empty store, and the default file path is chosen from
 * environment variables.
 */
#include "platform/registry/RegistryStore.h"

#include <gtest/gtest.h>

#include "tests/support/TestSupport.h"

using platform::RegistryStore;
using testsupport::ScopedEnv;
using testsupport::TempDir;

namespace {

// Only HKLM and HKCR roots are looked up here, so the HKCU entry is never found, and an entry
// whose value is not an object is no key.
const char kStore[] = R"({
  "HKLM\\SOFTWARE\\Corvane Software\\Quillot": {"AppPath": "/opt/quillot/Quillot", "Build": 12},
  "HKEY_CLASSES_ROOT\\CLSID\\{X}\\Instance\\Zeta": {"CLSID": "z"},
  "HKCR\\CLSID\\{X}\\Instance\\alpha\\Deeper": {"CLSID": "a"},
  "HKCR\\clsid\\{x}\\instance\\Beta": {},
  "HKCR\\CLSID\\{X}\\Instance\\alpha": {"Other": "b"},
  "HKCU\\Ignored": {"A": "b"},
  "HKCR\\NotAnObject": "text"
})";

TEST(RegistryStoreTest, LooksUpKeysAndValuesIgnoringCase) {
  const RegistryStore store = RegistryStore::FromText(kStore);
  EXPECT_EQ(store.QueryString("HKLM\\SOFTWARE\\Corvane Software\\Quillot", "AppPath"),
            "/opt/quillot/Quillot");
  // The long root name matches HKLM, letters match regardless of case, and the trailing backslash
  // is ignored.
  EXPECT_EQ(
      store.QueryString("hkey_local_machine\\software\\corvane software\\quillot\\", "APPPATH"),
      "/opt/quillot/Quillot");
  // Only string values are returned, so the numeric Build gives nullopt.
  EXPECT_EQ(store.QueryString("HKLM\\SOFTWARE\\Corvane Software\\Quillot", "Build"),
            std::nullopt);  // not a string
  EXPECT_EQ(store.QueryString("HKLM\\SOFTWARE\\Corvane Software\\Quillot", "Missing"),
            std::nullopt);
  // A parent key exists but holds no values of its own.
  EXPECT_EQ(store.QueryString("HKLM\\SOFTWARE\\Corvane Software", "AppPath"), std::nullopt);
  EXPECT_EQ(store.QueryString("HKCU\\Ignored", "A"), std::nullopt);  // unknown root
}

TEST(RegistryStoreTest, ParentKeysExistAndSubkeysAreEnumeratedInOrder) {
  const RegistryStore store = RegistryStore::FromText(kStore);
  EXPECT_TRUE(store.HasKey("HKLM\\SOFTWARE"));
  EXPECT_TRUE(store.HasKey("HKCR\\CLSID\\{X}\\Instance"));
  EXPECT_FALSE(store.HasKey("HKCR\\CLSID\\{X}\\Inst"));  // a prefix of a name is no key
  EXPECT_FALSE(store.HasKey("HKCR\\NotAnObject"));
  EXPECT_FALSE(store.HasKey(""));
  // Beta comes from a differently cased path yet lands under the same parent. "alpha" appears once
  // although it is both a listed key and the parent of Deeper. The order alpha, Beta, Zeta ignores
  // case.
  EXPECT_EQ(store.SubKeys("HKCR\\CLSID\\{X}\\Instance"),
            (std::vector<std::string>{"alpha", "Beta", "Zeta"}));
  EXPECT_EQ(store.SubKeys("HKCR\\CLSID\\{X}\\Instance\\alpha"),
            (std::vector<std::string>{"Deeper"}));
  EXPECT_TRUE(store.SubKeys("HKLM\\SOFTWARE\\Corvane Software\\Quillot").empty());
}

TEST(RegistryStoreTest, BadFilesGiveAnEmptyStore) {
  TempDir dir;
  const struct {
    const char* name;
    const char* content;
  } cases[] = {{"empty.json", ""},
               {"invalid.json", "{\"HKLM\\\\A\": {"},
               {"array.json", "[1,2]"},
               {"binary.json", "\xff\xfe\x00\x01"}};
  for (const auto& c : cases) {
    testsupport::WriteFile(dir.file(c.name), c.content);
    const RegistryStore store = RegistryStore::LoadFile(dir.file(c.name));
    EXPECT_FALSE(store.HasKey("HKLM\\A")) << c.name;
  }
  EXPECT_FALSE(RegistryStore::LoadFile(dir.file("missing.json")).HasKey("HKLM"));
  // A folder path also gives an empty store.
  EXPECT_FALSE(RegistryStore::LoadFile(dir.path()).HasKey("HKLM"));  // a folder
}

TEST(RegistryStoreTest, DefaultPathPrecedence) {
  TempDir dir;
  ScopedEnv home("HOME", dir.path());
  {
    ScopedEnv explicitPath("QUILLOT_REGISTRY", "/x/reg.json");
    ScopedEnv config("XDG_CONFIG_HOME", "/cfg");
    // The explicit path variable wins over XDG_CONFIG_HOME.
    EXPECT_EQ(RegistryStore::DefaultPath(), "/x/reg.json");
  }
  ScopedEnv noExplicit("QUILLOT_REGISTRY", "");
  {
    ScopedEnv config("XDG_CONFIG_HOME", "/cfg");
    EXPECT_EQ(RegistryStore::DefaultPath(), "/cfg/quillot/registry.json");
  }
  ScopedEnv noConfig("XDG_CONFIG_HOME", "");
  // With both variables empty, the path falls back to HOME plus /.config and a fixed file under
  // it.
  EXPECT_EQ(RegistryStore::DefaultPath(), dir.path() + "/.config/quillot/registry.json");

  testsupport::WriteFile(dir.path() + "/.config", "");  // no folder there: still no crash
  // .config is a regular file here, and LoadDefault still returns an empty store.
  EXPECT_FALSE(RegistryStore::LoadDefault().HasKey("HKLM"));
}

}  // namespace
