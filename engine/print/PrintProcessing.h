// PrintPage: prints one page document on a queue of the spooler, as a
// background job on the worker thread with progress and cancellation.
//
// Request: JKEY_PAGE_JSON_PATH (the page document) and
// JKEY_PRINTER_CURRENTSET (the print settings, read as the catalogue reads
// them; JKEY_PRINTER_CHANGED_PARAM may be absent). JKEY_PRINTER_VEX_FOLDER,
// when present, names the catalogue folder whose cache files a fresh
// engine process loads. Result: the command result only (0, or -1 with the
// error detail code; a cancelled job is -1 with no code).
//
// Sequence: read the settings and the print depth (16 when a photograph's
// EXIF document says 16 bits per colour), bind the printer and apply the
// settings to its driver, prepare the page (the raster the printer takes,
// full-size sources, disk check, colour settings and driver colour mode),
// lay the page out in 1/360 inch
// and print it through the printing drawer onto the print device, which
// streams the PWG raster document into a spool job. Strip cache files and
// temporary files are removed on every path.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/catalog/MediaDatabase.h"
#include "engine/catalog/PrinterSettingRequest.h"
#include "engine/core/JobContext.h"
#include "engine/layout/PageDrawer.h"
#include "engine/print/RasterFit.h"
#include "platform/spooler/Spooler.h"

class CVEXPrinterSettingWrapper;
namespace CVPI {
class Printer;
}

class PrintProcessing : public PageDrawer {
 public:
  PrintProcessing(std::string name, CommandCallback callback);
  ~PrintProcessing() override;
  bool IsPrinting() const override { return true; }
  int ReadPageDocument(const std::string& path, JsonParameter& document) override;
  bool PreparationCancelled() const override { return context_.IsCancelled(); }

  // The whole job body; 0 or -1.
  int32_t PrintPage(JsonParameter& request);

  // Print depth of a page document: 16 when any photograph's EXIF document
  // has 16 bits per colour. Stops (8) once cancelled answers true.
  static int32_t PageBitDepth(const JsonParameter& pageDocument,
                              const std::function<bool()>& cancelled = {});

  // Read by the printing routine.
  JobContext& Context() { return context_; }
  CVPI::Printer* Printer() const { return printer_.get(); }
  const PrinterSettingRequest& Request() const { return request_; }
  double Scale() const { return scale_; }
  const std::string& DocumentName() const { return documentName_; }
  bool HandedOff() const { return handedOff_; }
  // What the queue's printer takes as raster, and the raster of the page.
  const platform::RasterConstraints& Raster() const { return raster_; }
  const RasterFit& Fit() const { return fit_; }
  void SetHandedOff() { handedOff_ = true; }

 private:
  bool SetUp(const JsonParameter& request);
  bool RewriteUserPaper(const std::string& pagePath);
  bool ChooseRaster();
  bool RewriteImageDocuments(JsonParameter& document);
  bool CheckDiskSpace(const std::vector<JsonParameter>& images);
  bool UpdateColorSettings(JsonParameter& document, std::vector<JsonParameter>& images);
  bool StoreDeviceGeometry();
  void CleanUp();

  ProgressJobContext context_;
  CVEXPrinterSettingWrapper* wrapper_ = nullptr;
  std::unique_ptr<CVPI::Printer> printer_;
  std::string printerName_;
  int32_t paperSizeId_ = -1;
  PrinterSettingRequest request_;
  ResolutionState state_;
  double scale_ = 0;
  std::string documentName_;
  std::vector<std::string> temporaryFiles_;  // exclusive names of full-size decodes
  bool handedOff_ = false;
  platform::RasterConstraints raster_;
  RasterFit fit_;
  uint64_t diskFullBefore_ = 0;  // platform::DiskFullCount() at the job's start
};

int32_t PrintPageCallback(IPublicFunction& command, JsonParameter& doc);
void RegisterPrintCommands();
