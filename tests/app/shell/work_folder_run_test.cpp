// The work folder through the real start: one program a user, whatever the
// session (a desktop's with its runtime folder, an ssh or su session
// without); a full or read-only cache folder passed over for the next
// folder, and when none serves the system's cause; a folder another user
// could move refused; the backups crashed runs left in other folders, fresh
// ones among them, offered at the next start and removed.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QEventLoop>
#include <QProcess>
#include <QStringList>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/app_test_support.h"
#include "app/shell/main_frame.h"
#include "document/efad_doc.h"
#include "platform/work_folder.h"
#include "support/machine_scene.h"
#include "support/test_support.h"

namespace apptest {
namespace {

namespace fs = std::filesystem;

struct ProgramEnd {
  int exitCode = -1;  // -1: it did not end, or not normally
  std::string errors;
};

// Lets this process's events run until `done` holds or a minute passed.
bool ServeEventsUntil(const std::function<bool()>& done) {
  for (int i = 0; i < 6000 && !done(); ++i) {
    QEventLoop loop;
    QTimer::singleShot(10, &loop, &QEventLoop::quit);
    loop.exec();
  }
  return done();
}

std::vector<std::string> FolderEntries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

ino_t InodeNumber(const fs::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 ? st.st_ino : 0;
}

class WorkFolderRun : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    home_ = root_ / "home";
    runtime_ = root_ / "runtime";
    tmp_ = root_ / "tmp";
    config_ = root_ / "config";
    cache_ = home_ / ".cache" / "efad2000";
    // Another user's programs pass through the test's folders.
    fs::permissions(root_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
    for (const fs::path& d : {home_, runtime_, tmp_, config_}) fs::create_directories(d);
    fs::permissions(runtime_, fs::perms::owner_all);
    fs::permissions(tmp_, fs::perms::all | fs::perms::sticky_bit);
    WriteFile(work_ / "one.txt", "first line\r\nsecond line\r\n");
    // The session of the test's own start: a desktop's, with a runtime
    // folder.
    homeEnv_.emplace("HOME", home_.c_str());
    cacheEnv_.emplace("XDG_CACHE_HOME", nullptr);
    runtimeEnv_.emplace("XDG_RUNTIME_DIR", runtime_.c_str());
    tmpEnv_.emplace("TMPDIR", tmp_.c_str());
  }
  void TearDown() override {
    app_.reset();
    tmpEnv_.reset();
    runtimeEnv_.reset();
    cacheEnv_.reset();
    homeEnv_.reset();
    AppFixture::TearDown();
  }

  // The start the test makes in its own process, in the user's folders as
  // the environment names them.
  app::StartOptions UserOptions() {
    app::StartOptions o = Options();
    o.tempFolder.clear();
    o.handOffTimeoutMs = 20000;
    o.restoreChoice = [this] {
      ++restoreAsked_;
      return app::kRestoreFromBackup;
    };
    return o;
  }

