// PNG files of the studio's pictures (photograph thumbnails, page previews)
// for the browser, written with libpng: fast compression, no alpha.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace studio {

// rgba: width x height pixels, R, G, B, A bytes, top row first. The PNG is
// RGB (alpha dropped). False when the size is unusable or libpng fails.
bool EncodePng(const std::vector<uint8_t>& rgba, int32_t width, int32_t height, std::string& png);

}  // namespace studio
