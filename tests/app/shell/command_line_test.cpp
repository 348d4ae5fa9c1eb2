// The start-up command line: the scan of its words, the split of a name
// with blanks, and a later start handing its file to the running program.
#include <gtest/gtest.h>
#include <grp.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>
#include <QTimer>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/app_test_support.h"
#include "app/shell/command_line.h"
#include "app/shell/single_instance.h"
#include "platform/work_folder.h"
#include "support/test_support.h"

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
      {"an empty driver name is a name: the port follows it",
       {"/pt", "a.vtd", "PDF", "", "out.pdf"},
       "a.vtd",
       Cmd::FilePrintTo,
       "PDF",
       "",
       "out.pdf",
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
  const auto cache = apptest::MakeTempFolder("cache");
  const auto docFolder = apptest::MakeTempFolder("handoff");
  const auto doc = docFolder / "路基 表.VTD";
  apptest::WriteFile(doc, "x\r\n");

  // This test is the running program, in the work folder a start chooses.
  SingleInstance running(cache / "efad2000");
  ASSERT_TRUE(running.Acquire());
  std::vector<std::string> received;
  running.onOpenFile = [&](const std::string& path) {
    received.push_back(path);
    return kOpenFileAnswer;
  };

  QProcess second;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("XDG_CACHE_HOME", QString::fromStdString(cache.string()));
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
  std::filesystem::remove_all(cache);
}

// The program's own environment for a start of it: offscreen, with folders
// of the test's own.
QProcessEnvironment ProgramEnvironment(const std::filesystem::path& root) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  for (const char* name : {"XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "TMPDIR"}) {
    const auto folder = root / name;
    std::filesystem::create_directories(folder);
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
    env.insert(name, QString::fromStdString(folder.string()));
  }
  return env;
}

// One socket for one program: the start loads no network library (and
// none of what such a library brings along) for it.
TEST(SingleInstance, TheProgramLoadsNoNetworkLibrary) {
  efadtest::EnsureQtApp();
  QProcess loader;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("LD_TRACE_LOADED_OBJECTS", "1");  // the loader lists what it loads and stops
  loader.setProcessEnvironment(env);
  loader.start(QString::fromUtf8(EFAD2000_PROGRAM), {});
  ASSERT_TRUE(loader.waitForFinished(60000));
  const QString loaded = QString::fromUtf8(loader.readAllStandardOutput());
  ASSERT_TRUE(loaded.contains("libQt6Core")) << loaded.toStdString();
  for (const char* library : {"libQt6Network", "libkrb5", "libgssapi", "libproxy"})
    EXPECT_FALSE(loaded.contains(QString::fromUtf8(library))) << library;
}

// The lock goes with the program that held it, however it ended: a start
// after a program that was killed runs, and a start measured with
// EFAD2000_CLOSE_WHEN_SHOWN ends through the ordinary exit, its lock and
// socket gone.
TEST(SingleInstance, LockOfAProgramThatEndedKeepsNoStartOut) {
  efadtest::EnsureQtApp();
  const auto root = apptest::MakeTempFolder("ended");
  const QProcessEnvironment env = ProgramEnvironment(root);
  const auto folder = root / "XDG_CACHE_HOME" / "efad2000";

  QProcess killed;
  killed.setProcessEnvironment(env);
  killed.start(QString::fromUtf8(EFAD2000_PROGRAM), {});
  ASSERT_TRUE(killed.waitForStarted());
  // Once it listens it holds the lock.
  for (int i = 0; i < 6000 && !std::filesystem::exists(folder / "efad2000.socket"); ++i) QThread::msleep(10);
  ASSERT_TRUE(std::filesystem::exists(folder / "efad2000.socket"));
  {
    SingleInstance beside(folder);
    EXPECT_FALSE(beside.Acquire()) << "the running program holds the lock";
  }
  killed.kill();
  ASSERT_TRUE(killed.waitForFinished(20000));
  {
    SingleInstance after(folder);
    EXPECT_TRUE(after.Acquire()) << "a killed program's lock is no lock";
  }

  QProcess measured;
  QProcessEnvironment closing = env;
  closing.insert("EFAD2000_CLOSE_WHEN_SHOWN", "1");
  measured.setProcessEnvironment(closing);
  measured.start(QString::fromUtf8(EFAD2000_PROGRAM), {});
  ASSERT_TRUE(measured.waitForStarted());
  EXPECT_EQ(RunProgram(measured, 60000), 0);
  EXPECT_FALSE(std::filesystem::exists(folder / "efad2000.socket"));
  EXPECT_FALSE(std::filesystem::exists(folder / "EFADTEST.TMP"));
  std::filesystem::remove_all(root);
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

// The user the tests run as when they act as someone else on the machine.
constexpr uid_t kStranger = 54321;

// In a child process: becomes the stranger (only root can); false when that
// failed.
bool BecomeStranger() {
  return ::setgroups(0, nullptr) == 0 && ::setresgid(kStranger, kStranger, kStranger) == 0 &&
         ::setresuid(kStranger, kStranger, kStranger) == 0;
}

sockaddr_un SocketAddress(const std::filesystem::path& socket) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
  return address;
}