  // The environment of a session: the test's home and temporary folder, a
  // runtime folder or none, and the test's settings.
  QProcessEnvironment Session(bool withRuntime) const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) env.remove(name);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("HOME", QString::fromStdString(home_.string()));
    env.insert("TMPDIR", QString::fromStdString(tmp_.string()));
    env.insert("XDG_CONFIG_HOME", QString::fromStdString(config_.string()));
    if (withRuntime) env.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime_.string()));
    return env;
  }

  // The real program with these words, waited for while this process serves
  // its events (a program running here answers from them).
  ProgramEnd RunProgram(const QStringList& words, const QProcessEnvironment& env,
                        const efadtest::LocalUser* as = nullptr) {
    QProcess program;
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(QString::fromStdString((as ? as->Home() : work_).string()));
    if (as) as->RunAs(program);
    program.start(QString::fromUtf8(EFAD2000_PROGRAM), words);
    ProgramEnd run;
    if (!program.waitForStarted()) return run;
    ServeEventsUntil([&] { return program.state() == QProcess::NotRunning; });
    if (program.state() != QProcess::NotRunning) {
      program.kill();
      program.waitForFinished();
    } else if (program.exitStatus() == QProcess::NormalExit) {
      run.exitCode = program.exitCode();
    }
    run.errors = program.readAllStandardError().toStdString();
    return run;
  }

  // A session that edits one.txt, auto-saves once into its work folder and
  // runs on, answering later starts, until the test kills it.
  bool StartCrashSession(QProcess& session, const QProcessEnvironment& env, const std::string& tag,
                         const efadtest::LocalUser* as = nullptr) {
    const fs::path ready = (as ? as->Home() : root_) / ("ready-" + tag);
    QProcessEnvironment own = env;
    own.insert("EFAD_CRASH_USER_FOLDERS", "1");
    session.setProcessEnvironment(own);
    if (as) as->RunAs(session);
    session.start(QString::fromUtf8(EFAD_CRASH_SESSION),
                  {QString::fromStdString(root_.string()), QString::fromStdString(ready.string()),
                   QString::fromStdString((work_ / "one.txt").string())});
    if (!session.waitForStarted()) return false;
    ServeEventsUntil([&] { return fs::exists(ready) || session.state() == QProcess::NotRunning; });
    EXPECT_TRUE(fs::exists(ready)) << session.readAllStandardError().toStdString();
    return fs::exists(ready);
  }

  // The restored documents: title and lines.
  std::map<std::string, std::vector<std::string>> Restored() const {
    std::map<std::string, std::vector<std::string>> restored;
    for (document::CDocumentBase* d : app_->Documents().Documents()) {
      auto* doc = dynamic_cast<document::CEFADDoc*>(d);
      if (doc && doc->GetPathName().empty()) restored[platform::GbkToUtf8(doc->GetTitle())] = LinesOf(*doc);
    }
    return restored;
  }

  fs::path home_, runtime_, tmp_, config_, cache_;
  std::optional<efadtest::ScopedEnv> homeEnv_, cacheEnv_, runtimeEnv_, tmpEnv_;
  int restoreAsked_ = 0;
};

// A desktop session's program (with a runtime folder) has auto-saved its
// edits. Starts from a second session of the same user, with a runtime
// folder and without one (ssh, su), hand their work over to it and end: no
// second program offers the live backup as a crashed run's or removes it.
// A print job meanwhile prints in a folder of its own and leaves nothing.
TEST_F(WorkFolderRun, SecondSessionsOfTheUserHandOverAndLeaveTheLiveBackupAlone) {
  ASSERT_TRUE(Start({}, UserOptions()));
  EXPECT_EQ(platform::GbkToUtf8(app_->m_tempFolder), cache_.string() + "/");
  document::CEFADDoc* doc = app_->OpenDocumentFile(platform::Utf8ToGbk((work_ / "one.txt").string()));
  ASSERT_NE(doc, nullptr);
  doc->InsertText(0, 0, "UNSAVED ");
  doc->SetModifiedFlag(true);
  ASSERT_EQ(app_->WriteBackup(), 1);
  const fs::path backup = cache_ / "EFAD20BK.TMP";
  const std::string live = ReadFile(backup);
  ASSERT_NE(live.find("UNSAVED first line"), std::string::npos);
  const ino_t liveFile = InodeNumber(backup);
  // The untitled document of the start goes once a file is open.
  Pump();
  QApplication::processEvents();
  const int documents = app_->Documents().GetCount();

  for (const bool withRuntime : {false, true}) {
    SCOPED_TRACE(withRuntime ? "a session with a runtime folder" : "a session without one");
    const ProgramEnd plain = RunProgram({}, Session(withRuntime));
    EXPECT_EQ(plain.exitCode, 0) << plain.errors;
    EXPECT_EQ(app_->Documents().GetCount(), documents) << "nothing to open";
  }
  WriteFile(work_ / "two.txt", "alpha\r\n");
  const ProgramEnd withFile = RunProgram({QString::fromStdString((work_ / "two.txt").string())}, Session(false));
  EXPECT_EQ(withFile.exitCode, 0) << withFile.errors;
  EXPECT_TRUE(ServeEventsUntil([&] { return app_->Documents().GetCount() == documents + 1; })) << "the file went over";

  const ProgramEnd printed = RunProgram({QString::fromStdString((work_ / "two.txt").string()), "/pt", "PDF", "Qt",
                                         QString::fromStdString((work_ / "two.pdf").string())},
                                        Session(false));
  EXPECT_EQ(printed.exitCode, 0) << printed.errors;
  EXPECT_TRUE(fs::exists(work_ / "two.pdf"));

  EXPECT_EQ(ReadFile(backup), live);
  EXPECT_EQ(InodeNumber(backup), liveFile) << "the live backup is the program's own";
  EXPECT_FALSE(fs::exists(runtime_ / "efad2000")) << "no second work folder";
  EXPECT_EQ(FolderEntries(cache_), (std::vector<std::string>{"EFAD20BK.TMP", "EFADTEST.TMP", "efad2000.socket"}))
      << "the print job left nothing";
  EXPECT_TRUE(platform::IsFolderHeld(cache_));
  app_->ExitInstance();
  EXPECT_FALSE(fs::exists(backup)) << "the program's normal exit removes its backup";
  EXPECT_FALSE(platform::IsFolderHeld(cache_));
}

