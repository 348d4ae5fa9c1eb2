#include "dialogs/text/symbol_dialog.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <algorithm>

#include "document/files/settings_blobs.h"
#include "platform/cp936.h"
#include "platform/qt/qt_text.h"
#include "support/qt_app.h"
#include "support/test_support.h"

namespace {

using platform::G;

std::string Pair(int lead, int trail) { return {static_cast<char>(lead), static_cast<char>(trail)}; }

class SymbolDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    efadtest::EnsureQtApp();
    saved_ = document::theAppSettings.quickSymbols;
    savedPage_ = document::theAppSettings.lastTabPages[2];
    document::theAppSettings.quickSymbols = document::AppSettings::GetDefaultQuickSymbols();
    document::theAppSettings.lastTabPages[2] = 0;
  }
  void TearDown() override {
    document::theAppSettings.quickSymbols = saved_;
    document::theAppSettings.lastTabPages[2] = savedPage_;
  }
  document::QuickSymbolTable saved_{};
  int savedPage_ = 0;
};

TEST_F(SymbolDialog, PagesHoldTheirAreasOnly) {
  using dialogs::SymbolDialog;
  const auto gbSymbols = SymbolDialog::PageSymbols(0);
  EXPECT_EQ(gbSymbols.front(), Pair(0xA1, 0xA2));  // the full-width space is left out
  EXPECT_EQ(gbSymbols.back(), Pair(0xA8, 0xE9));
  const auto gbkSymbols = SymbolDialog::PageSymbols(1);
  EXPECT_EQ(gbkSymbols.front(), Pair(0xA8, 0x40));
  EXPECT_EQ(gbkSymbols.back(), Pair(0xA9, 0x6E));
  EXPECT_EQ(std::count(gbkSymbols.begin(), gbkSymbols.end(), Pair(0xA8, 0x7F)), 0);
  // The GB2312 characters of page 2 are not on page 3.
  const auto gb = SymbolDialog::PageSymbols(2);
  const auto gbk = SymbolDialog::PageSymbols(3);
  EXPECT_NE(std::find(gb.begin(), gb.end(), G("路")), gb.end());
  EXPECT_EQ(std::find(gbk.begin(), gbk.end(), G("路")), gbk.end());
  EXPECT_NE(std::find(gbk.begin(), gbk.end(), Pair(0x81, 0x40)), gbk.end());
  for (const std::string& s : gbk) EXPECT_NE(static_cast<unsigned char>(s[1]), 0x7F);
  // The symbol fonts' pages: the bytes 0x21 to 0x7E.
  const auto western = SymbolDialog::PageSymbols(5);
  ASSERT_EQ(western.size(), 94u);
  EXPECT_EQ(western.front(), "!");
  EXPECT_EQ(western.back(), "~");
}

TEST_F(SymbolDialog, QuickButtonsKeysAndTheSavedTable) {
  // A button takes the selected symbol; its key then inserts it at once.
  {
    dialogs::SymbolDialog dialog;
    dialog.ShowPage(2);
    dialog.SelectSymbol(1);  // 啊 is the first; 阿 the second
    dialog.findChild<QPushButton*>(QStringLiteral("1110"))->click();
    EXPECT_EQ(dialog.Table()[3].fontKind, 3);
    QTimer::singleShot(0, [&] {
      QKeyEvent key(QEvent::KeyPress, Qt::Key_3, Qt::NoModifier, QStringLiteral("3"));
      QApplication::sendEvent(dialog.focusWidget() ? dialog.focusWidget() : &dialog, &key);
    });
    EXPECT_EQ(dialog.exec(), dialogs::SymbolDialog::kInsert);
    const document::QuickSymbol inserted = document::theAppSettings.quickSymbols[0];
    EXPECT_EQ(inserted.fontKind, 3);
    EXPECT_EQ(Pair(inserted.character & 0xFF, inserted.character >> 8), G("阿"));
    EXPECT_EQ(document::theAppSettings.lastTabPages[2], 2);
  }
  // Restoring the defaults and cancelling keeps the saved table; OK saves.
  document::theAppSettings.quickSymbols[5] = {4, 0x4081};
  const document::QuickSymbolTable before = document::theAppSettings.quickSymbols;
  for (const bool ok : {false, true}) {
    dialogs::SymbolDialog dialog;
    dialog.findChild<QPushButton*>(QStringLiteral("2010"))->click();
    QTimer::singleShot(
        0, [&] { dialog.findChild<QPushButton*>(ok ? QStringLiteral("1") : QStringLiteral("2"))->click(); });
    dialog.exec();
    const auto& table = document::theAppSettings.quickSymbols;
    EXPECT_EQ(table[5].character,
              ok ? document::AppSettings::GetDefaultQuickSymbols()[5].character : before[5].character);
  }
  // Insert takes the selected symbol of a symbol-font page.
  dialogs::SymbolDialog dialog;
  dialog.ShowPage(4);
  dialog.SelectSymbol(0);
  QTimer::singleShot(0, [&] { dialog.findChild<QPushButton*>(QStringLiteral("2011"))->click(); });
  EXPECT_EQ(dialog.exec(), dialogs::SymbolDialog::kInsert);
  EXPECT_EQ(document::theAppSettings.quickSymbols[0].fontKind, 5);
  EXPECT_EQ(document::theAppSettings.quickSymbols[0].character, '!');
}

// Cells of the symbol areas that the code page leaves unassigned (0xA2AB to
// 0xA2B0 among them) are drawn empty, one cell wide, never as replacement
// marks; the cells after them keep their places.
TEST_F(SymbolDialog, UnassignedCellsAreEmpty) {
  dialogs::SymbolDialog dialog;
  dialog.show();
  for (int page : {0, 1, 2, 3}) {
    dialog.ShowPage(page);
    const auto* edit = dialog.findChild<QPlainTextEdit*>(QString::fromLatin1(page == 0   ? "1037"
                                                                             : page == 1 ? "1039"
                                                                             : page == 2 ? "1049"
                                                                                         : "1055"));
    ASSERT_NE(edit, nullptr);
    EXPECT_FALSE(edit->toPlainText().contains(QChar::ReplacementCharacter)) << "page " << page;
  }
  dialog.ShowPage(0);
  const auto symbols = dialogs::SymbolDialog::PageSymbols(0);
  const auto at = std::find(symbols.begin(), symbols.end(), Pair(0xA2, 0xAB));
  ASSERT_NE(at, symbols.end());
  dialog.SelectSymbol(static_cast<int>(at - symbols.begin()));
  const auto* edit = dialog.findChild<QPlainTextEdit*>(QStringLiteral("1037"));
  EXPECT_EQ(edit->textCursor().selectedText(), QString(QChar(0x3000)));
  dialog.SelectSymbol(static_cast<int>(at - symbols.begin()) + 6);  // 0xA2B1, "⒈"
  EXPECT_EQ(platform::ToGbk(edit->textCursor().selectedText()), Pair(0xA2, 0xB1));
}

}  // namespace
