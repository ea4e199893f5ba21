/*
 * Turns drawing calls into a PWG raster stream. Fills and images are recorded as operations, and
 * image pixels are copied into an unnamed spill file. Only at EndPage is each copy rendered, band
 * by band, from those operations. libcups encodes the bands and hands the bytes to ChunkedSink,
 * which passes them on in chunks to the caller's PrintByteSink. Calls go StartDocument, then
 * StartPage, drawing and EndPage for each page, then EndDocument; Abort may come at any time. Once
 * a step fails, the device stays failed.
 */
#include "platform/printdevice/PrintDevice.h"

#include <cups/raster.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <future>
#include <new>
#include <string>
#include <system_error>
#include <vector>

#include "platform/files/DiskFull.h"
#include "platform/files/FileSystem.h"
#include "platform/files/TempFiles.h"

namespace platform {

namespace {

// 1 << 20 is 1,048,576 pixels; StartPage refuses any side longer than that.
constexpr int32_t kMaxSide = 1 << 20;
constexpr char kSpillPrefix[] = "quillot-printpage-";

// The document's bytes on their way to the sink, gathered into chunks: the
// raster stream hands them over a row or less at a time, and each write to
// a spool file or a scheduler costs a system call.
class ChunkedSink {
 public:
  explicit ChunkedSink(PrintByteSink& sink) : sink_(sink) {}
  bool Write(const uint8_t* data, size_t size) {
    if (chunk_.size() + size > PrintDevice::kSinkChunkBytes && !Flush()) return false;
    // The flush above keeps bytes in order. A write of at least a chunk goes to the sink directly,
    // but only after whatever was gathered before it.
    if (size >= PrintDevice::kSinkChunkBytes) return sink_.Write(data, size);
    chunk_.insert(chunk_.end(), data, data + size);
    return true;
  }
  // Hands over what is gathered; false when the sink refuses it.
  bool Flush() {
    if (chunk_.empty()) return true;
    const bool ok = sink_.Write(chunk_.data(), chunk_.size());
    // The chunk is cleared even when the sink refused it, so a refused chunk is never offered
    // again.
    chunk_.clear();
    return ok;
  }
  void Drop() { chunk_.clear(); }

