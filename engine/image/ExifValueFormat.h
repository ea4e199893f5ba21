// Text form of EXIF values: every value of an EXIF document is a string.
// Integers are written in decimal; decimals with six significant digits in
// the shorter of fixed and exponent notation (0.008, 0.333333, 2.8, 300, 1e-05).
#pragma once

#include <cstdint>
#include <string>

std::string FormatExifInteger(int64_t value);
std::string FormatExifDecimal(double value);
