#include "engine/image/ImageDecodeCommands.h"

#include "engine/core/CommandTable.h"

void RegisterImageDecodeCommands() {}
