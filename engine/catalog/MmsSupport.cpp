/*
 * Looks up MMSSupport in section [MMS] of an INI file with the inih parser. Section and key names
 * match case-insensitively, and the value is compared case-sensitively with TRUE.
 */
#include "engine/catalog/MmsSupport.h"

#include <cstdio>
#include <string>

#include <ini.h>

#include "platform/files/OwnedFile.h"

namespace {

// Lowers only A to Z before comparing; strings of different length differ, because the loop stops
// at the first terminator and both must end there.
bool SameIgnoringCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b) {
    char x = *a, y = *b;
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return *a == *b;
}

struct MmsLookup {
  bool found = false;
  std::string value;
};

int OnEntry(void* user, const char* section, const char* name, const char* value) {
  auto* lookup = static_cast<MmsLookup*>(user);
  // Only the first matching entry counts; later duplicates are ignored.
  if (!lookup->found && section && name && SameIgnoringCase(section, "MMS") &&
      SameIgnoringCase(name, "MMSSupport")) {
    lookup->found = true;
    // The classic reader returns at most 259 characters.
    lookup->value = std::string(value ? value : "").substr(0, 259);
  }
  // A non-zero return tells the parser to keep reading.
  return 1;
}

}  // namespace

bool ReadMmsSupport(const std::string& iniPath) {
  if (iniPath.empty()) return false;
  platform::OwnedFile file = platform::OpenOwnedFile(iniPath, "r");
  if (!file) return false;
  MmsLookup lookup;
  // A syntax error still keeps what was read before it.
  ini_parse_file(file.get(), &OnEntry, &lookup);
  return lookup.found && lookup.value == "TRUE";
}
