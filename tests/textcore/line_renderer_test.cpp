// Measuring lines with the line engine: cells, positions, heights and delta
// bytes of one line per code class, worked out by hand from the engine's
// rules (default size 88 dots, spacing 0, the fixed-pitch Western slot 10 so
// that single-byte widths do not depend on a font).
#include "textcore/line_renderer.h"

#include <gtest/gtest.h>

#include <QImage>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/cp936.h"
#include "platform/qt/qt_device_context.h"
#include "tests/support/qt_app.h"
#include "tests/textcore/fake_engine_document.h"
#include "textcore/codes.h"
#include "textcore/units.h"

// This file's helpers and cases in a namespace of their own: the test
// program compiles its files a few together.
namespace line_renderer_cases {

namespace {

using platform::G;
using textcore::CarriedAttrState;
using textcore::CharAttributes;
using textcore::LineDescriptor;
using textcore::LineRenderer;

// A two-byte code in its stored (current) form.
std::string Code(int codeClass, int parameter) {
  return std::string{static_cast<char>(parameter), static_cast<char>(codeClass - 0x60)};
}

struct Engine {
  Engine() : image((efadtest::EnsureQtApp(), 200), 200, QImage::Format_RGB32) {
    image.fill(Qt::white);
    dc = std::make_unique<platform::QtImageDeviceContext>(image, 300);
    textcore::SetTenthMmMapping(*dc);
    engine = std::make_unique<LineRenderer>(*dc, *dc);
    CharAttributes::InitCarried(state);
    state[textcore::attr_offset::kWesternFont] = 10;
  }
  ~Engine() {
    engine.reset();
    dc.reset();
  }
  // Measures a stored line (line-end byte included) with the state as it is.
  LineRenderer& Measure(const std::string& stored, int width = 4000, int alignment = 0) {
    text = stored;
    LineDescriptor d;
    d.m_document = document;
    d.m_line = line;
    d.m_inlineItems = items;
    d.m_pageMarks = marks;
    d.m_alignment = static_cast<std::uint32_t>(alignment);
    d.m_textWidth = width;
    d.m_attrState = &state;
    d.m_text = text;
    d.m_widthLimit = widthLimit;
    d.m_paragraphStart = paragraphStart;
    d.m_cursorMap = cursorMap;
    engine->SetLine(d, 1);
    return *engine;
  }

