// The engine's one JSON document type. Every request, reply and JSON file
// goes through it. Bad input (text that does not parse, a missing member, a
// member of another kind, a file that cannot be read) is reported through
// the results. Running out of memory is not: it throws std::bad_alloc, which
// the command boundary turns into a failed reply. Copy-assignment, the
// getters that copy into another document and the member setters leave
// their target as it was when they throw.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

class JsonParameter {
 public:
  JsonParameter();
  JsonParameter(const JsonParameter& other);
  JsonParameter(JsonParameter&& other) noexcept;
  JsonParameter& operator=(const JsonParameter& other);
  JsonParameter& operator=(JsonParameter&& other) noexcept;
  virtual ~JsonParameter();

  // Whole document.
  int Parse(std::string_view text);  // 0 when the root is an object or array, else -1
  // 0 or -1. Only a regular file of at most kMaxFileBytes is read: a FIFO,
  // a device or a larger file fails at once.
  int LoadFile(const std::string& path);
  // JSON files are written by the front end and the engine and hold at most
  // a few megabytes; a file may carry no more than a request line may
  // (64 MiB, CommandLoop.cpp), since a page document's content could as
  // well arrive in a request.
  static constexpr uint64_t kMaxFileBytes = uint64_t{64} << 20;
  std::string Serialize() const;  // compact; empty on failure
  bool SaveFile(const std::string& path) const;
  static JsonParameter CopyFrom(const JsonParameter& other);
  std::size_t MemberCount() const;
  bool ListKeys(std::vector<std::string>& keys) const;
  std::size_t ArraySize() const;
  double GetNumberAt(std::size_t index) const;
  std::string GetStringAt(std::size_t index) const;
  std::string AsString() const;
  double AsNumber() const;
  bool IsObjectRoot() const;
  bool IsArrayRoot() const;

  // Member getters; a member of another kind counts as missing.
  bool Has(std::string_view name) const;
  bool IsObject(std::string_view name) const;
  bool IsArray(std::string_view name) const;
  bool IsString(std::string_view name) const;
  bool IsNumber(std::string_view name) const;
  bool IsBool(std::string_view name) const;
  std::string GetString(std::string_view name) const;  // "" when missing
  double GetNumber(std::string_view name) const;       // 0 when missing
  int32_t GetInt(std::string_view name) const;         // truncation toward zero
  bool GetBool(std::string_view name) const;           // true when missing
  bool GetObject(std::string_view name, JsonParameter& out) const;
  bool GetArray(std::string_view name, JsonParameter& out) const;
  std::string GetObjectText(std::string_view name) const;
  bool GetDocumentList(std::string_view name, std::vector<JsonParameter>& out) const;
  std::vector<std::string> GetConvertSrcColorList() const;

  // "Add" inserts only when the name is absent; "Set" inserts or replaces.
  void AddNumber(std::string_view name, double value);
  void SetNumber(std::string_view name, double value);
  void AddBool(std::string_view name, bool value);
  void SetBool(std::string_view name, bool value);
  void AddString(std::string_view name, std::string_view value);
  void SetString(std::string_view name, std::string_view value);
  void AddDocument(std::string_view name, const JsonParameter& doc);
  void SetDocument(std::string_view name, const JsonParameter& doc);
  void AddDocumentList(std::string_view name, std::vector<JsonParameter>& docs);  // empties docs
  void SetDocumentList(std::string_view name, std::vector<JsonParameter>& docs);  // empties docs
  void AddStringList(std::string_view name, std::vector<std::string>& values);    // empties values
  bool Remove(std::string_view name);
  void RemovePrinterJsonPath();

  // Direct access for code that builds documents structurally.
  nlohmann::json& Root();
  const nlohmann::json& Root() const;

 private:
  std::unique_ptr<nlohmann::json> root_;
};
