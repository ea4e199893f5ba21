// The stages of a setting resolution, in the order ResolveSettings runs
// them: media, paper size, paper source, colour, quality, finishing
// options, user-defined size limits, application priority. Each stage reads
// the request and what the stages before it settled, writes its part of
// the resolution state with the choices it offers, and returns false when
// the cache lacks what it needs (a missing key, an empty list). A requested
// value that is not offered is replaced by the first offered one; that is
// no failure, except for a paper size that was itself the change.
#pragma once

#include <nlohmann/json.hpp>

#include "engine/catalog/ChangeKind.h"
#include "engine/catalog/MediaDatabase.h"
#include "engine/catalog/PrinterSettingRequest.h"

class JobContext;
class VEXAccessor;

// What the stages of one resolution share.
struct ResolutionContext {
  const PrinterSettingRequest& request;
  ChangeKind changeKind;
  ResolutionState& state;       // being resolved; published by the caller
  const nlohmann::json& cache;  // root of the loaded media cache
  VEXAccessor* driver;          // the catalogue's accessor; null when none is bound
  JobContext& job;              // progress of the job that asks

  // The cache entries the stages settle on, each read by the next stage.
  const nlohmann::json* mediaEntry = nullptr;    // RelationDatabase element
  const nlohmann::json* sizeEntry = nullptr;     // the media's SupportPaperSizes element
  const nlohmann::json* sourceEntry = nullptr;   // the size's SupportPaperSources element
  const nlohmann::json* colorEntry = nullptr;    // the source's SupportColors element
  const nlohmann::json* qualityEntry = nullptr;  // the colour's SupportQualities element
};

// Settles mediaEntry; offers every media of the cache.
bool ResolveMedia(ResolutionContext& context);
// Settles sizeEntry (a user-defined size by its "256_" key); offers every
// size of the cache.
bool ResolvePaperSize(ResolutionContext& context);
// Settles sourceEntry: the driver source standing for the requested source
// (its expanded or borderless variant where that applies), the packed
// display source and the border in force; offers the display sources.
bool ResolvePaperSource(ResolutionContext& context);
// Settles colorEntry and the colour-mode flags.
bool ResolveColor(ResolutionContext& context);
// Settles qualityEntry, asking the driver for its choice where the change
// kind calls for it; offers the colour's qualities with their names.
bool ResolveQuality(ResolutionContext& context);
// Overcoat, gloss smoothing and bottom smoothing, and the values offered.
void ResolveFinishingOptions(ResolutionContext& context);
// The limits of a user-defined size from CustomPaperInfo.
void ReadUserSizeLimits(ResolutionContext& context);
// The application priority as requested.
void TakeApplicationPriority(ResolutionContext& context);
// Keeps the driver's settings block for the next resolution to start from.
void RememberDriverSettings(ResolutionContext& context);
