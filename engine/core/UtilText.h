// UTF-8 <-> UTF-16 conversion. Invalid input sequences become U+FFFD.
#pragma once

#include <string>
#include <string_view>

namespace CVPI {

std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);

}  // namespace CVPI
