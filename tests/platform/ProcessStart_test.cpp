/*
 * Runs the recorder program through the process-start functions and compares the arguments it
 * recorded with the ones sent. The fixture gives each test a fresh temporary folder and points the
 * recorder's output variable at a file in it. Shell metacharacters must arrive as plain text: a
 * sentinel file that a shell would have created must not exist. Exit codes, starts without
 * waiting, handing documents to xdg-open, where a child's output goes, and executable detection
 * are also checked.
 */
#include "platform/process/ProcessStart.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/platform/RecorderSupport.h"
#include "tests/support/TestSupport.h"

using testsupport::ReadRecordedArgs;
using testsupport::ScopedEnv;
using testsupport::TempDir;
using testsupport::WaitForFile;
using Args = std::vector<std::string>;

namespace {

const std::string kRecorder = QUILLOT_ARGV_RECORDER;

class ProcessStartTest : public ::testing::Test {
 protected:
  TempDir dir_;
  // Members initialise in declaration order, so dir_ exists before record_ uses it, and record_
  // exists before recordEnv_ uses it.
  std::string record_ = dir_.file("args");
  ScopedEnv recordEnv_{"QUILLOT_RECORD_FILE", record_};
};

TEST_F(ProcessStartTest, SpawnPassesVectorArgumentsAsData) {
  const std::string sentinel = dir_.file("pwned");
  // The empty string is one of the arguments and must arrive as an empty argument, not be dropped.
  const Args args = {"Studio \"A\"; rm -rf ~", "$(touch " + sentinel + ")", "", "a b", "`id`", "*"};
  const pid_t pid = platform::Spawn(kRecorder, args);
  ASSERT_GT(pid, 0);
  EXPECT_EQ(platform::WaitForExit(pid), 0);
  EXPECT_EQ(ReadRecordedArgs(record_), args);
  EXPECT_FALSE(testsupport::PathExists(sentinel));
}

TEST_F(ProcessStartTest, RunAndWaitSplitsParametersWithoutAShell) {
  const std::string sentinel = dir_.file("pwned");
  // Spaces separate arguments, double quotes group text, and \" inside quotes gives a literal
  // quote. So the quoted run becomes one argument, and the bare ";" becomes an argument of its
  // own.
  const std::string params =
      "-p \"Studio \\\"A\\\"; touch " + sentinel + "\" -download -t dark ; touch " + sentinel;
  EXPECT_EQ(platform::RunAndWait(kRecorder, params), 0);
  EXPECT_EQ(ReadRecordedArgs(record_), (Args{"-p", "Studio \"A\"; touch " + sentinel, "-download",
                                             "-t", "dark", ";", "touch", sentinel}));
  EXPECT_FALSE(testsupport::PathExists(sentinel));
}

TEST_F(ProcessStartTest, RunAndWaitReturnsExitCodeOrMinusOne) {
  {
    ScopedEnv exitCode("QUILLOT_RECORD_EXIT", "7");
    EXPECT_EQ(platform::RunAndWait(kRecorder, "x"), 7);
  }
  // A missing program or an empty path gives -1 instead of an exit code.
  EXPECT_EQ(platform::RunAndWait(dir_.file("missing-program"), ""), -1);
  EXPECT_EQ(platform::RunAndWait("", ""), -1);
  EXPECT_EQ(platform::ShellOpen(dir_.file("missing-program"), ""), -1);
}

TEST_F(ProcessStartTest, ShellOpenStartsWithoutWaiting) {
  // ShellOpen returns 0 once the program has started, without waiting for it, so WaitForFile polls
  // until the record appears.
  EXPECT_EQ(
      platform::ShellOpen(kRecorder, "\"C:\\Users\\A B\\Quillot ExportsFolder\" -CorvanePsPlugIn"),
      0);
  ASSERT_TRUE(WaitForFile(record_));
  EXPECT_EQ(ReadRecordedArgs(record_),
            (Args{"C:\\Users\\A B\\Quillot ExportsFolder", "-CorvanePsPlugIn"}));
}

TEST_F(ProcessStartTest, DocumentsGoToTheDesktopOpenerAsOneArgument) {
  // A fake xdg-open first in PATH stands for the desktop's opener.
  const std::string bin = dir_.file("bin");
  ASSERT_EQ(mkdir(bin.c_str(), 0755), 0);
  // With PATH set to bin alone, this link is the only xdg-open that can be found.
  ASSERT_EQ(symlink(kRecorder.c_str(), (bin + "/xdg-open").c_str()), 0);
  ScopedEnv path("PATH", bin);
  const std::string document = dir_.file("Ünïcode photo; rm -rf ~.jpg");
  testsupport::WriteFile(document, "x");
  // The document goes to xdg-open as its only argument, and the parameter text is dropped.
  EXPECT_EQ(platform::RunAndWait(document, "ignored params"), 0);
  EXPECT_EQ(ReadRecordedArgs(record_), Args{document});
}

TEST_F(ProcessStartTest, ChildrenNeverWriteIntoOurStandardOutput) {
  // Standard output may carry the engine's reply lines; a child's output goes
  // to standard error instead.
  const std::string out = dir_.file("stdout");
  const std::string err = dir_.file("stderr");
  std::fflush(stdout);
  const int savedOut = dup(STDOUT_FILENO);
  const int savedErr = dup(STDERR_FILENO);
  const int outFd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const int errFd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(outFd, 0);
  ASSERT_GE(errFd, 0);
  dup2(outFd, STDOUT_FILENO);
  dup2(errFd, STDERR_FILENO);
  close(outFd);
  close(errFd);
  // echo writes its line to the stderr capture file, leaving the stdout file empty.
  const int code = platform::RunAndWait("echo", "not-a-reply-line");
  dup2(savedOut, STDOUT_FILENO);
  dup2(savedErr, STDERR_FILENO);
  close(savedOut);
  close(savedErr);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(testsupport::ReadFile(out), "");
  EXPECT_EQ(testsupport::ReadFile(err), "not-a-reply-line\n");
}

TEST_F(ProcessStartTest, ExecutableProgramDetection) {
  const std::string plain = dir_.file("plain.txt");
  testsupport::WriteFile(plain, "x");
  EXPECT_TRUE(platform::IsExecutableProgram(kRecorder));
  // A bare name is looked up in PATH.
  EXPECT_TRUE(platform::IsExecutableProgram("sh"));  // found in PATH
  EXPECT_FALSE(platform::IsExecutableProgram(plain));
  EXPECT_FALSE(platform::IsExecutableProgram(dir_.path()));
  EXPECT_FALSE(platform::IsExecutableProgram("no-such-program-quillot"));
}

}  // namespace
