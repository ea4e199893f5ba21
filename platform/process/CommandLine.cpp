/*
 * Converts between command-line text and argument lists by the Windows quoting rules.
 * SplitCommandLine scans with two flags, an open quoted part and a started argument;
 * QuoteCommandLineArgument produces text that SplitCommandLine splits back into one unchanged
 * argument.
 */
#include "platform/process/CommandLine.h"

namespace platform {

std::vector<std::string> SplitCommandLine(std::string_view text) {
  std::vector<std::string> args;
  std::string current;
  bool inArgument = false;  // an argument has started (possibly empty, from "")
  bool quoted = false;
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '\\') {
      // A run of backslashes is counted whole, since its meaning depends on whether a quote
      // follows: 3 then a quote give one backslash and a literal quote; 2 give one backslash and
      // the quote toggles quoting.
      std::size_t count = 0;
      while (i < text.size() && text[i] == '\\') {
        ++count;
        ++i;
      }
      inArgument = true;
      if (i < text.size() && text[i] == '"') {
        current.append(count / 2, '\\');
        if (count % 2 == 1) {
          current.push_back('"');
          ++i;
        }
        // An even count leaves the quote to the branch below.
      } else {
        current.append(count, '\\');
      }
      continue;
    }
    if (c == '"') {
      inArgument = true;
      // Inside quotes, a doubled quote is literal and quoting stays open, so "a""b" gives a"b.
      if (quoted && i + 1 < text.size() && text[i + 1] == '"') {
        current.push_back('"');
        i += 2;
        continue;
      }
      quoted = !quoted;
      ++i;
      continue;
    }
    if ((c == ' ' || c == '\t') && !quoted) {
      if (inArgument) {
        args.push_back(std::move(current));
        current.clear();
        inArgument = false;
      }
      ++i;
      continue;
    }
    current.push_back(c);
    inArgument = true;
    ++i;
  }
  if (inArgument) args.push_back(std::move(current));
  return args;
}

std::string QuoteCommandLineArgument(std::string_view argument) {
  std::string out = "\"";
  std::size_t backslashes = 0;
  for (char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') {
      out.append(backslashes * 2 + 1, '\\');
      out.push_back('"');
    } else {
      out.append(backslashes, '\\');
      out.push_back(c);
    }
    backslashes = 0;
  }
  out.append(backslashes * 2, '\\');
  out.push_back('"');
  return out;
}

}  // namespace platform
