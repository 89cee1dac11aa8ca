// Print jobs against the private CUPS scheduler the test command starts
// (scripts/cups-test-server.sh): a queue that takes the job gets its pages,
// and a queue that rejects jobs or is stopped raises the printer error naming
// the printer and the reason, before anything is sent. The print system is
// chosen by CUPS_SERVER as a process starts, so the cases run in a child
// process of this program pointed at the private scheduler.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>

#include <cstdlib>
#include <string>

#include "platform/graphics/Canvas.h"
#include "platform/graphics/Printer.h"
#include "platform/rtl/Exceptions.h"
#include "tests/platform/graphics/ImageOracle.h"
#include "tests/support/EventLoopWait.h"
#include "tests/support/Oracles.h"

namespace {

const char* kChildFlag = "SK_PRINTER_CUPS_CHILD";

/// Runs the named test again in a child process that prints to the private
/// scheduler; true when this is the child and the test goes on here.
bool InCupsChild(const char* test) {
  if (std::getenv(kChildFlag) != nullptr) return true;
  const char* server = std::getenv("SK_TEST_CUPS_SERVER");
  if (server == nullptr || *server == 0) {
    const char* required = std::getenv("SK_REQUIRE_CUPS");
    if ((required != nullptr && std::string(required) == "1") || sktest::OraclesRequired())
      ADD_FAILURE() << "SK_TEST_CUPS_SERVER is not set: scripts/test.sh starts the private CUPS "
                       "scheduler (scripts/cups-test-server.sh, package cups-daemon)";
    else
      [] { GTEST_SKIP() << "no private CUPS scheduler (SK_TEST_CUPS_SERVER)"; }();
    return false;
  }
  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("CUPS_SERVER", server);
  env.insert(kChildFlag, "1");
  child.setProcessEnvironment(env);
  child.setProcessChannelMode(QProcess::MergedChannels);
  child.start(QCoreApplication::applicationFilePath(),
              {QString("--gtest_filter=PrinterCups.") + test});
  EXPECT_TRUE(child.waitForFinished(120000));
  const std::string out = child.readAll().toStdString();
  EXPECT_EQ(child.exitCode(), 0) << out;
  EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
  return false;
}

int IndexOf(TPrinter& p, const std::string& name) {
  for (std::size_t i = 0; i < p.Printers().size(); ++i)
    if (p.Printers()[i] == name) return int(i);
  return -1;
}

void PrintTwoPages(TPrinter& p, const std::string& queue) {
  const int index = IndexOf(p, queue);
  ASSERT_GE(index, 0) << queue;
  p.SetPrinterIndex(index);
  ASSERT_TRUE(p.SystemPrinterChosen());
  p.SetTitle("Roads");
  p.BeginDoc();
  p.Canvas()->TextOut(100, 100, "first page");
  p.NewPage();
  p.Canvas()->TextOut(100, 100, "second page");
  p.EndDoc();
}

} // namespace

TEST(PrinterCups, AnAcceptingQueueGetsTheJob) {
  if (!InCupsChild("AnAcceptingQueueGetsTheJob")) return;
  const QDir out(qEnvironmentVariable("SK_TEST_CUPS_OUT"));
  const QStringList before = out.entryList({"sk-accepting-*.pdf"}, QDir::Files);
  TPrinter p;
  PrintTwoPages(p, "sk-accepting");
  // The queue's backend writes the job once the scheduler has run it.
  QString job;
  ASSERT_TRUE(sktest::WaitUntil([&] {
    for (const QString& f : out.entryList({"sk-accepting-*.pdf"}, QDir::Files))
      if (!before.contains(f)) job = out.filePath(f);
    return !job.isEmpty();
  }));
  const QString info = QString::fromUtf8(RunTool("pdfinfo", {job}));
  EXPECT_TRUE(info.contains(QRegularExpression("Pages:\\s+2\\b"))) << info.toStdString();
}

TEST(PrinterCups, RefusingQueuesRaiseWithThePrinterAndTheReason) {
  if (!InCupsChild("RefusingQueuesRaiseWithThePrinterAndTheReason")) return;
  const struct {
    const char* Queue;
    const char* Reason;
  } cases[] = {
      {"sk-rejecting", "not accepting jobs: closed for the test"},
      {"sk-stopped", "stopped: stopped for the test"},
  };
  const QDir out(qEnvironmentVariable("SK_TEST_CUPS_OUT"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Queue);
    TPrinter p;
    std::string message;
    try {
      PrintTwoPages(p, c.Queue);
    } catch (const EPrinter& e) {
      message = e.Message();
    }
    EXPECT_NE(message.find(std::string("Cannot print to ") + c.Queue), std::string::npos) << message;
    EXPECT_NE(message.find(c.Reason), std::string::npos) << message;
    EXPECT_FALSE(p.Printing());
    EXPECT_TRUE(out.entryList({QString(c.Queue) + "-*"}, QDir::Files).isEmpty());
  }
}
