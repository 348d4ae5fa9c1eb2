// Painting of the text windows: the status column, soft spaces by typeset
// mode, the block highlight, the one-row composition of a one-line scroll,
// and a real document of Zentrix in a 2 x 2 split compared with stored
// renderings (EFAD_UPDATE_RENDERINGS=1 writes them anew).
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QImage>
#include <QMdiArea>
#include <QScreen>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/app_test_support.h"
#include "app/shell/child_frame.h"
#include "app/textview/splitters.h"
#include "app/textview/text_view.h"
#include "document/doc_framework.h"
#include "document/efad_doc.h"
#include "platform/cp936.h"
#include "platform/launcher.h"
#include "support/qt_app.h"
#include "textcore/gbk_text.h"
#include "textcore/table_lines.h"
#include "zentrix/frontend/documents.h"

namespace {

using app::CChildFrame;
using app::CEFADView;
using app::CellScreen;

using platform::G;

class TextViewPaintTest : public ::testing::Test {
 protected:
  void SetUp() override {
    efadtest::EnsureQtApp();
    doc_ = std::make_unique<document::CEFADDoc>();
    doc_->SetTitle("plan.vtd");
  }
  void TearDown() override {
    area_.reset();
    doc_.reset();
  }
  // Lines with their line-end bytes (0x0A hard, 0x0D soft) in front.
  void SetLines(const std::vector<std::string>& lines) {
    doc_->m_lines.RemoveAll();
    for (const std::string& l : lines) doc_->m_lines.Add(l);
    doc_->m_lines.ResetModifiedRange();
  }
  CChildFrame* Open(int width = 900, int height = 700, document::CEFADDoc* doc = nullptr) {
    area_ = std::make_unique<QMdiArea>();
    area_->resize(width, height);
    frame_ = new CChildFrame(doc ? *doc : *doc_);
    area_->addSubWindow(frame_);
    area_->show();
    frame_->showMaximized();
    QApplication::processEvents();
    return frame_;
  }
  CEFADView& View() { return *frame_->FirstTextView(); }
  // A composed row of the first pane, from its first cell.
  std::string Row(int row, int count) { return std::string(View().Screen().RowText(row, 0, count)); }

