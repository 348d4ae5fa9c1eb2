// The character-cell screen: composition into the cell buffers (no font
// needed), class colouring, double-byte repair, code names cut at the edges,
// the buffers grown by the window, the font search's end, scrolling by one
// row, and table lines painted as bars (checked against the arms that the
// characters' Unicode box-drawing names give).
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QRawFont>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/textview/cell_screen.h"
#include "platform/cp936.h"
#include "platform/qt/qt_font_faces.h"
#include "platform/qt/qt_text.h"
#include "support/qt_app.h"
#include "textcore/codes.h"

namespace {

using app::CellScreen;
using Buffer = app::CellScreen::Buffer;

using platform::G;

// A screen with fixed metrics, so that composition and bar painting need no
// font: cells 14 × 20 pixels, colour scheme 7 on a true-colour display.
class CellScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    efadtest::EnsureQtApp();
    screen_.SetDisplay(QSize(1280, 1024), 32);
    screen_.Init(nullptr, 7, 41, 128, 86);
    screen_.cellWidth = 14;
    screen_.lineHeight = 20;
    screen_.rowGap = 4;
    screen_.topOffset = 0;
    screen_.leftOffset = 2;
    screen_.SetClientSize(QSize(600, 200));
  }
  // The composed characters of row 0 from column 0.
  std::string Row(int count, int row = 0) const { return std::string(screen_.RowText(row, 0, count)); }
  CellScreen screen_;
};

TEST_F(CellScreenTest, StatusCellShowsLineEndsAndBlockMark) {
  struct Case {
    unsigned char byte;
    unsigned char shown;
  } cases[] = {{0x0D, '.'}, {0x0A, '!'}, {0x3C, '<'}, {0x20, ' '}, {0x8D, '.'}, {0x7F, '!'}, {0x01, '!'}};
  for (const Case& c : cases) {
    screen_.SetStatusCell(3, c.byte, 0xA2);
    EXPECT_EQ(screen_.StatusChar(3), c.shown) << int(c.byte);
    EXPECT_EQ(screen_.StatusAttribute(3), 0xA2);
  }
  // Rows outside the screen are ignored.
  screen_.SetStatusCell(-1, 0x0A, 0xA2);
  screen_.SetStatusCell(screen_.BufferRows(), 0x0A, 0xA2);
}

TEST_F(CellScreenTest, ClassColouringOfScheme7) {
  // Scheme 7: plain text 0xF0; masks upper 9, lower and blank 9, digit 2,
  // symbol 6, other ASCII 1, other double-byte 5; table lines by the mask the
  // text window sets.
  EXPECT_EQ(screen_.ClassAttribute('A'), 0xF9);
  EXPECT_EQ(screen_.ClassAttribute('z'), 0xF9);
  EXPECT_EQ(screen_.ClassAttribute(' '), 0xF9);
  EXPECT_EQ(screen_.ClassAttribute('7'), 0xF2);
  EXPECT_EQ(screen_.ClassAttribute('!'), 0xF1);
  EXPECT_EQ(screen_.PairAttribute(0xB0, 0xA1), 0xF0);  // a Chinese character
  EXPECT_EQ(screen_.PairAttribute(0xA1, 0xA1), 0xF6);  // a GBK symbol
  EXPECT_EQ(screen_.PairAttribute(0x81, 0x40), 0xF5);  // outside the GBK ranges
  EXPECT_EQ(screen_.PairAttribute(0xB0, 0x40), 0xF5);
  screen_.classMasks[CellScreen::kTableLineMask] = 0;
  EXPECT_EQ(screen_.PairAttribute(0xA9, 0xA6), 0xF0);
  screen_.classMasks[CellScreen::kTableLineMask] = screen_.classMasks[CellScreen::kLockedLineMask];
  EXPECT_EQ(screen_.PairAttribute(0xA9, 0xA6), 0xF3);

  CellScreen dark;
  dark.SetDisplay(QSize(1280, 1024), 32);
  dark.Init(nullptr, 1, 41, 128, 86);
  EXPECT_EQ(dark.defaultAttribute, 0x1F);
  EXPECT_EQ(dark.ClassAttribute('5'), 0x1F ^ 5);
  EXPECT_EQ(dark.PairAttribute(0xA1, 0xA2), 0x1F ^ 1);
}

