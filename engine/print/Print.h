// Print: one print of one page. Applies the colour mode to the driver,
// takes the raster the job fitted to what the printer takes, reads the
// driver's DEVMODE,
// starts a spool job, opens the print device over it, runs the layouter's
// printing sequence through the printing drawer and hands the document to
// the spooler (EndDoc).
//
// Whatever fails or is cancelled, the print device and the spool job are
// dropped by their destructors (device first): nothing reaches the queue
// and no file is left.
#pragma once

#include <cstdint>
#include <string>

#include "engine/print/RasterFit.h"
#include "platform/spooler/Spooler.h"

class JobContext;
class PageInfo;
class VEXAccessor;
namespace CVPI {
class Printer;
}

// What one print takes from its job; everything outlives the print.
struct PrintInput {
  PageInfo* page = nullptr;  // laid out in 1/360 inch, device geometry stored
  CVPI::Printer* printer = nullptr;
  JobContext* context = nullptr;
  double scale = 0;          // layout units per page unit
  int32_t bitDepth = 8;      // wanted bits per colour (8 or 16)
  std::string documentName;  // the job's title; empty: "Quillot page"
  // What the queue's printer takes and the raster chosen for the page,
  // chosen before the page's colours were matched for it.
  platform::RasterConstraints raster;
  RasterFit fit;
};

class Print {
 public:
  explicit Print(VEXAccessor* accessor) : accessor_(accessor) {}
  // True when the page was handed to the spooler. False otherwise, with
  // the error detail code raised unless the job was cancelled.
  bool Run(const PrintInput& input);

 private:
  VEXAccessor* accessor_;
};
