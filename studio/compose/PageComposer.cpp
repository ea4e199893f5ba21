/*
 * Turns a page intent, the decoded photographs and the paper setup into the engine's page
 * document. ComposePage settles the effective colour mode, checks it against what the paper
 * offers, computes the page area for the orientation, lays out frames and places each photograph
 * with PlacePhoto, collecting one image element per filled frame. The document describes the
 * printable area as a paper with zero margins, so element positions stay in page coordinates,
 * while ComposedFrame boxes are in sheet coordinates. FrameCount and PagesForPhotos reuse the same
 * layout to count frames and to spread photographs over pages.
 */
#include "studio/compose/PageComposer.h"

#include <cmath>

#include "engine/core/JsonKeys.h"

namespace studio {
namespace {

// Thicker frame lines than half an inch are a mistake, not a frame.
constexpr double kMaxFrameLine = 180;

bool CheckToning(const Toning& t, std::string& error) {
  const struct {
    int value, low, high;
    const char* name;
  } ranges[] = {{t.circleX, -75, 75, "toning colour X"},
                {t.circleY, -75, 75, "toning colour Y"},
                {t.brightness, -25, 25, "brightness"},
                {t.contrast, -25, 25, "contrast"},
                {t.shadow, -25, 25, "shadow"},
                {t.highlight, -25, 25, "highlight"},
                {t.maxDensity, -50, 0, "maximum density"},
                {t.highlightPoint, 0, 1, "highlight point"}};
  for (const auto& r : ranges) {
    if (r.value < r.low || r.value > r.high) {
      error = std::string("the toning's ") + r.name + " must be between " + std::to_string(r.low) +
              " and " + std::to_string(r.high);
      return false;
    }
  }
  // The range plus the step of 20 leaves exactly the six tone types.
  if (t.gamma < 140 || t.gamma > 240 || t.gamma % 20 != 0) {
    error = "the toning's tone type must be one of 140, 160, 180, 200, 220 or 240";
    return false;
  }
  return true;
}

// Colour is printer-managed where the printer offers that, else matched to
// the media's profile by the engine.
ColorMode EffectiveMode(ColorMode mode, const PaperSetup& paper) {
  // Example: media whose printer offers only managed colour and that names a profile turns a plain
  // colour request into kManaged (colour type 3); without a profile it stays kColor and
  // CheckColorMode decides.
  if (mode == ColorMode::kColor && !paper.modes.color && paper.modes.managed &&
      !paper.mediaProfilePath.empty()) {
    return ColorMode::kManaged;
  }
  return mode;
}

bool CheckColorMode(const PageIntent& intent, const PaperSetup& paper, std::string& error) {
  // Called with the effective mode, so a kColor request already turned kManaged is judged as
  // managed.
  if (!paper.modes.Offers(intent.color)) {
    error = std::string("the colour mode '") + ColorModeName(intent.color) +
            "' is not offered for " +
            (paper.mediaName.empty() ? "this media" : "'" + paper.mediaName + "'") + " on " +
            (paper.printerName.empty() ? "this printer" : "'" + paper.printerName + "'");
    return false;
  }
  if (intent.color == ColorMode::kManaged && paper.mediaProfilePath.empty()) {
    error = "managed colour needs the media's printer profile, and this media names none";
    return false;
  }
  if (intent.color == ColorMode::kManaged &&
      (intent.renderingIntent < 0 || intent.renderingIntent > 3)) {
    error = "the rendering intent must be 0 (perceptual) to 3 (absolute colorimetric)";
    return false;
  }
  if (intent.color == ColorMode::kToned) return CheckToning(intent.toning, error);
  return true;
}

nlohmann::json ToningDocument(const Toning& t) {
  // The colour-toning flag is 1 only when the toning point is off centre.
  return {{JKEY_TONR_COLORTONING, (t.circleX != 0 || t.circleY != 0) ? 1 : 0},
          {JKEY_TONR_CIRCLE_X, t.circleX},
          {JKEY_TONR_CIRCLE_Y, t.circleY},
          {JKEY_TONR_GAMMA, t.gamma},
          {JKEY_TONR_BRIGHTNESS, t.brightness},
          {JKEY_TONR_CONTRAST, t.contrast},
          {JKEY_TONR_SHADOW, t.shadow},
          {JKEY_TONR_HIGHLIGHT, t.highlight},
          {JKEY_TONR_MAX_OD, t.maxDensity},
          {JKEY_TONR_HIGHLIGHT_POINT, t.highlightPoint}};
}

// Uses placed.drawn in page coordinates rather than the sheet-shifted box, matching a document
// whose paper is the printable area. Fitting type 1 is fit, 0 is fill.
nlohmann::json ImageElement(const PhotoInfo& photo, const PlacedPhoto& placed, FitMode fit) {
  const nlohmann::json image = {{JKEY_ORIGINAL_IMAGE_PATH, photo.source},
                                {JKEY_DST_RAW_IMAGE_PATH, photo.rawPath},
                                {JKEY_EXIF_JSON_PATH, photo.exifPath},
                                {JKEY_RAW_IMAGE_WIDTH, photo.rawWidth},
                                {JKEY_RAW_IMAGE_HEIGHT, photo.rawHeight}};
  return {{JKEY_IMAGE_LOCATION_X, placed.drawn.x},
          {JKEY_IMAGE_LOCATION_Y, placed.drawn.y},
          {JKEY_IMAGE_LOCATION_WIDTH, placed.drawn.width},
          {JKEY_IMAGE_LOCATION_HEIGHT, placed.drawn.height},
          {JKEY_IMAGE_ROTATION, placed.rotation},
          {JKEY_IMAGE_TRIMMING_LEFT, placed.trim.left},
          {JKEY_IMAGE_TRIMMING_TOP, placed.trim.top},
          {JKEY_IMAGE_TRIMMING_RIGHT, placed.trim.right},
          {JKEY_IMAGE_TRIMMING_BOTTOM, placed.trim.bottom},
          {JKEY_IMAGE_FITTING_TYPE, fit == FitMode::kFit ? 1 : 0},
          {JKEY_IMAGE_IMAGE, image}};
}

}  // namespace

int ColorTypeOf(ColorMode mode) {
  switch (mode) {
    case ColorMode::kColor: return 0;
    case ColorMode::kGray: return 1;
    case ColorMode::kToned: return 2;
    case ColorMode::kManaged: return 3;
    case ColorMode::kEnhance: return 4;
    case ColorMode::kVivid: return 5;
  }
  return 0;
}

// Example for landscape: a portrait sheet 2880 wide and 3600 tall with top margin 30 and right
// margin 20 becomes a 3600 x 2880 sheet whose printable corner lies 30 from the left and 20 from
// the top.
PageArea PageAreaOf(const PaperSetup& paper, bool landscape) {
  PageArea area;
  area.borderless = paper.borderless;
  if (!landscape) {
    area.sheetWidth = paper.width;
    area.sheetHeight = paper.height;
    area.left = paper.marginLeft;
    area.top = paper.marginTop;
    area.width = paper.PrintableWidth();
    area.height = paper.PrintableHeight();
  } else {
    // The engine turns a landscape page a quarter clockwise onto the sheet:
    // its left edge lies on the sheet's top, its top on the sheet's right.
    area.sheetWidth = paper.height;
    area.sheetHeight = paper.width;
    area.left = paper.marginTop;
    area.top = paper.marginRight;
    area.width = paper.PrintableHeight();
    area.height = paper.PrintableWidth();
  }
  return area;
}

bool ComposePage(const PageIntent& intent, const std::vector<PhotoInfo>& photos,
                 const PaperSetup& paper, ComposedPage& page, std::string& error) {
  page = ComposedPage();
  // The copy exists only to carry the adjusted colour mode; everything else is read from intent.
  PageIntent effective = intent;
  effective.color = EffectiveMode(intent.color, paper);
  if (!CheckColorMode(effective, paper, error)) return false;
  // Checked only when frame lines are on; the thickness is in page units.
  if (intent.frameLines &&
      !(intent.frameLineThickness >= 0 && intent.frameLineThickness <= kMaxFrameLine)) {
    error = "frame lines must be 0 to 12.7 mm thick";
    return false;
  }
  page.area = PageAreaOf(paper, intent.landscape);
  std::vector<Box> frames;
  if (!LayoutFrames(intent.layout, page.area, frames, error)) return false;
  // More placements than frames is refused; fewer leaves the remaining frames empty.
  if (intent.placements.size() > frames.size()) {
    error = "the page has " + std::to_string(frames.size()) + " frame(s) but " +
            std::to_string(intent.placements.size()) + " photographs were placed on it";
    return false;
  }

  nlohmann::json elements = nlohmann::json::array();
  for (size_t i = 0; i < frames.size(); ++i) {
    ComposedFrame composed;
    // Shifted by the printable area's corner into sheet coordinates.
    composed.frame = {frames[i].x + page.area.left, frames[i].y + page.area.top, frames[i].width,
                      frames[i].height};
    const Placement* placement = i < intent.placements.size() ? &intent.placements[i] : nullptr;
    // An empty frame still enters page.frames but adds no image element, so element and frame
    // indices can differ.
    if (placement != nullptr && placement->photo >= 0) {
      if (placement->photo >= static_cast<int>(photos.size())) {
        error = "frame " + std::to_string(i + 1) + " names a photograph that is not in the list";
        return false;
      }
      const PhotoInfo& photo = photos[static_cast<size_t>(placement->photo)];
      if (!PlacePhoto(frames[i], photo, *placement, composed.placed, error)) return false;
      composed.photo = placement->photo;
      composed.drawn = composed.placed.drawn;
      composed.drawn.x += page.area.left;
      composed.drawn.y += page.area.top;
      if (composed.placed.mirrored) {
        // A mirrored photograph is printed without the mirror, reported as a note, not an error.
        page.notes.push_back("'" + photo.name +
                             "' is stored mirrored; it prints turned upright but not mirrored");
      }
      elements.push_back(ImageElement(photo, composed.placed, placement->fit));
    }
    page.frames.push_back(composed);
  }

  // The colour type follows the effective mode, not the one asked for.
  page.colorType = ColorTypeOf(effective.color);
  // The printable area in portrait orientation, with no margins of its own.
  const nlohmann::json paperInfo = {{JKEY_PRINTER_PAPER_WIDTH, paper.PrintableWidth()},
                                    {JKEY_PRINTER_PAPER_HEIGHT, paper.PrintableHeight()},
                                    {JKEY_PRINTER_PAPER_MARGIN_LEFT, 0},
                                    {JKEY_PRINTER_PAPER_MARGIN_TOP, 0},
                                    {JKEY_PRINTER_PAPER_MARGIN_RIGHT, 0},
                                    {JKEY_PRINTER_PAPER_MARGIN_BOTTOM, 0}};
  nlohmann::json& d = page.document;
  // Colours are masked to 24 bits and the frame-line thickness rounded to whole units, 0 when
  // lines are off.
  d = {{JKEY_PAGE_LAYOUT_TYPE, 0},
       {JKEY_PAGE_COLOR_TYPE, page.colorType},
       {JKEY_PAGE_PAPER_WIDTH, page.area.width},
       {JKEY_PAGE_PAPER_HEIGHT, page.area.height},
       {JKEY_PAGE_LANDSCAPE, intent.landscape},
       {JKEY_PRINTER_PAPERINFO, paperInfo},
       {JKEY_PAGE_MARGIN_LEFT, 0},
       {JKEY_PAGE_MARGIN_TOP, 0},
       {JKEY_PAGE_MARGIN_RIGHT, 0},
       {JKEY_PAGE_MARGIN_BOTTOM, 0},
       {JKEY_PAGE_PRINT_BACK, intent.printBackground},
       {JKEY_PAGE_BACK_COLOR, intent.backgroundColor & 0xFFFFFFu},
       {JKEY_PAGE_PRINT_FRAME_LINE, intent.frameLines},
       {JKEY_PAGE_FRAME_LINE_COLOR, intent.frameLineColor & 0xFFFFFFu},
       {JKEY_PAGE_FRAME_LINE_THICKNESS,
        intent.frameLines ? std::lround(intent.frameLineThickness) : 0L},
       {JKEY_PAGE_IMAGE_LAYOUT_LIST, elements}};
  // Toning goes in only for toned pages and profile settings only for managed ones, both keyed on
  // the effective mode.
  if (effective.color == ColorMode::kToned) d[JKEY_TONR_VALUE] = ToningDocument(intent.toning);
  if (effective.color == ColorMode::kManaged) {
    d[JKEY_CM_OUT_PROFILE_PATH] = paper.mediaProfilePath;
    d[JKEY_CM_RENDERING_INTENT] = intent.renderingIntent;
    d[JKEY_CM_BLACKPOINTREVISION] = false;
  }
  return true;
}

void RequestThumbnail(nlohmann::json& document, const std::string& rawPath, int longerSide) {
  // Replaces any earlier thumbnail entry of the document.
  document[JKEY_PAGE_THUMBNAIL] = {{JKEY_DST_RAW_IMAGE_PATH, rawPath},
                                   {JKEY_RAW_MAX_SIZE, longerSide}};
}

int FrameCount(const Layout& layout, const PaperSetup& paper, bool landscape) {
  std::vector<Box> frames;
  std::string error;
  // A layout that does not fit yields 0 frames; the message is dropped.
  if (!LayoutFrames(layout, PageAreaOf(paper, landscape), frames, error)) return 0;
  return static_cast<int>(frames.size());
}

// Splits photographs 0 upward over copies of the template, one placement per frame. Example: 10
// photographs on a 2 x 2 grid give pages with 4, 4 and 2 placements, the last page's two other
// frames empty.
bool PagesForPhotos(const PageIntent& pageTemplate, int photoCount, const PaperSetup& paper,
                    std::vector<PageIntent>& pages, std::string& error) {
  pages.clear();
  if (photoCount < 1) {
    error = "no photographs to place";
    return false;
  }
  std::vector<Box> frames;
  if (!LayoutFrames(pageTemplate.layout, PageAreaOf(paper, pageTemplate.landscape), frames,
                    error)) {
    return false;
  }
  // Every placement copies the template's first placement (fit, crop, rotation) or the defaults,
  // changing only the photo index.
  const Placement model =
      pageTemplate.placements.empty() ? Placement() : pageTemplate.placements.front();
  // A successful LayoutFrames yields at least one frame, so perPage is positive and the loop
  // advances.
  const int perPage = static_cast<int>(frames.size());
  for (int first = 0; first < photoCount; first += perPage) {
    PageIntent page = pageTemplate;
    page.placements.clear();
    for (int i = first; i < photoCount && i < first + perPage; ++i) {
      Placement p = model;
      p.photo = i;
      page.placements.push_back(p);
    }
    pages.push_back(std::move(page));
  }
  return true;
}

}  // namespace studio
