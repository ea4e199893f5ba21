/*
 * Checks that a parsed PrinterModel refers only to parts it defines, and links each borderless
 * variant back to its source. Ids are checked for duplicates first, so every later lookup by id
 * names one entry. Sources, borderless variants, sizes and inks, media and defaults are checked
 * after that, and the first broken rule ends the run through Fail.
 */
#include "drivers/reference/ModelReferences.h"

#include <algorithm>
#include <set>
#include <string>

#include "drivers/reference/ModelFields.h"
#include "settingslink/VexTypes.h"

namespace refdriver {
namespace {

template <typename T>
void CheckUnique(const std::vector<T>& list, const char* what) {
  std::set<int32_t> seen;
  // set::insert reports a repeat: size ids 1, 2, 1 fail with "duplicate size 1".
  for (const T& e : list)
    if (!seen.insert(e.id).second)
      Fail(std::string("duplicate ") + what + " " + std::to_string(e.id));
}

void CheckSources(const PrinterModel& m) {
  for (const SourceDef& src : m.sources) {
    const std::string name = "source " + std::to_string(src.id);
    for (int32_t id : src.sizes)
      if (!m.FindSize(id)) Fail(name + " names unknown size " + std::to_string(id));
    for (int32_t id : src.media)
      if (!m.FindMedia(id)) Fail(name + " names unknown media " + std::to_string(id));
    const bool offersUser =
        std::find(src.sizes.begin(), src.sizes.end(), kVexUserDefinedSize) != src.sizes.end();
    // A zero maxWidth is taken to mean the source gave no 'userSize'.
    if (offersUser && src.userSize.maxWidth == 0)
      Fail(name + " offers size 256 without 'userSize'");
  }
}

// Each source with a borderless variant names another source that has no
// variant of its own and belongs to no other source.
void LinkBorderlessVariants(PrinterModel& m) {
  // Example: source 1 with borderlessVariant 5 needs a source 5 that is not source 1, has no
  // variant and has no plainSource yet. Source 5's plainSource then becomes 1, so a second source
  // naming 5 fails.
  for (SourceDef& src : m.sources) {
    if (src.borderlessVariant == 0) continue;
    SourceDef* variant = nullptr;
    // CheckUnique has already run, so at most one source matches.
    for (SourceDef& other : m.sources)
      if (other.id == src.borderlessVariant) variant = &other;
    if (!variant || variant == &src || variant->borderlessVariant != 0)
      Fail("source " + std::to_string(src.id) + " has an invalid borderless variant");
    if (variant->plainSource != 0) Fail("borderless variant shared by two sources");
    variant->plainSource = src.id;
  }
}

void CheckSizesAndInks(const PrinterModel& m) {
  for (const SizeDef& size : m.sizes)
    for (int32_t id : size.inks)
      if (!m.FindInk(id))
        Fail("size " + std::to_string(size.id) + " names unknown ink " + std::to_string(id));
  for (const InkDef& ink : m.inks)
    for (int32_t id : ink.media)
      if (!m.FindMedia(id))
        Fail("ink " + std::to_string(ink.id) + " names unknown media " + std::to_string(id));
}

void CheckMedia(const PrinterModel& m) {
  for (const MediaDef& media : m.media) {
    const std::string name = "media " + std::to_string(media.id);
    if (media.qualities.empty()) Fail(name + " has no qualities");
    for (const auto& [ink, list] : media.qualities) {
      // An ink key of 0 is accepted without a lookup; every other ink and every listed quality
      // must exist.
      if (ink != 0 && !m.FindInk(ink)) Fail(name + " names unknown ink");
      for (int32_t id : list)
        if (!m.FindQuality(id)) Fail(name + " names unknown quality " + std::to_string(id));
    }
    for (const auto& [item, values] : media.options) {
      const ItemDef* def = m.FindItem(item);
      if (!def) Fail(name + " names unknown item " + std::to_string(item));
      for (int32_t v : values) {
        // Each option value must be one of the values the item defines.
        const bool known = std::any_of(def->values.begin(), def->values.end(),
                                       [v](const ItemValue& iv) { return iv.value == v; });
        if (!known) Fail(name + " names an unknown value of item " + std::to_string(item));
      }
    }
  }
}

void CheckDefaults(const PrinterModel& m) {
  // Every default must name an existing source, size, ink, media and quality, and the default must
  // be at least one copy.
  if (!m.FindSource(m.defaults.source) || !m.FindSize(m.defaults.size) ||
      !m.FindInk(m.defaults.ink) || !m.FindMedia(m.defaults.media) ||
      !m.FindQuality(m.defaults.quality))
    Fail("'defaults' names an unknown value");
  if (m.defaults.copies < 1) Fail("default copies must be positive");
}

}  // namespace

void CheckModelReferences(PrinterModel& m) {
  CheckUnique(m.sources, "source");
  CheckUnique(m.sizes, "size");
  CheckUnique(m.inks, "ink");
  CheckUnique(m.media, "media");
  CheckUnique(m.qualities, "quality");
  CheckSources(m);
  LinkBorderlessVariants(m);
  CheckSizesAndInks(m);
  CheckMedia(m);
  CheckDefaults(m);
}

}  // namespace refdriver
