// Reader of the engine's optional resource file: a signed header and a
// chain of data blocks whose entries adjust the correction amounts of each
// scene class.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace qen {

inline constexpr int kSceneClassCount = 6;
inline constexpr int kAdjustmentBytes = 22;
inline constexpr std::size_t kResourceHeaderSize = 96;
inline constexpr uint16_t kResourceBlockTag = 0x4103;
inline constexpr std::size_t kResourceEntrySize = 12;
inline constexpr char kResourceSignature[] = "CorvaneQenResource1";

// One 22-byte adjustment record: byte 0 presence (0 = none, 1 or 2), bytes
// 1..21 signed offsets added to correction amounts.
using AdjustmentRecord = std::array<int8_t, kAdjustmentBytes>;

struct ResourceAdjustments {
  std::array<AdjustmentRecord, kSceneClassCount> records{};
  bool usable = false;  // false: the file is ignored
};

// Parses a whole resource file. Blocks whose identifier equals the selector
// contribute; a file with a wrong signature, an old version, a foreign block
// tag or a broken chain (truncated, outside the file, looping) is ignored:
// the result is then unusable with every record absent. Never reads outside
// [data, data + size).
ResourceAdjustments ParseResource(const uint8_t* data, std::size_t size, uint32_t selector);

}  // namespace qen
