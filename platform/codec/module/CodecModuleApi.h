// The table of functions the codec module (the codec library, gdk-pixbuf's
// BMP and ICO loaders and libpng behind them) exports to the engine. The
// engine opens the module the first time it needs one of these formats or
// the suffix list (platform/codec/CodecModule.h), so that a process that
// only decodes JPEG and TIFF never maps those libraries.
//
// Plain C types only: nothing but the table crosses the boundary, and no
// function lets an exception out. Strings are UTF-8 and NUL-terminated;
// integers returned as results are 1 for success and 0 for failure.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// The one symbol the module exports: returns its table.
#define QUILLOT_CODEC_MODULE_ENTRY "quillot_codec_module_table"

// Raised whenever the table changes; the engine refuses any other version.
#define QUILLOT_CODEC_MODULE_VERSION 1u

// Colour models of QuillotCodecHeader.model.
#define QUILLOT_CODEC_MODEL_RGB 0
#define QUILLOT_CODEC_MODEL_RGBA 1
#define QUILLOT_CODEC_MODEL_CMYK 2
#define QUILLOT_CODEC_MODEL_GRAY 3

// An open image; owned by the caller until passed to close_image.
typedef struct QuillotCodecImage QuillotCodecImage;

typedef struct QuillotCodecHeader {
  int32_t width;
  int32_t height;
  int32_t model;            // QUILLOT_CODEC_MODEL_*
  int32_t bits_per_sample;  // 8, 16 or 32
} QuillotCodecHeader;

// Receives one suffix group (suffixes without dots, lower case).
typedef void (*QuillotCodecGroupFn)(void* context, const char* const* suffixes, size_t count);
// Receives bytes valid only during the call.
typedef void (*QuillotCodecBytesFn)(void* context, const uint8_t* bytes, size_t size);

typedef struct QuillotCodecTable {
  uint32_t version;  // QUILLOT_CODEC_MODULE_VERSION
  // Initialises the codec library once (later calls return the first
  // result); 0 when it cannot be initialised.
  int (*init)(void);
  // Calls `group` once per suffix group, in order; 0 when the library
  // cannot be initialised.
  int (*suffix_groups)(QuillotCodecGroupFn group, void* context);
  // Opens a file and reads its header; null when it cannot be loaded.
  QuillotCodecImage* (*open_image)(const char* path);
  void (*close_image)(QuillotCodecImage* image);
  void (*header)(const QuillotCodecImage* image, QuillotCodecHeader* header);
  // Passes the embedded ICC profile to `bytes`; 0 when there is none.
  int (*icc_profile)(const QuillotCodecImage* image, QuillotCodecBytesFn bytes, void* context);
  int (*exif_color_space)(const QuillotCodecImage* image, uint16_t* value);
  int (*resolution)(const QuillotCodecImage* image, double* x_dpi, double* y_dpi);
  // Writes out_width * out_height * 4 bytes of 8-bit RGBA to `pixels`
  // (`size` must be exactly that); 0 when decoding fails.
  int (*read_rgba)(const QuillotCodecImage* image, int32_t left, int32_t top, int32_t width,
                   int32_t height, int32_t out_width, int32_t out_height, uint8_t* pixels,
                   size_t size);
} QuillotCodecTable;

typedef const QuillotCodecTable* (*QuillotCodecEntryFn)(void);

#ifdef __cplusplus
}
#endif
