/*
 * Keeps one replaceable handler behind a mutex. ShowMessage copies the handler under the lock and
 * calls it after the lock is released, so a handler may itself call SetMessageHandler or
 * ShowMessage without deadlock.
 */
#include "platform/message/MessageSink.h"

#include <unistd.h>

#include <mutex>

namespace platform {
namespace {

std::mutex& HandlerMutex() {
  static std::mutex mutex;
  return mutex;
}

MessageHandler& CurrentHandler() {
  static MessageHandler handler;
  return handler;
}

void WriteAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    // Any failed write, EINTR included, abandons the rest of the block.
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace

void ShowMessage(MessageSeverity severity, const std::string& text) {
  MessageHandler handler;
  {
    std::lock_guard<std::mutex> lock(HandlerMutex());
    handler = CurrentHandler();
  }
  if (handler) {
    handler(severity, text);
    return;
  }
  std::string block = severity == MessageSeverity::kError     ? "Quillot error: "
                      : severity == MessageSeverity::kWarning ? "Quillot warning: "
                                                              : "Quillot: ";
  block += text;
  block.push_back('\n');
  WriteAll(STDERR_FILENO, block);
}

MessageHandler SetMessageHandler(MessageHandler handler) {
  std::lock_guard<std::mutex> lock(HandlerMutex());
  // CurrentHandler() returns a reference, so the stored handler is moved out before the new one
  // takes its place.
  MessageHandler previous = std::move(CurrentHandler());
  CurrentHandler() = std::move(handler);
  return previous;
}

}  // namespace platform