TEST_F(CellScreenTest, PalettesFollowDisplayDepth) {
  EXPECT_EQ(screen_.statusFillColor, 0xDCDCDCu);
  EXPECT_EQ(screen_.codeAttribute, 0x7B);
  EXPECT_EQ(screen_.gridColor, 0xC8C8F0u);
  CellScreen low;
  low.SetDisplay(QSize(640, 480), 8);
  low.Init(nullptr, 7, 41, 128, 86);
  EXPECT_EQ(low.codeAttribute, 0x8B);
  EXPECT_EQ(low.statusFillColor, 0u);
  EXPECT_EQ(low.backgroundPalette[15], 0xC0C0C0u);
  EXPECT_EQ(low.gridColor, 0xC0C0C0u);
  low.SetColorScheme(nullptr, 15);
  EXPECT_EQ(low.backgroundPalette[15], 0xFFFFFFu);
  EXPECT_EQ(low.codeAttribute, 0x7B);
}

TEST_F(CellScreenTest, SoftSpaceIsABoxOrABlankByTypesetMode) {
  const std::string line =
      "a\x7F\x7F"
      "b";
  screen_.MoveTo(1, 1);
  EXPECT_EQ(screen_.WriteLineText(line, 0, -20, app::kMarkSoftSpaces), 4);  // cells of the line
  EXPECT_EQ(Row(4),
            "a\x7F\x7F"
            "b");
  EXPECT_EQ(screen_.AttributeAt(0, 1), (0xF0 & 0xF0) + 0x7B / 16);
  screen_.MoveTo(1, 2);
  screen_.WriteLineText(line, 0, -20, 0);  // while typesetting
  EXPECT_EQ(Row(4, 1), "a  b");
  EXPECT_EQ(screen_.AttributeAt(1, 1), screen_.ClassAttribute(' '));

  // Painted, the marked soft space is a hollow box: its rim in the colour of
  // the foreground index, its inside in the background colour.
  screen_.MoveTo(1, 1);
  screen_.WriteLineText("\x7F", 0, -20, app::kMarkSoftSpaces);
  screen_.Paint(false, false);
  const QImage& img = screen_.Image();
  const app::CellAttribute a = screen_.AttributeAt(0, 0);
  auto rgb = [](app::ColorRef c) { return qRgb(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); };
  const int x = screen_.leftOffset;
  EXPECT_EQ(img.pixel(x, 5), rgb(screen_.backgroundPalette[a & 15]));
  EXPECT_EQ(img.pixel(x + 6, 10), rgb(screen_.backgroundPalette[a >> 4]));
  EXPECT_EQ(img.pixel(x + 6, screen_.lineHeight - 2), rgb(screen_.backgroundPalette[a & 15]));
}

TEST_F(CellScreenTest, ChineseCharacterCutAtTheLeftEdgeShowsABlank) {
  const std::string line = "a" + G("中文") + "b";  // positions: a 0, 中 1-2, 文 3-4, b 5
  struct Case {
    int first;
    std::string cells;
  } cases[] = {
      {0, "a" + G("中文") + "b"}, {2, G("中文") + "b"},
      {3, " " + G("文") + "b"},  // 中 starts left of the edge: its second half is blank
      {4, G("文") + "b"},         {5, " b"},
  };
  for (const Case& c : cases) {
    screen_.MoveTo(1, 1);
    screen_.WriteLineText(line, c.first, -10, 0);
    EXPECT_EQ(Row(static_cast<int>(c.cells.size())), c.cells) << c.first;
  }
  // A character that would end past the width or the room shows a blank.
  screen_.MoveTo(1, 1);
  EXPECT_EQ(screen_.WriteLineText(line, 0, 2, 0), 2);
  EXPECT_EQ(Row(2), "a ");
  screen_.MoveTo(128, 1);
  screen_.WriteLineText(G("中"), 0, -10, 0);
  EXPECT_EQ(std::string(screen_.RowText(0, 127, 1)), " ");
}

