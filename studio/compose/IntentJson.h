// Page intents as JSON, the form the studio's browser front end sends
// (docs/studio-api.md). Lengths are millimetres, colours "#rrggbb" text.
//
//   {"layout": {"kind": "grid", "rows": 2, "columns": 2, "gutterMm": 4, "marginMm": 0},
//    "landscape": false,
//    "color": {"mode": "toned", "toning": {"circleX": 20, "circleY": 30}},
//    "frameLines": {"thicknessMm": 0.5, "color": "#000000"},
//    "placements": [{"photo": "p3", "fit": "fill", "zoom": 1.5, "panX": 0.2, "panY": 0,
//                    "rotation": 90, "autoRotate": true}, null]}
//
// Every member is checked: an unknown member, a value of the wrong type or
// out of range is refused with a message naming it ("page 2: layout.rows
// must be an integer from 1 to 50").
#pragma once

#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "studio/compose/Intent.h"

namespace studio {

// Maps a photograph id to its index in the composer's photograph list; -1
// for an id that names no photograph.
using PhotoLookup = std::function<int(const std::string& id)>;

bool ParsePageIntent(const nlohmann::json& json, const PhotoLookup& lookup, PageIntent& intent,
                     std::string& error);

// "#rrggbb" to 0xRRGGBB and back.
bool ParseColorText(const std::string& text, uint32_t& color);
std::string ColorText(uint32_t color);

}  // namespace studio
