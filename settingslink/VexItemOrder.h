// Which extension item writes each item of the settings block, in the order
// a driver applies them: a paper source before its sizes, a size before its
// inks, an ink before its media, a media before its qualities. Shared by the
// settings module (its settings block and presets) and the engine (writing
// through the extension table), so both sides of the boundary agree on one
// order. Header-only: the module includes it without linking the bridge.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "settingslink/VexTypes.h"

struct VexItemPair {
  int settingsItem;  // VexItem
  int32_t extItem;   // VexExtItem
};

inline constexpr VexItemPair kVexItemApplyOrder[] = {
    {VexItem::kPaperSource, VexExtItem::kPaperSource},
    {VexItem::kBorderless, VexExtItem::kBorderless},
    {VexItem::kPaperSize, VexExtItem::kPaperSize},
    {VexItem::kExpansion, VexExtItem::kExpansion},
    {VexItem::kInk, VexExtItem::kInk},
    {VexItem::kMedia, VexExtItem::kMedia},
    {VexItem::kQuality, VexExtItem::kQuality},
    {VexItem::kColorVariant, VexExtItem::kColorVariant},
    {VexItem::kPrintDirection, VexExtItem::kPrintDirection},
    {VexItem::kRollMode, VexExtItem::kRollMode},
};

// The selections a print dialog makes, the first eight of the order (paper
// source to colour variant): the items the engine writes one by one through
// the extension table. Print direction and roll mode it only reads.
inline constexpr std::size_t kVexSelectionItemCount = 8;
inline constexpr std::span<const VexItemPair> VexSelectionItems() {
  return std::span<const VexItemPair>(kVexItemApplyOrder).first(kVexSelectionItemCount);
}

// The settings block item an extension item reads into; -1 for an extension
// item without one.
inline constexpr int VexSettingsItemOf(int32_t extItem) {
  for (const VexItemPair& pair : kVexItemApplyOrder) {
    if (pair.extItem == extItem) return pair.settingsItem;
  }
  return -1;
}

static_assert(kVexItemApplyOrder[kVexSelectionItemCount - 1].settingsItem ==
              VexItem::kColorVariant);
static_assert(VexSettingsItemOf(VexExtItem::kOvercoat) == -1);
