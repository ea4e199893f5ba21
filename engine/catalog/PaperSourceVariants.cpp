/*
 * Reads the borderless and expanded variants recorded for a paper source, and packs a paper source
 * and a feed source into one 64-bit value or unpacks them.
 */
#include "engine/catalog/PaperSourceVariants.h"

#include "engine/catalog/CacheValues.h"
#include "engine/catalog/CatalogUnits.h"

using cachevalues::IdOf;
using cachevalues::Member;
using cachevalues::Text;
using catalogunits::IdText;

SourceVariants VariantsOf(const nlohmann::json& paperSourceInfo, int32_t source) {
  SourceVariants v;
  const nlohmann::json& entry = Member(paperSourceInfo, IdText(source).c_str());
  const nlohmann::json& info = Member(entry, "DisplayPaperSourceInfo");
  // With no DisplayPaperSourceInfo object, the defaults come back: every id -1 and known false.
  if (!info.is_object()) return v;
  v.known = true;
  v.display = IdOf(info, "DisplayPaperSource");
  v.borderless = IdOf(info, "BorderlessPaperSource");
  v.expand = IdOf(info, "ExpandPaperSource");
  v.expandBorderless = IdOf(info, "ExpandBorderlessPaperSource");
  return v;
}

int OfferedIndex(const nlohmann::json& offered, int32_t source) {
  if (!offered.is_array()) return -1;
  for (std::size_t i = 0; i < offered.size(); ++i)
    if (Text(Member(offered[i], "PaperSourceID")) == IdText(source)) return static_cast<int>(i);
  return -1;
}

// Example: 3 * 65536 + 5 = 196613 unpacks to source 3 and feed 5, while 7 stays source 7 with feed
// -1.
int32_t PackedPaperSource(int64_t packed) {
  return static_cast<int32_t>(packed > 65535 ? packed / 65536 : packed);
}

int32_t PackedFeedSource(int64_t packed) {
  return packed > 65535 ? static_cast<int32_t>(packed % 65536) : -1;
}

// Round-trips with the two unpackers when source is at least 1 and feed lies in 0..65535.
int64_t PackSource(int32_t source, int32_t feed) {
  return feed == -1 ? source : static_cast<int64_t>(source) * 65536 + feed;
}
