/*
 * Turns the names typed on the command line into settings the PrinterCatalog has resolved, in
 * stages. The default printer comes first, then the named printer, then paper, source, media and
 * borderless in one request, and quality last. Resolve can succeed yet settle on a value other
 * than the one asked for. So after each stage the result is compared with the request, and a
 * mismatch fails with a message naming what the printer does offer. The helpers in the anonymous
 * namespace only look up names and build those messages.
 */
#include "studio/cli/PrinterSelection.h"

#include <algorithm>
#include <cctype>

namespace studio {
namespace {

// Each byte is cast to unsigned char before std::tolower, as that function requires for bytes
// above 127.
std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// The choices A4 and Letter give "'A4', 'Letter'", and an empty list gives "none".
std::string Listed(const std::vector<Choice>& list) {
  std::string out;
  for (const Choice& c : list) out += (out.empty() ? "'" : ", '") + c.name + "'";
  return out.empty() ? "none" : out;
}

// An id that is not in the list shows as "#" followed by the number, such as "#7".
std::string NameOf(const std::vector<Choice>& list, int id) {
  for (const Choice& c : list) {
    if (c.id == id) return "'" + c.name + "'";
  }
  return "#" + std::to_string(id);
}

// An empty text leaves id unset and succeeds, so an option that was not given is never requested.
bool Lookup(const std::vector<Choice>& list, const std::string& text, const char* what,
            std::optional<int>& id, std::string& error) {
  if (text.empty()) return true;
  id = FindChoice(list, text);
  if (!id) {
    error = std::string("no ") + what + " matches '" + text + "' (or more than one does); the " +
            what + "s are: " + Listed(list);
    return false;
  }
  return true;
}

// Where a setting stands now, for messages.
std::string Context(const PrinterChoices& c) {
  return NameOf(c.paperList, c.paper) + " on " + NameOf(c.mediaList, c.media) + " from " +
         NameOf(c.sourceList, c.source) + " on '" + c.printer + "'";
}

}  // namespace

// A name may match a queue or a shown name, ignoring case. Several entries with the same queue
// count as one match, while two different queues return nullopt.
std::optional<std::string> FindPrinterQueue(const std::vector<PrinterEntry>& printers,
                                            const std::string& name) {
  const std::string wanted = Lower(name);
  std::optional<std::string> found;
  for (const PrinterEntry& p : printers) {
    if (Lower(p.queue) == wanted || Lower(p.name) == wanted) {
      if (found && *found != p.queue) return std::nullopt;
      found = p.queue;
    }
  }
  return found;
}

bool SelectPrinterSettings(PrinterCatalog& catalog, const PrintOptions& options,
                           PrinterChoices& choices, std::string& error) {
  // An empty request resolves the current printer and fills choices.printers, the list that the
  // printer name is matched against.
  if (!catalog.Resolve({}, choices, error)) return false;
  if (!options.printer.empty()) {
    const auto queue = FindPrinterQueue(choices.printers, options.printer);
    if (!queue) {
      error = "there is no printer '" + options.printer + "'; the printers are:";
      for (const PrinterEntry& p : choices.printers) error += " '" + p.name + "'";
      return false;
    }
    SettingsRequest printer;
    printer.queue = *queue;
    if (!catalog.Resolve(printer, choices, error)) return false;
  }

  // Paper, source, media and borderless together; the quality list depends
  // on the media, so the quality follows once they are settled.
  SettingsRequest request;
  if (!options.paper.empty()) {
    request.paper = FindChoice(choices.paperList, options.paper);
    if (!request.paper) {
      if (!options.customWidth) {
        error = "no paper matches '" + options.paper +
                "'; the papers are: " + Listed(choices.paperList) + ", or a size such as 100x150mm";
        return false;
      }
      request.customWidth = options.customWidth;
      request.customHeight = options.customHeight;
    }
  }
  if (!Lookup(choices.sourceList, options.source, "paper source", request.source, error) ||
      !Lookup(choices.mediaList, options.media, "media", request.media, error)) {
    return false;
  }
  if (options.borderless) request.borderless = true;
  // The lists from before this call name the requested ids, because the lists resolved for the new
  // paper or media may no longer hold them.
  const PrinterChoices before = choices;
  if (!catalog.Resolve(request, choices, error)) {
    error = "the settings do not go together: " + error;
    return false;
  }
  // Each requested setting is checked against the resolved one, because Resolve may succeed with a
  // substitute.
  if (request.paper && choices.paper != *request.paper) {
    error = "the paper " + NameOf(before.paperList, *request.paper) + " is not offered with " +
            NameOf(choices.mediaList, choices.media) + " from " +
            NameOf(choices.sourceList, choices.source);
    return false;
  }
  if (request.source && choices.source != *request.source) {
    error = "the paper source " + NameOf(before.sourceList, *request.source) +
            " is not offered for " + NameOf(choices.paperList, choices.paper);
    return false;
  }
  if (request.media && choices.media != *request.media) {
    error = "the media " + NameOf(before.mediaList, *request.media) + " is not offered for " +
            NameOf(choices.paperList, choices.paper) + " from " +
            NameOf(choices.sourceList, choices.source) + "; it offers " + Listed(choices.mediaList);
    return false;
  }
  if (options.borderless && !choices.borderless) {
    error = "borderless printing is not offered for " + Context(choices);
    return false;
  }
  // Quality is resolved alone, after the media is settled, and its name is looked up in the
  // quality list that media produced.
  if (!options.quality.empty()) {
    SettingsRequest quality;
    if (!Lookup(choices.qualityList, options.quality, "quality", quality.quality, error)) {
      return false;
    }
    if (!catalog.Resolve(quality, choices, error)) return false;
    if (choices.quality != *quality.quality) {
      error = "the quality " + NameOf(choices.qualityList, *quality.quality) +
              " is not offered for " + Context(choices);
      return false;
    }
  }
  return true;
}

}  // namespace studio
