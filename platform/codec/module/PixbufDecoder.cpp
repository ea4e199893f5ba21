#include "platform/codec/module/PixbufDecoder.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "platform/files/OwnedFile.h"
#include "platform/message/LibraryLog.h"

namespace platform {
namespace {

constexpr size_t kChunkBytes = 64 * 1024;

const char* LoaderName(PixbufFormat format) {
  switch (format) {
    case PixbufFormat::kBmp: return "bmp";
    case PixbufFormat::kIco: return "ico";
    case PixbufFormat::kNone: break;
  }
  return nullptr;
}

void LogLoaderError(GError*& error, const char* what) {
  std::string text = what;
  if (error != nullptr && error->message != nullptr) {
    text += ": ";
    text += error->message;
  }
  LogLibraryMessage("gdk-pixbuf", text);
  g_clear_error(&error);
}

struct ObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
using LoaderPtr = std::unique_ptr<GdkPixbufLoader, ObjectUnref>;

// What the loader's header says, whether the decode is to stop there, and
// which rows the loader has filled in.
struct SizeGate {
  int32_t acceptedWidth = -1;  // -1: read the header only
  int32_t acceptedHeight = -1;
  int32_t width = 0;
  int32_t height = 0;
  bool prepared = false;
  bool stopped = false;
  std::vector<bool> rowsDone;
  int32_t rowsDoneCount = 0;
};

void OnSizePrepared(GdkPixbufLoader* loader, gint width, gint height, gpointer data) {
  auto* gate = static_cast<SizeGate*>(data);
  gate->width = width;
  gate->height = height;
  gate->prepared = true;
  if (width != gate->acceptedWidth || height != gate->acceptedHeight) {
    gate->stopped = true;
    // A size of zero makes the format's loader stop before it allocates
    // the image.
    gdk_pixbuf_loader_set_size(loader, 0, 0);
    return;
  }
  gate->rowsDone.assign(static_cast<size_t>(height), false);
}

// The loaders accept a file that ends early without complaint and leave the
// missing rows blank; the rows they report as filled in tell.
void OnAreaUpdated(GdkPixbufLoader* /*loader*/, gint /*x*/, gint y, gint /*width*/, gint height,
                   gpointer data) {
  auto* gate = static_cast<SizeGate*>(data);
  const auto rows = static_cast<int32_t>(gate->rowsDone.size());
  for (int32_t row = std::max(y, 0); row < std::min(y + height, rows); ++row) {
    if (!gate->rowsDone[static_cast<size_t>(row)]) {
      gate->rowsDone[static_cast<size_t>(row)] = true;
      ++gate->rowsDoneCount;
    }
  }
}

uint32_t Le32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// The loaders size their buffers by what a header says before the data is
// there: a few hundred bytes claiming a 3 GB pixel offset make them ask for
// 3 GB. Every offset and length in the header must lie inside the file.
// Leaves the file at its start; false with the reason.
bool HeaderFitsFile(std::FILE* file, PixbufFormat format, std::string& reason) {
  if (std::fseek(file, 0, SEEK_END) != 0) return false;
  const long end = std::ftell(file);
  if (end < 0 || std::fseek(file, 0, SEEK_SET) != 0) return false;
  const auto size = static_cast<uint64_t>(end);
  if (format == PixbufFormat::kBmp) {
    unsigned char head[54] = {};
    const size_t read = std::fread(head, 1, sizeof head, file);
    const uint32_t infoSize = read >= 18 ? Le32(head + 14) : 0;
    // The colour table's length, in headers that state one.
    const uint32_t colours = infoSize >= 40 && read >= 50 ? Le32(head + 46) : 0;
    if (read < 18) {
      reason = "the BMP header is cut short";
    } else if (Le32(head + 10) >= size) {
      reason = "the BMP pixel data would start past the end of the file";
    } else if (infoSize < 12 || infoSize > 124 || 14 + infoSize > size) {
      reason = "the BMP header states a size of " + std::to_string(infoSize) + " bytes";
    } else if (colours > 256 || 14 + infoSize + uint64_t{4} * colours > size) {
      reason = "the BMP colour table of " + std::to_string(colours) + " entries does not fit";
    }
  } else {
    unsigned char head[6] = {};
    const size_t read = std::fread(head, 1, sizeof head, file);
    const uint32_t count = read == sizeof head ? head[4] | (head[5] << 8) : 0;
    if (count == 0 || 6 + uint64_t{16} * count > size) {
      reason = "the icon directory does not fit the file";
    }
    for (uint32_t i = 0; reason.empty() && i < count; ++i) {
      unsigned char entry[16] = {};
      if (std::fread(entry, 1, sizeof entry, file) != sizeof entry ||
          uint64_t{Le32(entry + 8)} + Le32(entry + 12) > size) {
        reason = "icon " + std::to_string(i) + " lies outside the file";
      }
    }
  }
  return std::fseek(file, 0, SEEK_SET) == 0 && reason.empty();
}

// Feeds the file to a loader of the format until the file ends or the gate
// stops the decode. The loader is closed; its pixbuf, if any, stays with it.
bool FeedLoader(const std::string& path, PixbufFormat format, SizeGate& gate, LoaderPtr& loader) {
  const char* name = LoaderName(format);
  if (name == nullptr) return false;
  OwnedFile file = OpenOwnedFile(path, "rb");
  if (!file) {
    LogLibraryMessage("gdk-pixbuf", "cannot open " + path + ": " + std::strerror(errno));
    return false;
  }
  std::string reason;
  if (!HeaderFitsFile(file.get(), format, reason)) {
    LogLibraryMessage("gdk-pixbuf", path + ": " + (reason.empty() ? "cannot be read" : reason));
    return false;
  }
  GError* error = nullptr;
  loader.reset(gdk_pixbuf_loader_new_with_type(name, &error));
  if (!loader) {
    LogLoaderError(error, "no loader for this format");
    return false;
  }
  g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(OnSizePrepared), &gate);
  g_signal_connect(loader.get(), "area-updated", G_CALLBACK(OnAreaUpdated), &gate);
  std::vector<guchar> chunk(kChunkBytes);
  bool written = true;
  while (!gate.stopped) {
    const size_t n = std::fread(chunk.data(), 1, chunk.size(), file.get());
    if (n == 0) break;
    if (!gdk_pixbuf_loader_write(loader.get(), chunk.data(), n, &error)) {
      LogLoaderError(error, path.c_str());
      written = false;
      break;
    }
  }
  const bool readFailed = std::ferror(file.get()) != 0;
  // Closing reports a file that ended early. After a stop or a failed write
  // the loader's complaint about the missing rest says nothing new.
  const bool closed = gdk_pixbuf_loader_close(loader.get(), &error) != FALSE;
  if (!closed && written && !gate.stopped) LogLoaderError(error, path.c_str());
  g_clear_error(&error);
  if (readFailed) LogLibraryMessage("gdk-pixbuf", "cannot read " + path);
  return written && closed && !readFailed;
}

}  // namespace

