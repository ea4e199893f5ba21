// The page composer: from a page intent, the photographs and the paper the
// catalogue resolved, the page document the engine draws and prints.
//
// The page document describes the printable area only: its paper is the
// printable area (the whole sheet on borderless paper), its margins are 0
// and frames are placed from its corner. The engine scales a page to the
// printable width when it prints, so with this choice one page unit prints
// as exactly 1/360 inch and the preview (CreateThumbnail) shows what the
// sheet's printable area receives. On borderless paper the engine enlarges
// the sheet by the model's overspray, as it must.
//
// A page is refused, with a message that says why, when its colour mode is
// not offered for the paper, its layout leaves no room, a free frame lies
// where the printer cannot print, or a placement names no photograph or an
// impossible crop.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "studio/compose/FrameLayout.h"
#include "studio/compose/Intent.h"
#include "studio/compose/PaperSetup.h"
#include "studio/compose/PhotoPlacement.h"

namespace studio {

// Where one photograph went, for previews and tests.
struct ComposedFrame {
  int photo = -1;  // index into the photographs; -1 for an empty frame
  Box frame;       // sheet coordinates, the page's orientation
  Box drawn;       // sheet coordinates
  PlacedPhoto placed;
};

struct ComposedPage {
  nlohmann::json document;  // the page document
  PageArea area;            // the page on the sheet
  int colorType = 0;        // JKEY_PAGE_COLOR_TYPE
  std::vector<ComposedFrame> frames;
  std::vector<std::string> notes;  // things worth telling (a mirrored photograph)
};

// The page's colour type (JKEY_PAGE_COLOR_TYPE) for a colour mode.
int ColorTypeOf(ColorMode mode);

// Where the page lies on the sheet for the paper and orientation.
PageArea PageAreaOf(const PaperSetup& paper, bool landscape);

bool ComposePage(const PageIntent& intent, const std::vector<PhotoInfo>& photos,
                 const PaperSetup& paper, ComposedPage& page, std::string& error);

// Adds the thumbnail request (JKEY_PAGE_THUMBNAIL) to a page document.
void RequestThumbnail(nlohmann::json& document, const std::string& rawPath, int longerSide);

// The number of frames a layout has on the paper (0 when it has no room).
int FrameCount(const Layout& layout, const PaperSetup& paper, bool landscape);

// Pages for photographs taken in order, as many as it needs: each page is
// the template with its frames filled one photograph after the other
// (placement settings copied from the template's first placement).
bool PagesForPhotos(const PageIntent& pageTemplate, int photoCount, const PaperSetup& paper,
                    std::vector<PageIntent>& pages, std::string& error);

}  // namespace studio
