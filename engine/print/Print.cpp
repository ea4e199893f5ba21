#include "engine/print/Print.h"

#include <memory>
#include <optional>
#include <vector>

#include "engine/catalog/CVEXPrinterSettingWrapper.h"
#include "engine/catalog/VEXAccessor.h"
#include "engine/core/ErrorDetail.h"
#include "engine/core/ProgressRecord.h"
#include "engine/layout/IPageLayouter.h"
#include "engine/layout/PageToneMap.h"
#include "engine/print/CGDIPrintingDrawer.h"
#include "engine/print/DriverSettings.h"
#include "engine/print/PrintProcessing.h"
#include "engine/print/PrintRules.h"
#include "engine/print/Printer.h"
#include "engine/print/RasterFit.h"
#include "engine/print/SpoolJobSink.h"
#include "platform/printdevice/PrintDevice.h"
#include "platform/spooler/Spooler.h"
#include "platform/text/Utf.h"

namespace {

bool Fail(uint32_t code) {
  RaiseErrorDetail(code);
  return false;
}

std::string Text(const char16_t* buffer, size_t capacity) {
  size_t n = 0;
  while (n < capacity && buffer[n] != 0) ++n;
  return platform::Utf16ToUtf8(std::u16string_view(buffer, n));
}

// PWG print-quality from the driver's quality name.
std::string QualityKeyword(const std::string& name) {
  if (name.find("Draft") != std::string::npos) return "draft";
  if (name.find("High") != std::string::npos || name.find("Fine") != std::string::npos ||
      name.find("Max") != std::string::npos || name.find("Best") != std::string::npos) {
    return "high";
  }
  return name.empty() ? std::string() : "normal";
}

int QualityNumber(const std::string& keyword) {
  if (keyword == "draft") return 3;
  if (keyword == "high") return 5;
  return keyword.empty() ? 0 : 4;
}

// Toning pages first hand their settings to the driver; then the driver
// colour mode -> the driver's colour-mode value (TONR pages set their own).
// A value the driver does not list leaves its default.
bool ApplyColorMode(CVEXPrinterSettingWrapper& wrapper, const ColorSettings& colors) {
  if (colors.colorType == PageColorType::kTONR && colors.tonrParameters &&
      !driversettings::ApplyToningSettings(wrapper, *colors.tonrParameters)) {
    return false;
  }
  const int value = printrules::DriverColorValue(
      colors.driverColorMode, colors.colorType, driversettings::OffersColorValue(wrapper, 5),
      driversettings::OffersColorValue(wrapper, 6), driversettings::OffersColorValue(wrapper, 9));
  if (value == printrules::kUnavailable) return false;
  if (value == printrules::kNothingToSet || !driversettings::OffersColorValue(wrapper, value))
    return true;
  return driversettings::SetColorValue(wrapper, value);
}

bool ReadDevMode(VEXAccessor& accessor, _devicemodeW& devMode) {
  int32_t size = 0;
  if (accessor.ApplyAndGetDevMode(nullptr, &size) != 0 ||
      size < static_cast<int32_t>(sizeof(_devicemodeW))) {
    return false;
  }
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  auto* full = reinterpret_cast<_devicemodeW*>(bytes.data());
  if (accessor.ApplyAndGetDevMode(full, &size) != 0) return false;
  devMode = *full;
  return true;
}

}  // namespace