TEST_F(CellScreenTest, WritesRepairEitherHalfOfACutPair) {
  screen_.MoveTo(1, 1);
  screen_.WriteLineText(G("中文字"), 0, -10, 0);
  // Onto the first byte of 中: its second byte becomes a blank.
  screen_.MoveTo(1, 1);
  screen_.PutChar('x');
  EXPECT_EQ(Row(6), "x " + G("文字"));
  // Onto the second byte of 文: its first byte becomes a blank.
  screen_.MoveTo(4, 1);
  screen_.PutChar('y');
  EXPECT_EQ(Row(6), "x  y" + G("字"));
  // A write that ends on the first byte of 字 blanks its second byte too.
  screen_.MoveTo(5, 1);
  screen_.PutChars('z', 1);
  EXPECT_EQ(Row(6), "x  yz ");
  // Without repair the halves stay.
  screen_.MoveTo(1, 2);
  screen_.WriteLineText(G("中文"), 0, -10, 0);
  screen_.doubleByteRepair = 0;
  screen_.MoveTo(2, 2);
  screen_.PutChar('q');
  EXPECT_EQ(Row(4, 1), G("中").substr(0, 1) + "q" + G("文"));
}

// A code whose display name is a double-byte character and more.
std::string FindCodeWithChineseName(std::string& name) {
  for (int cls = 0x21; cls <= 0x3F; ++cls)
    for (int par = 0x80; par <= 0xFF; ++par) {
      const char code[2] = {static_cast<char>(par), static_cast<char>(cls)};
      std::string n = textcore::ControlCodeName(code);
      if (n.size() >= 4 && static_cast<unsigned char>(n[0]) >= 0xB0 && static_cast<unsigned char>(n[2]) >= 0xB0) {
        name = n;
        return std::string(code, 2);
      }
    }
  return {};
}

TEST_F(CellScreenTest, CodeNamesShownOrHiddenAndCutAtTheEdges) {
  std::string name;
  const std::string code = FindCodeWithChineseName(name);
  ASSERT_FALSE(code.empty());
  const std::string line = "a" + code + "b";
  const int n = static_cast<int>(name.size());

  // Hidden codes take no cell.
  screen_.MoveTo(1, 1);
  screen_.WriteLineText(line, 0, -10, 0);
  EXPECT_EQ(Row(3), "ab ");
  // Shown, the name takes its bytes' width in the code attribute.
  screen_.MoveTo(1, 1);
  EXPECT_EQ(screen_.WriteLineText(line, 0, -40, app::kShowCodeNames), n + 2);
  EXPECT_EQ(Row(n + 2), "a" + name + "b");
  EXPECT_EQ(screen_.AttributeAt(0, 1), screen_.codeAttribute);
  EXPECT_EQ(screen_.AttributeAt(0, n), screen_.codeAttribute);
  // The left edge on the second byte of the name's first character: a blank
  // in the code attribute stands for it.
  screen_.MoveTo(1, 1);
  screen_.WriteLineText(line, 3, -40, app::kShowCodeNames);
  EXPECT_EQ(Row(n), " " + name.substr(2) + "b");
  EXPECT_EQ(screen_.AttributeAt(0, 0), screen_.codeAttribute);
  // The width ending on the first byte of the name's second character.
  screen_.MoveTo(1, 1);
  EXPECT_EQ(screen_.WriteLineText(line, 0, 4, app::kShowCodeNames), 4);
  EXPECT_EQ(Row(4), "a" + name.substr(0, 2) + " ");
  // The row's end in the middle of the name.
  screen_.MoveTo(126, 1);
  screen_.WriteLineText(line, 0, -40, app::kShowCodeNames);
  EXPECT_EQ(std::string(screen_.RowText(0, 125, 3)), "a" + name.substr(0, 2));
}

TEST_F(CellScreenTest, NegativeWidthPadsWithBlanksPositiveKeepsTheRest) {
  screen_.MoveTo(1, 1);
  screen_.PutChars('#', 20);
  screen_.MoveTo(1, 1);
  EXPECT_EQ(screen_.WriteLineText("abc", 0, 6, 0), 3);
  EXPECT_EQ(Row(8), "abc#####");
  EXPECT_EQ(screen_.cursorColumn, 4);
  screen_.MoveTo(1, 1);
  screen_.WriteLineText("abc", 0, -6, 0);
  EXPECT_EQ(Row(8), "abc   ##");
  EXPECT_EQ(screen_.AttributeAt(0, 4), 0xF0 ^ screen_.classMasks[CellScreen::kLowercaseMask]);
  EXPECT_EQ(screen_.cursorColumn, 7);
}

