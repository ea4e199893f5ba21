/*
 * Asks the engine for a printer's settings and turns them into choices the studio can show and
 * change. Run starts a CreatePrintSettingList job, which writes its result to resultPath_, and
 * then parses that file through ReadPrinterChoices. Resolve keeps the last resolved choices in
 * current_. It reuses them unless nothing was read yet or another queue is asked for, and applies
 * each requested change to a copy of the current set. It runs the job again only when something
 * changed, so a request that changes nothing costs no engine call. FindChoice matches typed text
 * against a list by id or by name.
 */
#include "studio/session/PrinterCatalog.h"

#include <algorithm>
#include <cctype>
#include <fstream>

#include "engine/core/JsonKeys.h"
#include "studio/compose/Units.h"
#include "studio/session/EngineJob.h"
#include "studio/session/ResultText.h"

namespace studio {
namespace {

// The engine reads a paper size of 10000 or more as user-defined.
constexpr int kUserDefinedPaper = 10000;

std::vector<Choice> ReadList(const nlohmann::json& set, const char* key) {
  std::vector<Choice> out;
  const auto it = set.find(key);
  if (it == set.end() || !it->is_array()) return out;
  // Entries without a numeric id are skipped. A missing or non-string name gives an empty name.
  for (const auto& e : *it) {
    const auto id = e.find(JKEY_PRINTER_ID);
    const auto name = e.find(JKEY_PRINTER_NAME);
    if (id == e.end() || !id->is_number()) continue;
    out.push_back({id->get<int>(), name != e.end() && name->is_string() ? name->get<std::string>()
                                                                        : std::string()});
  }
  return out;
}

int Id(const nlohmann::json& set, const char* key) {
  const auto it = set.find(key);
  // Numbers are read as double and truncated, so 3.9 gives 3. A missing or non-number value gives
  // 0.
  return it != set.end() && it->is_number() ? static_cast<int>(it->get<double>()) : 0;
}

std::string Text(const nlohmann::json& set, const char* key) {
  const auto it = set.find(key);
  return it != set.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Lower case without spaces, so that "10x15" finds "10 x 15 cm".
std::string Folded(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (c != ' ') out += static_cast<char>(std::tolower(c));
  }
  return out;
}

}  // namespace

std::optional<int> FindChoice(const std::vector<Choice>& list, const std::string& text) {
  // An exact match, by folded name or by the id written as text, wins over any partial match.
  // Otherwise exactly one folded name must contain the folded text. For example, with "10 x 15 cm"
  // and "10 x 15 cm Photo", "10x15" matches both and gives no result, while "10x15cm" matches the
  // first exactly.
  const std::string wanted = Folded(text);
  // Text made only of spaces folds to empty and matches nothing.
  if (wanted.empty()) return std::nullopt;
  for (const Choice& c : list) {
    // The id is compared with the unfolded text, so "3" matches id 3 but " 3" does not.
    if (Folded(c.name) == wanted || std::to_string(c.id) == text) return c.id;
  }
  std::optional<int> found;
  for (const Choice& c : list) {
    if (Folded(c.name).find(wanted) != std::string::npos) {
      if (found) return std::nullopt;  // ambiguous
      found = c.id;
    }
  }
  return found;
}

bool ReadPrinterChoices(const nlohmann::json& result, PrinterChoices& choices, std::string& error) {
  // Because choices is reset first, a failure leaves it holding only what was read before that
  // failure.
  choices = PrinterChoices();
  if (!ReadPaperSetup(result, choices.setup, error)) return false;
  const nlohmann::json& set = result[JKEY_PRINTER_CURRENTSET];
  const auto list = result.find(JKEY_PRINTER_PRINTER_LIST);
  if (list != result.end() && list->is_array()) {
    for (const auto& e : *list) {
      choices.printers.push_back(
          {Text(e, JKEY_PRINTER_PRINTER_NAME), Text(e, JKEY_PRINTER_QUEUE_NAME)});
    }
  }
  choices.printer = Text(set, JKEY_PRINTER_PRINTER_NAME);
  choices.queue = Text(set, JKEY_PRINTER_QUEUE_NAME);
  choices.model = Text(set, JKEY_PRINTER_MODEL_NAME);
  choices.paper = Id(set, JKEY_PRINTER_PAPER_SIZE_ID);
  choices.source = Id(set, JKEY_PRINTER_PAPERSOURCE_ID);
  choices.media = Id(set, JKEY_PRINTER_MEDIA_ID);
  choices.quality = Id(set, JKEY_PRINTER_QUALITY_ID);
  choices.borderless = Id(set, JKEY_PRINTER_BORDER_TYPE) != 0;
  choices.borderlessPossible = Id(set, JKEY_PRINTER_SUPPORT_BORDERLESS) != 0;
  choices.paperList = ReadList(set, JKEY_PRINTER_PAPER_SIZE_LIST);
  choices.sourceList = ReadList(set, JKEY_PRINTER_PAPERSOURCE_LIST);
  choices.mediaList = ReadList(set, JKEY_PRINTER_MEDIA_LIST);
  choices.qualityList = ReadList(set, JKEY_PRINTER_QUALITY_LIST);
  choices.result = result;
  choices.current = set;
  // This is checked after every field is filled, so the caller still gets the lists and the
  // printer entries with this error.
  if (choices.queue.empty()) {
    error = "the printer settings name no printer";
    return false;
  }
  return true;
}

PrinterCatalog::PrinterCatalog(EngineLink& engine, std::string vexFolder, std::string resultPath)
    : engine_(engine), vexFolder_(std::move(vexFolder)), resultPath_(std::move(resultPath)) {}

bool PrinterCatalog::Run(int changeKind, const nlohmann::json& currentSet, PrinterChoices& choices,
                         std::string& error) {
  nlohmann::json request = {{JKEY_PRINTER_CHANGED_PARAM, changeKind},
                            {JKEY_PRINTER_VEX_FOLDER, vexFolder_},
                            {JKEY_PRINTER_JSON_PATH, resultPath_},
                            {JKEY_PRINTER_TARGETRESOLUTION, kPageUnitsPerInch}};
  // A null set sends no current set in the request.
  if (!currentSet.is_null()) request[JKEY_PRINTER_CURRENTSET] = currentSet;
  JobSettings settings;
  // This job polls every 10 ms.
  settings.intervalMs = 10;
  const JobResult job = RunEngineJob(engine_, "CreatePrintSettingList", request, settings);
  switch (job.state) {
    case JobState::kFinished:
      if (job.code != 0) {
        error = DescribeResult(job.code, ResultContext::kSettings);
        return false;
      }
      break;
    // A busy engine is reported with the busy code 0x1000, not with the start's code.
    case JobState::kBusy: error = DescribeResult(0x1000, ResultContext::kSettings); return false;
    case JobState::kNotStarted:
      error = DescribeResult(job.code, ResultContext::kSettings);
      return false;
    case JobState::kLost:
    case JobState::kStalled:
      error = "The printer settings could not be read: " + job.failure;
      return false;
  }
  // The settings are read from the file the job wrote, not from the last poll's reply.
  std::ifstream in(resultPath_, std::ios::binary);
  nlohmann::json result = nlohmann::json::parse(in, nullptr, /*allow_exceptions=*/false);
  if (!in || result.is_discarded()) {
    error = "the engine's printer settings file could not be read: " + resultPath_;
    return false;
  }
  return ReadPrinterChoices(result, choices, error);
}

bool PrinterCatalog::Resolve(const SettingsRequest& request, PrinterChoices& choices,
                             std::string& error) {
  PrinterChoices base;
  // A fresh read is needed when nothing has been resolved yet, or when a different non-empty queue
  // is named. An empty queue keeps the current printer.
  const bool printerChange =
      !current_ || (!request.queue.empty() && request.queue != current_->queue);
  if (!printerChange) {
    base = *current_;
  } else if (request.queue.empty()) {
    // Change kind 0 with no set is used when no queue is named.
    if (!Run(0, nullptr, base, error)) return false;
  } else {
    // Change kind 1 sends a set that holds only the queue name.
    if (!Run(1, {{JKEY_PRINTER_QUEUE_NAME, request.queue}}, base, error)) return false;
    // An answer for another queue than the one asked for is treated as no such printer, and the
    // error lists the names of the printers returned.
    if (base.queue != request.queue) {
      error = "there is no printer named '" + request.queue + "'; the printers are:";
      for (const PrinterEntry& p : base.printers) error += " '" + p.name + "'";
      return false;
    }
  }

  nlohmann::json set = base.current;
  bool changed = false;
  bool paperChanged = false;
  // apply sets a key only when a value is given and the set lacks the key or holds another value,
  // and it returns whether it did. For example, paper 5 against a set holding 5 changes nothing.
  const auto apply = [&](const char* key, const std::optional<int>& value) {
    if (value && (!set.contains(key) || set[key] != *value)) {
      set[key] = *value;
      changed = true;
      return true;
    }
    return false;
  };
  // A custom size needs both width and height. With only one of them, the requested paper id is
  // applied instead.
  if (request.customWidth && request.customHeight) {
    if (!CheckUserPaper(*request.customWidth, *request.customHeight, base.setup, error)) {
      return false;
    }
    // The size is written even if the set already holds the same custom size, so a custom request
    // always counts as a paper change.
    set[JKEY_PRINTER_PAPER_SIZE_ID] = kUserDefinedPaper;
    set[JKEY_PRINTER_PAPER_USERDEF_WIDTH] = *request.customWidth;
    set[JKEY_PRINTER_PAPER_USERDEF_HEIGHT] = *request.customHeight;
    changed = paperChanged = true;
  } else {
    paperChanged = apply(JKEY_PRINTER_PAPER_SIZE_ID, request.paper);
  }
  apply(JKEY_PRINTER_PAPERSOURCE_ID, request.source);
  apply(JKEY_PRINTER_MEDIA_ID, request.media);
  // The quality name is erased whenever a quality is requested, even when the id already matches
  // and apply reports no change.
  if (request.quality) {
    apply(JKEY_PRINTER_QUALITY_ID, request.quality);
    set.erase(JKEY_PRINTER_QUALITY_NAME);  // the id decides, not the old name
  }
  if (request.borderless) apply(JKEY_PRINTER_BORDER_TYPE, *request.borderless ? 1 : 0);
  // Change kind 3 is used after a paper change and 2 for other changes. When nothing changed, base
  // is kept without running a job.
  if (changed && !Run(paperChanged ? 3 : 2, set, base, error)) return false;
  // current_ is replaced only after every step succeeds, so a failed request keeps the earlier
  // choices.
  current_ = base;
  choices = base;
  return true;
}

}  // namespace studio
