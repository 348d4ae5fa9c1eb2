// EFAD2000 started inside the test: on the documents Zentrix writes, on a
// missing file, over a write-test file left by a crash, and the stored
// window placement.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QFontDatabase>
#include <QMdiArea>
#include <QProcess>
#include <QThread>
#include <cerrno>
#include <csignal>
#include <fstream>

#include "app/app_test_support.h"
#include "app/shell/child_frame.h"
#include "app/shell/main_frame.h"
#include "app/textview/text_view.h"
#include "dialogs/codes/font_map_dialog.h"
#include "document/files/settings_blobs.h"
#include "platform/files.h"
#include "platform/launcher.h"
#include "platform/profile_store.h"
#include "platform/qt/qt_font_faces.h"
#include "platform/qt/qt_text.h"
#include "platform/text_converter.h"
#include "support/test_support.h"
#include "textcore/conversions.h"
#include "zentrix/frontend/documents.h"

namespace apptest {
namespace {

class AppStart : public AppFixture {};

// The three documents of Zentrix, written by Zentrix from the road of its
// script tests (the per-kilometre table from a small table of its own).
TEST_F(AppStart, OpensEachDocumentZentrixWrites) {
  CopyZentrixRoad();
  WriteFile(work_ / "dygltsfb.out",
            platform::G("`@S&1`│～│12\r\n") + platform::G("       合计│～\r\n") + platform::G("│K1│～│ 100\r\n"));
  platform::RecordingLauncher launcher;
  platform::ScopedLauncher scopedLauncher(launcher);
  ASSERT_TRUE(zentrix::WriteProcessTableDocument(work_));
  ASSERT_TRUE(zentrix::WriteQuantityTableDocument(work_));
  ASSERT_TRUE(zentrix::WritePerKmTableDocument(work_));
  ASSERT_EQ(launcher.started().size(), 3u);

  for (const auto& started : launcher.started()) {
    ASSERT_EQ(started.args.size(), 1u);
    const std::string path = started.args[0];  // as Zentrix hands it over
    SCOPED_TRACE(path);
    ASSERT_TRUE(Start({path}));
    auto* doc = app_->MainFrame()->ActiveDocument();
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(platform::GbkToUtf8(doc->GetPathName()), path);
    EXPECT_NE(app_->MainFrame()->windowTitle().toStdString().find(path), std::string::npos);
    // The document's lines are the file's lines (codes converted or not,
    // there are as many).
    const std::string bytes = ReadFile(path);
    int fileLines = 0;
    for (std::size_t at = 0; (at = bytes.find("\r\n", at)) != std::string::npos; at += 2) ++fileLines;
    EXPECT_EQ(doc->m_lines.GetSize(), std::max(fileLines, 1));
    // Its window shows it in a text window.
    app::CChildFrame* frame = app_->MainFrame()->WindowOf(doc);
    ASSERT_NE(frame, nullptr);
    ASSERT_NE(frame->FirstTextView(), nullptr);
    EXPECT_EQ(frame->FirstTextView()->GetDocument(), doc);
    app_.reset();
  }
}

TEST_F(AppStart, MissingFileOnTheCommandLineIsMadeAndOpened) {
  const auto path = work_ / "new.vtd";
  ASSERT_TRUE(Start({path.string()}));
  EXPECT_EQ(ReadFile(path), "\r\n");
  auto* doc = app_->MainFrame()->ActiveDocument();
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->m_lines.GetSize(), 1);
}

TEST_F(AppStart, NoFileMakesAnUntitledDocument) {
  ASSERT_TRUE(Start());
  auto* doc = app_->MainFrame()->ActiveDocument();
  ASSERT_NE(doc, nullptr);
  EXPECT_TRUE(doc->GetPathName().empty());
  EXPECT_EQ(platform::GbkToUtf8(doc->GetTitle()).rfind("一未命名文件", 0), 0u);
}

TEST_F(AppStart, WriteTestFileLeftByACrashDoesNotStopTheStart) {
  WriteFile(temp_ / "EFADTEST.TMP", "left over from a run that crashed");
  ASSERT_TRUE(Start());
  EXPECT_EQ(ReadFile(temp_ / "EFADTEST.TMP"), std::string(4, '\0'));
  app_->ExitInstance();
  EXPECT_FALSE(std::filesystem::exists(temp_ / "EFADTEST.TMP"));
}

// The items of a block that a run which crashed had copied (a document's
// embedded items, of a document saved with a password too) do not outlive
// it: nothing can paste them any more.
TEST_F(AppStart, ItemsOfABlockACrashedRunCopiedAreRemoved) {
  WriteFile(temp_ / "EFADCOPY.TMP", "items of a block copied before the crash");
  ASSERT_TRUE(Start());
  EXPECT_FALSE(std::filesystem::exists(temp_ / "EFADCOPY.TMP"));
}

// A work folder that cannot be made (a file stands where its folder would)
// stops the start with the system's cause.
TEST_F(AppStart, TemporaryFolderThatCannotBeMadeStopsTheStart) {
  WriteFile(root_ / "a file", "in the way");
  app::StartOptions o = Options();
  o.tempFolder = root_ / "a file" / "temp";
  EXPECT_FALSE(Start({}, o));
  EXPECT_EQ(app_->StartExitCode(), 1);
  ASSERT_EQ(prompter_.asked().size(), 1u);
  const std::string& said = prompter_.asked()[0].text;
  EXPECT_EQ(said.rfind(platform::G("不能取临时目录,程序退出.\n\n原因: 文件夹不存在 ("), 0), 0u) << said;
}

// Without a temporary folder given, the work files go to a folder of the
// user's own, never the shared temporary folder where every user of the
// machine read the backup of all open documents: the backup is the user's
// alone there. It is the user's cache folder, on the disk, where large
// conversions have room and the backup outlives the session (the session's
// runtime folder lives in memory and goes with the session).
TEST_F(AppStart, WorkFilesGoToAFolderOfTheUsersOwn) {
  const std::filesystem::path runtime = root_ / "runtime";
  const std::filesystem::path home = root_ / "home";
  std::filesystem::create_directories(runtime);
  std::filesystem::create_directories(home);
  efadtest::ScopedEnv xdg("XDG_RUNTIME_DIR", runtime.c_str());
  efadtest::ScopedEnv homeEnv("HOME", home.c_str());
  efadtest::ScopedEnv cache("XDG_CACHE_HOME", nullptr);
  efadtest::ScopedEnv tmp("TMPDIR", root_.c_str());
  app::StartOptions o = Options();
  o.tempFolder.clear();
  ASSERT_TRUE(Start({}, o));
  const std::filesystem::path folder = home / ".cache" / "efad2000";
  EXPECT_EQ(platform::GbkToUtf8(app_->m_tempFolder), folder.string() + "/");
  EXPECT_EQ(std::filesystem::status(folder).permissions(), std::filesystem::perms::owner_all);
  EXPECT_EQ(app_->BackupFilePath(), folder / "EFAD20BK.TMP");
  auto* doc = app_->MainFrame()->ActiveDocument();
  ASSERT_NE(doc, nullptr);
  doc->m_autoSavePending = 1;
  ASSERT_EQ(app_->WriteBackup(), 1);
  EXPECT_EQ(std::filesystem::status(folder / "EFAD20BK.TMP").permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  app_->ExitInstance();
}

// A program killed while the converter read a document: the converter
// (and what it started) ends with it, and the conversion's folder (the
// page's copy, the converter's profile and output) goes; it stays locked
// until then, so that no start takes it meanwhile. The next start takes
// away what killed print jobs beside the running program left, but not the
// folder of a conversion that still runs.
TEST_F(AppStart, AKilledProgramsConverterEndsWithItAndLeavesNothing) {
  const std::filesystem::path home = root_ / "home";
  const std::filesystem::path bin = root_ / "bin";
  std::filesystem::create_directories(home);
  std::filesystem::create_directories(bin);
  const std::filesystem::path pidFile = root_ / "converter.pid";
  // A converter that stays at work until it is killed.
  WriteFile(bin / "soffice", "#!/bin/sh\necho $$ > '" + pidFile.string() + ".new'\nmv '" + pidFile.string() +
                                 ".new' '" + pidFile.string() + "'\nexec sleep 300\n");
  std::filesystem::permissions(bin / "soffice", std::filesystem::perms::owner_all);
  WriteFile(work_ / "letter.doc", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1 text", 13));
  QProcess program;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "XDG_CACHE_HOME"}) env.remove(name);
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("HOME", QString::fromStdString(home.string()));
  env.insert("XDG_CONFIG_HOME", QString::fromStdString((home / "config").string()));
  env.insert("XDG_RUNTIME_DIR", QString::fromStdString((root_ / "runtime").string()));
  env.insert("PATH", QString::fromStdString(bin.string()) + ":" + env.value("PATH"));
  env.insert("TMPDIR", QString::fromStdString(root_.string()));
  std::filesystem::create_directories(root_ / "runtime");
  std::filesystem::permissions(root_ / "runtime", std::filesystem::perms::owner_all);
  program.setProcessEnvironment(env);
  program.start(QString::fromUtf8(EFAD2000_PROGRAM), {QString::fromStdString((work_ / "letter.doc").string())});
  ASSERT_TRUE(program.waitForStarted());
  const std::filesystem::path folder = home / ".cache" / "efad2000";
  auto conversions = [&folder] {
    std::vector<std::filesystem::path> found;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
      if (it->path().filename().string().rfind("efad-convert-", 0) == 0) found.push_back(it->path());
    return found;
  };
  for (int i = 0; i < 1200 && !std::filesystem::exists(pidFile); ++i) QThread::msleep(50);
  ASSERT_TRUE(std::filesystem::exists(pidFile)) << program.readAllStandardError().toStdString();
  ASSERT_EQ(conversions().size(), 1u);
  const std::filesystem::path left = conversions().front();
  EXPECT_TRUE(std::filesystem::exists(left / "in" / "source.doc"));
  program.kill();
  program.waitForFinished();
  int converter = 0;
  std::ifstream(pidFile) >> converter;
  ASSERT_GT(converter, 0);
  // Waits for the converter's end (no time counts: a converter that does
  // not end holds the test).
  if (const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, converter, 0)); pidfd >= 0) {
    pollfd ended{pidfd, POLLIN, 0};
    while (::poll(&ended, 1, -1) < 0 && errno == EINTR) {}
    ::close(pidfd);
  }
  if (const int lock = ::open(left.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); lock >= 0) {
    while (::flock(lock, LOCK_EX) != 0 && errno == EINTR) {}
    ::close(lock);
  }
  EXPECT_FALSE(std::filesystem::exists(left)) << "the conversion's folder went with its converter";

  // A print job beside the running program killed too, and a conversion
  // of this test that still runs.
  std::filesystem::create_directories(folder / "print-Ab12Cd" / "efad-convert-Xy34Zw");
  platform::RunFolder running(folder, platform::kConversionFolderPrefix);
  ASSERT_TRUE(running.IsMade());
  efadtest::ScopedEnv homeEnv("HOME", home.c_str());
  efadtest::ScopedEnv cache("XDG_CACHE_HOME", nullptr);
  efadtest::ScopedEnv tmp("TMPDIR", root_.c_str());
  app::StartOptions o = Options();
  o.tempFolder.clear();
  ASSERT_TRUE(Start({}, o));
  EXPECT_EQ(platform::GbkToUtf8(app_->m_tempFolder), folder.string() + "/");
  EXPECT_FALSE(std::filesystem::exists(folder / "print-Ab12Cd"));
  EXPECT_EQ(conversions(), std::vector<std::filesystem::path>{running.Path()});
  app_->ExitInstance();
}

