// A later start hands its file to the running program: the running program
// answers at once and opens the file afterwards from its event loop, so a
// question the file raises can take as long as the user likes; a start
// without a file brings the running program's window to the front.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QTimer>
#include <functional>

#include "app/shell/main_frame.h"
#include "app/shell/single_instance.h"
#include "app/app_test_support.h"
#include "platform/work_folder.h"
#include "support/test_support.h"

namespace apptest {
namespace {

std::string QuestionOfCodes() {
  return platform::G(
      "程序无法判定该文档中的某些代码是GBK汉字\n还是EFAD的打印控制码。\n\n您是否决定将他们按EFAD的打印控制码处理?");
}

// Runs a hook when a box with a given text is shown, then answers from the
// script.
class HookedPrompter : public platform::ScriptedPrompter {
 public:
  std::string hookText;
  std::function<void()> hook;
  platform::MessageResult MessageBox(std::string_view text, std::string_view caption, unsigned style) override {
    if (hook && text == hookText) hook();
    return ScriptedPrompter::MessageBox(text, caption, style);
  }
};

QByteArray Request(const std::string& path) {
  QByteArray out(4, '\0');
  const auto n = static_cast<std::uint32_t>(path.size());
  for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((n >> (8 * i)) & 0xFF);
  return out + QByteArray::fromStdString(path);
}

// Lets the event loop run until `done` holds or a minute passed (a start
// of the program under the sanitizers on a busy machine takes its time).
bool RunUntil(const std::function<bool()>& done) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < 60000) {
    QEventLoop loop;
    QTimer::singleShot(10, &loop, &QEventLoop::quit);
    loop.exec();
  }
  return done();
}

class HandOff : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    hooked_.hookText = QuestionOfCodes();
  }
  QString Socket() const { return QString::fromStdString((temp_ / "efad2000.socket").string()); }
  HookedPrompter hooked_;
  platform::ScopedPrompter scopedHooked_{hooked_};
};

// The sender gives up (its five seconds are over) while the question of the
// codes is still open; the user answers later. The running program had
// answered before it asked, and it goes on working: the document opens.
TEST_F(HandOff, SenderGivingUpDuringAQuestionHarmsNothing) {
  const std::string path = ZentrixQuantityDocument();
  ASSERT_FALSE(path.empty());
  ASSERT_TRUE(Start());
  const int before = app_->Documents().GetCount();

  QLocalSocket sender;
  sender.connectToServer(Socket());
  ASSERT_TRUE(sender.waitForConnected(5000));
  sender.write(Request(path));
  sender.flush();

  bool asked = false;
  bool answeredBeforeTheQuestion = false;
  hooked_.hook = [&] {
    asked = true;
    answeredBeforeTheQuestion = sender.bytesAvailable() >= 4 || sender.waitForReadyRead(500);
    // The sender is gone; the question stays open a while longer.
    sender.abort();
    QEventLoop question;
    QTimer::singleShot(50, &question, &QEventLoop::quit);
    question.exec();
  };
  ASSERT_TRUE(RunUntil([&] { return app_->Documents().GetCount() > before; }));
  EXPECT_TRUE(asked) << "a document Zentrix writes asks about its codes";
  EXPECT_TRUE(answeredBeforeTheQuestion);
  document::CEFADDoc* doc = app_->MainFrame()->ActiveDocument();
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(platform::GbkToUtf8(doc->GetPathName()), path);
  // The program still takes the next hand-off.
  WriteFile(work_ / "next.txt", "next\r\n");
  QLocalSocket next;
  next.connectToServer(Socket());
  ASSERT_TRUE(next.waitForConnected(5000));
  next.write(Request((work_ / "next.txt").string()));
  next.flush();
  QByteArray answer;
  ASSERT_TRUE(RunUntil([&] {
    answer += next.readAll();
    return answer.size() >= 4;
  }));
  EXPECT_EQ(answer, QByteArray("\x0C\xDD\xFA\x0E", 4)) << "0x0EFADD0C, the file was taken";
  EXPECT_TRUE(RunUntil([&] {
    return platform::GbkToUtf8(app_->MainFrame()->ActiveDocument()->GetPathName()) == (work_ / "next.txt").string();
  }));
}

// Zentrix's EFAD2000 label starts EFAD2000 without a file: the program
// started then hands over nothing and ends, and the running program's
// window comes to the front. So does a start from another session of the
// same user, one with a runtime folder of its own (a desktop's) and one
// without (ssh, su): the work folder, where the running program listens, is
// chosen by one rule for all of them.
TEST_F(HandOff, StartWithoutAFileRaisesTheRunningWindow) {
  const auto home = root_ / "home";
  const auto runtime = root_ / "runtime";
  std::filesystem::create_directories(home);
  std::filesystem::create_directories(runtime);
  std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
  efadtest::ScopedEnv homeEnv("HOME", home.c_str());
  efadtest::ScopedEnv cacheEnv("XDG_CACHE_HOME", nullptr);
  efadtest::ScopedEnv runtimeEnv("XDG_RUNTIME_DIR", runtime.c_str());
  efadtest::ScopedEnv tmpEnv("TMPDIR", root_.c_str());
  app::StartOptions options = Options();
  options.tempFolder.clear();
  ASSERT_TRUE(Start({}, options));
  EXPECT_EQ(platform::GbkToUtf8(app_->m_tempFolder), (home / ".cache" / "efad2000").string() + "/");
  app::CMainFrame* frame = app_->MainFrame();
  frame->show();
  for (const bool withRuntime : {true, false}) {
    SCOPED_TRACE(withRuntime ? "a session with a runtime folder" : "a session without one");
    frame->showMinimized();
    QApplication::processEvents();
    ASSERT_TRUE(frame->isMinimized());

    QProcess second;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", QString::fromStdString(home.string()));
    env.remove("XDG_CACHE_HOME");
    env.insert("TMPDIR", QString::fromStdString(root_.string()));
    if (withRuntime) env.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime.string()));
    else env.remove("XDG_RUNTIME_DIR");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    second.setProcessEnvironment(env);
    second.start(QString::fromUtf8(EFAD2000_PROGRAM), {});
    ASSERT_TRUE(second.waitForStarted());
    ASSERT_TRUE(RunUntil([&] { return second.state() == QProcess::NotRunning; }));
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
    EXPECT_TRUE(RunUntil([&] { return !frame->isMinimized(); }));
    EXPECT_EQ(app_->Documents().GetCount(), 1) << "nothing opened";
  }
  EXPECT_FALSE(std::filesystem::exists(runtime / "efad2000")) << "no second work folder";
}