  QImage image;
  std::unique_ptr<platform::QtImageDeviceContext> dc;
  std::unique_ptr<LineRenderer> engine;
  CarriedAttrState state{};
  std::string text;
  textcore::EngineDocument* document = nullptr;
  textcore::InlineItemList* items = nullptr;
  textcore::PageMarkList* marks = nullptr;
  int line = 0;
  int widthLimit = 0;
  int paragraphStart = 0;
  int cursorMap = 0;
};

struct CellCase {
  int column, x, width, height, top;
};
struct LineCase {
  const char* name;
  std::string text;  // after the hard-return byte
  std::vector<CellCase> cells;
  int lineHeight;
  std::vector<std::uint8_t> delta;
  std::uint32_t effects0 = 0;  // the range bits of cell 0 (bits 0..26)
};

std::vector<LineCase> Cases() {
  const std::string zh = G("中");
  return {
      {"plain", zh + zh, {{0, 0, 88, 88, 0}, {2, 88, 88, 88, 0}}, 88, {0xFF}},
      {"single byte in the fixed slot", "ab", {{0, 0, 44, 88, 0}, {1, 44, 44, 88, 0}}, 88, {0xFF}},
      {"blank", " " + zh, {{0, 0, 44, 88, 0}, {1, 44, 88, 88, 0}}, 88, {0xFF}},
      {"size", Code(0x92, 0x85) + zh, {{2, 0, 150, 150, 0}}, 150, {2, 2, 150, 0, 4, 2, 150, 0, 0xFF}},
      {"narrow width", Code(0x92, 0x95) + zh, {{2, 0, 120, 150, 0}}, 150, {2, 2, 150, 0, 4, 2, 120, 0, 0xFF}},
      {"spacing", Code(0x99, 0xC2) + zh + zh, {{2, 0, 88, 88, 0}, {4, 108, 88, 88, 0}}, 88, {6, 2, 10, 0, 0xFF}},
      {"line spacing", Code(0x9B, 0x84) + zh, {{2, 0, 88, 88, 0}}, 88, {8, 2, 20, 0, 0xFF}},
      {"raise after a cell", zh + Code(0x98, 0xC5) + zh, {{0, 0, 88, 88, 20}, {4, 88, 88, 88, 0}}, 108, {0xFF}},
      {"raise before the first cell", Code(0x98, 0xC5) + zh, {{2, 0, 88, 88, 0}}, 108, {0xFF}},
      {"lowering before the first cell", Code(0x98, 0xB9) + zh, {{2, 0, 88, 88, 20}}, 108, {0xFF}},
      {"superscript", Code(0x94, 0x86) + zh, {{2, 0, 88, 44, 0}}, 88, {0xFF}},
      {"subscript", Code(0x94, 0x88) + zh, {{2, 0, 88, 44, 44}}, 88, {0xFF}},
      {"top alignment",
       zh + Code(0x94, 0x9B) + Code(0x92, 0x80) + zh,
       {{0, 0, 88, 88, 264}, {6, 88, 352, 352, 0}},
       352,
       {2, 2, 0x60, 1, 4, 2, 0x60, 1, 0xFF}},
      {"chinese font", Code(0x91, 0x83) + zh, {{2, 0, 88, 88, 0}}, 88, {10, 1, 3, 0xFF}},
      {"western font", Code(0x96, 0x8B) + "a", {{2, 0, 44, 88, 0}}, 88, {0, 1, 11, 0xFF}},
      {"bold", Code(0x88, 0xFE) + zh, {{2, 0, 88, 88, 0}}, 88, {20, 1, 1, 0xFF}},
      {"text colour", "^#FC((255,0,0))" + zh, {{15, 0, 88, 88, 0}}, 88, {12, 4, 0xFF, 0, 0, 0, 0xFF}},
      {"rule colour", "^#tc((0,0,255))" + zh, {{15, 0, 88, 88, 0}}, 88, {16, 4, 0, 0, 0xFF, 0, 0xFF}},
      {"hollow", Code(0x94, 0x80) + zh, {{2, 0, 88, 88, 0}}, 88, {22, 2, 1, 0, 24, 4, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF}},
      {"shadow", Code(0x95, 0x89) + zh, {{2, 0, 88, 88, 0}}, 88, {22, 2, 3, 4, 24, 4, 0xC0, 0xC0, 0xC0, 0, 0xFF}},
      {"background colour", "^#BC((0,255,0))" + zh, {{15, 0, 88, 88, 0}}, 88, {0xFF}, 1u << 13},
      {"background dots", Code(0x95, 0x80) + zh, {{2, 0, 88, 88, 0}}, 88, {0xFF}, 1u << 2},
      {"thin underline",
       Code(0x94, 0x93) + zh + Code(0x94, 0x9A) + zh,
       {{2, 0, 88, 88, 0}, {6, 88, 88, 88, 0}},
       88,
       {0xFF},
       1u << 18},
      {"overline", Code(0x94, 0x91) + zh, {{2, 0, 88, 88, 0}}, 88, {0xFF}, 1u << 9},
      {"box", Code(0x94, 0x82) + zh + zh, {{2, 0, 88, 88, 0}, {4, 88, 88, 88, 0}}, 88, {0xFF}, 3},
      {"table line",
       G("┃") + zh + G("┃"),
       {{0, 0, 88, 88, 0}, {2, 88, 88, 88, 0}, {4, 176, 88, 88, 0}},
       88,
       {36, 2, 88, 0, 38, 2, 88, 0, 40, 2, 0, 0, 0xFF}},
      {"table line keeps the table size",
       G("┃") + Code(0x92, 0x85) + zh + G("┃"),
       {{0, 0, 88, 88, 62}, {4, 88, 150, 150, 0}, {6, 176, 88, 88, 62}},
       150,
       {2, 2, 88, 0, 4, 2, 88, 0, 36, 2, 88, 0, 38, 2, 88, 0, 40, 2, 0, 0, 0xFF}},
      {"font size in millimetres", "^#FTS(10,5)" + zh, {{11, 0, 236, 118, 0}}, 118, {2, 2, 118, 0, 4, 2, 236, 0, 0xFF}},
      {"printer escape colour", "^$\x1br^(9)$^" + zh, {{10, 0, 88, 88, 0}}, 88, {12, 4, 0, 0, 0xFF, 0, 0xFF}},
      {"unknown caret name", "^#XX(1)" + zh, {{7, 0, 88, 88, 0}}, 88, {0xFF}},
      {"unclosed caret code is text",
       "^#FC(",
       {{0, 0, 44, 88, 0}, {1, 44, 44, 88, 0}, {2, 88, 44, 88, 0}, {3, 132, 44, 88, 0}, {4, 176, 44, 88, 0}},
       88,
       {0xFF}},
      {"page value ends the line", zh + "^@<" + zh, {{0, 0, 88, 88, 0}}, 88, {0xFF}},
      {"page break", zh + "^^" + zh, {{0, 0, 88, 88, 0}, {4, 88, 88, 88, 0}}, 88, {0xFF}},
  };
}

class LineCases : public ::testing::TestWithParam<LineCase> {};

TEST_P(LineCases, CellsHeightsAndDelta) {
  const LineCase& c = GetParam();
  Engine e;
  LineRenderer& r = e.Measure("\x0A" + c.text);
  ASSERT_EQ(r.CellCount(), static_cast<int>(c.cells.size()));
  for (std::size_t i = 0; i < c.cells.size(); ++i) {
    SCOPED_TRACE(i);
    const auto& cell = r.Cell(static_cast<int>(i));
    EXPECT_EQ(cell.column, c.cells[i].column);
    EXPECT_EQ(cell.x, c.cells[i].x);
    EXPECT_EQ(cell.width, c.cells[i].width);
    EXPECT_EQ(cell.height, c.cells[i].height);
    EXPECT_EQ(cell.Top(), c.cells[i].top);
  }
  EXPECT_EQ(r.LineHeight(), c.lineHeight);
  r.BuildAttributeDeltas();
  const auto delta = r.AttributeDelta();
  EXPECT_EQ(std::vector<std::uint8_t>(delta.begin(), delta.end()), c.delta);
  if (!c.cells.empty()) {
    EXPECT_EQ(r.Cell(0).effects & textcore::effect::kRangeMask, c.effects0);
  }
}

INSTANTIATE_TEST_SUITE_P(CodeClasses, LineCases, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<LineCase>& info) {
                           std::string name;
                           for (char ch : std::string(info.param.name)) name += std::isalnum(ch) ? ch : '_';
                           return name;
                         });

TEST(LineRendererMeasure, CarriedStateAndSpacingFollowTheLine) {
  Engine e;
  e.Measure("\x0A" + Code(0x92, 0x85) + Code(0x9B, 0x84) + G("中"));
  EXPECT_EQ(e.engine->LineSpacing(), 20);
  e.engine->CarryAttrState();
  EXPECT_EQ(e.state[2], 150);
  int y = 100;
  textcore::AdvanceLinePosition(y, e.engine->LineHeight(), e.engine->LineSpacing());
  EXPECT_EQ(y, 270);
  int z = 5;
  textcore::AdvanceLinePosition(z, 0, 20);
  textcore::AdvanceLinePosition(z, 10, -30);
  EXPECT_EQ(z, 5);
}

TEST(LineRendererMeasure, FontSizeInMillimetresIsClampedAndZeroIgnored) {
  Engine e;
  e.Measure("\x0A^#FTS(3000)" + G("中"));
  EXPECT_EQ(e.engine->Attributes().m_height, textcore::TenthMmToDots(25000));
  EXPECT_EQ(e.engine->Attributes().m_width, textcore::TenthMmToDots(25000));
  e.Measure("\x0A^#FTS(0)" + G("中"));
  EXPECT_EQ(e.engine->Attributes().m_height, 88);
  EXPECT_EQ(e.engine->ChangeBits(), 0u);
}

// Where the cells of a line go across its width: alignment, and lines that
// justification leaves as they are. Each case gives the x (and, when named,
// the width) of its first cells, and the line width when it is named.
struct PlacementCase {
  const char* name;
  std::string stored;  // line-end byte included
  int width;
  int alignment;
  std::vector<int> x;
  std::vector<int> widths;  // empty: not checked
  int lineWidth = -1;       // -1: not checked
};

void PrintTo(const PlacementCase& c, std::ostream* os) { *os << c.name; }

std::vector<PlacementCase> PlacementCases() {
  const std::string two = G("中中");
  return {
      {"centred blank line keeps its width", "\x0A    ", 1000, 1, {0, 44, 88, 132}, {44, 44, 44, 44}},
      {"centred line", "\x0A" + two, 1000, 1, {(1000 - 176) / 2}, {}, (1000 - 176) / 2 + 176},
      {"right-aligned line", "\x0A" + two, 1000, 2, {1000 - 176}, {}, 1000},
      {"hard return line is not stretched", "\x0A" + G("中中中"), 600, 0, {0, 88, 176}, {}, 264},
  };
}

class LinePlacement : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(LinePlacement, CellsAcrossTheWidth) {
  const PlacementCase& c = GetParam();
  Engine e;
  LineRenderer& r = e.Measure(c.stored, c.width, c.alignment);
  if (!c.widths.empty()) {
    ASSERT_EQ(r.CellCount(), static_cast<int>(c.widths.size()));
  }
  ASSERT_GE(r.CellCount(), static_cast<int>(c.x.size()));
  for (std::size_t i = 0; i < c.x.size(); ++i) EXPECT_EQ(r.Cell(static_cast<int>(i)).x, c.x[i]) << "cell " << i;
  for (std::size_t i = 0; i < c.widths.size(); ++i)
    EXPECT_EQ(r.Cell(static_cast<int>(i)).width, c.widths[i]) << "cell " << i;
  if (c.lineWidth >= 0) {
    EXPECT_EQ(r.LineWidth(), c.lineWidth);
  }
}

INSTANTIATE_TEST_SUITE_P(LineRendererMeasure, LinePlacement, ::testing::ValuesIn(PlacementCases()),
                         [](const ::testing::TestParamInfo<PlacementCase>& info) {
                           std::string name;
                           for (char ch : std::string(info.param.name)) name += std::isalnum(ch) ? ch : '_';
                           return name;
                         });

TEST(LineRendererMeasure, WidthLimitStopsAtTheRightByte) {
  Engine e;
  e.widthLimit = 200;
  LineRenderer& r = e.Measure("\x0A" + G("中中中中"));
  EXPECT_EQ(r.MeasuredLength(), 4);
  EXPECT_EQ(r.CellCount(), 3);
  EXPECT_EQ(r.LineHeight(), 0);
}

// A justified line ending in "，。": the last mark is compressed first, the
// marks stay compressed as a pair, and the rest of the room is spread over
// the cells after the first.
TEST(LineRendererMeasure, JustifiedChineseLineEndingInPunctuation) {
  Engine e;
  const int W = 600;
  LineRenderer& r = e.Measure("\x0D" + G("中中中，。"), W);
  ASSERT_EQ(r.CellCount(), 5);
  const auto adjustments = r.PunctuationAdjustments();
  ASSERT_EQ(adjustments.size(), 2u) << "the reference font leaves room right of the comma and the full stop";
  EXPECT_EQ(adjustments[0].cell, 3);
  EXPECT_EQ(adjustments[1].cell, 4);
  const int c3 = -adjustments[0].amount;
  const int c4 = -adjustments[1].amount;
  EXPECT_GT(c3, 0);
  EXPECT_GT(c4, 0);
  // Before spreading: x = 0, 88, 176, 264, 352 - c3; line width 440 - c3 - c4.
  int g = W - (440 - c3 - c4);
  std::vector<int> x = {0, 88, 176, 264, 352 - c3};
  int rest = g;
  int cumulative = 0;
  for (int k = 1; k <= 4; ++k) {
    const int share = rest / (4 - k + 1);
    cumulative += share;
    x[static_cast<std::size_t>(k)] += cumulative;
    rest -= share;
  }
  for (int k = 0; k < 5; ++k) EXPECT_EQ(r.Cell(k).x, x[static_cast<std::size_t>(k)]) << k;
  EXPECT_EQ(r.Cell(3).width, 88 - c3);
  EXPECT_EQ(r.Cell(4).width, 88 - c4);
  EXPECT_EQ(r.LineWidth(), W);
  EXPECT_EQ(r.Cell(3).effects & textcore::effect::kClosingPunct, textcore::effect::kClosingPunct);
}

TEST(LineRendererMeasure, SizeCodesTable) {
  struct Case {
    int cls, p, width, height, result;
  };
  const Case cases[] = {
      {0x92, 0x85, 150, 150, 1}, {0x92, 0x95, 120, 150, 1}, {0x92, 0xA5, 188, 150, 1}, {0x92, 0xB2, 252, 252, 1},
      {0x92, 0xC5, 100, 150, 1}, {0x92, 0xD5, 226, 150, 1}, {0x93, 0x90, 108, 108, 1}, {0x93, 0xF5, 714, 714, 1},
      {0x93, 0xF6, 0, 0, 0},     {0x9C, 0x80, 8, 4, 1},     {0x9D, 0x8C, 144, 192, 1}, {0x9F, 0xFF, 512, 1536, 1},
      {0x92, 0xB8, 0, 0, 0},     {0x92, 0xE0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    int w = 0;
    int h = 0;
    EXPECT_EQ(textcore::GetCodeCharSize(c.cls, c.p, w, h, textcore::kDefaultFontSizeTable), c.result)
        << std::hex << c.cls << " " << c.p;
    if (c.result) {
      EXPECT_EQ(w, c.width) << std::hex << c.cls << " " << c.p;
      EXPECT_EQ(h, c.height) << std::hex << c.cls << " " << c.p;
    }
  }
}

TEST(LineRendererMeasure, LineSpacingCodes) {
  struct Case {
    int codeClass, parameter, spacing;
  };
  const Case cases[] = {{0x88, 0x80, -5}, {0x88, 0xBF, -320}, {0x9B, 0xFF, 635}};
  Engine e;
  for (const Case& c : cases) {
    e.Measure("\x0A" + Code(c.codeClass, c.parameter));
    EXPECT_EQ(e.engine->LineSpacing(), c.spacing) << std::hex << c.codeClass << " " << c.parameter;
  }
}

TEST(LineRendererMeasure, MaskedAndPlainCaretCodesMeasureAlike) {
  Engine e;
  const std::string plainCodes[] = {"^#FC((255,0,0))", "^#fcc(2,(1,2,3),(4,5,6))"};
  std::string plainLine = "\x0A" + plainCodes[0] + G("中") + plainCodes[1] + G("中");
  std::string masked[2] = {plainCodes[0], plainCodes[1]};
  for (std::string& m : masked) textcore::MaskAsciiAsCodes(m);
  std::string maskedLine = "\x0A" + masked[0] + G("中") + masked[1] + G("中");
  LineRenderer& plain = e.Measure(plainLine);
  ASSERT_EQ(plain.CellCount(), 2);
  const auto plainColor = plain.Attributes().m_textColor;
  const auto plainEffects = plain.Cell(1).effects;
  const int plainX = plain.Cell(1).x;
  const auto plainRecords = textcore::ReadRangeParams(plain.RangeParams()).size();
  LineRenderer& m = e.Measure(maskedLine);
  ASSERT_EQ(m.CellCount(), 2);
  EXPECT_EQ(m.Attributes().m_textColor, plainColor);
  EXPECT_EQ(plainColor, 0x0000FFu);
  EXPECT_EQ(m.Cell(1).effects, plainEffects);
  EXPECT_EQ(plainEffects & textcore::effect::kForeGradient, textcore::effect::kForeGradient);
  EXPECT_EQ(m.Cell(1).x, plainX);
  EXPECT_EQ(textcore::ReadRangeParams(m.RangeParams()).size(), plainRecords);
  EXPECT_EQ(plainRecords, 1u);
}

TEST(LineRendererItems, RemeasuringSetsNoBitsAndRemovingSetsGone) {
  Engine e;
  textcore::InlineItemList items;
  e.items = &items;
  e.line = 7;
  const std::string with = "\x0A" + G("中") + "^\\(0,1)" + G("中");
  LineRenderer& r = e.Measure(with);
  EXPECT_EQ(r.ItemResult(), textcore::item_result::kAdded);
  ASSERT_EQ(items.Count(), 1);
  const textcore::InlineItem& item = *items.First();
  EXPECT_EQ(item.m_type, textcore::kItemRule);
  EXPECT_EQ(item.m_line, 7);
  EXPECT_EQ(item.m_cell, 1);
  EXPECT_EQ(item.m_position, 2);
  EXPECT_EQ(item.m_column, 3);
  // Anchored at the middle of cell 1 (x 88, width 88), one character to the
  // right: half the cell, then half a character past the line's end.
  EXPECT_EQ(item.m_xStart, 88 + 44);
  EXPECT_EQ(item.m_xEnd, 88 + 44 + 44 + 44);
  e.Measure(with);
  EXPECT_EQ(r.ItemResult(), 0u);
  EXPECT_EQ(items.Count(), 1);
  e.Measure("\x0A" + G("中中"));
  EXPECT_EQ(r.ItemResult(), textcore::item_result::kGone);
  EXPECT_NE(items.First()->m_state & textcore::item_state::kGone, 0);
  EXPECT_EQ(items.RemoveGone(), 1);
}

TEST(LineRendererItems, NoListCreatesNothingAndStillConsumesTheCode) {
  Engine e;
  LineRenderer& r = e.Measure("\x0A" + G("中") + "^\\(0,1)^#RT(1,2,1)" + G("中"));
  ASSERT_EQ(r.CellCount(), 2);
  EXPECT_EQ(r.Cell(1).column, 20);
  EXPECT_EQ(r.ItemResult(), 0u);
}

TEST(LineRendererItems, LeftExtentNeedsACellBefore) {
  Engine e;
  textcore::InlineItemList items;
  e.items = &items;
  e.Measure("\x0A^\\(0,-3)" + G("中"));
  EXPECT_EQ(items.Count(), 0);
  e.Measure("\x0A" + G("中") + "^\\(0,-1)" + G("中"));
  EXPECT_EQ(items.Count(), 1);
}

TEST(LineRendererItems, LinksUnderlineOnlyWhilePagePainting) {
  Engine e;
  textcore::InlineItemList items;
  e.items = &items;
  const std::string line = "\x0A^#JP(3,name)" + G("中") + "^#JP()" + G("中");
  LineRenderer& r = e.Measure(line);
  EXPECT_EQ(r.Cell(0).effects & textcore::effect::kUnderlineMask, 0u);
  EXPECT_EQ(r.ItemResult(), 0u) << "links are not reported as added";
  textcore::thePagePainting = 1;
  textcore::theLinkColor = 0x00FF00;
  e.Measure(line);
  textcore::thePagePainting = 0;
  textcore::theLinkColor = 0;
  EXPECT_EQ(r.Cell(0).effects & textcore::effect::kUnderlineMask, textcore::UnderlineBit(8));
  EXPECT_EQ(r.Cell(1).effects & textcore::effect::kUnderlineMask, 0u);
  EXPECT_EQ(r.Attributes().m_textColor, 0u);
}

TEST(LineRendererItems, PageValuesAreCollectedPerLine) {
  Engine e;
  textcore::PageMarkList marks;
  e.marks = &marks;
  e.line = 3;
  LineRenderer& r = e.Measure("\x0A" + G("中") + "^@<abc");
  EXPECT_EQ(r.PageValue(5), 6u);
  EXPECT_EQ(r.PageValuesFound(), 1u << 5);
  ASSERT_EQ(marks.Count(), 1);
  EXPECT_EQ(marks.First()->m_value, 6u);
  e.Measure("\x0A" + G("中"));
  EXPECT_EQ(marks.First()->m_value, 0u) << "a line that lost its code overwrites its node";
  e.Measure("\x0A^@P5");
  EXPECT_EQ(r.PageValue(7), 5u);
}

TEST(LineRendererItems, AnchoredObjectTakesItsSize) {
  Engine e;
  efadtest::FakeEngineDocument doc;
  doc.objects[5].rect = {0, 0, 100, 50};
  e.document = &doc;
  LineRenderer& r = e.Measure("\x0A" + G("～") + "^#OBJ(5,1)" + G("中"));
  ASSERT_EQ(r.CellCount(), 2);
  EXPECT_NE(r.Cell(0).effects & textcore::effect::kObjectPlaceholder, 0u);
  EXPECT_EQ(r.Cell(0).width, textcore::TenthMmToDots(100));
  EXPECT_EQ(r.Cell(1).x, textcore::TenthMmToDots(100));
  EXPECT_EQ(r.LineHeight(), std::max(88, textcore::TenthMmToDots(50)));
  // The object stands on the base line at its own height, the character
  // beside it at the character's.
  EXPECT_EQ(r.Cell(0).Top(), r.LineHeight() - textcore::TenthMmToDots(50));
  EXPECT_EQ(r.Cell(1).Top(), r.LineHeight() - 88);
  // Alone on its line, the object fills the line's height: its cell was
  // laid out at the character's height before the code sized it.
  LineRenderer& alone = e.Measure("\x0A" + G("～") + "^#OBJ(5,1)");
  ASSERT_EQ(alone.CellCount(), 1);
  EXPECT_EQ(alone.LineHeight(), textcore::TenthMmToDots(50));
  EXPECT_EQ(alone.Cell(0).height, textcore::TenthMmToDots(50));
  EXPECT_EQ(alone.Cell(0).Top(), 0);
  LineRenderer& kept = e.Measure("\x0A" + G("～") + "^#OBJ(5,0)" + G("中"));
  EXPECT_NE(kept.Cell(0).effects & textcore::effect::kObjectPlaceholder, 0u);
  EXPECT_EQ(kept.Cell(0).width, 88);
}

TEST(LineRendererMeasure, CursorMapRecordsChangePoints) {
  Engine e;
  e.cursorMap = 1;
  LineRenderer& r = e.Measure("\x0A" + G("中") + Code(0x88, 0xFE) + G("中"));
  const auto points = r.CursorMapPoints();
  const auto bits = r.CursorMapBits();
  ASSERT_GE(points.size(), 3u);
  EXPECT_EQ(points[0], -1);
  EXPECT_EQ(points[1], (2 << 16) | 2);
  EXPECT_EQ(bits[1], textcore::cursor_map::kAttributes);
  EXPECT_EQ(points[2], -1);
}

// A reference context that counts what it is asked to measure.
class CountingContext : public platform::QtImageDeviceContext {
 public:
  CountingContext(QImage& image, int dpi) : QtImageDeviceContext(image, dpi) { textcore::SetTenthMmMapping(*this); }
  platform::Size GetTextExtent(std::string_view gbk) override {
    ++extents;
    return QtImageDeviceContext::GetTextExtent(gbk);
  }
  int extents = 0;
};

// Engines that measure on like reference contexts keep one set of measures:
// what the first measured (the layout's engine) the second (a page's) does
// not measure again, and it comes to the same cells; an engine on another
// resolution keeps its own.
TEST(LineRendererMeasure, LikeEnginesShareWhatTheyMeasured) {
  efadtest::EnsureQtApp();
  QImage a(200, 200, QImage::Format_RGB32), b(200, 200, QImage::Format_RGB32), c(200, 200, QImage::Format_RGB32);
  CountingContext layoutRef(a, 300), pageRef(b, 300), otherRef(c, 600);
  LineRenderer layout(layoutRef, layoutRef), page(pageRef, pageRef), other(otherRef, otherRef);
  CarriedAttrState state{};
  const std::string stored = "\x0AWidths of a Western face, measured once.";
  const auto measure = [&](LineRenderer& engine) {
    CharAttributes::InitCarried(state);
    LineDescriptor d;
    d.m_textWidth = 6000;
    d.m_attrState = &state;
    d.m_text = stored;
    engine.SetLine(d, 1);
    std::vector<int> xs;
    for (const auto& cell : engine.Cells()) xs.push_back(cell.x);
    return xs;
  };
  const std::vector<int> measured = measure(layout);
  ASSERT_GT(layoutRef.extents, 0);
  ASSERT_TRUE(page.ShareMeasuresWith(layout));
  EXPECT_EQ(measure(page), measured);
  EXPECT_EQ(pageRef.extents, 0) << "the page's engine measured again";
  EXPECT_FALSE(other.ShareMeasuresWith(layout));
  measure(other);
  EXPECT_GT(otherRef.extents, 0);
}

}  // namespace

// A line wider than its width is squeezed in: every step shrinks in the
// same proportion, so that letters beside Chinese characters keep their
// share, stand in order and never pile on one another.
TEST(LineRendererMeasure, SqueezedLineShrinksEveryStepAlike) {
  Engine e;
  const std::string text = G("中中中中") + "aaaaaaaa" + G("中中中中");
  for (const int width : {600, 300}) {
    SCOPED_TRACE(width);
    LineRenderer& natural = e.Measure("\x0A" + text, 4000);
    std::vector<int> own;
    for (int k = 0; k < natural.CellCount(); ++k) own.push_back(natural.Cell(k).x);
    const int wide = natural.LineWidth();
    ASSERT_GT(wide, width);
    LineRenderer& r = e.Measure("\x0A" + text, width);
    ASSERT_EQ(r.CellCount(), static_cast<int>(own.size()));
    EXPECT_EQ(r.LineWidth(), width);
    const int last = r.CellCount() - 1;
    const double scale = static_cast<double>(r.Cell(last).x - r.Cell(0).x) / (own.back() - own.front());
    for (int k = 1; k <= last; ++k) {
      const auto n = static_cast<std::size_t>(k);
      EXPECT_GT(r.Cell(k).x, r.Cell(k - 1).x) << "cell " << k << " after the one before";
      EXPECT_NEAR(r.Cell(k).x - r.Cell(k - 1).x, (own[n] - own[n - 1]) * scale, 1.01) << "cell " << k;
    }
  }
}

// Runs of plain characters are laid out a run at a time; the token walk lays
// out the same characters one by one. Both must give the same line in every
// detail, on lines where runs meet codes, punctuation, table lines, blanks
// and everything else that ends a run.
struct RunCase {
  const char* name;
  std::string stored;  // line-end byte included
  int width = 4000;
  int alignment = 0;
  int paragraphStart = 0;
  int westernSlot = 10;
};

void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }

