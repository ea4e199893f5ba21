// quillot-cli: talks to renderhost the way the front end does, for people
// and scripts. See UsageText() for the options.
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "studio/cli/StudioCommands.h"
#include "tools/cli/CliOptions.h"
#include "tools/cli/DocumentInput.h"
#include "tools/cli/EngineLocator.h"
#include "tools/cli/EngineProcess.h"
#include "tools/cli/FailureReport.h"
#include "tools/cli/JobRunner.h"
#include "tools/cli/RequestExchange.h"
#include "tools/cli/SessionScript.h"

namespace {

// How long a finished engine may take to exit once its input is closed (it
// first waits for a running job), and how long after a missing reply.
constexpr int kExitGraceMs = 30000;
constexpr int kExitGraceAfterNoReplyMs = 2000;

int Fail(const std::string& message, int status) {
  std::cerr << "quillot-cli: " << message << '\n';
  return status;
}

int RunSingleRequest(cli::EngineProcess& engine, const cli::CliOptions& options,
                     const std::string& document) {
  const cli::Reply reply = cli::Exchange(engine, options.command, document, options.timeoutMs);
  if (reply.status != cli::ReplyStatus::kOk) {
    return Fail(options.command + ": " + cli::DescribeFailure(reply, options.timeoutMs),
                cli::kExitNoReply);
  }
  cli::PrintDocument(std::cout, reply.document);
  const auto code = cli::ResultCode(reply.document);
  if (code && *code == 0) return cli::kExitOk;
  cli::ReportFailedReply(std::cerr, options.command, code.value_or(-1), engine);
  return cli::kExitFailed;
}

int Main(int argc, char** argv) {
  // The photographer's subcommands have their own options.
  if (argc > 1 && std::string(argv[1]) == "print")
    return studio::RunPrintCommand(argc - 1, argv + 1);
  if (argc > 1 && std::string(argv[1]) == "printers") {
    return studio::RunPrintersCommand(argc - 1, argv + 1);
  }
  cli::CliOptions options;
  std::string error;
  if (!cli::ParseOptions(argc, argv, options, error)) {
    std::cerr << "quillot-cli: " << error << "\n"
              << "usage: quillot-cli [options] COMMAND DOCUMENT | --session FILE"
                 " (--help for more)\n";
    return cli::kExitNoReply;
  }
  if (options.help) {
    std::cout << cli::UsageText();
    return cli::kExitOk;
  }

  // Everything the user gave is checked before the engine is started.
  std::vector<cli::ScriptRequest> script;
  std::string document;
  if (!options.sessionFile.empty()) {
    if (!cli::ReadSessionScript(options.sessionFile, script, error))
      return Fail(error, cli::kExitNoReply);
  } else if (!cli::LoadDocument(options.documentArgument, "", /*allowStdin=*/true, document,
                                error)) {
    return Fail(error, cli::kExitNoReply);
  }

  const std::string enginePath = cli::LocateEngine(options.enginePath, error);
  if (enginePath.empty()) return Fail(error, cli::kExitNoReply);
  // The engine runs with its log on, so that a failed request can be shown
  // with its reason; its lines reach the terminal only then. A user who set
  // QUILLOT_LOG=1 sees every line as it comes instead.
  const char* logSetting = std::getenv("QUILLOT_LOG");
  const bool userLog = logSetting != nullptr && std::strcmp(logSetting, "1") == 0;
  auto engine = cli::EngineProcess::Start(
      enginePath, error, std::map<std::string, std::string>{{"QUILLOT_LOG", "1"}}, !userLog);
  if (!engine) return Fail(error, cli::kExitNoReply);

  int status = cli::kExitOk;
  if (!options.sessionFile.empty()) {
    status = cli::RunSession(*engine, script, options.timeoutMs);
  } else if (!cli::PollCommandFor(options.command).empty()) {
    cli::JobSettings settings;
    settings.timeoutMs = options.timeoutMs;
    settings.stallMs = options.stallMs;
    settings.intervalMs = options.intervalMs;
    status = cli::RunJob(*engine, options.command, document, settings);
  } else {
    status = RunSingleRequest(*engine, options, document);
  }
  engine->Finish(status == cli::kExitNoReply ? kExitGraceAfterNoReplyMs : kExitGraceMs);
  if (engine->TerminatingSignal() != 0 && !engine->TerminatedByClient()) {
    std::cerr << "quillot-cli: renderhost ended by signal " << engine->TerminatingSignal() << '\n';
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Main(argc, argv);
  } catch (const std::exception& e) {
    std::cerr << "quillot-cli: " << e.what() << '\n';
  } catch (...) {
    std::cerr << "quillot-cli: unexpected failure\n";
  }
  return cli::kExitNoReply;
}
