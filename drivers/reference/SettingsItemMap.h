// Which extension item writes each item of the settings block, in the order
// a driver applies them (a source before its sizes, an ink before its
// media). Shared by the settings block and the presets.
#pragma once

#include <cstdint>
#include <utility>

#include "settingslink/VexTypes.h"

namespace refdriver {

inline constexpr std::pair<int, int32_t> kSettingsToExtension[] = {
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

}  // namespace refdriver
