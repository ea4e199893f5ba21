/*
 * Joins each group of loader suffixes from the platform into one comma-separated entry, in the
 * groups' order; the caller's list is replaced only after the groups were obtained.
 */
#include "engine/image/DecoderExtensions.h"

#include "platform/codec/CodecSuffixes.h"

namespace CVPI {

bool ListWICDecoderExtensions(std::vector<std::string>& list) {
  std::vector<std::vector<std::string>> groups;
  if (!platform::LoaderSuffixGroups(groups)) return false;
  std::vector<std::string> collected;
  for (const auto& group : groups) {
    std::string entry;
    for (const auto& suffix : group) {
      if (!entry.empty()) entry.push_back(',');
      entry += suffix;
    }
    collected.push_back(std::move(entry));
  }
  list = std::move(collected);
  return true;
}

}  // namespace CVPI
