// Request splitting, field decoding and document parsing on arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/core/JsonParameter.h"
#include "engine/core/ReplyProtocol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto fields = SplitRequest(text);
  JsonParameter doc;
  if (fields.size() > 1) doc.Parse(fields[1]);
  JsonParameter raw;
  if (raw.Parse(text) == 0) {
    std::string once = raw.Serialize();
    JsonParameter again;
    // What the engine writes it must read back to the same text.
    if (again.Parse(once) != 0 || again.Serialize() != once) __builtin_trap();
  }
  EncodeReply(doc.Serialize());
  return 0;
}
