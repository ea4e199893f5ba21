// Turns a queue or printer name into one safe file-name component: '%',
// '/', '\\', control characters and a leading '.' become %XX (upper-case
// hex); every other byte, UTF-8 included, stays as it is, so ordinary names
// are unchanged.
#pragma once

#include <string>
#include <string_view>

namespace platform {

std::string EncodeFileNamePart(std::string_view name);

}  // namespace platform
