/*
 * Binds an instance to a printer's model and answers the extension queries that do not touch the
 * selections. Bind drops any previous model and selections, asks ModelForPrinter for the printer's
 * model under the module folder's models directory, and seeds every selection from the model's
 * defaults. It then runs Normalize so the seeded values obey the dependencies, and only after that
 * fills the caller's printer-type record. Injected lets the model force a failure code for a named
 * call; Bind, Query, Entry56 and Entry64 each ask it.
 */
#include "drivers/reference/DriverInstance.h"

#include <cstring>
#include <optional>
#include <string>

#include "drivers/reference/ExtensionTable.h"
#include "drivers/reference/ModelSource.h"
#include "drivers/reference/QueueLookup.h"
#include "settingslink/VexText.h"

namespace refdriver {

// The table is wired to this instance once; Bind hands out &table_ only for models that declare an
// extension table.
DriverInstance::DriverInstance(int32_t version) : version_(version) {
  ConnectExtensionTable(table_, this);
}

std::string DriverInstance::ModuleFolder() const { return refdriver::ModuleFolder(); }

// Returns 0 when unbound or when the model names no failure for call; callers return any nonzero
// result in place of doing their work.
int32_t DriverInstance::Injected(const std::string& call) const {
  return model_ ? model_->Failure(call) : 0;
}

int32_t DriverInstance::Bind(const std::u16string& printerName, VEX_PRINTERTYPEW* type) {
  if (!type) return VexResult::kBadArgument;
  std::memset(type, 0, sizeof(*type));
  // Clearing before the lookup means a failed bind leaves the instance unbound, with a zeroed type
  // record.
  model_.reset();
  values_.clear();
  // Texts handed out through the extension table stay valid until the
  // instance is disposed, across binds too: keep the old ones.
  if (!strings_.empty()) retiredStrings_.push_back(std::move(strings_));
  // Moving the maps keeps their nodes, so pointers already handed out for strings and string lists
  // stay valid.
  if (!lists_.empty()) retiredLists_.push_back(std::move(lists_));
  strings_.clear();
  lists_.clear();
  listBuffers_.clear();
  int32_t code = 0;
  std::optional<PrinterModel> found =
      ModelForPrinter(vextext::ToUtf8(printerName), ModuleFolder() + "models", code);
  // No model: the lookup's code is returned unchanged.
  if (!found) return code;
  model_ = std::make_unique<PrinterModel>(std::move(*found));
  // Checked only once model_ is set, because Injected reads it; a forced failure still leaves the
  // instance unbound.
  if (int32_t injected = Injected("VEX_PrinterSpecifiesW")) {
    model_.reset();
    return injected;
  }
  // Item defaults go in first so the core selections below override them; expansion starts at 1,
  // the normal margins.
  for (const auto& [item, def] : model_->items) values_[item] = def.defaultValue;
  values_[VexExtItem::kPaperSource] = model_->defaults.source;
  values_[VexExtItem::kPaperSize] = model_->defaults.size;
  values_[VexExtItem::kInk] = model_->defaults.ink;
  values_[VexExtItem::kMedia] = model_->defaults.media;
  values_[VexExtItem::kQuality] = model_->defaults.quality;
  values_[VexExtItem::kExpansion] = 1;
  values_[VexExtItem::kRollMode] = Source().rollMode;
  if (!values_.count(VexExtItem::kColorVariant)) values_[VexExtItem::kColorVariant] = 0;
  copies_ = model_->defaults.copies;
  // Corrects any default the dependencies disable, such as a default size the default source does
  // not list.
  Normalize();

  type->printerClass = model_->printerClass;
  type->printerType = model_->printerType;
  type->lowerTrayFlag = model_->lowerTrayFlag;
  type->version = model_->version;
  type->extension = model_->extensionTable ? &table_ : nullptr;
  type->supported = model_->supported;
  type->flags = model_->flags;
  vextext::CopyToBuffer(vextext::ToUtf16(model_->displayName), type->modelName, 64);
  return VexResult::kOk;
}

// An unknown current source falls back to the first source, so a bound model needs at least one
// source.
const SourceDef& DriverInstance::Source() const {
  const SourceDef* src = model_->FindSource(Current(VexExtItem::kPaperSource));
  return src ? *src : model_->sources.front();
}

// Order of lookup: the stored selection, then the item's model default, then 0; this also works
// when unbound.
int32_t DriverInstance::Current(int32_t item) const {
  auto it = values_.find(item);
  if (it != values_.end()) return it->second;
  const ItemDef* def = model_ ? model_->FindItem(item) : nullptr;
  return def ? def->defaultValue : 0;
}

// Only the user-defined-media query is answered, with 1 or 0 from the medium's flag; value must be
// non-null, since it is zeroed first.
int32_t DriverInstance::Query(int32_t what, int32_t id, int32_t* value) const {
  *value = 0;
  if (!model_) return VexResult::kNotBound;
  if (int32_t injected = Injected("query:" + std::to_string(what))) return injected;
  if (what != kVexQueryUserDefinedMedia) return VexResult::kNoSuchItem;
  const MediaDef* media = model_->FindMedia(id);
  if (!media || !media->userDefined) return VexResult::kNoSuchItem;
  *value = *media->userDefined ? 1 : 0;
  return VexResult::kOk;
}

// Arguments are only recorded, in slots 0 to 3; Entry64 uses slots 4 to 6.
int32_t DriverInstance::Entry56(int32_t a, int32_t b, int32_t c, uint8_t flag) {
  if (!model_) return VexResult::kNotBound;
  if (int32_t injected = Injected("entry56")) return injected;
  entryArgs_[0] = a;
  entryArgs_[1] = b;
  entryArgs_[2] = c;
  entryArgs_[3] = flag;
  return VexResult::kOk;
}

int32_t DriverInstance::Entry64(int32_t a, int32_t b, int32_t c) {
  if (!model_) return VexResult::kNotBound;
  if (int32_t injected = Injected("entry64")) return injected;
  entryArgs_[4] = a;
  entryArgs_[5] = b;
  entryArgs_[6] = c;
  return VexResult::kOk;
}

}  // namespace refdriver