// The installed faces stand in for the font slots' faces once a start,
// whether the settings come from the profile or from their defaults.
int facesListed = 0;
std::vector<dialogs::FontNameCombo::Entry> CountedFaces() {
  ++facesListed;
  return {{platform::G("文鼎简报宋"), platform::G("CHINESE_GB2312")}, {"Liberation Serif", "Western"}};
}

TEST_F(AppStart, TheFontsAreEnumeratedOnceAStart) {
  dialogs::FontNameCombo::FaceSource& source = dialogs::FontNameCombo::TheFaceSource();
  const dialogs::FontNameCombo::FaceSource installed = source;
  source = &CountedFaces;
  for (const bool stored : {false, true}) {
    SCOPED_TRACE(stored ? "stored settings" : "default settings");
    facesListed = 0;
    ASSERT_TRUE(Start());
    EXPECT_EQ(facesListed, 1);
    app_->ExitInstance();
    app_.reset();
    ASSERT_EQ(profile_.GetBinary(document::kSettingsSection, document::kAppSettingsEntry).has_value(), true);
  }
  source = installed;
}

// The Chinese font slots take the classes of the installed families' names
// kept with the font facts: a family the kept list puts in a slot stands in
// for the slot's face; a list of another length is not taken, the names are
// classified again.
TEST_F(AppStart, TheFontSlotsTakeTheKeptClassesOfTheFamilies) {
  const QStringList families = QFontDatabase::families();
  qsizetype pick = -1;
  QStringList truth;
  for (qsizetype i = 0; i < families.size(); ++i) {
    const std::string name = platform::ToGbk(families[i]);
    const int slot = textcore::ClassifyChineseFont(name);
    truth << QString::number(slot);
    // A Chinese family no slot's name asks for.
    if (pick < 0 && slot == 50 && !name.empty() && name.size() <= 30 && !families[i].startsWith(u'@') &&
        platform::IsChineseFace(families[i]))
      pick = i;
  }
  if (pick < 0) GTEST_SKIP() << "no Chinese family installed";
  const std::string picked = platform::ToGbk(families[pick]);
  auto keep = [](const QString& classes) {
    platform::ProgramFontFacts().Fact(
        QStringLiteral("chinese font classes"), [&classes] { return classes; }, [](const QString&) { return false; });
  };
  auto faces = [this] {
    std::vector<std::string> faces;
    EXPECT_TRUE(Start());
    for (const auto& slot : document::theAppSettings.chineseFonts) faces.emplace_back(slot.Face());
    app_->ExitInstance();
    app_.reset();
    return faces;
  };
  keep(truth.join(u','));
  const std::vector<std::string> usual = faces();
  std::size_t slot = 1;
  while (slot < 26 && usual[slot] == picked) ++slot;
  ASSERT_LT(slot, 26u);
  QStringList forged = truth;
  forged[pick] = QString::number(slot);
  keep(forged.join(u','));
  EXPECT_EQ(faces()[slot], picked) << "the kept classes are taken";
  keep(QStringLiteral("3,3"));
  EXPECT_EQ(faces(), usual) << "a list of another length is classified again";
}

