#include "engine/core/IPublicFunction.h"

#include <exception>
#include <new>
#include <nlohmann/json.hpp>
#include <string_view>

#include "engine/core/ErrorDetail.h"
#include "engine/core/JsonKeys.h"
#include "engine/core/ProgressRecord.h"
#include "engine/core/ReplyProtocol.h"

IPublicFunction::IPublicFunction(std::string name, CommandCallback callback)
    : name_(std::move(name)), callback_(callback) {}

IPublicFunction::~IPublicFunction() = default;

namespace {

// Says in the log which command an exception ended and why. Called from
// handlers, so it must not throw itself: without memory for the line the
// log stays silent.
void LogEscaped(const std::string& command, std::string_view what) noexcept {
  try {
    std::string reason = command;
    reason += " ended by an exception: ";
    reason.append(what);
    LogErrorReason(0, reason);
  } catch (const std::bad_alloc&) {
  }
}

// A job that an exception ended did not reach its own end: its poll would
// never see it finished. It fails with the general failure code (unless it
// raised one of its own first) and is marked finished.
void EndJobAfterException() noexcept {
  RaiseErrorDetail(ErrorCode::kJobStartFailed);
  try {
    ProgressRecord::Instance()->Finish();
  } catch (const std::bad_alloc&) {
    // No record to finish: a poll then answers that there is none.
  }
}

}  // namespace

// Run and RunDocument are the command boundary: every failure below them
// that is not reported through a result (running out of memory, an
// exception of a library) ends here, as a failed command, and nothing
// reaches the request loop or the job thread.
int32_t IPublicFunction::Run(std::vector<std::string>& fields) {
  JsonParameter doc;
  if (fields.size() < 2) return -1;
  int32_t result = -1;
  bool parsed = false;
  try {
    int parseResult = doc.Parse(fields[1]);
    std::string().swap(fields[1]);
    if (parseResult != 0) return parseResult;
    parsed = true;
    if (!callback_) return 0;
    result = callback_(*this, doc);
  } catch (const std::exception& e) {
    LogEscaped(name_, e.what());
    result = -1;
  } catch (...) {
    LogEscaped(name_, "not a standard exception");
    result = -1;
  }
  // A request whose document could not be read is left unanswered, whether
  // the text was bad or the memory ran out.
  if (!parsed) return -1;
  WriteResult(doc);
  return result;
}

int32_t IPublicFunction::RunDocument(const std::string& documentText) {
  if (documentText.empty()) return -1;
  try {
    JsonParameter doc;
    int parsed = doc.Parse(documentText);
    if (parsed != 0) return parsed;
    if (!callback_) return 0;
    return callback_(*this, doc);
  } catch (const std::exception& e) {
    LogEscaped(name_, e.what());
  } catch (...) {
    LogEscaped(name_, "not a standard exception");
  }
  EndJobAfterException();
  return -1;
}

void IPublicFunction::WriteResult(JsonParameter& doc) {
  try {
    doc.AddNumber(RESULT_KEY, static_cast<double>(ReadErrorDetail()));
    replyText_ = doc.Serialize();
  } catch (const std::bad_alloc&) {
    // No room for the reply text: the empty text makes WriteReply send the
    // short reply that says the reply failed.
    LogEscaped(name_, "no memory for the reply");
    replyText_.clear();
  }
  ClearErrorDetail();
  doc.Root() = nullptr;  // the text is all the reply needs now
  WriteReply(replyText_);
}
