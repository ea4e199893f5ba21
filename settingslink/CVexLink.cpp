/*
 * Implements both link classes as thin forwarders onto a shared VexConnection. Each link creates
 * its connection at construction, and the pointer is null if the nothrow allocation fails. Copies
 * retain the connection, and destruction releases it, deleting it when Release() returns true. A
 * specifies call first loads the module through EnsureLoaded and then calls the plain or preset
 * specifies entry. Every other call takes its entry from whatever module Module() returns and
 * passes it the module's instance.
 */
#include "settingslink/CVexLink.h"

#include <new>

#include "settingslink/VexConnection.h"

using settingslink::VexConnection;
using settingslink::VexModule;

namespace {

// Drops this owner's share and nulls the pointer. The object is deleted only when Release()
// returns true, and a null pointer is skipped.
void ReleaseConnection(VexConnection*& connection) {
  if (connection && connection->Release()) delete connection;
  connection = nullptr;
}

// Forwards to one entry point of the loaded module: 4 without a connection,
// 8 without the module or the entry, 100 when anything throws. The bridge's
// functions are C entry points: no exception may cross them.
template <typename Pick, typename Call>
int32_t Forward(VexConnection* connection, Pick pick, Call call) {
  try {
    if (!connection) return VexLinkResult::kNoConnection;
    VexModule* module = connection->Module();
    if (!module) return VexLinkResult::kNotLoaded;
    auto fn = pick(*module);
    if (!fn) return VexLinkResult::kNotLoaded;
    // call receives the entry and the module's instance, and its result becomes the member's
    // result unchanged.
    return call(fn, module->Instance());
  } catch (...) {
    return VexLinkResult::kException;
  }
}

// Loads the module on demand and then calls the plain or preset specifies entry. A kOutOfMemory
// load result maps to kNoConnection, any other nonzero load result maps to kBindFailed, and zero
// continues to the entry.
int32_t Bind(VexConnection* connection, VEX_PRINTERTYPEW* type, const char16_t* name, bool preset) {
  try {
    if (!connection) return VexLinkResult::kNoConnection;
    const int32_t load = connection->EnsureLoaded();
    if (load != 0)
      return load == VexResult::kOutOfMemory ? VexLinkResult::kNoConnection
                                             : VexLinkResult::kBindFailed;
    VexModule* module = connection->Module();
    VexPrinterSpecifiesFn fn = preset ? module->presetPrinterSpecifies : module->printerSpecifies;
    if (!fn) return VexLinkResult::kNotLoaded;
    return fn(module->Instance(), type, name);
  } catch (...) {
    return VexLinkResult::kException;
  }
}

}  // namespace

CVexLink::CVexLink() : CVexLink(kVexDefaultVersion) {}

CVexLink::CVexLink(int32_t version)
    : connection_(new (std::nothrow) VexConnection(version, VexConnection::Mode::kPlain)),
      version_(version) {}

// Shares the other link's connection and adds one reference, so the two links release it
// independently.
CVexLink::CVexLink(const CVexLink& other)
    : connection_(other.connection_), version_(other.version_) {
  if (connection_) connection_->Retain();
}

// Retaining before releasing keeps the new connection alive even while the old one is dropped.
// When both links already share a connection, only the version is copied and the count is
// unchanged.
CVexLink& CVexLink::operator=(const CVexLink& other) {
  if (this == &other || connection_ == other.connection_) {
    version_ = other.version_;
    return *this;
  }
  if (other.connection_) other.connection_->Retain();
  ReleaseConnection(connection_);
  connection_ = other.connection_;
  version_ = other.version_;
  return *this;
}

CVexLink::~CVexLink() { ReleaseConnection(connection_); }

// Binds with the non-preset specifies entry; the preset link overrides this to use the preset
// entry.
int32_t CVexLink::VEX_PrinterSpecifies(VEX_PRINTERTYPEW* type,
                                       const char16_t (&printerName)[kVexPrinterNameChars]) {
  return Bind(connection_, type, printerName, false);
}

// Unlike the specifies calls, this member and the ones after it never call EnsureLoaded. They
// answer kNotLoaded when Module() has no module or no entry.
int32_t CVexLink::VEX_SetToDriver() {
  return Forward(
      connection_, [](VexModule& m) { return m.setToDriver; },
      [](auto fn, void* instance) { return fn(instance); });
}

int32_t CVexLink::VEX_GetDevMode(_devicemodeW* devMode, int32_t* size) {
  return Forward(
      connection_, [](VexModule& m) { return m.getDevMode; },
      [&](auto fn, void* instance) { return fn(instance, devMode, size); });
}

