// The two commands that start a program for the user and do not wait for it.
//
// LaunchMediaInstaller starts the maker's media installer (its path from
// UtilImpl::MediaInstallerPath) with -p <JKEY_PRINTER_QUEUE_NAME> -download
// -t dark; the queue name is one argument, whatever it holds.
// LaunchExternalApplication starts JKEY_EXTERNAL_APPLICATION_PATH with
// JKEY_EXTERNAL_APPLICATION_ARGUMENT (UtilImpl::ShellOpen).
//
// Failure (no program, or it could not be started): -1 or the start's
// non-zero result, with code 0x40000000.
#pragma once

#include <cstdint>

#include "engine/core/IPublicFunction.h"
#include "engine/core/JsonParameter.h"

int32_t LaunchMediaInstallerCallback(IPublicFunction& command, JsonParameter& doc);
int32_t LaunchExternalApplicationCallback(IPublicFunction& command, JsonParameter& doc);
