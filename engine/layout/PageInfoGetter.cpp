/*
 * Reads the page document into the page model: paper and margins, decoration colours, virtual
 * paper, TONR colour parameters and the placed photographs, with a gallery-wrap reader that adds
 * the wrap object. Before that, ScreenPlacedPhotographs checks each photograph element for
 * numeric, in-range location, size and rotation and an image object. It then deletes from the
 * document any element that cannot reach the paper. Whether virtual paper is used comes from a
 * process-wide query function guarded by a mutex. CreatePageInfoGetter picks the reader by layout
 * type.
 */
#include "engine/layout/PageInfoGetter.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/JsonKeys.h"
#include "engine/tone/TONRParameterReader.h"

namespace {

std::mutex& QueryMutex() {
  static std::mutex m;
  return m;
}

VirtualPaperQuery& Query() {
  static VirtualPaperQuery q;
  return q;
}

// Usable means finite, not negative and at most kMaxPageUnits.
bool Usable(double v) {
  return std::isfinite(v) && v >= 0 && v <= StandardPageInfoGetter::kMaxPageUnits;
}

// Integer members saturate into the 32-bit range (GetInt does).
int32_t Int(const JsonParameter& d, const char* key) { return d.GetInt(key); }

}  // namespace

// Replaces the process-wide query under the lock, so a reader never sees it half assigned.
void SetVirtualPaperQuery(VirtualPaperQuery query) {
  std::lock_guard<std::mutex> lock(QueryMutex());
  Query() = std::move(query);
}

bool IsVirtualPaperMode() {
  std::lock_guard<std::mutex> lock(QueryMutex());
  // An empty query means no virtual paper. The query runs while the lock is held, so it must not
  // call SetVirtualPaperQuery or IsVirtualPaperMode itself.
  return Query() ? Query()() : false;
}

// For example, rotation 90 with insets left 1, top 2, right 3 and bottom 4 gives {2, 3, 4, 1}; an
// unknown rotation gives no trimming.
CVPI::Rect StandardPageInfoGetter::MapTrimming(int32_t left, int32_t top, int32_t right,
                                               int32_t bottom, int32_t rotation) {
  // A photograph turned clockwise by 90 for display shows its own top edge
  // on the right, its left edge on top, and so on.
  switch (LayoutInfo::NormalizeRotation(rotation)) {
    case 0: return {left, top, right, bottom};
    case 90: return {top, right, bottom, left};
    case 180: return {right, bottom, left, top};
    case 270: return {bottom, left, top, right};
    default: return {0, 0, 0, 0};
  }
}

// Geometry, colour and then photographs are read in that order; the first failure returns -1 and
// leaves the page partly filled.
int StandardPageInfoGetter::ReadPage(const JsonParameter& document, PageInfo* page) {
  if (page == nullptr || !document.IsObjectRoot()) return -1;
  if (ReadGeometry(document, *page) != 0) return -1;
  if (ReadColor(document, *page) != 0) return -1;
  return ReadImages(document, *page);
}

