// Names the print dialog shows, read through the catalogue's driver
// accessor (wide text converted to UTF-8), and the item selection the
// driver needs before it names a quality. Every function accepts a null
// accessor (no driver bound) and then names nothing.
#pragma once

#include <cstdint>
#include <string>

class VEXAccessor;

// The driver string of kind for id; empty when there is none.
std::string DriverString(VEXAccessor* driver, int32_t kind, int32_t id);
// The media's name; drivers whose printer type asks for it append " - "
// and the media's second name when it has one.
std::string MediaName(VEXAccessor* driver, int32_t media);
// The ink item value of a colour identifier: the colours of 1000 and above
// (the enhanced ones) print with ink 1.
inline int32_t InkValue(int32_t color) { return color >= 1000 ? 1 : color; }
// Selects value for one item of the driver's settings block, leaving the
// others; false when the driver refuses it or none is bound.
bool SelectDriverItem(VEXAccessor* driver, int index, int32_t value);
