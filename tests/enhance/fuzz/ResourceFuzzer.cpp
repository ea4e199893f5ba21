// Feeds arbitrary bytes to the resource-file reader with a few selectors.
#include <cstddef>
#include <cstdint>

#include "engine/enhance/QENResource.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (uint32_t selector : {0u, 255u, 0xFFFFFFFFu}) {
    const qen::ResourceAdjustments r = qen::ParseResource(data, size, selector);
    if (!r.usable) {
      for (const auto& rec : r.records) {
        if (rec[0] != 0) __builtin_trap();
      }
    }
  }
  return 0;
}
