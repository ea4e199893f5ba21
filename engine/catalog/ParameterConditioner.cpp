/*
 * Fills a PrinterSettingRequest from the current-set object of a parameter document. Each number
 * is recorded through RequestNumber::Set, so a key that is absent stays unset. The change kind is
 * read first, then the current set, and a user-defined size or media triggers further reads. Any
 * failure raises the unreadable-settings code and leaves the request cleared, and the
 * read-settings phase is reported at 100 whatever the outcome.
 */
#include "engine/catalog/ParameterConditioner.h"

#include "engine/catalog/DerivedInfo.h"
#include "engine/core/ErrorDetail.h"
#include "engine/core/JsonKeys.h"
#include "engine/core/JsonParameter.h"
#include "engine/core/ProgressRecord.h"

namespace {

// A key that is missing or not a number leaves out untouched, so it keeps its cleared state.
void ReadNumber(const JsonParameter& doc, const char* key, RequestNumber& out) {
  if (doc.IsNumber(key)) out.Set(doc.GetNumber(key));
}

}  // namespace

bool ParameterConditioner(const JsonParameter& doc, PrinterSettingRequest& request,
                          int32_t& changeKind, bool printJob) {
  bool ok = true;
  changeKind = 0;
  // Cleared first, so a request object reused across calls carries nothing over.
  request.Clear();
  if (!doc.IsNumber(JKEY_PRINTER_CHANGED_PARAM)) {
    ok = false;
  } else {
    changeKind = doc.GetInt(JKEY_PRINTER_CHANGED_PARAM);
    JsonParameter set;
    if (doc.GetObject(JKEY_PRINTER_CURRENTSET, set) && set.IsObjectRoot()) {
      request.multipleMembers = set.MemberCount() > 1;
      request.queueName = set.GetString(JKEY_PRINTER_QUEUE_NAME);
      ReadNumber(set, JKEY_PRINTER_MEDIA_ID, request.media);
      ReadNumber(set, JKEY_PRINTER_PAPER_SIZE_ID, request.paperSize);
      ReadNumber(set, JKEY_PRINTER_PAPERSOURCE_ID, request.paperSource);
      ReadNumber(set, JKEY_PRINTER_QUALITY_ID, request.quality);
      if (set.IsString(JKEY_PRINTER_QUALITY_NAME)) {
        request.qualityName = set.GetString(JKEY_PRINTER_QUALITY_NAME);
        request.hasQualityName = true;
      }
      ReadNumber(set, JKEY_PRINTER_OVERCOAT_ID, request.overcoat);
      ReadNumber(set, JKEY_PRINTER_GLOSS_SMOOTH, request.glossSmooth);
      ReadNumber(set, JKEY_PRINTER_BOTTOM_SMOOTH, request.bottomSmooth);
      ReadNumber(set, JKEY_PRINTER_APP_PRIORITY, request.appPriority);
      ReadNumber(set, JKEY_PRINTER_COPIES, request.copies);
      // IsUserDefinedSize looks at the paper size read just above, so this must follow that read;
      // width and height are ignored for a catalogue size.
      if (request.IsUserDefinedSize()) {
        ReadNumber(set, JKEY_PRINTER_PAPER_USERDEF_WIDTH, request.userWidth);
        ReadNumber(set, JKEY_PRINTER_PAPER_USERDEF_HEIGHT, request.userHeight);
      }
      ReadNumber(set, JKEY_PAGE_COLOR_TYPE, request.pageColorType);
      if (request.pageColorType.present)
        request.color.Set(ColorFromPageColorType(request.pageColorType.Int(), printJob));
      ReadNumber(set, JKEY_PRINTER_BORDER_TYPE, request.borderType);
      // This depends on the media id read earlier in the same way.
      if (request.IsUserDefinedMedia()) {
        JsonParameter info;
        if (!set.GetObject(JKEY_PRINTER_MEDIA_USERDEF_INFO, info) || !info.IsObjectRoot()) {
          // Two codes are raised in this case: this one now, and the unreadable-settings code
          // below because ok becomes false.
          RaiseErrorDetail(
              ErrorCode::kResolveKind2);  // 4: user-defined media without its description
          ok = false;
        } else {
          request.hasUserMedia = true;
          ReadNumber(info, JKEY_PRINTER_MEDIA_BASEMEDIA_ID, request.baseMedia);
          request.profilePath = info.GetString(JKEY_PRINTER_MEDIA_PROFILE_PATH);
          request.profileName = info.GetString(JKEY_PRINTER_MEDIA_PROFILE_NAME);
          // Only the keys MediaSettingKeys lists, and only when they hold numbers, are copied;
          // other members of the info object are ignored.
          for (const MediaSettingKey& k : MediaSettingKeys())
            if (info.IsNumber(k.key)) request.mediaSettings[k.key] = info.GetNumber(k.key);
        }
      }
    } else if (changeKind > 1) {
      ok = false;
    }
  }
  if (!ok) {
    RaiseErrorDetail(ErrorCode::kPrintSettingsUnreadable);
    request.Clear();
  }
  ProgressRecord::Instance()->ReportPhase(ProgressPhase::kReadSettings, 100);
  return ok;
}
