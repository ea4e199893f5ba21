// Free space of the volume that holds a folder.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// Bytes available to an unprivileged caller on the volume of folder
// (f_bavail x f_frsize). False when the folder cannot be queried.
bool AvailableDiskBytes(const std::string& folder, uint64_t& bytes);

}  // namespace platform
