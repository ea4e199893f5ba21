// The ColorChange family: previews of a decoded photograph under each colour
// mode (the Update commands read a raw file written by DecodeImage and write
// the converted raw file to JKEY_DST_RAW_IMAGE_PATH) and the same
// conversions of single colours (the GetApplied commands answer
// JKEY_CONVERT_DST_COLOR_INFO, a map from the decimal text of each source
// colour to its converted 0xRRGGBB value, and nothing else).
//
// Each returns 0, or -1 after raising 0x4000000 (unless an earlier code such
// as 0x8000000 for a profile that cannot be opened is set) with the request
// document left as it came, so the reply echoes it.
#pragma once

#include <cstdint>

#include "engine/core/IPublicFunction.h"
#include "engine/core/JsonParameter.h"

void RegisterColorChangeCommands();

int32_t UpdateGrayscaleCallback(IPublicFunction& command, JsonParameter& doc);
int32_t UpdateTONRCallback(IPublicFunction& command, JsonParameter& doc);
int32_t UpdateDirectColorCallback(IPublicFunction& command, JsonParameter& doc);
int32_t UpdateCMMCallback(IPublicFunction& command, JsonParameter& doc);
int32_t UpdateVibrantCallback(IPublicFunction& command, JsonParameter& doc);
int32_t GetAppliedGrayScaleCallback(IPublicFunction& command, JsonParameter& doc);
int32_t GetAppliedTONRColorCallback(IPublicFunction& command, JsonParameter& doc);
int32_t GetAppliedMatchingColorCallback(IPublicFunction& command, JsonParameter& doc);
int32_t GetAppliedVibrantColorCallback(IPublicFunction& command, JsonParameter& doc);