// The same as a user of the machine with the real program in each session:
// the desktop session's program works and has auto-saved; a start of an ssh
// session (no runtime folder) hands over to it. Another user reached with su
// (the runtime folder named still the first user's, and once the first
// user's home too) works in folders of their own and touches nothing of
// the first user's.
TEST_F(WorkFolderRun, SessionsOfALocalUserAndSuToAnotherUser) {
  const efadtest::LocalUser user("ses", root_);
  if (!user.Made()) GTEST_SKIP() << "making local users needs root and useradd";
  const efadtest::LocalUser other("su", root_);
  ASSERT_TRUE(other.Made());
  const fs::path userRuntime = root_ / "run-user";
  fs::create_directory(userRuntime);
  fs::permissions(userRuntime, fs::perms::owner_all);
  user.Own(userRuntime);
  auto sessionOf = [&](const efadtest::LocalUser& who, const fs::path& home, bool withRuntime) {
    QProcessEnvironment env = Session(false);
    env.insert("HOME", QString::fromStdString(home.string()));
    env.insert("XDG_CONFIG_HOME", QString::fromStdString((who.Home() / "config").string()));
    if (withRuntime) env.insert("XDG_RUNTIME_DIR", QString::fromStdString(userRuntime.string()));
    return env;
  };
  QProcess desktop;
  ASSERT_TRUE(StartCrashSession(desktop, sessionOf(user, user.Home(), true), "desktop", &user));
  const fs::path backup = user.Home() / ".cache" / "efad2000" / "EFAD20BK.TMP";
  ASSERT_TRUE(fs::exists(backup));
  const std::string live = ReadFile(backup);
  const ino_t liveFile = InodeNumber(backup);

  const ProgramEnd ssh = RunProgram({}, sessionOf(user, user.Home(), false), &user);
  EXPECT_EQ(ssh.exitCode, 0) << ssh.errors;
  EXPECT_FALSE(fs::exists(userRuntime / "efad2000")) << "no second work folder";

  // su: the window program, started and closed once shown.
  QProcessEnvironment su = sessionOf(other, other.Home(), true);
  su.insert("EFAD2000_CLOSE_WHEN_SHOWN", "1");
  const ProgramEnd window = RunProgram({}, su, &other);
  EXPECT_EQ(window.exitCode, 0) << window.errors;
  EXPECT_TRUE(fs::is_directory(other.Home() / ".cache" / "efad2000"));
  // su keeping the first user's home: a print job (the window program
  // would say first why the folder there is not used).
  WriteFile(other.Home() / "job.txt", "job\r\n");
  other.Own(other.Home() / "job.txt");
  const ProgramEnd printed =
      RunProgram({"job.txt", "/pt", "PDF", "Qt", "job.pdf"}, sessionOf(other, user.Home(), true), &other);
  EXPECT_EQ(printed.exitCode, 0) << printed.errors;
  EXPECT_TRUE(fs::exists(other.Home() / "job.pdf"));
  EXPECT_TRUE(fs::is_directory(tmp_ / ("efad2000-" + std::to_string(other.Uid()))));
  EXPECT_EQ(ReadFile(backup), live);
  EXPECT_EQ(InodeNumber(backup), liveFile);
  EXPECT_EQ(desktop.state(), QProcess::Running);
  desktop.kill();
  desktop.waitForFinished();
}

