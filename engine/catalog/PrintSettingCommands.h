// The PrintSetting command family: CreatePrintSettingList (a background job
// with progress phases and cancellation), GetMediaParam,
// LaunchMediaInstaller, CheckMediaUpdate and LaunchExternalApplication, plus
// the request reader ParameterConditioner that the print job reuses.
//
// The driver-data folder (JKEY_PRINTER_VEX_FOLDER) must be absolute; an
// empty or relative one is refused with code 256. A job holds the catalogue
// for its work (CatalogUse.h); GetMediaParam, synchronous, answers 4096 while
// a job holds it and reports to no progress record. A catalogue file that
// cannot be written (a full or read-only folder) removes no printer: the
// command answers the disk-space code 0x800 and the files stay as they were.
//
// Entry points for the print job (a fresh engine process that never ran
// CreatePrintSettingList included):
//   ParameterConditioner(doc, request, kind, /*printJob=*/true)
//   LoadPrinterForJob(folder, request.queueName, context)  -> binds the
//       catalogue accessor and loads the printer's list, media cache and QEN file
//   ResolveForJob(request, state, context) -> the resolved settings (ResolutionState)
//   CVEXPrinterSettingWrapper::ApplyRequest / GetDriverPaperSource /
//       IsBorderless read that published state.
#pragma once

#include <cstdint>
#include <string>

#include "engine/catalog/MediaDatabase.h"
#include "engine/catalog/PrinterSettingRequest.h"
#include "engine/core/IPublicFunction.h"
#include "engine/core/JsonParameter.h"

class JobContext;

class PrintSetting : public IPublicFunction {
 public:
  PrintSetting(std::string name, CommandCallback callback);
  MediaDatabase* Database() const { return database_; }

 private:
  MediaDatabase* database_;
};

// Reads a request. False (code 256 raised, request cleared) when
// JKEY_PRINTER_CHANGED_PARAM is missing, when a user-defined media lacks
// its JKEY_PRINTER_MEDIA_USERDEF_INFO, or when JKEY_PRINTER_CURRENTSET is
// missing for a change kind above 1. changeKind is 0 when the key is absent.
bool ParameterConditioner(const JsonParameter& doc, PrinterSettingRequest& request,
                          int32_t& changeKind, bool printJob);

// Error detail code of a resolution failure for a change kind.
uint32_t ResolutionFailureCode(int32_t changeKind);

// Makes the catalogue ready for printing on queueName from the files of
// folder (the loaded catalogue's folder when empty): printer list, bound
// accessor, media cache (built when missing or stale) and QEN file. Waits
// while another job holds the catalogue; progress goes to the job's context.
// A folder that is not absolute is refused (code 256); a catalogue file that
// cannot be stored raises the disk-space code.
bool LoadPrinterForJob(const std::string& folder, const std::string& queueName,
                       JobContext& context);
// Resolves a print job's request (change kind 2) on the loaded cache and
// publishes the state.
bool ResolveForJob(const PrinterSettingRequest& request, ResolutionState& state,
                   JobContext& context);

void RegisterPrintSettingCommands();
