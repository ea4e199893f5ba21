/*
 * Wires the PrintSetting command family into the command table: a factory that makes PrintSetting
 * objects, and one callback for each command name.
 */
#include "engine/catalog/PrintSettingCommands.h"

#include <memory>
#include <new>
#include <utility>

#include "engine/catalog/CheckMediaUpdate.h"
#include "engine/catalog/CreatePrintSettingList.h"
#include "engine/catalog/GetMediaParam.h"
#include "engine/catalog/LaunchCommands.h"
#include "engine/catalog/QENResourceInfo.h"
#include "engine/core/CommandTable.h"

PrintSetting::PrintSetting(std::string name, CommandCallback callback)
    : IPublicFunction(std::move(name), callback), database_(&MediaDatabase::Instance()) {
  // Called only for its side effect: the QEN resource singleton is created alongside the media
  // database.
  QENResourceInfo::Instance();
}

namespace {

std::unique_ptr<IPublicFunction> MakePrintSetting(const std::string& name,
                                                  CommandCallback callback) {
  // The nothrow new yields a null pointer instead of throwing when memory runs out, so the factory
  // then returns an empty unique_ptr.
  return std::unique_ptr<IPublicFunction>(new (std::nothrow) PrintSetting(name, callback));
}

}  // namespace

void RegisterPrintSettingCommands() {
  RegisterFamilyFactory(CommandFamily::PrintSetting, &MakePrintSetting);
  RegisterCommandCallback("CreatePrintSettingList", &CreatePrintSettingListCallback);
  RegisterCommandCallback("GetMediaParam", &GetMediaParamCallback);
  RegisterCommandCallback("LaunchMediaInstaller", &LaunchMediaInstallerCallback);
  RegisterCommandCallback("CheckMediaUpdate", &CheckMediaUpdateCallback);
  RegisterCommandCallback("LaunchExternalApplication", &LaunchExternalApplicationCallback);
}