// A program killed with SIGKILL: while it ran, a start from another session
// handed over to it; after the kill, the next start (a session without a
// runtime folder) takes the same folder and offers the backup once; a
// normal exit removes it and the start after offers nothing.
TEST_F(WorkFolderRun, AKilledProgramsBackupIsOfferedToTheNextStartOfAnySession) {
  QProcess session;
  ASSERT_TRUE(StartCrashSession(session, Session(true), "desktop"));
  ASSERT_TRUE(fs::exists(cache_ / "EFAD20BK.TMP"));
  const ProgramEnd beside = RunProgram({}, Session(false));
  EXPECT_EQ(beside.exitCode, 0) << beside.errors;
  session.kill();
  session.waitForFinished();

  efadtest::ScopedEnv sshSession("XDG_RUNTIME_DIR", nullptr);
  ASSERT_TRUE(Start({}, UserOptions()));
  EXPECT_EQ(platform::GbkToUtf8(app_->m_tempFolder), cache_.string() + "/");
  EXPECT_EQ(restoreAsked_, 1);
  const auto restored = Restored();
  ASSERT_EQ(restored.count((work_ / "one.txt").string()), 1u);
  EXPECT_EQ(restored.at((work_ / "one.txt").string()), (std::vector<std::string>{"EDITED first line", "second line"}));
  app_->ExitInstance();
  app_.reset();
  EXPECT_FALSE(fs::exists(cache_ / "EFAD20BK.TMP"));
  restoreAsked_ = 0;
  ASSERT_TRUE(Start({}, UserOptions()));
  EXPECT_EQ(restoreAsked_, 0);
}

// A cache folder on a full disk: the start works in the runtime folder, a
// print job prints. With no folder that takes a file the start says so with
// the system's sentence and its cause, and never that another program runs.
TEST_F(WorkFolderRun, AFullCacheFolderIsPassedOverAndNoFolderSaysWhy) {
  const efadtest::ScratchMount cache(root_ / "cachefs", "size=64k,mode=0755");
  if (!cache.Mounted()) GTEST_SKIP() << "mounting a small file system needs root";
  const fs::path folder = cache.Path() / "efad2000";
  fs::create_directory(folder);
  fs::permissions(folder, fs::perms::owner_all);
  cache.Fill();
  efadtest::ScopedEnv cacheHome("XDG_CACHE_HOME", cache.Path().c_str());
  QProcessEnvironment env = Session(true);
  env.insert("XDG_CACHE_HOME", QString::fromStdString(cache.Path().string()));

  ASSERT_TRUE(Start({}, UserOptions()));
  EXPECT_EQ(platform::GbkToUtf8(app_->m_tempFolder), (runtime_ / "efad2000").string() + "/");
  EXPECT_TRUE(prompter_.asked().empty());
  app_->ExitInstance();
  app_.reset();
  EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{}) << "nothing left in the full folder";
  const ProgramEnd printed =
      RunProgram({QString::fromStdString((work_ / "one.txt").string()), "/pt", "PDF", "Qt", "one.pdf"}, env);
  EXPECT_EQ(printed.exitCode, 0) << printed.errors;
  EXPECT_TRUE(fs::exists(work_ / "one.pdf"));

  // Nothing takes a file: no runtime folder, the temporary folder full too.
  const efadtest::ScratchMount tmp(root_ / "tmpfs", "size=64k,mode=1777");
  tmp.Fill();
  efadtest::ScopedEnv noRuntime("XDG_RUNTIME_DIR", nullptr);
  efadtest::ScopedEnv fullTmp("TMPDIR", tmp.Path().c_str());
  env.remove("XDG_RUNTIME_DIR");
  env.insert("TMPDIR", QString::fromStdString(tmp.Path().string()));
  const std::string said = platform::G("EFAD2000所取得的临时数据目录\"") + platform::Utf8ToGbk(folder.string()) +
                           platform::G("/\"内不能写入数据,请确定当前Windows系统是否设置了临时目录及其是否有写权限.") +
                           platform::G("\n\n原因: 磁盘已满 (");
  EXPECT_FALSE(Start({}, UserOptions()));
  EXPECT_EQ(app_->StartExitCode(), 1);
  ASSERT_EQ(prompter_.asked().size(), 1u);
  EXPECT_EQ(prompter_.asked()[0].text.rfind(said, 0), 0u) << platform::GbkToUtf8(prompter_.asked()[0].text);
  EXPECT_EQ(prompter_.asked()[0].text.find(platform::G("没有响应")), std::string::npos);
  for (const std::string& name : FolderEntries(tmp.Path()))
    EXPECT_NE(name.rfind(platform::FreshWorkFolderPrefix(), 0), 0u) << "no fresh folder left behind: " << name;
  const ProgramEnd refused =
      RunProgram({QString::fromStdString((work_ / "one.txt").string()), "/pt", "PDF", "Qt", "none.pdf"}, env);
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_NE(refused.errors.find("磁盘已满"), std::string::npos) << refused.errors;
  EXPECT_FALSE(fs::exists(work_ / "none.pdf"));
}

