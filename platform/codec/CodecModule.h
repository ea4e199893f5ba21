// The codec module (module/CodecModuleApi.h), opened the first time one of
// its formats or the suffix list is needed and kept for the life of the
// process. Its location is fixed when the engine is built; nothing outside
// the program can point it elsewhere.
#pragma once

#include "platform/codec/module/CodecModuleApi.h"

namespace platform {

// The module's table with the codec library initialised; null (with the
// reason in the library log, QUILLOT_LOG=1) when the module cannot be
// loaded or the library cannot be initialised. Safe to call from several
// threads at once: the module is loaded once.
const QuillotCodecTable* CodecModule();

}  // namespace platform