// A start whose file the running program does not take says so and ends
// with a failure: the program holds the lock but nothing answers (it hangs,
// or it is stopped).
TEST_F(HandOff, AStartThatCannotHandItsFileOverSaysSoAndFails) {
  // The other program holds the work folder.
  const platform::FolderLock held(temp_);
  ASSERT_TRUE(held.IsHeld());
  WriteFile(work_ / "a.txt", "a\r\n");
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {{(work_ / "a.txt").string()},
       platform::G("已运行的EFAD2000没有响应,文件\"") + platform::Utf8ToGbk((work_ / "a.txt").string()) +
           platform::G("\"未能打开.")},
      {{}, platform::G("已运行的EFAD2000没有响应.")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    hooked_.Clear();
    app::StartOptions options = Options();
    options.handOffTimeoutMs = 200;
    EXPECT_FALSE(Start(c.args, options));
    EXPECT_EQ(app_->StartExitCode(), 1);
    ASSERT_EQ(hooked_.asked().size(), 1u);
    EXPECT_EQ(hooked_.asked()[0].text, c.message);
  }
}

// A work folder another user made first is never used: the lock and the
// socket there could be theirs. The start sends nothing to whoever listens
// there, works in the next folder of the user's and says why, once.
TEST_F(HandOff, AStartPassesOverAWorkFolderAnotherUserMade) {
  if (::geteuid() != 0) GTEST_SKIP() << "making a folder for another user needs root";
  const auto cache = root_ / "cache";
  const auto taken = cache / "efad2000";
  const auto runtime = root_ / "runtime";
  std::filesystem::create_directories(taken);
  std::filesystem::permissions(taken, std::filesystem::perms::all);
  std::filesystem::create_directories(runtime);
  std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
  // The other user's program: it holds the folder and listens.
  const platform::FolderLock theirLock(taken);
  ASSERT_TRUE(theirLock.IsHeld());
  QLocalServer listener;
  ASSERT_TRUE(listener.listen(QString::fromStdString((taken / "efad2000.socket").string())));
  ASSERT_EQ(::chown(taken.c_str(), 54321, 54321), 0);
  efadtest::ScopedEnv cacheEnv("XDG_CACHE_HOME", cache.c_str());
  efadtest::ScopedEnv runtimeEnv("XDG_RUNTIME_DIR", runtime.c_str());
  efadtest::ScopedEnv tmpEnv("TMPDIR", root_.c_str());

  WriteFile(work_ / "secret.txt", "secret\r\n");
  app::StartOptions options = Options();
  options.tempFolder.clear();
  options.handOffTimeoutMs = 500;
  ASSERT_TRUE(Start({(work_ / "secret.txt").string()}, options));
  EXPECT_EQ(platform::GbkToUtf8(app_->m_tempFolder), (runtime / "efad2000").string() + "/");
  QByteArray leaked;
  RunUntil([&] {
    while (QLocalSocket* s = listener.nextPendingConnection()) leaked += s->readAll() + "<connection>";
    return true;
  });
  EXPECT_TRUE(leaked.isEmpty()) << leaked.toStdString();
  ASSERT_EQ(hooked_.asked().size(), 1u);
  EXPECT_EQ(hooked_.asked()[0].text,
            platform::G("EFAD2000的临时数据目录\"") + platform::Utf8ToGbk(taken.string()) +
                platform::G("\"不是当前用户专用的目录(可能由其他用户建立), 为安全起见不使用该目录.\n") +
                platform::G("现在使用的临时数据目录是\"") + platform::Utf8ToGbk((runtime / "efad2000").string()) +
                "/\".");

  // Told once: the next start works there again without a word.
  app_.reset();
  hooked_.Clear();
  ASSERT_TRUE(Start({}, options));
  EXPECT_EQ(platform::GbkToUtf8(app_->m_tempFolder), (runtime / "efad2000").string() + "/");
  EXPECT_TRUE(hooked_.asked().empty());
  std::vector<std::string> inTheirs;
  for (const auto& e : std::filesystem::directory_iterator(taken)) inTheirs.push_back(e.path().filename().string());
  EXPECT_EQ(inTheirs, std::vector<std::string>{"efad2000.socket"}) << "nothing of the user's in the other's folder";
}

}  // namespace
}  // namespace apptest
