/*
 * QUILLOT_LOG is read on every call, so only an exact "1" enables logging and a change to the
 * environment takes effect at once. Trailing line ends are trimmed before the line is built.
 */
#include "platform/message/LibraryLog.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace platform {

bool LibraryLogEnabled() {
  const char* value = std::getenv("QUILLOT_LOG");
  return value != nullptr && std::strcmp(value, "1") == 0;
}

void LogLibraryMessage(std::string_view library, std::string_view text) {
  if (!LibraryLogEnabled()) return;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  std::string line = "quillot: ";
  line.append(library);
  line += ": ";
  line.append(text);
  line += '\n';
  // One write per line, so that lines from several threads do not mix.
  std::size_t done = 0;
  while (done < line.size()) {
    const ssize_t n = write(STDERR_FILENO, line.data() + done, line.size() - done);
    // A failed or empty write drops the rest of the line.
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace platform