namespace {
std::string Repeat(const std::string& piece, int times) {
  std::string text;
  for (int k = 0; k < times; ++k) text += piece;
  return text;
}
}  // namespace

std::vector<RunCase> RunCases() {
  const std::string zh = G("中文字符");
  const std::string box = Code(0x94, 0x82);
  return {
      {"plain chinese", "\x0A" + zh + zh},
      {"plain ascii", "\x0A" "Hello, world. A line; of text!"},
      {"proportional ascii", "\x0A" "Hello, world. A line; of text: ok!", 4000, 0, 0, 0},
      {"proportional mixed", "\x0D" + zh + "abc.,:;!" + zh + "W i", 4000, 0, 0, 2},
      {"leading blanks", "\x0A   " + zh + "  x "},
      {"only blanks centred", "\x0A      ", 1000, 1},
      {"leading blanks right aligned", "\x0A  " + zh + " ab", 2000, 2},
      {"centred mixed", "\x0A " + zh + "abc", 3000, 1},
      {"size code inside runs", "\x0A" + zh + Code(0x92, 0x85) + zh + "ab" + Code(0x92, 0x8A) + "cd" + zh},
      {"narrow and wide characters",
       "\x0A" + Code(0x92, 0x95) + zh + "xy" + Code(0x92, 0xA5) + zh + Code(0x92, 0xC5) + zh + Code(0x92, 0xD5) +
           "ab" + zh},
      {"size pairs and millimetres", "\x0A" + Code(0x92, 0xB2) + zh + "^#FTS(10,5)" + zh + "q"},
      {"spacing", "\x0A" + Code(0x99, 0xC5) + zh + "ab cd" + Code(0x99, 0x80) + zh + "ef"},
      {"negative spacing past the width", "\x0A" + Code(0x99, 0x80) + Code(0x92, 0x8F) + zh + "abc"},
      {"raise after cells", "\x0A" + zh + Code(0x98, 0xC5) + zh + "ab" + Code(0x98, 0xB0) + "cd"},
      {"raise before cells", "\x0A" + Code(0x98, 0xB9) + zh + "ab"},
      {"superscript and subscript", "\x0A" "ab" + Code(0x94, 0x86) + zh + "cd" + Code(0x94, 0x88) + zh + "x" +
                                        Code(0x94, 0x87) + zh},
      {"top alignment", "\x0A" + zh + Code(0x94, 0x9B) + Code(0x92, 0x80) + zh + "ab" + Code(0x94, 0x88) + "c" +
                            Code(0x94, 0x9C) + zh},
      {"box and ranges", "\x0A" "ab" + box + zh + "cd" + Code(0x94, 0x83) + Code(0x94, 0x93) + zh +
                             Code(0x95, 0x82) + "ef" + Code(0x94, 0x91) + zh},
      {"box before blanks", "\x0A" + box + "  ab" + zh},
      {"punctuation at the ends", "\x0A" + G("（中文字，符。") + "ab" + G("“引号”")},
      {"closing marks in a row", "\x0D" + G("中文字符中文字符中文字符，。"), 900},
      {"opening mark first, justified", "\x0D" + G("（中文字符中文字符中文字符"), 1200, 0, 1},
      {"rotated punctuation", "\x0A" + Code(0x94, 0x8A) + G("中，文。（字") + "ab"},
      {"full-width forms", "\x0A" + G("ＡＢＣ１２３中文") + "abc"},
      {"tabs and control characters", "\x0A" "ab\tcd" + zh + "\x01\x1F" "ef"},
      {"soft spaces", "\x0D" "ab\x7F" "cd" + zh + "\x7F" + zh, 2000},
      {"soft spaces with justification switched on", "\x0D" "ab\x7F" + Code(0x88, 0xFC) + zh + "\x7F" + zh},
      {"table rule", "\x0A" + G("┏━━┳━━┓")},
      {"table row", "\x0A" + G("┃") + zh + G("┃") + "ab" + G("┃") + Code(0x92, 0x85) + zh + G("┃")},
      {"table row after text", "\x0A" "ab" + zh + G("┣━━╋━━┫") + "cd"},
      {"back space codes", "\x0A" + zh + "ab" + Code(0x97, 0x83) + zh + Code(0x97, 0x80) + "cd"},
      {"invalid double bytes", "\x0A" "ab\x80\x41" + zh + "\xFF\x41" "cd\x81\x7F" + zh + "\x81\x20" "x"},
      {"lead byte at the end", "\x0A" + zh + "ab\xB0"},
      {"caret codes", "\x0A" "^#FC((255,0,0))" + zh + "^#-FC()ab^x" + zh + "^" + zh},
      {"page break", "\x0A" + zh + "^^" + zh},
      {"page value ends the line", "\x0A" + zh + "ab^@<" + zh},
      {"justified paragraph squeezed", "\x0D" + Code(0x88, 0xFC) + zh + zh + "ab cd" + zh + zh, 600, 0, 1},
      {"justified line stretched", "\x0D" + zh + " ab, " + zh + G("，") + zh, 2500},
      {"no line-end byte", zh + "ab"},
      {"empty", "\x0A"},
      {"longer than the cells a line starts with",
       "\x0A" + Repeat(zh, 20) + "ab " + Repeat("xy", 40) + Repeat(zh, 20) + G("，") + Repeat(zh, 10), 30000},
      {"a single byte after the last pair", "\x0A" + zh + "a"},
      // Lines as long as the store keeps them (its byte limit, 2010): mixed
      // text with codes and punctuation, and a ruled table row.
      {"mixed line at the store's limit",
       "\x0A" + Repeat(zh + "ab " + G("，") + Code(0x92, 0x8A) + zh + "x" + Code(0x92, 0x85), 111) + "0123456789ab",
       60000},
      {"ruled row at the store's limit",
       "\x0A" + G("┣") + Repeat(G("━━━━━━╋"), 141) + G("━━━━━━") + G("┃") + G("中文") + "abcdefghijklmn" + G("┫"),
       60000},
      {"pairs after a blank at the end of single bytes", "\x0A" "ab " + zh},
      {"top-aligned cells first", "\x0A" + Code(0x94, 0x9B) + zh + Code(0x94, 0x9C) + zh + "ab"},
      {"raised cells before top-aligned ones", "\x0A" "ab" + Code(0x94, 0x86) + zh + Code(0x94, 0x9B) + zh + "c"},
      // Single-byte cells come from a table per font, size and spacing:
      // blanks that lead under two spacings, more sizes and spacings in a
      // line than the tables kept, the same size back under another
      // spacing, proportional and fixed-pitch.
      {"leading blanks under two spacings",
       "\x0A" + Code(0x99, 0xC5) + "  " + Code(0x99, 0x80) + "  ab " + zh + " c" + Code(0x99, 0xC5) + " d"},
      {"more sizes and spacings than the tables kept",
       "\x0A" + Code(0x92, 0x85) + "ab " + Code(0x92, 0x8A) + "cd " + Code(0x92, 0x95) + "ef." + Code(0x92, 0xA5) +
           "gh," + Code(0x92, 0xC5) + "ij" + Code(0x99, 0xC5) + "kl " + Code(0x92, 0x85) + "mn!" + Code(0x99, 0x80) +
           "op;" + Code(0x92, 0x8A) + "qr:" + Code(0x99, 0xA0) + " st" + zh + "uv"},
      {"proportional sizes and spacings in turn",
       "\x0A" + Code(0x92, 0x85) + "Wa. " + Code(0x99, 0xC5) + "Wa. " + Code(0x92, 0x95) + "Wa. " + Code(0x99, 0x80) +
           "Wa. " + Code(0x92, 0xD5) + "Wa, " + Code(0x92, 0x85) + "Wa. " + zh + "iW",
       4000, 0, 0, 0},
      {"negative spacing with blanks and letters", "\x0A" + Code(0x99, 0x80) + Code(0x92, 0x8F) + "  a b  c" + zh},
  };
}

