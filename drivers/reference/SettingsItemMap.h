// Which extension item writes each item of the settings block, in the order
// a driver applies them (a source before its sizes, an ink before its
// media). Shared by the settings block and the presets.
#pragma once

#include <cstdint>
#include <utility>

#include "drivers/reference/DriverInstance.h"
#include "settingslink/VexTypes.h"

namespace refdriver {

inline constexpr std::pair<int, int32_t> kSettingsToExtension[] = {
    {VexItem::kPaperSource, ExtItem::kPaperSource},
    {VexItem::kBorderless, ExtItem::kBorderless},
    {VexItem::kPaperSize, ExtItem::kPaperSize},
    {VexItem::kExpansion, ExtItem::kExpansion},
    {VexItem::kInk, ExtItem::kInk},
    {VexItem::kMedia, ExtItem::kMedia},
    {VexItem::kQuality, ExtItem::kQuality},
    {VexItem::kColorVariant, ExtItem::kColorVariant},
    {VexItem::kPrintDirection, ExtItem::kPrintDirection},
    {VexItem::kRollMode, ExtItem::kRollMode},
};

}  // namespace refdriver
