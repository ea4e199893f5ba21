// Command-object base of the two commands that lay out a page
// (CreateThumbnail: LayoutChange; PrintPage: the print job's object). It
// owns the page model and its own memory drawer (never shared with another
// command), reads the page document and the photographs' documents,
// converts the page's flat colours and checks the profiles a print needs.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/IPublicFunction.h"
#include "engine/core/JsonParameter.h"
#include "engine/layout/IDrawer.h"
#include "engine/layout/PageInfo.h"

class PageDrawer : public IPublicFunction {
 public:
  using IPublicFunction::IPublicFunction;
  ~PageDrawer() override;

  virtual bool IsPrinting() const = 0;
  // Parses the page document file into `document`, screens its placed
  // photographs (ScreenPlacedPhotographs, PageInfoGetter.h) and creates a
  // fresh page model from its layout and colour types. -1 for a file that
  // is not a regular file of at most kMaxPageDocumentBytes or cannot be
  // parsed, a faulty photograph element, a layout type or colour type the
  // engine does not know, or a cancelled job.
  virtual int ReadPageDocument(const std::string& path, JsonParameter& document);
  // Page documents are read whole; the bound is the one of any JSON file
  // (JsonParameter::kMaxFileBytes, 64 MiB, the request line's bound).
  static constexpr uint64_t kMaxPageDocumentBytes = JsonParameter::kMaxFileBytes;
  // Whether the command's work is to stop (a print job's cancel request);
  // asked while the page document is read and the photographs prepared.
  virtual bool PreparationCancelled() const { return false; }
  // Page preparation: read the page document, (thumbnails) its
  // JKEY_PAGE_THUMBNAIL object, the page, the photographs and (printing)
  // check the profiles. On failure raises 0x200000 unless a code is set.
  int PreparePage(const std::string& path, JsonParameter& document);
  // Flat colours written back into the page document (FlatColors.h).
  virtual bool ConvertBackgroundColor(JsonParameter& document);
  virtual bool ConvertFrameLineColor(JsonParameter& document);
  virtual bool ConvertWrapColor(JsonParameter& document);
  // Printing: every photograph's print steps resolve (raises 0x8000000 for
  // a missing profile).
  bool CheckProfiles() const;

  // The command's memory drawer, created and initialised on first use.
  IDrawer* Drawer();
  PageInfo* Page() const { return page_.get(); }
  std::unique_ptr<PageInfo>& PageSlot() { return page_; }
  const std::string& ThumbnailPath() const { return thumbnailPath_; }
  int32_t ThumbnailSize() const { return thumbnailSize_; }
  int32_t BitDepth() const { return bitDepth_; }
  void SetBitDepth(int32_t bits) { bitDepth_ = bits == 16 ? 16 : 8; }

 protected:
  std::unique_ptr<IDrawer> drawer_;
  std::unique_ptr<PageInfo> page_;
  std::string thumbnailPath_;
  int32_t thumbnailSize_ = 0;
  int32_t bitDepth_ = 8;
};