void ExpectSameLine(LineRenderer& runs, LineRenderer& tokens) {
  ASSERT_EQ(runs.CellCount(), tokens.CellCount());
  for (int i = 0; i < runs.CellCount(); ++i) {
    SCOPED_TRACE(i);
    const auto& a = runs.Cell(i);
    const auto& b = tokens.Cell(i);
    EXPECT_EQ(a.column, b.column);
    EXPECT_EQ(a.x, b.x);
    EXPECT_EQ(a.gridX, b.gridX);
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.height, b.height);
    EXPECT_EQ(a.place, b.place);
    EXPECT_EQ(a.effects, b.effects);
  }
  EXPECT_EQ(runs.LineHeight(), tokens.LineHeight());
  EXPECT_EQ(runs.LineWidth(), tokens.LineWidth());
  EXPECT_EQ(runs.LineSpacing(), tokens.LineSpacing());
  EXPECT_EQ(runs.LeadingBlankWidth(), tokens.LeadingBlankWidth());
  EXPECT_EQ(runs.HasSingleByte(), tokens.HasSingleByte());
  EXPECT_EQ(runs.HasDoubleByte(), tokens.HasDoubleByte());
  EXPECT_EQ(runs.HasTableLine(), tokens.HasTableLine());
  EXPECT_EQ(runs.HasPageBreak(), tokens.HasPageBreak());
  EXPECT_EQ(runs.ChangeBits(), tokens.ChangeBits());
  EXPECT_EQ(runs.PitchAtEnd(), tokens.PitchAtEnd());
  EXPECT_TRUE(runs.Attributes() == tokens.Attributes());
  EXPECT_TRUE(runs.Ranges() == tokens.Ranges());
  const auto adjA = runs.PunctuationAdjustments();
  const auto adjB = tokens.PunctuationAdjustments();
  ASSERT_EQ(adjA.size(), adjB.size());
  for (std::size_t k = 0; k < adjA.size(); ++k) {
    EXPECT_EQ(adjA[k].cell, adjB[k].cell);
    EXPECT_EQ(adjA[k].amount, adjB[k].amount);
  }
  const auto chA = runs.ColumnChanges();
  const auto chB = tokens.ColumnChanges();
  ASSERT_EQ(chA.size(), chB.size());
  for (std::size_t k = 0; k < chA.size(); ++k) {
    EXPECT_EQ(chA[k].m_column, chB[k].m_column);
    EXPECT_EQ(chA[k].m_offset, chB[k].m_offset);
    EXPECT_EQ(chA[k].m_value, chB[k].m_value);
  }
  runs.BuildAttributeDeltas();
  tokens.BuildAttributeDeltas();
  const auto dA = runs.AttributeDelta();
  const auto dB = tokens.AttributeDelta();
  EXPECT_EQ(std::vector<std::uint8_t>(dA.begin(), dA.end()), std::vector<std::uint8_t>(dB.begin(), dB.end()));
  // The line's record is the one its change bits give.
  EXPECT_EQ(std::vector<std::uint8_t>(dA.begin(), dA.end()),
            textcore::BuildAttributeDelta(runs.ChangeBits(), runs.Attributes()));
}

