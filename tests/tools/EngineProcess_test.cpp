// The client library's engine process, as the client, the tests and the
// benchmarks use it: the environment it passes on and waiting for the end.
#include "tools/cli/EngineProcess.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/TestSupport.h"
#include "tools/cli/RequestExchange.h"

using testsupport::ScopedEnv;

namespace {

// The NAME=value entries of a running process's environment.
std::vector<std::string> EnvironmentOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> entries;
  size_t start = 0;
  for (size_t end = text.find('\0'); end != std::string::npos; end = text.find('\0', start)) {
    entries.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return entries;
}

TEST(EngineProcess, ExtraEnvironmentReplacesTheClientsValue) {
  ScopedEnv kept("QUILLOT_TEST_KEPT", "kept");
  ScopedEnv replaced("QUILLOT_TEST_REPLACED", "old");
  std::string error;
  auto engine =
      cli::EngineProcess::Start(QUILLOT_RENDERHOST_PATH, error,
                                {{"QUILLOT_TEST_REPLACED", "new"}, {"QUILLOT_TEST_ADDED", "a=b"}});
  ASSERT_TRUE(engine) << error;
  // The kernel shows the new program's environment once its start-up has
  // got that far; read until it is there (bounded).
  std::vector<std::string> env;
  for (int i = 0; i < 500 && env.empty(); ++i) {
    env = EnvironmentOf(engine->Pid());
    if (env.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  auto count = [&env](const std::string& entry) {
    return std::count(env.begin(), env.end(), entry);
  };
  EXPECT_EQ(count("QUILLOT_TEST_KEPT=kept"), 1);
  EXPECT_EQ(count("QUILLOT_TEST_REPLACED=new"), 1);
  EXPECT_EQ(count("QUILLOT_TEST_REPLACED=old"), 0);
  EXPECT_EQ(count("QUILLOT_TEST_ADDED=a=b"), 1);
  EXPECT_EQ(engine->Finish(30000), 0);
}

// Wait leaves an engine that is still finishing its job running; a later
// Wait without limit gets its exit status, and nothing was terminated.
TEST(EngineProcess, WaitTimesOutWithoutEndingTheEngine) {
  std::string error;
  auto engine = cli::EngineProcess::Start(QUILLOT_JOBHOST_PATH, error);
  ASSERT_TRUE(engine) << error;
  const cli::Reply start =
      cli::Exchange(*engine, "PrintPage", R"({"STEPS":100,"STEP_MS":10})", 30000);
  ASSERT_EQ(start.status, cli::ReplyStatus::kOk);
  ASSERT_EQ(cli::ResultCode(start.document), 0);
  EXPECT_EQ(engine->Wait(0), -1);
  EXPECT_EQ(engine->Wait(-1), 0);
  EXPECT_FALSE(engine->TerminatedByClient());
  EXPECT_EQ(engine->TerminatingSignal(), 0);
  EXPECT_EQ(engine->Finish(0), 0);  // already reaped: the same status
}

// With its standard error captured, an engine that writes far more than a
// pipe holds before it replies is not held up, and its lines are handed
// over once each, the oldest left out beyond the limit.
TEST(EngineProcess, CapturedErrorLinesNeverHoldUpTheEngine) {
  testsupport::TempDir dir;
  const std::string script = dir.file("chatty.sh");
  testsupport::WriteFile(script,
                         "#!/bin/sh\n"
                         "read line\n"
                         "i=0; while [ $i -lt 3000 ]; do\n"
                         "  echo \"line $i of a long and chatty warning from the engine\" >&2\n"
                         "  i=$((i+1)); done\n"
                         "echo '%7B%7D'\n"
                         "printf 'unfinished' >&2\n"
                         "read line\n");
  ASSERT_EQ(chmod(script.c_str(), 0755), 0);
  std::string error;
  auto engine = cli::EngineProcess::Start(script, error, {}, /*captureErrors=*/true);
  ASSERT_TRUE(engine) << error;
  const cli::Reply reply = cli::Exchange(*engine, "ImageTypes", "{}", 30000);
  ASSERT_EQ(reply.status, cli::ReplyStatus::kOk);
  engine->Finish(30000);
  const std::vector<std::string> lines = engine->TakeErrorLines();
  ASSERT_EQ(lines.size(), cli::EngineProcess::kMaxErrorLines + 2);
  EXPECT_EQ(lines.front(), "(2000 earlier lines left out)");
  EXPECT_EQ(lines[1], "line 2000 of a long and chatty warning from the engine");
  EXPECT_EQ(lines.back(), "unfinished");
  EXPECT_TRUE(engine->TakeErrorLines().empty());
}

}  // namespace
