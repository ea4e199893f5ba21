#include "engine/core/IPublicFunction.h"

#include "engine/core/ErrorDetail.h"
#include "engine/core/JsonKeys.h"
#include "engine/core/ReplyProtocol.h"

IPublicFunction::IPublicFunction(std::string name, CommandCallback callback)
    : name_(std::move(name)), callback_(callback) {}

IPublicFunction::~IPublicFunction() = default;

int32_t IPublicFunction::Run(std::vector<std::string>& fields) {
  JsonParameter doc;
  if (fields.size() < 2) return -1;
  int parsed = doc.Parse(fields[1]);
  std::string().swap(fields[1]);
  if (parsed != 0) return parsed;
  if (!callback_) return 0;
  int32_t result = -1;
  try {
    result = callback_(*this, doc);
  } catch (...) {
    // Callbacks report failures through the error detail code; one that
    // throws anyway still gets its reply.
    result = -1;
  }
  WriteResult(doc);
  return result;
}

int32_t IPublicFunction::RunDocument(const std::string& documentText) {
  if (documentText.empty()) return -1;
  JsonParameter doc;
  int parsed = doc.Parse(documentText);
  if (parsed != 0) return parsed;
  if (!callback_) return 0;
  try {
    return callback_(*this, doc);
  } catch (...) {
    return -1;
  }
}

void IPublicFunction::WriteResult(JsonParameter& doc) {
  doc.AddNumber(RESULT_KEY, static_cast<double>(ReadErrorDetail()));
  ClearErrorDetail();
  replyText_ = doc.Serialize();
  doc = JsonParameter();  // the text is all the reply needs now
  WriteReply(replyText_);
}
