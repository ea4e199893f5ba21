// The ICCProfile family: CreateProfileList.
#pragma once

void RegisterProfileListCommands();
