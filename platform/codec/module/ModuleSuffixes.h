// Inside the codec module: the suffix groups of the codec library's file
// loaders, the work behind platform::LoaderSuffixGroups (see
// platform/codec/CodecSuffixes.h for what the groups hold).
#pragma once

#include <string>
#include <vector>

namespace platform {

// False when the library cannot be initialised.
bool ModuleSuffixGroups(std::vector<std::vector<std::string>>& groups);

}  // namespace platform