// A cache folder on a read-only file system: the window program starts
// (no other program runs, and none is claimed to), working in the next
// folder, and the backup a crashed run left in the read-only folder is
// offered. With no folder that can be written the cause is said.
TEST_F(WorkFolderRun, AReadOnlyCacheFolderIsPassedOverAndItsBackupOffered) {
  const efadtest::ScratchMount cache(root_ / "cachefs", "size=4m,mode=0755");
  if (!cache.Mounted()) GTEST_SKIP() << "mounting a small file system needs root";
  const fs::path folder = cache.Path() / "efad2000";
  efadtest::ScopedEnv cacheHome("XDG_CACHE_HOME", cache.Path().c_str());
  QProcessEnvironment env = Session(true);
  env.insert("XDG_CACHE_HOME", QString::fromStdString(cache.Path().string()));
  // A run in the cache folder crashed there.
  QProcess session;
  ASSERT_TRUE(StartCrashSession(session, env, "crashed"));
  session.kill();
  session.waitForFinished();
  ASSERT_TRUE(fs::exists(folder / "EFAD20BK.TMP"));
  ASSERT_TRUE(cache.MakeReadOnly());

  ASSERT_TRUE(Start({}, UserOptions()));
  EXPECT_EQ(platform::GbkToUtf8(app_->m_tempFolder), (runtime_ / "efad2000").string() + "/");
  EXPECT_EQ(restoreAsked_, 1) << "the crashed run's backup is offered";
  const auto restored = Restored();
  ASSERT_EQ(restored.count((work_ / "one.txt").string()), 1u);
  EXPECT_EQ(restored.at((work_ / "one.txt").string()).front(), "EDITED first line");
  for (const auto& box : prompter_.asked()) EXPECT_EQ(box.text.find(platform::G("没有响应")), std::string::npos);
  app_->ExitInstance();
  app_.reset();

  // The window program itself, started and closed once shown (the backup
  // gone first: its question would wait for a person).
  ASSERT_TRUE(cache.MakeWritable());
  fs::remove(folder / "EFAD20BK.TMP");
  ASSERT_TRUE(cache.MakeReadOnly());
  QProcessEnvironment shown = env;
  shown.remove("XDG_RUNTIME_DIR");
  shown.insert("EFAD2000_CLOSE_WHEN_SHOWN", "1");
  const ProgramEnd window = RunProgram({QString::fromStdString((work_ / "one.txt").string())}, shown);
  EXPECT_EQ(window.exitCode, 0) << window.errors;
  EXPECT_TRUE(fs::is_directory(tmp_ / ("efad2000-" + std::to_string(::geteuid()))));

  // Nothing can be written anywhere.
  const efadtest::ScratchMount tmp(root_ / "tmpfs", "size=64k,mode=1777");
  ASSERT_TRUE(tmp.MakeReadOnly());
  efadtest::ScopedEnv noRuntime("XDG_RUNTIME_DIR", nullptr);
  efadtest::ScopedEnv readOnlyTmp("TMPDIR", tmp.Path().c_str());
  EXPECT_FALSE(Start({}, UserOptions()));
  EXPECT_EQ(app_->StartExitCode(), 1);
  ASSERT_EQ(prompter_.asked().size(), 1u);
  const std::string& said = prompter_.asked()[0].text;
  EXPECT_NE(said.find(platform::G("原因: 文件系统是只读的 (")), std::string::npos) << platform::GbkToUtf8(said);
  EXPECT_EQ(said.find(platform::G("没有响应")), std::string::npos);
}

