// Records and entry points of the printer driver's settings module, shared by
// the reference module, the bridge library and the engine. All integers are
// 32-bit little-endian; wide text is UTF-16 in char16_t buffers. The layouts
// are fixed by the byte offsets that callers read, so every record carries
// static_asserts on the offsets it promises.
#pragma once

#include <cstddef>
#include <cstdint>

// SDK version the engine creates its instances with; the module refuses
// versions below kVexMinimumVersion.
inline constexpr int32_t kVexSdkVersion = 76600;
inline constexpr int32_t kVexDefaultVersion = 100;
inline constexpr int32_t kVexMinimumVersion = 100;

// File name of the settings module below <driver directory>/3/.
inline constexpr char kVexModuleFileName[] = "libcvset64.so";

// Buffer sizes in characters.
inline constexpr std::size_t kVexPrinterNameChars = 512;
inline constexpr std::size_t kVexStringChars = 256;
inline constexpr std::size_t kVexScratchChars = 1024;

// Result codes of the reference settings module.
namespace VexResult {
inline constexpr int32_t kOk = 0;
inline constexpr int32_t kBadArgument = 1;
inline constexpr int32_t kNotBound = 2;        // no printer bound to the instance
inline constexpr int32_t kNotAvailable = 3;    // value not offered in the current state
inline constexpr int32_t kOutOfMemory = 4;     // instance creation ran out of memory
inline constexpr int32_t kBufferTooSmall = 5;  // DEVMODE buffer smaller than the blob
inline constexpr int32_t kNoSuchItem = 6;      // item, string or list unknown to the model
inline constexpr int32_t kVersionRefused = 7;  // instance created with too old an SDK version
inline constexpr int32_t kUnsupportedPrinter = 20;
inline constexpr int32_t kModelUnreadable = 21;    // model file cannot be read or parsed
inline constexpr int32_t kModelInconsistent = 22;  // model file contradicts itself
inline constexpr int32_t kInjectedDefault = 99;    // failure injected by the model, no code given
}  // namespace VexResult

// Result codes produced by the bridge library itself (CVexLink); every
// other value a link returns comes from the settings module. The engine's
// driver-settings access answers with the same codes.
namespace VexLinkResult {
inline constexpr int32_t kOk = 0;
inline constexpr int32_t kNoConnection = 4;    // also: loading ran out of memory
inline constexpr int32_t kNotLoaded = 8;       // module not loaded or function missing
inline constexpr int32_t kLoadFailed = 9;      // the module file could not be loaded
inline constexpr int32_t kModuleRefused = 10;  // no driver directory, or an export missing
inline constexpr int32_t kBindFailed = 11;     // loading or instance creation failed
inline constexpr int32_t kException = 100;
}  // namespace VexLinkResult
static_assert(
    VexLinkResult::kNoConnection == VexResult::kOutOfMemory,
    "a module that runs out of memory creating its instance is reported as no connection");

// One 60-byte item of the settings block, also the extension item block.
struct VEX_ITEM {
  int32_t value;
  int32_t set;  // 1 = apply this item on writing; ignored on reading
  int32_t reserved8;
  int32_t attributes;  // paper source: attribute bits (2 = roll source)
  int32_t reserved16;
  int32_t reserved20;
  int32_t userHeight;  // paper size 256: height in 0.1 mm
  int32_t userWidth;   // paper size 256: width in 0.1 mm
  int32_t reserved32[7];
};
static_assert(sizeof(VEX_ITEM) == 60);
static_assert(offsetof(VEX_ITEM, attributes) == 12);
static_assert(offsetof(VEX_ITEM, userHeight) == 24 && offsetof(VEX_ITEM, userWidth) == 28);

// Settings block items.
namespace VexItem {
inline constexpr int kPaperSource = 0;
inline constexpr int kBorderless = 1;  // 2 = on, 1 = off
inline constexpr int kExpansion = 2;   // 2 = on, 1 = off
inline constexpr int kPaperSize = 3;   // 256 = user-defined
inline constexpr int kCopies = 4;
inline constexpr int kInk = 6;
inline constexpr int kMedia = 7;
inline constexpr int kQuality = 8;
inline constexpr int kPrintDirection = 12;
inline constexpr int kColorVariant = 16;
inline constexpr int kRollMode = 18;
inline constexpr int kCount = 31;
}  // namespace VexItem