int32_t CVexLink::VEX_SetDevMode(const _devicemodeW* devMode) {
  return Forward(
      connection_, [](VexModule& m) { return m.setDevMode; },
      [&](auto fn, void* instance) { return fn(instance, devMode); });
}

int32_t CVexLink::VEX_GetPrintingInfo(VEX_PRINTINGINFW* info) {
  return Forward(
      connection_, [](VexModule& m) { return m.getPrintingInfo; },
      [&](auto fn, void* instance) { return fn(instance, info); });
}

int32_t CVexLink::VEX_PrintDialog(int32_t* accepted) {
  return Forward(
      connection_, [](VexModule& m) { return m.printDialog; },
      [&](auto fn, void* instance) { return fn(instance, accepted); });
}

int32_t CVexLink::VEX_SetData(char16_t (&scratch)[kVexScratchChars], const VEX_DATAINFW* data) {
  return Forward(
      connection_, [](VexModule& m) { return m.setData; },
      [&](auto fn, void* instance) { return fn(instance, scratch, data); });
}

int32_t CVexLink::VEX_GetData(char16_t (&scratch)[kVexScratchChars], VEX_DATAINFW* data) {
  return Forward(
      connection_, [](VexModule& m) { return m.getData; },
      [&](auto fn, void* instance) { return fn(instance, scratch, data); });
}

int32_t CVexLink::VEX_GetRange(VEX_RANGEINFW* range) {
  return Forward(
      connection_, [](VexModule& m) { return m.getRange; },
      [&](auto fn, void* instance) { return fn(instance, range); });
}

int32_t CVexLink::VEX_GetString(char16_t (&text)[kVexStringChars], int32_t kind, int32_t id) {
  return Forward(
      connection_, [](VexModule& m) { return m.getString; },
      [&](auto fn, void* instance) { return fn(instance, text, kind, id); });
}

CVexPresetLink::CVexPresetLink() : CVexPresetLink(kVexDefaultVersion) {}

// Switches the new connection to preset mode. If allocation failed, the connection stays null and
// every call returns kNoConnection.
CVexPresetLink::CVexPresetLink(int32_t version) : CVexLink(version) {
  if (connection_) connection_->SetMode(VexConnection::Mode::kPreset);
}

// A copy shares the connection, which already carries the preset mode.
CVexPresetLink::CVexPresetLink(const CVexPresetLink& other)
    : CVexLink(other), reserved_(other.reserved_) {}

CVexPresetLink& CVexPresetLink::operator=(const CVexPresetLink& other) {
  CVexLink::operator=(other);
  reserved_ = other.reserved_;
  return *this;
}

CVexPresetLink::~CVexPresetLink() = default;

// Binds with the preset specifies entry instead of the plain one.
int32_t CVexPresetLink::VEX_PrinterSpecifies(VEX_PRINTERTYPEW* type,
                                             const char16_t (&printerName)[kVexPrinterNameChars]) {
  return Bind(connection_, type, printerName, true);
}

// The preset members forward like the base ones, and a module without the matching preset entry
// answers kNotLoaded.
int32_t CVexPresetLink::VEX_SelectPreset(int32_t* index, const CVUTIL_FILESPECW* file,
                                         const VEX_PRESETINFW* preset) {
  return Forward(
      connection_, [](VexModule& m) { return m.presetSelect; },
      [&](auto fn, void* instance) { return fn(instance, index, file, preset); });
}

int32_t CVexPresetLink::VEX_GetPresetOfIndex(VEX_PRESETDATAW* data, int32_t index) {
  return Forward(
      connection_, [](VexModule& m) { return m.presetGetOfIndex; },
      [&](auto fn, void* instance) { return fn(instance, data, index); });
}

int32_t CVexPresetLink::VEX_GetPresetOfPresetID(VEX_PRESETDATAW* data, int32_t presetId) {
  return Forward(
      connection_, [](VexModule& m) { return m.presetGetOfPresetId; },
      [&](auto fn, void* instance) { return fn(instance, data, presetId); });
}

int32_t CVexPresetLink::VEX_SetPresetOfIndex(int32_t index, int32_t flags) {
  return Forward(
      connection_, [](VexModule& m) { return m.presetSetOfIndex; },
      [&](auto fn, void* instance) { return fn(instance, index, flags); });
}

int32_t CVexPresetLink::VEX_SetPresetOfPresetID(int32_t presetId, int32_t flags) {
  return Forward(
      connection_, [](VexModule& m) { return m.presetSetOfPresetId; },
      [&](auto fn, void* instance) { return fn(instance, presetId, flags); });
}
