// One request and its reply, decoded into a JSON document.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "tools/cli/EngineProcess.h"

namespace cli {

enum class ReplyStatus {
  kOk,           // a reply line that decodes to a JSON document
  kNoReply,      // nothing within the timeout (an unknown command gets no reply)
  kEngineEnded,  // the engine closed its output or could not be written to
  kMalformed,    // a line came but is not a percent-encoded JSON document
};

struct Reply {  // NOLINT(bugprone-exception-escape): its members move without throwing
  ReplyStatus status = ReplyStatus::kNoReply;
  nlohmann::json document;
  std::string line;  // the raw reply line, kept for error messages
};

// Sends "command,<document>" and waits up to timeoutMs for the reply line,
// which line receives undecoded. kOk when a line came; never kMalformed.
ReplyStatus ExchangeLine(EngineProcess& engine, std::string_view command,
                         std::string_view documentText, int timeoutMs, std::string& line);

// Sends "command,<document>" and waits up to timeoutMs for the reply line.
Reply Exchange(EngineProcess& engine, std::string_view command, std::string_view documentText,
               int timeoutMs);

// Decodes one reply line.
Reply DecodeReplyLine(const std::string& line);

// RESULT_KEY of a reply when it is a number.
std::optional<double> ResultCode(const nlohmann::json& reply);

// A number member of a reply, or the fallback.
double NumberMember(const nlohmann::json& reply, const char* name, double fallback);

// Pretty JSON, two-space indent, one trailing line feed.
void PrintDocument(std::ostream& out, const nlohmann::json& document);

// "5 s", "0.5 s".
std::string FormatSeconds(int milliseconds);

// A sentence for a reply that did not come or could not be read.
std::string DescribeFailure(const Reply& reply, int timeoutMs);

}  // namespace cli
