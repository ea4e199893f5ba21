// Driverless printers that misbehave: one that does not answer, absurd
// attribute sets, one that refuses Validate-Job, one that runs out of
// paper and one that goes away mid-job. Each gives its code, leaves no job
// at the printer, and the engine answers the next request.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>

#include <filesystem>

#include "tests/driverless/DriverlessSession.h"

namespace {

using drivertest::DriverlessSession;
using drivertest::Route;
using drivertest::TestPrinter;
using nlohmann::json;

// Shorthand for the static TestPrinter::DefaultConfWith. Each use passes an attribute name and the
// ATTR text to use for it.
constexpr auto ConfWith = &TestPrinter::DefaultConfWith;

// Builds one media-col-database line of count entries, all 15000 high, with widths 10000+i and the
// same margin on all four sides. For example, Sizes(3, 8000) gives widths 10000 to 10002 with left
// plus right margins of 16000, wider than the page.
std::string Sizes(int count, int margin) {
  std::string out = "ATTR collection media-col-database ";
  for (int i = 0; i < count; ++i) {
    if (i) out += ",";
    out += "{MEMBER collection media-size {MEMBER integer x-dimension " +
           std::to_string(10000 + i) +
           " MEMBER integer y-dimension 15000} MEMBER integer media-bottom-margin " +
           std::to_string(margin) + " MEMBER integer media-left-margin " + std::to_string(margin) +
           " MEMBER integer media-right-margin " + std::to_string(margin) +
           " MEMBER integer media-top-margin " + std::to_string(margin) + "}";
  }
  return out;
}

// The name becomes the instance's test name, and code is compared with DriverlessSession::Code
// after List.
struct ListCase {
  const char* name;
  std::string conf;
  int code;  // of the dialog's first request
};

class DriverlessAbsurd : public ::testing::TestWithParam<ListCase> {};

TEST_P(DriverlessAbsurd, PrinterIsRefusedAndTheEngineGoesOn) {
  TestPrinter printer(GetParam().conf);
  // A printer that could not be started skips the case instead of failing it.
  if (!printer.Ready()) GTEST_SKIP() << printer.Reason();
  DriverlessSession dialog(Route::kQueueUri, printer.Uri());
  dialog.List();
  EXPECT_EQ(dialog.Code(), GetParam().code);
  // The engine still answers.
  auto reply = dialog.Session().Catalog().Engine().Call("ImageTypes", "{}");
  ASSERT_TRUE(reply.has_value());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DriverlessAbsurd,
    ::testing::Values(
        ListCase{"NoMedia", ConfWith("media-col-database", ""), 1},
        ListCase{"MarginsLargerThanThePage", ConfWith("media-col-database", Sizes(3, 8000)), 1},
        ListCase{"ThousandsOfSizes", ConfWith("media-col-database", Sizes(3000, 300)), 1},
        ListCase{"NoRasterTypeTheEngineWrites",
                 ConfWith("pwg-raster-document-type-supported",
                          "ATTR keyword pwg-raster-document-type-supported cmyk_8,black_1"),
                 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DriverlessFaults, VeryLongKeywordsAreLeftOut) {
  // The 300-character keyword is dropped, while its neighbours photographic-glossy and stationery
  // keep their order.
  const std::string longType(300, 'x');
  TestPrinter printer(ConfWith(
      "media-type-supported",
      "ATTR keyword media-type-supported photographic-glossy," + longType + ",stationery"));
  if (!printer.Ready()) GTEST_SKIP() << printer.Reason();
  DriverlessSession dialog(Route::kQueueUri, printer.Uri());
  const json set = dialog.List();
  ASSERT_FALSE(set.is_null());
  EXPECT_EQ(DriverlessSession::Names(set[JKEY_PRINTER_MEDIA_LIST]),
            (std::vector<std::string>{"Glossy Photo Paper", "Plain Paper"}));
}

// A port where nothing listens, and one that accepts and never answers.
class SilentPort {
 public:
  // Binding port 0 lets the kernel choose a free loopback port, which getsockname reads back.
  // Without listen the socket is closed, so nothing is there. With listen, connections wait in a
  // backlog of 4 that is never accepted.
  explicit SilentPort(bool listen) {
    fd_ = ::socket(AF_INET6, SOCK_STREAM, 0);
    sockaddr_in6 addr{};
    addr.sin6_family = AF_INET6;
    addr.sin6_addr = in6addr_loopback;
    socklen_t len = sizeof(addr);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin6_port);
    if (listen) {
      ::listen(fd_, 4);
    } else {
      ::close(fd_);
      // Marked closed so the destructor does not close it again.
      fd_ = -1;
    }
  }
  ~SilentPort() {
    if (fd_ >= 0) ::close(fd_);
  }
  std::string Uri() const { return "ipp://localhost:" + std::to_string(port_) + "/ipp/print"; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

TEST(DriverlessFaults, PrinterThatDoesNotAnswerIsNotListed) {
  for (bool listening : {false, true}) {
    SCOPED_TRACE(listening ? "accepts and stays silent" : "nothing listens");
    SilentPort port(listening);
    // The 300 ms timeout wins over the session's 5000, because the session only emplaces its
    // default when the key is absent.
    DriverlessSession dialog(Route::kQueueUri, port.Uri(), {}, {{"QUILLOT_IPP_TIMEOUT_MS", "300"}});
    dialog.List();
    EXPECT_EQ(dialog.Code(), 1);
    // After the failed listing, the same engine must still answer a request.
    EXPECT_TRUE(dialog.Session().Catalog().Engine().Call("ImageTypes", "{}").has_value());
  }
}

// A listed printer whose jobs fail at the printer.
class DriverlessJobFaults : public ::testing::Test {
 protected:
  // Builds the printer from conf (by default TestPrinter::DefaultConf) and then a queue-URI dialog
  // for it; call it before A4 or ExpectNoJobLeft.
  void Start(const std::string& conf = TestPrinter::DefaultConf()) {
    printer_ = std::make_unique<TestPrinter>(conf);
    if (!printer_->Ready()) GTEST_SKIP() << printer_->Reason();
    dialog_ = std::make_unique<DriverlessSession>(Route::kQueueUri, printer_->Uri());
  }
  // Settings of an A4 colour page, listed.
  json A4() {
    return dialog_->Settings({{JKEY_PRINTER_PAPER_SIZE_ID, 1}, {JKEY_PRINTER_BORDER_TYPE, 0}});
  }
  // Every job the printer knows has ended without printing.
  void ExpectNoJobLeft() {
    // Accepts only the states canceled and aborted; any other state fails with the job's id.
    for (const auto& [id, state] : printer_->JobStates())
      EXPECT_TRUE(state == "canceled" || state == "aborted") << "job " << id << " is " << state;
  }

  std::unique_ptr<TestPrinter> printer_;
  std::unique_ptr<DriverlessSession> dialog_;
};

TEST_F(DriverlessJobFaults, RefusedValidateJobFailsThePrintBeforeAnyJob) {
  // A4 is in the media database but not among the sizes the printer takes.
  Start(ConfWith("media-size-supported",
                 "ATTR collection media-size-supported {MEMBER integer x-dimension 10160 MEMBER "
                 "integer y-dimension "
                 "15240}"));
  const json set = A4();
  ASSERT_FALSE(set.is_null());
  const printtest::PrintResult result = dialog_->PrintPage(set, 3, 8);
  // Refusal gives code 0x40 before any job is created, and no engine temporary file remains.
  EXPECT_EQ(result.code, 0x40);
  EXPECT_TRUE(printer_->JobStates().empty());
  EXPECT_TRUE(dialog_->Session().EngineTemporaryFiles().empty());
}

TEST_F(DriverlessJobFaults, OutOfPaperFailsThePrintAndCancelsTheJob) {
  Start();
  const json set = A4();
  ASSERT_FALSE(set.is_null());
  // Writes media-empty into the printer's stop check file so the job fails for lack of paper.
  testsupport::WriteFile(printer_->Checks() + "/stop", "media-empty");
  const printtest::PrintResult result = dialog_->PrintPage(set, 3, 8);
  EXPECT_EQ(result.code, 0x40);
  ASSERT_FALSE(printer_->JobStates().empty());
  // Waits at most 300 × 20 ms for the lowest-numbered job to leave "processing".
  for (int i = 0; i < 300 && printer_->JobStates().begin()->second == "processing"; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ExpectNoJobLeft();
  // Removing the stop file lets the next listing and later jobs go through.
  std::filesystem::remove(printer_->Checks() + "/stop");
  // The engine goes on: the dialog lists the printer again.
  EXPECT_FALSE(dialog_->List().is_null());
}

TEST_F(DriverlessJobFaults, PrinterGoneMidJobFailsWithTheConnectionCode) {
  Start();
  const json set = A4();
  ASSERT_FALSE(set.is_null());
  // The slow check keeps the job open long enough for the printer to be stopped while it is
  // running.
  testsupport::WriteFile(printer_->Checks() + "/slow", "");
  bool stopped = false;
  // The callback never cancels, since it returns false. The stopped flag makes it stop the printer
  // only once, after the printer has a job.
  const printtest::PrintResult result = dialog_->PrintPage(set, 3, 8, [&](int, int) {
    if (!stopped && drivertest::LastJob(*printer_) > 0) {
      printer_->Stop();
      stopped = true;
    }
    return false;
  });
  EXPECT_TRUE(stopped);
  // A printer lost mid-job gives the connection code 0x2, not the 0x40 of a refused or failed job.
  EXPECT_EQ(result.code, 0x2);
  // The printer's description stays: the dialog still lists it.
  const json again = dialog_->List();
  EXPECT_EQ(dialog_->Code(), 0);
  EXPECT_FALSE(again.is_null());
}

}  // namespace
