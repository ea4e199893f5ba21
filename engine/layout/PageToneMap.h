// The colour post-processing of a gray or toned page as a per-pixel map, so
// that a printed page gets exactly the conversion its thumbnail gets:
// colour type 1 turns each pixel gray, (30 R + 59 G + 11 B) / 100 with
// integer division (GrayScale of the thumbnail); colour type 2 turns it gray
// the same way and then tones it with the page's monochrome settings and
// the display gamma (ApplyTONR of the thumbnail), read from a table of the
// 256 gray levels that ApplyTONR itself fills.
//
// The map works on opaque R, G, B samples, 8 or 16 bits. A 16-bit gray
// level g is toned by linear interpolation between the table's entries
// around g / 257, each widened by 257, so an 8-bit level widened to 16 bits
// maps to its 8-bit result widened the same way.
//
// Other colour types get no map: their conversion happens in the strips'
// colour matching.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

class ColorSettings;
struct TONRParameters;

class PageToneMap {
 public:
  enum class Kind { kNone, kGray, kToned };

  // The map of a page's colour settings; none when the colour type is 2
  // and its monochrome settings are refused (the thumbnail fails the same
  // way).
  static std::optional<PageToneMap> ForPage(const ColorSettings& colors);
  // Colour type 2 from its settings alone; none when they are refused.
  static std::optional<PageToneMap> Toned(const TONRParameters& parameters);
  static PageToneMap Gray() { return PageToneMap(Kind::kGray); }
  static PageToneMap None() { return PageToneMap(Kind::kNone); }

  Kind GetKind() const { return kind_; }
  // Every pixel the map gives is neutral (red = green = blue), so one gray
  // channel carries the page.
  bool GivesGray() const { return kind_ == Kind::kGray; }

  // In place, `pixels` pixels of three samples each.
  void Map(uint8_t* rgb, size_t pixels) const;
  void Map(uint16_t* rgb, size_t pixels) const;

  // Gray level of an R, G, B pixel, the thumbnail's rule.
  static uint32_t GrayLevel(uint32_t red, uint32_t green, uint32_t blue) {
    return (30u * red + 59u * green + 11u * blue) / 100u;
  }

 private:
  explicit PageToneMap(Kind kind) : kind_(kind) {}
  Kind kind_;
  // Toned: gray level -> red, green, blue.
  std::array<std::array<uint8_t, 3>, 256> table_{};
};
