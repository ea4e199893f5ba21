// quillot-cli end to end: request encoding and reply decoding against the real
// renderhost, job polling and cancellation against jobhost, sessions, and the
// errors a person or script can make.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/support/TestSupport.h"
#include "tests/tools/CliProcess.h"

using clitest::CliResult;
using clitest::RunCli;
using nlohmann::json;
using testsupport::ReadFile;
using testsupport::ScopedEnv;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

const std::string kRenderhost = QUILLOT_RENDERHOST_PATH;
const std::string kPollFalse = R"({"JKEY_PRINTER_FUNC_CANCEL":false})";

json ParseOutput(const CliResult& result) {
  json doc = json::parse(result.out, nullptr, false);
  EXPECT_FALSE(doc.is_discarded()) << "stdout is not one JSON document:\n" << result.out;
  return doc;
}

std::string Describe(const CliResult& result) {
  return "status " + std::to_string(result.status) + "\nstdout:\n" + result.out + "\nstderr:\n" +
         result.err;
}

// A stand-in engine made of a shell script, for replies the real engine never sends.
std::string WriteFakeEngine(const TempDir& dir, const std::string& name, const std::string& body) {
  const std::string path = dir.file(name);
  WriteFile(path, "#!/bin/sh\n" + body);
  chmod(path.c_str(), 0755);
  return path;
}

bool WaitForFileText(const std::string& path, const std::string& text, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < deadline) {
    if (testsupport::PathExists(path) && ReadFile(path) == text) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

}  // namespace

// Every byte that the request encoding must protect (space, '+', ',', '%',
// quotes, backslash, control characters, multi-byte UTF-8) comes back intact
// in the engine's echo of the document, whichever way the document is given.
TEST(CliWire, AwkwardDocumentRoundTripsThroughTheEngine) {
  const json request = {
      {"JKEY_PRINTER_FUNC_CANCEL", false},
      {"PLAIN", "a b+c,d%e %41 %zz 100%"},
      {"QUOTES", "say \"hi\" \\ path\\to\tfile\nnext line"},
      {"UTF8", "Fotografía — 写真 📷"},
      {"key with spaces+plus,comma%", json::array({1.5, -2, "x,y"})},
      {"NESTED", {{"a", {{"b", "c d"}}}}},
  };
  json expected = request;
  expected["JKEY_PRINTER_PROGRESS_VALUE"] = 0;
  expected["JKEY_PRINTER_PROGRESS_MESSAGE_ID"] = 0;
  expected["RESULT_KEY"] = 0;

  TempDir dir;
  WriteFile(dir.file("doc.json"), request.dump(2));
  struct Way {
    const char* name;
    std::vector<std::string> args;
    std::string input;
  };
  const std::vector<Way> ways = {
      {"argument", {"--engine", kRenderhost, "ProgressForPrintPage", request.dump(2)}, ""},
      {"@file", {"--engine", kRenderhost, "ProgressForPrintPage", "@" + dir.file("doc.json")}, ""},
      {"stdin", {"--engine", kRenderhost, "ProgressForPrintPage", "-"}, request.dump(4)},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.name);
    const CliResult result = RunCli(way.args, way.input);
    ASSERT_EQ(result.status, 0) << Describe(result);
    EXPECT_EQ(ParseOutput(result), expected);
    // Pretty output for people: indented, one member per line.
    EXPECT_NE(result.out.find("\n  \"RESULT_KEY\": 0"), std::string::npos) << result.out;
  }
}

TEST(CliWire, ExitStatusFollowsResultKey) {
  // A poll keeps a RESULT_KEY that the request already carries.
  const CliResult result = RunCli({"--engine", kRenderhost, "ProgressForPrintPage",
                                   R"({"JKEY_PRINTER_FUNC_CANCEL":false,"RESULT_KEY":5})"});
  EXPECT_EQ(result.status, 1) << Describe(result);
  EXPECT_EQ(ParseOutput(result)["RESULT_KEY"], 5);
}

