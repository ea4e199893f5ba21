/*
 * Reads a page intent from JSON into a PageIntent, converting millimetres to page units.
 * ParsePageIntent resets the intent and error, then hands each nested object (layout, color with
 * its toning, frameLines, background, each placement) to code that wraps it in an ObjectReader
 * with a dotted path such as layout.frames[2]. All readers share one error string and keep only
 * the first message, and parsing stops at the first failure. Absent and null members both leave
 * the defaults in place.
 */
#include "studio/compose/IntentJson.h"

#include <cmath>
#include <cstdio>
#include <initializer_list>

#include "studio/compose/PaperSetup.h"
#include "studio/compose/Units.h"

namespace studio {
namespace {

// Reads the members of one JSON object, refusing unknown ones and values
// of the wrong type; the first problem becomes the error.
class ObjectReader {
 public:
  // Holds references to the object and to the shared error string; both must outlive the reader.
  ObjectReader(const nlohmann::json& object, std::string path, std::string& error)
      : object_(object), path_(std::move(path)), error_(error) {}

  bool IsObject() {
    if (object_.is_object()) return true;
    return Fail(path_.empty() ? "the page must be a JSON object" : path_ + " must be an object");
  }

  // Refuses the first member whose key is not in names; listed members are still optional.
  bool OnlyKnown(std::initializer_list<const char*> names) {
    for (auto it = object_.begin(); it != object_.end(); ++it) {
      bool known = false;
      for (const char* name : names) known = known || it.key() == name;
      if (!known) return Fail("unknown member " + Name(it.key()));
    }
    return true;
  }

  // A null member counts as absent, so every reader method leaves the value untouched for it.
  const nlohmann::json* Find(const char* name) const {
    const auto it = object_.find(name);
    return it == object_.end() || it->is_null() ? nullptr : &*it;
  }

  // Takes integers and floating values alike, inclusive of low and high; NaN and infinities are
  // refused and value changes only on success.
  bool Number(const char* name, double low, double high, double& value) {
    const nlohmann::json* v = Find(name);
    if (v == nullptr) return true;
    if (!v->is_number() || !std::isfinite(v->get<double>()) || v->get<double>() < low ||
        v->get<double>() > high) {
      char range[96];
      std::snprintf(range, sizeof range, " must be a number from %g to %g", low, high);
      return Fail(Name(name) + range);
    }
    value = v->get<double>();
    return true;
  }

  bool Integer(const char* name, int low, int high, int& value) {
    const nlohmann::json* v = Find(name);
    if (v == nullptr) return true;
    // Needs a JSON integer, so 2.0 is refused here though Number would take it; the range is
    // compared as long long before narrowing to int.
    if (!v->is_number_integer() || v->get<long long>() < low || v->get<long long>() > high) {
      return Fail(Name(name) + " must be an integer from " + std::to_string(low) + " to " +
                  std::to_string(high));
    }
    value = v->get<int>();
    return true;
  }

  bool Bool(const char* name, bool& value) {
    const nlohmann::json* v = Find(name);
    if (v == nullptr) return true;
    if (!v->is_boolean()) return Fail(Name(name) + " must be true or false");
    value = v->get<bool>();
    return true;
  }

  bool Text(const char* name, std::string& value) {
    const nlohmann::json* v = Find(name);
    if (v == nullptr) return true;
    if (!v->is_string()) return Fail(Name(name) + " must be text");
    value = v->get<std::string>();
    return true;
  }

  bool Color(const char* name, uint32_t& value) {
    std::string text;
    if (!Text(name, text)) return false;
    // Text has already refused non-strings and leaves text empty when the member is absent, so
    // Find only separates absent (keep value) from present (must be #rrggbb).
    if (Find(name) != nullptr && !ParseColorText(text, value)) {
      return Fail(Name(name) + " must be a colour written #rrggbb");
    }
    return true;
  }

  std::string Name(const std::string& member) const {
    return path_.empty() ? member : path_ + "." + member;
  }
  // Keeps the first message only, so a later failure cannot overwrite the more precise one.
  bool Fail(const std::string& message) {
    if (error_.empty()) error_ = message;
    return false;
  }