class PlainRunCases : public ::testing::TestWithParam<RunCase> {};

TEST_P(PlainRunCases, RunsLayOutAsTheTokenWalk) {
  const RunCase& c = GetParam();
  Engine runs;
  Engine tokens;
  tokens.engine->SetPlainRuns(false);
  for (Engine* e : {&runs, &tokens}) {
    e->state[textcore::attr_offset::kWesternFont] = static_cast<std::uint8_t>(c.westernSlot);
    e->paragraphStart = c.paragraphStart;
  }
  // Twice: the second line starts from the state the first one left, and
  // meets the widths the engines took the first time.
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    LineRenderer& a = runs.Measure(c.stored, c.width, c.alignment);
    LineRenderer& b = tokens.Measure(c.stored, c.width, c.alignment);
    ExpectSameLine(a, b);
    a.CarryAttrState();
    b.CarryAttrState();
    EXPECT_EQ(runs.state, tokens.state);
  }
}

INSTANTIATE_TEST_SUITE_P(TrickyLines, PlainRunCases, ::testing::ValuesIn(RunCases()),
                         [](const ::testing::TestParamInfo<RunCase>& info) {
                           std::string name;
                           for (char ch : std::string(info.param.name)) name += std::isalnum(ch) ? ch : '_';
                           return name;
                         });

