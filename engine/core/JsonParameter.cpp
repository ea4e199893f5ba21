/*
 * Wraps one nlohmann::json value behind a pointer that every constructor and assignment keeps
 * non-null, and offers typed reads and writes on it. Reads never throw for a missing member or a
 * wrong type: they answer an empty string, 0, false for a type test, or true for GetBool. Writes
 * by name act only when the root is an object. The Add forms leave an existing member alone, the
 * Set forms replace it, and the list forms empty the vector they are given. Parse and LoadFile
 * succeed only for an object or array root.
 */
#include "engine/core/JsonParameter.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

#include "engine/core/JsonKeys.h"
#include "engine/core/JsonText.h"
#include "platform/files/FileSystem.h"

using nlohmann::json;

namespace {

// The member `name` of an object root, or null when absent.
const json* FindMember(const json& root, std::string_view name) {
  // An array or scalar root has no members, so every named read and type test reports absent for
  // it.
  if (!root.is_object()) return nullptr;
  auto it = root.find(std::string(name));
  return it == root.end() ? nullptr : &*it;
}

}  // namespace

JsonParameter::JsonParameter() : root_(std::make_unique<json>(json::object())) {}

JsonParameter::JsonParameter(const JsonParameter& other)
    : root_(std::make_unique<json>(*other.root_)) {}

// The moved-from document receives a fresh empty object rather than a null pointer, so it stays
// usable.
JsonParameter::JsonParameter(JsonParameter&& other) noexcept
    : root_(std::make_unique<json>(json::object())) {
  root_.swap(other.root_);
}

JsonParameter& JsonParameter::operator=(const JsonParameter& other) {
  // Copy first, then swap: a copy that runs out of memory throws and leaves
  // this document as it was.
  if (this != &other) {
    auto copy = std::make_unique<json>(*other.root_);
    root_.swap(copy);
  }
  return *this;
}

JsonParameter& JsonParameter::operator=(JsonParameter&& other) noexcept {
  // A swap: other ends up holding this document's old content.
  root_.swap(other.root_);
  return *this;
}

JsonParameter::~JsonParameter() = default;

int JsonParameter::Parse(std::string_view text) {
  // Empty text fails before the root is touched, so the old content survives; any other text
  // resets the root first.
  if (text.empty()) return -1;
  *root_ = json();
  ParseJsonText(text, *root_);
  // A root that ends up a number, string or null counts as a failure and returns -1.
  return (root_->is_object() || root_->is_array()) ? 0 : -1;
}

int JsonParameter::LoadFile(const std::string& path) {
  std::string bytes;
  // Any read status other than kOk fails with -1; kMaxFileBytes is the limit handed to the reader.
  if (platform::ReadRegularFile(path, kMaxFileBytes, bytes) != platform::ReadStatus::kOk) return -1;
  // The text ends at the first zero byte, as in a zero-filled buffer.
  auto zero = bytes.find('\0');
  // Example: the bytes {} followed by two zero bytes parse as {}; a file that begins with a zero
  // byte becomes empty text and fails.
  if (zero != std::string::npos) bytes.resize(zero);
  return Parse(bytes);
}

std::string JsonParameter::Serialize() const { return SerializeJsonText(*root_); }

bool JsonParameter::SaveFile(const std::string& path) const {
  // The text is complete before the file is opened, so a failure to build
  // it never truncates what the file held.
  const std::string text = Serialize();
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  out.close();
  // close sets the fail bit when flushing fails, so a failed write returns false even though the
  // file was already truncated.
  return !out.fail();
}

JsonParameter JsonParameter::CopyFrom(const JsonParameter& other) { return JsonParameter(other); }

// Counts only an object root's members; an array root answers 0 here and gives its length through
// ArraySize.
std::size_t JsonParameter::MemberCount() const { return root_->is_object() ? root_->size() : 0; }

bool JsonParameter::ListKeys(std::vector<std::string>& keys) const {
  if (!root_->is_object()) return false;
  // Appends to keys without clearing it; keys come in the ascending order of nlohmann::json's
  // object map.
  for (auto it = root_->begin(); it != root_->end(); ++it) keys.push_back(it.key());
  return true;
}

