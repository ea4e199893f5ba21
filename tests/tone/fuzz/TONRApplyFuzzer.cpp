// Feeds arbitrary request documents and image sizes to ApplyTONR: whatever
// the document says, nothing outside the buffer may be touched.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/core/JsonParameter.h"
#include "engine/tone/TONRApply.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const int32_t width = data[0] % 17;
  const int32_t height = data[1] % 17;
  JsonParameter doc;
  if (doc.Parse(std::string_view(reinterpret_cast<const char*>(data + 2), size - 2)) != 0) return 0;
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4, 128);
  ApplyTONR(doc, TONRImageView{pixels.empty() ? nullptr : pixels.data(), pixels.size(), width,
                               height, true});
  return 0;
}
