/*
 * Total readers over a loaded JSON document: Member returns a shared static null for any miss,
 * Text turns every non-string into empty text, and the identifier and length readers parse that
 * text and range-check it. A missing member, a wrong type or a bad number therefore ends in -1 or
 * 0, never in an exception.
 */
#include "engine/catalog/CacheValues.h"

#include "engine/catalog/CatalogUnits.h"

namespace cachevalues {

using json = nlohmann::json;

const json& Member(const json& object, const char* key) {
  // A static null lets Member return a reference even when nothing is found, so calls can be
  // chained without copies.
  static const json kNull;
  if (!object.is_object()) return kNull;
  const auto it = object.find(key);
  return it == object.end() ? kNull : *it;
}

std::string Text(const json& value) {
  return value.is_string() ? value.get<std::string>() : std::string();
}

int32_t IdOfText(const json& value) {
  const std::string text = Text(value);
  // Empty text is caught first because ParseNumber would turn it into 0, which is an in-range
  // identifier, instead of -1.
  return text.empty() ? -1 : catalogunits::IdentifierOrNone(catalogunits::ParseNumber(text));
}

int32_t IdOf(const json& object, const char* key) { return IdOfText(Member(object, key)); }

int32_t LengthOf(const json& object, const char* key) {
  const double v = catalogunits::ParseNumber(Text(Member(object, key)));
  // Text such as "720.5" gives 721. Missing or non-numeric text parses to 0, which passes
  // IsLength, so it also yields 0.
  return catalogunits::IsLength(v) ? catalogunits::RoundHalfUp32(v) : 0;
}

bool EnablesOption(const json& cache, const char* option) {
  // A missing EnableOption list is the null from Member, over which the loop runs zero times.
  for (const json& o : Member(cache, "EnableOption"))
    if (Text(o) == option) return true;
  return false;
}

}  // namespace cachevalues