PixbufFormat SniffPixbufFormat(const std::string& path) {
  OwnedFile file = OpenOwnedFile(path, "rb");
  if (!file) return PixbufFormat::kNone;
  unsigned char head[6] = {};
  const size_t n = std::fread(head, 1, sizeof head, file.get());
  if (n >= 2 && head[0] == 'B' && head[1] == 'M') return PixbufFormat::kBmp;
  // Icon directory: reserved 0, type 1 (icon) or 2 (cursor), at least one
  // image.
  if (n == 6 && head[0] == 0 && head[1] == 0 && (head[2] == 1 || head[2] == 2) && head[3] == 0 &&
      (head[4] != 0 || head[5] != 0)) {
    return PixbufFormat::kIco;
  }
  return PixbufFormat::kNone;
}

namespace {

std::vector<std::vector<std::string>> FindPixbufSuffixGroups() {
  std::vector<std::vector<std::string>> groups;
  GSList* formats = gdk_pixbuf_get_formats();
  for (const char* wanted : {"bmp", "ico"}) {
    for (GSList* item = formats; item != nullptr; item = item->next) {
      auto* format = static_cast<GdkPixbufFormat*>(item->data);
      gchar* name = gdk_pixbuf_format_get_name(format);
      const bool match = name != nullptr && std::strcmp(name, wanted) == 0 &&
                         !gdk_pixbuf_format_is_disabled(format);
      g_free(name);
      if (match) {
        groups.push_back({wanted});
        break;
      }
    }
  }
  g_slist_free(formats);
  return groups;
}

}  // namespace