// The engine answers nothing to a name outside its table; the client knows
// the table and says so at once instead of waiting for the timeout.
TEST(CliWire, UnknownCommandIsRefusedAtOnce) {
  const CliResult result = RunCli({"--engine", kRenderhost, "NoSuchCommand", "{}"});
  EXPECT_EQ(result.status, 2) << Describe(result);
  EXPECT_TRUE(result.out.empty()) << result.out;
  EXPECT_NE(result.err.find("unknown command 'NoSuchCommand'"), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("ProgressForPrintPage"), std::string::npos) << result.err;
  // Names are compared byte for byte, as the engine does.
  EXPECT_EQ(RunCli({"--engine", kRenderhost, "imagetypes", "{}"}).status, 2);
}

// A failed request: stdout keeps the reply as the engine sent it; stderr
// names the code in hex and the engine's reason for it.
TEST(CliWire, FailedRequestShowsTheCodeByNameAndTheEnginesReason) {
  TempDir dir;
  const std::string missing = dir.file("missing.jpg");
  const json request = {{"JKEY_ORIGINAL_IMAGE_PATH", missing},
                        {"JKEY_COLOR_RAW_IMAGE_PATH", dir.file("c.raw")},
                        {"JKEY_GRAY_RAW_IMAGE_PATH", dir.file("g.raw")},
                        {"JKEY_EXIF_JSON_PATH", dir.file("e.json")},
                        {"JKEY_DST_RAW_IMAGE_PATH", dir.file("p.raw")}};
  const CliResult result = RunCli({"--engine", kRenderhost, "DecodeImage", request.dump()});
  EXPECT_EQ(result.status, 1) << Describe(result);
  EXPECT_EQ(ParseOutput(result)["RESULT_KEY"], 0x2000000);
  EXPECT_NE(result.err.find("DecodeImage: RESULT_KEY 0x2000000 (image not decodable)"),
            std::string::npos)
      << result.err;
  EXPECT_NE(result.err.find(missing + ": No such file or directory"), std::string::npos)
      << result.err;
}

// --engine wins over QUILLOT_RENDERHOST, which wins over the build-tree
// lookup beside the client.
TEST(CliWire, FindsTheEngineInOrder) {
  TempDir dir;
  const std::string marker = dir.file("marker");
  const std::string printJob = json{{"STEPS", 1}, {"MARKER", marker}}.dump();
  {
    ScopedEnv env("QUILLOT_RENDERHOST", "");
    const CliResult result = RunCli({"ProgressForPrintPage", kPollFalse});
    EXPECT_EQ(result.status, 0) << Describe(result);
  }
  {
    // Only the test engine prints; reaching it proves the variable was used.
    ScopedEnv env("QUILLOT_RENDERHOST", clitest::JobHostPath());
    const CliResult result = RunCli({"PrintPage", printJob});
    EXPECT_EQ(result.status, 0) << Describe(result);
    EXPECT_EQ(ReadFile(marker), "completed");
  }
  {
    ScopedEnv env("QUILLOT_RENDERHOST", dir.file("missing-engine"));
    const CliResult fromEnvironment = RunCli({"ProgressForPrintPage", kPollFalse});
    EXPECT_EQ(fromEnvironment.status, 2);
    EXPECT_NE(fromEnvironment.err.find(dir.file("missing-engine")), std::string::npos)
        << fromEnvironment.err;
    const CliResult overridden =
        RunCli({"--engine", kRenderhost, "ProgressForPrintPage", kPollFalse});
    EXPECT_EQ(overridden.status, 0) << Describe(overridden);
  }
}