// XDG_CACHE_HOME in a folder another user owns and everybody may write in
// (no sticky bit): that user could rename the work folder away and put one
// of theirs in its place. The start passes it over for the next folder,
// makes nothing there, and says why once; a print job of another local
// user so set up prints all the same, touching nothing there either.
TEST_F(WorkFolderRun, ACacheFolderUnderAnotherUsersOpenFolderIsRefused) {
  const efadtest::LocalUser owner("own", root_);
  if (!owner.Made()) GTEST_SKIP() << "making local users needs root and useradd";
  const fs::path open = owner.Home() / "open";
  fs::create_directory(open);
  fs::permissions(open, fs::perms::all);
  owner.Own(open);
  fs::permissions(owner.Home(), fs::perms::owner_all | fs::perms::others_exec | fs::perms::group_exec);
  const fs::path cacheHome = open / "cache";
  efadtest::ScopedEnv named("XDG_CACHE_HOME", cacheHome.c_str());

  ASSERT_TRUE(Start({}, UserOptions()));
  EXPECT_EQ(platform::GbkToUtf8(app_->m_tempFolder), (runtime_ / "efad2000").string() + "/");
  EXPECT_FALSE(fs::exists(cacheHome));
  ASSERT_EQ(prompter_.asked().size(), 1u);
  EXPECT_EQ(prompter_.asked()[0].text, platform::G("EFAD2000的临时数据目录\"") +
                                           platform::Utf8ToGbk((cacheHome / "efad2000").string()) +
                                           platform::G("\"所在的目录\"") + platform::Utf8ToGbk(open.string()) +
                                           platform::G("\"其他用户可以改写(没有粘滞位), 为安全起见不使用该目录.\n") +
                                           platform::G("现在使用的临时数据目录是\"") +
                                           platform::Utf8ToGbk((runtime_ / "efad2000").string()) + "/\".");
  app_->ExitInstance();
  app_.reset();
  prompter_.Clear();
  ASSERT_TRUE(Start({}, UserOptions()));
  EXPECT_TRUE(prompter_.asked().empty()) << "said once";
  app_->ExitInstance();
  app_.reset();

  const efadtest::LocalUser user("use", root_);
  ASSERT_TRUE(user.Made());
  WriteFile(user.Home() / "job.txt", "job\r\n");
  user.Own(user.Home() / "job.txt");
  QProcessEnvironment env = Session(false);
  env.insert("HOME", QString::fromStdString(user.Home().string()));
  env.insert("XDG_CONFIG_HOME", QString::fromStdString((user.Home() / "config").string()));
  env.insert("XDG_CACHE_HOME", QString::fromStdString(cacheHome.string()));
  const ProgramEnd printed = RunProgram({"job.txt", "/pt", "PDF", "Qt", "job.pdf"}, env, &user);
  EXPECT_EQ(printed.exitCode, 0) << printed.errors;
  EXPECT_TRUE(fs::exists(user.Home() / "job.pdf"));
  EXPECT_FALSE(fs::exists(cacheHome)) << "nothing made where the other user could move it";
  EXPECT_TRUE(fs::is_directory(tmp_ / ("efad2000-" + std::to_string(user.Uid()))));
}

