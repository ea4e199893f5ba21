/*
 * Prints one page. SetUp conditions the request, opens the printer through the process-wide
 * settings wrapper, applies the request, refreshes the printer and fixes a user-defined paper size
 * in the page document. ReadPageDocument extends the base reading: it checks the required keys,
 * picks the bit depth, chooses the raster the queue takes, and points each photograph at its
 * source and a temporary file. PrintPage then stores the device geometry and calls
 * wrapper_->Print, which reaches PrintWithWrapper through the routines RegisterPrintCommands
 * installs. Temporary files and page caches go in CleanUp, and once the document is with the
 * spooler (handedOff_) the page counts as printed.
 */
#include "engine/print/PrintProcessing.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>

#include "engine/catalog/CVEXPrinterSettingWrapper.h"
#include "engine/catalog/ParameterConditioner.h"
#include "engine/catalog/PrintJobCatalog.h"
#include "engine/catalog/PrinterSettingRequest.h"
#include "engine/color/ICMProfile.h"
#include "engine/core/CommandTable.h"
#include "engine/core/ErrorDetail.h"
#include "engine/core/JsonKeys.h"
#include "engine/core/PathHelpers.h"
#include "engine/core/ProgressRecord.h"
#include "engine/image/IImageLoader.h"
#include "engine/image/PixelOpsScratch.h"
#include "engine/print/AdobeRGBPage.h"
#include "engine/print/DriverSettings.h"
#include "engine/print/Print.h"
#include "engine/print/PrintRules.h"
#include "engine/print/Printer.h"
#include "platform/disk/DiskSpace.h"
#include "platform/files/DiskFull.h"
#include "platform/files/FileSystem.h"
#include "platform/files/TempFiles.h"
#include "platform/process/HeapPolicy.h"
#include "platform/spooler/AtomicFile.h"
#include "platform/spooler/FileNameEncoding.h"