// Lays out `lines` lines drawn by a fixed generator from `pieces`, with
// and without the plain runs, proportional and fixed-pitch, one after
// another with the state carried, and expects the same lines. Some lines
// end in punctuation marks or in a lead byte without its trail byte.
void ExpectGeneratedLinesAsTheTokenWalk(const std::vector<std::string>& pieces, std::uint32_t seed, int lines,
                                        std::uint32_t mostPieces) {
  const char* const ends[] = {"\x0A", "\x0D", ""};
  auto next = [&seed](std::uint32_t below) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % below;
  };
  for (int slot : {10, 0}) {
    Engine runs;
    Engine tokens;
    tokens.engine->SetPlainRuns(false);
    for (Engine* e : {&runs, &tokens}) e->state[textcore::attr_offset::kWesternFont] = static_cast<std::uint8_t>(slot);
    for (int line = 0; line < lines; ++line) {
      std::string stored = ends[next(3)];
      const std::uint32_t count = next(mostPieces);
      for (std::uint32_t k = 0; k < count; ++k) stored += pieces[next(static_cast<std::uint32_t>(pieces.size()))];
      if (next(3) == 0) stored += next(2) ? G("，。") : G("”");
      if (next(4) == 0) stored += "\xB0";  // a lead byte without its trail byte
      const int width = 500 + static_cast<int>(next(3000));
      const int alignment = static_cast<int>(next(3));
      SCOPED_TRACE(testing::Message() << "slot " << slot << ", line " << line << ": "
                                      << testing::PrintToString(stored));
      for (Engine* e : {&runs, &tokens}) e->paragraphStart = line % 5 == 0 ? 1 : 0;
      LineRenderer& a = runs.Measure(stored, width, alignment);
      LineRenderer& b = tokens.Measure(stored, width, alignment);
      ExpectSameLine(a, b);
      a.CarryAttrState();
      b.CarryAttrState();
      ASSERT_EQ(runs.state, tokens.state);
      if (::testing::Test::HasFailure()) return;
    }
  }
}

