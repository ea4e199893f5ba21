// Builds engine resource files for the tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace enhancetest {

// One 12-byte record in a block: sceneClass at offset 0, field at 2 and value at 4, with bytes 8
// to 11 left zero.
struct ResourceEntry {
  uint16_t sceneClass;
  uint16_t field;
  int32_t value;
};

// identifier is written at block offset 10 and tag at offset 2; the entry count at offset 0 is
// taken from entries.size().
struct ResourceBlock {
  uint32_t identifier = 255;
  std::vector<ResourceEntry> entries;
  uint16_t tag = 0x4103;
};

// Writes little-endian into bytes that already exist: s[] never grows the string, so it must reach
// at + 1 here and at + 3 in Put32.
inline void Put16(std::string& s, size_t at, uint16_t v) {
  s[at] = static_cast<char>(v & 0xFF);
  s[at + 1] = static_cast<char>(v >> 8);
}
inline void Put32(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i)
    s[at + static_cast<size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Header, then the blocks chained in order.
inline std::string BuildResource(const std::vector<ResourceBlock>& blocks,
                                 const char* version = "0210") {
  // Fixed 96-byte header; the total size at 32 and the first block's offset at 92 can only be
  // filled in after every block is appended.
  std::string s(96, '\0');
  std::memcpy(s.data(), "CorvaneQenResource1", 19);
  std::memcpy(s.data() + 20, version, 4);
  std::memcpy(s.data() + 36, "test resource", 13);
  std::vector<size_t> starts;
  for (const auto& b : blocks) {
    const size_t at = s.size();
    starts.push_back(at);
    // Each block is a 14-byte head, 12 bytes per entry and a 4-byte next offset; e.g. a first
    // block of two entries spans 96 to 138.
    s.resize(at + 14 + b.entries.size() * 12 + 4, '\0');
    Put16(s, at, static_cast<uint16_t>(b.entries.size()));
    Put16(s, at + 2, b.tag);
    Put32(s, at + 10, b.identifier);
    for (size_t i = 0; i < b.entries.size(); ++i) {
      const size_t e = at + 14 + i * 12;
      Put16(s, e, b.entries[i].sceneClass);
      Put16(s, e + 2, b.entries[i].field);
      // A negative value is stored as its two's-complement bits, so -1 becomes FF FF FF FF.
      Put32(s, e + 4, static_cast<uint32_t>(b.entries[i].value));
    }
  }
  // Chain: offset 92 holds the first block's start, or 0 with no blocks; each block's trailing
  // word holds the next start, and the last one stays 0.
  Put32(s, 92, starts.empty() ? 0 : static_cast<uint32_t>(starts[0]));
  for (size_t i = 0; i + 1 < starts.size(); ++i) {
    Put32(s, starts[i] + 14 + blocks[i].entries.size() * 12, static_cast<uint32_t>(starts[i + 1]));
  }
  // Total length written last, 138 in the one-block example.
  Put32(s, 32, static_cast<uint32_t>(s.size()));
  return s;
}

}  // namespace enhancetest