 private:
  const nlohmann::json& object_;
  std::string path_;
  std::string& error_;
};

bool ParseLayout(const nlohmann::json& json, Layout& layout, std::string& error) {
  ObjectReader r(json, "layout", error);
  if (!r.IsObject() ||
      !r.OnlyKnown({"kind", "rows", "columns", "gutterMm", "marginMm", "frames"})) {
    return false;
  }
  std::string kind = "single";
  if (!r.Text("kind", kind)) return false;
  if (kind == "single") {
    layout.kind = LayoutKind::kSingle;
  } else if (kind == "grid") {
    layout.kind = LayoutKind::kGrid;
  } else if (kind == "contact") {
    layout.kind = LayoutKind::kContactSheet;
    // The kind is read before the numbers, so a contact sheet defaults to 4 columns and an
    // explicit columns member then overrides it.
    layout.columns = 4;
  } else if (kind == "free") {
    layout.kind = LayoutKind::kFree;
  } else {
    return r.Fail("layout.kind must be single, grid, contact or free");
  }
  double gutter = 0;
  double margin = 0;
  if (!r.Integer("rows", 1, 50, layout.rows) || !r.Integer("columns", 1, 50, layout.columns) ||
      !r.Number("gutterMm", 0, 500, gutter) || !r.Number("marginMm", 0, 500, margin)) {
    return false;
  }
  // Applied even when the members were absent, leaving 0.
  layout.gutter = MmToUnits(gutter);
  layout.margin = MmToUnits(margin);
  const nlohmann::json* frames = r.Find("frames");
  if (layout.kind == LayoutKind::kFree) {
    // A free layout must carry 1 to 200 frames; every other kind must carry none.
    if (frames == nullptr || !frames->is_array() || frames->empty() || frames->size() > 200) {
      return r.Fail("layout.frames must be a list of 1 to 200 frames for a free layout");
    }
    for (size_t i = 0; i < frames->size(); ++i) {
      ObjectReader f((*frames)[i], "layout.frames[" + std::to_string(i) + "]", error);
      double x = 0, y = 0, w = 0, h = 0;
      // Positions may be negative so a frame can start off the sheet; a width or height of 0
      // passes here and FreeFrames later refuses it for having no area.
      if (!f.IsObject() || !f.OnlyKnown({"xMm", "yMm", "widthMm", "heightMm"}) ||
          !f.Number("xMm", -10000, 100000, x) || !f.Number("yMm", -10000, 100000, y) ||
          !f.Number("widthMm", 0, 100000, w) || !f.Number("heightMm", 0, 100000, h)) {
        return false;
      }
      layout.frames.push_back({MmToUnits(x), MmToUnits(y), MmToUnits(w), MmToUnits(h)});
    }
  } else if (frames != nullptr) {
    return r.Fail("layout.frames is only for a free layout");
  }
  return true;
}

bool ParseToning(const nlohmann::json& json, Toning& t, std::string& error) {
  ObjectReader r(json, "color.toning", error);
  return r.IsObject() &&
         r.OnlyKnown({"circleX", "circleY", "gamma", "brightness", "contrast", "shadow",
                      "highlight", "maxDensity", "highlightPoint"}) &&
         r.Integer("circleX", -75, 75, t.circleX) && r.Integer("circleY", -75, 75, t.circleY) &&
         r.Integer("gamma", 140, 240, t.gamma) && r.Integer("brightness", -25, 25, t.brightness) &&
         r.Integer("contrast", -25, 25, t.contrast) && r.Integer("shadow", -25, 25, t.shadow) &&
         r.Integer("highlight", -25, 25, t.highlight) &&
         r.Integer("maxDensity", -50, 0, t.maxDensity) &&
         r.Integer("highlightPoint", 0, 1, t.highlightPoint);
}

bool ParseColor(const nlohmann::json& json, PageIntent& intent, std::string& error) {
  ObjectReader r(json, "color", error);
  if (!r.IsObject() || !r.OnlyKnown({"mode", "toning", "renderingIntent"})) return false;
  std::string mode = "color";
  if (!r.Text("mode", mode)) return false;
  if (!ParseColorMode(mode, intent.color)) {
    return r.Fail("color.mode must be color, managed, gray, toned, enhance or vivid");
  }
  // Rendering intent and toning are read whatever the mode; the composer checks them only for the
  // modes that use them.
  if (!r.Integer("renderingIntent", 0, 3, intent.renderingIntent)) return false;
  const nlohmann::json* toning = r.Find("toning");
  return toning == nullptr || ParseToning(*toning, intent.toning, error);
}

bool ParsePlacement(const nlohmann::json& json, size_t index, const PhotoLookup& lookup,
                    Placement& p, std::string& error) {
  const std::string path = "placements[" + std::to_string(index) + "]";
  ObjectReader r(json, path, error);
  if (!r.IsObject() ||
      !r.OnlyKnown({"photo", "fit", "zoom", "panX", "panY", "rotation", "autoRotate"})) {
    return false;
  }
  std::string id;
  if (!r.Text("photo", id)) return false;
  // The photo member is required: absent text stays empty and fails here.
  if (id.empty()) return r.Fail(path + ".photo must name a photograph");
  // An empty std::function is tested first; without a lookup every id is unknown.
  p.photo = lookup ? lookup(id) : -1;
  if (p.photo < 0) return r.Fail(path + ".photo names an unknown photograph '" + id + "'");
  std::string fit = "fill";
  if (!r.Text("fit", fit)) return false;
  if (fit != "fill" && fit != "fit") return r.Fail(path + ".fit must be fill or fit");
  p.fit = fit == "fit" ? FitMode::kFit : FitMode::kFill;
  if (!r.Number("zoom", 1, 20, p.crop.zoom) || !r.Number("panX", -1, 1, p.crop.panX) ||
      !r.Number("panY", -1, 1, p.crop.panY) || !r.Integer("rotation", -270, 270, p.rotation) ||
      !r.Bool("autoRotate", p.autoRotate)) {
    return false;
  }
  // Must be a quarter turn in -270..270, so -90 and 270 pass but 45 does not.
  if (p.rotation % 90 != 0) return r.Fail(path + ".rotation must be a multiple of 90");
  return true;
}

}  // namespace

// Exactly # and six hex digits of either case; #fff is refused. Example: #1a2B3c gives 0x1A2B3C,
// each digit shifting the value left four bits.
bool ParseColorText(const std::string& text, uint32_t& color) {
  if (text.size() != 7 || text[0] != '#') return false;
  uint32_t value = 0;
  for (size_t i = 1; i < 7; ++i) {
    const char c = text[i];
    uint32_t digit = 0;
    if (c >= '0' && c <= '9') {
      digit = static_cast<uint32_t>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<uint32_t>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<uint32_t>(c - 'A' + 10);
    } else {
      return false;
    }
    value = value * 16 + digit;
  }
  color = value;
  return true;
}

std::string ColorText(uint32_t color) {
  char text[8];
  // Masks to 24 bits and writes lowercase, so 0xFF1A2B3C gives #1a2b3c.
  std::snprintf(text, sizeof text, "#%06x", color & 0xFFFFFFu);
  return text;
}

bool ParsePageIntent(const nlohmann::json& json, const PhotoLookup& lookup, PageIntent& intent,
                     std::string& error) {
  // Earlier content is discarded, so a failure leaves a partly filled intent and the first
  // message.
  intent = PageIntent();
  error.clear();
  ObjectReader r(json, "", error);
  if (!r.IsObject() ||
      !r.OnlyKnown({"layout", "landscape", "color", "frameLines", "background", "placements"})) {
    return false;
  }
  if (const nlohmann::json* layout = r.Find("layout")) {
    if (!ParseLayout(*layout, intent.layout, error)) return false;
  }
  if (!r.Bool("landscape", intent.landscape)) return false;
  if (const nlohmann::json* color = r.Find("color")) {
    if (!ParseColor(*color, intent, error)) return false;
  }
  if (const nlohmann::json* lines = r.Find("frameLines")) {
    ObjectReader f(*lines, "frameLines", error);
    double thickness = 0;
    if (!f.IsObject() || !f.OnlyKnown({"thicknessMm", "color"}) ||
        !f.Number("thicknessMm", 0, 12.7, thickness) || !f.Color("color", intent.frameLineColor)) {
      return false;
    }
    // A thickness of 0 turns frame lines off, yet the colour is still read and kept.
    intent.frameLines = thickness > 0;
    intent.frameLineThickness = MmToUnits(thickness);
  }
  if (const nlohmann::json* background = r.Find("background")) {
    ObjectReader b(*background, "background", error);
    if (!b.IsObject() || !b.OnlyKnown({"color"}) || !b.Color("color", intent.backgroundColor)) {
      return false;
    }
    // A background object turns background printing on even without a colour, then printing the
    // default 0xFFFFFF.
    intent.printBackground = true;
  }
  if (const nlohmann::json* placements = r.Find("placements")) {
    if (!placements->is_array() || placements->size() > 2500) {
      return r.Fail("placements must be a list of at most 2500 entries");
    }
    for (size_t i = 0; i < placements->size(); ++i) {
      Placement p;
      // A null entry stays a default Placement with photo -1, an empty frame that keeps later
      // placements in frame order.
      if (!(*placements)[i].is_null() && !ParsePlacement((*placements)[i], i, lookup, p, error)) {
        return false;
      }
      intent.placements.push_back(p);
    }
  }
  return true;
}

}  // namespace studio
