// The catalogue as the print job sees it. A print runs in an engine process
// that may never have run CreatePrintSettingList, so the job loads what it
// needs itself:
//   ParameterConditioner(doc, request, kind, /*printJob=*/true)
//       (ParameterConditioner.h) reads the request;
//   LoadPrinterForJob(folder, request.queueName, context) binds the
//       catalogue accessor and loads the printer's list, media cache and QEN
//       file;
//   ResolveForJob(request, state, context) gives the resolved settings
//       (ResolutionState) and publishes them;
//   CVEXPrinterSettingWrapper::ApplyRequest / GetDriverPaperSource /
//       IsBorderless read that published state.
// Both wait while another job holds the catalogue (CatalogUse.h) and report
// progress to the job's own context.
#pragma once

#include <string>

#include "engine/catalog/MediaDatabase.h"
#include "engine/catalog/PrinterSettingRequest.h"

class JobContext;

// Makes the catalogue ready for printing on queueName from the files of
// folder (the loaded catalogue's folder when empty): printer list, bound
// accessor, media cache (built when missing or stale) and QEN file. A folder
// that is not absolute is refused (code 256); a catalogue file that cannot
// be stored raises the disk-space code.
bool LoadPrinterForJob(const std::string& folder, const std::string& queueName,
                       JobContext& context);

// Resolves a print job's request (change kind 2) on the loaded cache and
// publishes the state.
bool ResolveForJob(const PrinterSettingRequest& request, ResolutionState& state,
                   JobContext& context);