std::size_t JsonParameter::ArraySize() const { return root_->is_array() ? root_->size() : 0; }

double JsonParameter::GetNumberAt(std::size_t index) const {
  // Out-of-range indices, a non-array root and non-numeric elements all read as 0.
  if (!root_->is_array() || index >= root_->size()) return 0;
  const json& v = (*root_)[index];
  return v.is_number() ? v.get<double>() : 0;
}

std::string JsonParameter::GetStringAt(std::size_t index) const {
  if (!root_->is_array() || index >= root_->size()) return std::string();
  const json& v = (*root_)[index];
  return v.is_string() ? v.get<std::string>() : std::string();
}

std::string JsonParameter::AsString() const {
  return root_->is_string() ? root_->get<std::string>() : std::string();
}

double JsonParameter::AsNumber() const { return root_->is_number() ? root_->get<double>() : 0; }

bool JsonParameter::IsObjectRoot() const { return root_->is_object(); }
bool JsonParameter::IsArrayRoot() const { return root_->is_array(); }

bool JsonParameter::Has(std::string_view name) const { return FindMember(*root_, name) != nullptr; }

bool JsonParameter::IsObject(std::string_view name) const {
  const json* v = FindMember(*root_, name);
  return v && v->is_object();
}
bool JsonParameter::IsArray(std::string_view name) const {
  const json* v = FindMember(*root_, name);
  return v && v->is_array();
}
bool JsonParameter::IsString(std::string_view name) const {
  const json* v = FindMember(*root_, name);
  return v && v->is_string();
}
bool JsonParameter::IsNumber(std::string_view name) const {
  const json* v = FindMember(*root_, name);
  return v && v->is_number();
}
bool JsonParameter::IsBool(std::string_view name) const {
  const json* v = FindMember(*root_, name);
  return v && v->is_boolean();
}

std::string JsonParameter::GetString(std::string_view name) const {
  const json* v = FindMember(*root_, name);
  return (v && v->is_string()) ? v->get<std::string>() : std::string();
}

double JsonParameter::GetNumber(std::string_view name) const {
  const json* v = FindMember(*root_, name);
  return (v && v->is_number()) ? v->get<double>() : 0.0;
}

