// One settings instance of the reference module: the bound model and the
// current selections, with the dependencies a driver keeps between them
// (source -> sizes -> inks -> media -> qualities and options).
//
// Members are defined by concern: binding and the extension queries in
// DriverInstance.cpp, selections (items, lists, settings block, range
// record) in DriverSelections.cpp, printing information and the DEVMODE in
// DriverPrintingInfo.cpp, strings in DriverStrings.cpp, presets in
// DriverPresets.cpp.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "drivers/reference/PrinterModel.h"
#include "settingslink/VexTypes.h"

namespace refdriver {

class DriverInstance {
 public:
  explicit DriverInstance(int32_t version);
  DriverInstance(const DriverInstance&) = delete;
  DriverInstance& operator=(const DriverInstance&) = delete;

  // Binding.
  int32_t Bind(const std::u16string& printerName, VEX_PRINTERTYPEW* type);
  bool Bound() const { return model_ != nullptr; }
  const PrinterModel* Model() const { return model_.get(); }
  int32_t Injected(const std::string& call) const;

  // Settings block and range record.
  int32_t GetData(VEX_DATAINFW& data) const;
  int32_t SetData(const VEX_DATAINFW& data);
  int32_t GetRange(VEX_RANGEINFW& range) const;
  int32_t GetPrintingInfo(VEX_PRINTINGINFW& info) const;
  int32_t GetString(int32_t kind, int32_t id, std::u16string& text) const;
  int32_t GetDevMode(_devicemodeW* devMode, int32_t* size) const;
  int32_t SetDevMode(const _devicemodeW& devMode);

  // Extension items.
  int32_t SetItem(int32_t item, const VEX_ITEM& block);
  int32_t GetItem(int32_t item, VEX_ITEM& block) const;
  int32_t GetList(int32_t item, VEX_LISTHEADER& header, const VEX_LISTELEMENT** elements);
  int32_t GetExtensionString(int32_t kind, int32_t id, const char16_t** text);
  int32_t GetExtensionStringList(int32_t kind, int32_t id, const char16_t* const** list,
                                 int32_t* count);
  int32_t Query(int32_t what, int32_t id, int32_t* value) const;
  int32_t Entry56(int32_t a, int32_t b, int32_t c, uint8_t flag);
  int32_t Entry64(int32_t a, int32_t b, int32_t c);

  // Presets.
  int32_t SelectPreset(int32_t presetId, int32_t* index) const;
  int32_t GetPreset(int32_t index, VEX_PRESETDATAW& data) const;
  int32_t ApplyPreset(int32_t index);
  int32_t PresetIndexOf(int32_t presetId) const;

 private:
  struct Element {
    int32_t value;
    bool enabled;
    int32_t data[4];
  };
  bool ListOf(int32_t item, std::vector<Element>& out) const;
  bool Enabled(int32_t item, int32_t value) const;
  int32_t Current(int32_t item) const;
  void Normalize();
  void FirstEnabled(int32_t item);
  const SourceDef& Source() const;
  std::string ModuleFolder() const;

  int32_t version_;
  std::unique_ptr<PrinterModel> model_;
  std::map<int32_t, int32_t> values_;  // extension item -> current value
  int32_t userWidth_ = 0, userHeight_ = 0, copies_ = 1;
  VEX_EXTENSIONTABLE table_{};
  std::map<std::pair<int32_t, int32_t>, std::u16string> strings_;
  std::map<std::pair<int32_t, int32_t>,
           std::pair<std::vector<std::u16string>, std::vector<const char16_t*>>>
      lists_;
  std::map<int32_t, std::vector<VEX_LISTELEMENT>> listBuffers_;
  std::vector<std::map<std::pair<int32_t, int32_t>, std::u16string>> retiredStrings_;
  std::vector<std::map<std::pair<int32_t, int32_t>,
                       std::pair<std::vector<std::u16string>, std::vector<const char16_t*>>>>
      retiredLists_;
  int32_t entryArgs_[8] = {};
};

}  // namespace refdriver
