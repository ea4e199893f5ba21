/*
 * Converts between the request's page colour types and the driver's colour identifiers, and rounds
 * request numbers to integers.
 */
#include "engine/catalog/PrinterSettingRequest.h"

#include "engine/catalog/CatalogUnits.h"

using catalogunits::RoundHalfUp32;

int32_t RequestNumber::Int() const { return RoundHalfUp32(value); }

int32_t ColorFromPageColorType(int32_t type, bool printJob) {
  switch (type) {
    case 0:
    case 3: return 1;
    case 1: return 2;
    case 2: return 4;
    case 4: return printJob ? 1 : 1010;
    case 5: return printJob ? 1 : 1015;
    default: return 1;
  }
}

int32_t PageColorTypeFromColor(int32_t color, int32_t requested) {
  switch (color) {
    case 2: return 1;
    case 4: return 2;
    case 1010: return 4;
    case 1015: return 5;
    // Colour 1 and any unknown colour keep a requested 0 or 3, since both of those map to colour
    // 1; any other request, including an absent one (-1), answers 0.
    default: return requested == 0 || requested == 3 ? requested : 0;
  }
}
