// File-name suffixes of the image formats the system codec library can load.
#pragma once

#include <string>
#include <vector>

namespace platform {

// One entry per file loader of the codec library, holding its suffixes
// without dots, in the library's order (e.g. {"jpg", "jpeg", "jpe"}).
// False when the library cannot be initialised.
bool LoaderSuffixGroups(std::vector<std::vector<std::string>>& groups);

}  // namespace platform
