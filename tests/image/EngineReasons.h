// renderhost run as the command-line client runs it to explain failures:
// with QUILLOT_LOG=1 and its standard error captured, so that a test sees
// each request's reply code and the lines the engine logged for it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/JsonParameter.h"
#include "engine/core/ResultCodes.h"
#include "tools/cli/EngineProcess.h"
#include "tools/cli/RequestExchange.h"

namespace reasontest {

struct Answer {
  uint32_t code = 0;
  std::vector<std::string> lines;  // the engine's standard error for the request
};

class LoggingEngine {
 public:
  explicit LoggingEngine(const std::string& binary = QUILLOT_RENDERHOST_PATH) {
    std::string error;
    engine_ = cli::EngineProcess::Start(binary, error, {{"QUILLOT_LOG", "1"}},
                                        /*captureErrors=*/true);
    EXPECT_TRUE(engine_) << error;
  }

  Answer Call(const std::string& command, const JsonParameter& doc) {
    return Call(command, doc.Serialize());
  }
  // The document as text, so that it can be empty or malformed.
  Answer Call(const std::string& command, const std::string& text) {
    Answer answer;
    if (!engine_) return answer;
    engine_->TakeErrorLines();
    const cli::Reply reply = cli::Exchange(*engine_, command, text, 30000);
    EXPECT_EQ(reply.status, cli::ReplyStatus::kOk) << command;
    answer.code = static_cast<uint32_t>(cli::ResultCode(reply.document).value_or(-1));
    answer.lines = engine_->TakeErrorLines();
    return answer;
  }

 private:
  std::unique_ptr<cli::EngineProcess> engine_;
};

// Whether the engine logged the reason line for the code,
//   "quillot: error: 0x2000000 (image not decodable): ...",
// and that line holds every one of the words.
inline ::testing::AssertionResult SaysWhy(const Answer& answer, uint32_t code,
                                          const std::vector<std::string>& words) {
  std::string all;
  for (const std::string& line : answer.lines) all += "\n  " + line;
  if (answer.code != code) {
    return ::testing::AssertionFailure() << "code " << resultcodes::Describe(answer.code)
                                         << ", not " << resultcodes::Describe(code) << all;
  }
  const std::string head = "quillot: error: " + resultcodes::Describe(code) + ": ";
  for (const std::string& line : answer.lines) {
    if (line.rfind(head, 0) != 0) continue;
    bool complete = true;
    for (const std::string& word : words) complete = complete && line.find(word) != line.npos;
    if (complete) return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "no reason line naming all of the words" << all;
}

}  // namespace reasontest