int StandardPageInfoGetter::ReadGeometry(const JsonParameter& d, PageInfo& page) const {
  const double w = d.GetNumber(JKEY_PAGE_PAPER_WIDTH);
  const double h = d.GetNumber(JKEY_PAGE_PAPER_HEIGHT);
  // A paper without area (a missing or misspelt size) has nothing to print on.
  if (!Usable(w) || !Usable(h) || !(w > 0) || !(h > 0)) return -1;
  page.paper = {0, 0, w, h};
  page.landscape = d.GetBool(JKEY_PAGE_LANDSCAPE);

  JsonParameter paperInfo;
  if (!d.GetObject(JKEY_PRINTER_PAPERINFO, paperInfo)) return -1;
  const double ml = paperInfo.GetNumber(JKEY_PRINTER_PAPER_MARGIN_LEFT);
  const double mt = paperInfo.GetNumber(JKEY_PRINTER_PAPER_MARGIN_TOP);
  const double mr = paperInfo.GetNumber(JKEY_PRINTER_PAPER_MARGIN_RIGHT);
  const double mb = paperInfo.GetNumber(JKEY_PRINTER_PAPER_MARGIN_BOTTOM);
  for (double v : {ml, mt, mr, mb}) {
    if (!Usable(v)) return -1;
  }
  // In landscape, the printer's margins are swapped in pairs: the page's left takes the top
  // margin, its top takes the left, its right takes the bottom and its bottom takes the right.
  page.printerMargins =
      page.landscape ? CVPI::GLRect{mt, ml, mb, mr} : CVPI::GLRect{ml, mt, mr, mb};

  const double pl = d.GetNumber(JKEY_PAGE_MARGIN_LEFT);
  const double pt = d.GetNumber(JKEY_PAGE_MARGIN_TOP);
  const double pr = d.GetNumber(JKEY_PAGE_MARGIN_RIGHT);
  const double pb = d.GetNumber(JKEY_PAGE_MARGIN_BOTTOM);
  for (double v : {pl, pt, pr, pb}) {
    if (!Usable(v)) return -1;
  }
  page.pageMargins = {pl, pt, pr, pb};

  page.printBackground = d.GetBool(JKEY_PAGE_PRINT_BACK);
  // Colours are masked to 24 bits, so -1 is stored as 0xFFFFFF.
  page.backgroundColor = Int(d, JKEY_PAGE_BACK_COLOR) & 0xFFFFFF;
  page.printFrameLines = d.GetBool(JKEY_PAGE_PRINT_FRAME_LINE);
  page.frameLineColor = Int(d, JKEY_PAGE_FRAME_LINE_COLOR) & 0xFFFFFF;
  page.frameLineThickness = Int(d, JKEY_PAGE_FRAME_LINE_THICKNESS);
  // Only the frame-line thickness rejects a negative value; the colours accept anything after
  // masking.
  if (page.frameLineThickness < 0) return -1;

  page.virtualPaper = IsVirtualPaperMode();
  if (page.virtualPaper) {
    JsonParameter v;
    if (!d.GetObject(JKEY_PRINTER_VIRTUAL_PAPERINFO, v)) return -1;
    // Offsets and sizes are read as integers. Only the sizes must be Usable, and landscape swaps x
    // with y and width with height.
    const double x = Int(v, JKEY_PRINTER_VIRTUAL_PAPER_OFFSET_X);
    const double y = Int(v, JKEY_PRINTER_VIRTUAL_PAPER_OFFSET_Y);
    const double vw = Int(v, JKEY_PRINTER_VIRTUAL_PAPER_WIDTH);
    const double vh = Int(v, JKEY_PRINTER_VIRTUAL_PAPER_HEIGHT);
    if (!Usable(vw) || !Usable(vh)) return -1;
    page.virtualPaperOffset = page.landscape ? CVPI::GLRect{y, x, 0, 0} : CVPI::GLRect{x, y, 0, 0};
    page.virtualPaperRect =
        page.landscape ? CVPI::GLRect{0, 0, vh, vw} : CVPI::GLRect{0, 0, vw, vh};
  }
  return 0;
}

int StandardPageInfoGetter::ReadColor(const JsonParameter& d, PageInfo& page) const {
  if (!page.colorSettings) return -1;
  if (page.colorSettings->colorType != PageColorType::kTONR) return 0;
  if (!page.colorSettings->tonrParameters) {
    page.colorSettings->tonrParameters = std::make_unique<TONRParameters>();
  }
  return ReadTONRParameters(d, *page.colorSettings->tonrParameters) ? 0 : -1;
}

int StandardPageInfoGetter::ReadImages(const JsonParameter& d, PageInfo& page) const {
  // Clearing first means that reading a page again never appends to an earlier list.
  page.images.clear();
  std::vector<JsonParameter> list;
  // A missing list is a page without photographs and counts as success.
  if (!d.GetDocumentList(JKEY_PAGE_IMAGE_LAYOUT_LIST, list)) return 0;
  for (const JsonParameter& e : list) {
    LayoutInfo info;
    const double x = e.GetNumber(JKEY_IMAGE_LOCATION_X);
    const double y = e.GetNumber(JKEY_IMAGE_LOCATION_Y);
    const double w = e.GetNumber(JKEY_IMAGE_LOCATION_WIDTH);
    const double h = e.GetNumber(JKEY_IMAGE_LOCATION_HEIGHT);
    for (double v : {x, y, w, h}) {
      // Negative positions are allowed, since a frame can start left of or above the origin; only
      // non-finite values or magnitudes above kMaxPageUnits fail.
      if (!std::isfinite(v) || std::fabs(v) > kMaxPageUnits) return -1;
    }
    info.location = {x, y, x + w, y + h};
    info.rotation = Int(e, JKEY_IMAGE_ROTATION);
    info.fittingType = Int(e, JKEY_IMAGE_FITTING_TYPE);
    // The JSON text of the image object is kept; anything that is not an object leaves it empty.
    info.imageDocument = e.IsObject(JKEY_IMAGE_IMAGE) ? e.GetObjectText(JKEY_IMAGE_IMAGE) : "";
    // The raw rotation is passed on; MapTrimming normalises it, so -90 maps like 270.
    info.trimming = MapTrimming(Int(e, JKEY_IMAGE_TRIMMING_LEFT), Int(e, JKEY_IMAGE_TRIMMING_TOP),
                                Int(e, JKEY_IMAGE_TRIMMING_RIGHT),
                                Int(e, JKEY_IMAGE_TRIMMING_BOTTOM), info.rotation);
    page.images.push_back(std::move(info));
  }
  return 0;
}

