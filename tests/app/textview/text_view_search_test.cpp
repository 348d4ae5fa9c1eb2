// The text window's search, file information, reading, symbol and link
// commands in the offscreen application: the dialogs driven as a user would,
// the caret where the command leaves it, one undo step per change.
#include <gtest/gtest.h>

#include "dialogs/database/record_entry_dialog.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include "app/app_test_support.h"
#include "app/shell/child_frame.h"
#include "app/textview/splitters.h"
#include "app/textview/text_view.h"
#include "app/textview/text_view_executor.h"
#include "dialogs/database/record_entry_dialog.h"
#include "dialogs/text/symbol_dialog.h"
#include "document/efad_doc.h"
#include "document/files/settings_blobs.h"
#include "editing/search_replace.h"
#include "textcore/codes.h"

namespace apptest {
namespace {

using platform::G;

template <class W>
W* Child(QWidget* dialog, const char* id) {
  return dialog ? dialog->findChild<W*>(QString::fromLatin1(id)) : nullptr;
}

// Runs `drive` on the next modal dialog.
void OnModal(std::function<void(QWidget*)> drive) {
  QTimer::singleShot(0, [drive = std::move(drive)] {
    QWidget* modal = QApplication::activeModalWidget();
    ASSERT_NE(modal, nullptr);
    drive(modal);
  });
}

class TextViewSearch : public AppFixture {
 protected:
  app::CEFADView& Open(const std::vector<std::string>& lines) {
    std::string bytes;
    for (const std::string& l : lines) bytes += G(l) + "\r\n";
    WriteFile(work_ / "doc.txt", bytes);
    if (!app_) {
      EXPECT_TRUE(Start());
    }
    doc_ = app_->OpenDocumentFile(platform::Utf8ToGbk((work_ / "doc.txt").string()));
    EXPECT_NE(doc_, nullptr);
    frame_ = app_->MainFrame()->WindowOf(doc_);
    app_->MainFrame()->resize(900, 700);
    app_->MainFrame()->show();
    frame_->showNormal();
    frame_->resize(640, 400);
    frame_->StaticSplitter()->SetViewMode(3);  // text windows only
    QApplication::processEvents();
    view_ = frame_->FirstTextView();
    EXPECT_NE(view_, nullptr);
    view_->RedrawTextPanes(1);
    editing::TheSearchState() = editing::SearchState{};
    return *view_;
  }
  void Run(const char* code) { view_->ExecuteCommand(app::MakeCommandCode(code[0], code[1])); }
  std::pair<int, int> Caret() const { return {view_->CommandLine(), view_->CommandColumn()}; }

