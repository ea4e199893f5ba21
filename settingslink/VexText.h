// UTF-8 <-> UTF-16 conversion for the wide-character buffers of the driver
// settings records. Invalid input is replaced by U+FFFD, never rejected.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/text/Utf.h"

namespace vextext {

inline std::u16string ToUtf16(std::string_view text) { return platform::Utf8ToUtf16(text); }

inline std::string ToUtf8(std::u16string_view text) { return platform::Utf16ToUtf8(text); }

// Length of a zero-terminated wide text inside a buffer of `capacity` chars.
inline std::size_t BoundedLength(const char16_t* text, std::size_t capacity) {
  std::size_t n = 0;
  while (n < capacity && text[n] != 0) ++n;
  return n;
}

// Copies text into a fixed buffer of `capacity` chars, cut so that the
// terminating zero always fits and a surrogate pair is never split; the
// rest of the buffer is zeroed.
inline void CopyToBuffer(std::u16string_view text, char16_t* buffer, std::size_t capacity) {
  if (capacity == 0) return;
  std::size_t n = text.size() < capacity - 1 ? text.size() : capacity - 1;
  if (n > 0 && n < text.size() && text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF) --n;
  for (std::size_t i = 0; i < capacity; ++i) buffer[i] = i < n ? text[i] : u'\0';
}

}  // namespace vextext
