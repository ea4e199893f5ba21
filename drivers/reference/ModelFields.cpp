/*
 * Typed field readers turn a missing key into the fallback and a mistyped one into a ModelError
 * through Fail, with a message that quotes the key, such as "'copies' must be an integer".
 * RequiredInt, Array and ReadResolution take no fallback, so for them a missing key is itself an
 * error.
 */
#include "drivers/reference/ModelFields.h"

namespace refdriver {

using nlohmann::json;

// Every failure in a reader goes through here, so all of them surface as ModelError.
void Fail(const std::string& why) { throw ModelError(why); }

int32_t Int(const json& j, const char* key, int32_t fallback) {
  if (!j.contains(key)) return fallback;
  const json& v = j.at(key);
  if (!v.is_number_integer()) Fail(std::string("'") + key + "' must be an integer");
  return v.get<int32_t>();
}

int32_t RequiredInt(const json& j, const char* key) {
  if (!j.contains(key)) Fail(std::string("missing '") + key + "'");
  // Presence is checked here, so the fallback passed to Int is never used.
  return Int(j, key, 0);
}

std::string Str(const json& j, const char* key, const std::string& fallback) {
  if (!j.contains(key)) return fallback;
  if (!j.at(key).is_string()) Fail(std::string("'") + key + "' must be a string");
  return j.at(key).get<std::string>();
}

bool Bool(const json& j, const char* key, bool fallback) {
  if (!j.contains(key)) return fallback;
  if (!j.at(key).is_boolean()) Fail(std::string("'") + key + "' must be a boolean");
  return j.at(key).get<bool>();
}

std::vector<int32_t> IntList(const json& j, const char* key) {
  std::vector<int32_t> out;
  if (!j.contains(key)) return out;
  if (!j.at(key).is_array()) Fail(std::string("'") + key + "' must be an array");
  for (const json& v : j.at(key)) {
    if (!v.is_number_integer()) Fail(std::string("'") + key + "' must hold integers");
    out.push_back(v.get<int32_t>());
  }
  return out;
}

const json& Array(const json& j, const char* key) {
  if (!j.contains(key) || !j.at(key).is_array() || j.at(key).empty())
    Fail(std::string("'") + key + "' must be a non-empty array");
  return j.at(key);
}

int32_t KeyToInt(const std::string& key) {
  std::size_t used = 0;
  int value = 0;
  try {
    // std::stoi's exceptions, for text that is not a number or does not fit an int, are turned
    // into ModelError.
    value = std::stoi(key, &used);
  } catch (const std::exception&) {
    Fail("'" + key + "' is not a number");
  }
  // Trailing characters fail here: for "12a", stoi uses 2 of the 3 characters.
  if (used != key.size()) Fail("'" + key + "' is not a number");
  return value;
}

Margins ReadMargins(const json& j, const char* key, const Margins& fallback) {
  if (!j.contains(key)) return fallback;
  std::vector<int32_t> v = IntList(j, key);
  // A present key with other than four values fails, for example [1, 2, 3].
  if (v.size() != 4) Fail(std::string("'") + key + "' needs four values");
  return Margins{v[0], v[1], v[2], v[3]};
}

void ReadResolution(const json& j, const char* key, const std::string& what, int32_t& x,
                    int32_t& y) {
  // An absent key gives an empty list, which fails the size check, so a resolution is required.
  // [600, 0] fails on the zero.
  std::vector<int32_t> r = IntList(j, key);
  if (r.size() != 2 || r[0] <= 0 || r[1] <= 0) Fail(what + " needs two positive values");
  x = r[0];
  y = r[1];
}

}  // namespace refdriver
