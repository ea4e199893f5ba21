// The bridge to the printer driver's settings module. A link owns (shares,
// when copied) one connection to the module; the module is loaded on the
// first bind and forwarded every call. No exception leaves the library:
// every member returns a result code.
#pragma once

#include <cstdint>

#include "settingslink/SettingsLinkExport.h"
#include "settingslink/VexTypes.h"

// Result codes of the bridge itself: VexLinkResult in VexTypes.h.

namespace settingslink {
class VexConnection;
}

class SETTINGSLINK_API CVexLink {
 public:
  CVexLink();
  explicit CVexLink(int32_t version);
  CVexLink(const CVexLink& other);
  CVexLink& operator=(const CVexLink& other);
  virtual ~CVexLink();

  virtual int32_t VEX_PrinterSpecifies(VEX_PRINTERTYPEW* type,
                                       const char16_t (&printerName)[kVexPrinterNameChars]);
  virtual int32_t VEX_SetToDriver();
  virtual int32_t VEX_GetDevMode(_devicemodeW* devMode, int32_t* size);
  virtual int32_t VEX_SetDevMode(const _devicemodeW* devMode);
  virtual int32_t VEX_GetPrintingInfo(VEX_PRINTINGINFW* info);
  virtual int32_t VEX_PrintDialog(int32_t* accepted);
  virtual int32_t VEX_SetData(char16_t (&scratch)[kVexScratchChars], const VEX_DATAINFW* data);
  virtual int32_t VEX_GetData(char16_t (&scratch)[kVexScratchChars], VEX_DATAINFW* data);
  virtual int32_t VEX_GetRange(VEX_RANGEINFW* range);
  virtual int32_t VEX_GetString(char16_t (&text)[kVexStringChars], int32_t kind, int32_t id);

 protected:
  settingslink::VexConnection* connection_;
  int32_t version_;
};

class SETTINGSLINK_API CVexPresetLink : public CVexLink {
 public:
  CVexPresetLink();
  explicit CVexPresetLink(int32_t version);
  CVexPresetLink(const CVexPresetLink& other);
  CVexPresetLink& operator=(const CVexPresetLink& other);
  ~CVexPresetLink() override;

  int32_t VEX_PrinterSpecifies(VEX_PRINTERTYPEW* type,
                               const char16_t (&printerName)[kVexPrinterNameChars]) override;
  virtual int32_t VEX_SelectPreset(int32_t* index, const CVUTIL_FILESPECW* file,
                                   const VEX_PRESETINFW* preset);
  virtual int32_t VEX_GetPresetOfIndex(VEX_PRESETDATAW* data, int32_t index);
  virtual int32_t VEX_GetPresetOfPresetID(VEX_PRESETDATAW* data, int32_t presetId);
  virtual int32_t VEX_SetPresetOfIndex(int32_t index, int32_t flags);
  virtual int32_t VEX_SetPresetOfPresetID(int32_t presetId, int32_t flags);

 private:
  int32_t reserved_ = 0;
};
