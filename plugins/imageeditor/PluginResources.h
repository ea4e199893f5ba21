// The plug-in's resources: its descriptor for the host, the About text and
// the localised message table.
#pragma once

#include <cstdint>
#include <string>

#include "plugins/imageeditor/HostInterface.h"

extern "C" {

// What the host reads to list the plug-in without running it.
struct HostPluginDescriptor {
  const char* kind;  // "automation"
  const char* name;
  const char* category;
  uint32_t versionMajor;
  uint32_t versionMinor;
  const char* entryPoint;
  const char* enableInfo;
  HostCode terminologyClass;
  HostCode terminologyEvent;
  const char* terminologyId;  // fixed for the product, never changed
  const char* scriptingDescription;
  uint32_t aboutDialogId;
};

}  // extern "C"

namespace imageeditor {

const HostPluginDescriptor& PluginDescriptor();

inline constexpr int kMessageCannotStart = 1000;
inline constexpr int kMessageTypeNotSupported = 1002;
inline constexpr int kMessageTypesNotSupported = 1003;
inline constexpr int kAboutStringId = 16000;

// The language identifier for a locale name such as "de_DE.UTF-8"; English
// (1033) for "C", "POSIX", empty or unknown locales.
int LanguageForLocale(const std::string& locale);
// The language of the user's locale: the first non-empty of LC_ALL,
// LC_MESSAGES and LANG.
int UserLanguage();

// The message text in the given language (English when the language has no
// table); empty for an unknown id.
std::string MessageText(int id, int language);

std::string AboutText();

}  // namespace imageeditor
