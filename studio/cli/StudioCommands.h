// The photographer's subcommands of quillot-cli. argv[0] is the subcommand's
// own name ("print", "printers"); the result is the program's exit status.
#pragma once

namespace studio {

// Exit statuses of the subcommands.
inline constexpr int kPrintOk = 0;
inline constexpr int kPrintFailed = 1;     // refused or failed, with a message
inline constexpr int kPrintUsage = 2;      // the command line is wrong
inline constexpr int kPrintCancelled = 3;  // stopped by Ctrl-C

int RunPrintCommand(int argc, char** argv);
int RunPrintersCommand(int argc, char** argv);

}  // namespace studio
