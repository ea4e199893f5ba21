/*
 * Wraps libcups' raster reader around a descriptor opened here. Open attaches the stream, NextPage
 * reads each page header into PwgPageInfo and arms row reading, and ReadRow pulls one whole row of
 * that page. Impl owns the descriptor, the raster handle and the last header, whose
 * cupsBytesPerLine sizes every row; pageOpen lets ReadRow run only after a header succeeded.
 */
#include "platform/printdevice/PwgRasterReader.h"

#include <cups/raster.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>

namespace platform {

struct PwgRasterReader::Impl {
  ~Impl() { Close(); }
  // Frees the raster stream before closing the descriptor it reads. Both are reset, so Open, the
  // public Close and the destructor can each call this again.
  void Close() {
    if (raster) cupsRasterClose(raster);
    raster = nullptr;
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  int fd = -1;
  cups_raster_t* raster = nullptr;
  cups_page_header2_t header{};
  bool pageOpen = false;
};

PwgRasterReader::PwgRasterReader() : impl_(std::make_unique<Impl>()) {}
PwgRasterReader::~PwgRasterReader() = default;

bool PwgRasterReader::Open(const std::string& path) {
  impl_->Close();
  impl_->fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (impl_->fd < 0) return false;
  impl_->raster = cupsRasterOpen(impl_->fd, CUPS_RASTER_READ);
  if (!impl_->raster) impl_->Close();
  return impl_->raster != nullptr;
}

bool PwgRasterReader::NextPage(PwgPageInfo& info) {
  Impl& d = *impl_;
  // Cleared first so that a failed or zero-sized header leaves ReadRow refusing rather than
  // reading with a stale header.
  d.pageOpen = false;
  if (!d.raster || !cupsRasterReadHeader2(d.raster, &d.header)) return false;
  const cups_page_header2_t& h = d.header;
  if (h.cupsWidth == 0 || h.cupsHeight == 0 || h.cupsBytesPerLine == 0) return false;
  info.width = h.cupsWidth;
  info.height = h.cupsHeight;
  info.bitsPerColor = h.cupsBitsPerColor;
  info.bitsPerPixel = h.cupsBitsPerPixel;
  info.bytesPerLine = h.cupsBytesPerLine;
  info.numColors = h.cupsNumColors;
  info.colorSpace = static_cast<uint32_t>(h.cupsColorSpace);
  info.resolutionX = h.HWResolution[0];
  info.resolutionY = h.HWResolution[1];
  info.pageSizeX = h.PageSize[0];
  info.pageSizeY = h.PageSize[1];
  info.numCopies = h.NumCopies;
  info.printQuality = h.cupsInteger[CUPS_RASTER_PWG_PrintQuality];
  info.totalPageCount = h.cupsInteger[CUPS_RASTER_PWG_TotalPageCount];
  // The header's text fields are fixed-size arrays; strnlen keeps the copy inside the array even
  // when no terminator is present.
  info.mediaType.assign(h.MediaType, strnlen(h.MediaType, sizeof(h.MediaType)));
  info.pageSizeName.assign(h.cupsPageSizeName,
                           strnlen(h.cupsPageSizeName, sizeof(h.cupsPageSizeName)));
  d.pageOpen = true;
  return true;
}

bool PwgRasterReader::ReadRow(void* row) {
  Impl& d = *impl_;
  if (!d.pageOpen) return false;
  return cupsRasterReadPixels(d.raster, static_cast<unsigned char*>(row),
                              d.header.cupsBytesPerLine) == d.header.cupsBytesPerLine;
}

void PwgRasterReader::Close() { impl_->Close(); }

}  // namespace platform