int32_t JsonParameter::GetInt(std::string_view name) const {
  double d = GetNumber(name);
  // Truncation toward zero; values outside the 32-bit range saturate
  // instead of being undefined.
  if (std::isnan(d)) return 0;
  // Example: 3.9 gives 3, -3.9 gives -3 and 5e9 gives INT32_MAX; a missing member reads 0 through
  // GetNumber.
  if (d >= 2147483647.0) return INT32_MAX;
  if (d <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(d);
}

bool JsonParameter::GetBool(std::string_view name) const {
  const json* v = FindMember(*root_, name);
  // Absent or non-boolean members read as true, so a caller that must tell them apart checks
  // IsBool first.
  return (v && v->is_boolean()) ? v->get<bool>() : true;
}

bool JsonParameter::GetObject(std::string_view name, JsonParameter& out) const {
  const json* v = FindMember(*root_, name);
  if (!v || !v->is_object()) return false;
  *out.root_ = *v;
  return true;
}

bool JsonParameter::GetArray(std::string_view name, JsonParameter& out) const {
  const json* v = FindMember(*root_, name);
  if (!v || !v->is_array()) return false;
  *out.root_ = *v;
  return true;
}

std::string JsonParameter::GetObjectText(std::string_view name) const {
  const json* v = FindMember(*root_, name);
  if (!v || !v->is_object()) return std::string();
  return SerializeJsonText(*v);
}

bool JsonParameter::GetDocumentList(std::string_view name, std::vector<JsonParameter>& out) const {
  const json* v = FindMember(*root_, name);
  if (!v || !v->is_array()) return false;
  // Built aside, so that out gains all the documents or none.
  std::vector<JsonParameter> docs;
  // Each element, scalar or not, becomes a separate document; out keeps its existing entries and
  // receives these after them.
  docs.reserve(v->size());
  for (const json& element : *v) {
    JsonParameter doc;
    *doc.root_ = element;
    docs.push_back(std::move(doc));
  }
  out.reserve(out.size() + docs.size());
  for (auto& d : docs) out.push_back(std::move(d));
  return true;
}

std::vector<std::string> JsonParameter::GetConvertSrcColorList() const {
  std::vector<std::string> list;
  const json* v = FindMember(*root_, JKEY_CONVERT_SRC_COLOR_LIST);
  if (!v || !v->is_array()) return list;
  // Elements are serialised back to JSON text rather than read as strings, so objects and arrays
  // in the list survive intact.
  for (const json& element : *v) list.push_back(SerializeJsonText(element));
  return list;
}

namespace {

// Inserts or replaces a member; does nothing when the root is not an object.
template <typename Value>
void PutMember(json& root, std::string_view name, Value&& value, bool replace) {
  if (!root.is_object()) return;
  std::string key(name);
  auto it = root.find(key);
  // Example: AddNumber("a", 1) then AddNumber("a", 2) keeps 1, while SetNumber("a", 2) would leave
  // 2.
  if (it != root.end()) {
    if (replace) *it = std::forward<Value>(value);
    return;
  }
  root.emplace(std::move(key), std::forward<Value>(value));
}

json ArrayOf(std::vector<JsonParameter>& docs) {
  json array = json::array();
  // Copies each document's root in order; the callers clear the vector afterwards.
  for (const auto& d : docs) array.push_back(d.Root());
  return array;
}

}  // namespace

void JsonParameter::AddNumber(std::string_view name, double value) {
  // JSON cannot hold NaN or infinity, so such a value is dropped and the member stays absent or
  // unchanged.
  if (!std::isfinite(value)) return;
  PutMember(*root_, name, json(value), false);
}

void JsonParameter::SetNumber(std::string_view name, double value) {
  if (!std::isfinite(value)) return;
  PutMember(*root_, name, json(value), true);
}

void JsonParameter::AddBool(std::string_view name, bool value) {
  PutMember(*root_, name, json(value), false);
}

void JsonParameter::SetBool(std::string_view name, bool value) {
  PutMember(*root_, name, json(value), true);
}

void JsonParameter::AddString(std::string_view name, std::string_view value) {
  PutMember(*root_, name, json(std::string(value)), false);
}

void JsonParameter::SetString(std::string_view name, std::string_view value) {
  PutMember(*root_, name, json(std::string(value)), true);
}

void JsonParameter::AddDocument(std::string_view name, const JsonParameter& doc) {
  PutMember(*root_, name, json(*doc.root_), false);
}

void JsonParameter::SetDocument(std::string_view name, const JsonParameter& doc) {
  PutMember(*root_, name, json(*doc.root_), true);
}

void JsonParameter::AddDocumentList(std::string_view name, std::vector<JsonParameter>& docs) {
  // Has is checked first so the array is not built for a member that Add would keep anyway; docs
  // is cleared either way.
  if (root_->is_object() && !Has(name)) PutMember(*root_, name, ArrayOf(docs), false);
  docs.clear();
}

void JsonParameter::SetDocumentList(std::string_view name, std::vector<JsonParameter>& docs) {
  if (root_->is_object()) PutMember(*root_, name, ArrayOf(docs), true);
  docs.clear();
}

void JsonParameter::AddStringList(std::string_view name, std::vector<std::string>& values) {
  if (root_->is_object() && !Has(name)) {
    json array = json::array();
    // The strings are moved into the array, and values is cleared whether or not the member was
    // added.
    for (auto& s : values) array.push_back(std::move(s));
    PutMember(*root_, name, std::move(array), false);
  }
  values.clear();
}

bool JsonParameter::Remove(std::string_view name) {
  if (!root_->is_object()) return false;
  // True only when a member of that name existed and was erased.
  return root_->erase(std::string(name)) > 0;
}

void JsonParameter::RemovePrinterJsonPath() { Remove(JKEY_PRINTER_JSON_PATH); }

// The reference is to the owned json: a copy assignment to this document destroys that value, and
// a move swaps it into the other document.
nlohmann::json& JsonParameter::Root() { return *root_; }
const nlohmann::json& JsonParameter::Root() const { return *root_; }
