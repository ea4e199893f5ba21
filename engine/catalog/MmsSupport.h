// Whether a printer model offers the media installer: its driver data file
// (an INI file, path from the driver's string kind 7) has MMSSupport=TRUE,
// exactly, in section [MMS]. Section and key names match case-insensitively,
// as the classic profile-string reader does; the value must be "TRUE".
#pragma once

#include <string>

bool ReadMmsSupport(const std::string& iniPath);
