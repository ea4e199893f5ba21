/*
 * Implements a fake image-editor host that a plug-in module, loaded with dlopen, reaches through C
 * function tables. Descriptors and references are heap structs behind opaque handles. The control
 * and basic suite functions forward to whichever EditorTestHost is stored in g_host, and they fail
 * with -1 when no host is stored. Call stores the host only for the length of one entry-point
 * call. Get answers property queries from the in-memory document. Play records select and save
 * events, and for a save it writes a TIFF through libtiff. Global counters of live descriptors and
 * references let tests check that the plug-in frees every handle it made or received.
 */
#include "tests/plugins/EditorTestHost.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <tiffio.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <memory>

#include "tests/support/StderrCapture.h"
#include "tests/support/TestSupport.h"

using namespace hostapi;

// Host-side objects behind the opaque handles.
struct HostReferenceObject {
  // One step of a reference. Get accepts only a property form followed by an enumerated target
  // form. Fields that a kind does not use stay zero.
  struct Form {
    enum Kind { kProperty, kEnumerated, kIdentifier };
    explicit Form(Kind k) : kind(k) {}
    Kind kind;
    HostCode classId = 0;
    HostCode key = 0;
    HostCode type = 0;
    HostCode value = 0;
    int32_t identifier = 0;
  };
  // RPut* calls append to this list in call order, and Get reads the list by position.
  std::vector<Form> forms;
};

// Each key holds one typed value, because every put uses insert_or_assign and so replaces whatever
// the key held before.
struct HostDescriptorObject {
  // kind decides which fields mean anything. Readers go through Find, so a value stored under a
  // different kind reads as absent.
  struct Value {
    enum Kind {
      kInteger,
      kUnitFloat,
      kString,
      kClass,
      kBoolean,
      kEnumerated,
      kObject,
      kPath,
      kReference
    };
    explicit Value(Kind k) : kind(k) {}
    Kind kind;
    int32_t integer = 0;
    double number = 0;
    HostCode unit = 0;
    HostCode code = 0;  // class, enumeration type, object class
    HostCode value = 0;
    std::string text;
    // Nested descriptors and references are owned copies. The plug-in can free its own handle
    // right after the put. These copies are not counted in the live-object counters.
    std::shared_ptr<HostDescriptorObject> object;
    std::shared_ptr<HostReferenceObject> reference;
  };
  std::map<HostCode, Value> values;
};

