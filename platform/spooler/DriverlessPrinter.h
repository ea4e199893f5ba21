// What a driverless (IPP Everywhere) printer says about itself, read with
// Get-Printer-Attributes and kept in plain types, so that the settings
// module and the print path never see an IPP structure.
//
// Attribute values are network input: every list is bounded, keywords
// longer than kMaxKeywordBytes are dropped, names are cut at a character
// boundary, and numbers outside the physical limits below are refused.
// Lengths are in 1/100 mm as IPP gives them.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform {

inline constexpr std::size_t kMaxKeywordBytes = 255;
inline constexpr std::size_t kMaxNameBytes = 127;
inline constexpr std::size_t kMaxAttributeValues = 4096;  // values of one attribute
inline constexpr std::size_t kMaxPrinterSizes = 256;      // distinct media sizes
inline constexpr int32_t kMinMediaLength = 500;           // 5 mm
inline constexpr int32_t kMaxMediaLength = 1500000;       // 15 m (rolls)

struct IppMediaEntry {
  int32_t width = 0, height = 0;  // 1/100 mm
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  std::string source;  // keyword, empty when the entry names none
  std::string type;
  std::string info;  // media-info text: the printer's own name for its type
  bool Borderless() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
};

struct IppSizeRange {  // media-size-supported ranges (custom and roll sizes)
  int32_t minWidth = 0, maxWidth = 0, minHeight = 0, maxHeight = 0;
};

struct IppProfileRef {
  std::string name;
  std::string url;
};

struct DriverlessPrinter {
  std::string uri;
  std::string makeAndModel;
  std::string name;  // printer-info, else printer-name
  std::string uuid;  // printer-uuid ("urn:uuid:...")
  int64_t configChangeTime = 0;
  std::vector<IppMediaEntry> media;  // media-col-database
  std::vector<IppMediaEntry> ready;  // media-col-ready
  std::optional<IppMediaEntry> defaultMedia;
  std::vector<IppSizeRange> customSizes;
  std::vector<std::string> sources;
  std::vector<std::string> types;
  std::map<std::string, std::string> typeNames;  // keyword -> the printer's name
  std::vector<int32_t> qualities;                // 3 draft, 4 normal, 5 high
  std::vector<std::pair<int32_t, int32_t>> resolutions;
  std::vector<std::string> rasterTypes;  // pwg-raster-document-type-supported
  std::vector<std::string> colorModes;
  std::vector<std::string> formats;
  int32_t copiesMax = 1;
  std::vector<IppProfileRef> profiles;
  int32_t state = 3;  // 3 idle, 4 processing, 5 stopped
  std::vector<std::string> stateReasons;
  bool acceptingJobs = true;
};

// The printer's capabilities, checked: false with a reason when the set is
// unusable (no media, no raster type or resolution the engine can write,
// only entries whose margins exceed the page).
bool CheckDriverlessPrinter(DriverlessPrinter& printer, std::string& reason);

// Readable names of registered keywords ("photographic-glossy" -> "Glossy
// Photo Paper", "main" -> "Main Tray"); other keywords are spelled out
// ("custom-fine-art" -> "Custom Fine Art").
std::string MediaTypeDisplayName(const DriverlessPrinter& printer, const std::string& keyword);
std::string MediaSourceDisplayName(const std::string& keyword);
// The keyword of a displayed name among the printer's lists; empty when
// none has that name.
std::string MediaTypeKeyword(const DriverlessPrinter& printer, const std::string& displayName);
std::string MediaSourceKeyword(const DriverlessPrinter& printer, const std::string& displayName);

// The media-col-database entry for a sheet of widthHundredthMm x
// heightHundredthMm (either orientation, within 1.5 mm, so a size given in
// points or tenths of a millimetre finds its listed entry), borderless or
// not, preferring the source's own entries. None when the printer lists no
// such size.
std::optional<IppMediaEntry> MatchMediaEntry(const DriverlessPrinter& printer,
                                             int32_t widthHundredthMm, int32_t heightHundredthMm,
                                             bool borderless, const std::string& source);

// The job attributes of a driverless job, resolved against the printer's
// lists: the media-col entry exactly as listed (zero margins for a
// borderless job), media-type and media-source keywords, print-quality,
// print-color-mode and copies.
struct DriverlessJobAttributes {
  IppMediaEntry media;
  std::string mediaType, mediaSource;
  int32_t quality = 0;  // 0: not sent
  std::string colorMode = "color";
  int32_t copies = 1;
  // media-col in the option syntax of libcups ("{media-size={...} ...}").
  std::string MediaColOption() const;
};

// False with a reason when the printer lists no entry for the job's size.
// Names it does not list (media, source) are left out of the job.
bool ResolveJobAttributes(const DriverlessPrinter& printer, int32_t paperWidthTenthMm,
                          int32_t paperHeightTenthMm, bool borderless, const std::string& mediaName,
                          const std::string& sourceName, const std::string& qualityKeyword,
                          const std::string& colorMode, int32_t copies,
                          DriverlessJobAttributes& out, std::string& reason);

// A PWG raster type keyword: "<space>_<bits>".
std::string RasterTypeKeyword(const std::string& space, int32_t bits);

}  // namespace platform
