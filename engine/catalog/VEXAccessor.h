// Engine-side access to the printer driver's settings: one bridge link with
// the printer type record and, for newer drivers, the driver's extension
// table. Every operation returns 0 on success, 100 when an exception was
// caught, kMissing when the link, the extension table or the entry is
// missing, and otherwise the driver's code.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "settingslink/VexTypes.h"

class CVexPresetLink;

class VEXAccessor {
 public:
  static constexpr int32_t kException = VexLinkResult::kException;
  static constexpr int32_t kMissing = VexLinkResult::kNotLoaded;

  VEXAccessor();
  VEXAccessor(const VEXAccessor&) = delete;
  VEXAccessor& operator=(const VEXAccessor&) = delete;
  virtual ~VEXAccessor();

  virtual VEX_PRINTERTYPEW* PrinterType();
  virtual int32_t SetSettings(const VEX_DATAINFW& data);
  virtual int32_t SetSettings(char16_t (&scratch)[kVexScratchChars], const VEX_DATAINFW& data);
  virtual int32_t GetSettings(VEX_DATAINFW& data);
  virtual int32_t GetSettings(char16_t (&scratch)[kVexScratchChars], VEX_DATAINFW& data);
  virtual int32_t GetExtensionItem(int32_t item, VEX_ITEM& block);
  // The driver's range record with the excluded paper sources and ink
  // value 5 disabled.
  virtual int32_t GetRanges(VEX_RANGEINFW& range);
  // The driver's own list; `elements` points into the driver's memory and
  // stays valid until the next list call.
  virtual int32_t GetExtensionList(int32_t item, VEX_LISTHEADER& header,
                                   const VEX_LISTELEMENT*& elements);
  // A copy of an extension list, with the excluded sources (item 2) and ink
  // value 5 (item 6) disabled.
  virtual int32_t GetList(int32_t item, VEX_LISTHEADER& header,
                          std::vector<VEX_LISTELEMENT>& elements);
  virtual int32_t GetString(char16_t (&text)[kVexStringChars], int32_t kind, int32_t id);
  virtual int32_t GetString(int32_t kind, int32_t id, std::u16string& text);
  virtual int32_t GetExtensionString(int32_t kind, int32_t id, std::string& text);
  virtual int32_t PrinterSpecifies(const std::u16string& printerName);
  virtual int32_t PrinterSpecifies(const std::string& printerName);
  virtual int32_t GetPrintingInfo(VEX_PRINTINGINFW& info);
  // Applies the settings to the driver and reads its DEVMODE; a null buffer
  // asks only for the size.
  virtual int32_t ApplyAndGetDevMode(_devicemodeW* devMode, int32_t* size);
  virtual int32_t SetExtensionItem(int32_t item, VEX_ITEM& block);
  virtual int32_t GetExtensionStringList(int32_t kind, int32_t id, std::vector<std::string>& list);
  virtual int32_t ExtensionEntry56(int32_t a, int32_t b, int32_t c, uint8_t flag);
  virtual int32_t ExtensionEntry64(int32_t a, int32_t b, int32_t c);
  // Extension query (4 = whether media `id` is user-defined, value 1).
  virtual int32_t QueryExtension(int32_t what, int32_t id, int32_t& value);

  // Whether a paper source is left out of every catalogue list: 536 to 539
  // always; 256 and 257 for printer type 2 or when list 260 marks them with
  // 0x10; 4 when the record's byte 12 is 1 or list 260 marks it with 0x100.
  bool IsExcludedPaperSource(int32_t source);

 private:
  const VEX_EXTENSIONTABLE* Table() const;

  std::unique_ptr<CVexPresetLink> link_;
  VEX_PRINTERTYPEW type_{};
};

// The catalogue's process-wide accessor: created on first use, destroyed at
// shutdown or by ResetCatalogVexAccessor (a new printer gets a fresh binding).
VEXAccessor* CatalogVexAccessor();
void ResetCatalogVexAccessor();
