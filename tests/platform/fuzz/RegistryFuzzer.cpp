// Any registry file content gives a usable store.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/registry/RegistryStore.h"

// Arbitrary bytes must not crash parsing or any query. Results are discarded because only crashes
// or sanitizer reports fail the run.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const platform::RegistryStore store = platform::RegistryStore::FromText(text);
  store.HasKey("HKLM\\SOFTWARE");
  store.QueryString("HKLM\\SOFTWARE\\Corvane Software\\Quillot", "AppPath");
  // Walks two levels of subkeys, building each child path from a name the store returned.
  for (const auto& name : store.SubKeys("HKCR")) store.SubKeys("HKCR\\" + name);
  return 0;
}