// The program's own profile file: a run that changed no setting leaves it as
// it was (not written again, so the same file, not a copy), a run that
// changed one writes it anew, the values read back in the next run.
TEST_F(AppStart, TheProfileFileIsWrittenAtExitOnlyWhenASettingChanged) {
  const std::filesystem::path config = root_ / "config";
  efadtest::ScopedEnv xdg("XDG_CONFIG_HOME", config.c_str());
  const std::filesystem::path file = platform::ProfileFilePath(platform::G("EFAD2000注册版"));
  ASSERT_EQ(file.parent_path().parent_path(), config);
  const std::filesystem::path opened = work_ / "a.txt";
  WriteFile(opened, "text\r\n");
  auto run = [&](bool open) {
    app::StartOptions o = Options();
    o.profile = nullptr;  // the program's own file
    ASSERT_TRUE(Start({}, std::move(o)));
    if (open) {
      ASSERT_NE(app_->OpenDocumentFile(platform::Utf8ToGbk(opened.string())), nullptr);
    }
    app_->MainFrame()->close();
    app_->ExitInstance();
    app_.reset();
  };
  struct stat first {};
  auto same = [&](const struct stat& a, const struct stat& b) {
    return a.st_ino == b.st_ino && a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
  };
  run(false);
  ASSERT_EQ(::stat(file.c_str(), &first), 0) << "the first run stores its settings";
  const std::string firstText = ReadFile(file);
  for (int i = 0; i < 2; ++i) {
    run(false);
    struct stat now {};
    ASSERT_EQ(::stat(file.c_str(), &now), 0);
    EXPECT_TRUE(same(first, now)) << "run " << i << ": nothing changed, nothing written";
    EXPECT_EQ(ReadFile(file), firstText);
  }
  run(true);
  struct stat changed {};
  ASSERT_EQ(::stat(file.c_str(), &changed), 0);
  EXPECT_FALSE(same(first, changed)) << "the recent files changed";
  platform::IniProfileStore stored(file);
  EXPECT_EQ(stored.GetString("Recent File List", "File1"), platform::Utf8ToGbk(opened.string()));
  EXPECT_TRUE(stored.GetBinary(document::kSettingsSection, document::kAppSettingsEntry));
  // The run after it changes nothing again.
  run(false);
  struct stat after {};
  ASSERT_EQ(::stat(file.c_str(), &after), 0);
  EXPECT_TRUE(same(changed, after));
}

