// User-facing messages of the host plug-ins. Without a desktop message box,
// a message is written to standard error as one block:
//   "Quillot error: <text>\n", "Quillot warning: <text>\n" or "Quillot: <text>\n".
// A host or test may install its own handler instead.
#pragma once

#include <functional>
#include <string>

namespace platform {

enum class MessageSeverity { kError, kWarning, kInformation };

using MessageHandler = std::function<void(MessageSeverity, const std::string&)>;

void ShowMessage(MessageSeverity severity, const std::string& text);

// Replaces the handler (an empty handler restores standard error) and
// returns the previous one.
MessageHandler SetMessageHandler(MessageHandler handler);

}  // namespace platform