TEST_F(CellScreenTest, WritesAreClippedAtTheRowEnd) {
  screen_.MoveTo(125, 1);
  screen_.PutChars('x', 10);
  EXPECT_EQ(screen_.cursorColumn, 129);
  screen_.PutChars('y', 10);  // no cell left: nothing happens
  EXPECT_EQ(screen_.cursorColumn, 129);
  EXPECT_EQ(screen_.CharAt(1, 0), ' ');
  screen_.MoveTo(120, 2);
  screen_.WriteText(std::string(30, 'w'));
  EXPECT_EQ(screen_.CharAt(2, 0), ' ');
  EXPECT_EQ(screen_.CharAt(1, 127), 'w');
}

TEST_F(CellScreenTest, ColorRunRecoloursWithoutMovingTheCursor) {
  screen_.MoveTo(1, 1);
  screen_.WriteLineText("hello", 0, -10, 0);
  screen_.currentAttribute = 0xE0;
  screen_.MoveTo(2, 1);
  screen_.ColorRun(3);
  EXPECT_EQ(screen_.cursorColumn, 2);
  EXPECT_EQ(screen_.AttributeAt(0, 0), 0xF9);
  EXPECT_EQ(screen_.AttributeAt(0, 1), 0xE0);
  EXPECT_EQ(screen_.AttributeAt(0, 3), 0xE0);
  EXPECT_EQ(screen_.AttributeAt(0, 4), 0xF9);
  screen_.currentAttribute = 0xB0;
  screen_.ColorRun(-2);  // background only
  EXPECT_EQ(screen_.AttributeAt(0, 1), 0xB0);
  screen_.MoveTo(4, 1);
  screen_.ColorRun(-2);
  EXPECT_EQ(screen_.AttributeAt(0, 4), 0xB9);
  EXPECT_EQ(screen_.StatusChar(0, Buffer::kShown), 0);
}

TEST_F(CellScreenTest, InvalidateRowsForgetsTheDamagedRowsAndOneMore) {
  screen_.Paint(true, false);
  for (int r = 0; r < 10; ++r) ASSERT_EQ(screen_.CharAt(r, 0, Buffer::kShown), ' ');
  screen_.InvalidateRows(65, 85);  // rows 3 and 4, and row 2 as a margin
  for (int r = 0; r < 10; ++r) EXPECT_EQ(screen_.CharAt(r, 0, Buffer::kShown) == 0, r >= 2 && r <= 4) << r;
  EXPECT_EQ(screen_.StatusChar(3, Buffer::kShown), 0);
  EXPECT_EQ(screen_.Paint(true, false), 1);
  EXPECT_EQ(screen_.Paint(true, false), 0);  // nothing changed since
  screen_.InvalidateRows(50, 50);
  EXPECT_EQ(screen_.Paint(true, false), 0);
}

TEST_F(CellScreenTest, VisibleSizeHasItsLeastAndTheBuffersGrowWithTheWindow) {
  screen_.SetClientSize(QSize(5, 3));
  screen_.UpdateVisibleSize();
  EXPECT_EQ(screen_.visibleRows, 2);
  EXPECT_EQ(screen_.visibleColumns, 10);

  // A window far larger than 46 rows of 128 cells: every visible cell is
  // composed and painted (the sanitizers catch a write past an end).
  screen_.cellWidth = 5;
  screen_.lineHeight = 8;
  screen_.SetClientSize(QSize(2000, 600));
  screen_.UpdateVisibleSize();
  EXPECT_EQ(screen_.visibleRows, 75);
  EXPECT_EQ(screen_.visibleColumns, 400);
  ASSERT_GE(screen_.Rows(), 75);
  ASSERT_GE(screen_.Columns(), 401);
  screen_.currentAttribute = 0xC0;  // background 12 everywhere
  for (int r = 0; r < screen_.visibleRows; ++r) {
    screen_.MoveTo(1, r + 1);
    screen_.PutChars(' ', screen_.Columns());
  }
  screen_.Paint(false, false);
  const QImage& img = screen_.Image();
  ASSERT_EQ(img.size(), QSize(2000, 600));
  const QRgb want = qRgb(0xC8, 0, 0);  // background palette 12, 0x0000C8
  EXPECT_EQ(img.pixel(1999, 599), want);
  EXPECT_EQ(img.pixel(3, 0), want);
  EXPECT_EQ(img.pixel(1000, 300), want);
}

