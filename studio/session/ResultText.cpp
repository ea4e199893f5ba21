/*
 * Turns an engine result code into a sentence for a person and appends the code's own description
 * from resultcodes::Describe in parentheses. The sentence comes from one table per context, so the
 * same code can read differently: 0x2 is an unreachable printer when printing but a printer that
 * could not be set up for settings. A code missing from its context's table gets a general
 * sentence. Zero gives an empty string.
 */
#include "studio/session/ResultText.h"

#include "engine/core/ResultCodes.h"

namespace studio {
namespace {

// Returns null for a code without a sentence of its own; DescribeResult then uses its general
// text.
const char* PrintText(uint32_t code) {
  switch (code) {
    case 0x2: return "The printer could not be reached; check that it is still installed.";
    case 0x40: return "The print job failed (the output folder may be full or not writable).";
    case 0x80: return "The printer did not accept the colour mode.";
    case 0x100: return "The print settings could not be read.";
    case 0x200: return "The printer did not accept the settings.";
    case 0x800: return "There is not enough free disk space to prepare the print.";
    case 0x1000: return "Another print is still running.";
    case 0x8000: return "The print could not be started.";
    case 0x200000: return "The page could not be prepared.";
    case 0x2000000: return "A photograph could not be read; it may be damaged or gone.";
    case 0x4000000: return "The colours could not be converted for the printer.";
    case 0x8000000: return "A colour profile is missing or unreadable.";
    case 0x20000000: return "The page could not be drawn.";
    default: return nullptr;
  }
}

const char* SettingsText(uint32_t code) {
  switch (code) {
    case 0x1: return "No supported printer is installed.";
    case 0x2: return "The printer could not be set up; it may have been removed.";
    case 0x4: return "These settings do not go together on this printer.";
    case 0x8: return "This paper size is not available with the chosen media and source.";
    // 0x10, 0x20, 0x80 and 0x200 fall through to the same sentence as 0x4.
    case 0x10:
    case 0x20:
    case 0x80:
    case 0x200: return "These settings do not go together on this printer.";
    case 0x100: return "The print settings could not be read.";
    case 0x400: return "The media is not known to this printer.";
    case 0x1000: return "The printer settings cannot change while a print is running.";
    case 0x8000: return "The printer's settings could not be read from its driver.";
    default: return nullptr;
  }
}

const char* PreviewText(uint32_t code) {
  switch (code) {
    case 0x200000: return "The page could not be prepared for the preview.";
    case 0x2000000: return "A photograph's preview could not be read.";
    case 0x4000000: return "The preview's colours could not be converted.";
    case 0x8000000: return "The media's colour profile is missing or unreadable.";
    case 0x20000000: return "The preview could not be drawn.";
    default: return nullptr;
  }
}

// Only a decoding failure and a lack of disk space have import texts; every other import code gets
// the general sentence.
const char* ImportText(uint32_t code) {
  switch (code) {
    case 0x2000000:
      return "The photograph could not be read: the file is damaged, not a photograph, or "
             "smaller than 200 pixels on a side.";
    case 0x800: return "There is not enough free disk space to import the photograph.";
    default: return nullptr;
  }
}

}  // namespace

std::string DescribeResult(uint32_t code, ResultContext context) {
  // Zero returns before any table lookup, so resultcodes::Describe is never asked about it.
  if (code == 0) return {};
  const char* text = nullptr;
  switch (context) {
    case ResultContext::kPrint: text = PrintText(code); break;
    case ResultContext::kSettings: text = SettingsText(code); break;
    case ResultContext::kPreview: text = PreviewText(code); break;
    case ResultContext::kImport: text = ImportText(code); break;
  }
  // A null from the context's table, or a context outside the four cases, leaves text null and
  // selects the general sentence.
  std::string out = text != nullptr ? text : "The engine reported an error.";
  return out + " (" + resultcodes::Describe(code) + ")";
}

}  // namespace studio
