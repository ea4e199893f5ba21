/*
 * Turns a Layout into frame rectangles on a page area. Single, grid and contact-sheet layouts all
 * go through Grid, which divides the page less its margin into equal cells separated by the
 * gutter; a contact sheet first gets its row count from ContactSheetRows. Free layouts go through
 * FreeFrames, which checks each caller-given frame against the sheet or the printable area and
 * shifts it from sheet into page coordinates. Every failure returns false with one message,
 * lengths in millimetres.
 */
#include "studio/compose/FrameLayout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "studio/compose/Units.h"

namespace studio {
namespace {

// Frames may touch an edge within this much (rounding of the catalogue's
// margins and of the caller's millimetres).
constexpr double kTolerance = 0.5;
// Contact sheet cells are landscape 4:3.
constexpr double kContactCellAspect = 4.0 / 3.0;

// Formats a length in page units as millimetres with one decimal, for messages.
std::string Mm(double units) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f mm", UnitsToMm(units));
  return text;
}

bool Grid(int rows, int columns, double gutter, double margin, const PageArea& page,
          std::vector<Box>& frames, std::string& error) {
  if (rows < 1 || columns < 1 || rows > 50 || columns > 50) {
    error = "a grid needs 1 to 50 rows and columns";
    return false;
  }
  // Written as !(x >= 0) so a NaN gutter or margin is refused as well as a negative one.
  if (!(gutter >= 0) || !(margin >= 0)) {
    error = "gutter and margin cannot be negative";
    return false;
  }
  // Each cell gets an equal share of what remains after two margins and one gutter between
  // neighbours. Example: width 2880 units, margin 0, gutter 72, 2 columns gives (2880 - 72) / 2 =
  // 1404.
  const double cellWidth = (page.width - 2 * margin - (columns - 1) * gutter) / columns;
  const double cellHeight = (page.height - 2 * margin - (rows - 1) * gutter) / rows;
  if (!(cellWidth >= 1) || !(cellHeight >= 1)) {
    error = "the margin of " + Mm(margin) + " and the gutter of " + Mm(gutter) +
            " leave no room for " + std::to_string(rows) + " x " + std::to_string(columns) +
            " frames on a printable area of " + Mm(page.width) + " x " + Mm(page.height);
    return false;
  }
  frames.clear();
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      // Cell c starts one margin plus c cell-and-gutter steps in; with the numbers above the
      // second column starts at 1404 + 72 = 1476 and ends exactly at 2880.
      frames.push_back({margin + c * (cellWidth + gutter), margin + r * (cellHeight + gutter),
                        cellWidth, cellHeight});
    }
  }
  return true;
}

bool FreeFrames(const Layout& layout, const PageArea& page, std::vector<Box>& frames,
                std::string& error) {
  if (layout.frames.empty()) {
    error = "a free layout needs at least one frame";
    return false;
  }
  frames.clear();
  int number = 0;
  for (const Box& f : layout.frames) {
    ++number;
    const std::string which = "frame " + std::to_string(number);
    for (double v : {f.x, f.y, f.width, f.height}) {
      // Refuses NaN, infinities and magnitudes beyond 1e7 units before any arithmetic on the
      // frame.
      if (!std::isfinite(v) || std::fabs(v) > 1e7) {
        error = which + " has a position or size that is not a number";
        return false;
      }
    }
    if (f.width < 1 || f.height < 1) {
      error = which + " has no area";
      return false;
    }
    // Borderless: only a frame wholly off the sheet is refused; any part past an edge is allowed.
    if (page.borderless) {
      if (f.Right() <= 0 || f.Bottom() <= 0 || f.x >= page.sheetWidth || f.y >= page.sheetHeight) {
        error = which + " lies entirely outside the sheet";
        return false;
      }
    } else {
      const double right = page.left + page.width;
      const double bottom = page.top + page.height;
      // For each edge, over is how far the frame crosses past the printable area (positive means
      // outside); margin is the unprintable strip on that side, used only in the message.
      const struct {
        double over;
        const char* edge;
        double margin;
      } edges[] = {{page.left - f.x, "left", page.left},
                   {page.top - f.y, "top", page.top},
                   {f.Right() - right, "right", page.sheetWidth - right},
                   {f.Bottom() - bottom, "bottom", page.sheetHeight - bottom}};
      for (const auto& e : edges) {
        // Overruns up to kTolerance pass, so a frame drawn flush with the printable edge survives
        // rounding.
        if (e.over > kTolerance) {
          error = which + " reaches " + Mm(e.over) + " into the unprintable margin at the " +
                  e.edge + " (this paper prints no closer than " + Mm(e.margin) +
                  " to that edge; choose borderless or move the frame)";
          return false;
        }
      }
    }
    // Subtracting the printable area's corner moves the frame from sheet into page coordinates,
    // like Grid's cells.
    frames.push_back({f.x - page.left, f.y - page.top, f.width, f.height});
  }
  return true;
}

}  // namespace

// n rows of 4:3 cells need n*cellHeight + (n-1)*gutter, so n fits when n*(cellHeight + gutter) <=
// available + gutter, hence the added gutter. Example: 2880 x 3600 page, 4 columns, no margin or
// gutter: cells 720 x 540, rows floor(3600 / 540) = 6, then clamped to 1..50.
int ContactSheetRows(const Layout& layout, const PageArea& page) {
  const int columns = std::max(1, layout.columns);
  const double cellWidth =
      (page.width - 2 * layout.margin - (columns - 1) * layout.gutter) / columns;
  const double cellHeight = cellWidth / kContactCellAspect;
  // A non-positive or NaN cell height falls back to one row; Grid then reports the lack of room.
  if (!(cellHeight > 0)) return 1;
  const double rows =
      std::floor((page.height - 2 * layout.margin + layout.gutter) / (cellHeight + layout.gutter));
  return static_cast<int>(std::clamp(rows, 1.0, 50.0));
}

bool LayoutFrames(const Layout& layout, const PageArea& page, std::vector<Box>& frames,
                  std::string& error) {
  switch (layout.kind) {
    // Single is a 1 x 1 grid with no gutter: the page less the layout margin.
    case LayoutKind::kSingle: return Grid(1, 1, 0, layout.margin, page, frames, error);
    case LayoutKind::kGrid:
      return Grid(layout.rows, layout.columns, layout.gutter, layout.margin, page, frames, error);
    case LayoutKind::kContactSheet:
      return Grid(ContactSheetRows(layout, page), layout.columns, layout.gutter, layout.margin,
                  page, frames, error);
    case LayoutKind::kFree: return FreeFrames(layout, page, frames, error);
  }
  error = "unknown layout";
  return false;
}

}  // namespace studio
