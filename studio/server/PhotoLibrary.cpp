/*
 * Keeps track of the photographs a browser may name. The constructor resolves the library roots
 * once. Folder and photo ids are handed out on demand, and uploads are written into a single
 * folder. List walks a known folder id and keeps only entries whose real path stays under a root.
 * Each kept folder and photo gets an id from the single nextId_ counter, and Photo later turns a
 * photo id back into a file, resolving library paths again so that a link changed since listing
 * cannot lead outside. The public methods that touch the id maps or the counter hold mutex_, and
 * FolderId and PhotoId expect their caller to hold it already.
 */
#include "studio/server/PhotoLibrary.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>

namespace studio {
namespace {

namespace fs = std::filesystem;

// A folder listing shows at most this many entries.
constexpr size_t kMaxEntries = 5000;

// Gives the canonical form of the path, with links, '.' and '..' resolved. It gives an empty
// string when the path does not exist or cannot be resolved, and Inside treats that empty string
// as outside.
std::string Resolved(const std::string& path) {
  std::error_code ec;
  const fs::path real = fs::canonical(path, ec);
  return ec ? std::string() : real.string();
}

// Takes the text after the last dot and lower-cases it: "IMG_01.JPG" gives "jpg" and "a.tar.GZ"
// gives "gz". A name with no dot, or with a trailing dot, gives an empty string, which IsPhotoName
// rejects.
std::string LowerSuffix(const std::string& name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos) return {};
  std::string suffix = name.substr(dot + 1);
  std::transform(suffix.begin(), suffix.end(), suffix.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return suffix;
}

// An upload's stored name: its own base name with anything but letters,
// digits, '.', '-' and '_' replaced, never hidden.
std::string SafeName(const std::string& name) {
  // Only the final path component is kept, so "a/b/My Photo.jpg" becomes "My Photo.jpg" and then
  // "My_Photo.jpg" after the filter below.
  std::string base = fs::path(name).filename().string();
  std::string out;
  for (unsigned char c : base) {
    out += (std::isalnum(c) || c == '.' || c == '-' || c == '_') ? static_cast<char>(c) : '_';
  }
  // A name over 120 characters keeps its last 120, so the suffix that IsPhotoName checks survives
  // the cut.
  if (out.size() > 120) out = out.substr(out.size() - 120);
  while (!out.empty() && out.front() == '.') out.erase(out.begin());
  return out;
}

}  // namespace

// Each root is canonicalised and kept only when it is an existing directory that no earlier root
// resolved to. Two spellings of one folder therefore give one root. Roots keep their given order,
// and that order is the order of the top-level listing.
PhotoLibrary::PhotoLibrary(const std::vector<std::string>& roots, std::string uploadFolder,
                           std::vector<std::string> suffixes, uint64_t maxUploadBytes)
    : uploadFolder_(std::move(uploadFolder)),
      suffixes_(std::move(suffixes)),
      maxUpload_(maxUploadBytes) {
  for (const std::string& root : roots) {
    std::error_code ec;
    const std::string real = Resolved(root);
    if (!real.empty() && fs::is_directory(real, ec) &&
        std::find(roots_.begin(), roots_.end(), real) == roots_.end()) {
      roots_.push_back(real);
    }
  }
}

bool PhotoLibrary::IsPhotoName(const std::string& name) const {
  const std::string suffix = LowerSuffix(name);
  return !suffix.empty() &&
         std::find(suffixes_.begin(), suffixes_.end(), suffix) != suffixes_.end();
}

// A path counts as inside when it equals a root or starts with the root plus '/'. With the root
// "/srv/photos", "/srv/photos/a.jpg" is inside but "/srv/photos2/a.jpg" is not. A root of "/"
// already ends in the separator, so it is used as it is. Callers must pass a resolved path.
bool PhotoLibrary::Inside(const std::string& resolved) const {
  if (resolved.empty()) return false;
  for (const std::string& root : roots_) {
    if (resolved == root || resolved.rfind(root == "/" ? root : root + "/", 0) == 0) return true;
  }
  return false;
}

// The same path gets the same id for the life of the object. Ids are "d" plus the counter that
// PhotoId also advances, so folder and photo ids never share a number. The caller holds mutex_.
std::string PhotoLibrary::FolderId(const std::string& path) {
  const auto it = folderIds_.find(path);
  if (it != folderIds_.end()) return it->second;
  std::string id = "d" + std::to_string(nextId_++);
  folderIds_[path] = id;
  folderPaths_[id] = path;
  return id;
}

// Ids are keyed by path, so a photograph listed again keeps its id together with its first name
// and uploaded flag. This is the only place that creates entries in photos_.
std::string PhotoLibrary::PhotoId(const std::string& path, const std::string& name, bool uploaded) {
  const auto it = photoIds_.find(path);
  if (it != photoIds_.end()) return it->second;
  std::string id = "p" + std::to_string(nextId_++);
  photoIds_[path] = id;
  photos_[id] = {id, name, path, uploaded};
  return id;
}

// The listing is reset first, so on failure the caller sees an empty one. The empty id hands out
// folder ids for the roots. Any other id must come from an earlier listing.
bool PhotoLibrary::List(const std::string& folderId, FolderListing& listing, std::string& error) {
  std::lock_guard<std::mutex> lock(mutex_);
  listing = FolderListing();
  if (folderId.empty()) {
    for (const std::string& root : roots_) {
      listing.folders.push_back({FolderId(root), fs::path(root).filename().string()});
    }
    return true;
  }
  const auto known = folderPaths_.find(folderId);
  if (known == folderPaths_.end()) {
    error = "there is no library folder '" + folderId + "'";
    return false;
  }
  const std::string path = known->second;
  // The stored path was canonical when it was recorded. If resolving it now gives another path
  // (for example, the folder was replaced by a link), or the path has left the roots, the id is
  // refused.
  if (Resolved(path) != path || !Inside(path)) {
    error = "the folder has gone or left the library";
    return false;
  }
  listing.folder = {folderId, fs::path(path).filename().string()};
  // Only a folder below a root has a parent. That parent lies under the same root, so handing out
  // its id keeps the browser inside the library.
  if (std::find(roots_.begin(), roots_.end(), path) == roots_.end()) {
    const std::string parent = fs::path(path).parent_path().string();
    listing.parent = LibraryFolder{FolderId(parent), fs::path(parent).filename().string()};
  }
  std::vector<std::pair<std::string, std::string>> folders;  // name, resolved path
  std::vector<std::pair<std::string, std::string>> photos;
  std::error_code ec;
  // An error opening or reading the folder ends the loop quietly. What was gathered up to then is
  // still returned with true.
  for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // Hidden entries, whose names start with a dot, are never listed.
    if (name.empty() || name[0] == '.') continue;
    // What the entry really is: a link leading out of the library is left out.
    const std::string real = Resolved(it->path().string());
    if (!Inside(real)) continue;
    std::error_code kind;
    if (fs::is_directory(real, kind)) {
      folders.emplace_back(name, real);
    } else if (fs::is_regular_file(real, kind) && IsPhotoName(name)) {
      // Kept by the name it is listed under (a link inside the library is
      // a photograph of its own); resolved again whenever it is used.
      photos.emplace_back(name, (fs::path(path) / name).string());
    }
    // The cap counts kept entries only. Once 5000 are gathered, the walk stops and truncated is
    // set without looking for further entries.
    if (folders.size() + photos.size() >= kMaxEntries) {
      listing.truncated = true;
      break;
    }
  }
  // Entries are sorted by name before ids are handed out, so a folder's new ids follow name order.
  // The comparison is bytewise, so upper-case names come before lower-case ones.
  std::sort(folders.begin(), folders.end());
  std::sort(photos.begin(), photos.end());
  for (const auto& [name, real] : folders) listing.folders.push_back({FolderId(real), name});
  for (const auto& [name, listed] : photos) {
    // photos_ is read after PhotoId, which creates the entry the first time a path is seen. A
    // photo seen before comes back with its stored record.
    listing.photos.push_back(photos_[PhotoId(listed, name, false)]);
  }
  return true;
}

