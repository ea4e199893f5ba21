// The text of the engine's standard input and output: requests are a command
// name, a comma and the form-encoded document; replies are percent-encoded
// byte by byte.
#pragma once

#include <string>
#include <string_view>

namespace cli {

// Form-encodes text as the front end does: letters, digits and "-_.*" stay,
// a space becomes '+', every other byte becomes %XY (upper-case hex).
std::string FormEncode(std::string_view text);

// "command,<form-encoded document>" followed by a line feed.
std::string EncodeRequest(std::string_view command, std::string_view documentText);

// Percent-decodes a reply line (a trailing carriage return is ignored).
// False when a '%' is not followed by two hexadecimal digits.
bool PercentDecode(std::string_view line, std::string& out);

}  // namespace cli