// Lines made of pieces of every kind (both widths of characters, blanks and
// soft spaces, punctuation marks of both sides also at the line's ends,
// table-line characters, size, font, spacing, box and range codes, caret
// codes, invalid pairs, control characters).
TEST(PlainRunCases, GeneratedLinesLayOutAsTheTokenWalk) {
  // clang-format off
  const std::vector<std::string> pieces = {
      G("中文"), G("字"), G("符号"), "ab", "x", "Wide.", " ", "  ", "\x7F", ",;:!", "0123", "^", "^x",
      G("，"), G("。"), G("（"), G("）"), G("“"), G("”"), G("、"), G("《"), G("》"), G("："), G("ＡＢ１"),
      G("┃"), G("━━"), G("┣"), G("╋"), G("┫"), G("┏"), G("┓"),
      Code(0x92, 0x85), Code(0x92, 0x8A), Code(0x92, 0x95), Code(0x92, 0xA5), Code(0x92, 0xB2), Code(0x93, 0xA0),
      Code(0x91, 0x83), Code(0x96, 0x80), Code(0x96, 0x82), Code(0x96, 0x8B), Code(0x99, 0xC5), Code(0x99, 0x80),
      Code(0x94, 0x82), Code(0x94, 0x83), Code(0x94, 0x86), Code(0x94, 0x87), Code(0x94, 0x8A), Code(0x94, 0x8D),
      Code(0x94, 0x93), Code(0x94, 0x9A), Code(0x94, 0x9B), Code(0x94, 0x9C), Code(0x95, 0x82), Code(0x95, 0x87),
      Code(0x98, 0xC5), Code(0x98, 0xB9), Code(0x97, 0x82), Code(0x88, 0xFC), Code(0x88, 0xFD),
      "^#FC((200,0,0))", "^#-FC()", "^#FTS(10,5)", "\x80\x41", "\xFF\x41", "\x81\x20", "\t", "\x01"};
  // clang-format on
  ExpectGeneratedLinesAsTheTokenWalk(pieces, 12345, 300, 24);
}

// Table rows and rules in and out of tables: every corner, edge and
// crossing, the other characters of their row, punctuation marks of both
// sides and full-width forms of theirs, between the codes that change the
// table's size, spacing and font, rotate, box, raise or back space.
TEST(PlainRunCases, GeneratedTableRowsLayOutAsTheTokenWalk) {
  // clang-format off
  const std::vector<std::string> pieces = {
      G("┃"), G("┃"), G("━━"), G("━━━━"), G("┣"), G("╋"), G("┫"), G("┏"), G("┓"), G("┗"), G("┛"), G("┳"),
      G("┻"), G("┌"), G("┐"), G("└"), G("┘"), G("├"), G("┤"), G("┬"), G("┴"), G("┼"), G("─"), G("│"),
      "\xA9\x40", "\xA9\xA0", "\xA9\xF0", "\xA9\xFE", "\xA9\x3F",
      G("中文"), G("表格"), G("字"), "ab", "x", " ", "\x7F", G("　"),
      G("，"), G("。"), G("、"), G("；"), G("："), G("！"), G("？"), G("（"), G("）"), G("《"), G("》"),
      G("“"), G("”"), G("‘"), G("’"), G("【"), G("】"), G("〔"), G("〕"), G("［"), G("］"), G("｛"), G("｝"),
      G("ＡＢ"), G("１２"), G("…"), G("—"),
      Code(0x92, 0x85), Code(0x92, 0x8A), Code(0x92, 0x95), Code(0x93, 0xA0), Code(0x99, 0xC5), Code(0x99, 0xBF),
      Code(0x96, 0x80), Code(0x96, 0x8A), Code(0x94, 0x82), Code(0x94, 0x83), Code(0x94, 0x8A), Code(0x94, 0x8D),
      Code(0x94, 0x86), Code(0x94, 0x87), Code(0x94, 0x9B), Code(0x94, 0x9C), Code(0x94, 0x93), Code(0x94, 0x9A),
      Code(0x98, 0xC5), Code(0x97, 0x83), Code(0x97, 0x80), Code(0x88, 0xFC), "^#FTS(10,5)", "^#FC((200,0,0))"};
  // clang-format on
  ExpectGeneratedLinesAsTheTokenWalk(pieces, 777, 400, 30);
}