TEST(CliUsage, MistakesExitTwoWithAMessageAndNoOutput) {
  TempDir dir;
  const std::string script = dir.file("s.txt");
  WriteFile(script, "ProgressForPrintPage {}\n");
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  const std::vector<Case> cases = {
      {{}, "missing COMMAND"},
      {{"ProgressForPrintPage"}, "missing DOCUMENT"},
      {{"ProgressForPrintPage", R"({"a":)"}, "not valid JSON"},
      {{"ProgressForPrintPage", "42"}, "object or array"},
      {{"ProgressForPrintPage", "@" + dir.file("none.json")}, "cannot read"},
      {{"ProgressForPrintPage", "{}", "extra"}, "too many"},
      {{"Progress,ForPrintPage", "{}"}, "comma"},
      {{"--bogus", "ProgressForPrintPage", "{}"}, "unknown option --bogus"},
      {{"--timeout", "soon", "ProgressForPrintPage", "{}"}, "--timeout needs"},
      {{"--timeout", "-1", "ProgressForPrintPage", "{}"}, "--timeout needs"},
      {{"ProgressForPrintPage", "{}", "--timeout"}, "needs a value"},
      {{"--session", script, "ProgressForPrintPage", "{}"}, "--session takes no"},
      {{"--session", dir.file("none.txt")}, "cannot read the session script"},
      {{"--engine", dir.file("no-engine"), "ProgressForPrintPage", "{}"}, "no-engine"},
  };
  for (const auto& c : cases) {
    std::string joined;
    for (const auto& a : c.args) joined += a + " ";
    SCOPED_TRACE(joined);
    const CliResult result = RunCli(c.args);
    EXPECT_EQ(result.status, 2);
    EXPECT_TRUE(result.out.empty()) << result.out;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
  }
  const CliResult help = RunCli({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("usage: quillot-cli"), std::string::npos);
}

// Replies the real engine never sends, and an engine that dies: the client
// says what happened and exits 2 instead of printing something made up.
TEST(CliUsage, BrokenEnginesAreReported) {
  TempDir dir;
  struct Case {
    const char* name;
    std::string body;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"bad-escape", "read line\necho '%7B%zz%7D'\nread line\n", "not an encoded JSON"},
      {"not-json", "read line\necho '%41%42'\nread line\n", "not an encoded JSON"},
      {"exits", "exit 3\n", "ended without a reply"},
      {"unterminated", "read line\nprintf '%%7B%%7D'\n", "ended without a reply"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string engine = WriteFakeEngine(dir, c.name, c.body);
    const CliResult result =
        RunCli({"--engine", engine, "--timeout", "5", "ProgressForPrintPage", kPollFalse});
    EXPECT_EQ(result.status, 2);
    EXPECT_TRUE(result.out.empty()) << result.out;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
  }
}

// Only a real signal is reported as one: the engine's documented exit status
// 255 (its last request failed) is an ordinary exit.
TEST(CliUsage, EngineEndReportsOnlyRealSignals) {
  TempDir dir;
  struct Case {
    const char* name;
    const char* body;
    bool reported;
  };
  for (const Case& c : {Case{"exit-255", "read line\necho '%7B%7D'\nread line\nexit 255\n", false},
                        Case{"killed", "read line\necho '%7B%7D'\nkill -9 $$\n", true}}) {
    SCOPED_TRACE(c.name);
    const std::string engine = WriteFakeEngine(dir, c.name, c.body);
    const CliResult result =
        RunCli({"--engine", engine, "--timeout", "5", "ProgressForPrintPage", kPollFalse});
    EXPECT_EQ(result.err.find("signal 127"), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find("ended by signal 9") != std::string::npos, c.reported) << result.err;
  }
}

class CliJob : public ::testing::Test {
 protected:
  std::vector<std::string> Args(const json& document, std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"--engine", clitest::JobHostPath(), "--interval", "10"};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back("PrintPage");
    args.push_back(document.dump());
    return args;
  }
  TempDir dir_;
  std::string marker_ = dir_.file("marker");
};

