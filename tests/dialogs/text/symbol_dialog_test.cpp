#include "dialogs/text/symbol_dialog.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QKeyEvent>
#include <QPushButton>
#include <QTest>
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

// The page's cell view by its control id.
dialogs::SymbolEdit* PageCells(dialogs::SymbolDialog& dialog, int page) {
  static const char* const ids[] = {"1037", "1039", "1049", "1055", "1057", "1040", "1041", "1042"};
  return dialog.findChild<dialogs::SymbolEdit*>(QString::fromLatin1(ids[page]));
}

// The pixels of a cell that differ from the page's background.
int InkIn(const QImage& image, const QRect& r, QRgb background) {
  int n = 0;
  for (int y = std::max(0, r.top()); y <= std::min(image.height() - 1, r.bottom()); ++y)
    for (int x = std::max(0, r.left()); x <= std::min(image.width() - 1, r.right()); ++x)
      if (image.pixel(x, y) != background) ++n;
  return n;
}

// Cells of the symbol areas that the code page leaves unassigned (0xA2AB to
// 0xA2B0 among them) are empty, never replacement marks; the cells after
// them keep their places.
TEST_F(SymbolDialog, UnassignedCellsAreEmpty) {
  dialogs::SymbolDialog dialog;
  dialog.show();
  for (int page : {0, 1, 2, 3}) {
    dialog.ShowPage(page);
    const dialogs::SymbolEdit* cells = PageCells(dialog, page);
    ASSERT_NE(cells, nullptr);
    ASSERT_EQ(static_cast<std::size_t>(cells->Count()), dialogs::SymbolDialog::PageSymbols(page).size());
    for (int i = 0; i < cells->Count(); ++i) ASSERT_FALSE(cells->Shown(i).contains(QChar::ReplacementCharacter));
  }
  dialog.ShowPage(0);
  const auto symbols = dialogs::SymbolDialog::PageSymbols(0);
  const auto at = std::find(symbols.begin(), symbols.end(), Pair(0xA2, 0xAB));
  ASSERT_NE(at, symbols.end());
  const int index = static_cast<int>(at - symbols.begin());
  dialogs::SymbolEdit* cells = PageCells(dialog, 0);
  EXPECT_TRUE(cells->Shown(index).isEmpty());
  dialog.SelectSymbol(index + 6);  // 0xA2B1, "⒈"
  const document::QuickSymbol entry = dialog.CurrentSymbol();
  EXPECT_EQ(Pair(entry.character & 0xFF, entry.character >> 8), Pair(0xA2, 0xB1));
  const QImage shown = cells->viewport()->grab().toImage();
  const QRgb background = cells->palette().color(QPalette::Base).rgb();
  EXPECT_EQ(InkIn(shown, cells->CellRect(index), background), 0) << "the unassigned cell shows something";
  EXPECT_GT(InkIn(shown, cells->CellRect(index + 6), background), 0);
}

// Each symbol stands centred in a cell of its own: on a row of the GB page
// (with ′″℃) and of a symbol-font page no glyph reaches its neighbour's
// cell, the columns stay in place whatever the glyphs' widths, and a click
// anywhere in a cell, at its left edge too, selects the symbol drawn there.
TEST_F(SymbolDialog, EachSymbolHasACellOfItsOwn) {
  dialogs::SymbolDialog dialog;
  dialog.show();
  struct Row {
    int page;
    std::string symbol;  // one of the row's symbols
  };
  const Row rows[] = {{0, G("℃")}, {0, G("①")}, {4, "W"}, {4, "i"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.page);
    dialog.ShowPage(row.page);
    dialogs::SymbolEdit* cells = PageCells(dialog, row.page);
    ASSERT_NE(cells, nullptr);
    const auto symbols = dialogs::SymbolDialog::PageSymbols(row.page);
    const auto at = std::find(symbols.begin(), symbols.end(), row.symbol);
    ASSERT_NE(at, symbols.end());
    const int columns = cells->Columns();
    ASSERT_GT(columns, 5);
    const int first = static_cast<int>(at - symbols.begin()) / columns * columns;
    const int last = std::min(first + columns, static_cast<int>(symbols.size()));
    // The row in view, the selection beside it while it is looked at.
    cells->Select(first);
    dialog.SelectSymbol(first == 0 ? last : first - 1);
    const QImage shown = cells->viewport()->grab().toImage();
    const QRgb background = cells->palette().color(QPalette::Base).rgb();
    const QRect firstCell = cells->CellRect(first);
    ASSERT_GE(firstCell.top(), 0);
    ASSERT_LE(firstCell.bottom(), shown.height());
    for (int i = first; i < last; ++i) {
      SCOPED_TRACE(platform::GbkToUtf8(symbols[static_cast<std::size_t>(i)]));
      const QRect cell = cells->CellRect(i);
      EXPECT_EQ(cell.width(), firstCell.width());
      EXPECT_EQ(cell.top(), firstCell.top());
      EXPECT_EQ(cell.left(), firstCell.left() + (i - first) * firstCell.width()) << "the column moved";
      if (!cells->Shown(i).isEmpty()) {
        EXPECT_GT(InkIn(shown, cell, background), 0) << "nothing drawn";
      }
      // The two columns of pixels where the cell meets the next one are
      // bare: the glyphs do not touch.
      EXPECT_EQ(InkIn(shown, QRect(cell.right(), cell.top(), 2, cell.height()), background), 0)
          << "the glyph reaches into the next cell";
      for (const QPoint p : {cell.center(), QPoint(cell.left() + 1, cell.center().y())}) {
        QTest::mouseClick(cells->viewport(), Qt::LeftButton, Qt::NoModifier, p);
        const document::QuickSymbol entry = dialog.CurrentSymbol();
        EXPECT_EQ(entry.fontKind, row.page + 1);
        const std::string& symbol = symbols[static_cast<std::size_t>(i)];
        EXPECT_EQ(entry.character,
                  static_cast<std::uint16_t>(static_cast<unsigned char>(symbol[0]) |
                                             (symbol.size() > 1 ? static_cast<unsigned char>(symbol[1]) << 8 : 0)))
            << "the click selected another symbol";
      }
    }
  }
}

}  // namespace
