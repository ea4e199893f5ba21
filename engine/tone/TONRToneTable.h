// The tone curve of the monochrome engine: one 256-entry table built from the
// user settings by chaining fixed cubic curves.
#pragma once

#include <cstdint>

#include "engine/tone/TONRTypes.h"

// Identifiers of the fixed cubic curves.
enum class TONRCubic : int32_t {
  kShadow = 0,
  kHighlight = 1,
  kMaxDensity = 2,
  kBrightness = 3,
  kHighlightPoint = 5,
};

// Blends every value v of the table towards the fixed curve `curve`:
// v + (c(v) - v) * amount / scale, where the positive or negative polynomial
// pair and scale is picked by the sign of amount; `split` separates the lower
// and upper segment. Values outside 0..1 are left as they are.
void ApplyCurve(TONRCurve& table, double split, int32_t amount, double negativeScale,
                double positiveScale, TONRCubic curve);

// S-shaped (amount > 0) or flattening (amount < 0) contrast change, amount
// in -25..25.
void ApplyContrast(TONRCurve& table, int32_t amount);

// The full tone table, input byte -> 0..1, from validated settings.
TONRCurve BuildToneTable(const TONRParameters& parameters);
