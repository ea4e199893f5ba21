#include "engine/print/Print.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/catalog/CVEXPrinterSettingWrapper.h"
#include "engine/catalog/VEXAccessor.h"
#include "engine/core/ErrorDetail.h"
#include "engine/core/JobContext.h"
#include "engine/core/ProgressRecord.h"
#include "engine/layout/IPageLayouter.h"
#include "engine/layout/PageInfo.h"
#include "engine/layout/PageToneMap.h"
#include "engine/print/AdobeRGBPage.h"
#include "engine/print/CGDIPrintingDrawer.h"
#include "engine/print/DriverSettings.h"
#include "engine/print/PrintRules.h"
#include "engine/print/Printer.h"
#include "engine/print/RasterFit.h"
#include "engine/print/SRGBToAdobeRGB.h"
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

// The reason a spool job could not start or finish, raised as a
// connection failure when the printer or scheduler could not be reached.
bool RaiseSpoolFailure(const platform::SpoolFailure& failure, const std::string& queue,
                       const char* otherwise) {
  RaiseErrorDetail(
      failure.connection ? ErrorCode::kPrinterConnection : ErrorCode::kPrintJobFailed,
      queue + ": " + (failure.reason.empty() ? std::string(otherwise) : failure.reason));
  return false;
}

// Job options from the driver's DEVMODE.
platform::SpoolJobOptions JobOptions(const _devicemodeW& devMode, const std::string& documentName,
                                     bool grayRaster) {
  platform::SpoolJobOptions options;
  options.documentName = documentName.empty() ? std::string("Quillot page") : documentName;
  options.copies = devMode.copies > 0 ? devMode.copies : 1;
  options.paperWidthTenthMm = devMode.paperWidth;
  options.paperHeightTenthMm = devMode.paperHeight;
  options.mediaType = Text(devMode.mediaName, 64);
  options.printQuality = QualityKeyword(Text(devMode.qualityName, 64));
  options.borderless = devMode.borderless != 0;
  // A gray page is one gray channel and asks the queue for gray printing.
  options.colorMode = grayRaster ? "monochrome" : "color";
  return options;
}

// The raster type: gray pages one sgray channel, toned and driver-managed
// sRGB pages sRGB; everything else is already in the printer's own colour
// space, except on a driverless printer that takes sRGB (the page was
// matched to its profile). An output that takes no gray raster gets sRGB
// here; the drawer then writes the gray into three channels. A page for an
// Adobe RGB raster was matched (or is converted by the drawer) into Adobe
// RGB whatever its colour type.
platform::PrintColorSpace RasterSpace(const ColorSettings& colors, bool grayRaster,
                                      const RasterFit& fit) {
  if (grayRaster) return platform::PrintColorSpace::kSGray;
  if (fit.IsAdobeRGB()) return platform::PrintColorSpace::kAdobeRGB;
  if (colors.colorType == PageColorType::kTONR ||
      (colors.colorType == PageColorType::kDriverManaged && colors.driverColorMode == 0)) {
    return platform::PrintColorSpace::kSRGB;
  }
  return fit.space == "srgb" ? platform::PrintColorSpace::kSRGB
                             : platform::PrintColorSpace::kDeviceRGB;
}

// The raster page: the whole sheet at the driver's resolution, the
// drawing origin at the printable area's corner.
platform::PrintPageSetup PageSetup(const _devicemodeW& devMode, const VEX_PRINTINGINFW& info,
                                   const platform::SpoolJobOptions& options, int32_t bits) {
  platform::PrintPageSetup setup;
  setup.widthPixels = info.paperWidth;
  setup.heightPixels = info.paperHeight;
  setup.resolutionX = devMode.resolutionX > 0 ? devMode.resolutionX : info.resolutionX;
  setup.resolutionY = devMode.resolutionY > 0 ? devMode.resolutionY : info.resolutionY;
  setup.originX = info.leftOffset;
  setup.originY = info.topOffset;
  setup.bitsPerColor = bits;
  setup.copies = options.copies;
  setup.paperWidthTenthMm = devMode.paperWidth;
  setup.paperHeightTenthMm = devMode.paperHeight;
  setup.mediaType = options.mediaType;
  setup.printQuality = QualityNumber(options.printQuality);
  return setup;
}