  std::unique_ptr<document::CEFADDoc> doc_;
  std::unique_ptr<QMdiArea> area_;
  CChildFrame* frame_ = nullptr;
};

// A document whose stored view state places the text caret shows its text on
// the first paint: that paint once only placed the caret and returned, and
// the pane stayed black until it was clicked.
TEST_F(TextViewPaintTest, StoredCaretPlaceLeavesNoBlackPane) {
  SetLines({"\nfirst line", "\nsecond line", "\nthird"});
  doc_->m_viewState.m_applied = 1;
  doc_->m_viewState.m_textCaretLine = 1;
  doc_->m_viewState.m_textCaretOffset = 3;
  Open();
  EXPECT_EQ(Row(0, 10), "first line");
  EXPECT_EQ(Row(1, 11), "second line");
  EXPECT_EQ(View().BackingImage().size(), View().size()) << "the pane's image was drawn";
  EXPECT_EQ(View().Screen().caretRow, 1);
}

TEST_F(TextViewPaintTest, StatusColumnShowsLineEndsBlankRowsAndBlockRows) {
  SetLines(
      {"\x0D"
       "soft",
       "\x0A"
       "hard",
       "\x0D"
       "again"});
  Open();
  CEFADView& v = View();
  v.RedrawTextPanes(5);
  const CellScreen& s = v.Screen();
  EXPECT_EQ(s.StatusChar(0), '.');
  EXPECT_EQ(s.StatusChar(1), '!');
  EXPECT_EQ(s.StatusChar(2), '.');
  EXPECT_EQ(s.StatusChar(3), ' ');
  EXPECT_EQ(s.StatusAttribute(0), 0xA2);
  EXPECT_EQ(Row(1, 5), "hard ");

  // A line block: "<" in the line-block attribute and the whole width
  // recoloured.
  doc_->m_blockType = document::kLineBlock;
  doc_->m_blockFirstLine = 1;
  doc_->m_blockLineCount = 2;
  v.RedrawTextPanes(5);
  EXPECT_EQ(s.StatusChar(0), '.');
  EXPECT_EQ(s.StatusChar(1), '<');
  EXPECT_EQ(s.StatusChar(2), '<');
  EXPECT_EQ(s.StatusAttribute(1), 0xE0);
  EXPECT_EQ(s.AttributeAt(1, 0), 0xE0);
  EXPECT_EQ(s.AttributeAt(1, s.visibleColumns), 0xE0);
  EXPECT_NE(s.AttributeAt(0, 0), 0xE0);
  EXPECT_EQ(v.m_blockShown, 1) << "a line block on the screen is shown (the kill commands need it)";

  // A character block only over its display columns.
  doc_->m_blockType = document::kCharBlock;
  doc_->m_blockFirstLine = 1;
  doc_->m_blockLineCount = 1;
  doc_->m_blockStartColumn = 1;
  doc_->m_blockEndColumn = 3;
  v.RedrawTextPanes(5);
  EXPECT_NE(s.AttributeAt(1, 0), 0xB0);
  EXPECT_EQ(s.AttributeAt(1, 1), 0xB0);
  EXPECT_EQ(s.AttributeAt(1, 2), 0xB0);
  EXPECT_NE(s.AttributeAt(1, 3), 0xB0);
  EXPECT_EQ(v.m_blockShown, 1);
}

TEST_F(TextViewPaintTest, CharacterBlockInOneTableColumnShowsCellByCell) {
  // Two rows of a ruled table; the block runs from the first row's left
  // cell to the second row's left cell under the line lock.
  SetLines({"\x0A" + G("│ab│cd│"), "\x0A" + G("│ef│gh│")});
  doc_->m_lineLock = 1;
  Open();
  CEFADView& v = View();
  doc_->m_blockType = document::kCharBlock;
  doc_->m_blockFirstLine = 0;
  doc_->m_blockLineCount = 2;
  doc_->m_blockStartColumn = 2;
  doc_->m_blockEndColumn = 4;
  v.RedrawTextPanes(5);
  const CellScreen& s = v.Screen();
  for (int row = 0; row < 2; ++row) {
    SCOPED_TRACE(row);
    EXPECT_EQ(s.AttributeAt(row, 2), 0xB0);
    EXPECT_EQ(s.AttributeAt(row, 3), 0xB0);
    EXPECT_NE(s.AttributeAt(row, 6), 0xB0) << "the right column stays out of the block";
  }
}

TEST_F(TextViewPaintTest, BlockEndAtALineStartIsMarkedLeftOfTheText) {
  SetLines(
      {"\x0A"
       "first line",
       "\x0A"
       "second",
       "\x0A"
       "third"});
  Open();
  CEFADView& v = View();
  v.activateWindow();
  v.setFocus(Qt::OtherFocusReason);
  QApplication::processEvents();
  ASSERT_TRUE(v.hasFocus());
  const CellScreen& s = v.Screen();
  auto stripColor = [&](int row) {
    return v.Screen().Image().pixelColor(s.leftOffset - s.cellMargin,
                                         s.topOffset + row * s.lineHeight + s.lineHeight / 2);
  };
  auto palette = [&](app::CellAttribute a) {
    const app::ColorRef c = s.backgroundPalette[static_cast<std::size_t>(a >> 4)];
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
  };
  // The block takes the first line from byte 3 and ends at the start of the
  // second: nothing of the second line is coloured, so its strip is.
  doc_->m_blockType = document::kCharBlock;
  doc_->m_blockFirstLine = 0;
  doc_->m_blockLineCount = 2;
  doc_->m_blockStartColumn = 3;
  doc_->m_blockEndColumn = 0;
  v.RedrawTextPanes(5);
  EXPECT_EQ(stripColor(1), palette(s.charBlockAttribute));
  EXPECT_EQ(stripColor(0), palette(s.defaultAttribute));

  // The block gone: the mark goes with the next paint.
  doc_->m_blockType = document::kNoBlock;
  v.RedrawTextPanes(5);
  EXPECT_EQ(stripColor(1), palette(s.defaultAttribute));
  doc_->m_blockType = document::kCharBlock;

  // A line block is shown whole: no mark.
  doc_->m_blockType = document::kLineBlock;
  doc_->m_blockEndColumn = 0;
  v.RedrawTextPanes(5);
  EXPECT_EQ(stripColor(1), palette(s.lineBlockAttribute));
}

TEST_F(TextViewPaintTest, SoftSpacesAreBoxesUnlessTheDocumentTypesets) {
  SetLines(
      {"\x0A"
       "\x7F\x7F a"});
  Open();
  doc_->m_typesetMode = 0;
  View().RedrawTextPanes(5);
  EXPECT_EQ(Row(0, 4), "\x7F\x7F a");
  doc_->m_typesetMode = 1;
  View().RedrawTextPanes(5);
  EXPECT_EQ(Row(0, 4), "   a");
}

TEST_F(TextViewPaintTest, TableLinesTakeTheLockedColourOnlyUnderTheLineLock) {
  SetLines({"\x0A" + G("┃")});
  Open();
  const CellScreen& s = View().Screen();
  doc_->m_lineLock = 1;
  View().RedrawTextPanes(5);
  EXPECT_EQ(s.AttributeAt(0, 0), s.defaultAttribute ^ s.classMasks[CellScreen::kLockedLineMask]);
  doc_->m_lineLock = 0;
  View().RedrawTextPanes(5);
  EXPECT_EQ(s.AttributeAt(0, 0), s.defaultAttribute);
}

TEST_F(TextViewPaintTest, OneLineScrollComposesOneRow) {
  std::vector<std::string> lines;
  for (int i = 0; i < 300; ++i)
    lines.push_back(
        "\x0A"
        "line " +
        std::to_string(i));
  SetLines(lines);
  Open();
  CEFADView& v = View();
  v.RedrawTextPanes(5);
  CellScreen& s = v.m_screen;
  const int last = s.visibleRows - 1;
  ASSERT_GT(last, 4);
  // A mark in row 3 that only a recomposition of that row would remove.
  s.MoveTo(1, 4);
  s.PutChars('#', 3);
  ASSERT_EQ(v.ScrollTextPane(0, 1), 1);
  EXPECT_EQ(Row(2, 3), "###");  // moved up with its row, not composed again
  std::string want = "line " + std::to_string(last + 1);
  want.resize(9, ' ');
  EXPECT_EQ(Row(last, 9), want);
  ASSERT_EQ(v.ScrollTextPane(0, -1), 1);
  EXPECT_EQ(Row(0, 6), "line 0");
  EXPECT_EQ(Row(3, 3), "###");
  // Any other scroll composes every row.
  ASSERT_EQ(v.ScrollTextPane(0, 5), 1);
  EXPECT_EQ(Row(0, 6), "line 5");
  for (int r = 0; r <= last; ++r) EXPECT_EQ(Row(r, 3), "lin") << r;
}

// Typing paints only the rows that changed, partly from glyphs kept of
// earlier paints; what the window shows afterwards is what a repaint of
// everything shows. Enter pushes the rows below down, so rows come back
// with texts drawn before.
TEST_F(TextViewPaintTest, WindowAfterTypingShowsWhatAFullRepaintShows) {
  std::vector<std::string> lines;
  for (int i = 0; i < 60; ++i)
    lines.push_back("\x0A" + G("第") + std::to_string(i) + G("行 路基土石方 K12+340 填方 ") + std::to_string(i * 7));
  SetLines(lines);
  Open();
  CEFADView& v = View();
  v.setFocus();
  v.SetCaretPosition(4, 3);
  for (int i = 0; i < 30; ++i) {
    if (i % 11 == 10) v.ExecuteCommand(app::MakeCommandCode('5', '1'));
    else v.InsertTextAtCaret(i % 11 < 5 ? std::string_view(G("中")) : std::string_view("a"));
    doc_->RelayoutChangedLines();
    v.repaint();
  }
  QApplication::processEvents();
  ASSERT_NE(doc_->m_lines.Text(3).find(G("中中")), std::string_view::npos) << "the typing went in";
  const QImage typed = v.grab().toImage().convertToFormat(QImage::Format_RGB32);
  v.RedrawTextPanes(1);
  v.m_screen.ClearShown();
  v.OnPaint();
  v.repaint();
  const QImage full = v.grab().toImage().convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(typed.size(), full.size());
  EXPECT_EQ(typed, full);
}

// The pixels of a window as the screen shows them (what its paint events
// left in the window's backing store).
QImage ScreenImage(QWidget* w) {
  const QPoint at = w->mapTo(w->window(), QPoint(0, 0));
  return w->screen()
      ->grabWindow(w->window()->winId(), at.x(), at.y(), w->width(), w->height())
      .toImage()
      .convertToFormat(QImage::Format_RGB32);
}

// A scroll by more than one line composes every row; the rows that are
// still on the screen take their pixels along instead of being drawn again.
TEST_F(TextViewPaintTest, ScrollOfAFewLinesMovesTheRowsStillShown) {
  std::vector<std::string> lines;
  for (int i = 0; i < 300; ++i)
    lines.push_back("\x0A" + G("第") + std::to_string(i) + G("行 填方 ") + std::to_string(i * 7));
  SetLines(lines);
  Open();
  CEFADView& v = View();
  v.RedrawTextPanes(5);
  CellScreen& s = v.m_screen;
  ASSERT_GT(s.visibleRows, 10);
  const int lh = s.lineHeight;
  const QPoint inRow6(s.leftOffset + 3 * s.cellWidth, s.topOffset + 6 * lh + lh / 2);
  struct Case {
    const char* what;
    int dy;
  };
  const Case cases[] = {{"two lines down", 2}, {"four lines down", 4}, {"three lines up", -3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A dot in row 6 that only a repaint of the row would remove.
    s.Image().setPixel(inRow6, qRgb(255, 0, 255));
    ASSERT_EQ(v.ScrollTextPane(0, c.dy), 1);
    EXPECT_EQ(s.Image().pixel(inRow6 - QPoint(0, c.dy * lh)), qRgb(255, 0, 255)) << "moved with its row";
    EXPECT_NE(s.Image().pixel(inRow6), qRgb(255, 0, 255));
    // The dot goes at the next paint of its row.
    const int y = inRow6.y() - c.dy * lh;
    s.InvalidateRows(y, y + 1);
    v.OnPaint();
    EXPECT_NE(s.Image().pixel(inRow6 - QPoint(0, c.dy * lh)), qRgb(255, 0, 255));
  }
  // What the window then shows is what a repaint of everything shows.
  QApplication::processEvents();
  const QImage scrolled = ScreenImage(&v);
  ASSERT_FALSE(scrolled.isNull());
  v.RedrawTextPanes(1);
  v.m_screen.ClearShown();
  v.OnPaint();
  v.repaint();
  EXPECT_EQ(scrolled, ScreenImage(&v));
}

// Keys whose paint events cover only what each key changed (the rows typed
// into, the caret's old and new places, the rows Enter moves or scrolls)
// leave the window showing what a repaint of everything shows.
TEST_F(TextViewPaintTest, WindowPaintedOnlyWhereKeysChangedItShowsWhatAFullRepaintShows) {
  std::vector<std::string> lines;
  for (int i = 0; i < 80; ++i)
    lines.push_back("\x0A" + G("第") + std::to_string(i) + G("行 路基土石方 K12+340 填方 ") + std::to_string(i * 7));
  SetLines(lines);
  Open();
  CEFADView& v = View();
  v.setFocus();
  QApplication::processEvents();
  struct Case {
    const char* what;
    int line;  // where the typing starts
  };
  // In the middle of the window; on its last rows, where Enter scrolls.
  const Case cases[] = {{"middle", 3}, {"bottom", -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int line = c.line >= 0 ? c.line : v.m_screen.topLine + v.m_screen.visibleRows - 3;
    v.SetCaretPosition(4, line);
    QCoreApplication::sendPostedEvents();
    for (int i = 0; i < 40; ++i) {
      if (i % 11 == 10) v.ExecuteCommand(app::MakeCommandCode('5', '1'));
      else v.InsertTextAtCaret(i % 11 < 5 ? std::string_view(G("中")) : std::string_view("a"));
      doc_->RelayoutChangedLines();
      QCoreApplication::sendPostedEvents();
    }
    const QImage typed = ScreenImage(&v);
    v.RedrawTextPanes(1);
    v.m_screen.ClearShown();
    v.OnPaint();
    v.repaint();
    EXPECT_EQ(typed, ScreenImage(&v));
  }
}

// The per-pixel difference allowed in stored renderings, and the share of
// pixels that may differ more (font rasterising between library versions).
// Only the part both images cover is compared, less the right edge and the
// last row (where the status column and a partly shown row depend on the
// pane's size, which the frame's layout decides).
bool CloseTo(const QImage& a, const QImage& b, int cellWidth, int lineHeight, double* share) {
  const int w = std::min(a.width(), b.width()) - 2 * cellWidth;
  const int h = std::min(a.height(), b.height()) - lineHeight;
  if (w < 300 || h < 100) return false;
  long off = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      if (std::abs(qRed(p) - qRed(q)) > 24 || std::abs(qGreen(p) - qGreen(q)) > 24 ||
          std::abs(qBlue(p) - qBlue(q)) > 24)
        ++off;
    }
  *share = static_cast<double>(off) / (w * h);
  return *share <= 0.01;
}

// One of Zentrix's documents (tables, codes and Chinese text) opened by the
// program in four text windows, each compared with its stored rendering; the
// caret is not part of a pane's backing image.
class TextViewRendering : public apptest::AppFixture {};

TEST_F(TextViewRendering, ZentrixDocumentInFourPanesMatchesStoredRenderings) {
  const std::string path = ZentrixQuantityDocument();
  ASSERT_FALSE(path.empty());
  ASSERT_TRUE(Start({path}));
  document::CEFADDoc* doc = app_->MainFrame()->ActiveDocument();
  ASSERT_NE(doc, nullptr);
  ASSERT_GT(doc->m_lines.GetSize(), 10);
  doc->m_showCodes = 1;
  // A window of its own on an area of a fixed size.
  auto area = std::make_unique<QMdiArea>();
  area->resize(900, 700);
  auto* frame = new CChildFrame(*doc);
  // The text-window settings, whatever earlier windows of the process left
  // as the defaults.
  frame->m_colorScheme = 7;
  frame->m_fontCode = 784;
  frame->m_textRuler = 1;
  frame->m_statusColumn = 1;
  frame->m_grid = 0;
  area->addSubWindow(frame);
  area->show();
  frame->showMaximized();
  QApplication::processEvents();
  app::CMySplitterWnd& text = *frame->TextSplitter();
  ASSERT_TRUE(text.SplitRow(text.height() / 2));
  ASSERT_TRUE(text.SplitColumn(text.width() / 2));
  QApplication::processEvents();
  // The bottom row shows the table, the right column its right part.
  // (the first rule line, a few lines above).
  int table = 0;
  while (table < doc->m_lines.GetSize() && doc->m_lines.Text(table).find(G("┠")) == std::string_view::npos) ++table;
  table = std::max(0, table - 2);
  ASSERT_LT(table, doc->m_lines.GetSize());
  // The right column starts just before the table's left edge, past the
  // names of the codes in front of it.
  int before = textcore::FindFirstTableLineChar(doc->m_lines.Text(table), 0xA4, 0xEF) - 1;
  textcore::MeasureDisplayWidth(doc->m_lines.Text(table), before);
  text.GetPane(1, 0)->SetScrollPositions(-1, table, true);
  text.GetPane(0, 1)->SetScrollPositions(std::max(0, before - 2) / 2 * 2, -1, true);
  QApplication::processEvents();

  const bool update = std::getenv("EFAD_UPDATE_RENDERINGS") != nullptr;
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 2; ++c) {
      CEFADView* pane = text.GetPane(r, c);
      ASSERT_NE(pane, nullptr);
      pane->m_screen.SetColorScheme(pane, 7);
      pane->m_screen.CreateCellFont(784);
      pane->RedrawTextPanes(1);
      const QImage shown = pane->BackingImage().convertToFormat(QImage::Format_RGB32);
      const auto stored = std::filesystem::path(EFAD_TEST_DATA) / "data" /
                          ("text_view_pane_" + std::to_string(r) + std::to_string(c) + ".png");
      if (update) {
        ASSERT_TRUE(shown.save(QString::fromStdString(stored.string())));
        continue;
      }
      QImage want(QString::fromStdString(stored.string()));
      ASSERT_FALSE(want.isNull()) << stored;
      double share = 0;
      EXPECT_TRUE(CloseTo(shown, want.convertToFormat(QImage::Format_RGB32), pane->Screen().cellWidth,
                          pane->Screen().lineHeight, &share))
          << stored << ": " << share << " of the pixels differ; size " << shown.width() << "x" << shown.height();
    }
}

}  // namespace