// Extension items (the extension table's setItem, getItem and getList).
// Items 1 to 8 mirror settings block items.
namespace VexExtItem {
inline constexpr int32_t kColorVariant = 1;
inline constexpr int32_t kPaperSource = 2;
inline constexpr int32_t kBorderless = 3;
inline constexpr int32_t kExpansion = 4;
inline constexpr int32_t kPaperSize = 5;
inline constexpr int32_t kInk = 6;
inline constexpr int32_t kMedia = 7;
inline constexpr int32_t kQuality = 8;
inline constexpr int32_t kPrintDirection = 11;
inline constexpr int32_t kRollMode = 14;
inline constexpr int32_t kRollWidthMode = 70;  // 2 = widths from list 71
inline constexpr int32_t kRollWidths = 71;
inline constexpr int32_t kOvercoat = 120;
inline constexpr int32_t kGlossSmoothing = 122;
inline constexpr int32_t kAppPriority = 123;
inline constexpr int32_t kBottomSmoothing = 124;
inline constexpr int32_t kSourceMarks = 260;  // list: paper source mark bits in data[0]
}  // namespace VexExtItem

inline constexpr int32_t kVexUserDefinedSize = 256;
inline constexpr int32_t kVexAttributeRoll = 2;

struct VEX_DATAINFW {
  VEX_ITEM items[VexItem::kCount];
  int32_t reserved1860;
};
static_assert(sizeof(VEX_DATAINFW) == 1864);

// 48-byte element of the range record lists and of extension lists.
struct VEX_LISTELEMENT {
  int32_t value;
  int32_t enabled;
  // Paper size 256: minimum height, minimum width, maximum height, maximum
  // width in 0.1 mm. Roll widths (list 71): data[1] is the width in 0.1 mm.
  // Source marks (list 260): data[0] holds the mark bits.
  int32_t data[4];
  int32_t reserved24[6];
};
static_assert(sizeof(VEX_LISTELEMENT) == 48);
static_assert(offsetof(VEX_LISTELEMENT, data) == 8);

// Header of an extension list.
struct VEX_LISTHEADER {
  int32_t count;
  int32_t current;  // current value of the item
  int32_t minimum;  // numeric items (40, 41, 42, 44): allowed range
  int32_t maximum;
  int32_t hasRange;  // 1 when minimum and maximum are meaningful
  int32_t reserved20[7];
};
static_assert(sizeof(VEX_LISTHEADER) == 48);

// Range record: fixed-capacity lists, each a count followed by its elements.
struct VEX_RANGEINFW {
  int32_t reserved0;
  int32_t sourceCount;
  uint8_t pad8[40];
  VEX_LISTELEMENT sources[63];
  int32_t pad3072;
  int32_t expansionCount;
  uint8_t pad3080[40];
  VEX_LISTELEMENT expansions[2];
  int32_t pad3216;
  int32_t sizeCount;
  uint8_t pad3224[40];
  VEX_LISTELEMENT sizes[200];
  int32_t pad12864;
  int32_t inkCount;
  uint8_t pad12872[40];
  VEX_LISTELEMENT inks[3];
  int32_t pad13056;
  int32_t mediaCount;
  uint8_t pad13064[40];
  VEX_LISTELEMENT media[70];
  uint8_t pad16464[20];
  int32_t capabilityCount;
  uint8_t pad16488[40];
  VEX_LISTELEMENT capabilities[30];
  uint8_t pad17968[32];
};
static_assert(sizeof(VEX_RANGEINFW) == 18000);
static_assert(offsetof(VEX_RANGEINFW, sourceCount) == 4 && offsetof(VEX_RANGEINFW, sources) == 48);
static_assert(offsetof(VEX_RANGEINFW, expansionCount) == 3076 &&
              offsetof(VEX_RANGEINFW, expansions) == 3120);
static_assert(offsetof(VEX_RANGEINFW, sizeCount) == 3220 && offsetof(VEX_RANGEINFW, sizes) == 3264);
static_assert(offsetof(VEX_RANGEINFW, inkCount) == 12868 && offsetof(VEX_RANGEINFW, inks) == 12912);
static_assert(offsetof(VEX_RANGEINFW, mediaCount) == 13060 &&
              offsetof(VEX_RANGEINFW, media) == 13104);
static_assert(offsetof(VEX_RANGEINFW, capabilityCount) == 16484 &&
              offsetof(VEX_RANGEINFW, capabilities) == 16528);

// Capability element index: extended colour-space support.
inline constexpr int kVexCapabilityWideGamut = 7;

