// Where the printer driver's settings module and its model data are
// installed. One lookup for the spooler, the bridge library and the module.
#pragma once

#include <cstddef>
#include <string>

namespace platform {

// $QUILLOT_DRIVER_DIR; else $QUILLOT_DATA_DIR/drivers; else the engine's
// data folder (<program>/../share/quillot, then the build tree's) when it
// holds a settings module; else the install prefix's driver folder.
std::string DriverDirectory();

// <driver directory>/3/libcvset64.so; empty when the directory is unknown
// or the path would exceed kMaxDriverModulePath characters (a cut path would
// name another file). Characters are UTF-16 code units, as the module's wide
// path buffer holds them: a character outside the BMP counts twice, and a
// multi-byte UTF-8 character once.
std::string DriverModulePath();

inline constexpr std::size_t kMaxDriverModulePath = 260;
inline constexpr char kDriverModuleFileName[] = "libcvset64.so";

}  // namespace platform