namespace testhost {
namespace {

// Set only while EditorTestHost::Call is running.
EditorTestHost* g_host = nullptr;
// Count handles made by NewDescriptor and RMake minus those freed by DFree and RFree. Both
// counters are global, so every EditorTestHost instance shares them.
int g_liveDescriptors = 0;
int g_liveReferences = 0;

// Every descriptor given to the plug-in passes through here, whether from DMake, a Get result or a
// Play result, so the plug-in must free each one.
HostDescriptor NewDescriptor() {
  ++g_liveDescriptors;
  return new HostDescriptorObject();
}

using Value = HostDescriptorObject::Value;

// Returns null for a null descriptor, a missing key or a kind mismatch. For example, an integer
// stored under a key that is read as kString is treated as missing, so DGetString returns -1.
const Value* Find(HostDescriptor d, HostCode key, Value::Kind kind) {
  if (d == nullptr) return nullptr;
  const auto it = d->values.find(key);
  return it != d->values.end() && it->second.kind == kind ? &it->second : nullptr;
}

// Descriptor suite.
HostError DMake(HostDescriptor* d) {
  // -1 is the only failure code the suites return. kNoError marks success.
  if (d == nullptr) return -1;
  *d = NewDescriptor();
  return kNoError;
}
HostError DFree(HostDescriptor d) {
  if (d == nullptr) return -1;
  --g_liveDescriptors;
  delete d;
  return kNoError;
}
HostError DHasKey(HostDescriptor d, HostCode key, int32_t* has) {
  if (d == nullptr || has == nullptr) return -1;
  *has = d->values.count(key) != 0;
  return kNoError;
}
HostError DGetInteger(HostDescriptor d, HostCode key, int32_t* v) {
  const Value* value = Find(d, key, Value::kInteger);
  if (value == nullptr || v == nullptr) return -1;
  *v = value->integer;
  return kNoError;
}
HostError DGetUnitFloat(HostDescriptor d, HostCode key, HostCode* unit, double* v) {
  const Value* value = Find(d, key, Value::kUnitFloat);
  if (value == nullptr || unit == nullptr || v == nullptr) return -1;
  *unit = value->unit;
  *v = value->number;
  return kNoError;
}
HostError DGetString(HostDescriptor d, HostCode key, char* buffer, uint32_t maxLength) {
  const Value* value = Find(d, key, Value::kString);
  if (value == nullptr || buffer == nullptr || maxLength == 0) return -1;
  // Truncates to fit the terminator. For "Sunset" with maxLength 4, three bytes "Sun" are copied,
  // then '\0'. maxLength 0 is rejected above because maxLength - 1 would wrap.
  const std::size_t n = std::min<std::size_t>(value->text.size(), maxLength - 1);
  std::memcpy(buffer, value->text.data(), n);
  buffer[n] = '\0';
  return kNoError;
}
HostError DGetClass(HostDescriptor d, HostCode key, HostCode* classId) {
  const Value* value = Find(d, key, Value::kClass);
  if (value == nullptr || classId == nullptr) return -1;
  *classId = value->code;
  return kNoError;
}
HostError DPutBoolean(HostDescriptor d, HostCode key, int32_t v) {
  if (d == nullptr) return -1;
  Value value{Value::kBoolean};
  // Normalised to 0 or 1, so a put of 5 reads back as 1.
  value.integer = v != 0;
  d->values.insert_or_assign(key, value);
  return kNoError;
}
HostError DPutEnumerated(HostDescriptor d, HostCode key, HostCode type, HostCode v) {
  if (d == nullptr) return -1;
  Value value{Value::kEnumerated};
  value.code = type;
  value.value = v;
  d->values.insert_or_assign(key, value);
  return kNoError;
}
HostError DPutObject(HostDescriptor d, HostCode key, HostCode classId, HostDescriptor object) {
  if (d == nullptr || object == nullptr) return -1;
  Value value{Value::kObject};
  value.code = classId;
  // Stores a deep copy so that the stored value outlives the plug-in's own handle.
  value.object = std::make_shared<HostDescriptorObject>(*object);  // copied, as hosts do
  d->values.insert_or_assign(key, value);
  return kNoError;
}
HostError DPutPath(HostDescriptor d, HostCode key, const char* path) {
  if (d == nullptr || path == nullptr) return -1;
  Value value{Value::kPath};
  value.text = path;
  d->values.insert_or_assign(key, value);
  return kNoError;
}
HostError DPutReference(HostDescriptor d, HostCode key, HostReference reference) {
  if (d == nullptr || reference == nullptr) return -1;
  Value value{Value::kReference};
  // Copied for the same reason, which means later RPut* calls on the plug-in's handle do not
  // change what was stored.
  value.reference = std::make_shared<HostReferenceObject>(*reference);
  d->values.insert_or_assign(key, value);
  return kNoError;
}

// Reference suite.
HostError RMake(HostReference* r) {
  if (r == nullptr) return -1;
  // Paired with the decrement in RFree. LiveObjects adds this count to the descriptor count.
  ++g_liveReferences;
  *r = new HostReferenceObject();
  return kNoError;
}
HostError RFree(HostReference r) {
  if (r == nullptr) return -1;
  --g_liveReferences;
  delete r;
  return kNoError;
}
HostError RPutEnumerated(HostReference r, HostCode classId, HostCode type, HostCode value) {
  if (r == nullptr) return -1;
  // An enumerated form names a class, an enumeration type and a value. Get expects this as the
  // second form.
  HostReferenceObject::Form form{HostReferenceObject::Form::kEnumerated};
  form.classId = classId;
  form.type = type;
  form.value = value;
  r->forms.push_back(form);
  return kNoError;
}
HostError RPutIdentifier(HostReference r, HostCode classId, int32_t identifier) {
  if (r == nullptr) return -1;
  HostReferenceObject::Form form{HostReferenceObject::Form::kIdentifier};
  form.classId = classId;
  form.identifier = identifier;
  r->forms.push_back(form);
  return kNoError;
}
HostError RPutProperty(HostReference r, HostCode classId, HostCode key) {
  if (r == nullptr) return -1;
  HostReferenceObject::Form form{HostReferenceObject::Form::kProperty};
  form.classId = classId;
  form.key = key;
  r->forms.push_back(form);
  return kNoError;
}

// Control suite.
HostError CGet(HostDescriptor* result, HostReference reference) {
  // Fails when called outside Call, because g_host is null then.
  return g_host != nullptr ? g_host->Get(result, reference) : -1;
}
// The last argument is accepted and ignored.
HostError CPlay(HostDescriptor* result, HostCode event, HostDescriptor descriptor, int32_t) {
  return g_host != nullptr ? g_host->Play(result, event, descriptor) : -1;
}

// Basic suite.
int32_t BIsEqual(const char* a, const char* b) {
  // Returns 1 only when both strings are non-null and equal; a null on either side compares
  // unequal.
  return a != nullptr && b != nullptr && std::strcmp(a, b) == 0;
}
HostError BAcquire(const char* name, int32_t version, const void** suite) {
  // The requested version must equal kSuiteVersion exactly, otherwise the acquire fails without
  // being counted.
  if (g_host == nullptr || version != kSuiteVersion) return -1;
  return g_host->Acquire(name, suite);
}
HostError BRelease(const char* name, int32_t) {
  return g_host != nullptr ? g_host->Release(name) : -1;
}

// Aggregate initialisation fills fields in declaration order, so each list must stay in its suite
// struct's field order.
const HostDescriptorSuite kDescriptorSuite = {DMake,          DFree,      DHasKey,   DGetInteger,
                                              DGetUnitFloat,  DGetString, DGetClass, DPutBoolean,
                                              DPutEnumerated, DPutObject, DPutPath,  DPutReference};
const HostReferenceSuite kReferenceSuite = {RMake, RFree, RPutEnumerated, RPutIdentifier,
                                            RPutProperty};
const HostControlSuite kControlSuite = {CGet, CPlay};
// Passed by address in every plug-in message built by Call.
HostBasicSuite g_basicSuite = {BIsEqual, BAcquire, BRelease};

// Writes the document's pixels (a gradient) as the save event asks.
bool WriteTiff(const EditorDocument& doc, const SaveRecord& save) {
  // Mode "wl" writes little-endian when the save asked for kPlatformIBMPC; "wb" writes big-endian
  // for any other or missing byte order. The unique_ptr closes the file on every return, including
  // a failed scanline.
  std::unique_ptr<TIFF, void (*)(TIFF*)> tif(
      TIFFOpen(save.path.c_str(), save.byteOrder == kPlatformIBMPC ? "wl" : "wb"), TIFFClose);
  if (!tif) return false;
  const uint16_t samples = static_cast<uint16_t>(doc.channels);
  const uint16_t bits = static_cast<uint16_t>(doc.depth);
  TIFFSetField(tif.get(), TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(doc.width));
  TIFFSetField(tif.get(), TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(doc.height));
  TIFFSetField(tif.get(), TIFFTAG_BITSPERSAMPLE, bits);
  TIFFSetField(tif.get(), TIFFTAG_SAMPLESPERPIXEL, samples);
  TIFFSetField(tif.get(), TIFFTAG_PLANARCONFIG,
               save.interleaved ? PLANARCONFIG_CONTIG : PLANARCONFIG_SEPARATE);
  TIFFSetField(tif.get(), TIFFTAG_PHOTOMETRIC,
               doc.mode == kModeGrayscale ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
  // Marks the last sample as unassociated alpha only for RGB with 4 samples or grayscale with 2.
  if ((doc.mode == kModeRGB && samples == 4) || (doc.mode == kModeGrayscale && samples == 2)) {
    const uint16_t extra = EXTRASAMPLE_UNASSALPHA;
    TIFFSetField(tif.get(), TIFFTAG_EXTRASAMPLES, 1, &extra);
  }
  TIFFSetField(tif.get(), TIFFTAG_COMPRESSION, save.lzw ? COMPRESSION_LZW : COMPRESSION_NONE);
  TIFFSetField(tif.get(), TIFFTAG_XRESOLUTION, static_cast<float>(doc.resolution));
  TIFFSetField(tif.get(), TIFFTAG_YRESOLUTION, static_cast<float>(doc.resolution));
  TIFFSetField(tif.get(), TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  // For the default 320-pixel, 3-channel, 8-bit document this is 320 * 3 * 1 = 960 bytes. At 16
  // bits the factor is 2, giving 1920.
  const std::size_t rowBytes = static_cast<std::size_t>(doc.width) * samples * (bits / 8);
  std::vector<uint8_t> row(rowBytes);
  for (int32_t y = 0; y < doc.height; ++y) {
    for (std::size_t i = 0; i < rowBytes; ++i)
      row[i] = static_cast<uint8_t>(i + static_cast<std::size_t>(y));
    // Any short write stops the save, and Play then fails.
    if (TIFFWriteScanline(tif.get(), row.data(), static_cast<uint32_t>(y), 0) != 1) return false;
  }
  return true;
}

}  // namespace

// If dlopen fails, entry_ stays null and Loaded() reports false. RTLD_NOW resolves every symbol at
// load time rather than at first call. The descriptor export is optional, and descriptor_ stays
// null without it.
EditorTestHost::EditorTestHost(const std::string& pluginPath) {
  module_ = dlopen(pluginPath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module_ == nullptr) return;
  entry_ = reinterpret_cast<HostPluginEntry>(dlsym(module_, "AutoPluginMain"));
  using DescriptorFn = const HostPluginDescriptor* (*)();
  if (auto fn = reinterpret_cast<DescriptorFn>(dlsym(module_, "QuillotPluginDescriptor")))
    descriptor_ = fn();
}

// Clears g_host only if this instance is the current host. The module is unloaded last, after
// nothing can call into it.
EditorTestHost::~EditorTestHost() {
  if (g_host == this) g_host = nullptr;
  if (module_ != nullptr) dlclose(module_);
}

// Sums the global counters, so the result includes objects made through any host instance.
int EditorTestHost::LiveObjects() const { return g_liveDescriptors + g_liveReferences; }

// Runs one entry-point call with this host as the target of every C callback, and appends whatever
// the plug-in wrote to standard error to messages_.
HostError EditorTestHost::Call(const char* caller, const char* selector, bool passMessage) {
  if (entry_ == nullptr) return -1;
  // Must be set before the entry point runs, or CGet, CPlay, BAcquire and BRelease return -1.
  g_host = this;
  // With passMessage false the plug-in receives a null message and cannot reach any suite.
  HostPluginMessage message{this, &g_basicSuite};
  testsupport::TempDir dir;
  const std::string capture = dir.file("stderr");
  HostError result;
  // Declared after dir, so the redirect ends before the temporary folder holding the capture file
  // is removed. The text is read while the redirect is still alive.
  testsupport::StderrCapture redirect(capture);
  result = entry_(caller, selector, passMessage ? &message : nullptr);
  messages_ += redirect.Text();
  // Calls made after the entry point returns cannot reach this host.
  g_host = nullptr;
  return result;
}

HostError EditorTestHost::Acquire(const char* name, const void** suite) {
  // With offerSuites false every acquire fails, which lets tests see how the plug-in handles a
  // host without the action suites.
  if (!offerSuites || suite == nullptr) return -1;
  if (std::strcmp(name, kDescriptorSuiteName) == 0) {
    *suite = &kDescriptorSuite;
  } else if (std::strcmp(name, kReferenceSuiteName) == 0) {
    *suite = &kReferenceSuite;
  } else if (std::strcmp(name, kControlSuiteName) == 0) {
    *suite = &kControlSuite;
  } else {
    return -1;
  }
  // Only successful acquires are counted. Release counts every call whatever the name, and
  // OutstandingSuites reports acquired_ minus released_.
  ++acquired_;
  return kNoError;
}

HostError EditorTestHost::Release(const char*) {
  ++released_;
  return kNoError;
}

HostError EditorTestHost::Get(HostDescriptor* result, HostReference reference) {
  using Form = HostReferenceObject::Form;
  // Exactly two forms are required: a property of kClassProperty, then the ordinal target of
  // kClassDocument.
  if (result == nullptr || reference == nullptr || reference->forms.size() != 2) return -1;
  const Form& property = reference->forms[0];
  const Form& target = reference->forms[1];
  if (property.kind != Form::kProperty || property.classId != kClassProperty) return -1;
  if (target.kind != Form::kEnumerated || target.classId != kClassDocument ||
      target.type != kTypeOrdinal || target.value != kOrdinalTarget) {
    return -1;
  }
  const HostCode key = property.key;
  // A test sets failingKey to make reading one chosen property fail.
  if (key == document.failingKey) return -1;
  // Defaults to an integer; the resolution, title and mode branches below change the kind.
  Value value{Value::kInteger};
  if (key == kKeyDocumentId) {
    value.integer = document.id;
  } else if (key == kKeyWidth) {
    value.integer = document.width;
  } else if (key == kKeyHeight) {
    value.integer = document.height;
  } else if (key == kKeyDepth) {
    value.integer = document.depth;
  } else if (key == kKeyChannelCount) {
    value.integer = document.channels;
  } else if (key == kKeyResolution) {
    value.kind = Value::kUnitFloat;
    value.unit = document.resolutionUnit;
    value.number = document.resolution;
  } else if (key == kKeyTitle) {
    // An unreadable title fails the query, and the plug-in must cope with that.
    if (!document.titleReadable) return -1;
    value.kind = Value::kString;
    value.text = document.title;
  } else if (key == kKeyMode) {
    value.kind = Value::kClass;
    value.code = document.mode;
  } else {
    return -1;
  }
  *result = NewDescriptor();
  (*result)->values.insert_or_assign(key, value);
  return kNoError;
}

// Handles only select and save events; any other event, or a null descriptor, returns -1.
HostError EditorTestHost::Play(HostDescriptor* result, HostCode event, HostDescriptor descriptor) {
  if (descriptor == nullptr) return -1;
  // The target must be a reference with exactly one identifier form. That identifier is appended
  // to selected_.
  if (event == kEventSelect) {
    const Value* target = Find(descriptor, kKeyTarget, Value::kReference);
    if (target == nullptr || target->reference->forms.size() != 1 ||
        target->reference->forms[0].kind != HostReferenceObject::Form::kIdentifier) {
      return -1;
    }
    selected_.push_back(target->reference->forms[0].identifier);
  } else if (event == kEventSave) {
    // A save needs a format object under kKeyAs and a path under kKeyIn. Without either, nothing
    // is recorded.
    const Value* as = Find(descriptor, kKeyAs, Value::kObject);
    const Value* in = Find(descriptor, kKeyIn, Value::kPath);
    if (as == nullptr || in == nullptr) return -1;
    SaveRecord save;
    save.path = in->text;
    save.formatClass = as->code;
    // A flag that is missing or not stored as a boolean reads as false.
    auto flag = [](HostDescriptor d, HostCode key) {
      const Value* v = Find(d, key, Value::kBoolean);
      return v != nullptr && v->integer != 0;
    };
    const HostDescriptor format = as->object.get();
    save.lzw = flag(format, kKeyLZWCompression);
    save.interleaved = flag(format, kKeyChannelsInterleaved);
    // Without a byte-order entry both fields stay 0, and WriteTiff then writes big-endian.
    if (const Value* order = Find(format, kKeyByteOrder, Value::kEnumerated)) {
      save.byteOrderType = order->code;
      save.byteOrder = order->value;
    }
    save.copy = flag(descriptor, kKeyCopy);
    save.lowerCase = flag(descriptor, kKeyLowerCase);
    save.flatten = flag(descriptor, kKeyFlatten);
    // Recorded before the failure checks, so tests see attempted saves even when the save fails.
    saves_.push_back(save);
    // Fails when failSave is set, when the format class is not TIFF, or when writing the file
    // fails.
    if (failSave || save.formatClass != kClassTIFF || !WriteTiff(document, save)) return -1;
  } else {
    return -1;
  }
  // result is optional. When it is given, the empty descriptor is live until the plug-in frees it.
  if (result != nullptr) *result = NewDescriptor();
  return kNoError;
}

}  // namespace testhost
