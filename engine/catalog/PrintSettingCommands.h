// The PrintSetting command family: its command object and the registration
// of its five commands, each in a file of its own:
//   CreatePrintSettingList     CreatePrintSettingList.h (a background job)
//   GetMediaParam              GetMediaParam.h
//   CheckMediaUpdate           CheckMediaUpdate.h
//   LaunchMediaInstaller,
//   LaunchExternalApplication  LaunchCommands.h
// The request reader shared with the print job is in ParameterConditioner.h,
// the print job's way into the catalogue in PrintJobCatalog.h.
#pragma once

#include <string>

#include "engine/catalog/MediaDatabase.h"
#include "engine/core/IPublicFunction.h"

// The command object of the family. Making the first one creates the
// process-wide MediaDatabase and QENResourceInfo.
class PrintSetting : public IPublicFunction {
 public:
  PrintSetting(std::string name, CommandCallback callback);
  MediaDatabase* Database() const { return database_; }

 private:
  MediaDatabase* database_;
};

void RegisterPrintSettingCommands();
