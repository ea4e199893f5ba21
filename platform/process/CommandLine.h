// Windows-style command-line text <-> argument vectors.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Splits a parameter string into arguments by the Windows command-line rules:
// spaces and tabs separate arguments outside double quotes; "a b" is one
// argument; "" is an empty argument; 2n backslashes before a quote give n
// backslashes and the quote opens or closes a quoted part; 2n+1 backslashes
// before a quote give n backslashes and a literal quote; other backslashes are
// literal; inside a quoted part, "" gives a literal quote.
std::vector<std::string> SplitCommandLine(std::string_view text);

// Quotes one argument so that SplitCommandLine gives it back unchanged.
std::string QuoteCommandLineArgument(std::string_view argument);

}  // namespace platform
