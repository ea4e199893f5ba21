/*
 * Locates colour profile files on disk. EngineDataDir chooses a data folder: an environment
 * override first, then the folder beside the running executable if it holds the sRGB profile, then
 * a build-time folder. StandardProfilePath builds paths inside that folder. DisplayProfilePath
 * prefers its own override; on X11 builds it next tries the root window's profile, stored as a
 * file in the user cache. When neither is available it falls back to the sRGB profile.
 */
#include "platform/color/StandardProfiles.h"

#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

#ifdef QUILLOT_HAVE_X11
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#endif

namespace platform::color {
namespace {

namespace fs = std::filesystem;

bool IsRegularFile(const std::string& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

std::string ExecutableDataDir() {
  std::error_code ec;
  // On Linux this link resolves to the running executable's path. Failure yields an empty result.
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec || exe.empty()) return {};
  // For example, /opt/app/bin/tool gives /opt/app/bin/../share/quillot, which lexically_normal
  // collapses to /opt/app/share/quillot.
  return (exe.parent_path() / ".." / "share" / "quillot").lexically_normal().string();
}

std::string UserCacheDir() {
  const char* xdg = std::getenv("XDG_CACHE_HOME");
  // XDG_CACHE_HOME counts only when it is an absolute path. A relative value falls through to the
  // home directory.
  if (xdg != nullptr && *xdg == '/') return std::string(xdg) + "/quillot";
  const char* home = std::getenv("HOME");
  std::string base;
  if (home != nullptr && *home != '\0') {
    base = home;
  } else if (const passwd* pw = getpwuid(getuid()); pw != nullptr && pw->pw_dir != nullptr) {
    base = pw->pw_dir;
  }
  if (base.empty()) return {};
  return base + "/.cache/quillot";
}

// Stores the bytes at path unless the file already holds them; written to a
// fresh file beside it and renamed into place so readers never see half a file.
bool StoreFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  {
    // Comparing with the existing file first avoids rewriting it when nothing changed.
    std::ifstream in(path, std::ios::binary);
    if (in) {
      std::vector<uint8_t> old((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
      if (old == bytes) return true;
    }
  }
  std::error_code ec;
  // A failure here is ignored; mkstemp below then fails and the function returns false.
  fs::create_directories(fs::path(path).parent_path(), ec);
  // mkstemp replaces the trailing XXXXXX in place with a unique suffix, which is why the buffer
  // must be writable.
  std::string tmpl = path + ".XXXXXX";
  int fd = mkstemp(tmpl.data());
  if (fd < 0) return false;
  size_t off = 0;
  bool ok = true;
  // write may store fewer bytes than asked, so this loops until every byte is written. A zero or
  // negative result counts as failure.
  while (off < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + off, bytes.size() - off);
    if (n <= 0) {
      ok = false;
      break;
    }
    off += static_cast<size_t>(n);
  }
  if (close(fd) != 0) ok = false;
  // On any failure the temporary file is removed, so the target is either replaced whole or left
  // untouched.
  if (ok && std::rename(tmpl.c_str(), path.c_str()) == 0) return true;
  unlink(tmpl.c_str());
  return false;
}

#ifdef QUILLOT_HAVE_X11
// The _ICC_PROFILE property of the default screen's root window.
bool ReadX11DisplayProfile(std::vector<uint8_t>& bytes) {
  // Without DISPLAY, no X connection is attempted.
  const char* name = std::getenv("DISPLAY");
  if (name == nullptr || *name == '\0') return false;
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return false;
  bool ok = false;
  // With only_if_exists set, a missing atom means no profile has ever been published, and the atom
  // is not created here.
  Atom atom = XInternAtom(display, "_ICC_PROFILE", True);
  if (atom != None) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    // The length argument is in 32-bit units, so up to 64 MiB is requested.
    int rc = XGetWindowProperty(display, DefaultRootWindow(display), atom, 0, 16L * 1024 * 1024,
                                False, AnyPropertyType, &type, &format, &count, &remaining, &data);
    // Only 8-bit data longer than an ICC header's 128 bytes is accepted.
    if (rc == Success && data != nullptr && format == 8 && count > 128) {
      bytes.assign(data, data + count);
      ok = true;
    }
    if (data != nullptr) XFree(data);
  }
  XCloseDisplay(display);
  return ok;
}
#endif

}  // namespace

std::string EngineDataDir() {
  const char* env = std::getenv("QUILLOT_DATA_DIR");
  if (env != nullptr && *env != '\0') return env;
  std::string besideProgram = ExecutableDataDir();
  // The folder beside the program is chosen only when it actually holds the sRGB profile.
  if (!besideProgram.empty() && IsRegularFile(besideProgram + "/profiles/" + kSRGBProfileFile))
    return besideProgram;
#ifdef QUILLOT_BUILD_DATA_DIR
  return QUILLOT_BUILD_DATA_DIR;
#else
  // Without a build-time folder, the path beside the program is returned even when it lacks the
  // profile, and it may be empty.
  return besideProgram;
#endif
}

std::string StandardProfilePath(StandardColorSpace space) {
  std::string dir = EngineDataDir();
  if (dir.empty()) return {};
  std::string path = dir + "/profiles/" +
                     (space == StandardColorSpace::kSRGB ? kSRGBProfileFile : kAdobeRGBProfileFile);
  // Returns an empty string instead of a path to a missing file.
  return IsRegularFile(path) ? path : std::string();
}

std::string DisplayProfilePath() {
  const char* env = std::getenv("QUILLOT_DISPLAY_PROFILE");
  if (env != nullptr && *env != '\0') return env;
#ifdef QUILLOT_HAVE_X11
  std::vector<uint8_t> bytes;
  if (ReadX11DisplayProfile(bytes)) {
    std::string cache = UserCacheDir();
    if (!cache.empty()) {
      std::string path = cache + "/display-profile.icc";
      // If the cache folder cannot be named or the write fails, the sRGB profile is used below.
      if (StoreFile(path, bytes)) return path;
    }
  }
#else
  (void)&UserCacheDir;
  (void)&StoreFile;
#endif
  return StandardProfilePath(StandardColorSpace::kSRGB);
}

}  // namespace platform::color
