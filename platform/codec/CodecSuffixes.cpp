/*
 * Asks the codec module for its suffix groups and copies each group it reports into the caller's
 * vector, which is cleared first.
 */
#include "platform/codec/CodecSuffixes.h"

#include "platform/codec/CodecModule.h"

namespace platform {
namespace {

void AddGroup(void* context, const char* const* suffixes, size_t count) {
  auto* groups = static_cast<std::vector<std::vector<std::string>>*>(context);
  groups->emplace_back(suffixes, suffixes + count);
}

}  // namespace

bool LoaderSuffixGroups(std::vector<std::vector<std::string>>& groups) {
  groups.clear();
  const QuillotCodecTable* module = CodecModule();
  // The groups stay empty when the module cannot be opened.
  if (module == nullptr) return false;
  return module->suffix_groups(AddGroup, &groups) != 0;
}

}  // namespace platform
