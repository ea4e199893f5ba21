// The readable JSON document a person or script gives the client.
#pragma once

#include <string>

namespace cli {

// Turns a document argument into the compact text that is sent: the argument
// itself, "@FILE" for the contents of FILE (a relative FILE is taken relative
// to baseFolder when that is not empty), or "-" for standard input when
// allowStdin. The text must be a JSON object or array. False with a message
// otherwise.
bool LoadDocument(const std::string& argument, const std::string& baseFolder, bool allowStdin,
                  std::string& compact, std::string& error);

// Validates JSON text and serialises it compactly (UTF-8 kept as it is).
bool CompactDocument(const std::string& text, std::string& compact, std::string& error);

}  // namespace cli