// Printing information of the current size and source.
struct VEX_PRINTINGINFW {
  int32_t reserved0[3];
  int32_t printableHeight;  // device pixels
  int32_t printableWidth;
  int32_t fallbackResolutionY;
  int32_t fallbackResolutionX;
  int32_t paperHeight;  // device pixels
  int32_t paperWidth;
  int32_t resolutionY;  // dots per inch
  int32_t resolutionX;
  int16_t leftOffset;  // device pixels, negative beyond the paper edge
  int16_t topOffset;
  uint8_t reserved48[1800];
};
static_assert(sizeof(VEX_PRINTINGINFW) == 1848);
static_assert(offsetof(VEX_PRINTINGINFW, printableHeight) == 12);
static_assert(offsetof(VEX_PRINTINGINFW, fallbackResolutionY) == 20);
static_assert(offsetof(VEX_PRINTINGINFW, paperHeight) == 28);
static_assert(offsetof(VEX_PRINTINGINFW, resolutionY) == 36);
static_assert(offsetof(VEX_PRINTINGINFW, leftOffset) == 44 &&
              offsetof(VEX_PRINTINGINFW, topOffset) == 46);

// Extension table of newer drivers. Every entry may be null. Strings and
// string lists handed out stay valid until the instance is disposed.
struct VEX_EXTENSIONTABLE {
  void* context;
  int32_t (*getString)(const char16_t** text, void* context, int32_t kind, int32_t id);
  int32_t (*getStringList)(const char16_t* const** list, int32_t* count, void* context,
                           int32_t kind, int32_t id);
  void* reserved24[4];
  int32_t (*entry56)(void* context, int32_t a, int32_t b, int32_t c, uint8_t flag);
  int32_t (*entry64)(void* context, int32_t a, int32_t b, int32_t c);
  void* reserved72;
  int32_t (*setItem)(int32_t item, VEX_ITEM* block, void* context);
  int32_t (*getItem)(int32_t item, VEX_ITEM* block, void* context);
  int32_t (*getList)(int32_t item, VEX_LISTHEADER* header, const VEX_LISTELEMENT** elements,
                     void* context);
  void* reserved104[10];
  // what = 4: whether media `id` is user-defined (value 1) or not (0).
  int32_t (*query)(int32_t what, int32_t id, int32_t a, int32_t b, int32_t* value, void* context);
};
static_assert(offsetof(VEX_EXTENSIONTABLE, getString) == 8);
static_assert(offsetof(VEX_EXTENSIONTABLE, getStringList) == 16);
static_assert(offsetof(VEX_EXTENSIONTABLE, entry56) == 56 &&
              offsetof(VEX_EXTENSIONTABLE, entry64) == 64);
static_assert(offsetof(VEX_EXTENSIONTABLE, setItem) == 80 &&
              offsetof(VEX_EXTENSIONTABLE, getItem) == 88);
static_assert(offsetof(VEX_EXTENSIONTABLE, getList) == 96 &&
              offsetof(VEX_EXTENSIONTABLE, query) == 184);

inline constexpr int32_t kVexQueryUserDefinedMedia = 4;

// Printer type record, filled by binding a printer.
struct VEX_PRINTERTYPEW {
  int32_t printerClass;  // 3 for a supported printer
  int32_t printerType;   // 2 = large-format roll printer
  int32_t reserved8;
  int32_t lowerTrayFlag;  // 1 = paper source 4 is not offered
  int32_t reserved16[2];
  int32_t version;
  int32_t reserved28;
  VEX_EXTENSIONTABLE* extension;  // null for older drivers
  int32_t reserved40;
  int32_t supported;  // non-zero for a supported printer
  int32_t flags;      // bit 1 (2): media have a second name
  int32_t reserved52[3];
  char16_t modelName[64];  // the model's display name
  uint8_t reserved192[80];
};
static_assert(sizeof(VEX_PRINTERTYPEW) == 272);
static_assert(offsetof(VEX_PRINTERTYPEW, printerType) == 4 &&
              offsetof(VEX_PRINTERTYPEW, lowerTrayFlag) == 12);
static_assert(offsetof(VEX_PRINTERTYPEW, version) == 24 &&
              offsetof(VEX_PRINTERTYPEW, extension) == 32);
static_assert(offsetof(VEX_PRINTERTYPEW, supported) == 44 &&
              offsetof(VEX_PRINTERTYPEW, flags) == 48);

inline constexpr int32_t kVexPrinterFlagSecondMediaName = 2;

