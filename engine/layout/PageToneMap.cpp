/*
 * Builds the per-pixel gray or toned map of a page and applies it in place to 8- or 16-bit R, G, B
 * samples. ForPage chooses the kind from the colour type. Toned runs ApplyTONR once over a
 * 256-level gray ramp and keeps the result as a table. Map then costs, per pixel, one gray level
 * and either a lookup (8 bits) or an interpolation between two neighbouring entries (16 bits).
 */
#include "engine/layout/PageToneMap.h"

#include <cstring>
#include <memory>

#include "engine/color/ColorSettings.h"
#include "engine/core/JsonKeys.h"
#include "engine/core/JsonParameter.h"
#include "engine/image/ImageRep.h"
#include "engine/tone/TONRApply.h"

namespace {

// The monochrome settings as the page document holds them, so that the
// table is filled by the very function the thumbnail uses.
JsonParameter SettingsDocument(const TONRParameters& p) {
  // Wraps the settings in a value under JKEY_TONR_VALUE, the shape ApplyTONR reads.
  JsonParameter value;
  value.SetNumber(JKEY_TONR_CIRCLE_X, p.circleX);
  value.SetNumber(JKEY_TONR_CIRCLE_Y, p.circleY);
  value.SetNumber(JKEY_TONR_GAMMA, p.toneType);
  value.SetNumber(JKEY_TONR_BRIGHTNESS, p.brightness);
  value.SetNumber(JKEY_TONR_CONTRAST, p.contrast);
  value.SetNumber(JKEY_TONR_SHADOW, p.shadow);
  value.SetNumber(JKEY_TONR_HIGHLIGHT, p.highlight);
  value.SetNumber(JKEY_TONR_MAX_OD, p.maxDensity);
  value.SetNumber(JKEY_TONR_HIGHLIGHT_POINT, p.highlightPoint);
  value.SetNumber(JKEY_TONR_COLORTONING, p.colorToning);
  JsonParameter document;
  document.SetDocument(JKEY_TONR_VALUE, value);
  return document;
}

}  // namespace

std::optional<PageToneMap> PageToneMap::ForPage(const ColorSettings& colors) {
  if (colors.colorType == PageColorType::kGrayscale) return Gray();
  if (colors.colorType != PageColorType::kTONR) return None();
  // A toned page without its settings gives no map; gray and every other type always get one.
  if (!colors.tonrParameters) return std::nullopt;
  return Toned(*colors.tonrParameters);
}

std::optional<PageToneMap> PageToneMap::Toned(const TONRParameters& parameters) {
  // A ramp of the 256 gray levels as one 8-bit A, R, G, B row.
  constexpr uint32_t kLevels = 256;
  // 1024 bytes, four samples for each level; a null data pointer gives no map.
  auto pixels = std::make_unique<CI::CImageData>(kLevels * 4);
  if (pixels->Data() == nullptr) return std::nullopt;
  uint8_t* p = pixels->Data();
  for (uint32_t g = 0; g < kLevels; ++g) {
    // Alpha is opaque and R = G = B = g, so entry g of the result is what ApplyTONR makes of gray
    // level g.
    p[4 * g] = 255;
    p[4 * g + 1] = p[4 * g + 2] = p[4 * g + 3] = static_cast<uint8_t>(g);
  }
  CI::ImageRep ramp;
  ramp.SetInfo(std::make_unique<CI::TImageInfo>(static_cast<int32_t>(kLevels), 1, 8, 4,
                                                CI::TImageInfo::kLayoutARGB));
  ramp.SetPixels(std::move(pixels));
  // A failed tone pass, or a result shorter than the ramp, gives no map rather than a read past
  // the buffer.
  if (ApplyTONR(SettingsDocument(parameters), ramp) != 0 || ramp.GetPixels() == nullptr ||
      ramp.GetPixels()->Length() < kLevels * 4) {
    return std::nullopt;
  }
  PageToneMap map(Kind::kToned);
  const uint8_t* toned = ramp.GetPixels()->Data();
  // Skips the alpha byte at offset 4g and keeps the three colour samples after it.
  for (uint32_t g = 0; g < kLevels; ++g) std::memcpy(map.table_[g].data(), toned + 4 * g + 1, 3);
  return map;
}

void PageToneMap::Map(uint8_t* rgb, size_t pixels) const {
  // Kind none leaves the samples untouched.
  if (kind_ == Kind::kNone) return;
  for (size_t i = 0; i < pixels; ++i, rgb += 3) {
    const uint32_t g = GrayLevel(rgb[0], rgb[1], rgb[2]);
    if (kind_ == Kind::kGray) {
      rgb[0] = rgb[1] = rgb[2] = static_cast<uint8_t>(g);
    } else {
      // With 8 bits the gray level, 0..255, indexes the table directly.
      std::memcpy(rgb, table_[g].data(), 3);
    }
  }
}

void PageToneMap::Map(uint16_t* rgb, size_t pixels) const {
  if (kind_ == Kind::kNone) return;
  for (size_t i = 0; i < pixels; ++i, rgb += 3) {
    const uint32_t g = GrayLevel(rgb[0], rgb[1], rgb[2]);
    if (kind_ == Kind::kGray) {
      rgb[0] = rgb[1] = rgb[2] = static_cast<uint16_t>(g);
      continue;
    }
    // For example, g = 600 gives index 2 and rest 86, so each sample is table[2]*257 + (table[3] -
    // table[2]) * 86; g = 514 gives rest 0 and exactly table[2]*257.
    const uint32_t index = g / 257;
    const int32_t rest = static_cast<int32_t>(g % 257);
    const auto& low = table_[index];
    // At index 255 the top entry is its own neighbour; only g = 65535 reaches it, and its rest is
    // 0.
    const auto& high = table_[index < 255 ? index + 1 : 255];
    for (int k = 0; k < 3; ++k) {
      // Signed arithmetic: where the table falls, high - low is negative; since rest is at most
      // 256, the result stays between low*257 and high*257.
      rgb[k] = static_cast<uint16_t>(low[k] * 257 + (high[k] - low[k]) * rest);
    }
  }
}