TEST(Placement, StoredTextsTable) {
  struct Case {
    const char* text;
    bool ok;
    app::CEFADApp::Placement p;
  };
  const Case cases[] = {
      {"0,2000,100,2600,700", true, {true, 0, 0, 1024, 768}},  // off the screen: whole screen, maximised
      {"0,10,20,500,400", true, {false, 10, 20, 500, 400}},
      {"1,10,20,500,400", true, {true, 10, 20, 500, 400}},
      {"0,10,20,5,400", false, {}},  // right left of left: no placement
      {"0,10,20,500,4", false, {}},
      {"1,2,3", false, {}},
      {"", false, {}},
  };
  for (const Case& c : cases) {
    app::CEFADApp::Placement p;
    EXPECT_EQ(app::CEFADApp::ReadWindowPlacement(c.text, 1024, 768, p), c.ok) << c.text;
    if (!c.ok) continue;
    EXPECT_EQ(p.maximised, c.p.maximised) << c.text;
    EXPECT_EQ(p.left, c.p.left) << c.text;
    EXPECT_EQ(p.top, c.p.top) << c.text;
    EXPECT_EQ(p.right, c.p.right) << c.text;
    EXPECT_EQ(p.bottom, c.p.bottom) << c.text;
  }
}

}  // namespace
}  // namespace apptest