std::vector<std::vector<std::string>> PixbufSuffixGroups() {
  // The installed loaders are read once: gdk-pixbuf's own first-use guard
  // is a lock the thread checkers cannot see, and the list does not change
  // while the process runs.
  static std::once_flag once;
  static std::vector<std::vector<std::string>> groups;
  std::call_once(once, [] { groups = FindPixbufSuffixGroups(); });
  return groups;
}

bool ReadPixbufSize(const std::string& path, PixbufFormat format, int32_t& width, int32_t& height) {
  SizeGate gate;
  LoaderPtr loader;
  FeedLoader(path, format, gate, loader);
  if (!gate.prepared || gate.width <= 0 || gate.height <= 0) {
    LogLibraryMessage("gdk-pixbuf", path + ": no image size in the file's header");
    return false;
  }
  width = gate.width;
  height = gate.height;
  return true;
}

bool DecodePixbuf(const std::string& path, PixbufFormat format, int32_t width, int32_t height,
                  std::vector<uint8_t>& rgba) {
  if (width <= 0 || height <= 0) return false;
  SizeGate gate;
  gate.acceptedWidth = width;
  gate.acceptedHeight = height;
  LoaderPtr loader;
  const bool fed = FeedLoader(path, format, gate, loader);
  if (gate.stopped) {
    LogLibraryMessage("gdk-pixbuf", path + ": the header states " + std::to_string(gate.width) +
                                        "x" + std::to_string(gate.height) + ", not " +
                                        std::to_string(width) + "x" + std::to_string(height));
    return false;
  }
  if (!fed) return false;
  if (gate.rowsDoneCount != height) {
    LogLibraryMessage("gdk-pixbuf", path + ": the file ends after " +
                                        std::to_string(gate.rowsDoneCount) + " of " +
                                        std::to_string(height) + " rows");
    return false;
  }
  GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());
  if (pixbuf == nullptr || gdk_pixbuf_get_width(pixbuf) != width ||
      gdk_pixbuf_get_height(pixbuf) != height || gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 ||
      gdk_pixbuf_get_colorspace(pixbuf) != GDK_COLORSPACE_RGB) {
    LogLibraryMessage("gdk-pixbuf",
                      path + ": the loader gave no 8-bit RGB image of the stated size");
    return false;
  }
  const int channels = gdk_pixbuf_get_n_channels(pixbuf);
  if (channels != 3 && channels != 4) return false;
  const auto stride = static_cast<size_t>(gdk_pixbuf_get_rowstride(pixbuf));
  const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
  const auto rowPixels = static_cast<size_t>(width);
  rgba.resize(rowPixels * static_cast<size_t>(height) * 4);
  uint8_t* out = rgba.data();
  for (int32_t y = 0; y < height; ++y) {
    const guchar* in = pixels + static_cast<size_t>(y) * stride;
    for (size_t x = 0; x < rowPixels; ++x, in += channels, out += 4) {
      out[0] = in[0];
      out[1] = in[1];
      out[2] = in[2];
      out[3] = channels == 4 ? in[3] : 255;
    }
  }
  return true;
}

}  // namespace platform