// The text of a "^#" code as the engine reads it: the name and the
// arguments without the closing parenthesis, masked characters unmasked,
// pairs whole; none for a code left open, cut by a zero byte or longer
// than the engine takes.
TEST(CaretCodeText, ReadsTheNameAndArgumentsUpToTheClosingParenthesis) {
  struct Case {
    const char* name;
    std::string text;
    bool closed;
    std::string buffer;
    int consumed;
  };
  const std::string masked = "\xDE\x29\xA3\x29" "FC" "\xA8\x29" "1" "\xA9\x29";
  const Case cases[] = {
      {"colour", "^#FC((200,0,0))ab", true, "FC((200,0,0)", 15},
      {"end of a range", "^#-FC()", true, "-FC(", 7},
      {"left open", "^#FC((1,2,3)", false, "", 0},
      {"cut by a zero byte", std::string("^#FC(1\0)", 9), false, "", 0},
      {"masked characters", masked, true, "FC(1", 11},
      {"a pair among the arguments", "^#TX(" + G("中") + "a)", true, "TX(" + G("中") + "a", 9},
      {"a closing parenthesis before any opening one", "^#X)(a)", true, "X)(a", 7},
      {"as long as is taken", "^#X(" + std::string(397, 'a') + ")", true, "X(" + std::string(397, 'a'), 402},
      {"longer than is taken", "^#X(" + std::string(398, 'a') + ")", false, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string buffer = "left over";
    int consumed = 0;
    EXPECT_EQ(LineRenderer::ReadCaretCodeText(c.text, buffer, &consumed), c.closed);
    if (!c.closed) continue;
    EXPECT_EQ(buffer, c.buffer);
    EXPECT_EQ(consumed, c.consumed);
  }
}

// The effect layers a line's ranges give are painted under the cells that
// have them, whether the range starts before the first cell, after a run of
// plain characters or between single-byte characters, and not at all on a
// line whose cells have none; a line that follows a painted one with a
// range paints none of it.
TEST(EffectLayers, PaintedUnderTheCellsOfTheirRange) {
  const std::string zh = G("中");
  const std::string green = "^#BC((0,255,0))";
  struct Case {
    const char* name;
    std::string stored;
    int firstGreenCell;  // -1: none
  };
  const Case cases[] = {
      {"from the start", "\x0A" + green + zh + zh, 0},
      {"after a run", "\x0A" + zh + green + zh, 1},
      {"between letters", "\x0A" "ab" + green + "cd", 2},
      {"none", "\x0A" + zh + zh, -1},
  };
  Engine e;
  e.Measure("\x0A" + green + zh + "ab");
  e.engine->Paint(0, 2000, 20, 0, 0, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    e.image.fill(Qt::white);
    const LineRenderer& r = e.Measure(c.stored);
    r.Cells();
    e.engine->Paint(0, 2000, 20, 0, 0, nullptr);
    int left = e.image.width();
    int count = 0;
    for (int y = 0; y < e.image.height(); ++y)
      for (int x = 0; x < e.image.width(); ++x)
        if ((e.image.pixel(x, y) & 0xFFFFFF) == 0x00FF00) {
          left = std::min(left, x);
          ++count;
        }
    if (c.firstGreenCell < 0) {
      EXPECT_EQ(count, 0);
      continue;
    }
    EXPECT_GT(count, 200);
    // The green starts at its first cell, within a pixel or two.
    const int cellX = textcore::DotsToTenthMm(r.Cell(c.firstGreenCell).x) * 300 / 254;
    EXPECT_NEAR(left, cellX, 2);
  }
}

// The cells' tops are worked out when something first reads the cells or
// paints the line, not while measuring: a line painted straight after its
// measuring looks as one whose cells were read first, and a line measured
// after another whose cells nobody read gets its own tops. Lines whose
// cells stand at different heights: sizes mixed, raised, scripts, top
// alignment and a raise before the first cell.
TEST(CellPlacement, PaintingAndReadingPlaceTheCellsAlike) {
  const std::string zh = G("中文");
  struct Case {
    const char* name;
    std::string stored;
  };
  const Case cases[] = {
      {"one size", "\x0A" + zh + "ab" + zh},
      {"sizes mixed", "\x0A" + zh + Code(0x92, 0x8A) + zh + Code(0x92, 0x85) + "cd" + zh},
      {"raised", "\x0A" + zh + Code(0x98, 0xC5) + zh + "ab" + Code(0x98, 0xB9) + "c"},
      {"scripts", "\x0A" + zh + Code(0x94, 0x86) + "2" + Code(0x94, 0x87) + "y" + Code(0x94, 0x88) + "3"},
      {"top-aligned", "\x0A" + Code(0x92, 0x8A) + zh + Code(0x92, 0x85) + Code(0x94, 0x9B) + zh + Code(0x94, 0x9C)},
      {"raise before the first cell", "\x0A" + Code(0x98, 0xC8) + zh + "ab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Engine read;
    Engine painted;
    const std::span<const textcore::LineCell> measured = read.Measure(c.stored).Cells();
    const std::vector<textcore::LineCell> cells(measured.begin(), measured.end());
    read.engine->Paint(0, 2000, 20, 0, 0, nullptr);
    painted.Measure(c.stored);
    painted.engine->Paint(0, 2000, 20, 0, 0, nullptr);
    EXPECT_EQ(read.image, painted.image);
    EXPECT_NE(painted.image, Engine().image) << "the line left ink";
    // Measured after another line, whose cells were never read.
    Engine after;
    after.Measure("\x0A" + Code(0x92, 0x8A) + Code(0x98, 0xC5) + zh + Code(0x94, 0x9B) + "ab");
    CharAttributes::InitCarried(after.state);
    after.state[textcore::attr_offset::kWesternFont] = 10;
    const LineRenderer& again = after.Measure(c.stored);
    ASSERT_EQ(again.CellCount(), static_cast<int>(cells.size()));
    for (int i = 0; i < again.CellCount(); ++i) {
      EXPECT_EQ(again.Cell(i).place, cells[static_cast<std::size_t>(i)].place) << i;
      EXPECT_EQ(again.Cell(i).x, cells[static_cast<std::size_t>(i)].x) << i;
    }
  }
}
}  // namespace line_renderer_cases
