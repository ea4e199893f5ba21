// Text form of parameter documents: the tolerant parser and the compact
// serialiser whose output is part of the reply format.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

// Deepest nesting of arrays and objects a parse builds. A deeper value is
// left null and the parse stops there, like any other syntax error.
inline constexpr int kJsonMaxDepth = 100;

// Parses text into out. On a syntax error parsing stops and `out` keeps
// what was built so far (members parsed before the error, the member being
// parsed with its partial value). Returns whether the value was complete.
// Text after a complete value is ignored.
bool ParseJsonText(std::string_view text, nlohmann::json& out);

// Compact serialisation: no white space, members in byte order of their
// names, integral numbers below 2^53 without fraction, others with 17
// significant digits, '/' and control characters escaped.
std::string SerializeJsonText(const nlohmann::json& value);
