// Where the enhancement resource description of a printer lives, found from
// another file of the front end's data folder (the EXIF document of a
// photograph): the driver-data folder "vexStrage" sits beside the folder
// that holds that file, and the printer's ink set comes from its
// printer-list cache there.
#pragma once

#include <string>

// The file name of a printer's enhancement resource description:
// "QEN_" + printer + "_IK_" + ink set (decimal) + ".json", the printer
// encoded for a file name as the media cache names are (CatalogFiles.h).
std::string QENResourceFileName(const std::string& printerID, int inkSetID);

// From filePath: its folder, that folder's parent, then "vexStrage/" and the
// description file name with the ink set listed for printerID in the
// PrinterListCache.json there (0 when the printer is not listed). Empty when
// the cache has no PrinterList, when filePath has no two folder levels, or
// when printerID is empty or holds a path separator (such a queue's file
// name is encoded, but its description is not looked up here).
std::string QENResourceFilePathFor(const std::string& filePath, const std::string& printerID);
