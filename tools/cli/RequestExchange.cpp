#include "tools/cli/RequestExchange.h"

#include <cstdio>

#include "tools/cli/WireFormat.h"

namespace cli {

std::string FormatSeconds(int milliseconds) {
  char text[32];
  if (milliseconds % 1000 == 0) {
    std::snprintf(text, sizeof text, "%d s", milliseconds / 1000);
  } else {
    std::snprintf(text, sizeof text, "%.1f s", milliseconds / 1000.0);
  }
  return text;
}

Reply DecodeReplyLine(const std::string& line) {
  Reply reply;
  reply.line = line;
  std::string text;
  if (!PercentDecode(line, text)) {
    reply.status = ReplyStatus::kMalformed;
    return reply;
  }
  reply.document = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  reply.status = reply.document.is_discarded() || !reply.document.is_structured()
                     ? ReplyStatus::kMalformed
                     : ReplyStatus::kOk;
  return reply;
}

ReplyStatus ExchangeLine(EngineProcess& engine, std::string_view command,
                         std::string_view documentText, int timeoutMs, std::string& line) {
  line.clear();
  if (!engine.Send(EncodeRequest(command, documentText))) return ReplyStatus::kEngineEnded;
  switch (engine.ReadLine(timeoutMs, line)) {
    case ReadStatus::kLine: return ReplyStatus::kOk;
    case ReadStatus::kTimeout: return ReplyStatus::kNoReply;
    case ReadStatus::kClosed: break;
  }
  return ReplyStatus::kEngineEnded;
}

Reply Exchange(EngineProcess& engine, std::string_view command, std::string_view documentText,
               int timeoutMs) {
  std::string line;
  const ReplyStatus status = ExchangeLine(engine, command, documentText, timeoutMs, line);
  if (status == ReplyStatus::kOk) return DecodeReplyLine(line);
  Reply reply;
  reply.status = status;
  return reply;
}

std::optional<double> ResultCode(const nlohmann::json& reply) {
  if (!reply.is_object()) return std::nullopt;
  const auto it = reply.find("RESULT_KEY");
  if (it == reply.end() || !it->is_number()) return std::nullopt;
  return it->get<double>();
}

double NumberMember(const nlohmann::json& reply, const char* name, double fallback) {
  if (!reply.is_object()) return fallback;
  const auto it = reply.find(name);
  if (it == reply.end() || !it->is_number()) return fallback;
  return it->get<double>();
}

void PrintDocument(std::ostream& out, const nlohmann::json& document) {
  out << document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
  out.flush();
}

std::string DescribeFailure(const Reply& reply, int timeoutMs) {
  switch (reply.status) {
    case ReplyStatus::kOk: return "reply received";
    case ReplyStatus::kNoReply:
      return "no reply within " + FormatSeconds(timeoutMs) +
             " (the engine answers nothing to an unknown command or a document it "
             "cannot parse)";
    case ReplyStatus::kEngineEnded: return "the engine ended without a reply";
    case ReplyStatus::kMalformed: {
      std::string shown = reply.line.substr(0, 200);
      if (reply.line.size() > 200) shown += "...";
      return "the reply is not an encoded JSON document: " + shown;
    }
  }
  return "unknown failure";
}

}  // namespace cli
