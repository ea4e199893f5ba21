// Imports a photograph through the engine (DecodeImage) into a folder of
// its own: the colour and gray raw files at a preview size, the 300-pixel
// "_thumb" preview beside them, the EXIF document and the embedded profile.
// The result names everything the composer needs, with the full-size
// dimensions from the EXIF document and the EXIF orientation of the file.
#pragma once

#include <string>

#include "studio/compose/Intent.h"
#include "studio/session/EngineLink.h"

namespace studio {

// The longer side of an imported photograph's colour raw file: enough for
// a page preview of a photograph filling a screen.
inline constexpr int kImportSize = 1600;

struct ImportedPhoto {
  PhotoInfo info;
  std::string thumbRaw;  // the 300-pixel preview, 8-bit ARGB
  int32_t thumbWidth = 0;
  int32_t thumbHeight = 0;
};

// folder must exist and be the photograph's own (its files are replaced).
// False with a message in words on failure; nothing is left in folder then.
bool ImportPhoto(EngineLink& engine, const std::string& source, const std::string& folder,
                 int maxSize, ImportedPhoto& photo, std::string& error);

}  // namespace studio
