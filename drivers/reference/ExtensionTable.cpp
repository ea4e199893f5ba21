#include "drivers/reference/ExtensionTable.h"

#include "drivers/reference/DriverInstance.h"

namespace refdriver {
namespace {

// The context of every entry is the instance. The entries are C callbacks
// of the table the module hands out: the guarded ones let no exception
// cross into the caller and answer a failure code instead.
DriverInstance* Self(void* context) { return static_cast<DriverInstance*>(context); }

int32_t TableGetString(const char16_t** text, void* context, int32_t kind, int32_t id) {
  try {
    return Self(context)->GetExtensionString(kind, id, text);
  } catch (...) {
    return VexResult::kBadArgument;
  }
}
int32_t TableGetStringList(const char16_t* const** list, int32_t* count, void* context,
                           int32_t kind, int32_t id) {
  try {
    return Self(context)->GetExtensionStringList(kind, id, list, count);
  } catch (...) {
    return VexResult::kBadArgument;
  }
}
int32_t TableEntry56(void* context, int32_t a, int32_t b, int32_t c, uint8_t flag) {
  return Self(context)->Entry56(a, b, c, flag);
}
int32_t TableEntry64(void* context, int32_t a, int32_t b, int32_t c) {
  return Self(context)->Entry64(a, b, c);
}
int32_t TableSetItem(int32_t item, VEX_ITEM* block, void* context) {
  if (!block) return VexResult::kBadArgument;
  // Only a block marked "set" changes the item.
  if (block->set != 1) return VexResult::kOk;
  try {
    return Self(context)->SetItem(item, *block);
  } catch (...) {
    return VexResult::kBadArgument;
  }
}
int32_t TableGetItem(int32_t item, VEX_ITEM* block, void* context) {
  if (!block) return VexResult::kBadArgument;
  return Self(context)->GetItem(item, *block);
}
int32_t TableGetList(int32_t item, VEX_LISTHEADER* header, const VEX_LISTELEMENT** elements,
                     void* context) {
  if (!header || !elements) return VexResult::kBadArgument;
  try {
    return Self(context)->GetList(item, *header, elements);
  } catch (...) {
    return VexResult::kBadArgument;
  }
}
int32_t TableQuery(int32_t what, int32_t id, int32_t, int32_t, int32_t* value, void* context) {
  if (!value) return VexResult::kBadArgument;
  return Self(context)->Query(what, id, value);
}

}  // namespace

void ConnectExtensionTable(VEX_EXTENSIONTABLE& table, DriverInstance* instance) {
  table.context = instance;
  table.getString = &TableGetString;
  table.getStringList = &TableGetStringList;
  table.entry56 = &TableEntry56;
  table.entry64 = &TableEntry64;
  table.setItem = &TableSetItem;
  table.getItem = &TableGetItem;
  table.getList = &TableGetList;
  table.query = &TableQuery;
}

}  // namespace refdriver