// Lets the event loop run until the child process ended; its exit status.
int WaitForChild(pid_t child) {
  int status = 0;
  for (;;) {
    const pid_t done = ::waitpid(child, &status, WNOHANG);
    if (done == child) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (done < 0) return -1;
    QEventLoop loop;
    QTimer::singleShot(10, &loop, &QEventLoop::quit);
    loop.exec();
  }
}

// Folders that are no folder of the user's alone are never used: the lock
// and the socket there could be another user's.
TEST(SingleInstance, FolderNotTheUsersOwnIsRefused) {
  efadtest::EnsureQtApp();
  const auto root = apptest::MakeTempFolder("refused");
  struct Case {
    const char* what;
    bool needsRoot;
    std::function<void(const std::filesystem::path&)> make;
  };
  const Case cases[] = {
      {"a link to a folder of the user's", false,
       [&](const std::filesystem::path& f) {
         std::filesystem::create_directory(root / "real");
         std::filesystem::create_directory_symlink(root / "real", f);
       }},
      {"a file", false, [](const std::filesystem::path& f) { apptest::WriteFile(f, "x"); }},
      {"a folder another user made, open to all", true,
       [](const std::filesystem::path& f) {
         std::filesystem::create_directory(f);
         std::filesystem::permissions(f, std::filesystem::perms::all);
         ASSERT_EQ(::chown(f.c_str(), kStranger, kStranger), 0);
       }},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.needsRoot && ::geteuid() != 0) continue;
    const auto folder = root / ("instance" + std::to_string(n++));
    c.make(folder);
    SingleInstance instance(folder);
    EXPECT_FALSE(instance.Acquire());
    EXPECT_TRUE(instance.FolderRefused());
    EXPECT_FALSE(std::filesystem::exists(folder / "efad2000.lock"));
  }
  std::filesystem::remove_all(root);
}

// The work folder, where the single instance lives, is first the user's
// own under the home: another user, however early, cannot make it first (in
// the shared temporary folder anyone could, and the program would not
// start).
TEST(SingleInstance, DefaultFolderWithoutRuntimeFolderNoOtherUserCanTake) {
  if (::geteuid() != 0) GTEST_SKIP() << "acting as another user needs root";
  efadtest::EnsureQtApp();
  const auto root = apptest::MakeTempFolder("default");
  std::filesystem::permissions(root, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                         std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                                         std::filesystem::perms::others_exec);
  const auto home = root / "home";
  const auto shared = root / "tmp";
  std::filesystem::create_directories(home);
  std::filesystem::create_directories(shared);
  std::filesystem::permissions(shared, std::filesystem::perms::all | std::filesystem::perms::sticky_bit);
  efadtest::ScopedEnv runtime("XDG_RUNTIME_DIR", nullptr);
  efadtest::ScopedEnv cache("XDG_CACHE_HOME", nullptr);
  efadtest::ScopedEnv homeEnv("HOME", home.c_str());
  efadtest::ScopedEnv tmpEnv("TMPDIR", shared.c_str());
  const std::filesystem::path folder = platform::WorkFolderNames().front();
  EXPECT_EQ(folder, home / ".cache" / "efad2000");
  // The stranger comes first and makes every folder on the way it can.
  const pid_t child = ::fork();
  if (child == 0) {
    if (!BecomeStranger()) ::_exit(90);
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    ::_exit(std::filesystem::is_directory(folder, ec) ? 1 : 0);  // 1: it made the folder
  }
  ASSERT_GT(child, 0);
  EXPECT_EQ(WaitForChild(child), 0) << "the stranger made the folder first";
  {
    SingleInstance instance(folder);
    EXPECT_TRUE(instance.Acquire());
    EXPECT_FALSE(instance.FolderRefused());
  }
  // With a cache folder named, it is there.
  {
    efadtest::ScopedEnv named("XDG_CACHE_HOME", (home / "cache").c_str());
    EXPECT_EQ(platform::WorkFolderNames().front(), home / "cache" / "efad2000");
  }
  std::filesystem::remove_all(root);
}

