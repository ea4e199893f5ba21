// Feeds arbitrary bytes to the description and colorant readers.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/color/ICMProfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ICMProfile icm;
  std::string description;
  ProfilePrimaries primaries;
  icm.GetProfileDescriptionFromMemory(data, size, description);
  icm.GetProfilePrimariesFromMemory(data, size, primaries);
  return 0;
}
