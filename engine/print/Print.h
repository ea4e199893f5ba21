// Print: one print of one page. Applies the colour mode to the driver,
// reads the driver's DEVMODE, starts a spool job, opens the print device
// over it, runs the layouter's printing sequence through the printing
// drawer and hands the document to the spooler (EndDoc).
#pragma once

class PrintProcessing;
class VEXAccessor;

class Print {
 public:
  explicit Print(VEXAccessor* accessor) : accessor_(accessor) {}
  // True when the page was handed to the spooler.
  bool Run(PrintProcessing& job);

 private:
  VEXAccessor* accessor_;
};
