// Typed readers for the fields of a printer model description (JSON). Each
// reader returns the field's value, or the fallback when the field is
// absent, and throws ModelError naming the field when it has the wrong
// type. ModelError never leaves LoadPrinterModel.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "drivers/reference/PrinterModel.h"

namespace refdriver {

// A description that contradicts itself or has a field of the wrong type.
struct ModelError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

[[noreturn]] void Fail(const std::string& why);

int32_t Int(const nlohmann::json& j, const char* key, int32_t fallback);
int32_t RequiredInt(const nlohmann::json& j, const char* key);
std::string Str(const nlohmann::json& j, const char* key, const std::string& fallback = {});
bool Bool(const nlohmann::json& j, const char* key, bool fallback);
// An array of integers; empty when absent.
std::vector<int32_t> IntList(const nlohmann::json& j, const char* key);
// A present, non-empty array.
const nlohmann::json& Array(const nlohmann::json& j, const char* key);
// An object key that must be a whole decimal number ("12").
int32_t KeyToInt(const std::string& key);
// Four values: left, top, right, bottom.
Margins ReadMargins(const nlohmann::json& j, const char* key, const Margins& fallback);
// [x, y], both positive; `what` names the field in the error.
void ReadResolution(const nlohmann::json& j, const char* key, const std::string& what, int32_t& x,
                    int32_t& y);

}  // namespace refdriver