// Works on a copy, so the resolved path returned here never replaces the listed path kept in
// photos_. Uploads, which live outside the roots, are only checked for still being regular files.
// Library photos are resolved again and must still lie inside.
std::optional<LibraryPhoto> PhotoLibrary::Photo(const std::string& id) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = photos_.find(id);
  if (it == photos_.end()) return std::nullopt;
  LibraryPhoto photo = it->second;
  std::error_code ec;
  if (photo.uploaded) {
    if (!fs::is_regular_file(photo.path, ec)) return std::nullopt;
    return photo;
  }
  photo.path = Resolved(photo.path);
  if (!Inside(photo.path) || !fs::is_regular_file(photo.path, ec)) return std::nullopt;
  return photo;
}

bool PhotoLibrary::AddUpload(const std::string& name, const std::string& bytes, LibraryPhoto& photo,
                             std::string& error) {
  // The name is sanitised before the suffix check, so the check sees exactly the name that will be
  // stored.
  const std::string safe = SafeName(name);
  if (safe.empty() || !IsPhotoName(safe)) {
    error = "'" + name + "' is not named as a photograph this studio reads (";
    // With the suffixes jpg and png, this appends ".jpg, .png" to the message.
    for (size_t i = 0; i < suffixes_.size(); ++i) error += (i ? ", ." : ".") + suffixes_[i];
    error += ")";
    return false;
  }
  if (bytes.empty()) {
    error = "the upload of '" + name + "' is empty";
    return false;
  }
  if (bytes.size() > maxUpload_) {
    error = "'" + name + "' is larger than the " + std::to_string(maxUpload_ >> 20) +
            " MiB an upload may have";
    return false;
  }
  // The size checks run without the lock. The lock covers reading nextId_ and the PhotoId call
  // that advances it. With nextId_ at 7, "cat.jpg" is stored as "7-cat.jpg" and, as a new path,
  // gets the id "p7".
  std::lock_guard<std::mutex> lock(mutex_);
  const std::string stored = uploadFolder_ + "/" + std::to_string(nextId_) + "-" + safe;
  const std::string temp = stored + ".part";
  {
    // The bytes go to a ".part" file that is renamed afterwards, so the stored name appears only
    // with complete content. A failed flush removes the part file.
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) {
      std::error_code ec;
      fs::remove(temp, ec);
      error = "the upload could not be stored (is the disk full?)";
      return false;
    }
  }
  std::error_code ec;
  fs::rename(temp, stored, ec);
  if (ec) {
    fs::remove(temp, ec);
    error = "the upload could not be stored";
    return false;
  }
  const std::string id = PhotoId(stored, safe, true);
  // Upload ids are recorded in arrival order for Uploads.
  uploadIds_.push_back(id);
  photo = photos_[id];
  return true;
}

std::vector<LibraryPhoto> PhotoLibrary::Uploads() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<LibraryPhoto> out;
  // at() finds every id, because PhotoId put each upload into photos_ before its id was recorded
  // here.
  for (const std::string& id : uploadIds_) out.push_back(photos_.at(id));
  return out;
}

}  // namespace studio
