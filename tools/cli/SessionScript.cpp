#include "tools/cli/SessionScript.h"

#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

#include "tools/cli/CliOptions.h"
#include "tools/cli/DocumentInput.h"
#include "tools/cli/FailureReport.h"
#include "tools/cli/RequestExchange.h"

namespace cli {
namespace {

constexpr const char* kBlanks = " \t\r\v\f";

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

}  // namespace

bool ParseSessionScript(const std::string& text, const std::string& baseFolder,
                        std::vector<ScriptRequest>& requests, std::string& error) {
  std::istringstream lines(text);
  std::string line;
  int number = 0;
  while (std::getline(lines, line)) {
    ++number;
    const size_t first = line.find_first_not_of(kBlanks);
    if (first == std::string::npos || line[first] == '#') continue;
    const size_t commandEnd = line.find_first_of(kBlanks, first);
    ScriptRequest request;
    request.lineNumber = number;
    request.command = line.substr(
        first, commandEnd == std::string::npos ? std::string::npos : commandEnd - first);
    const size_t documentStart = commandEnd == std::string::npos
                                     ? std::string::npos
                                     : line.find_first_not_of(kBlanks, commandEnd);
    const std::string where = "line " + std::to_string(number) + ": ";
    if (request.command.find(',') != std::string::npos) {
      error = where + "the command must not contain a comma";
      return false;
    }
    const std::string unknown = UnknownCommandError(request.command);
    if (!unknown.empty()) {
      error = where + unknown;
      return false;
    }
    if (documentStart == std::string::npos) {
      error = where + "missing DOCUMENT after " + request.command + " (use '{}' for an empty one)";
      return false;
    }
    const size_t documentEnd = line.find_last_not_of(kBlanks);
    const std::string argument = line.substr(documentStart, documentEnd - documentStart + 1);
    std::string documentError;
    if (!LoadDocument(argument, baseFolder, /*allowStdin=*/false, request.document,
                      documentError)) {
      error = where + documentError;
      return false;
    }
    requests.push_back(std::move(request));
  }
  return true;
}

bool ReadSessionScript(const std::string& path, std::vector<ScriptRequest>& requests,
                       std::string& error) {
  std::string text;
  std::string baseFolder;
  if (path == "-") {
    text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
  } else {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
      error = "cannot read the session script " + path;
      return false;
    }
    std::ostringstream contents;
    contents << in.rdbuf();
    text = contents.str();
    baseFolder = FolderOf(path);
  }
  return ParseSessionScript(text, baseFolder, requests, error);
}

int RunSession(EngineProcess& engine, const std::vector<ScriptRequest>& requests, int timeoutMs) {
  int status = kExitOk;
  for (const auto& request : requests) {
    std::cout << "> " << request.command << ' ' << request.document << '\n';
    engine.TakeErrorLines();  // what the engine logged before belongs to earlier requests
    const Reply reply = Exchange(engine, request.command, request.document, timeoutMs);
    switch (reply.status) {
      case ReplyStatus::kOk: {
        PrintDocument(std::cout, reply.document);
        const auto code = ResultCode(reply.document);
        if (!code || *code != 0) {
          status = kExitFailed;
          std::cerr << "quillot-cli: line " << request.lineNumber << ":\n";
          ReportFailedReply(std::cerr, request.command, code.value_or(-1), engine);
        }
        break;
      }
      case ReplyStatus::kNoReply:
        std::cout << "no reply" << std::endl;
        std::cerr << "quillot-cli: line " << request.lineNumber << ": "
                  << DescribeFailure(reply, timeoutMs) << '\n';
        status = kExitFailed;
        break;
      case ReplyStatus::kMalformed:
        std::cout << "malformed reply" << std::endl;
        std::cerr << "quillot-cli: line " << request.lineNumber << ": "
                  << DescribeFailure(reply, timeoutMs) << '\n';
        status = kExitFailed;
        break;
      case ReplyStatus::kEngineEnded:
        std::cout << "no reply" << std::endl;
        std::cerr << "quillot-cli: line " << request.lineNumber << ": "
                  << DescribeFailure(reply, timeoutMs) << "; stopping the session\n";
        return kExitNoReply;
    }
  }
  return status;
}

}  // namespace cli