// Each side of the hand-off talks only to a program of its own user: a
// stranger who reaches the socket hands over nothing, and a stranger who
// listens is sent nothing.
TEST(SingleInstance, OnlyTheSameUserTakesPartInAHandOff) {
  if (::geteuid() != 0) GTEST_SKIP() << "acting as another user needs root";
  efadtest::EnsureQtApp();
  const auto root = apptest::MakeTempFolder("peer");
  std::filesystem::permissions(root, std::filesystem::perms::all);

  // A stranger sends a file to open.
  {
    const auto folder = root / "ours";
    SingleInstance running(folder);
    ASSERT_TRUE(running.Acquire());
    std::vector<std::string> received;
    running.onOpenFile = [&](const std::string& path) { received.push_back(path); };
    // Opened up as a careless setup might leave it.
    std::filesystem::permissions(folder, std::filesystem::perms::all);
    std::filesystem::permissions(folder / "efad2000.socket", std::filesystem::perms::all);
    const sockaddr_un address = SocketAddress(folder / "efad2000.socket");
    const std::string request = std::string("\x0F\0\0\0", 4) + "/etc/shadow.vtd";
    const pid_t child = ::fork();
    if (child == 0) {
      if (!BecomeStranger()) ::_exit(90);
      const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
      if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) ::_exit(91);
      if (::write(fd, request.data(), request.size()) != static_cast<ssize_t>(request.size())) ::_exit(0);
      char answer[4];
      ::_exit(::read(fd, answer, 4) == 4 ? 1 : 0);  // 1: it was answered
    }
    ASSERT_GT(child, 0);
    EXPECT_EQ(WaitForChild(child), 0) << "the stranger is not answered";
    QCoreApplication::processEvents();
    EXPECT_TRUE(received.empty());
  }

  // A stranger listens where a start looks for the running program.
  {
    const auto folder = root / "theirs";
    std::filesystem::create_directory(folder);
    std::filesystem::permissions(folder, std::filesystem::perms::all);
    const sockaddr_un address = SocketAddress(folder / "efad2000.socket");
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const pid_t child = ::fork();
    if (child == 0) {
      ::close(report[0]);
      if (!BecomeStranger()) ::_exit(90);
      const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
      if (::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
          ::listen(listener, 1) != 0)
        ::_exit(91);
      char ready = 'r';
      if (::write(report[1], &ready, 1) != 1) ::_exit(92);
      const int fd = ::accept(listener, nullptr, nullptr);
      char got[4096];
      std::uint32_t total = 0;
      for (ssize_t n; (n = ::read(fd, got, sizeof got)) > 0;) {
        total += static_cast<std::uint32_t>(n);
        const std::uint32_t taken = kOpenFileAnswer;
        if (total >= 4 && ::write(fd, &taken, 4) != 4) break;
      }
      if (::write(report[1], &total, sizeof total) != sizeof total) ::_exit(93);
      ::_exit(0);
    }
    ASSERT_GT(child, 0);
    ::close(report[1]);
    char ready = 0;
    ASSERT_EQ(::read(report[0], &ready, 1), 1);
    EXPECT_FALSE(SingleInstance::HandOff(folder, "/home/victim/secret.vtd", 2000).has_value());
    std::uint32_t total = 0xFFFFFFFF;
    ASSERT_EQ(::read(report[0], &total, sizeof total), static_cast<ssize_t>(sizeof total));
    EXPECT_EQ(total, 0u) << "no byte of the path reached the stranger";
    ::close(report[0]);
    EXPECT_EQ(WaitForChild(child), 0);
  }
  std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace app
