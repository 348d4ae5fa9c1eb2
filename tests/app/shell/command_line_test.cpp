// The start-up command line: the scan of its words, the split of a name
// with blanks, and a later start handing its file to the running program.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>
#include <string>
#include <vector>

#include "app/app_test_support.h"
#include "app/shell/command_line.h"
#include "app/shell/single_instance.h"

namespace app {
namespace {

using Cmd = CommandLineInfo;

struct ScanCase {
  const char* what;
  std::vector<std::string> words;
  std::string fileName;
  Cmd::ShellCommand command;
  std::string printer, driver, port, sample;
};

TEST(CommandLine, ScanTable) {
  // Words starting with "/" here name no path of this system (the probe says no).
  const ScanCase cases[] = {
      {"no words", {}, "", Cmd::FileNew, "", "", "", ""},
      {"one name", {"a.vtd"}, "a.vtd", Cmd::FileOpen, "", "", "", ""},
      {"name split by the shell", {"D:\\My", "Files\\a.vtd"}, "D:\\My Files\\a.vtd", Cmd::FileOpen, "", "", "", ""},
      {"three words joined by single blanks", {"a", "b", "c.vtd"}, "a b c.vtd", Cmd::FileOpen, "", "", "", ""},
      {"print-to after the name",
       {"D:\\My", "Files\\a.vtd", "/pt", "HP LaserJet", "HPPCL", "LPT1:"},
       "D:\\My Files\\a.vtd",
       Cmd::FilePrintTo,
       "HP LaserJet",
       "HPPCL",
       "LPT1:",
       ""},
      {"after a switch every word stands alone", {"-p", "a.vtd", "b.vtd"}, "a.vtd", Cmd::FilePrint, "", "", "", ""},
      {"sample switch with blanks cut",
       {"/SAM=  C:\\s.vtd ", "x.vtd"},
       "x.vtd",
       Cmd::FileOpen,
       "",
       "",
       "",
       "C:\\s.vtd"},
      {"sample switch in lower case", {"-sam=r.vtd"}, "", Cmd::FileNew, "", "", "", "r.vtd"},
      {"unknown switch is ignored", {"a.vtd", "/zz"}, "a.vtd", Cmd::FileOpen, "", "", "", ""},
  };
  for (const ScanCase& c : cases) {
    const ScannedCommandLine s = ScanCommandLine(c.words, [](std::string_view) { return false; });
    EXPECT_EQ(s.info.m_strFileName, c.fileName) << c.what;
    EXPECT_EQ(s.info.m_nShellCommand, c.command) << c.what;
    EXPECT_EQ(s.info.m_strPrinterName, c.printer) << c.what;
    EXPECT_EQ(s.info.m_strDriverName, c.driver) << c.what;
    EXPECT_EQ(s.info.m_strPortName, c.port) << c.what;
    EXPECT_EQ(s.sampleFile, c.sample) << c.what;
  }
  const ScannedCommandLine embedded = ScanCommandLine({"/Embedding"}, [](std::string_view) { return false; });
  EXPECT_TRUE(embedded.info.m_bRunEmbedded);
  EXPECT_FALSE(embedded.info.m_bShowSplash);
}

TEST(CommandLine, AbsolutePathOfThisSystemIsTheDocument) {
  const auto dir = apptest::MakeTempFolder("cmdline");
  std::filesystem::create_directories(dir / "My Files");
  const auto file = dir / "My Files" / "a.vtd";
  apptest::WriteFile(file, "x\r\n");
  const std::string whole = file.string();
  // As Zentrix passes it: one word that starts with "/".
  ScannedCommandLine s = ScanCommandLine({whole});
  EXPECT_EQ(s.info.m_strFileName, whole);
  EXPECT_EQ(s.info.m_nShellCommand, Cmd::FileOpen);
  // Split by a shell at its blank: the words come back together.
  const std::size_t blank = whole.find(' ');
  s = ScanCommandLine({whole.substr(0, blank), whole.substr(blank + 1)});
  EXPECT_EQ(s.info.m_strFileName, whole);
  // A switch stays a switch.
  s = ScanCommandLine({whole, "/p"});
  EXPECT_EQ(s.info.m_nShellCommand, Cmd::FilePrint);
  EXPECT_EQ(s.info.m_strFileName, whole);
  std::filesystem::remove_all(dir);
}

TEST(CommandLine, SplitNameWithBlank) {
  struct Case {
    std::string name, folder, file;
  };
  const Case cases[] = {
      {"D:\\My Files\\a.vtd", "D:\\My Files", "a.vtd"},
      {"D:\\dir\\a.vtd", "", "D:\\dir\\a.vtd"},                          // no blank
      {"C:\\a b.vtd", "", "C:\\a b.vtd"},                                // the "\" follows ":"
      {"\\a b.vtd", "", "\\a b.vtd"},                                    // the "\" is the first character
      {"a b.vtd", "", "a b.vtd"},                                        // no "\"
      {"D:\\My Files\\\x95\x5Cx.vtd", "D:\\My Files", "\x95\x5Cx.vtd"},  // a "\" inside a character is no "\"
  };
  for (const Case& c : cases) {
    const SplitFileName s = SplitNameWithBlank(c.name);
    EXPECT_EQ(s.folder, c.folder) << c.name;
    EXPECT_EQ(s.name, c.file) << c.name;
  }
}

// Runs the program until it ends, serving the socket meanwhile.
int RunProgram(QProcess& process, int timeoutMs) {
  QEventLoop loop;
  QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
  QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
  if (process.state() != QProcess::NotRunning) loop.exec();
  if (process.state() != QProcess::NotRunning) {
    process.kill();
    process.waitForFinished();
    return -1;
  }
  return process.exitCode();
}

TEST(SingleInstance, SecondStartHandsOverItsDocumentAndEnds) {
  efadtest::EnsureQtApp();
  const auto runtime = apptest::MakeTempFolder("runtime");
  const auto docFolder = apptest::MakeTempFolder("handoff");
  const auto doc = docFolder / "路基 表.VTD";
  apptest::WriteFile(doc, "x\r\n");

  // This test is the running program.
  SingleInstance running(runtime / "efad2000");
  ASSERT_TRUE(running.Acquire());
  std::vector<std::string> received;
  running.onOpenFile = [&](const std::string& path) {
    received.push_back(path);
    return kOpenFileAnswer;
  };

  QProcess second;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime.string()));
  env.insert("QT_QPA_PLATFORM", "offscreen");
  second.setProcessEnvironment(env);
  second.setWorkingDirectory(QString::fromStdString(docFolder.string()));
  second.start(QString::fromUtf8(EFAD2000_PROGRAM), {QString::fromUtf8("路基 表.VTD")});
  ASSERT_TRUE(second.waitForStarted());
  EXPECT_EQ(RunProgram(second, 20000), 0);
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0], doc.string()) << "the name is made absolute in the folder it was started in";

  // A second start without a file ends too.
  received.clear();
  running.onOpenFile = [&](const std::string& path) {
    received.push_back(path);
    return 0u;
  };
  second.start(QString::fromUtf8(EFAD2000_PROGRAM), {});
  ASSERT_TRUE(second.waitForStarted());
  EXPECT_EQ(RunProgram(second, 20000), 0);
  EXPECT_TRUE(received.empty());

  std::filesystem::remove_all(docFolder);
  std::filesystem::remove_all(runtime);
}

TEST(SingleInstance, LockOfTheRunningProgramKeepsOthersOut) {
  efadtest::EnsureQtApp();
  const auto folder = apptest::MakeTempFolder("lock");
  {
    SingleInstance first(folder);
    ASSERT_TRUE(first.Acquire());
    SingleInstance second(folder);
    EXPECT_FALSE(second.Acquire());
  }
  SingleInstance third(folder);
  EXPECT_TRUE(third.Acquire()) << "the lock goes with the program that held it";
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace app
