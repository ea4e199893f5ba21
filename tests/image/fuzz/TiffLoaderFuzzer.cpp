// Open, validate, describe (with EXIF) and decode arbitrary bytes as a TIFF.
#include "engine/image/TiffLoader.h"
#include "tests/image/fuzz/LoaderFuzzTarget.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TiffLoader loader;
  loaderfuzz::Run(loader, ".tif", data, size);
  return 0;
}
