// Command-line options of quillot-cli.
#pragma once

#include <string>

namespace cli {

// Exit statuses.
inline constexpr int kExitOk = 0;         // the reply's RESULT_KEY is 0
inline constexpr int kExitFailed = 1;     // a reply with another RESULT_KEY (or none)
inline constexpr int kExitNoReply = 2;    // usage error, or no usable reply
inline constexpr int kExitCancelled = 3;  // a job ended after Ctrl-C asked it to cancel

// A message naming the command when the engine does not know it (it would
// answer nothing); empty for one of its commands.
std::string UnknownCommandError(const std::string& command);

struct CliOptions {
  std::string enginePath;        // --engine
  std::string sessionFile;       // --session ("-" = standard input)
  std::string command;           // first operand
  std::string documentArgument;  // second operand: JSON text, @FILE or -
  int timeoutMs = 60000;         // --timeout: wait for each reply
  int stallMs = 300000;          // --stall: give up a job whose progress stays still
  int intervalMs = 200;          // --interval: pause between progress polls
  bool help = false;
};

// Parses argv. False with a message on a usage error.
bool ParseOptions(int argc, char** argv, CliOptions& options, std::string& error);

const char* UsageText();

}  // namespace cli