TEST_F(CellScreenTest, FontSearchEndsWhenNoFontMeetsTheLimits) {
  // No size gives 128 cells or fewer across this display: the search stops
  // with the font that comes closest.
  screen_.SetDisplay(QSize(100000, 700), 32);
  screen_.CreateCellFont(784);
  EXPECT_GT(screen_.cellWidth, 0);
  EXPECT_GE(screen_.Font().pixelSize(), 46);
  EXPECT_GE(screen_.rowGap, 4);

  // A display on which the asked font meets the limits keeps it.
  screen_.SetDisplay(QSize(1024, 768), 32);
  screen_.CreateCellFont(784);
  EXPECT_EQ(screen_.Font().pixelSize(), 16);
  EXPECT_LT(768 / screen_.lineHeight, 45);
  EXPECT_LE(1024 / screen_.cellWidth, 128);
  EXPECT_GE(screen_.rowGap, 4);
  EXPECT_EQ(screen_.lineHeight - screen_.rowGap, QFontMetrics(screen_.Font()).height());
  EXPECT_GT(screen_.doubleWidth, screen_.cellWidth);

  // On a larger display it is replaced by a larger size of the fallback face
  // that shows fewer than 45 rows and at most 128 columns.
  screen_.SetDisplay(QSize(1920, 1080), 32);
  screen_.CreateCellFont(784);
  EXPECT_GT(screen_.Font().pixelSize(), 16);
  EXPECT_LT(1080 / screen_.lineHeight, 45);
  EXPECT_LE(1920 / screen_.cellWidth, 128);

  // A small display: the least gap is 2 pixels; a font too small for it is
  // replaced by a larger one.
  screen_.SetDisplay(QSize(640, 480), 32);
  screen_.CreateCellFont(3 * 256 + 12);
  EXPECT_GE(screen_.rowGap, 2);
  EXPECT_LT(480 / screen_.lineHeight, 45);
  EXPECT_LE(640 / screen_.cellWidth, 128);
}

// One row scrolled: the pixels and both buffers move, the new last row is
// the only one composed, and the result equals a full repaint.
TEST_F(CellScreenTest, OneRowScrollPaintsLikeAFullRepaint) {
  screen_.CreateCellFont(784);
  screen_.SetClientSize(QSize(400, 7 * screen_.lineHeight + 5));  // a partly visible last row
  screen_.UpdateVisibleSize();
  auto compose = [&](int row, int line) {
    screen_.MoveTo(1, row + 1);
    screen_.WriteLineText(G("第") + std::to_string(line) + G("行 text ") + std::to_string(line * 7), 0,
                          -screen_.Columns(), 0);
    screen_.SetStatusCell(row, line % 2 ? 0x0A : 0x0D, screen_.statusAttribute);
  };
  for (int r = 0; r < screen_.visibleRows; ++r) compose(r, r);
  screen_.Paint(true, true);

  std::vector<std::string> before;
  for (int r = 0; r < screen_.visibleRows; ++r) before.emplace_back(screen_.RowText(r));
  screen_.ScrollUp();
  // Every row moved up by one; the vacated last row is blank.
  for (int r = 0; r + 1 < screen_.visibleRows; ++r) EXPECT_EQ(std::string(screen_.RowText(r)), before[r + 1]);
  EXPECT_EQ(screen_.RowText(screen_.visibleRows - 1).find_first_not_of(' '), std::string_view::npos);
  compose(screen_.visibleRows - 1, screen_.visibleRows);
  screen_.Paint(true, true);
  const QImage scrolled = screen_.Image().copy();

  CellScreen fresh;
  fresh.SetDisplay(QSize(1280, 1024), 32);
  fresh.Init(nullptr, 7, 41, 128, 86);
  fresh.topOffset = 0;
  fresh.CreateCellFont(784);
  fresh.SetClientSize(screen_.ClientSize());
  fresh.UpdateVisibleSize();
  for (int r = 0; r < fresh.visibleRows; ++r) {
    fresh.MoveTo(1, r + 1);
    fresh.WriteLineText(G("第") + std::to_string(r + 1) + G("行 text ") + std::to_string((r + 1) * 7), 0,
                        -fresh.Columns(), 0);
    fresh.SetStatusCell(r, (r + 1) % 2 ? 0x0A : 0x0D, fresh.statusAttribute);
  }
  fresh.Paint(true, true);
  EXPECT_EQ(scrolled, fresh.Image());

  // And back down by one row.
  screen_.ScrollDown();
  compose(0, 0);
  screen_.Paint(true, true);
  CellScreen first;
  first.SetDisplay(QSize(1280, 1024), 32);
  first.Init(nullptr, 7, 41, 128, 86);
  first.topOffset = 0;
  first.CreateCellFont(784);
  first.SetClientSize(screen_.ClientSize());
  first.UpdateVisibleSize();
  for (int r = 0; r < first.visibleRows; ++r) {
    first.MoveTo(1, r + 1);
    first.WriteLineText(G("第") + std::to_string(r) + G("行 text ") + std::to_string(r * 7), 0, -first.Columns(), 0);
    first.SetStatusCell(r, r % 2 ? 0x0A : 0x0D, first.statusAttribute);
  }
  first.Paint(true, true);
  EXPECT_EQ(screen_.Image(), first.Image());
}