bool Print::Run(PrintProcessing& job) {
  PageInfo* page = job.Page();
  CVPI::Printer* printer = job.Printer();
  if (!page || !page->colorSettings || !printer || !accessor_)
    return Fail(ErrorCode::kPrintJobFailed);
  JobContext& context = job.Context();

  if (!ApplyColorMode(printer->Wrapper(), *page->colorSettings))
    return Fail(ErrorCode::kColorModeNotApplied);
  // Gray and toned pages are converted here as their thumbnails are: the
  // raster goes to the printer as it is.
  const std::optional<PageToneMap> tone = PageToneMap::ForPage(*page->colorSettings);
  if (!tone) {
    RaiseErrorDetail(ErrorCode::kColorModeNotApplied, "monochrome settings refused");
    return false;
  }

  // A driverless printer says which raster it takes.
  std::unique_ptr<platform::Spooler> spooler = platform::OpenSpooler();
  if (!spooler) return Fail(ErrorCode::kPrintJobFailed);
  const platform::RasterConstraints constraints = spooler->RasterFor(printer->QueueName());
  const RasterFit fit = FitRaster(constraints, tone->GivesGray(), job.BitDepth());
  if (!fit.ok) {
    RaiseErrorDetail(ErrorCode::kPrintJobFailed, printer->QueueName() + ": " + fit.reason);
    return false;
  }
  const int32_t bits = fit.bits;

  std::unique_ptr<IPageLayouter> layouter = CreatePageLayouter(page->layoutType, context);
  if (!layouter || !layouter->Init(page, true, job.Scale(), page->landscape, true)) {
    return Fail(ErrorCode::kDrawing);
  }
  layouter->UseRGBAOrder();
  layouter->SetBitDepth(bits);

  _devicemodeW devMode{};
  if (!ReadDevMode(*accessor_, devMode) || !printer->Refresh())
    return Fail(ErrorCode::kPrintJobFailed);
  const VEX_PRINTINGINFW& info = printer->PrintingInfo();

  platform::SpoolJobOptions options;
  options.documentName =
      job.DocumentName().empty() ? std::string("Quillot page") : job.DocumentName();
  options.copies = devMode.copies > 0 ? devMode.copies : 1;
  options.paperWidthTenthMm = devMode.paperWidth;
  options.paperHeightTenthMm = devMode.paperHeight;
  options.mediaType = Text(devMode.mediaName, 64);
  options.printQuality = QualityKeyword(Text(devMode.qualityName, 64));
  options.borderless = devMode.borderless != 0;
  // A gray page is one gray channel and asks the queue for gray printing.
  // Both spoolers take a gray raster (the folder keeps what it is given, a
  // CUPS queue passes the PWG raster on).
  const bool grayRaster = tone->GivesGray() && (fit.space.empty() || fit.space == "sgray");
  options.colorMode = grayRaster ? "monochrome" : "color";

  platform::PrintPageSetup setup;
  setup.widthPixels = info.paperWidth;
  setup.heightPixels = info.paperHeight;
  setup.resolutionX = devMode.resolutionX > 0 ? devMode.resolutionX : info.resolutionX;
  setup.resolutionY = devMode.resolutionY > 0 ? devMode.resolutionY : info.resolutionY;
  setup.originX = info.leftOffset;
  setup.originY = info.topOffset;
  setup.bitsPerColor = bits;
  // The raster type is chosen here: gray pages one sgray channel, toned and
  // driver-managed sRGB pages sRGB; everything else is already in the
  // printer's own colour space. An output that takes no gray raster would
  // get sRGB here, the drawer then writes the gray into three channels.
  const ColorSettings& colors = *page->colorSettings;
  if (grayRaster) {
    setup.colorSpace = platform::PrintColorSpace::kSGray;
  } else if (colors.colorType == 2 || (colors.colorType == 0 && colors.driverColorMode == 0)) {
    setup.colorSpace = platform::PrintColorSpace::kSRGB;
  } else {
    setup.colorSpace = platform::PrintColorSpace::kDeviceRGB;
  }
  // A driverless printer takes sRGB: the page was matched to its profile.
  if (fit.space == "srgb" && setup.colorSpace == platform::PrintColorSpace::kDeviceRGB)
    setup.colorSpace = platform::PrintColorSpace::kSRGB;
  if (!constraints.AcceptsResolution(setup.resolutionX, setup.resolutionY)) {
    RaiseErrorDetail(ErrorCode::kPrintJobFailed,
                     printer->QueueName() + ": the printer does not list " +
                         std::to_string(setup.resolutionX) + "x" +
                         std::to_string(setup.resolutionY) + " dpi for raster pages");
    return false;
  }
  setup.copies = options.copies;
  setup.paperWidthTenthMm = devMode.paperWidth;
  setup.paperHeightTenthMm = devMode.paperHeight;
  setup.mediaType = options.mediaType;
  setup.printQuality = QualityNumber(options.printQuality);

  std::u16string sourceName;
  if (accessor_->GetString(VexStringKind::kPaperSource, devMode.paperSource, sourceName) == 0)
    options.mediaSource = platform::Utf16ToUtf8(sourceName);
  // A driverless printer's job is followed to its end there: cancelling
  // the print cancels it at the printer.
  options.cancelled = [&context] { return context.IsCancelled(); };
  options.progress = [](int percent) {
    ProgressRecord::Instance()->ReportPhase(ProgressPhase::kPages, 90 + percent / 10.0);
  };
  std::unique_ptr<platform::SpoolJob> spoolJob = spooler->StartJob(printer->QueueName(), options);
  if (!spoolJob) {
    const platform::SpoolFailure& failure = spooler->LastFailure();
    RaiseErrorDetail(
        failure.connection ? ErrorCode::kPrinterConnection : ErrorCode::kPrintJobFailed,
        printer->QueueName() + ": " +
            (failure.reason.empty() ? "the job was not started" : failure.reason));
    return false;
  }
  SpoolJobSink sink(*spoolJob);
  platform::PrintDevice device(sink);
  if (!device.StartDocument() || !device.StartPage(setup)) {
    spoolJob->Cancel();
    return Fail(ErrorCode::kPrintJobFailed);
  }

  CGDIPrintingDrawer drawer(device,
                            CVPI::GLRect(0, 0, layouter->GetPageWidth(), layouter->GetPageHeight()),
                            setup.resolutionX, setup.resolutionY, bits);
  drawer.SetToneMap(*tone);
  PagePlacement placement;
  placement.virtualPaper = page->virtualPaper;
  placement.printable = {page->deviceMargins.left, page->deviceMargins.top,
                         page->devicePaper.right - page->deviceMargins.right,
                         page->devicePaper.bottom - page->deviceMargins.bottom};
  if (!printer->Wrapper().MapPagePlacement(placement)) {
    device.Abort();
    spoolJob->Cancel();
    return Fail(ErrorCode::kDrawing);
  }
  drawer.SetOffset(placement.offsetX, placement.offsetY);
  if (options.borderless && !placement.virtualPaper) {
    // The driver's printable area reaches past the sheet by its overspray
    // and the page is scaled to it: centre the enlarged paper on the sheet
    // so that opposite edges lose the same amount.
    printrules::DeviceBox paper;
    drawer.ToDevice(layouter->PrintPaperRect(), paper.left, paper.top, paper.right, paper.bottom);
    const printrules::DeviceBox sheet{-setup.originX, -setup.originY,
                                      setup.widthPixels - setup.originX,
                                      setup.heightPixels - setup.originY};
    const printrules::DeviceShift shift = printrules::CentreOnSheet(paper, sheet);
    drawer.SetDeviceShift(shift.x, shift.y);
  }
  bool drawn = layouter->PreparePrint() && !context.IsCancelled();
  drawn = drawn && layouter->PrintBackground(drawer) && !context.IsCancelled();
  drawn = drawn && layouter->PrintFrameLines(drawer) && !context.IsCancelled();
  drawn = drawn && layouter->PrintImages(drawer) && !context.IsCancelled();
  drawn = drawn && layouter->PrintExtras(drawer) && !context.IsCancelled();
  if (!drawn) {
    device.Abort();
    spoolJob->Cancel();
    if (!context.IsCancelled()) RaiseErrorDetail(ErrorCode::kDrawing);
    return false;
  }
  const bool rendered =
      device.EndPage([&context] { return context.IsCancelled(); }) && device.EndDocument();
  if (!rendered || context.IsCancelled() || !spoolJob->Finish()) {
    const platform::SpoolFailure failure = spoolJob->Failure();
    device.Abort();
    spoolJob->Cancel();
    if (context.IsCancelled()) return false;
    RaiseErrorDetail(
        failure.connection ? ErrorCode::kPrinterConnection : ErrorCode::kPrintJobFailed,
        printer->QueueName() + ": " + (failure.reason.empty() ? "the job failed" : failure.reason));
    return false;
  }
  job.SetHandedOff();
  ProgressRecord::Instance()->ReportPhase(ProgressPhase::kPages, 100);
  return true;
}
