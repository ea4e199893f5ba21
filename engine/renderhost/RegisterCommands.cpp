#include "engine/renderhost/RegisterCommands.h"

#include "engine/catalog/PrintSettingCommands.h"
#include "engine/color/ProfileListCommand.h"
#include "engine/core/CommandTable.h"
#include "engine/core/ProgressRecord.h"
#include "engine/image/ImageDecodeCommands.h"
#include "engine/layout/LayoutChange.h"
#include "engine/print/PrintProcessing.h"
#include "engine/tone/ColorChangeCommands.h"

void RegisterAllCommands() {
  RegisterCommandCallback("ProgressForPrintSettings", &ProgressCallback);
  RegisterCommandCallback("ProgressForPrintPage", &ProgressCallback);
  RegisterImageDecodeCommands();
  RegisterProfileListCommands();
  RegisterPrintSettingCommands();
  RegisterLayoutCommands();
  RegisterColorChangeCommands();
  RegisterPrintCommands();
}