// Starts that find no named folder to work in work in fresh folders of the
// temporary folder. A later start goes to the program that works in one, as
// to one in a named folder, leaving no folder of its own. What a killed one
// left is offered at the next start and goes at its exit; an empty one left
// goes at once; and the start's own fresh folder goes with it.
TEST_F(WorkFolderRun, FreshFoldersOfCrashedRunsAreFoundAgain) {
  // No cache folder can be made, no runtime folder, and the name for the
  // user in the temporary folder is taken.
  WriteFile(root_ / "not a folder", "x");
  efadtest::ScopedEnv cacheHome("XDG_CACHE_HOME", (root_ / "not a folder").c_str());
  efadtest::ScopedEnv noRuntime("XDG_RUNTIME_DIR", nullptr);
  WriteFile(tmp_ / ("efad2000-" + std::to_string(::geteuid())), "taken");
  QProcessEnvironment env = Session(false);
  env.insert("XDG_CACHE_HOME", QString::fromStdString((root_ / "not a folder").string()));
  const std::string prefix = platform::FreshWorkFolderPrefix();
  auto freshFolders = [&] {
    std::vector<fs::path> found;
    for (const auto& e : fs::directory_iterator(tmp_))
      if (e.path().filename().string().rfind(prefix, 0) == 0) found.push_back(e.path());
    std::sort(found.begin(), found.end());
    return found;
  };

  // A program that works in a fresh folder; a start beside it goes to it.
  QProcess crashed;
  ASSERT_TRUE(StartCrashSession(crashed, env, "crashed"));
  ASSERT_EQ(freshFolders().size(), 1u);
  const fs::path crashedFolder = freshFolders().front();
  const ProgramEnd beside = RunProgram({}, env);
  EXPECT_EQ(beside.exitCode, 0) << beside.errors;
  EXPECT_EQ(freshFolders(), std::vector<fs::path>{crashedFolder}) << "the start left no folder of its own";
  crashed.kill();
  crashed.waitForFinished();
  ASSERT_TRUE(fs::exists(crashedFolder / "EFAD20BK.TMP"));
  const fs::path empty = tmp_ / (prefix + "Empty1");
  fs::create_directory(empty);
  fs::permissions(empty, fs::perms::owner_all);
  WriteFile(empty / "EFADTEST.TMP", std::string(4, '\0'));

  ASSERT_TRUE(Start({}, UserOptions()));
  const fs::path own = platform::GbkToUtf8(app_->m_tempFolder);
  EXPECT_EQ(own.parent_path().parent_path(), tmp_);
  EXPECT_EQ(restoreAsked_, 1) << "the killed run's backup";
  const auto restored = Restored();
  ASSERT_EQ(restored.count((work_ / "one.txt").string()), 1u);
  EXPECT_EQ(restored.at((work_ / "one.txt").string()).front(), "EDITED first line");
  EXPECT_FALSE(fs::exists(empty));
  // The program here works in a fresh folder: a start with a file hands it
  // over.
  const int documents = app_->Documents().GetCount();
  WriteFile(work_ / "two.txt", "alpha\r\n");
  const ProgramEnd withFile = RunProgram({QString::fromStdString((work_ / "two.txt").string())}, env);
  EXPECT_EQ(withFile.exitCode, 0) << withFile.errors;
  EXPECT_TRUE(ServeEventsUntil([&] { return app_->Documents().GetCount() == documents + 1; })) << "the file went over";
  EXPECT_EQ(freshFolders().size(), 2u) << "the killed run's and this program's";
  app_->ExitInstance();
  app_.reset();
  EXPECT_EQ(freshFolders(), std::vector<fs::path>{});
}

}  // namespace
}  // namespace apptest
