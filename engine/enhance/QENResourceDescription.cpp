/*
 * Loads a printer's JSON description and hands its resource path and numeric version to a
 * transformer.
 */
#include "engine/enhance/QENResourceDescription.h"

#include <charconv>

#include "engine/core/JsonParameter.h"
#include "engine/enhance/QENTransformer.h"

bool ApplyResourceDescription(const std::string& path, QENTransformer& transformer) {
  JsonParameter doc;
  if (path.empty() || doc.LoadFile(path) != 0 || !doc.IsObjectRoot()) return false;
  if (doc.IsString(kQenDescriptionResourcePath)) {
    transformer.SetResourcePath(doc.GetString(kQenDescriptionResourcePath));
  }
  int version = 0;
  const std::string text = doc.GetString(kQenDescriptionVersion);
  // from_chars leaves version at 0 when there are no leading digits. Text such as "12a" gives 12.
  std::from_chars(text.data(), text.data() + text.size(), version);
  transformer.SetVersion(version);
  return true;
}
