// Conversion of a grayscale pixel buffer into a toned monochrome image.
#pragma once

#include <cstdint>

#include "engine/tone/TONRTypes.h"

// Checks the inputs in a fixed order and returns the first TONRResult code
// that applies, or kOk.
int32_t ValidateTONR(const TONRContext* context, const TONRParameters* parameters,
                     const TONRImageDesc* desc, const uint8_t* pixels);

// Converts the pixels described by desc in place: builds the tone table and
// the three toning curves into the context and maps red, green and blue of
// every pixel through them; other bytes are not written. Returns a
// TONRResult code; nothing is written unless the result is kOk. On success
// the settings are kept in context->lastApplied.
int32_t ConvertTONR(TONRContext* context, const TONRParameters* parameters,
                    const TONRImageDesc* desc, uint8_t* pixels);
