/*
 * Registers the CreateProfileList command. It lists the installed profiles through ICMProfile and
 * saves them as a JSON object whose array holds one path and description per profile, in the file
 * the request names.
 */
#include "engine/color/ProfileListCommand.h"

#include <nlohmann/json.hpp>

#include <exception>
#include <string>
#include <vector>

#include "engine/color/ICMProfile.h"
#include "engine/core/CommandTable.h"
#include "engine/core/ErrorDetail.h"
#include "engine/core/JsonKeys.h"
#include "engine/core/JsonParameter.h"

namespace {

// Writes the installed RGB display and output profiles, in file-name order,
// to the file named by JKEY_ICC_LIST_FILE_PATH.
int32_t CreateProfileList(IPublicFunction&, JsonParameter& doc) {
  try {
    std::vector<ProfileEntry> entries;
    // Every failure in this command is reported with the same missing-profile code and a message
    // of its own.
    if (!ICMProfile().ListProfiles(entries)) {
      RaiseErrorDetail(ErrorCode::kProfileMissing,
                       "the colour profile folders cannot be listed (QUILLOT_COLOR_DIR or the "
                       "system's icc folders)");
      return -1;
    }
    JsonParameter list;
    list.Root() = nlohmann::json::object();
    nlohmann::json& array = list.Root()[JKEY_ICC_PROFILE_LIST] = nlohmann::json::array();
    for (const ProfileEntry& entry : entries)
      array.push_back(
          {{JKEY_ICC_PROFILE_PATH, entry.path}, {JKEY_ICC_PROFILE_NAME, entry.description}});
    const std::string path = doc.GetString(JKEY_ICC_LIST_FILE_PATH);
    if (path.empty()) {
      RaiseErrorDetail(ErrorCode::kProfileMissing, "JKEY_ICC_LIST_FILE_PATH is missing or empty");
      return -1;
    }
    if (!list.SaveFile(path)) {
      RaiseErrorDetail(ErrorCode::kProfileMissing, "cannot write the profile list " + path);
      return -1;
    }
    return 0;
  } catch (const std::exception& e) {
    RaiseErrorDetail(ErrorCode::kProfileMissing, std::string("listing profiles: ") + e.what());
    return -1;
  }
}

}  // namespace

void RegisterProfileListCommands() {
  RegisterCommandCallback("CreateProfileList", &CreateProfileList);
}
