// Reading a print-setting request from a parameter document, for
// CreatePrintSettingList and the print job (which passes printJob = true:
// the two enhanced-colour page types then give plain colour).
#pragma once

#include <cstdint>

#include "engine/catalog/PrinterSettingRequest.h"

class JsonParameter;

// Reads a request. False (code 256 raised, request cleared) when
// JKEY_PRINTER_CHANGED_PARAM is missing, when a user-defined media lacks
// its JKEY_PRINTER_MEDIA_USERDEF_INFO, or when JKEY_PRINTER_CURRENTSET is
// missing for a change kind above 1. changeKind is 0 when the key is absent.
// Reports the read-settings progress phase in every case.
bool ParameterConditioner(const JsonParameter& doc, PrinterSettingRequest& request,
                          int32_t& changeKind, bool printJob);
