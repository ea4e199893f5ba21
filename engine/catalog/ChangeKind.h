// The change kind of a print-settings request (JKEY_PRINTER_CHANGED_PARAM):
// what the user changed in the print dialog before asking again. The front
// end defines the values; the catalogue gives a meaning of its own only to
// the ones named here. Any other value is a kind too: it resolves like
// kSettings and fails with its own error detail code.
#pragma once

#include <cstdint>

enum class ChangeKind : int32_t {
  // Everything anew: the printer list is rebuilt and the media cache loaded
  // again from its file. The requested quality stands.
  kFullRefresh = 0,
  // Another printer was picked: its driver is bound afresh. The requested
  // quality stands.
  kPrinter = 1,
  // Settings of the same printer changed; the print job and GetMediaParam
  // resolve with this kind. The driver is asked which quality it settles on.
  kSettings = 2,
  // The paper size itself was the change: a size the media does not offer
  // fails instead of being replaced by the media's first size.
  kPaperSize = 3,
  // The quality was picked: the requested quality stands and the driver is
  // not asked for its own choice.
  kQuality = 5,
};

constexpr ChangeKind ToChangeKind(int32_t value) { return static_cast<ChangeKind>(value); }
