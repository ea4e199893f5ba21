/*
 * Derives the printing information and the DEVMODE from the current selections. GetPrintingInfo
 * turns the selected size and the source's margins into dots at the quality's resolution, then
 * lets model overrides replace single fields. GetDevMode builds on GetPrintingInfo and GetString.
 * SetDevMode turns a DEVMODE back into a settings block for SetData.
 */
#include "drivers/reference/DriverInstance.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "settingslink/VexText.h"

namespace refdriver {
namespace {

// Rounds half up: 2.5 gives 3, while -2.5 gives -2.
int32_t Round(double v) { return static_cast<int32_t>(std::floor(v + 0.5)); }

}  // namespace

int32_t DriverInstance::GetPrintingInfo(VEX_PRINTINGINFW& info) const {
  std::memset(&info, 0, sizeof(info));
  if (!model_) return VexResult::kNotBound;
  const SourceDef& src = Source();
  const int32_t sizeId = Current(VexExtItem::kPaperSize);
  const SizeDef* size = model_->FindSize(sizeId);
  const QualityDef* quality = model_->FindQuality(Current(VexExtItem::kQuality));
  // The quality's own resolution wins when it is positive; otherwise the model's resolution is
  // used.
  int32_t rx = model_->resolutionX, ry = model_->resolutionY;
  if (quality && quality->resolutionX > 0) {
    rx = quality->resolutionX;
    ry = quality->resolutionY;
  }
  // The user-defined size reads the stored user dimensions; an unknown size id gives 0.
  const int32_t w = sizeId == kVexUserDefinedSize ? userWidth_ : (size ? size->width : 0);
  const int32_t h = sizeId == kVexUserDefinedSize ? userHeight_ : (size ? size->height : 0);
  // Expansion value 2 selects the source's expanded margins; any other value selects the normal
  // ones.
  const Margins& m = Current(VexExtItem::kExpansion) == 2 ? src.expandedMargins : src.margins;
  // Lengths are taken as tenths of a millimetre, 254 to the inch. For example, A4 at 2100 x 2970
  // and 300 dpi gives 2480 x 3508 dots.
  const int32_t paperW = Round(w * rx / 254.0), paperH = Round(h * ry / 254.0);
  const int32_t left = Round(m.left * rx / 254.0), top = Round(m.top * ry / 254.0);
  const int32_t right = Round(m.right * rx / 254.0), bottom = Round(m.bottom * ry / 254.0);
  info.paperWidth = paperW;
  info.paperHeight = paperH;
  // Each margin is rounded on its own before being subtracted, so a 30 margin at 300 dpi removes
  // 35 dots on each side.
  info.printableWidth = paperW - left - right;
  info.printableHeight = paperH - top - bottom;
  info.resolutionX = info.fallbackResolutionX = rx;
  info.resolutionY = info.fallbackResolutionY = ry;
  // Offsets are clamped into the int16 range of the record.
  info.leftOffset = static_cast<int16_t>(std::clamp(left, -32768, 32767));
  info.topOffset = static_cast<int16_t>(std::clamp(top, -32768, 32767));
  // Only overrides matching both the current size and the current source apply, after everything
  // has been computed. Later matching entries win, and unknown field names are ignored.
  for (const PrintingOverride& o : model_->printingOverrides) {
    if (o.size != sizeId || o.source != src.id) continue;
    for (const auto& [field, value] : o.fields) {
      if (field == "printableWidth")
        info.printableWidth = value;
      else if (field == "printableHeight")
        info.printableHeight = value;
      else if (field == "paperWidth")
        info.paperWidth = value;
      else if (field == "paperHeight")
        info.paperHeight = value;
      else if (field == "resolutionX")
        info.resolutionX = value;
      else if (field == "resolutionY")
        info.resolutionY = value;
      else if (field == "fallbackResolutionX")
        info.fallbackResolutionX = value;
      else if (field == "fallbackResolutionY")
        info.fallbackResolutionY = value;
      else if (field == "leftOffset")
        info.leftOffset = static_cast<int16_t>(value);
      else if (field == "topOffset")
        info.topOffset = static_cast<int16_t>(value);
    }
  }
  return VexResult::kOk;
}

// Size protocol: with a null devMode, *size receives the needed size and the result is kOk. A
// buffer that is too small gets the needed size and kBufferTooSmall. A success also reports the
// needed size.
int32_t DriverInstance::GetDevMode(_devicemodeW* devMode, int32_t* size) const {
  if (!size) return VexResult::kBadArgument;
  if (!model_) return VexResult::kNotBound;
  const int32_t needed = static_cast<int32_t>(sizeof(_devicemodeW));
  if (!devMode) {
    *size = needed;
    return VexResult::kOk;
  }
  if (*size < needed) {
    *size = needed;
    return VexResult::kBufferTooSmall;
  }
  std::memset(devMode, 0, sizeof(*devMode));
  devMode->magic = kVexDevModeMagic;
  devMode->size = sizeof(_devicemodeW);
  vextext::CopyToBuffer(vextext::ToUtf16(model_->displayName), devMode->deviceName, 64);
  const int32_t sizeId = Current(VexExtItem::kPaperSize);
  // Named size2 because size is the parameter.
  const SizeDef* size2 = model_->FindSize(sizeId);
  devMode->paperSize = sizeId;
  devMode->paperWidth = sizeId == kVexUserDefinedSize ? userWidth_ : (size2 ? size2->width : 0);
  devMode->paperHeight = sizeId == kVexUserDefinedSize ? userHeight_ : (size2 ? size2->height : 0);
  VEX_PRINTINGINFW info{};
  // The result can be ignored here, because the model was checked above.
  GetPrintingInfo(info);
  // A printing-information override may zero the first pair; the DEVMODE
  // then carries the second pair, never 0 dpi.
  const bool firstPair = info.resolutionX > 0 && info.resolutionY > 0;
  devMode->resolutionX = firstPair ? info.resolutionX : info.fallbackResolutionX;
  devMode->resolutionY = firstPair ? info.resolutionY : info.fallbackResolutionY;
  devMode->copies = copies_;
  devMode->mediaType = Current(VexExtItem::kMedia);
  devMode->quality = Current(VexExtItem::kQuality);
  devMode->paperSource = Current(VexExtItem::kPaperSource);
  devMode->ink = Current(VexExtItem::kInk);
  // Only borderless value 2 sets the flag.
  devMode->borderless = Current(VexExtItem::kBorderless) == 2 ? 1 : 0;
  std::u16string text;
  // The names are written only when GetString succeeds; otherwise their buffers stay zeroed.
  if (GetString(VexStringKind::kMedia, devMode->mediaType, text) == 0)
    vextext::CopyToBuffer(text, devMode->mediaName, 64);
  if (GetString(VexStringKind::kQuality, devMode->quality, text) == 0)
    vextext::CopyToBuffer(text, devMode->qualityName, 64);
  if (size2) vextext::CopyToBuffer(vextext::ToUtf16(size2->name), devMode->paperSizeName, 64);
  *size = needed;
  return VexResult::kOk;
}

// Only the source, size with its user dimensions, ink, media, quality and copies are carried back.
// SetData applies them in its own order and stops at the first rejection.
int32_t DriverInstance::SetDevMode(const _devicemodeW& devMode) {
  if (!model_) return VexResult::kNotBound;
  if (devMode.magic != kVexDevModeMagic || devMode.size != sizeof(_devicemodeW))
    return VexResult::kBadArgument;
  VEX_DATAINFW data{};
  auto mark = [&data](int item, int32_t value) {
    data.items[item].value = value;
    data.items[item].set = 1;
  };
  mark(VexItem::kPaperSource, devMode.paperSource);
  mark(VexItem::kPaperSize, devMode.paperSize);
  // The dimensions ride along with any size; SetItem reads them only for the user-defined size.
  data.items[VexItem::kPaperSize].userWidth = devMode.paperWidth;
  data.items[VexItem::kPaperSize].userHeight = devMode.paperHeight;
  mark(VexItem::kInk, devMode.ink);
  mark(VexItem::kMedia, devMode.mediaType);
  mark(VexItem::kQuality, devMode.quality);
  mark(VexItem::kCopies, devMode.copies);
  return SetData(data);
}

}  // namespace refdriver
