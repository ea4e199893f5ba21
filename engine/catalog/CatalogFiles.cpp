#include "engine/catalog/CatalogFiles.h"

#include "platform/spooler/AtomicFile.h"
#include "platform/spooler/FileNameEncoding.h"

std::string MediaCacheFileName(const std::string& printerID, int32_t inkSetID) {
  // A long queue name is shortened with a hash, within the name limit.
  return platform::FitFileName("PRN_" + platform::EncodeFileNamePart(printerID),
                               "_IK_" + std::to_string(inkSetID) + ".json");
}

bool WriteFileAtomically(const std::string& path, const std::string& bytes) {
  return platform::WriteFileAtomically(path, bytes);
}

bool SaveJsonAtomically(const JsonParameter& doc, const std::string& path, bool keepWhenUnchanged) {
  try {
    const std::string text = doc.Serialize();
    if (text.empty()) return false;
    // A file that already holds these bytes is left as it is.
    if (keepWhenUnchanged && platform::FileHasContent(path, text)) return true;
    return WriteFileAtomically(path, text);
  } catch (...) {
    return false;
  }
}

bool SaveResultAtomically(const JsonParameter& doc, const std::string& path) {
  try {
    const std::string text = doc.Serialize();
    return !text.empty() && platform::WriteFileAtomically(path, text, false);
  } catch (...) {
    return false;
  }
}

uint64_t FileModificationTime(const std::string& path) { return platform::FileModificationTime(path); }

bool CanOpenFile(const std::string& path) { return platform::CanOpenFile(path); }