// The printing sequence, stopping at the first failure or cancellation.
bool DrawPage(IPageLayouter& layouter, IPrintingDrawer& drawer, JobContext& context) {
  bool drawn = layouter.PreparePrint() && !context.IsCancelled();
  drawn = drawn && layouter.PrintBackground(drawer) && !context.IsCancelled();
  drawn = drawn && layouter.PrintFrameLines(drawer) && !context.IsCancelled();
  drawn = drawn && layouter.PrintImages(drawer) && !context.IsCancelled();
  return drawn && layouter.PrintExtras(drawer) && !context.IsCancelled();
}

// One print of one page, step by step; each step raises its code.
class PagePrint {
 public:
  PagePrint(const PrintInput& input, VEXAccessor& accessor)
      : page_(*input.page),
        printer_(*input.printer),
        context_(*input.context),
        accessor_(accessor),
        input_(input) {}

  bool Run() {
    if (!ChooseRaster() || !ReadDriverSettings()) return false;
    std::unique_ptr<platform::SpoolJob> job = spooler_->StartJob(printer_.QueueName(), options_);
    if (!job)
      return RaiseSpoolFailure(spooler_->LastFailure(), printer_.QueueName(),
                               "the job was not started");
    // Unless Finish handed the document over, the job is dropped when it
    // goes away.
    return Stream(*job);
  }

 private:
  // The colour mode handed to the driver, the page's tone conversion and
  // the raster the printer takes.
  bool ChooseRaster() {
    if (!ApplyColorMode(printer_.Wrapper(), *page_.colorSettings))
      return Fail(ErrorCode::kColorModeNotApplied);
    // Gray and toned pages are converted here as their thumbnails are: the
    // raster goes to the printer as it is.
    tone_ = PageToneMap::ForPage(*page_.colorSettings);
    if (!tone_) {
      RaiseErrorDetail(ErrorCode::kColorModeNotApplied, "monochrome settings refused");
      return false;
    }
    spooler_ = platform::OpenSpooler();
    if (!spooler_) return Fail(ErrorCode::kPrintJobFailed);
    return true;
  }

  // The layouter, the DEVMODE and what the spool job and the device are
  // told of the page.
  bool ReadDriverSettings() {
    layouter_ = CreatePageLayouter(page_.layoutType, context_);
    if (!layouter_ || !layouter_->Init(&page_, true, input_.scale, page_.landscape, true))
      return Fail(ErrorCode::kDrawing);
    layouter_->UseRGBAOrder();
    layouter_->SetBitDepth(fit_.bits);
    // The device drawer takes each strip once.
    layouter_->StreamStrips();
    _devicemodeW devMode{};
    if (!ReadDevMode(accessor_, devMode) || !printer_.Refresh())
      return Fail(ErrorCode::kPrintJobFailed);
    // Both spoolers take a gray raster (the folder keeps what it is given,
    // a CUPS queue passes the PWG raster on).
    const bool grayRaster = tone_->GivesGray() && (fit_.space.empty() || fit_.space == "sgray");
    options_ = JobOptions(devMode, input_.documentName, grayRaster);
    // A destination that prints what it receives once gets every copy in
    // the document, and the job asks for one.
    int32_t documentCopies = 1;
    if (constraints_.copiesInDocument && options_.copies > 1) {
      documentCopies = std::min(options_.copies, platform::PrintDevice::kMaxDocumentCopies);
      options_.copies = 1;
    }
    setup_ = PageSetup(devMode, printer_.PrintingInfo(), options_, fit_.bits);
    setup_.documentCopies = documentCopies;
    setup_.colorSpace = RasterSpace(*page_.colorSettings, grayRaster, fit_);
    if (!constraints_.AcceptsResolution(setup_.resolutionX, setup_.resolutionY)) {
      RaiseErrorDetail(ErrorCode::kPrintJobFailed,
                       printer_.QueueName() + ": the printer does not list " +
                           std::to_string(setup_.resolutionX) + "x" +
                           std::to_string(setup_.resolutionY) + " dpi for raster pages");
      return false;
    }
    std::u16string sourceName;
    if (accessor_.GetString(VexStringKind::kPaperSource, devMode.paperSource, sourceName) == 0)
      options_.mediaSource = platform::Utf16ToUtf8(sourceName);
    // A driverless printer's job is followed to its end there: cancelling
    // the print cancels it at the printer.
    JobContext& context = context_;
    options_.cancelled = [&context] { return context.IsCancelled(); };
    options_.progress = [](int percent) {
      ProgressRecord::Instance()->ReportPhase(ProgressPhase::kPages, 90 + percent / 10.0);
    };
    return true;
  }