TEST_F(CliJob, PollsUntilTheJobReportsHundred) {
  const CliResult result = RunCli(Args({{"STEPS", 8}, {"MARKER", marker_}}));
  ASSERT_EQ(result.status, 0) << Describe(result);
  const json final = ParseOutput(result);  // the final poll only
  EXPECT_EQ(final["JKEY_PRINTER_PROGRESS_VALUE"], 100);
  EXPECT_EQ(final["JKEY_PRINTER_FUNC_CANCEL"], false);
  EXPECT_EQ(final["RESULT_KEY"], 0);
  EXPECT_EQ(ReadFile(marker_), "completed");
}

TEST_F(CliJob, FinalPollCarriesTheJobCode) {
  const CliResult result = RunCli(Args({{"STEPS", 2}, {"CODE", 64}}));
  EXPECT_EQ(result.status, 1) << Describe(result);
  const json final = ParseOutput(result);
  EXPECT_EQ(final["JKEY_PRINTER_PROGRESS_VALUE"], 100);
  EXPECT_EQ(final["RESULT_KEY"], 64);
}

// What the engine logs during a job reaches the terminal when the job fails
// (with the code's name), not when it succeeds; a user who set QUILLOT_LOG=1
// sees every line.
TEST_F(CliJob, TheEnginesLinesAreShownForAFailedJob) {
  struct Case {
    const char* name;
    int code;
    const char* userLog;
    bool linesShown;
  };
  for (const Case& c : {Case{"success", 0, "", false}, Case{"failure", 64, "", true},
                        Case{"success, QUILLOT_LOG=1", 0, "1", true}}) {
    SCOPED_TRACE(c.name);
    ScopedEnv log("QUILLOT_LOG", c.userLog);
    const CliResult result = RunCli(Args({{"STEPS", 2},
                                          {"CODE", c.code},
                                          {"REASON", "queue 'Studio A4' has gone"},
                                          {"LOG", "a warning on the way"}}));
    EXPECT_EQ(result.status, c.code == 0 ? 0 : 1) << Describe(result);
    EXPECT_EQ(ParseOutput(result)["RESULT_KEY"], c.code);
    EXPECT_EQ(result.err.find("a warning on the way") != std::string::npos, c.linesShown)
        << result.err;
    if (c.code != 0) {
      EXPECT_NE(result.err.find("PrintPage: RESULT_KEY 0x40 (print job failed)"), std::string::npos)
          << result.err;
      EXPECT_NE(result.err.find("0x40 (print job failed): queue 'Studio A4' has gone"),
                std::string::npos)
          << result.err;
    }
  }
}

// Ctrl-C turns every later poll into a cancellation request; the job sees it
// and finishes, and the client still prints the final poll. A cancelled job
// has an exit status of its own: its RESULT_KEY 0 does not mean it printed.
TEST_F(CliJob, InterruptCancelsTheJob) {
  clitest::CliProcess cli(Args({{"STEPS", 2000}, {"STEP_MS", 10}, {"MARKER", marker_}}));
  ASSERT_TRUE(WaitForFileText(marker_, "started", 20000));
  ASSERT_EQ(kill(cli.Pid(), SIGINT), 0);
  const CliResult result = cli.Wait();
  EXPECT_EQ(result.status, 3) << Describe(result);
  EXPECT_EQ(ReadFile(marker_), "cancelled");
  const json final = ParseOutput(result);
  EXPECT_EQ(final["JKEY_PRINTER_PROGRESS_VALUE"], 100);
  EXPECT_EQ(final["JKEY_PRINTER_FUNC_CANCEL"], true);
  EXPECT_NE(result.err.find("cancel"), std::string::npos) << result.err;
}

// A job that never touches the progress record (here: one that returns at
// once) would otherwise be polled forever.
TEST_F(CliJob, GivesUpAStalledJob) {
  const CliResult result = RunCli(Args({{"SILENT", true}}, {"--stall", "0.5"}));
  EXPECT_EQ(result.status, 2) << Describe(result);
  EXPECT_NE(result.err.find("giving up"), std::string::npos) << result.err;
}