// Table-line characters are painted as bars whose arms and weights are those
// of their Unicode box-drawing equivalents (tests/textcore/data, made by
// tools/gen_gbk_fixtures.py from Python's codecs).
TEST_F(CellScreenTest, TableLinesArePaintedAsBarsOfTheirArms) {
  std::ifstream in(std::filesystem::path(EFAD_SOURCE_DIR) / "tests" / "textcore" / "data" / "table_line_arms.txt");
  ASSERT_TRUE(in);
  screen_.SetClientSize(QSize(60, 40));
  screen_.classMasks[CellScreen::kTableLineMask] = 0;
  const int cw = screen_.cellWidth, lh = screen_.lineHeight;
  const int u = (2 * cw + 4) / 16;
  ASSERT_EQ(u, 2);
  const int x0 = screen_.leftOffset, xc = x0 + cw, x1 = x0 + 2 * cw, ym = lh / 2;
  std::string text;
  int checked = 0;
  while (std::getline(in, text)) {
    std::istringstream fields(text);
    std::string gbk, cp;
    int right, up, left, down, dashed;
    fields >> gbk >> cp >> right >> up >> left >> down >> dashed;
    if (dashed) continue;  // the dashed ones are no table-line characters
    const char pair[2] = {static_cast<char>(0xA9), static_cast<char>(std::stoi(gbk.substr(2), nullptr, 16))};
    screen_.MoveTo(1, 1);
    screen_.WriteLineText(std::string(pair, 2), 0, -4, 0);
    screen_.Paint(false, false);
    const QImage& img = screen_.Image();
    const QRgb ink = qRgb(0, 0, 0);  // foreground 0 of the plain attribute 0xF0
    auto column = [&](int x) {
      int n = 0;
      for (int y = 0; y < lh; ++y) n += img.pixel(x, y) == ink;
      return n;
    };
    auto row = [&](int y) {
      int n = 0;
      for (int x = x0; x < x1; ++x) n += img.pixel(x, y) == ink;
      return n;
    };
    EXPECT_EQ(column(x0), left * u) << text;
    EXPECT_EQ(column(x1 - 1), right * u) << text;
    EXPECT_EQ(row(0), up * u) << text;
    EXPECT_EQ(row(lh - 1), down * u) << text;
    // Arms meet at the centre: a character with any arm has ink there.
    EXPECT_EQ(img.pixel(xc, ym) == ink, right + up + left + down > 0) << text;
    ++checked;
  }
  EXPECT_EQ(checked, 68);
}

}  // namespace

