// The rules of setting resolution that need neither the loaded cache nor a
// driver: the lookup with substitution, the finishing-option rule, the
// colour-mode flags, the page geometry of a PageSizeInfo entry and the roll
// widths offered.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/catalog/MediaDatabase.h"

// The first element of array whose idKey equals wanted (as text), else the
// first element (substituted = true); -1 for an empty or non-array value.
int LookupIndex(const nlohmann::json& array, const char* idKey, const std::string& wanted,
                bool& substituted);
// The finishing-option rule: keep value when listed, else the first, else 0.
int32_t ResolveOption(const nlohmann::json& list, int32_t value);
// Colour-mode flags of the colours allowed for a source.
ColorModeFlags ColorFlags(const std::vector<int32_t>& colors, double qenVersion, bool tonrSupport);
// Geometry from one PageSizeInfo entry; border type 2 adds the virtual paper.
bool GeometryFromEntry(const nlohmann::json& entry, int32_t borderType, PageGeometry& geometry);
// Roll widths offered: Order then the standard widths that fit.
std::vector<int32_t> RollWidthList(const std::vector<int32_t>& order, int32_t userMaxWidth);
