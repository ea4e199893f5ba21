// Symbol visibility of the bridge library: only what is marked here is
// exported from the shared object.
#pragma once

#define SETTINGSLINK_API __attribute__((visibility("default")))
