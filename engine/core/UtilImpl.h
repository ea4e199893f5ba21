// The engine's operating-system utilities behind one abstract class.
// Callers create an implementation on the spot (PosixUtil), call one
// operation and destroy it; implementations carry no state.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <ctime>
#include <string>

typedef struct tiff TIFF;  // libtiff's handle type
class IDrawer;

namespace CVPI {

// The slot numbers in the comments are the operations' fixed order.
// clang-format off
class UtilImpl {
 public:
  virtual ~UtilImpl();                                                   // 0
  virtual std::string WideToUtf8(const std::u16string& text) const;      // 1
  virtual std::u16string Utf8ToWide(const std::string& text) const;      // 2
  virtual std::string Utf8ToAnsi(const std::string& text) const;         // 3
  virtual char PathSeparator() const = 0;                                // 4
  // The temporary folder, with its trailing separator.
  virtual std::string TempFolder() const = 0;                            // 5
  // A unique file name (no folder) inside TempFolder(). The file exists
  // (empty) when the call returns, so the name cannot be taken by anyone
  // else; empty on failure.
  virtual std::string TempFileName() const = 0;                          // 6
  // A new memory drawer owned by the caller, or none.
  virtual IDrawer* CreateDrawer() const = 0;                             // 7
  // The path with "_thumb" inserted before its last "."; false (out left
  // unchanged) when the path has no ".".
  virtual bool ThumbnailPath(const std::string& path, std::string& out) const = 0;  // 8
  // vsnprintf into buffer; the length written, or -1 on error or when the
  // text does not fit.
  virtual int FormatText(char* buffer, std::size_t size, const char* format,
                         std::va_list args) const = 0;                   // 9
  // 0 on success.
  virtual int LocalTime(std::time_t time, std::tm& out) const = 0;       // 10
  // 0 on success.
  virtual int RemoveFile(const std::string& path) const;                 // 11
  // True only for the generic base behaviour.
  virtual bool IsGenericImpl() const;                                    // 12
  virtual std::FILE* OpenCFile(const std::string& path, const std::string& mode) const = 0;  // 13
  // None until the image library has installed its opener (SetTiffOpener).
  virtual TIFF* OpenTiff(const std::string& path, const std::string& mode) const = 0;        // 14
  // Starts the file without waiting: 0, or -1 when nothing was started.
  virtual int ShellOpen(const std::string& file, const std::string& parameters) const = 0;   // 15
  // Starts the file and waits: its exit code, or -1.
  virtual int RunAndWait(const std::string& file, const std::string& parameters) const = 0;  // 16
  // The media installer's program path from the registry; empty when unknown.
  virtual std::string MediaInstallerPath() const = 0;                    // 17
};
// clang-format on

// The memory-drawer maker behind CreateDrawer, installed by the layout
// library when the engine registers its commands; none until then.
using DrawerFactory = IDrawer* (*)();
void SetDrawerFactory(DrawerFactory factory);

// The TIFF opener behind OpenTiff, installed by the image library when the
// engine registers its commands, so that the core links no codec library;
// none until then.
using TiffOpener = TIFF* (*)(const std::string& path, const std::string& mode);
void SetTiffOpener(TiffOpener opener);

}  // namespace CVPI