// The real engine's print job, on an empty folder spooler: whatever its result
// code, the client must poll it to 100 and report that code.
TEST(CliJobOnRenderhost, PrintPageIsPolledToTheEnd) {
  TempDir dir;
  ScopedEnv spooler("QUILLOT_SPOOLER", "folder:" + dir.path());
  ScopedEnv registry("QUILLOT_REGISTRY", dir.file("registry.json"));
  const CliResult result =
      RunCli({"--engine", kRenderhost, "--stall", "5", "--interval", "20", "PrintPage", "{}"});
  ASSERT_NE(result.status, 2) << Describe(result);
  const json final = ParseOutput(result);
  EXPECT_EQ(final["JKEY_PRINTER_PROGRESS_VALUE"], 100);
  EXPECT_EQ(result.status, final["RESULT_KEY"] == 0 ? 0 : 1);
}

TEST(CliSession, RunsEveryLineAgainstOneEngineInOrder) {
  TempDir dir;
  WriteFile(dir.file("poll.json"), R"({"JKEY_PRINTER_FUNC_CANCEL": false, "N": 2})");
  WriteFile(dir.file("session.txt"),
            "# progress before any job\n"
            "\n"
            "ProgressForPrintPage {\"JKEY_PRINTER_FUNC_CANCEL\": false, \"N\": 1}\n"
            "CreateProfileList {\"N\": 99}\n"
            "  ProgressForPrintSettings   @poll.json  \n");
  const CliResult result =
      RunCli({"--engine", kRenderhost, "--timeout", "2", "--session", dir.file("session.txt")});
  // One request failed, so the session as a whole did not succeed.
  EXPECT_EQ(result.status, 1) << Describe(result);
  const size_t first = result.out.find("> ProgressForPrintPage {\"JKEY_PRINTER_FUNC_CANCEL\"");
  const size_t firstReply = result.out.find("\"N\": 1", first);
  const size_t failed = result.out.find("> CreateProfileList {\"N\":99}\n{");
  const size_t last = result.out.find("> ProgressForPrintSettings");
  const size_t lastReply = result.out.find("\"N\": 2", last);
  ASSERT_NE(first, std::string::npos) << result.out;
  EXPECT_LT(first, firstReply);
  EXPECT_LT(firstReply, failed);
  EXPECT_LT(failed, last);
  EXPECT_NE(lastReply, std::string::npos) << result.out;
  // The failed line, its code by name and the engine's reason.
  const size_t where = result.err.find("line 4:");
  ASSERT_NE(where, std::string::npos) << result.err;
  EXPECT_NE(result.err.find("RESULT_KEY 0x8000000 (colour profile missing or unreadable)", where),
            std::string::npos)
      << result.err;
  EXPECT_NE(result.err.find("JKEY_ICC_LIST_FILE_PATH", where), std::string::npos) << result.err;
}

TEST(CliSession, BadLineStopsTheScriptBeforeAnythingIsSent) {
  TempDir dir;
  const std::string marker = dir.file("marker");
  const std::string start = "PrintPage " + json{{"STEPS", 1}, {"MARKER", marker}}.dump() + "\n";
  for (const auto& [badLine, message] : std::vector<std::pair<std::string, std::string>>{
           {"ProgressForPrintPage {\"JKEY_PRINTER_FUNC_CANCEL\": false,}",
            "the document is not valid JSON"},
           {"ProgressForPrintJob {}", "unknown command 'ProgressForPrintJob'"}}) {
    SCOPED_TRACE(badLine);
    WriteFile(dir.file("session.txt"), start + badLine + "\n");
    const CliResult result =
        RunCli({"--engine", clitest::JobHostPath(), "--session", dir.file("session.txt")});
    EXPECT_EQ(result.status, 2) << Describe(result);
    EXPECT_TRUE(result.out.empty()) << result.out;
    EXPECT_NE(result.err.find("line 2: " + message), std::string::npos) << result.err;
    EXPECT_FALSE(testsupport::PathExists(marker));
  }
}