int GalleryWrapPageInfoGetter::ReadPage(const JsonParameter& d, PageInfo* page) {
  if (StandardPageInfoGetter::ReadPage(d, page) != 0) return -1;
  // galleryWrap exists only if the page model was made with layout type 2.
  if (!page->galleryWrap) return -1;
  JsonParameter g;
  if (!d.GetObject(JKEY_GWRAP_VALUE, g)) return -1;
  GalleryWrapInfo& w = *page->galleryWrap;
  const double cw = g.GetNumber(JKEY_GWRAP_CANVAS_WIDTH);
  const double ch = g.GetNumber(JKEY_GWRAP_CANVAS_HEIGHT);
  w.canvas = {0, 0, cw, ch};
  w.thickness = g.GetNumber(JKEY_GWRAP_THICKNESS);
  w.extension = g.GetNumber(JKEY_GWRAP_EXTENSION);
  w.trimMarks = g.GetBool(JKEY_GWRAP_TRIM_MARK);
  w.trimColor = Int(g, JKEY_GWRAP_TRIM_COLOR) & 0xFFFFFF;
  w.trimLength = g.GetNumber(JKEY_GWRAP_TRIM_LENGTH);
  w.trimThickness = g.GetNumber(JKEY_GWRAP_TRIM_THICKNESS);
  w.wrapType = Int(g, JKEY_GWRAP_WRAP_TYPE);
  w.sideColor = Int(g, JKEY_GWRAP_BACK_COLOR) & 0xFFFFFF;
  w.shading = Int(g, JKEY_GWRAP_SHADING);
  for (double v : {cw, ch, w.thickness, w.extension, w.trimLength, w.trimThickness}) {
    if (!Usable(v)) return -1;
  }
  // Shading must lie within 0..10000.
  if (w.shading < 0 || w.shading > 10000) return -1;
  return 0;
}

