/*
 * Turns the client's command line into CliOptions. getopt_long takes the options, and the numeric
 * values are checked by ParseSeconds or ParseMilliseconds. The operands are checked next: a
 * session takes none, otherwise exactly COMMAND and DOCUMENT are needed, and the command must be a
 * name in the engine's command table. Every failure returns false with a single message in error.
 * --help returns true at once, before the other checks.
 */
#include "tools/cli/CliOptions.h"

#include <getopt.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string_view>

#include "engine/core/CommandNames.h"

namespace cli {
namespace {

// Seconds as a positive number (fractions allowed) → milliseconds.
bool ParseSeconds(const char* text, const char* option, int& milliseconds, std::string& error) {
  // strtod sets errno only on a range error such as "1e999", so it must be cleared first or an
  // earlier failure would reject a valid value.
  errno = 0;
  char* end = nullptr;
  const double seconds = std::strtod(text, &end);
  // end == text rejects an empty or non-numeric text, *end rejects a trailing "5s", and isfinite
  // rejects "inf" and "nan" (a NaN would pass both comparisons). Seven days caps the result at
  // 604800000 ms, which fits an int.
  if (errno != 0 || end == text || *end != '\0' || !std::isfinite(seconds) || seconds <= 0 ||
      seconds > 86400.0 * 7) {
    error = std::string(option) + " needs a positive number of seconds, not '" + text + "'";
    return false;
  }
  // Rounding up keeps any positive value above 0 ms, for example "0.0001" gives 1 ms.
  milliseconds = static_cast<int>(std::ceil(seconds * 1000.0));
  return true;
}

bool ParseMilliseconds(const char* text, const char* option, int& milliseconds,
                       std::string& error) {
  errno = 0;
  char* end = nullptr;
  // Zero is allowed and means no pause, while "-1" and "10ms" are rejected.
  const long value = std::strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || value < 0 || value > 60000) {
    error = std::string(option) + " needs milliseconds between 0 and 60000, not '" + text + "'";
    return false;
  }
  milliseconds = static_cast<int>(value);
  return true;
}

}  // namespace

std::string UnknownCommandError(const std::string& command) {
  // An empty result means the name is known; ParseOptions relies on that.
  if (commandnames::IsCommand(command)) return {};
  std::string error = "unknown command '" + command + "' (the engine would not answer); commands:";
  for (const commandnames::Command& known : commandnames::kCommands) {
    error += ' ';
    error += known.name;
  }
  return error;
}

const char* UsageText() {
  return "usage: quillot-cli [options] COMMAND DOCUMENT\n"
         "       quillot-cli [options] --session FILE\n"
         "\n"
         "Sends one request to renderhost and prints the decoded reply as JSON.\n"
         "DOCUMENT is JSON text, @FILE for a file's contents, or - for standard input.\n"
         "The job commands CreatePrintSettingList and PrintPage are followed by\n"
         "progress polls until the job reports 100; the final poll is printed and\n"
         "Ctrl-C asks the job to cancel.\n"
         "\n"
         "options:\n"
         "  --engine PATH     renderhost to run (else $QUILLOT_RENDERHOST, else the\n"
         "                    one beside this program or in its build tree)\n"
         "  --session FILE    run the lines 'COMMAND DOCUMENT' of FILE (- = standard\n"
         "                    input) against one engine and print every reply; blank\n"
         "                    lines and lines starting with # are skipped; a job\n"
         "                    command there is only started: poll it with lines of\n"
         "                    its progress command\n"
         "  --timeout SEC     wait at most SEC seconds for each reply (default 60)\n"
         "  --stall SEC       give a job up when its progress stays unchanged for\n"
         "                    SEC seconds (default 300)\n"
         "  --interval MS     pause between progress polls (default 200)\n"
         "  -h, --help        show this text\n"
         "\n"
         "A reply whose RESULT_KEY is not 0 is printed as it came; standard error then\n"
         "shows the code in hex with its name and the lines the engine logged for\n"
         "the request (it runs with QUILLOT_LOG=1; set QUILLOT_LOG=1 yourself to see\n"
         "all of its lines as they come).\n"
         "\n"
         "exit status: 0 when RESULT_KEY is 0, 1 for any other result, 2 for usage\n"
         "errors (an unknown COMMAND among them) or when no reply came, 3 when a job\n"
         "ended after Ctrl-C asked it to cancel\n";
}