  // The page drawn onto a print device streaming into the job, rendered
  // and handed to the spooler. The device is dropped with this call.
  bool Stream(platform::SpoolJob& job) {
    SpoolJobSink sink(job);
    platform::PrintDevice device(sink);
    if (!device.StartDocument() || !device.StartPage(setup_))
      return Fail(ErrorCode::kPrintJobFailed);
    CGDIPrintingDrawer drawer(
        device, CVPI::GLRect(0, 0, layouter_->GetPageWidth(), layouter_->GetPageHeight()),
        setup_.resolutionX, setup_.resolutionY, fit_.bits);
    drawer.SetToneMap(*tone_);
    if (fit_.IsAdobeRGB() && adobergbpage::DrawnInSRGB(*page_.colorSettings)) {
      std::unique_ptr<SRGBToAdobeRGB> adobe = SRGBToAdobeRGB::Create(fit_.bits);
      if (!adobe) return false;
      drawer.SetAdobeRGBConversion(std::move(adobe));
    }
    if (!PlaceDrawing(drawer)) return Fail(ErrorCode::kDrawing);
    // The device samples the photographs: only the pixels it reads are
    // decoded.
    layouter_->DecodeSamplesOf(drawer);
    if (!DrawPage(*layouter_, drawer, context_)) {
      if (!context_.IsCancelled()) RaiseErrorDetail(ErrorCode::kDrawing);
      return false;
    }
    JobContext& context = context_;
    const bool rendered =
        device.EndPage([&context] { return context.IsCancelled(); }) && device.EndDocument();
    if (!rendered || context_.IsCancelled() || !job.Finish()) {
      if (context_.IsCancelled()) return false;
      return RaiseSpoolFailure(job.Failure(), printer_.QueueName(), "the job failed");
    }
    ProgressRecord::Instance()->ReportPhase(ProgressPhase::kPages, 100);
    return true;
  }

  // Where the drawing lands on the sheet: a page on virtual paper is moved
  // back by the printable offsets; a borderless page, scaled to the
  // driver's printable area that reaches past the sheet by its overspray,
  // is centred on the sheet so that opposite edges lose the same amount.
  bool PlaceDrawing(CGDIPrintingDrawer& drawer) {
    PagePlacement placement;
    placement.virtualPaper = page_.virtualPaper;
    placement.printable = {page_.deviceMargins.left, page_.deviceMargins.top,
                           page_.devicePaper.right - page_.deviceMargins.right,
                           page_.devicePaper.bottom - page_.deviceMargins.bottom};
    if (!printer_.Wrapper().MapPagePlacement(placement)) return false;
    drawer.SetOffset(placement.offsetX, placement.offsetY);
    if (options_.borderless && !placement.virtualPaper) {
      CVPI::Rect paper;
      drawer.ToDevice(layouter_->PrintPaperRect(), paper.left, paper.top, paper.right,
                      paper.bottom);
      const CVPI::Rect sheet{-setup_.originX, -setup_.originY, setup_.widthPixels - setup_.originX,
                             setup_.heightPixels - setup_.originY};
      const printrules::DeviceShift shift = printrules::CentreOnSheet(paper, sheet);
      drawer.SetDeviceShift(shift.x, shift.y);
    }
    return true;
  }

  PageInfo& page_;
  CVPI::Printer& printer_;
  JobContext& context_;
  VEXAccessor& accessor_;
  const PrintInput& input_;
  std::optional<PageToneMap> tone_;
  std::unique_ptr<platform::Spooler> spooler_;
  const platform::RasterConstraints& constraints_ = input_.raster;
  const RasterFit& fit_ = input_.fit;
  std::unique_ptr<IPageLayouter> layouter_;
  platform::SpoolJobOptions options_;
  platform::PrintPageSetup setup_;
};

}  // namespace

bool Print::Run(const PrintInput& input) {
  if (!input.page || !input.page->colorSettings || !input.printer || !input.context || !accessor_)
    return Fail(ErrorCode::kPrintJobFailed);
  return PagePrint(input, *accessor_).Run();
}