 private:
  PrintByteSink& sink_;
  std::vector<uint8_t> chunk_;
};

// Write callback of the raster stream: it returns the whole length on success and -1 to make
// libcups fail.
ssize_t WriteToSink(void* context, unsigned char* buffer, size_t length) {
  auto* sink = static_cast<ChunkedSink*>(context);
  try {
    return sink->Write(buffer, length) ? static_cast<ssize_t>(length) : -1;
  } catch (const std::bad_alloc&) {
    // A callback of the C library: nothing may cross it.
    return -1;
  }
}

bool WriteAll(int fd, const uint8_t* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    // An interrupted write is retried. Any other error is passed to NoteFileError, and a write of
    // zero bytes also counts as failure.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) NoteFileError(errno);
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool ReadAllAt(int fd, uint64_t offset, uint8_t* data, size_t size) {
  while (size > 0) {
    // pread reads at an absolute offset and leaves the descriptor's offset alone, so two render
    // threads can read the spill file at once. A read cut short by end of file fails.
    const ssize_t n = ::pread(fd, data, size, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
    offset += static_cast<uint64_t>(n);
  }
  return true;
}

// One drawing call, kept for replay at EndPage. Only ops with a non-empty visible part are
// recorded. An image's sourceHeight rows of sourceWidth pixels lie at spillOffset.
struct RecordedOp {
  enum Kind { kFill, kImage } kind = kFill;
  CVPI::Rect destination;  // sheet coordinates
  CVPI::Rect visible;      // destination within clip and sheet
  uint16_t color[3] = {0, 0, 0};
  int32_t sourceWidth = 0;
  int32_t sourceHeight = 0;
  uint64_t spillOffset = 0;  // an image's rows, packed, in the spill file
};

// Consecutive source rows of a spilled image, read from the spill file a
// window at a time so that a band costs about one read per image, not one
// per row.
class SpillRows {
 public:
  // Row `row` of the image; when the window lacks it, rows row..last (at most a
  // window's worth) are read first.
  const uint8_t* Row(int spillFd, const RecordedOp& op, size_t rowBytes, int32_t row,
                     int32_t last) {
    // The window belongs to one op, identified by address, and covers rows [first_, first_ +
    // count_). op_ is cleared before reading, so a failed read leaves no window that looks valid.
    if (&op != op_ || row < first_ || row >= first_ + count_) {
      op_ = nullptr;
      // At least one row is read, even when a single row is larger than the window. For example,
      // with room for 64 rows, row 10 with last 30 reads 21 rows (10 to 30); with last 200 it
      // reads 64.
      const int32_t count = std::min<int32_t>(
          last - row + 1,
          static_cast<int32_t>(std::max<size_t>(1, PrintDevice::kSpillWindowBytes / rowBytes)));
      bytes_.resize(rowBytes * static_cast<size_t>(count));
      if (!ReadAllAt(spillFd, op.spillOffset + rowBytes * static_cast<uint64_t>(row), bytes_.data(),
                     bytes_.size())) {
        return nullptr;
      }
      op_ = &op;
      first_ = row;
      count_ = count;
    }
    return bytes_.data() + rowBytes * static_cast<size_t>(row - first_);
  }

 private:
  std::vector<uint8_t> bytes_;
  const RecordedOp* op_ = nullptr;
  int32_t first_ = 0;
  int32_t count_ = 0;
};

CVPI::Rect Offset(const CVPI::Rect& r, int32_t dx, int32_t dy) {
  return CVPI::Rect{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}

}  // namespace

struct PrintDevice::Impl {
  explicit Impl(PrintByteSink& s) : sink(s) {}
  ~Impl() { Close(); }

  void Close() {
    if (raster) cupsRasterClose(raster);
    raster = nullptr;
    if (spillFd >= 0) ::close(spillFd);
    spillFd = -1;
  }

  bool OpenSpill() {
    // Opened by the first image of the document and reused page after page, until Close.
    if (spillFd >= 0) return true;
    const std::string folder = spillFolder.empty() ? TempFolder() : spillFolder;
    const std::string path = CreateUniqueFile(folder, kSpillPrefix);
    if (path.empty()) return false;
    spillFd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    // The name is dropped at once: the data lives as long as the descriptor
    // and nothing is left behind whatever happens to the process.
    RemoveFilePath(path);
    return spillFd >= 0;
  }

  ChunkedSink sink;
  std::string spillFolder;
  cups_raster_t* raster = nullptr;
  int spillFd = -1;
  // Bytes of image rows spilled since the page began; this becomes the next image's spillOffset.
  uint64_t spillSize = 0;
  std::vector<RecordedOp> ops;
  // The whole sheet in device pixels. StartPage, SetClip and ClearClip all keep clip inside it.
  CVPI::Rect sheet;
  CVPI::Rect clip;
  bool pageOpen = false;
  bool failed = false;
  cups_page_header2_t header{};
};

PrintDevice::PrintDevice(PrintByteSink& sink, std::string spillFolder)
    : impl_(std::make_unique<Impl>(sink)) {
  impl_->spillFolder = std::move(spillFolder);
}

PrintDevice::~PrintDevice() = default;

bool PrintDevice::StartDocument() {
  // A document starts only once. A second call while the raster is open, or any call after a
  // failure, is refused.
  if (impl_->raster || impl_->failed) return false;
  impl_->raster = cupsRasterOpenIO(&WriteToSink, &impl_->sink, CUPS_RASTER_WRITE_PWG);
  if (!impl_->raster) impl_->failed = true;
  return impl_->raster != nullptr;
}

namespace {

bool BuildHeader(const PrintPageSetup& s, cups_page_header2_t& h) {
  // Paper size in hundredths of a millimetre: the given tenths times ten, or else pixels over dots
  // per inch. For example, 4961 pixels at 600 dpi give 4961 * 2540 / 600 = 21001.
  const int32_t widthHundredthMm =
      s.paperWidthTenthMm > 0 ? s.paperWidthTenthMm * 10
                              : static_cast<int32_t>(int64_t{s.widthPixels} * 2540 / s.resolutionX);
  const int32_t heightHundredthMm =
      s.paperHeightTenthMm > 0
          ? s.paperHeightTenthMm * 10
          : static_cast<int32_t>(int64_t{s.heightPixels} * 2540 / s.resolutionY);
  // With no PWG media for this size, the page is refused.
  pwg_media_t* media = pwgMediaForSize(widthHundredthMm, heightHundredthMm);
  if (!media) return false;
  const char* space = s.colorSpace == PrintColorSpace::kSGray      ? "sgray"
                      : s.colorSpace == PrintColorSpace::kSRGB     ? "srgb"
                      : s.colorSpace == PrintColorSpace::kAdobeRGB ? "adobe-rgb"
                                                                   : "rgb";
  // For example, kSRGB at 16 bits gives "srgb_16", and kDeviceRGB at 8 bits gives "rgb_8".
  const std::string type = std::string(space) + (s.bitsPerColor == 16 ? "_16" : "_8");
  if (!cupsRasterInitPWGHeader(&h, media, type.c_str(), s.resolutionX, s.resolutionY, "one-sided",
                               nullptr)) {
    return false;
  }
  // The sheet in pixels is the driver's, not a recomputation from the media.
  h.cupsWidth = static_cast<unsigned>(s.widthPixels);
  h.cupsHeight = static_cast<unsigned>(s.heightPixels);
  // With "srgb_8" (24 bits per pixel), a sheet 4961 pixels wide takes 14883 bytes per line.
  h.cupsBytesPerLine = h.cupsWidth * h.cupsBitsPerPixel / 8;
  // PWG reserves ImagingBoundingBox: zero, the page is the whole sheet.
  for (unsigned& edge : h.ImagingBoundingBox) edge = 0;
  // Points, rounded to nearest: 21000 hundredths of a millimetre give (21000 * 72 + 1270) / 2540 =
  // 595.
  h.PageSize[0] = static_cast<unsigned>((int64_t{widthHundredthMm} * 72 + 1270) / 2540);
  h.PageSize[1] = static_cast<unsigned>((int64_t{heightHundredthMm} * 72 + 1270) / 2540);
  // At least one copy, even when copies is zero or negative.
  h.NumCopies = static_cast<unsigned>(std::max(1, s.copies));
  std::snprintf(h.MediaType, sizeof(h.MediaType), "%s", s.mediaType.c_str());
  h.cupsInteger[CUPS_RASTER_PWG_TotalPageCount] = static_cast<unsigned>(s.documentCopies);
  // libcups' PWG writer keeps no print-quality field; quality travels as a
  // job option of the spool job instead.
  return true;
}

}  // namespace

bool PrintDevice::StartPage(const PrintPageSetup& setup) {
  Impl& d = *impl_;
  if (!d.raster || d.failed || d.pageOpen) return false;
  // A bad setup is refused without setting failed, so the caller may try again. The positive
  // resolutions also guard the divisions in BuildHeader.
  if (setup.widthPixels <= 0 || setup.heightPixels <= 0 || setup.widthPixels > kMaxSide ||
      setup.heightPixels > kMaxSide || setup.resolutionX <= 0 || setup.resolutionY <= 0 ||
      (setup.bitsPerColor != 8 && setup.bitsPerColor != 16) ||
      (setup.colorSpace != PrintColorSpace::kSGray && setup.colorSpace != PrintColorSpace::kSRGB &&
       setup.colorSpace != PrintColorSpace::kDeviceRGB &&
       setup.colorSpace != PrintColorSpace::kAdobeRGB) ||
      setup.documentCopies < 1 || setup.documentCopies > kMaxDocumentCopies) {
    return false;
  }
  d.header = cups_page_header2_t{};
  if (!BuildHeader(setup, d.header)) return false;
  setup_ = setup;
  d.sheet = CVPI::Rect{0, 0, setup.widthPixels, setup.heightPixels};
  d.clip = d.sheet;
  d.ops.clear();
  d.spillSize = 0;
  // The spill file lives across pages; its contents are emptied here and the descriptor is kept.
  if (d.spillFd >= 0 && ::ftruncate(d.spillFd, 0) != 0) return false;
  const size_t rowBytes = d.header.cupsBytesPerLine;
  // Rows per band are kBandBytes divided by the line size, held between 1 and 65536. A line longer
  // than kBandBytes still gets one-row bands.
  bandRows_ = static_cast<int32_t>(std::clamp<size_t>(kBandBytes / rowBytes, 1, 1u << 16));
  d.pageOpen = true;
  return true;
}

void PrintDevice::SetClip(const CVPI::Rect& rect) {
  // The clip is given in page coordinates, like the drawing calls. It is shifted by the origin and
  // cut to the sheet; an empty result makes later drawing record nothing.
  impl_->clip = CVPI::Intersect(Offset(rect, setup_.originX, setup_.originY), impl_->sheet);
}

void PrintDevice::ClearClip() { impl_->clip = impl_->sheet; }

bool PrintDevice::FillRect(const CVPI::Rect& rect, uint16_t red, uint16_t green, uint16_t blue) {
  Impl& d = *impl_;
  if (!d.pageOpen) return false;
  RecordedOp op;
  op.kind = RecordedOp::kFill;
  op.destination = Offset(rect, setup_.originX, setup_.originY);
  op.visible = CVPI::Intersect(op.destination, d.clip);
  // A fill wholly outside the clip succeeds without being recorded.
  if (op.visible.IsEmpty()) return true;
  // Colours are clamped to the sample range, so with 8 bits a value of 300 becomes 255.
  const uint16_t limit = setup_.bitsPerColor == 16 ? 65535 : 255;
  op.color[0] = std::min(red, limit);
  op.color[1] = std::min(green, limit);
  op.color[2] = std::min(blue, limit);
  // With one channel only color[0] is rendered, so gray takes the red value.
  if (Channels() == 1) op.color[1] = op.color[2] = op.color[0];
  try {
    d.ops.push_back(op);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

bool PrintDevice::DrawLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t width) {
  if (width < 1) width = 1;
  // The thickness is split around the coordinate, with the extra row before it. For y0 10, width 3
  // covers rows 9 to 11 and width 4 covers rows 8 to 11.
  const int32_t before = width / 2;
  CVPI::Rect r;
  if (y0 == y1) {
    r = CVPI::Rect{std::min(x0, x1), y0 - before, std::max(x0, x1), y0 - before + width};
  } else if (x0 == x1) {
    r = CVPI::Rect{x0 - before, std::min(y0, y1), x0 - before + width, std::max(y0, y1)};
  } else {
    // A slanted line fills its whole bounding box.
    r = CVPI::Rect{std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)};
  }
  return FillRect(r, 0, 0, 0);
}

bool PrintDevice::DrawImage(const CVPI::Rect& destination, int32_t width, int32_t height,
                            const void* pixels, size_t stride) {
  Impl& d = *impl_;
  if (!d.pageOpen || !pixels || width <= 0 || height <= 0) return false;
  // Bytes in one packed source row. For example, 100 pixels with 3 channels at 16 bits take 600.
  const size_t rowBytes = static_cast<size_t>(width) * static_cast<size_t>(Channels()) *
                          static_cast<size_t>(setup_.bitsPerColor / 8);
  if (stride < rowBytes) return false;
  RecordedOp op;
  op.kind = RecordedOp::kImage;
  op.destination = Offset(destination, setup_.originX, setup_.originY);
  if (op.destination.IsEmpty()) return true;
  op.visible = CVPI::Intersect(op.destination, d.clip);
  if (op.visible.IsEmpty()) return true;
  op.sourceWidth = width;
  op.sourceHeight = height;
  // The pixels are copied into the spill file now, so the caller's buffer need not outlast this
  // call.
  if (!d.OpenSpill()) return false;
  op.spillOffset = d.spillSize;
  const auto* src = static_cast<const uint8_t*>(pixels);
  // Unpadded rows go in one write. Padded rows take one write per row, and the padding is left
  // behind.
  if (stride == rowBytes) {
    if (!WriteAll(d.spillFd, src, rowBytes * static_cast<size_t>(height))) return false;
  } else {
    for (int32_t y = 0; y < height; ++y) {
      if (!WriteAll(d.spillFd, src + stride * static_cast<size_t>(y), rowBytes)) return false;
    }
  }
  d.spillSize += rowBytes * static_cast<uint64_t>(height);
  try {
    d.ops.push_back(op);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

uint64_t PrintDevice::SpilledImageBytes() const { return impl_->spillSize; }

namespace {

// Renders the operations that touch rows [top, top + rows) into band, kChannels
// samples per pixel.
template <typename Sample, int kChannels>
bool RenderBand(const std::vector<RecordedOp>& ops, int spillFd, int32_t top, int32_t rows,
                int32_t width, Sample* band, SpillRows& spilled, std::vector<int32_t>& columnMap) {
  const size_t rowSamples = static_cast<size_t>(width) * kChannels;
  const CVPI::Rect bandRect{0, top, width, top + rows};
  // Ops are applied in recorded order, so later ones paint over earlier ones. The band starts out
  // white from render.
  for (const RecordedOp& op : ops) {
    const CVPI::Rect v = CVPI::Intersect(op.visible, bandRect);
    if (v.IsEmpty()) continue;
    if (op.kind == RecordedOp::kFill) {
      // A fill writes its colour into its first row, then copies that row down to the others.
      Sample* first = band + static_cast<size_t>(v.top - top) * rowSamples +
                      static_cast<size_t>(v.left) * kChannels;
      for (int32_t x = 0; x < v.Width(); ++x)
        for (int k = 0; k < kChannels; ++k)
          first[kChannels * x + k] = static_cast<Sample>(op.color[k]);
      for (int32_t y = v.top + 1; y < v.bottom; ++y) {
        std::memcpy(band + static_cast<size_t>(y - top) * rowSamples +
                        static_cast<size_t>(v.left) * kChannels,
                    first, static_cast<size_t>(v.Width()) * kChannels * sizeof(Sample));
      }
      continue;
    }
    const size_t sourceRowBytes = static_cast<size_t>(op.sourceWidth) * kChannels * sizeof(Sample);
    // The source sample index of each visible column is worked out once per op, not once per row.
    columnMap.resize(static_cast<size_t>(v.Width()));
    const int32_t destWidth = op.destination.Width();
    const int32_t destHeight = op.destination.Height();
    for (int32_t x = v.left; x < v.right; ++x) {
      columnMap[static_cast<size_t>(x - v.left)] =
          kChannels * NearestSourceIndex(x - op.destination.left, op.sourceWidth, destWidth);
    }
    // The source row of the band's last visible row; it bounds how far SpillRows reads ahead.
    const int32_t lastRow =
        NearestSourceIndex(v.bottom - 1 - op.destination.top, op.sourceHeight, destHeight);
    for (int32_t y = v.top; y < v.bottom; ++y) {
      const int32_t sy = NearestSourceIndex(y - op.destination.top, op.sourceHeight, destHeight);
      const uint8_t* row = spilled.Row(spillFd, op, sourceRowBytes, sy, lastRow);
      // A failed spill read fails the band, and with it the page.
      if (row == nullptr) return false;
      const auto* src = reinterpret_cast<const Sample*>(row);
      Sample* out = band + static_cast<size_t>(y - top) * rowSamples +
                    static_cast<size_t>(v.left) * kChannels;
      const int32_t* map = columnMap.data();
      for (int32_t i = 0; i < v.Width(); ++i) {
        const Sample* p = src + map[i];
        for (int k = 0; k < kChannels; ++k) out[kChannels * i + k] = p[k];
      }
    }
  }
  return true;
}

template <typename Sample>
bool RenderBandIn(int channels, const std::vector<RecordedOp>& ops, int spillFd, int32_t top,
                  int32_t rows, int32_t width, Sample* band, SpillRows& spilled,
                  std::vector<int32_t>& columnMap) {
  // Any channel count other than 1 renders as 3.
  return channels == 1
             ? RenderBand<Sample, 1>(ops, spillFd, top, rows, width, band, spilled, columnMap)
             : RenderBand<Sample, 3>(ops, spillFd, top, rows, width, band, spilled, columnMap);
}

}  // namespace

bool PrintDevice::EndPage(const std::function<bool()>& cancelled) {
  Impl& d = *impl_;
  if (!d.pageOpen) return false;
  // The page is marked closed before anything can fail, so a failed EndPage still leaves no open
  // page.
  d.pageOpen = false;
  // Each copy is rendered again from the recorded operations: the page is
  // never kept as a raster, not even to repeat it.
  bool ok = true;
  for (int32_t copy = 0; ok && copy < setup_.documentCopies; ++copy) ok = WritePage(cancelled);
  // The page leaves the device whole: a sink that refuses its end fails it.
  ok = ok && d.sink.Flush();
  d.ops.clear();
  // Gives back the op list's memory between pages.
  d.ops.shrink_to_fit();
  if (d.spillFd >= 0 && ::ftruncate(d.spillFd, 0) != 0) ok = false;
  d.spillSize = 0;
  // A failure latches the device, so EndDocument will abort.
  if (!ok) d.failed = true;
  return ok;
}

bool PrintDevice::WritePage(const std::function<bool()>& cancelled) {
  Impl& d = *impl_;
  // If the header fails, ok is false and the band loop never runs.
  bool ok = cupsRasterWriteHeader2(d.raster, &d.header) != 0;
  const size_t rowBytes = d.header.cupsBytesPerLine;
  // Two bands in flight: while the raster stream compresses and writes one,
  // a second thread renders the next.
  struct Band {
    std::vector<uint8_t> pixels;
    SpillRows spilled;
    std::vector<int32_t> columnMap;
  };
  // Each band has its own SpillRows window and column map. The two threads share only the
  // read-only op list and the spill descriptor, which is read with pread.
  Band bands[2];
  try {
    for (Band& band : bands) band.pixels.resize(rowBytes * static_cast<size_t>(bandRows_));
  } catch (const std::bad_alloc&) {
    ok = false;
  }
  peakBandBytes_ = std::max(peakBandBytes_, bands[0].pixels.size());
  // An allocation failure in either thread is returned as false instead of escaping.
  const auto render = [this, &d, rowBytes](int32_t top, Band& band) noexcept {
    const int32_t rows = std::min(bandRows_, setup_.heightPixels - top);
    // Only the band's own rows are whitened. 0xFF in every byte is the largest sample, which is
    // white at both 8 and 16 bits.
    std::memset(band.pixels.data(), 0xFF, rowBytes * static_cast<size_t>(rows));
    try {
      return setup_.bitsPerColor == 16
                 ? RenderBandIn(Channels(), d.ops, d.spillFd, top, rows, setup_.widthPixels,
                                reinterpret_cast<uint16_t*>(band.pixels.data()), band.spilled,
                                band.columnMap)
                 : RenderBandIn(Channels(), d.ops, d.spillFd, top, rows, setup_.widthPixels,
                                band.pixels.data(), band.spilled, band.columnMap);
    } catch (const std::bad_alloc&) {
      return false;
    }
  };
  // The first band is rendered on this thread. Each later band is started ahead while the band
  // before it is written.
  bool rendered = ok && render(0, bands[0]);
  for (int32_t top = 0, current = 0; ok && top < setup_.heightPixels;
       top += bandRows_, current ^= 1) {
    // cancelled is asked once before each band is written.
    if (!rendered || (cancelled && cancelled())) {
      ok = false;
      break;
    }
    const int32_t next = top + bandRows_;
    std::future<bool> ahead;
    if (next < setup_.heightPixels) {
      try {
        // The next band renders into the other buffer, so the buffer being written is never
        // rendered into at the same time.
        ahead = std::async(std::launch::async, render, next, std::ref(bands[current ^ 1]));
      } catch (const std::exception&) {
        // No thread to spare: the next band is rendered after this one.
      }
    }
    const size_t bytes =
        rowBytes * static_cast<size_t>(std::min(bandRows_, setup_.heightPixels - top));
    ok = cupsRasterWritePixels(d.raster, bands[current].pixels.data(),
                               static_cast<unsigned>(bytes)) == bytes;
    if (ahead.valid()) {
      // get() waits for the render thread before the loop reuses its buffer or returns.
      rendered = ahead.get();
    } else if (next < setup_.heightPixels) {
      rendered = ok && render(next, bands[current ^ 1]);
    }
  }
  return ok;
}

bool PrintDevice::EndDocument() {
  Impl& d = *impl_;
  // With no open raster, a page still open or an earlier failure, the call aborts and drops
  // whatever is gathered.
  if (!d.raster || d.pageOpen || d.failed) {
    Abort();
    return false;
  }
  // The stream is closed first and the sink flushed after, so any bytes the stream hands over
  // while closing still reach the sink.
  d.Close();
  if (!d.sink.Flush()) {
    d.failed = true;
    return false;
  }
  return true;
}

void PrintDevice::Abort() {
  // The device stays failed for good. Drop comes after Close, so any bytes handed over while
  // closing are discarded too.
  impl_->failed = true;
  impl_->pageOpen = false;
  impl_->ops.clear();
  impl_->Close();
  impl_->sink.Drop();
}

}  // namespace platform
