/*
 * Holds the fixed table of user-defined media settings: each request key with its driver item, 40
 * to 48, and whether the setting is ranged.
 */
#include "engine/catalog/DerivedInfo.h"

#include "engine/core/JsonKeys.h"

const std::vector<MediaSettingKey>& MediaSettingKeys() {
  // Built once on first use; DeriveMediaSettings emits its entries in this order.
  static const std::vector<MediaSettingKey> keys = {
      {JKEY_PRINTER_MEDIA_INKDUTY, 40, true},     {JKEY_PRINTER_MEDIA_DRYTIME, 41, true},
      {JKEY_PRINTER_MEDIA_PAPERFEED, 42, true},   {JKEY_PRINTER_MEDIA_SUCTION, 43, false},
      {JKEY_PRINTER_MEDIA_THICKNESS, 44, true},   {JKEY_PRINTER_MEDIA_CUTCONTROL, 45, false},
      {JKEY_PRINTER_MEDIA_PLATENGAP, 46, false},  {JKEY_PRINTER_MEDIA_ROLLERTYPE, 47, false},
      {JKEY_PRINTER_MEDIA_ROLLTENSION, 48, false}};
  return keys;
}
