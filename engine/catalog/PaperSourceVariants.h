// Paper sources of a media cache. A display source (the one the print
// dialog lists) may stand for driver sources of its own: a borderless
// variant, and for sources with several options an expanded variant and an
// expanded borderless one, recorded under PaperSourceInfo. An expanded
// variant is numbered 32768 above the source it is the variant of.
//
// A packed source above 65535 carries the paper source in its upper part
// (value / 65536) and a feed source in its low 16 bits; a value up to 65535
// is a plain source with no feed source.
#pragma once

#include <cstdint>

#include <nlohmann/json.hpp>

inline constexpr int32_t kExpandedSourceOffset = 32768;

struct SourceVariants {
  int32_t display = -1, borderless = -1, expand = -1, expandBorderless = -1;
  bool known = false;  // the source has an entry under PaperSourceInfo
};

// The variants PaperSourceInfo records for source; all -1 when it records
// none.
SourceVariants VariantsOf(const nlohmann::json& paperSourceInfo, int32_t source);
// Index of source in a size's SupportPaperSources; -1 when not offered.
int OfferedIndex(const nlohmann::json& offered, int32_t source);

// The paper source of a packed value.
int32_t PackedPaperSource(int64_t packed);
// The feed source of a packed value; -1 for a plain source.
int32_t PackedFeedSource(int64_t packed);
// source with feed packed in; the plain source when feed is -1.
int64_t PackSource(int32_t source, int32_t feed);