  document::CEFADDoc* doc_ = nullptr;
  app::CChildFrame* frame_ = nullptr;
  app::CEFADView* view_ = nullptr;
};

TEST_F(TextViewSearch, SearchShowsTheMatchAndGoSearchGoesOn) {
  Open({"路基土石方", "第二行 道路 设计", "第三行 道路"});
  OnModal([](QWidget* dialog) {
    Child<QComboBox>(dialog, "1177")->setEditText(QString::fromUtf8("道路"));
    Child<QPushButton>(dialog, "1")->click();
    Child<QPushButton>(dialog, "2")->click();
  });
  Run("D4");
  const int column = static_cast<int>(G("第二行 ").size());
  EXPECT_EQ(Caret(), std::make_pair(1, column));
  EXPECT_EQ(doc_->m_blockType, document::kTemporaryBlock);
  Run("D5");
  EXPECT_EQ(Caret(), std::make_pair(2, column));
  EXPECT_EQ(doc_->m_blockFirstLine, 2);
  // The dialog had wrapping on: past the end the search starts again at the
  // top, and the status line says so.
  Run("D5");
  EXPECT_EQ(Caret(), std::make_pair(1, column));
  EXPECT_EQ(document::CommandStatusText(), G("搜索至文件尾后又回绕"));
}

TEST_F(TextViewSearch, ReplaceAllFromTheDialogIsUndoneStepByStep) {
  Open({"道路 道路", "道路"});
  const std::vector<std::string> before = LinesOf(*doc_);
  OnModal([](QWidget* dialog) {
    Child<QComboBox>(dialog, "1177")->setEditText(QString::fromUtf8("道路"));
    Child<QComboBox>(dialog, "1178")->setEditText(QString::fromUtf8("公路"));
    Child<QPushButton>(dialog, "1211")->click();  // quick replace closes the dialog
  });
  Run("D4");
  EXPECT_EQ(LinesOf(*doc_), (std::vector<std::string>{"公路 公路", "公路"}));
  // The status line tells how many were replaced.
  EXPECT_NE(app_->GetStatusText().find(G("共替换了3处")), std::string::npos)
      << platform::GbkToUtf8(app_->GetStatusText());
  for (int i = 0; i < 3; ++i) Run("66");
  EXPECT_EQ(LinesOf(*doc_), before);
}

TEST_F(TextViewSearch, FileInfoShowsTheReport) {
  Open({"中国abc", "", "x"});
  bool shown = false;
  OnModal([&](QWidget* widget) {
    auto* dialog = dynamic_cast<dialogs::RecordEntryDialog*>(widget);
    ASSERT_NE(dialog, nullptr) << "the report is a record in the record entry dialog";
    shown = true;
    EXPECT_EQ(dialog->windowTitle(), QString::fromUtf8("当前文件的资料如下"));
    EXPECT_EQ(dialog->m_currentRecord, 3);
    EXPECT_EQ(dialog->m_minWidth, 16);
    EXPECT_EQ(dialog->Box(0)->currentText().trimmed(), QStringLiteral("3"));
    EXPECT_EQ(dialog->Box(2)->currentText().trimmed(), QStringLiteral("2"));
    EXPECT_EQ(dialog->Box(15)->currentText().trimmed(), QString::fromUtf8("出版用字号标准"));
    QPushButton* ok = dialog->ButtonWidget(1);
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->text(), QString::fromUtf8("确定(&O)"));
    EXPECT_EQ(dialog->ButtonWidget(6)->isVisible(), false);
    ok->click();
  });
  Run("C5");
  EXPECT_TRUE(shown);
}

TEST_F(TextViewSearch, ReadingStopsAtAKeyThatThenActs) {
  Open({"abcdef", "ghi"});
  // A key waiting from the start stops reading after its first step.
  QKeyEvent* key = new QKeyEvent(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
  QCoreApplication::postEvent(view_, key);
  Run("C7");
  EXPECT_EQ(Caret().first, 0);
}

TEST_F(TextViewSearch, SymbolsAreTypedWithTheirFontAndCodesShown) {
  Open({"ab"});
  doc_->m_showCodes = 0;
  auto& table = document::theAppSettings.quickSymbols;
  const document::QuickSymbolTable saved = table;
  table[0] = {};
  // Nothing chosen yet: nothing happens.
  Run("I5");
  EXPECT_EQ(LinesOf(*doc_)[0], "ab");
  EXPECT_FALSE(doc_->CanUndo());
  // A GB symbol: typed at the caret, codes shown.
  table[0] = {1, static_cast<std::uint16_t>(0xA1 | 0xF4 << 8)};  // ◆
  Run("I5");
  EXPECT_EQ(LinesOf(*doc_)[0], "◆ab");
  EXPECT_EQ(doc_->m_showCodes, 1);
  // A symbol-font symbol gets its Western font slot codes around it.
  table[0] = {5, '!'};
  Run("I5");
  const std::string_view text = doc_->m_lines.Text(0);
  EXPECT_NE(text.find('!'), std::string_view::npos);
  EXPECT_GT(text.size(), G("◆ab").size() + 1);
  // The dialog's Insert types the chosen symbol.
  const std::size_t length = doc_->m_lines.Text(0).size();
  OnModal([](QWidget* dialog) { Child<QPushButton>(dialog, "2011")->click(); });
  Run("H1");
  EXPECT_EQ(document::theAppSettings.quickSymbols[0].fontKind, document::theAppSettings.lastTabPages[2] + 1);
  EXPECT_GT(doc_->m_lines.Text(0).size(), length);
  table = saved;
}

// The symbol dialog opened by the command: each cell of the row with ′″℃
// clicked and inserted (with Insert, or a double click) types the symbol
// drawn in that cell at the caret.
TEST_F(TextViewSearch, TheSymbolClickedInTheDialogIsTheOneTyped) {
  Open({""});
  const document::QuickSymbolTable saved = document::theAppSettings.quickSymbols;
  const int savedPage = document::theAppSettings.lastTabPages[2];
  document::theAppSettings.lastTabPages[2] = 0;
  const std::vector<std::string> symbols = dialogs::SymbolDialog::PageSymbols(0);
  const int degrees = static_cast<int>(std::find(symbols.begin(), symbols.end(), G("℃")) - symbols.begin());
  ASSERT_LT(degrees, static_cast<int>(symbols.size()));
  for (const bool doubleClick : {false, true}) {
    SCOPED_TRACE(doubleClick ? "double click" : "click and Insert");
    int columns = 0;
    for (int column = 0; columns == 0 || column < columns; ++column) {
      int index = -1;
      OnModal([&](QWidget* dialog) {
        auto* cells = Child<dialogs::SymbolEdit>(dialog, "1037");
        ASSERT_NE(cells, nullptr);
        columns = cells->Columns();
        index = degrees / columns * columns + column;
        // The row in view, another symbol selected.
        cells->Select(index);
        cells->Select(index >= columns ? index - columns : index + columns);
        const QPoint centre = cells->CellRect(index).center();
        if (doubleClick) {
          QTest::mouseDClick(cells->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
        } else {
          QTest::mouseClick(cells->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
          Child<QPushButton>(dialog, "2011")->click();
        }
      });
      const std::string before(doc_->m_lines.Text(0));
      Run("H1");
      ASSERT_GE(index, 0);
      ASSERT_GT(columns, 5);
      SCOPED_TRACE(column);
      EXPECT_EQ(std::string(doc_->m_lines.Text(0)), before + symbols[static_cast<std::size_t>(index)])
          << "the dialog typed another symbol";
    }
  }
  document::theAppSettings.quickSymbols = saved;
  document::theAppSettings.lastTabPages[2] = savedPage;
}

TEST_F(TextViewSearch, LinksAndJumpTargetsAreMadeAndRemoved) {
  Open({"see here now", "target line"});
  // A jump target for the caret line; codes become shown.
  view_->SetCaretPosition(3, 1);
  doc_->m_showCodes = 0;
  Run("IA");
  EXPECT_EQ(doc_->GetJumpTarget(1), 11);
  EXPECT_EQ(Caret(), std::make_pair(1, 0));
  EXPECT_EQ(doc_->m_showCodes, 1);
  // A link over "here" to that target.
  doc_->m_blockType = document::kTemporaryBlock;
  doc_->m_blockFirstLine = 0;
  doc_->m_blockLineCount = 1;
  doc_->m_blockStartColumn = 8;  // from the end to the start: put in order
  doc_->m_blockEndColumn = 4;
  view_->SetCaretPosition(0, 0);
  OnModal([](QWidget* dialog) {
    auto* list = Child<QListWidget>(dialog, "1034");
    ASSERT_EQ(list->count(), 3);
    list->setCurrentRow(2);
    Child<QPushButton>(dialog, "1")->click();
  });
  Run("IB");
  std::string opening = "^#jp(11)";
  std::string closing = "^#jp()";
  textcore::MaskAsciiAsCodes(opening);
  textcore::MaskAsciiAsCodes(closing);
  EXPECT_EQ(doc_->m_lines.Text(0), "see " + opening + "here" + closing + " now");
  // Removing the link at the caret takes both codes.
  doc_->RelayoutChangedLines();
  view_->SetCaretPosition(static_cast<int>(4 + opening.size() + 1), 0);
  Run("IC");
  EXPECT_EQ(doc_->m_lines.Text(0), "see here now");
  EXPECT_EQ(Caret(), std::make_pair(0, 5));
  // And the jump target goes.
  view_->SetCaretPosition(0, 1);
  Run("ID");
  EXPECT_EQ(doc_->GetJumpTarget(1), -1);
  EXPECT_EQ(LinesOf(*doc_)[1], "target line");
  // Each change is one undo step.
  for (int i = 0; i < 4; ++i) Run("66");
  EXPECT_EQ(LinesOf(*doc_), (std::vector<std::string>{"see here now", "target line"}));
}

}  // namespace
}  // namespace apptest