bool ParseOptions(int argc, char** argv, CliOptions& options, std::string& error) {
  // Codes from 1000 up cannot clash with the characters getopt returns ('h', '?', ':').
  enum { kEngine = 1000, kSession, kTimeout, kStall, kInterval };
  static const option longOptions[] = {
      {"engine", required_argument, nullptr, kEngine},
      {"session", required_argument, nullptr, kSession},
      {"timeout", required_argument, nullptr, kTimeout},
      {"stall", required_argument, nullptr, kStall},
      {"interval", required_argument, nullptr, kInterval},
      {"help", no_argument, nullptr, 'h'},
      {nullptr, 0, nullptr, 0},
  };
  // With opterr at 0, getopt prints nothing, and the leading ':' makes a missing value return ':'
  // rather than '?', so each case has its own message.
  opterr = 0;
  optind = 0;  // full re-initialisation, so the parser can run more than once
  for (;;) {
    // GNU getopt_long permutes argv, so options after the operands are still taken; for example,
    // "ProgressForPrintPage {} --timeout" reaches the ':' case.
    const int c = getopt_long(argc, argv, ":h", longOptions, nullptr);
    if (c == -1) break;
    switch (c) {
      case kEngine:
        options.enginePath = optarg;
        if (options.enginePath.empty()) {
          error = "--engine needs a path";
          return false;
        }
        break;
      case kSession:
        options.sessionFile = optarg;
        if (options.sessionFile.empty()) {
          error = "--session needs a file";
          return false;
        }
        break;
      case kTimeout:
        if (!ParseSeconds(optarg, "--timeout", options.timeoutMs, error)) return false;
        break;
      case kStall:
        if (!ParseSeconds(optarg, "--stall", options.stallMs, error)) return false;
        break;
      case kInterval:
        if (!ParseMilliseconds(optarg, "--interval", options.intervalMs, error)) return false;
        break;
      case 'h': options.help = true; return true;
      // After an error the offending option is the last element getopt took.
      case ':': error = std::string("option ") + argv[optind - 1] + " needs a value"; return false;
      default: error = std::string("unknown option ") + argv[optind - 1]; return false;
    }
  }

  // After the permutation, the operands are argv[optind] up to argv[argc - 1].
  const int operands = argc - optind;
  if (!options.sessionFile.empty()) {
    if (operands != 0) {
      error = "--session takes no COMMAND or DOCUMENT";
      return false;
    }
    return true;
  }
  if (operands == 0) {
    error = "missing COMMAND and DOCUMENT";
    return false;
  }
  if (operands == 1) {
    error = "missing DOCUMENT after " + std::string(argv[optind]) + " (use '{}' for an empty one)";
    return false;
  }
  if (operands > 2) {
    error = "too many arguments (a DOCUMENT with spaces must be quoted)";
    return false;
  }
  options.command = argv[optind];
  options.documentArgument = argv[optind + 1];
  if (options.command.empty()) {
    error = "the COMMAND is empty";
    return false;
  }
  // For example, "Progress,ForPrintPage" stops here before the table lookup.
  for (char ch : options.command) {
    if (ch == ',' || ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r') {
      error = "the COMMAND must not contain a comma or white space";
      return false;
    }
  }
  // The message doubles as the result: an unknown command returns false with its list of known
  // names.
  error = UnknownCommandError(options.command);
  return error.empty();
}

}  // namespace cli
