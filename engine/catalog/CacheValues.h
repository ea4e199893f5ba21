// Reading values out of a loaded media cache document. The cache is a file
// on disk and so outside input: every reader is total, giving an empty or
// "none" value for a missing member, a member of another type or a number
// out of range, never throwing.
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

namespace cachevalues {

// object[key]; a null value when object is no object or lacks key.
const nlohmann::json& Member(const nlohmann::json& object, const char* key);
// The text of a string value; empty for any other value.
std::string Text(const nlohmann::json& value);
// An identifier written as text (the cache writes identifiers as decimal
// strings); -1 when it is missing or out of range.
int32_t IdOfText(const nlohmann::json& value);
// The identifier held by object[key]; -1 when missing or out of range.
int32_t IdOf(const nlohmann::json& object, const char* key);
// The length (1/360 inch, decimal string) held by object[key], rounded half
// up; 0 when it is not a length.
int32_t LengthOf(const nlohmann::json& object, const char* key);
// Whether the cache's EnableOption list holds option.
bool EnablesOption(const nlohmann::json& cache, const char* option);

}  // namespace cachevalues
