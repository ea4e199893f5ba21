#include "engine/catalog/SettingResolver.h"

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/catalog/DerivationSteps.h"
#include "engine/catalog/ResolutionStages.h"
#include "engine/catalog/VEXAccessor.h"
#include "engine/core/ErrorDetail.h"
#include "engine/core/JobContext.h"
#include "engine/core/ProgressRecord.h"

bool ResolveSettings(const PrinterSettingRequest& request, int32_t changeKind,
                     ResolutionState& state, JobContext& context) {
  try {
    MediaDatabase& db = MediaDatabase::Instance();
    if (!db.MediaLoaded()) return false;
    const std::shared_ptr<const JsonParameter> cache = db.MediaCache();
    ResolutionContext resolution{.request = request,
                                 .changeKind = ToChangeKind(changeKind),
                                 .state = state,
                                 .cache = cache->Root(),
                                 .driver = CatalogVexAccessor(),
                                 .job = context};
    // Each stage chooses among what the one before it allows.
    if (!ResolveMedia(resolution) || !ResolvePaperSize(resolution) ||
        !ResolvePaperSource(resolution) || !ResolveColor(resolution) || !ResolveQuality(resolution))
      return false;
    ResolveFinishingOptions(resolution);
    ReadUserSizeLimits(resolution);
    TakeApplicationPriority(resolution);
    RememberDriverSettings(resolution);
    resolution.job.ReportPhase(ProgressPhase::kResolveSettings, 50);
    return true;
  } catch (const nlohmann::json::exception& e) {
    // The media cache is a file from disk: a value of the wrong kind fails
    // the resolution (numbers out of range are refused by the rules).
    LogErrorReason(ErrorCode::kSettingsNotApplied, std::string("media cache: ") + e.what());
    return false;
  }
}

bool DeriveInformation(const PrinterSettingRequest& request, ResolutionState& state,
                       DerivedInfo& info) {
  try {
    const std::shared_ptr<const JsonParameter> cache = MediaDatabase::Instance().MediaCache();
    info = DerivedInfo();
    DerivationContext derivation{.request = request,
                                 .state = state,
                                 .info = info,
                                 .cache = cache->Root(),
                                 .driver = CatalogVexAccessor()};
    if (!DeriveGeometry(derivation)) return false;
    DeriveRollWidths(derivation);
    if (!DeriveProfile(derivation)) return false;
    DeriveCapabilities(derivation);
    DeriveMediaSettings(derivation);
    return true;
  } catch (const nlohmann::json::exception& e) {
    // The media cache is a file from disk: a value of the wrong kind fails
    // the resolution (numbers out of range are refused by the rules).
    LogErrorReason(ErrorCode::kSettingsNotApplied, std::string("media cache: ") + e.what());
    return false;
  }
}
