// Toning of the monochrome engine: the colour the mid gray is bent towards,
// taken from the toning point on the colour circle, and the per-channel
// curves that carry it.
#pragma once

#include <array>
#include <cstdint>

#include "engine/tone/TONRTypes.h"

// Red, green and blue of the toning colour (gamma 2.2, each 0..1) for a
// circle point in -75..75: L* 55 with a* and b* of up to +-20.
std::array<double, 3> ComputeToningTargets(int32_t circleX, int32_t circleY);

// Per-channel curve through (0, 0), (0.512, target) and (1, 1) applied on
// top of the tone table.
TONRCurve BuildToningCurve(const TONRCurve& toneTable, double target);
