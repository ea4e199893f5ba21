/*
 * Registers every command family with the command table at start-up, and installs the query that
 * tells layout whether to use virtual paper.
 */
#include "engine/renderhost/RegisterCommands.h"

#include "engine/catalog/MediaDatabase.h"
#include "engine/catalog/PrintSettingCommands.h"
#include "engine/color/ProfileListCommand.h"
#include "engine/core/CommandTable.h"
#include "engine/core/ProgressRecord.h"
#include "engine/image/ImageDecodeCommands.h"
#include "engine/layout/LayoutChange.h"
#include "engine/layout/PageInfoGetter.h"
#include "engine/print/PrintProcessing.h"
#include "engine/tone/ColorChangeCommands.h"

void RegisterAllCommands() {
  // Both progress commands share one callback.
  RegisterCommandCallback("ProgressForPrintSettings", &ProgressCallback);
  RegisterCommandCallback("ProgressForPrintPage", &ProgressCallback);
  RegisterImageDecodeCommands();
  RegisterProfileListCommands();
  RegisterPrintSettingCommands();
  RegisterLayoutCommands();
  RegisterColorChangeCommands();
  RegisterPrintCommands();
  // A page is laid out on virtual paper when the settings the catalogue
  // resolved last chose border type 2.
  SetVirtualPaperQuery([] {
    // The state is read again at each query, so the answer follows whichever settings were
    // resolved most recently.
    const ResolutionState state = MediaDatabase::Instance().Resolution();
    return state.valid && state.border == 2;
  });
}
