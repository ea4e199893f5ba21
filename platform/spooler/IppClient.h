// Talking IPP to one driverless printer through libcups: its attributes,
// the state of its jobs, cancelling one, and files it serves over its HTTP
// port (ICC profiles). Every request has a bound on how long it waits
// (QUILLOT_IPP_TIMEOUT_MS, default 10 s); a printer that does not answer
// is a connection failure.
//
// Only ipp:// and ipps:// URIs are accepted. No call throws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/spooler/DriverlessPrinter.h"
#include "platform/spooler/IppUri.h"
#include "platform/spooler/Spooler.h"

namespace platform {

// The printer's description (Get-Printer-Attributes), read and bounded;
// not yet checked (CheckDriverlessPrinter).
std::optional<DriverlessPrinter> QueryDriverlessPrinter(const std::string& uri,
                                                        SpoolFailure& failure);

// The identity a cached description is keyed by, and the state: only
// printer-uuid, printer-config-change-time, printer-state(-reasons) and
// printer-is-accepting-jobs are asked.
std::optional<DriverlessPrinter> QueryPrinterState(const std::string& uri, SpoolFailure& failure);

// The same, answered from the last answer of this process when it is at
// most two seconds old: for naming and describing a printer, which the
// engine asks many times while it lists printers and walks their settings.
std::optional<DriverlessPrinter> QueryPrinterIdentity(const std::string& uri,
                                                      SpoolFailure& failure);
// The description, likewise (the raster choice and the job's start).
std::optional<DriverlessPrinter> RecentDriverlessPrinter(const std::string& uri,
                                                         SpoolFailure& failure);

// A file the printer serves over HTTP(S), e.g. a printer-icc-profiles URL.
// Only URLs on the printer's own host are fetched; at most maxBytes.
bool FetchPrinterFile(const std::string& printerUri, const std::string& url, std::size_t maxBytes,
                      std::string& bytes, std::string& error);

// Sentences for printer-state-reasons that stop a job ("media-empty" ->
// "out of paper"); empty for reasons that do not. Reports never count;
// warnings count only while our job is at the printer (it waits on them).
std::string StoppingReason(const DriverlessPrinter& printer, bool duringJob);

}  // namespace platform
