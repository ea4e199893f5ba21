// A private folder for one run's files (decoded photographs, page
// documents, previews), made under $TMPDIR (else /tmp) and removed with
// everything in it when the object goes.
#pragma once

#include <string>

namespace studio {

class WorkFolder {
 public:
  // prefix names the folder ("quillot-print-XXXXXX"); Path() is empty when
  // it could not be made.
  explicit WorkFolder(const std::string& prefix);
  ~WorkFolder();
  WorkFolder(const WorkFolder&) = delete;
  WorkFolder& operator=(const WorkFolder&) = delete;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// $XDG_CACHE_HOME/quillot/<name>, else ~/.cache/quillot/<name>; made when
// missing. Empty when it cannot be made.
std::string UserCacheFolder(const std::string& name);

}  // namespace studio
