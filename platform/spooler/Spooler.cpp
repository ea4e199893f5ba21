/*
 * Matching rules of raster constraints, where an empty list accepts any value.
 */
#include "platform/spooler/Spooler.h"

#include <algorithm>
#include <utility>

namespace platform {

bool RasterConstraints::Accepts(const std::string& type) const {
  return types.empty() || std::find(types.begin(), types.end(), type) != types.end();
}

bool RasterConstraints::AcceptsResolution(int32_t x, int32_t y) const {
  // The pair must match in order: a list holding (600, 300) rejects (300, 600).
  return resolutions.empty() || std::find(resolutions.begin(), resolutions.end(),
                                          std::make_pair(x, y)) != resolutions.end();
}

RasterConstraints Spooler::RasterFor(const std::string&) { return {}; }

}  // namespace platform
