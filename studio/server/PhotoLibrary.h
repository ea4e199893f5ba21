// The photographs the browser may use: files in the library folders the
// person chose when starting the studio (resolved once; a file or folder
// whose real path leaves them, through a symbolic link or otherwise, is
// not shown and not opened), and uploads stored in the session's own
// folder. The browser only ever names ids this class handed out; a path
// from the browser means nothing here.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace studio {

struct LibraryFolder {
  std::string id;
  std::string name;
};

struct LibraryPhoto {
  std::string id;
  std::string name;
  std::string path;  // never sent to the browser; resolved when Photo() returns it
  bool uploaded = false;
};

struct FolderListing {
  LibraryFolder folder;                 // empty id for the list of library folders
  std::optional<LibraryFolder> parent;  // none at a library folder
  std::vector<LibraryFolder> folders;
  std::vector<LibraryPhoto> photos;
  bool truncated = false;  // more entries than are listed
};

class PhotoLibrary {
 public:
  // suffixes: file name suffixes (lower case, no dot) that are photographs.
  PhotoLibrary(const std::vector<std::string>& roots, std::string uploadFolder,
               std::vector<std::string> suffixes, uint64_t maxUploadBytes);

  // A folder's subfolders and photographs, by name; an empty id lists the
  // library folders themselves. False with a message for an unknown id.
  bool List(const std::string& folderId, FolderListing& listing, std::string& error);
  // The photograph of an id, checked again on disk: none when the id is
  // unknown or its file is gone or now lies outside the library.
  std::optional<LibraryPhoto> Photo(const std::string& id) const;
  // Stores an upload. False with a message for an empty or oversized body,
  // a name without a photograph's suffix, or a failed write.
  bool AddUpload(const std::string& name, const std::string& bytes, LibraryPhoto& photo,
                 std::string& error);
  // Every upload, newest last.
  std::vector<LibraryPhoto> Uploads() const;

  uint64_t MaxUploadBytes() const { return maxUpload_; }
  bool IsPhotoName(const std::string& name) const;

 private:
  bool Inside(const std::string& resolved) const;
  std::string FolderId(const std::string& path);
  std::string PhotoId(const std::string& path, const std::string& name, bool uploaded);

  std::vector<std::string> roots_;  // resolved
  std::string uploadFolder_;
  std::vector<std::string> suffixes_;
  uint64_t maxUpload_;
  mutable std::mutex mutex_;
  std::map<std::string, std::string> folderIds_;    // path -> id
  std::map<std::string, std::string> folderPaths_;  // id -> path
  std::map<std::string, std::string> photoIds_;     // path -> id
  std::map<std::string, LibraryPhoto> photos_;      // id -> photograph
  std::vector<std::string> uploadIds_;
  int nextId_ = 1;
};

}  // namespace studio
