#include "engine/core/ReplyProtocol.h"

#include <iostream>
#include <new>

#include "engine/core/ErrorDetail.h"
#include "engine/core/JsonKeys.h"
#include "engine/core/JsonParameter.h"

namespace {

std::ostream* g_replyStream = &std::cout;

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string DecodeField(std::string_view field) {
  std::string out;
  out.reserve(field.size());
  for (size_t i = 0; i < field.size(); ++i) {
    char c = field[i];
    unsigned char byte;
    if (c == '+') {
      byte = ' ';
    } else if (c == '%') {
      // Two characters read as hexadecimal, stopping at the first that is
      // not a digit; both are consumed either way.
      // A '%' with fewer than two characters after it gives byte 0.
      unsigned value = 0;
      if (field.size() - i - 1 >= 2) {
        for (size_t k = 1; k <= 2; ++k) {
          int d = HexDigit(field[i + k]);
          if (d < 0) break;
          value = value * 16 + static_cast<unsigned>(d);
        }
      }
      i += 2;
      byte = static_cast<unsigned char>(value & 0xff);
    } else {
      byte = static_cast<unsigned char>(c);
    }
    if (byte == 0) break;  // the decoded field ends at its first zero byte
    out.push_back(static_cast<char>(byte));
  }
  return out;
}

std::vector<std::string> SplitRequest(std::string_view token) {
  std::vector<std::string> fields;
  size_t start = 0;
  while (start < token.size()) {
    size_t comma = token.find(',', start);
    if (comma == std::string_view::npos) {
      fields.push_back(DecodeField(token.substr(start)));
      break;
    }
    fields.push_back(DecodeField(token.substr(start, comma - start)));
    start = comma + 1;
  }
  return fields;
}

std::string EncodeReply(std::string_view text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.resize(text.size() * 3);
  char* p = out.data();
  for (unsigned char c : text) {
    *p++ = '%';
    *p++ = kHex[c >> 4];
    *p++ = kHex[c & 15];
  }
  return out;
}

void WriteReply(const std::string& serialized) {
  if (!g_replyStream->good()) return;
  std::string fallback;
  std::string_view text = serialized;
  if (text.empty()) {
    try {
      JsonParameter doc;
      doc.AddNumber(RESULT_KEY, static_cast<double>(ResultReplyFailed));
      fallback = doc.Serialize();
    } catch (const std::bad_alloc&) {
      return;  // no memory even for the short reply: nothing can be said
    }
    text = fallback;
  }
  // Encoded and written in pieces, so that a large reply never exists three
  // times over in memory.
  constexpr size_t kPiece = 64 * 1024;
  std::string encoded;
  for (size_t offset = 0; offset < text.size(); offset += kPiece) {
    encoded = EncodeReply(text.substr(offset, kPiece));
    g_replyStream->write(encoded.data(), static_cast<std::streamsize>(encoded.size()));
  }
  g_replyStream->put('\n');
  g_replyStream->flush();
}

void WriteCodeReply(uint32_t code) {
  JsonParameter doc;
  doc.AddNumber(RESULT_KEY, static_cast<double>(code));
  WriteReply(doc.Serialize());
}

bool ReplyStreamFailed() { return !g_replyStream->good(); }

void SetReplyStream(std::ostream* stream) { g_replyStream = stream ? stream : &std::cout; }
