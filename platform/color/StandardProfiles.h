// The profiles the system itself provides: the engine's own standard RGB
// profiles in its data folder, and the profile assigned to the display.
#pragma once

#include <string>

namespace platform::color {

enum class StandardColorSpace { kSRGB, kAdobeRGB };

// File names of the generated standard profiles below <data>/profiles/.
inline constexpr char kSRGBProfileFile[] = "sRGB-IEC61966-2.1.icc";
inline constexpr char kAdobeRGBProfileFile[] = "AdobeRGB1998.icc";
// Their description texts.
inline constexpr char kSRGBDescription[] = "sRGB IEC61966-2.1";
inline constexpr char kAdobeRGBDescription[] = "Adobe RGB (1998)";

// The engine's data folder: $QUILLOT_DATA_DIR when set (used alone), else
// <folder of the running program>/../share/quillot when it holds the
// profiles, else the build tree's data folder.
std::string EngineDataDir();

// Full path of the engine's standard profile; empty when the file is missing.
std::string StandardProfilePath(StandardColorSpace space);

// The display's profile: $QUILLOT_DISPLAY_PROFILE when set; else the X11
// _ICC_PROFILE property of the root window, stored under the user's cache
// folder, when a display can be opened; else the standard sRGB profile.
// Empty when none of these yields a file.
std::string DisplayProfilePath();

}  // namespace platform::color
