// File names made from outside input: queue and printer names, document and
// photograph names.
//
// EncodeFileNamePart turns a name into one safe file-name component: '%',
// '/', '\\', control characters and a leading '.' become %XX (upper-case
// hex); every other byte, UTF-8 included, stays as it is, so ordinary names
// are unchanged.
//
// A file system takes names of at most 255 bytes. FitFileName keeps a name
// that fits as it is (files named before keep their names) and shortens one
// that does not with a hash of the whole stem, so that two long names that
// share their beginning still get different files. CutFileNamePart cuts a
// name shown to people (an output document's title) without a hash.
// Neither ever cuts inside a UTF-8 character or inside a %XX escape.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

inline constexpr std::size_t kMaxFileNameBytes = 255;

std::string EncodeFileNamePart(std::string_view name);

// The longest beginning of text of at most maxBytes bytes that ends at a
// character boundary and not inside a %XX escape.
std::string_view CutFileNamePart(std::string_view text, std::size_t maxBytes);

// stem + tail when that has at most maxBytes bytes; otherwise the cut stem,
// "~", the first 16 hex digits of the SHA-256 of the whole stem, and tail.
// Empty when even the tail and the hash do not fit.
std::string FitFileName(std::string_view stem, std::string_view tail,
                        std::size_t maxBytes = kMaxFileNameBytes);

}  // namespace platform