namespace {

// Every row is composed anew on each edit, which forgets the shown status
// cells; painting then draws again only what the image does not hold. After
// each step the image must equal one painted from nothing.
TEST_F(CellScreenTest, PaintingOnlyWhatChangedGivesTheSameImageAsAFullPaint) {
  const std::string lines[] = {"first line", G("中文和abc"), "third", "",
                               "fifth line that is long enough to reach "
                               "the status column at the right edge"};
  std::vector<unsigned char> ends = {0x0D, 0x0A, 0x0D, 0x0A, 0x0A};
  auto compose = [&](int changedRow, const std::string& changed) {
    for (int r = 0; r < 10; ++r) {
      screen_.MoveTo(1, r + 1);
      const std::string text = r == changedRow ? changed : r < 5 ? lines[r] : std::string();
      screen_.WriteLineText(text, 0, -screen_.Columns(), 0);
      screen_.SetStatusCell(r, r < 5 ? ends[static_cast<std::size_t>(r)] : ' ', screen_.statusAttribute);
    }
  };
  auto expectFullPaintImage = [&](const char* step) {
    const QImage incremental = screen_.Image().copy();
    screen_.ClearShown();
    screen_.Paint(true, false);
    EXPECT_EQ(incremental, screen_.Image()) << step;
  };
  compose(-1, "");
  screen_.Paint(true, false);
  expectFullPaintImage("first paint");

  compose(-1, "");  // the same text again: nothing to draw
  EXPECT_EQ(screen_.Paint(true, false), 0);
  expectFullPaintImage("same text");

  compose(4, lines[4] + G("字"));  // a row that reaches the status cell
  EXPECT_EQ(screen_.Paint(true, false), 1);
  expectFullPaintImage("long row changed");

  ends[1] = 0x0D;  // a line end changed, its row's text not
  compose(4, lines[4] + G("字"));
  EXPECT_EQ(screen_.Paint(true, false), 0);
  EXPECT_EQ(screen_.StatusChar(1, Buffer::kShown), '.');
  expectFullPaintImage("line end changed");

  screen_.ScrollUp();
  compose(4, lines[4]);
  screen_.Paint(true, false);
  expectFullPaintImage("scrolled");

  screen_.currentAttribute = screen_.lineBlockAttribute;
  screen_.MoveTo(1, 3);
  screen_.ColorRun(screen_.visibleColumns + 1);
  screen_.SetStatusCell(2, '<', screen_.lineBlockAttribute);
  screen_.Paint(true, false);
  expectFullPaintImage("line block");
}

}  // namespace

namespace {

// A screen with a real cell font of the given code, the size of `client`.
void SetUpWithFont(CellScreen& s, int fontCode, QSize client) {
  s.SetDisplay(QSize(1280, 1024), 32);
  s.Init(nullptr, 7, 41, 128, 86);
  s.topOffset = 0;
  s.CreateCellFont(fontCode);
  s.SetClientSize(client);
  s.UpdateVisibleSize();
}

// Rows of mixed text: Chinese, full-width forms, letters that a face might
// join, digits, symbols, Greek, kana and pinyin.
std::vector<std::string> MixedRows() {
  return {G("路基土石方数量计算表 K12+340 ～ K12+360"),
          "office fi fl ffi 0123456789 ~!@#$%^&*()_+{}|:\"<>?",
          G("ＡＢＣ１２３，。！？「」『』【】αβγΔΩ ぁあアイ āáǎà"),
          G("①②⑴⒈Ⅰ★☆◆□■※→← abc中文def"),
          G("挖方 1234.5 填方 987.6 第") + "42"};
}

}  // namespace

// The text of a run is drawn as a painter's drawText draws it with the run's
// font, for both kinds of run, in faces of every kind, and again from the
// glyphs kept of the first drawing.
TEST(CellScreenText, RunsAreDrawnAsThePainterDrawsThemAndAgainFromTheKeptGlyphs) {
  efadtest::EnsureQtApp();
  const std::vector<std::string> rows = MixedRows();
  for (int fontCode : {784, 0x20C, 0x418, 0x514, 0x30E}) {
    CellScreen s;
    SetUpWithFont(s, fontCode, QSize(900, 60));
    for (const std::string& row : rows) {
      const QString text = platform::FromGbk(row);
      for (bool pairs : {false, true}) {
        QImage want(900, 60, QImage::Format_RGB32);
        want.fill(Qt::white);
        {
          QPainter p(&want);
          p.setPen(Qt::black);
          p.setFont(s.RunFont(pairs));
          p.drawText(QPoint(3, 40), text);
        }
        for (int round = 0; round < 2; ++round) {
          QImage got(900, 60, QImage::Format_RGB32);
          got.fill(Qt::white);
          {
            QPainter p(&got);
            p.setPen(Qt::black);
            s.DrawText(p, pairs, QPoint(3, 40), text);
          }
          EXPECT_EQ(got, want) << "font " << fontCode << (pairs ? " pairs" : " single") << " round " << round << ": "
                               << text.toStdString();
        }
      }
    }
  }
}