namespace {

using nlohmann::json;

const json* Member(const json& object, const char* key) {
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

// Why an element cannot be placed; empty when it can.
std::string ElementFault(const json& e) {
  // The checks run in a fixed order and report only the first fault found.
  if (!e.is_object()) return "not an object";
  for (const char* key : {JKEY_IMAGE_LOCATION_X, JKEY_IMAGE_LOCATION_Y, JKEY_IMAGE_LOCATION_WIDTH,
                          JKEY_IMAGE_LOCATION_HEIGHT, JKEY_IMAGE_ROTATION}) {
    const json* v = Member(e, key);
    if (v == nullptr) return std::string(key) + " missing";
    if (!v->is_number()) return std::string(key) + " not a number";
    if (!std::isfinite(v->get<double>()) ||
        std::fabs(v->get<double>()) > StandardPageInfoGetter::kMaxPageUnits)
      return std::string(key) + " out of range";
  }
  for (const char* key : {JKEY_IMAGE_LOCATION_WIDTH, JKEY_IMAGE_LOCATION_HEIGHT}) {
    // The earlier loop has already proved these members present and numeric.
    if (!(Member(e, key)->get<double>() > 0))
      return std::string(key) + " not above 0: the frame has no area";
  }
  // Trimming members are optional, but any that are present must be numbers.
  for (const char* key : {JKEY_IMAGE_TRIMMING_LEFT, JKEY_IMAGE_TRIMMING_TOP,
                          JKEY_IMAGE_TRIMMING_RIGHT, JKEY_IMAGE_TRIMMING_BOTTOM}) {
    const json* v = Member(e, key);
    if (v != nullptr && !v->is_number()) return std::string(key) + " not a number";
  }
  const json* image = Member(e, JKEY_IMAGE_IMAGE);
  if (image == nullptr) return std::string(JKEY_IMAGE_IMAGE) + " missing";
  if (!image->is_object()) return std::string(JKEY_IMAGE_IMAGE) + " not an object";
  return {};
}

double NumberOr(const json& object, const char* key, double fallback) {
  const json* v = Member(object, key);
  // The fallback applies both when the member is missing and when it is not a number.
  return v != nullptr && v->is_number() ? v->get<double>() : fallback;
}

// The region of the page-margin origin's frame (page units) that can reach
// the paper, or none when every element must be kept.
struct ReachableArea {
  double left, top, right, bottom;
  bool Contains(double x, double y, double w, double h) const {
    // The comparisons are strict, so a frame that only touches the edge is off the page: with left
    // -10, a frame at x -20 and w 10 ends at -10 and is removed.
    return x < right && x + w > left && y < bottom && y + h > top;
  }
};

std::optional<ReachableArea> ReachableAreaOf(const json& page) {
  // Gallery-wrap pages and virtual paper keep every element.
  if (NumberOr(page, JKEY_PAGE_LAYOUT_TYPE, -1) == PageLayoutType::kGalleryWrap ||
      IsVirtualPaperMode())
    return std::nullopt;
  const double paperW = NumberOr(page, JKEY_PAGE_PAPER_WIDTH, 0);
  const double paperH = NumberOr(page, JKEY_PAGE_PAPER_HEIGHT, 0);
  const double marginL = NumberOr(page, JKEY_PAGE_MARGIN_LEFT, 0);
  const double marginT = NumberOr(page, JKEY_PAGE_MARGIN_TOP, 0);
  double printer = 0;  // the widest printer margin, whichever side it is on
  if (const json* info = Member(page, JKEY_PRINTER_PAPERINFO);
      info != nullptr && info->is_object()) {
    for (const char* key : {JKEY_PRINTER_PAPER_MARGIN_LEFT, JKEY_PRINTER_PAPER_MARGIN_TOP,
                            JKEY_PRINTER_PAPER_MARGIN_RIGHT, JKEY_PRINTER_PAPER_MARGIN_BOTTOM}) {
      printer = std::max(printer, NumberOr(*info, key, 0));
    }
  }
  // Frame lines reach past the frame; one unit more for rounding.
  const json* frames = Member(page, JKEY_PAGE_PRINT_FRAME_LINE);
  // Frame lines are assumed to be present unless the member is explicitly false; a missing or
  // non-boolean member counts as framed.
  const bool framed = frames == nullptr || !frames->is_boolean() || frames->get<bool>();
  // A frame-line thickness of 2 gives a grow of 2 x 5 + 1 = 11; an unframed page gives 1.
  const double grow =
      (framed ? std::fabs(NumberOr(page, JKEY_PAGE_FRAME_LINE_THICKNESS, 0)) * 5 : 0) + 1;
  for (double v : {paperW, paperH, marginL, marginT, printer, grow}) {
    if (!std::isfinite(v) || v < 0) return std::nullopt;
  }
  if (!(paperW > 0) || !(paperH > 0)) return std::nullopt;
  // The origin lies between the paper's corner and the page and printer
  // margins together, depending on the layout type.
  return ReachableArea{-(marginL + printer + grow), -(marginT + printer + grow), paperW + grow,
                       paperH + grow};
}

}  // namespace

PlacementCheck ScreenPlacedPhotographs(JsonParameter& document,
                                       const std::function<bool()>& cancelled,
                                       std::string& reason) {
  json& root = document.Root();
  // A root that is not an object passes here, because ReadPageDocument rejects it after parsing.
  if (!root.is_object()) return PlacementCheck::kOk;
  const auto list = root.find(JKEY_PAGE_IMAGE_LAYOUT_LIST);
  if (list == root.end()) return PlacementCheck::kOk;  // a page without photographs
  if (!list->is_array()) {
    reason = std::string(JKEY_PAGE_IMAGE_LAYOUT_LIST) + " not an array";
    return PlacementCheck::kInvalid;
  }
  json::array_t& elements = list->get_ref<json::array_t&>();
  for (std::size_t i = 0; i < elements.size(); ++i) {
    // Cancellation is checked at elements 0, 1024, 2048 and so on.
    if ((i & 1023) == 0 && cancelled && cancelled()) return PlacementCheck::kCancelled;
    const std::string fault = ElementFault(elements[i]);
    if (!fault.empty()) {
      reason = std::string(JKEY_PAGE_IMAGE_LAYOUT_LIST) + "[" + std::to_string(i) + "]: " + fault;
      return PlacementCheck::kInvalid;
    }
  }
  // Every element has passed ElementFault by now, so the get<double> calls below see numbers.
  const std::optional<ReachableArea> area = ReachableAreaOf(root);
  if (!area) return PlacementCheck::kOk;
  const auto offPage = [&area](const json& e) {
    return !area->Contains(
        e[JKEY_IMAGE_LOCATION_X].get<double>(), e[JKEY_IMAGE_LOCATION_Y].get<double>(),
        e[JKEY_IMAGE_LOCATION_WIDTH].get<double>(), e[JKEY_IMAGE_LOCATION_HEIGHT].get<double>());
  };
  // The off-page elements are removed from the document itself, so ReadImages and later readers of
  // the document never see them; shrink_to_fit releases the freed capacity.
  elements.erase(std::remove_if(elements.begin(), elements.end(), offPage), elements.end());
  elements.shrink_to_fit();
  return PlacementCheck::kOk;
}

// Gallery wrap gets its own reader, other known types get the standard reader carrying their type,
// and an unknown type gets null.
std::unique_ptr<IPageInfoGetter> CreatePageInfoGetter(int layoutType) {
  if (layoutType == PageLayoutType::kGalleryWrap)
    return std::make_unique<GalleryWrapPageInfoGetter>();
  if (PageLayoutType::IsKnown(layoutType))
    return std::make_unique<StandardPageInfoGetter>(layoutType);
  return nullptr;
}
