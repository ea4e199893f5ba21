// File-name suffixes of the image formats the system codec library can load.
#pragma once

#include <string>
#include <vector>

namespace platform {

// One entry per file loader of the codec library, holding its suffixes
// without dots, lower case, in the library's order (e.g. {"jpg", "jpeg",
// "jpe"}). Each suffix appears once, with the first loader that lists it;
// untrusted loaders and formats that are not photographs are left out. The
// BMP and ICO decoder's groups follow when its loaders are installed.
// False when the library cannot be initialised.
bool LoaderSuffixGroups(std::vector<std::vector<std::string>>& groups);

}  // namespace platform
