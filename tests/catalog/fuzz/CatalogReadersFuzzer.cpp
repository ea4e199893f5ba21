// Fuzzes the readers of outside files: the first byte picks the reader
// (queues.json, the printer-list cache, a media cache with the resolution
// helpers that walk it, or a media cache loaded, resolved and derived as a
// print-settings request does, with no driver bound), the rest is the file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/catalog/MediaCache.h"
#include "engine/catalog/PrinterListCache.h"
#include "engine/catalog/ResolutionRules.h"
#include "engine/catalog/SettingResolver.h"
#include "engine/core/JobContext.h"
#include "engine/core/JsonParameter.h"
#include "platform/spooler/FolderSpooler.h"

// No scheduler and no driver module: resolution asks an empty folder
// spooler and an unbound accessor, as fast as the cache reading itself.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("QUILLOT_SPOOLER", "folder:/nonexistent-quillot-fuzz", 1);
  setenv("QUILLOT_DRIVER_DIR", "/nonexistent-quillot-fuzz", 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 4) {
    case 0: {
      std::vector<platform::SpoolQueue> queues;
      platform::ParseQueuesJson(text, "/spool", queues);
      break;
    }
    case 1: {
      JsonParameter doc;
      if (doc.Parse(text) != 0) break;
      std::vector<PrinterListEntry> entries;
      int32_t defaultIndex = 0;
      PrinterListFromDocument(doc, entries, defaultIndex);
      FindInkSetID(entries, "Studio");
      break;
    }
    case 3: {
      JsonParameter doc;
      if (doc.Parse(text) != 0 || !CacheHasAllKeys(doc)) break;
      MediaDatabase& db = MediaDatabase::Instance();
      db.SetMediaCache(doc, "/fuzz/PRN_Studio_IK_1.json", "Studio");
      ResolutionState state = InitialResolutionState(doc, "Studio");
      PrinterSettingRequest request;
      request.borderType.Set(2);
      QuietJobContext quiet;
      DerivedInfo derived;
      if (ResolveSettings(request, 2, state, quiet)) DeriveInformation(request, state, derived);
      db.ClearMedia();
      break;
    }
    default: {
      JsonParameter doc;
      if (doc.Parse(text) != 0) break;
      CacheDocumentIsCurrent(doc, "1.0", 5);
      if (!CacheHasAllKeys(doc)) break;
      const nlohmann::json& root = doc.Root();
      bool substituted = false;
      const nlohmann::json& relation = root["RelationDatabase"];
      const int media = LookupIndex(relation, "MediaID", "9", substituted);
      if (media >= 0 && relation[media].is_object() &&
          relation[media].contains("SupportPaperSizes"))
        LookupIndex(relation[media]["SupportPaperSizes"], "PaperSizeID", "1", substituted);
      for (const auto& [size, bySource] : root["PageSizeInfo"].items()) {
        if (!bySource.is_object()) continue;
        for (const auto& [source, entry] : bySource.items()) {
          PageGeometry g;
          GeometryFromEntry(entry, 2, g);
        }
      }
      break;
    }
  }
  return 0;
}
