// The unpack command on screen: a run that ends before the files are
// released closes its progress window instead of waiting on it.
#include "app/commands/package_commands.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <random>
#include <unistd.h>

#include "dialogs/packing/unpack_dialog.h"
#include "platform/cp936.h"
#include "platform/prompter.h"
#include "support/test_support.h"
#include "tests/support/qt_app.h"

namespace {

namespace fs = std::filesystem;

TEST(PackageCommandTest, UnpackEndedEarlyDoesNotWaitOnTheProgressWindow) {
  efadtest::EnsureQtApp();
  efadtest::TempFolder folder("efad_pkgcmd");
  const fs::path dir = folder.path();
  fs::create_directories(dir / "src");
  {
    std::mt19937 rng(5);
    std::ofstream out(dir / "src" / "a.bin", std::ios::binary);
    for (int i = 0; i < 150000; ++i) out.put(static_cast<char>(rng() & 0xFF));
  }
  document::PackageFileList list;
  ASSERT_TRUE(document::BuildPackageList(list, (dir / "src").string(), {}, {"a.bin"}));
  document::PackSettings settings;
  settings.volumeSize = 100000;
  settings.output = (dir / "p.vpa").string();
  platform::ScriptedPrompter prompter;  // the missing volume's path is not given
  platform::ScopedPrompter scope(prompter);
  ASSERT_TRUE(document::PackFiles(list, settings, nullptr, {}, dir).done);
  fs::remove(dir / "p.v01");

  // The unpack dialog is answered with a target; anything still open after
  // a few seconds is closed so that a fault cannot hang the test.
  QTimer::singleShot(0, [&dir] {
    auto* d = qobject_cast<dialogs::UnpackDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(d, nullptr);
    d->findChild<QLineEdit*>(QStringLiteral("c%1").arg(dialogs::UnpackDialog::kTarget))
        ->setText(QString::fromStdString((dir / "out").string()));
    d->accept();
  });
  bool hung = false;
  QTimer watchdog;
  watchdog.setSingleShot(true);
  QObject::connect(&watchdog, &QTimer::timeout, [&hung] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible()) {
        hung = true;
        d->reject();
      }
  });
  watchdog.start(3000);
  std::array<std::uint8_t, 16> key{};
  ASSERT_TRUE(document::CheckPackagePassword(dir / "p.vpa", "@", key));
  auto result = app::UnpackPackageCommand(dir / "p.vpa", key);
  EXPECT_FALSE(result.released);
  EXPECT_FALSE(hung);
  ASSERT_EQ(prompter.asked().size(), 1u);
  EXPECT_TRUE(prompter.asked()[0].isInput);
  EXPECT_EQ(prompter.asked()[0].text, platform::G("请确定压缩包的下一个子包文件名:"));
}

}  // namespace
