// The printer catalogue as a person sees it: printers, and for the chosen
// one its papers, sources, media and qualities, resolved by the engine
// (CreatePrintSettingList at 360 units per inch) into a driver-data folder
// of the session. Each resolution picks the change kind the engine expects:
// 0 when nothing is chosen yet, 1 when the printer changes, 3 when the
// paper size changes, 2 for everything else.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "studio/compose/PaperSetup.h"
#include "studio/session/EngineLink.h"

namespace studio {

struct Choice {
  int id = 0;
  std::string name;
};

struct PrinterEntry {
  std::string name;   // shown
  std::string queue;  // the spooler's queue
};

struct PrinterChoices {
  std::vector<PrinterEntry> printers;
  std::string printer;  // shown name of the chosen one
  std::string queue;
  std::string model;
  int paper = 0;
  int source = 0;
  int media = 0;
  int quality = 0;
  bool borderless = false;          // resolved
  bool borderlessPossible = false;  // the printer offers borderless at all
  std::vector<Choice> paperList, sourceList, mediaList, qualityList;
  PaperSetup setup;        // paper geometry and colour modes
  nlohmann::json result;   // the whole result document
  nlohmann::json current;  // its JKEY_PRINTER_CURRENTSET (the print job's settings)
};

// What a person chose; unset members keep the printer's current value.
struct SettingsRequest {
  std::string queue;  // empty: the current printer, or the default one
  std::optional<int> paper, source, media, quality;
  std::optional<bool> borderless;
  // A user-defined paper size (page units, portrait), instead of `paper`.
  std::optional<double> customWidth, customHeight;
};

class PrinterCatalog {
 public:
  // vexFolder keeps the catalogue's caches; resultPath receives each result.
  PrinterCatalog(EngineLink& engine, std::string vexFolder, std::string resultPath);

  // Resolves the request on top of the last resolution. False with a
  // message in words; the last good choices stay as they were then.
  bool Resolve(const SettingsRequest& request, PrinterChoices& choices, std::string& error);

  // The last good resolution, if any.
  const std::optional<PrinterChoices>& Current() const { return current_; }
  const std::string& VexFolder() const { return vexFolder_; }

  // Forgets the last resolution (the next one starts from the default printer).
  void Reset() { current_.reset(); }

 private:
  bool Run(int changeKind, const nlohmann::json& currentSet, PrinterChoices& choices,
           std::string& error);

  EngineLink& engine_;
  std::string vexFolder_;
  std::string resultPath_;
  std::optional<PrinterChoices> current_;
};

// Reads a result document into choices. False with a message when it is not one.
bool ReadPrinterChoices(const nlohmann::json& result, PrinterChoices& choices, std::string& error);

// The id of the entry whose name matches text (case and spaces ignored, or
// the id itself): an equal name first,
// then containing it; none when nothing or more than one entry matches.
std::optional<int> FindChoice(const std::vector<Choice>& list, const std::string& text);

}  // namespace studio