// The DEVMODE blob: opaque to the engine, read by the print device. The
// size of the whole blob is `size`; `magic` identifies it.
inline constexpr uint32_t kVexDevModeMagic = 0x31444d51;  // "QMD1"
struct _devicemodeW {
  uint32_t magic;
  uint32_t size;
  char16_t deviceName[64];
  int32_t paperSize;    // driver paper size identifier
  int32_t paperWidth;   // 0.1 mm
  int32_t paperHeight;  // 0.1 mm
  int32_t resolutionX;  // dots per inch
  int32_t resolutionY;
  int32_t copies;
  int32_t mediaType;
  int32_t quality;
  int32_t paperSource;
  int32_t ink;
  int32_t borderless;  // 1 = borderless
  char16_t mediaName[64];
  char16_t qualityName[64];
  char16_t paperSizeName[64];
};
using VEX_DEVMODEW = _devicemodeW;

// Preset records.
struct CVUTIL_FILESPECW {
  char16_t path[260];
};
struct VEX_PRESETINFW {
  int32_t presetId;
  int32_t flags;
  char16_t name[64];
};
struct VEX_PRESETDATAW {
  int32_t presetId;
  int32_t index;
  char16_t name[64];
  VEX_DATAINFW settings;  // only the items the preset sets carry set = 1
};

// Block of CVDM_GetData: the ink-set number is at byte 32.
struct CVDM_DATABLOCK {
  int32_t reserved0[8];
  int32_t inkSet;
  int32_t reserved36[5];
};
static_assert(sizeof(CVDM_DATABLOCK) == 56 && offsetof(CVDM_DATABLOCK, inkSet) == 32);
inline constexpr int32_t kCvdmItemInkSet = 217;

// Entry points, resolved by name. The first argument of every instance
// function is the caller's 16-byte instance area.
extern "C" {
using VexCreateInstanceFn = int32_t (*)(void* instance, int32_t version);
using VexDisposeInstanceFn = int32_t (*)(void* instance);
using VexPrinterSpecifiesFn = int32_t (*)(void* instance, VEX_PRINTERTYPEW* type,
                                          const char16_t* printerName);
using VexSetToDriverFn = int32_t (*)(void* instance);
using VexGetDevModeFn = int32_t (*)(void* instance, _devicemodeW* devMode, int32_t* size);
using VexSetDevModeFn = int32_t (*)(void* instance, const _devicemodeW* devMode);
using VexGetPrintingInfoFn = int32_t (*)(void* instance, VEX_PRINTINGINFW* info);
using VexPrintDialogFn = int32_t (*)(void* instance, int32_t* accepted);
using VexSetDataFn = int32_t (*)(void* instance, char16_t* scratch, const VEX_DATAINFW* data);
using VexGetDataFn = int32_t (*)(void* instance, char16_t* scratch, VEX_DATAINFW* data);
using VexGetRangeFn = int32_t (*)(void* instance, VEX_RANGEINFW* range);
using VexGetStringFn = int32_t (*)(void* instance, char16_t* text, int32_t kind, int32_t id);
using VexPresetSelectFn = int32_t (*)(void* instance, int32_t* index, const CVUTIL_FILESPECW* file,
                                      const VEX_PRESETINFW* preset);
using VexPresetGetFn = int32_t (*)(void* instance, VEX_PRESETDATAW* data, int32_t key);
using VexPresetSetFn = int32_t (*)(void* instance, int32_t key, int32_t flags);
using VexIsSupportedPrinterFn = int32_t (*)(const char16_t* printerName);
using VexIsSupportedUnicodeFn = int32_t (*)();
using CvdmOpenFn = int32_t (*)(const char16_t* printerName, const char16_t* portName, int32_t a,
                               int32_t b, void** handle);
using CvdmGetDataFn = int32_t (*)(void* handle, int32_t item, void* block);
using CvdmCloseFn = int32_t (*)(void* handle);
}

// Strings of VEX_GetString (kind, identifier).
namespace VexStringKind {
inline constexpr int32_t kPaperSource = 1;
inline constexpr int32_t kPaperSize = 2;
inline constexpr int32_t kMedia = 3;
inline constexpr int32_t kQuality = 4;
inline constexpr int32_t kInk = 5;
inline constexpr int32_t kMediaSecondName = 6;
inline constexpr int32_t kDataFile = 7;   // identifier 0: path of the model's INI data file
inline constexpr int32_t kModelName = 8;  // identifier 0: model display name
}  // namespace VexStringKind
