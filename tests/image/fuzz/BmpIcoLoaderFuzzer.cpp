// Open, validate, describe and decode arbitrary bytes as a BMP or icon file
// through the system loader, which hands both formats to their own decoder.
// Inputs of other formats are skipped: the codec library's loaders are not
// this target's.
#include "engine/image/OSDependImageLoader.h"
#include "tests/image/fuzz/LoaderFuzzTarget.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const bool bmp = size >= 2 && data[0] == 'B' && data[1] == 'M';
  const bool ico =
      size >= 4 && data[0] == 0 && data[1] == 0 && (data[2] == 1 || data[2] == 2) && data[3] == 0;
  if (!bmp && !ico) return 0;
  OSDependImageLoader loader;
  loaderfuzz::Run(loader, bmp ? ".bmp" : ".ico", data, size);
  return 0;
}
