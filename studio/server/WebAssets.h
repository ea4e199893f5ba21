// The browser front end's files, read once from its folder into memory.
// A request can only ever be answered with one of these files, looked up
// by its exact name: nothing the browser sends becomes a path.
#pragma once

#include <map>
#include <string>

namespace studio {

struct WebAsset {
  std::string contentType;
  std::string bytes;
};

class WebAssets {
 public:
  // Reads every regular file below folder (at most 64 MiB in all). False
  // when the folder holds no index.html.
  bool Load(const std::string& folder);
  // "/index.html", "/assets/app.js"; null for any other name.
  const WebAsset* Find(const std::string& path) const;
  bool Empty() const { return files_.empty(); }

  // Where the front end is looked for: $QUILLOT_DATA_DIR/studio/web, the
  // install's share folder beside the program, then the build tree's.
  static std::string DefaultFolder();

 private:
  std::map<std::string, WebAsset> files_;
};

}  // namespace studio
