/*
 * Holds the resolution rules that work on plain JSON and numbers: lookups in catalogue arrays that
 * fall back to the first element, the option and colour-mode decisions, page geometry from a
 * PageSizeInfo entry, and the roll widths. None of these functions keeps state. The resolution
 * stages call them with members of the loaded cache and store what they return.
 */
#include "engine/catalog/ResolutionRules.h"

#include <cmath>
#include <cstdlib>

#include "engine/catalog/CacheValues.h"
#include "engine/catalog/CatalogUnits.h"

using json = nlohmann::json;
using cachevalues::IdOfText;
using cachevalues::Member;
using cachevalues::Text;
using catalogunits::RoundHalfUp32;

int LookupIndex(const json& array, const char* idKey, const std::string& wanted,
                bool& substituted) {
  substituted = false;
  if (!array.is_array() || array.empty()) return -1;
  for (std::size_t i = 0; i < array.size(); ++i)
    if (Text(Member(array[i], idKey)) == wanted) return static_cast<int>(i);
  // An unmatched value falls back to element 0 and says so, leaving each caller to decide whether
  // a substitution is acceptable. For example, "7" in [{"MediaID":3},{"MediaID":5}] gives 0 with
  // substituted set.
  substituted = true;
  return 0;
}

int32_t ResolveOption(const json& list, int32_t value) {
  if (!list.is_array() || list.empty()) return 0;
  for (const json& v : list)
    if (Text(v) == std::to_string(value)) return value;
  // An unlisted value takes the first listed one. A first element that has no identifier
  // (negative) gives 0.
  const int32_t first = IdOfText(list[0]);
  return first < 0 ? 0 : first;
}

ColorModeFlags ColorFlags(const std::vector<int32_t>& colors, double v, bool tonrSupport) {
  ColorModeFlags f;
  f.cmm = true;
  // The QEN version v decides which colour stands for direct colour: 1 below version 10, 1005 from
  // 10 on. Film and vibrant need version 10 or later, tonr needs TONR support, and cmm is set
  // whatever the colours are.
  for (int32_t c : colors) {
    if (c == 1 && v < 10) f.direct = true;
    if (c == 1005 && v >= 10) f.direct = true;
    if (c == 2) f.gray = true;
    if (c == 4 && tonrSupport) f.tonr = true;
    if (c == 1010 && v >= 10) f.film = true;
    if (c == 1015 && v >= 10) f.vibrant = true;
  }
  return f;
}

namespace {

// A rectangle of a PageSizeInfo entry (top, left, bottom, right), rounded
// half up. Every coordinate is a length within the page limits; anything
// else makes the rectangle invalid.
bool RectOf(const json& entry, const char* key, int32_t (&r)[4]) {
  const json& a = Member(entry, key);
  if (!a.is_array() || a.size() != 4) return false;
  for (int i = 0; i < 4; ++i) {
    if (!a[i].is_number() || !catalogunits::IsLength(a[i].get<double>())) return false;
    r[i] = RoundHalfUp32(a[i].get<double>());
  }
  return true;
}

// The virtual paper: the page rectangle enlarged by the borderless scaling
// factor (rounded up to hundredths), the growth split evenly on both sides;
// without a factor, the entry's PrintSize.
bool VirtualPaper(const json& entry, const int32_t (&page)[4], PageGeometry& g) {
  const json& factor = Member(entry, "BorderlessScalingFactor");
  if (factor.is_number()) {
    // A scaling factor enlarges the page by a few percent at most.
    constexpr double kMaxScaling = 4.0;
    if (!(factor.get<double>() > 0 && factor.get<double>() <= kMaxScaling)) return false;
    // The factor is rounded up to hundredths first, so 1.023 becomes 1.03. A page 1000 wide then
    // gives a virtual width of 1030 and an offset of (1030 - 1000) / 2 = 15.
    const double s = std::ceil(factor.get<double>() * 100.0) / 100.0;
    const double w = page[3] - page[1], h = page[2] - page[0];
    g.virtualWidth = RoundHalfUp32(w * s);
    g.virtualHeight = RoundHalfUp32(h * s);
    g.virtualOffsetX = RoundHalfUp32((w * s - w) / 2);
    g.virtualOffsetY = RoundHalfUp32((h * s - h) / 2);
  } else {
    int32_t print[4];
    if (!RectOf(entry, "PrintSize", print)) return false;
    g.virtualWidth = print[3] - print[1];
    g.virtualHeight = print[2] - print[0];
    // The print rectangle's top-left corner, taken as a positive distance, gives the offset; for
    // example, a PrintSize left of -12 gives an offset of 12.
    g.virtualOffsetX = std::abs(print[1]);
    g.virtualOffsetY = std::abs(print[0]);
  }
  g.hasVirtual = true;
  return true;
}

}  // namespace

bool GeometryFromEntry(const json& entry, int32_t borderType, PageGeometry& g) {
  int32_t paper[4], page[4], physical[4];  // top, left, bottom, right
  if (!RectOf(entry, "PaperRect", paper) || !RectOf(entry, "PageRect", page) ||
      !RectOf(entry, "PhysicalPaperRect", physical))
    return false;
  // Paper needs a positive width and height. The page may have zero extent but not a negative one.
  if (paper[3] <= paper[1] || paper[2] <= paper[0] || page[3] < page[1] || page[2] < page[0])
    return false;
  g = PageGeometry();
  g.paperWidth = paper[3] - paper[1];
  g.paperHeight = paper[2] - paper[0];
  // Each margin is the distance between matching paper and page edges; for example, paper left 0
  // and page left 50 give a left margin of 50.
  g.marginLeft = page[1] - paper[1];
  g.marginTop = page[0] - paper[0];
  g.marginRight = paper[3] - page[3];
  g.marginBottom = paper[2] - page[2];
  // Only border type 2 needs the virtual paper. If it fails, the whole geometry fails, although
  // the paper size and margins have already been written to g.
  return borderType != 2 || VirtualPaper(entry, page, g);
}

std::vector<int32_t> RollWidthList(const std::vector<int32_t>& order, int32_t userMaxWidth) {
  static const int32_t kStandard[] = {6120, 5953, 5760, 4663, 3600, 2976, 1800, 1261};
  std::vector<int32_t> out = order;
  // Standard widths must be strictly narrower than the last Order width, or at most the user
  // maximum when Order is empty. With Order {5000}, the limit is 4999, so 4663 and every narrower
  // width are kept. The 64-bit limit keeps the minus one from overflowing.
  const int64_t limit = order.empty() ? userMaxWidth : static_cast<int64_t>(order.back()) - 1;
  for (int32_t w : kStandard)
    if (w <= limit) out.push_back(w);
  return out;
}
