#include "platform/spooler/FileNameEncoding.h"

#include <cups/cups.h>

namespace platform {
namespace {

constexpr std::size_t kHashDigits = 16;

bool IsContinuationByte(unsigned char c) { return (c & 0xC0) == 0x80; }

// The first kHashDigits hex digits of the SHA-256 of text.
std::string HashDigits(std::string_view text) {
  unsigned char hash[64];
  const ssize_t size = cupsHashData("sha2-256", text.data(), text.size(), hash, sizeof(hash));
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (ssize_t i = 0; i < size && out.size() < kHashDigits; ++i) {
    out += kHex[hash[i] >> 4];
    out += kHex[hash[i] & 15];
  }
  return out.size() == kHashDigits ? out : std::string();
}

}  // namespace

std::string EncodeFileNamePart(std::string_view name) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(name.size());
  for (std::size_t i = 0; i < name.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    const bool encode =
        c < 0x20 || c == 0x7f || c == '/' || c == '\\' || c == '%' || (i == 0 && c == '.');
    if (encode) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string_view CutFileNamePart(std::string_view text, std::size_t maxBytes) {
  if (text.size() <= maxBytes) return text;
  std::size_t end = maxBytes;
  // Back to the start of the character that would be cut.
  while (end > 0 && IsContinuationByte(static_cast<unsigned char>(text[end]))) --end;
  // Not between '%' and its two digits.
  for (std::size_t back = 1; back <= 2 && back <= end; ++back) {
    if (text[end - back] == '%') {
      end -= back;
      break;
    }
  }
  return text.substr(0, end);
}

std::string FitFileName(std::string_view stem, std::string_view tail, std::size_t maxBytes) {
  if (stem.size() + tail.size() <= maxBytes) return std::string(stem) + std::string(tail);
  const std::size_t fixed = 1 + kHashDigits + tail.size();
  if (fixed > maxBytes) return {};
  const std::string digits = HashDigits(stem);
  if (digits.empty()) return {};
  std::string out(CutFileNamePart(stem, maxBytes - fixed));
  out += '~';
  out += digits;
  out += tail;
  return out;
}

}  // namespace platform
