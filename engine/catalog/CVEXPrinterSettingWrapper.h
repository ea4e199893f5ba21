// Applies print settings to the driver for the print job, through its own
// VEXAccessor. Operations return true on success; none throws.
//
// Borderless, driver paper source and the user-size clamp read the
// resolution state that the catalogue published (MediaDatabase.h). Print and
// ApplyRequest are the print job's own routines (engine/print registers
// them with RegisterPrintJobRoutines; the catalogue does not link the print
// job); until they are registered both answer false.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/catalog/VEXAccessor.h"
#include "settingslink/VexTypes.h"

class PrinterSettingRequest;
class PrintProcessing;

// Rectangle in 1/360 inch.
struct PrintableRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// Where a printed page's origin lies. The device draws from the printable
// area's top-left corner; a page on virtual paper covers the whole sheet,
// so its drawing is moved back by the printable area's offsets.
struct PagePlacement {
  PrintableRect printable;    // in: the printable rectangle on the sheet
  bool virtualPaper = false;  // in: the page is laid out on virtual paper
  int32_t offsetX = 0;        // out: added to every coordinate, 1/360 inch
  int32_t offsetY = 0;
};

class CVEXPrinterSettingWrapper;

// The print job's routines behind the wrapper's Print and ApplyRequest.
struct PrintJobRoutines {
  // Runs the printing routine for the job on the wrapper's accessor.
  bool (*print)(CVEXPrinterSettingWrapper& wrapper, PrintProcessing& job) = nullptr;
  // Applies a request with the resolution the catalogue published.
  bool (*applyRequest)(CVEXPrinterSettingWrapper& wrapper,
                       const PrinterSettingRequest& request) = nullptr;
};
// Called once at start-up, before any job runs.
void RegisterPrintJobRoutines(const PrintJobRoutines& routines);

class CVEXPrinterSettingWrapper {
 public:
  CVEXPrinterSettingWrapper();
  CVEXPrinterSettingWrapper(const CVEXPrinterSettingWrapper&) = delete;
  CVEXPrinterSettingWrapper& operator=(const CVEXPrinterSettingWrapper&) = delete;
  virtual ~CVEXPrinterSettingWrapper();

  // Prints the job's page (the registered printing routine).
  virtual bool Print(PrintProcessing& job);
  virtual bool BindPrinter(const std::string& printerName, VEX_PRINTERTYPEW& type);
  virtual bool GetPrintingInfo(VEX_PRINTINGINFW& info);
  virtual bool GetSettings(VEX_DATAINFW& data);
  // Writes a copy of the block; then turns margin expansion on (item 2 = 2)
  // when the driver offers it.
  virtual bool SetSettings(const VEX_DATAINFW& data);
  virtual bool GetRanges(VEX_RANGEINFW& range);
  virtual bool SetExtensionItem(int32_t item, VEX_ITEM& block);
  virtual bool GetExtensionItem(int32_t item, VEX_ITEM& block);
  // The catalogue's resolved border flag is non-zero.
  virtual bool IsBorderless();
  virtual bool GetPrintableRect(PrintableRect& rect);
  // The driver name of a printer's queue (from the spooler).
  virtual bool GetModelName(const std::string& printerName, std::string& modelName);
  // Writes a resolved request to the driver item by item (the registered
  // routine, with the resolution the catalogue published).
  virtual bool ApplyRequest(const PrinterSettingRequest& request);
  // Extension items 40 to 48 from a user-defined media's settings, each
  // only when the request carries it.
  virtual bool ApplyUserMediaSettings(const PrinterSettingRequest& request);
  // The drawing offsets of a printed page (see PagePlacement).
  virtual bool MapPagePlacement(PagePlacement& placement);
  // The unpacked driver paper source of the resolved setting (the
  // borderless or expanded variant chosen by resolution).
  virtual bool GetDriverPaperSource(int32_t& source);
  // Clamps a user-defined size (1/360 inch) to the size-256 limits of a
  // driver paper source (the borderless variant when printing borderless).
  virtual bool ClampUserSize(int32_t driverSource, double& width, double& height);
  // The same for the resolved setting's driver source; a size below 10000
  // (not user-defined) is left alone.
  virtual bool ClampUserSize(int32_t paperSize, double& width, double& height, bool resolvedSource);
  // 1/360 inch to 0.1 mm, rounded half up; height first.
  virtual void ToTenthMillimetres(double width, double height, int32_t& heightOut,
                                  int32_t& widthOut);

  VEXAccessor* Accessor() { return accessor_.get(); }

 private:
  std::unique_ptr<VEXAccessor> accessor_;
};

// The print job's process-wide wrapper: created on first use, destroyed at
// shutdown.
CVEXPrinterSettingWrapper* PrinterSettingWrapperInstance();
