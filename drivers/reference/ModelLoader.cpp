/*
 * Turns a JSON printer description into a PrinterModel. The file is read whole and parsed with
 * exceptions off. Parse then runs the section readers in order and calls CheckModelReferences
 * last, since its checks need every section read. FindPrinterModel scans a folder for the file
 * whose "drivers" array names the driver and loads only that one.
 */
#include "drivers/reference/ModelLoader.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "drivers/reference/ModelFields.h"
#include "drivers/reference/ModelReferences.h"
#include "drivers/reference/ModelSections.h"
#include "settingslink/VexTypes.h"

namespace refdriver {
namespace {

using nlohmann::json;

// Sections in file order, then the description as a whole.
PrinterModel Parse(const json& root) {
  if (!root.is_object()) Fail("the description must be an object");
  PrinterModel m;
  ReadIdentity(root, m);
  ReadSources(root, m);
  ReadSizes(root, m);
  ReadInks(root, m);
  ReadQualities(root, m);
  ReadMedia(root, m);
  ReadItems(root, m);
  ReadPrintingOverrides(root, m);
  ReadPresets(root, m);
  ReadFailures(root, m);
  ReadDefaults(root, m);
  CheckModelReferences(m);
  return m;
}

}  // namespace

std::optional<PrinterModel> LoadPrinterModel(const std::string& path, int32_t& code,
                                             std::string& why) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    code = VexResult::kModelUnreadable;
    why = "cannot open " + path;
    return std::nullopt;
  }
  std::ostringstream text;
  text << in.rdbuf();
  // With exceptions off, invalid JSON yields a discarded value rather than throwing.
  json root = json::parse(text.str(), nullptr, false);
  if (root.is_discarded()) {
    code = VexResult::kModelUnreadable;
    why = "not valid JSON: " + path;
    return std::nullopt;
  }
  try {
    PrinterModel model = Parse(root);
    model.file = path;
    return model;
  } catch (const std::exception& e) {
    code = VexResult::kModelInconsistent;
    why = e.what();
    return std::nullopt;
  }
}

std::optional<PrinterModel> FindPrinterModel(const std::string& folder,
                                             const std::string& driverName, int32_t& code) {
  namespace fs = std::filesystem;
  std::error_code ec;
  std::vector<std::string> files;
  // An iteration error just ends the scan. A folder that cannot be listed gives no files and ends
  // as kUnsupportedPrinter.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().extension() == ".json") files.push_back(it->path().string());
  }
  // Sorting makes the choice fixed: when two files name the driver, the first by path wins.
  std::sort(files.begin(), files.end());
  bool someUnreadable = false;
  for (const std::string& file : files) {
    // Match on the driver names first so that an unrelated broken file does
    // not stop other printers from binding.
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    if (in) text << in.rdbuf();
    json root = in ? json::parse(text.str(), nullptr, false) : json();
    if (!in || root.is_discarded() || !root.is_object()) {
      someUnreadable = true;
      continue;
    }
    bool names = false;
    if (root.contains("drivers") && root.at("drivers").is_array())
      for (const json& d : root.at("drivers"))
        names = names || (d.is_string() && d.get<std::string>() == driverName);
    if (!names) continue;
    std::string why;
    // The first matching file ends the search even if it fails to load. The code then comes from
    // LoadPrinterModel, and the reason is dropped.
    std::optional<PrinterModel> model = LoadPrinterModel(file, code, why);
    return model;
  }
  code = someUnreadable ? VexResult::kModelUnreadable : VexResult::kUnsupportedPrinter;
  return std::nullopt;
}

}  // namespace refdriver
