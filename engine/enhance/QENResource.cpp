/*
 * Parses the resource file into per-scene-class adjustment records. It checks the signature, a
 * four-digit decimal version and the declared size, then walks the linked chain of blocks from the
 * header's first offset. Each block is bounds-checked against the declared size, and a repeated
 * offset rejects the file. Entries of matching blocks are applied in chain order, so a later entry
 * for the same field overwrites an earlier one.
 */
#include "engine/enhance/QENResource.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

namespace qen {

namespace {

// These are little-endian reads; callers check the bounds before using them.
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t U32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Block layout: count (2), tag (2), 2 + 4 further bytes, identifier (4),
// entries (12 each), next offset (4).
constexpr std::size_t kBlockHeader = 14;
constexpr std::size_t kBlockTrailer = 4;

// Entry layout: scene class (u16), field 0..21 (u16), value (i32), reserved (4).
void ApplyEntry(const uint8_t* e, ResourceAdjustments& out) {
  const uint16_t sceneClass = U16(e);
  const uint16_t field = U16(e + 2);
  const int32_t value = static_cast<int32_t>(U32(e + 4));
  // An entry naming an unknown scene class or a field past the record is skipped without failing
  // the file.
  if (sceneClass >= kSceneClassCount || field >= kAdjustmentBytes) return;
  AdjustmentRecord& rec = out.records[sceneClass];
  if (field == 0) {
    // Field 0 accepts only the presence values 1 or 2; any other value leaves it as it was.
    if (value == 1 || value == 2) rec[0] = static_cast<int8_t>(value);
    return;
  }
  // Values outside int8 saturate, so 300 stores 127. Setting any offset also marks the record
  // present.
  rec[field] = static_cast<int8_t>(std::clamp(value, -128, 127));
  if (rec[0] == 0) rec[0] = 1;
}

}  // namespace

ResourceAdjustments ParseResource(const uint8_t* data, std::size_t size, uint32_t selector) {
  ResourceAdjustments none;
  if (data == nullptr || size < kResourceHeaderSize) return none;
  if (std::memcmp(data, kResourceSignature, sizeof(kResourceSignature)) != 0) return none;
  int version = 0;
  for (int i = 0; i < 4; ++i) {
    const uint8_t ch = data[20 + i];
    if (ch < '0' || ch > '9') return none;
    version = version * 10 + (ch - '0');
  }
  // Bytes 20..23 must be decimal digits, so "0201" reads as 201; anything below 200 rejects the
  // file.
  if (version < 200) return none;
  // The declared size bounds the data; a file shorter than it is truncated.
  const uint32_t declared = U32(data + 32);
  if (declared < kResourceHeaderSize || declared > size) return none;
  const std::size_t limit = declared;

  ResourceAdjustments out;
  out.usable = true;
  std::unordered_set<uint32_t> visited;
  // The first block's offset sits at byte 92. Zero means an empty chain, which gives a usable
  // result with no records.
  uint32_t offset = U32(data + 92);
  while (offset != 0) {
    // The order of the tests keeps the subtraction from wrapping, because offset <= limit holds
    // before limit - offset is taken.
    if (offset < kResourceHeaderSize || offset > limit ||
        limit - offset < kBlockHeader + kBlockTrailer) {
      return none;
    }
    if (!visited.insert(offset).second) return none;  // the chain loops
    const uint8_t* b = data + offset;
    const std::size_t count = U16(b);
    if (U16(b + 2) != kResourceBlockTag) return none;
    const uint32_t identifier = U32(b + 10);
    const std::size_t body = count * kResourceEntrySize;
    // This subtraction cannot wrap, since the check above already left room for the header and
    // trailer.
    if (limit - offset - kBlockHeader - kBlockTrailer < body) return none;
    if (identifier == selector) {
      for (std::size_t i = 0; i < count; ++i)
        ApplyEntry(b + kBlockHeader + i * kResourceEntrySize, out);
    }
    // The next offset follows the entries. Blocks with a different identifier are still walked so
    // the rest of the chain is reached.
    offset = U32(b + kBlockHeader + body);
  }
  return out;
}

}  // namespace qen
