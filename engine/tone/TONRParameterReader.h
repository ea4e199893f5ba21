// Reads the monochrome settings from a parameter document.
#pragma once

#include "engine/core/JsonParameter.h"
#include "engine/tone/TONRTypes.h"

// Reads the object member JKEY_TONR_VALUE of document. Missing settings read
// as 0, the mode is always 3, the trailing field 255 and a highlight point
// above 1 counts as 1. False when the member is missing or not an object.
bool ReadTONRParameters(const JsonParameter& document, TONRParameters& parameters);