namespace {

// Paper-size ids at or above this value are user-defined and make SetUp rewrite the page
// document's paper size.
constexpr int32_t kUserDefinedId = 10000;
// The change kind stamped into settings that arrive without one.
constexpr int32_t kChangeKindPrint = 2;

// Raises the code and returns false, so that a failing step can end with a single return.
bool Fail(uint32_t code) {
  RaiseErrorDetail(code);
  return false;
}

// Everything after the last forward or back slash, or the whole path when it has neither:
// "a/b\\c.jpg" gives "c.jpg".
std::string FileNameOf(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Width and height of a photograph's source file; false when it cannot be
// opened (vanished, unreadable).
bool SourceSize(const std::string& path, int32_t& width, int32_t& height) {
  std::unique_ptr<IImageLoader> loader = CreateImageLoader(path);
  std::unique_ptr<CI::TImageInfo> info;
  // A zero or negative width or height counts as unreadable, like a failed open; the loader is
  // closed whether or not the open succeeded.
  const bool ok = loader && loader->Open(path) && loader->GetInfo(false, info) && info &&
                  info->width > 0 && info->height > 0;
  if (loader) loader->Close();
  if (!ok) return false;
  width = info->width;
  height = info->height;
  return true;
}

}  // namespace

PrintProcessing::PrintProcessing(std::string name, CommandCallback callback)
    : PageDrawer(std::move(name), callback) {}

PrintProcessing::~PrintProcessing() { CleanUp(); }

// Returns 16 as soon as one photograph's EXIF says 16 bits, otherwise 8. Elements with no image
// object, no EXIF path or an unreadable EXIF file are skipped, and cancellation returns the 8-bit
// default.
int32_t PrintProcessing::PageBitDepth(const JsonParameter& pageDocument,
                                      const std::function<bool()>& cancelled) {
  std::vector<JsonParameter> elements;
  pageDocument.GetDocumentList(JKEY_PAGE_IMAGE_LAYOUT_LIST, elements);
  for (const JsonParameter& element : elements) {
    if (cancelled && cancelled()) return 8;
    JsonParameter image;
    JsonParameter exif;
    if (!element.GetObject(JKEY_IMAGE_IMAGE, image)) continue;
    const std::string exifPath = image.GetString(JKEY_EXIF_JSON_PATH);
    if (exifPath.empty() || exif.LoadFile(exifPath) != 0) continue;
    if (printrules::ExifSays16Bits(exif)) return 16;
  }
  return 8;
}

bool PrintProcessing::SetUp(const JsonParameter& request) {
  ProgressRecord* progress = ProgressRecord::Instance();
  wrapper_ = PrinterSettingWrapperInstance();
  if (!wrapper_) return Fail(ErrorCode::kPrintJobFailed);

  // A fresh front end may send the settings without a change kind.
  JsonParameter settings = request;
  if (!settings.Has(JKEY_PRINTER_CHANGED_PARAM))
    settings.SetNumber(JKEY_PRINTER_CHANGED_PARAM, kChangeKindPrint);
  int32_t changeKind = 0;
  // The conditioner fills request_; an empty queue name fails here as unreadable settings, because
  // every later step opens the queue by name.
  if (!ParameterConditioner(settings, request_, changeKind, true) || request_.queueName.empty()) {
    return Fail(ErrorCode::kPrintSettingsUnreadable);
  }
  // The print depth is taken from the page document when it is read.
  progress->ReportPhase(ProgressPhase::kReadSettings, 100);
  if (context_.IsCancelled()) return false;

  // -1 when the request names no paper size, which never reaches kUserDefinedId.
  paperSizeId_ = request_.paperSize.present ? request_.paperSize.Int() : -1;
  progress->ReportPhase(ProgressPhase::kOpenPrinter, 30);
  if (context_.IsCancelled()) return false;
  printer_ = std::make_unique<CVPI::Printer>(*wrapper_);
  // The printer is loaded from the request's VEX folder and opened by queue name; either failure
  // is a connection failure.
  if (!LoadPrinterForJob(request.GetString(JKEY_PRINTER_VEX_FOLDER), request_.queueName,
                         context_) ||
      !printer_->Open(request_.queueName)) {
    return Fail(ErrorCode::kPrinterConnection);
  }
  printerName_ = printer_->PrinterName();
  progress->ReportPhase(ProgressPhase::kOpenPrinter, 50);
  if (context_.IsCancelled()) return false;
  // Resolve, then apply; the extension items of a user-defined medium are applied only for such
  // media and only after the main request.
  if (!ResolveForJob(request_, state_, context_) || !wrapper_->ApplyRequest(request_) ||
      (request_.IsUserDefinedMedia() &&
       !driversettings::ApplyUserMediaSettings(*wrapper_, request_))) {
    return Fail(ErrorCode::kSettingsNotApplied);
  }
  progress->ReportPhase(ProgressPhase::kOpenPrinter, 70);
  if (context_.IsCancelled()) return false;
  // Refreshed after the settings are applied; StoreDeviceGeometry later reads the printing info
  // from this printer.
  if (!printer_->Refresh()) return Fail(ErrorCode::kSettingsNotApplied);
  progress->ReportPhase(ProgressPhase::kOpenPrinter, 100);
  if (context_.IsCancelled()) return false;
  // Only user-defined sizes are rewritten; the page document path comes from the original request.
  if (paperSizeId_ >= kUserDefinedId && !RewriteUserPaper(request.GetString(JKEY_PAGE_JSON_PATH))) {
    return Fail(ErrorCode::kPagePreparation);
  }
  return true;
}

// Leaves the file untouched and returns true when UserPaperDiffers reports no difference. For a
// landscape page the stored width and height swap, so a request of 2100 by 2970 is written as
// width 2970, height 2100.
bool PrintProcessing::RewriteUserPaper(const std::string& pagePath) {
  JsonParameter page;
  if (page.LoadFile(pagePath) != 0 || !page.IsObjectRoot()) {
    LogErrorReason(ErrorCode::kPagePreparation, "page document '" + pagePath + "' unreadable");
    return false;
  }
  const bool landscape = page.Has(JKEY_PAGE_LANDSCAPE) && page.GetBool(JKEY_PAGE_LANDSCAPE);
  double width = request_.userWidth.value;
  double height = request_.userHeight.value;
  if (!printrules::UserPaperDiffers(page.GetNumber(JKEY_PAGE_PAPER_WIDTH),
                                    page.GetNumber(JKEY_PAGE_PAPER_HEIGHT), width, height,
                                    landscape)) {
    return true;
  }
  if (landscape) std::swap(width, height);
  page.SetNumber(JKEY_PAGE_PAPER_WIDTH, width);
  page.SetNumber(JKEY_PAGE_PAPER_HEIGHT, height);
  // Written beside the page document, with its permissions, and renamed
  // over it, so a failure never leaves a torn page document and the front
  // end's file keeps who may read and write it.
  if (!platform::ReplaceFileKeepingMode(pagePath, page.Serialize())) {
    LogErrorReason(
        ErrorCode::kPagePreparation,
        "page document '" + pagePath + "' could not be rewritten for the user-defined paper");
    return false;
  }
  return true;
}

// Returns -1 with the error detail raised when the base reading fails, a required key is missing
// or the layout list is not an array.
int PrintProcessing::ReadPageDocument(const std::string& path, JsonParameter& document) {
  if (PageDrawer::ReadPageDocument(path, document) != 0) return -1;
  for (const char* key : {JKEY_PAGE_PAPER_WIDTH, JKEY_PAGE_PAPER_HEIGHT, JKEY_PAGE_COLOR_TYPE}) {
    if (!document.Has(key)) {
      RaiseErrorDetail(ErrorCode::kPagePreparation,
                       "page document '" + path + "': " + key + " missing");
      return -1;
    }
  }
  if (!document.IsArray(JKEY_PAGE_IMAGE_LAYOUT_LIST)) {
    RaiseErrorDetail(ErrorCode::kPagePreparation,
                     "page document '" + path + "': " + JKEY_PAGE_IMAGE_LAYOUT_LIST + " missing");
    return -1;
  }
  // Of the photographs that can show on the page.
  SetBitDepth(PageBitDepth(document, [this] { return PreparationCancelled(); }));
  // Checked again after the scan, since PageBitDepth returns 8 on cancellation and that depth must
  // not be used.
  if (PreparationCancelled() || !ChooseRaster() || !RewriteImageDocuments(document)) return -1;
  return 0;
}

// Needs page_, its colour settings and printer_ already set; any missing one fails as a print-job
// failure.
bool PrintProcessing::ChooseRaster() {
  // A driverless printer says which raster it takes; the page's colours
  // are matched for it.
  std::unique_ptr<platform::Spooler> spooler = platform::OpenSpooler();
  if (!spooler || !page_ || !page_->colorSettings || !printer_)
    return Fail(ErrorCode::kPrintJobFailed);
  raster_ = spooler->RasterFor(printer_->QueueName());
  const bool grayPage = page_->colorSettings->colorType == PageColorType::kGrayscale;
  // Only grayscale pages ask for a gray fit; a fit that is not ok fails with the queue name and
  // its reason.
  fit_ = FitRaster(raster_, grayPage, BitDepth());
  if (!fit_.ok) {
    RaiseErrorDetail(ErrorCode::kPrintJobFailed, printer_->QueueName() + ": " + fit_.reason);
    return false;
  }
  return true;
}

// images is built parallel to elements: each element either adds exactly one image or ends the
// call, so index i matches at the write-back.
bool PrintProcessing::RewriteImageDocuments(JsonParameter& document) {
  std::vector<JsonParameter> elements;
  document.GetDocumentList(JKEY_PAGE_IMAGE_LAYOUT_LIST, elements);
  // The page model was made from this document's colour type.
  const bool profileManaged = page_ && page_->colorSettings &&
                              page_->colorSettings->colorType == PageColorType::kProfileManaged;
  // The output profile is switched first, because each profile-managed image copies the document's
  // output profile below.
  if (profileManaged && fit_.IsAdobeRGB() && !adobergbpage::UseAdobeRGBOutputProfile(document))
    return false;
  std::vector<JsonParameter> images;
  for (JsonParameter& element : elements) {
    if (PreparationCancelled()) return false;
    JsonParameter image;
    if (!element.GetObject(JKEY_IMAGE_IMAGE, image)) return Fail(ErrorCode::kImageDecode);
    const std::string source = image.GetString(JKEY_ORIGINAL_IMAGE_PATH);
    JsonParameter exif;
    if (source.empty() || exif.LoadFile(image.GetString(JKEY_EXIF_JSON_PATH)) != 0) {
      return Fail(ErrorCode::kImageDecode);
    }
    image.SetString(JKEY_DST_RAW_IMAGE_PATH, source);
    image.SetString(JKEY_EXIF_PROFILE_PATH, exif.GetString(JKEY_EXIF_PROFILE_PATH));
    // The temporary name is created, not only chosen, in the engine's own
    // temporary folder, and removed with the job (or, after a kill, with
    // the folder by the next engine). A long photograph name is shortened
    // so that the name fits the file system whatever the photograph is
    // called.
    const std::string prefix =
        platform::FitFileName(FileNameOf(source), "-", platform::kMaxFileNameBytes - 6);
    const std::string temp =
        prefix.empty() ? std::string() : platform::CreateUniqueFile(platform::TempFolder(), prefix);
    if (temp.empty()) {
      // A changed disk-full count since PrintPage began means the volume filled up, so the failure
      // is raised as disk space rather than decode.
      RaiseErrorDetail(
          platform::DiskFullCount() != diskFullBefore_ ? ErrorCode::kDiskSpace
                                                       : ErrorCode::kImageDecode,
          "temporary name for '" + source + "' could not be created in " + platform::TempFolder());
      return false;
    }
    // Recorded at once, so CleanUp removes the file even when a later photograph or step fails.
    temporaryFiles_.push_back(temp);
    image.SetString(JKEY_TMP_IMAGE_PATH, temp);
    if (profileManaged) {
      image.SetString(JKEY_CM_OUT_PROFILE_PATH, document.GetString(JKEY_CM_OUT_PROFILE_PATH));
      image.SetNumber(JKEY_CM_RENDERING_INTENT, document.GetNumber(JKEY_CM_RENDERING_INTENT));
      if (document.Has(JKEY_CM_BLACKPOINTREVISION)) {
        image.SetBool(JKEY_CM_BLACKPOINTREVISION, document.GetBool(JKEY_CM_BLACKPOINTREVISION));
      }
    }
    // The job title is the first photograph's file name.
    if (documentName_.empty()) documentName_ = FileNameOf(source);
    images.push_back(std::move(image));
  }
  // Both checks run before anything is written back, so on failure the document's layout list is
  // unchanged.
  if (!CheckDiskSpace(images)) return false;
  if (!UpdateColorSettings(document, images)) return Fail(ErrorCode::kImageDecode);
  for (size_t i = 0; i < elements.size(); ++i) elements[i].SetDocument(JKEY_IMAGE_IMAGE, images[i]);
  document.SetDocumentList(JKEY_PAGE_IMAGE_LAYOUT_LIST, elements);
  return true;
}

// For each photograph, full = width × height × 4 × bytes per sample, and the temporary folder
// needs full + three quarters of full, plus another full when strips are cached. At 6000 × 4000
// and 8 bits, full is 96,000,000 bytes, so 168,000,000 bytes are needed, or 264,000,000 with strip
// caching.
bool PrintProcessing::CheckDiskSpace(const std::vector<JsonParameter>& images) {
  // What each folder receives: the full-size decode goes to the engine's
  // temporary folder, and the device spills the composited strips there
  // too. Strip cache files are written only where the strips are read
  // more than once (the enhanced colour types, gallery-wrap sides); other
  // pages make each strip as it is printed.
  const bool cachesStrips =
      page_ && (page_->layoutType == PageLayoutType::kGalleryWrap ||
                (page_->colorSettings && IsEnhanced(page_->colorSettings->colorType)));
  const uint64_t bytesPerSample = BitDepth() == 16 ? 2 : 1;
  uint64_t tempBytes = 0;
  for (const JsonParameter& image : images) {
    int32_t w = 0, h = 0;
    if (!SourceSize(image.GetString(JKEY_DST_RAW_IMAGE_PATH), w, h))
      return Fail(ErrorCode::kImageDecode);
    const uint64_t full = static_cast<uint64_t>(w) * static_cast<uint64_t>(h) * 4u * bytesPerSample;
    tempBytes += full + (cachesStrips ? full : 0) + full * 3 / 4;
  }
  std::map<std::string, uint64_t> perFolder;
  perFolder[platform::TempFolder()] += tempBytes;
  // Folders on one volume share its free space: merge them before checking.
  std::vector<std::pair<std::filesystem::space_info, uint64_t>> volumes;
  for (const auto& [folder, bytes] : perFolder) {
    std::error_code ec;
    const std::filesystem::space_info space = std::filesystem::space(folder, ec);
    uint64_t available = 0;
    // Either query failing counts as a lack of disk space.
    if (ec || !platform::AvailableDiskBytes(folder, available)) return Fail(ErrorCode::kDiskSpace);
    bool merged = false;
    for (auto& [known, sum] : volumes) {
      // Folders count as one volume when their capacity and available bytes both match, and their
      // needs are added together.
      if (known.capacity == space.capacity && known.available == space.available) {
        sum += bytes;
        merged = true;
      }
    }
    if (!merged) volumes.emplace_back(space, bytes);
  }
  for (const auto& [space, bytes] : volumes) {
    if (space.available < bytes) return Fail(ErrorCode::kDiskSpace);
  }
  return true;
}

// Sets Adobe RGB capability, converts the background, frame-line and wrap colours for driver- and
// profile-managed pages, stamps each image's raw size and direct intent, and derives the driver
// colour mode photograph by photograph.
bool PrintProcessing::UpdateColorSettings(JsonParameter& document,
                                          std::vector<JsonParameter>& images) {
  if (!page_ || !page_->colorSettings) return false;
  ColorSettings& colors = *page_->colorSettings;
  colors.printerInAdobeRGB = wrapper_ && driversettings::PrinterInAdobeRGB(*wrapper_);
  const PageColorType colorType = colors.colorType;
  const bool adobeDriverManaged = fit_.IsAdobeRGB() && colorType == PageColorType::kDriverManaged;
  if (adobeDriverManaged) adobergbpage::PrinterInAdobeRGB(colors);
  if ((colorType == PageColorType::kDriverManaged || colorType == PageColorType::kProfileManaged) &&
      (!ConvertBackgroundColor(document) || !ConvertFrameLineColor(document) ||
       !ConvertWrapColor(document))) {
    return false;
  }
  // With two or more photographs the page profile kind stays display; otherwise the last
  // identified profile decides it.
  if (images.size() >= 2) colors.pageProfileKind = kStandardProfileDisplay;
  const int directIntent =
      document.Has(JKEY_DIRECT_INTENT) ? document.GetInt(JKEY_DIRECT_INTENT) : 0;
  ICMProfile profiles;
  int mode = colors.driverColorMode;
  for (JsonParameter& image : images) {
    int32_t w = 0, h = 0;
    if (!SourceSize(image.GetString(JKEY_DST_RAW_IMAGE_PATH), w, h)) return false;
    image.SetNumber(JKEY_RAW_IMAGE_WIDTH, w);
    image.SetNumber(JKEY_RAW_IMAGE_HEIGHT, h);
    image.SetNumber(JKEY_DIRECT_INTENT, directIntent);
    int d = 0;
    const std::string profile = image.GetString(JKEY_EXIF_PROFILE_PATH);
    if (!profile.empty()) {
      StandardProfileKind k = kStandardProfileSRGB;
      if (!profiles.IdentifyStandardProfile(profile, k)) return false;
      if (colors.pageProfileKind != kStandardProfileDisplay) colors.pageProfileKind = k;
      // An unreadable standard profile counts as 0 for the colour-mode rule; images without a
      // profile also pass 0.
      d = k == kStandardProfileUnreadable ? 0 : k;
    }
    // The mode is threaded through every image, starting from the settings' current mode, so each
    // photograph can change what the previous one chose.
    mode = printrules::DriverColorMode(colorType, directIntent, d, colors.printerInAdobeRGB, mode);
  }
  colors.driverColorMode = mode;
  // Done after the final mode is stored.
  if (adobeDriverManaged) adobergbpage::MatchEveryPhotographToAdobeRGB(colors);
  return true;
}

// Fails when neither resolution pair nor the paper size is positive. For example, at 300 dpi a
// 50-pixel left offset becomes 60 in 1/360 inch, and a 2480-pixel paper width becomes 2976.
bool PrintProcessing::StoreDeviceGeometry() {
  const VEX_PRINTINGINFW& info = printer_->PrintingInfo();
  const int32_t dpiX = info.resolutionX > 0 ? info.resolutionX : info.fallbackResolutionX;
  const int32_t dpiY = info.resolutionY > 0 ? info.resolutionY : info.fallbackResolutionY;
  if (dpiX <= 0 || dpiY <= 0 || info.paperWidth <= 0 || info.paperHeight <= 0) return false;
  // The printable rectangle in 1/360 inch, from the same resolution pair
  // as the device (a driver may report its first pair as 0).
  const auto to360 = [](int64_t pixels, int32_t dpi) {
    return static_cast<int32_t>(std::floor(static_cast<double>(pixels) * 360.0 / dpi + 0.5));
  };
  PrintableRect printable;
  printable.left = to360(info.leftOffset, dpiX);
  printable.top = to360(info.topOffset, dpiY);
  // Summed in 64 bits so that offset plus printable width cannot overflow.
  printable.right = to360(int64_t{info.leftOffset} + info.printableWidth, dpiX);
  printable.bottom = to360(int64_t{info.topOffset} + info.printableHeight, dpiY);
  const int32_t paperW = to360(info.paperWidth, dpiX);
  const int32_t paperH = to360(info.paperHeight, dpiY);
  page_->devicePaper = CVPI::Rect(0, 0, paperW, paperH);
  page_->deviceMargins = CVPI::Rect(printable.left, printable.top, paperW - printable.right,
                                    paperH - printable.bottom);
  // A virtual-paper page scales across the whole sheet, any other page across the printable width;
  // a zero or non-finite scale fails.
  const double across = page_->virtualPaper ? paperW : printable.right - printable.left;
  scale_ =
      printrules::PrintScale(across, page_->paper.Width(), page_->paper.Height(), page_->landscape);
  return scale_ > 0 && std::isfinite(scale_);
}

// Runs at the end of PrintPage and again from the destructor; clearing the list makes the second
// pass remove no temporary files twice.
void PrintProcessing::CleanUp() {
  // A cache file that is already gone is not an error: clean-up never
  // turns a printed page into a failure.
  if (page_) page_->Cache().RemoveAll();
  for (const std::string& path : temporaryFiles_) platform::RemoveFilePath(path);
  temporaryFiles_.clear();
}

int32_t PrintProcessing::PrintPage(JsonParameter& request) {
  // A decode before the print keeps its gray copy's buffer for the next
  // decode; the print never uses it, and it would add a preview's size to
  // the print's peak.
  CI::ScratchBuffer::DropKept();
  platform::ReturnFreedMemory();
  ProgressRecord* progress = ProgressRecord::Instance();
  // The baseline that later failures compare with, to tell a volume that filled during this job.
  diskFullBefore_ = platform::DiskFullCount();
  bool ok = SetUp(request);
  if (ok) {
    JsonParameter document;
    ok = PreparePage(request.GetString(JKEY_PAGE_JSON_PATH), document) == 0 &&
         !context_.IsCancelled();
    if (ok && !StoreDeviceGeometry()) ok = Fail(ErrorCode::kPagePreparation);
  }
  if (ok && !context_.IsCancelled()) {
    ok = wrapper_->Print(*this);
  }
  CleanUp();
  // Once the document is with the spooler the page is printed, whatever
  // arrives afterwards.
  if (handedOff_) {
    ok = true;
  } else if (!ok || context_.IsCancelled()) {
    ok = false;
    // A cancelled job reports no error detail; other failures are rewritten as disk space or as a
    // generic print-job failure.
    if (context_.IsCancelled()) {
      ClearErrorDetail();
    } else if (platform::DiskFullCount() != diskFullBefore_) {
      // A write of this job found its volume full (the temporary folder,
      // the spool folder): whichever step noticed it first, the page failed
      // for want of disk space.
      ClearErrorDetail();
      RaiseErrorDetail(
          ErrorCode::kDiskSpace,
          "a volume filled up during the print (temporary folder " + platform::TempFolder() + ")");
    } else {
      RaiseErrorDetail(ErrorCode::kPrintJobFailed);
    }
  }
  progress->Finish();
  return ok ? 0 : -1;
}

int32_t PrintPageCallback(IPublicFunction& command, JsonParameter& doc) {
  // Only a PrintProcessing command can print; any other command fails and still finishes the
  // progress record.
  auto* job = dynamic_cast<PrintProcessing*>(&command);
  if (job == nullptr) {
    RaiseErrorDetail(ErrorCode::kPrintJobFailed);
    ProgressRecord::Instance()->Finish();
    return -1;
  }
  return job->PrintPage(doc);
}

namespace {

std::unique_ptr<IPublicFunction> MakePrintProcessing(const std::string& name,
                                                     CommandCallback callback) {
  return std::make_unique<PrintProcessing>(name, callback);
}

// The wrapper's print and apply-request routines.
bool PrintWithWrapper(CVEXPrinterSettingWrapper& wrapper, PrintProcessing& job) {
  // The input copies the job's state; the page, printer and context stay pointers into the job,
  // which outlives the print.
  PrintInput input;
  input.page = job.Page();
  input.printer = job.Printer();
  input.context = &job.Context();
  input.scale = job.Scale();
  input.bitDepth = job.BitDepth();
  input.documentName = job.DocumentName();
  input.raster = job.Raster();
  input.fit = job.Fit();
  if (!Print(wrapper.Accessor()).Run(input)) return false;
  // Marked only when Run reports the document handed to the spooler.
  job.SetHandedOff();
  return true;
}

bool ApplyPublishedRequest(CVEXPrinterSettingWrapper& wrapper,
                           const PrinterSettingRequest& request) {
  // The resolution state comes from the media database singleton at each apply.
  return driversettings::ApplyRequest(wrapper, request, MediaDatabase::Instance().Resolution());
}

}  // namespace

void RegisterPrintCommands() {
  PrintJobRoutines routines;
  // The wrapper's Print and apply-request calls are routed to the functions above, and PrintPage
  // commands to PrintPageCallback.
  routines.print = &PrintWithWrapper;
  routines.applyRequest = &ApplyPublishedRequest;
  RegisterPrintJobRoutines(routines);
  RegisterFamilyFactory(CommandFamily::PrintProcessing, &MakePrintProcessing);
  RegisterCommandCallback("PrintPage", &PrintPageCallback);
}