// A screen that has drawn its rows in one font and is given another draws
// them as a screen that only ever had the second: nothing drawn in the first
// font is used again.
TEST(CellScreenText, NewFontDrawsNothingKeptFromTheOldOne) {
  efadtest::EnsureQtApp();
  const std::vector<std::string> rows = MixedRows();
  auto compose = [&rows](CellScreen& s) {
    for (int r = 0; r < s.visibleRows; ++r) {
      s.MoveTo(1, r + 1);
      s.WriteLineText(rows[static_cast<std::size_t>(r) % rows.size()], 0, -s.Columns(), 0);
      s.SetStatusCell(r, 0x0A, s.statusAttribute);
    }
  };
  for (int second : {0x418, 0x20C, 0x316}) {
    CellScreen changed;
    SetUpWithFont(changed, 784, QSize(700, 200));
    compose(changed);
    changed.Paint(true, false);
    changed.CreateCellFont(second);
    changed.UpdateVisibleSize();
    compose(changed);
    changed.Paint(true, false);

    CellScreen only;
    SetUpWithFont(only, second, QSize(700, 200));
    compose(only);
    only.Paint(true, false);
    EXPECT_EQ(changed.Image(), only.Image()) << "font " << second;
  }
}

namespace {

// Draws the text as DrawText does and as a painter's drawText does with the
// run font; both images.
std::pair<QImage, QImage> DrawnBothWays(CellScreen& s, bool pairs, const QString& text) {
  QImage got(900, 60, QImage::Format_RGB32);
  got.fill(Qt::white);
  QImage want = got;
  {
    QPainter p(&got);
    p.setPen(Qt::black);
    s.DrawText(p, pairs, QPoint(3, 40), text);
  }
  {
    QPainter p(&want);
    p.setPen(Qt::black);
    p.setFont(s.RunFont(pairs));
    p.drawText(QPoint(3, 40), text);
  }
  return {got, want};
}

}  // namespace

// A cell font of several families draws a run whose characters the face of
// its first installed family has in that family alone, so that the families
// after it (and those fontconfig would add, found by a search of every
// installed face) are not looked for; a run with a character the face lacks
// is shaped in the whole font. Either way the run looks as the whole font
// draws it.
TEST(CellScreenText, RunsTheFirstFaceWritesAreShapedInItsFamilyAlone) {
  efadtest::EnsureQtApp();
  for (int fontCode : {784, 0x20C, 0x418, 0x30E}) {
    CellScreen s;
    SetUpWithFont(s, fontCode, QSize(900, 60));
    const QStringList families = s.RunFont(false).families();
    ASSERT_GT(families.size(), 1) << "font " << fontCode;
    const QString first = platform::FirstInstalledFamily(families);
    QFont alone = s.RunFont(false);
    alone.setFamilies({first});
    const QRawFont face = QRawFont::fromFont(alone);
    ASSERT_TRUE(face.isValid()) << first.toStdString();

    // Letters, digits and the marks of the status column: every face has them.
    for (const QString& text : {QStringLiteral("abc 0123456789"), QStringLiteral("<"), QStringLiteral("*")}) {
      for (bool pairs : {false, true}) {
        EXPECT_EQ(s.ShapingFont(pairs, text).families(), QStringList{first})
            << "font " << fontCode << ": " << text.toStdString();
        const auto [got, want] = DrawnBothWays(s, pairs, text);
        EXPECT_EQ(got, want) << "font " << fontCode << ": " << text.toStdString();
      }
    }

    // A character of the code page that the first face lacks and another
    // family of the font has (a face of GB2312's characters lacks the
    // others of GBK).
    QString lacking;
    for (int lead = 0x81; lead <= 0xFE && lacking.isEmpty(); ++lead) {
      for (int trail = 0x40; trail <= 0xFE && lacking.isEmpty(); ++trail) {
        const std::string bytes{static_cast<char>(lead), static_cast<char>(trail)};
        const QString c = platform::FromGbk(bytes);
        if (c.size() != 1 || c[0].unicode() < 0x80 || face.supportsCharacter(c[0])) continue;
        if (QFontMetrics(s.RunFont(false)).inFont(c[0])) lacking = c;
      }
    }
    ASSERT_FALSE(lacking.isEmpty()) << "every character of the code page is in " << first.toStdString();
    const QString text = QStringLiteral("ab") + lacking + QStringLiteral("12");
    for (bool pairs : {false, true}) {
      EXPECT_EQ(s.ShapingFont(pairs, text).families(), s.RunFont(pairs).families())
          << "font " << fontCode << ": " << text.toStdString();
      const auto [got, want] = DrawnBothWays(s, pairs, text);
      EXPECT_EQ(got, want) << "font " << fontCode << ": " << text.toStdString();
    }
  }
}
