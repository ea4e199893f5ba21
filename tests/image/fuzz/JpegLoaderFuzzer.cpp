// Open, validate, describe (with EXIF) and decode arbitrary bytes as a JPEG.
#include "engine/image/JpegLoader.h"
#include "tests/image/fuzz/LoaderFuzzTarget.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  JpegLoader loader;
  loaderfuzz::Run(loader, ".jpg", data, size);
  return 0;
}
