// The frames of a layout on a page. The page is the printable area of the
// sheet (the whole sheet on borderless paper) in the page's orientation;
// frames are returned in page coordinates, from the page's top-left corner.
//
// Free frames come in sheet coordinates and are moved onto the page. On a
// bordered sheet every free frame must lie inside the printable area; on a
// borderless sheet it must at least touch the sheet (what lies beyond the
// edge is cut).
#pragma once

#include <string>
#include <vector>

#include "studio/compose/Intent.h"

namespace studio {

// Where the page lies on the sheet, in the page's orientation.
struct PageArea {
  double sheetWidth = 0;
  double sheetHeight = 0;
  double left = 0;  // the printable area's corner on the sheet
  double top = 0;
  double width = 0;  // the page: the printable area
  double height = 0;
  bool borderless = false;
};

// False with a message when the layout leaves no room for its frames or a
// free frame lies where the printer cannot print.
bool LayoutFrames(const Layout& layout, const PageArea& page, std::vector<Box>& frames,
                  std::string& error);

// The number of rows a contact sheet of `columns` gets on a page.
int ContactSheetRows(const Layout& layout, const PageArea& page);

}  // namespace studio
