// The file extensions of the installed image decoders, as the platform
// utilities list them: the system codec library's loaders (and the BMP and
// ICO decoder's), one entry per loader. It lives beside the loaders because
// it needs the codec library, which the engine core does not link.
#pragma once

#include <string>
#include <vector>

namespace CVPI {

// One entry per installed image decoder: its file extensions without dots,
// comma-joined (e.g. "jpg,jpeg,jpe"), in the decoders' order. The list is
// replaced; false (list unchanged) when no decoder list is available.
bool ListWICDecoderExtensions(std::vector<std::string>& list);

}  // namespace CVPI
