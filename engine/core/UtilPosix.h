// The Linux implementation of the engine's platform utilities.
#pragma once

#include "engine/core/UtilImpl.h"

namespace CVPI {

// Overrides every operation except the destructor and Utf8ToAnsi, which keeps the base behaviour
// of returning its input unchanged; final, so no further layer can change these.
class PosixUtil final : public UtilImpl {
 public:
  std::string WideToUtf8(const std::u16string& text) const override;
  std::u16string Utf8ToWide(const std::string& text) const override;
  char PathSeparator() const override;
  std::string TempFolder() const override;
  std::string TempFileName() const override;
  IDrawer* CreateDrawer() const override;
  bool ThumbnailPath(const std::string& path, std::string& out) const override;
  int FormatText(char* buffer, std::size_t size, const char* format,
                 std::va_list args) const override;
  int LocalTime(std::time_t time, std::tm& out) const override;
  // Replaces the base std::remove call with the platform helper, mapping its boolean to 0 or -1.
  int RemoveFile(const std::string& path) const override;
  // Answers false, which tells callers this is not the base behaviour.
  bool IsGenericImpl() const override;
  std::FILE* OpenCFile(const std::string& path, const std::string& mode) const override;
  TIFF* OpenTiff(const std::string& path, const std::string& mode) const override;
  int ShellOpen(const std::string& file, const std::string& parameters) const override;
  int RunAndWait(const std::string& file, const std::string& parameters) const override;
  std::string MediaInstallerPath() const override;
};

}  // namespace CVPI
