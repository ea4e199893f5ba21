#include "engine/color/ProfileListCommand.h"

#include "engine/core/CommandTable.h"

void RegisterProfileListCommands() {}
