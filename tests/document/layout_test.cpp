// Layout and pagination of a document: page geometry from the page format,
// pages closed on overflow and at "^^", the layout carried on after edits
// against a fresh layout of the same text, and the attributes at a place
// against measuring the text from its start.
#include <gtest/gtest.h>

#include <QImage>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "doc_test_support.h"
#include "document/efad_doc.h"
#include "platform/cp936.h"
#include "platform/qt/qt_device_context.h"
#include "platform/screen_context.h"
#include "tests/support/qt_app.h"
#include "textcore/data_manager.h"
#include "textcore/line_renderer.h"
#include "textcore/units.h"

// This file's helpers and cases in a namespace of their own: the test
// program compiles its files a few together.
namespace layout_cases {

namespace {

using document::CEFADDoc;
using platform::G;

// A two-byte code in its stored (current) form.
std::string Code(int codeClass, int parameter) {
  return std::string{static_cast<char>(parameter), static_cast<char>(codeClass - 0x60)};
}
std::string Hard(const std::string& text) { return "\x0A" + text; }

class LayoutTest : public doctest::DocFixture {
 protected:
  LayoutTest() { efadtest::EnsureQtApp(); }

  // A page of 2100 x 600 with margins of 100: a text area of 1900 x 400,
  // room for a handful of lines of the default size.
  static void SmallPages(CEFADDoc& doc) {
    document::PageFormat& f = doc.m_pageFormat;
    f.m_paperWidth = 2100;
    f.m_paperHeight = 600;
    f.m_leftMargin = f.m_topMargin = f.m_rightMargin = f.m_bottomMargin = 100;
    f.m_bindingWidth = 0;
    f.m_folding = 0;
  }
  static void Open(CEFADDoc& doc, const std::vector<std::string>& lines) {
    SetLines(doc, lines);
    doc.m_busy = 0;
  }
  struct PageSpan {
    int first;
    int last;
    friend bool operator==(const PageSpan&, const PageSpan&) = default;
  };
  // The layout of `doc` after its edits equals that of the same lines laid
  // out from nothing.
  static void ExpectLaidOutAsAFreshDocument(const CEFADDoc& doc);
  static std::vector<PageSpan> Pages(const CEFADDoc& doc) {
    std::vector<PageSpan> spans;
    for (const auto& p : doc.m_pages) spans.push_back({p->m_firstLine, p->m_lastLine});
    return spans;
  }
};

// ---------------------------------------------------------------------------
// Geometry

struct GeometryCase {
  const char* name;
  int paperWidth, paperHeight, margin, binding, bindingAtTop, folding, foldMode;
  int areaWidth, areaHeight;
  int page1Left;  // text area of page 1
};

TEST_F(LayoutTest, TextAreaFromThePageFormat) {
  // clang-format off
  const GeometryCase cases[] = {
      {"plain A4",                 2100, 2970, 200, 0,   0, 0, 0, 1700, 2570, 200},
      {"full-width fold",          2100, 2970, 200, 0,   0, 1, 1,  825, 2570, 200 + 825 + 50},
      {"automatic fold, portrait", 2100, 2970, 200, 0,   0, 1, 0,  825, 2570, 1075},
      {"half sheets",              2970, 2100, 200, 0,   0, 1, 2, 1085, 1700, 200 + 1085 + 200 + 200},
      {"automatic fold, landscape",2970, 2100, 200, 0,   0, 1, 0, 1085, 1700, 1685},
      {"binding at the left",      2100, 2970, 200, 100, 0, 0, 0, 1600, 2570, 300},
      {"binding at the top",       2100, 2970, 200, 100, 1, 0, 0, 1700, 2470, 200},
      {"half sheets, binding",     2970, 2100, 200, 100, 0, 1, 2,  985, 1700, 300 + 985 + 400 + 100},
      {"margins past the paper",    300,  300, 200, 0,   0, 0, 0,    0,    0, 200},
  };
  // clang-format on
  for (const GeometryCase& c : cases) {
    SCOPED_TRACE(c.name);
    CEFADDoc doc;
    document::PageFormat& f = doc.m_pageFormat;
    f.m_paperWidth = c.paperWidth;
    f.m_paperHeight = c.paperHeight;
    f.m_leftMargin = f.m_topMargin = f.m_rightMargin = f.m_bottomMargin = c.margin;
    f.m_bindingWidth = c.binding;
    f.m_bindingAtTop = c.bindingAtTop;
    f.m_folding = c.folding;
    f.m_foldMode = c.foldMode;
    f.m_foldGap = 50;
    const platform::Size s = doc.GetTextAreaSize();
    EXPECT_EQ(s.cx, c.areaWidth);
    EXPECT_EQ(s.cy, c.areaHeight);
    const platform::Rect r1 = doc.GetTextAreaRect(1);
    EXPECT_EQ(r1.left, c.page1Left);
    EXPECT_EQ(r1.right - r1.left, c.areaWidth);
    EXPECT_EQ(r1.bottom - r1.top, c.areaHeight);
    EXPECT_GE(r1.right, r1.left);
  }
}

TEST_F(LayoutTest, HeaderAndFooterBands) {
  CEFADDoc doc;
  document::PageFormat& f = doc.m_pageFormat;
  f.m_paperWidth = 2100;
  f.m_paperHeight = 2970;
  f.m_leftMargin = f.m_topMargin = f.m_rightMargin = f.m_bottomMargin = 200;
  f.m_headerHeight = 100;
  f.m_headerDistance = 80;
  f.m_footerHeight = 60;
  f.m_footerDistance = 90;
  f.m_headerLine.m_type = 0;

  platform::Rect h = doc.GetHeaderRect(0);
  EXPECT_EQ(h.left, 200);
  EXPECT_EQ(h.right, 1900);
  EXPECT_EQ(h.top, 80);
  EXPECT_EQ(h.bottom, 180);
  platform::Rect ft = doc.GetFooterRect(0);
  EXPECT_EQ(ft.bottom, 2970 - 90);
  EXPECT_EQ(ft.top, 2970 - 90 - 60);

  // Full-width folding: the left page has none, the right one spans the sheet.
  f.m_folding = 1;
  f.m_foldMode = 1;
  EXPECT_TRUE(doc.GetHeaderRect(0).IsEmpty());
  h = doc.GetHeaderRect(1);
  EXPECT_EQ(h.left, 200);
  EXPECT_EQ(h.right, 2100 - 200);

  // Half sheets: each page has its own band over its own text area.
  f.m_paperWidth = 2970;
  f.m_paperHeight = 2100;
  f.m_foldMode = 2;
  const platform::Rect area1 = doc.GetTextAreaRect(1);
  h = doc.GetHeaderRect(1);
  EXPECT_EQ(h.left, area1.left);
  EXPECT_EQ(h.right, area1.right);

  // No header height, or the text area alone: no band.
  f.m_headerHeight = 0;
  int height = -1;
  EXPECT_TRUE(doc.GetHeaderRect(1, &height).IsEmpty());
  EXPECT_EQ(height, 0);
  doc.m_textAreaOnly = 1;
  EXPECT_TRUE(doc.GetFooterRect(1).IsEmpty());
  EXPECT_EQ(doc.GetTextAreaRect(0).left, 0);
}

class FramedObject : public pageview::CBaseCom {
 public:
  std::optional<textcore::AnchoredObjectFrame> GetAnchorFrame() const override { return frame; }
  std::optional<textcore::AnchoredObjectFrame> frame;
};

TEST_F(LayoutTest, AnchoredObjectExtentsWithTheirFrames) {
  struct Case {
    const char* name;
    std::optional<textcore::AnchoredObjectFrame> frame;
    int grow;  // on each axis
  };
  const Case cases[] = {
      {"no frame", std::nullopt, 0},
      {"frame width 0", textcore::AnchoredObjectFrame{0, false, 3}, 0},
      {"frame 2, distance 1", textcore::AnchoredObjectFrame{2, false, 1}, 2 * (12 + 4)},
      {"frame 2 with border pictures", textcore::AnchoredObjectFrame{2, true, 1}, 2 * (20 + 4)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CEFADDoc doc;
    auto object = std::make_unique<FramedObject>();
    object->m_id = 7;
    object->m_rect = {100, 100, 400, 250};
    object->frame = c.frame;
    doc.m_objects.push_back(std::move(object));
    const std::optional<platform::Size> size = doc.GetObjectExtent(7);
    ASSERT_TRUE(size);
    EXPECT_EQ(size->cx, 300 + c.grow);
    EXPECT_EQ(size->cy, 150 + c.grow);
  }
  CEFADDoc doc;
  pageview::StoredOleItem item;
  item.m_itemNumber = 3;
  item.m_extentX = 500;
  item.m_extentY = 200;
  doc.m_oleItems.push_back(item);
  ASSERT_TRUE(doc.GetObjectExtent(10003));
  EXPECT_EQ(doc.GetObjectExtent(10003)->cx, 500);
  EXPECT_FALSE(doc.GetObjectExtent(10004));
  EXPECT_FALSE(doc.GetObjectExtent(0));
  EXPECT_FALSE(doc.GetObjectExtent(8));
}

// ---------------------------------------------------------------------------
// Pagination

TEST_F(LayoutTest, EmptyDocumentIsOnePage) {
  CEFADDoc doc;
  Open(doc, {Hard("")});
  doc.LayOutAll();
  EXPECT_EQ(Pages(doc), (std::vector<PageSpan>{{0, 0}}));
  EXPECT_EQ(doc.IsLayoutComplete(), 1);
  EXPECT_EQ(doc.FindPageOfLine(0), 0);
}

TEST_F(LayoutTest, PagesCloseWhenLinesStopFitting) {
  CEFADDoc doc;
  SmallPages(doc);
  std::vector<std::string> lines(40, Hard(G("中文字符")));
  Open(doc, lines);
  doc.LayOutAll();
  ASSERT_GT(doc.GetPageCount(), 3);
  const int perPage = doc.m_pages[0]->m_lastLine + 1;
  // Every page but the last holds as many lines as fit: the next one would
  // pass the text area's height.
  const int pitch = doc.m_lineHeights[0] + static_cast<std::int16_t>(doc.m_lineSpacings[0]);
  EXPECT_LE(textcore::DotsToTenthMm((perPage - 1) * pitch + doc.m_lineHeights[0]), 400);
  EXPECT_GT(textcore::DotsToTenthMm(perPage * pitch + doc.m_lineHeights[0]), 400);
  for (int p = 0; p < doc.GetPageCount(); ++p) {
    const auto& page = *doc.m_pages[static_cast<std::size_t>(p)];
    EXPECT_EQ(page.m_firstLine, p * perPage);
    if (p > 0) {
      EXPECT_EQ(page.m_deltaStart, doc.m_pages[static_cast<std::size_t>(p - 1)]->m_deltaEnd);
    }
  }
  EXPECT_EQ(doc.m_pages.back()->m_lastLine, 39);
  EXPECT_EQ(doc.m_pages.back()->m_deltaEnd, textcore::theDataManager.GetSize(doc.m_attrBlob));
}

TEST_F(LayoutTest, LineTallerThanThePageTakesAPageOfItsOwn) {
  CEFADDoc doc;
  SmallPages(doc);
  // 6 * 0xF5 - 756 = 714 dots, about 30 mm: more than the 40 mm area less one line.
  const std::string tall = Code(0x93, 0xF5) + G("高") + Code(0x92, 0x8A);
  Open(doc, {Hard(G("一")), Hard(tall), Hard(G("二")), Hard(G("三"))});
  doc.m_pageFormat.m_paperHeight = 400;  // text area 200: the tall line alone overflows it
  doc.LayOutAll();
  EXPECT_GT(textcore::DotsToTenthMm(doc.m_lineHeights[1]), 200);
  EXPECT_EQ(Pages(doc), (std::vector<PageSpan>{{0, 0}, {1, 1}, {2, 3}}));
}

TEST_F(LayoutTest, PageBreakCodes) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    std::vector<PageSpan> pages;
  };
  const Case cases[] = {
      {"at the end", {Hard("a"), Hard("b^^")}, {{0, 1}}},
      {"twice in a row", {Hard("a^^"), Hard("^^"), Hard("c")}, {{0, 0}, {1, 1}, {2, 2}}},
      {"masked", {Hard("a" + std::string("\xDE\x29\xDE\x29", 4)), Hard("b")}, {{0, 0}, {1, 1}}},
      {"one line, a break", {Hard("^^")}, {{0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CEFADDoc doc;
    Open(doc, c.lines);
    doc.LayOutAll();
    EXPECT_EQ(Pages(doc), c.pages);
    EXPECT_EQ(doc.IsLayoutComplete(), 1);
    EXPECT_TRUE(doc.m_lineFlags[0] & CEFADDoc::kLinePageBreak || c.pages.size() == 1);
  }
}

TEST_F(LayoutTest, TargetsAndModes) {
  CEFADDoc doc;
  SmallPages(doc);
  Open(doc, std::vector<std::string>(60, Hard("abc")));
  doc.LayOutTo(10, 0);
  EXPECT_EQ(doc.GetLastLaidOutLine(), 10);
  doc.LayOutTo(12, 1);
  const int page = doc.FindPageOfLine(12);
  ASSERT_GE(page, 0);
  EXPECT_EQ(doc.GetLastLaidOutLine(), doc.m_pages[static_cast<std::size_t>(page)]->m_lastLine);
  EXPECT_GT(doc.GetLastLaidOutLine(), 12);
  EXPECT_EQ(doc.IsLayoutComplete(), 0);

  // A layout asked for while another runs does nothing; the lookups then
  // report the missing page instead of reading past the pages.
  document::theLayoutBusy = true;
  EXPECT_EQ(doc.FindPageOfLine(50), -1);
  textcore::LineRenderer* engine = doc.MeasuringEngine();
  ASSERT_NE(engine, nullptr);
  EXPECT_EQ(doc.MeasureLineOnPage(*engine, 50), 0);
  textcore::CarriedAttrState state{};
  EXPECT_EQ(doc.GetLineAttributes(50, 0, state), 0);
  EXPECT_EQ(doc.GetLineAttributes(5, 0, state), 1);
  EXPECT_EQ(doc.EnsurePageLaidOut(20), 0);
  document::theLayoutBusy = false;

  // Background steps lay out one page at a time, and stop for input.
  const int before = doc.GetPageCount();
  platform::SetInputPending(true);
  doc.LayOutSomeMore();
  EXPECT_LE(doc.GetPageCount(), before + 1);
  platform::SetInputPending(false);
  doc.m_busy = 1;
  const int laidOut = doc.GetLastLaidOutLine();
  doc.LayOutSomeMore();
  EXPECT_EQ(doc.GetLastLaidOutLine(), laidOut);
  doc.m_busy = 0;
  int steps = 0;
  while (doc.LayOutSomeMore()) ++steps;
  EXPECT_GT(steps, 1);
  EXPECT_EQ(doc.IsLayoutComplete(), 1);
  EXPECT_EQ(doc.m_pages.back()->m_lastLine, 59);
}

TEST_F(LayoutTest, RunningPageValues) {
  CEFADDoc doc;
  SmallPages(doc);
  std::vector<std::string> lines(30, Hard("x"));
  lines[0] = Hard("^@%<left");
  lines[1] = Hard("^@<(");
  lines[12] = Hard("^@%<second");
  Open(doc, lines);
  doc.LayOutAll();
  ASSERT_GE(doc.FindPageOfLine(12), 1);
  const int page12 = doc.FindPageOfLine(12);
  EXPECT_EQ(doc.m_pages[0]->m_pageValueLines[textcore::kPageHeaderLeft - 1], 0);
  // Marks of earlier pages stay in force until another replaces them.
  EXPECT_EQ(doc.m_pages[static_cast<std::size_t>(page12 - 1)]->m_pageValueLines[textcore::kPageHeaderLeft - 1], 0);
  EXPECT_EQ(doc.m_pages[static_cast<std::size_t>(page12)]->m_pageValueLines[textcore::kPageHeaderLeft - 1], 12);
  EXPECT_EQ(doc.m_pages.back()->m_pageValueLines[textcore::kPageNumberBefore - 1], 1);
}

TEST_F(LayoutTest, LinesBelowTheTextOnTheLastPage) {
  CEFADDoc doc;
  SmallPages(doc);
  Open(doc, {Hard("a"), Hard("b")});
  const int end = doc.GetPageEndLine(0);
  doc.LayOutAll();
  const int pitch = doc.m_lineHeights[1] + static_cast<std::int16_t>(doc.m_lineSpacings[1]);
  const int room = doc.GetPageEndLine(0);
  EXPECT_GT(room, 1);
  EXPECT_LE(textcore::DotsToTenthMm(room * pitch + doc.m_lineHeights[1]), 400);
  EXPECT_GT(textcore::DotsToTenthMm((room + 1) * pitch + doc.m_lineHeights[1]), 400);
  (void)end;
  textcore::LineRenderer* engine = doc.MeasuringEngine();
  ASSERT_NE(engine, nullptr);
  int page = -1, position = -1;
  ASSERT_EQ(doc.MeasureLineOnPage(*engine, room, &page, &position), 1);
  EXPECT_EQ(page, 0);
  EXPECT_EQ(position, room * pitch);
  EXPECT_EQ(doc.CellIndexAtOffset(*engine, 5), 5);
  EXPECT_EQ(doc.MeasureLineOnPage(*engine, room + 1), 0);
  EXPECT_EQ(doc.ByteOffsetToLayoutColumn(room + 1, 0), -1);
}

TEST_F(LayoutTest, CellsAndDisplayColumnsOfALine) {
  CEFADDoc doc;
  Open(doc, {Hard("a" + G("中文") + "b")});
  textcore::LineRenderer* engine = doc.MeasuringEngine();
  ASSERT_NE(engine, nullptr);
  ASSERT_EQ(doc.MeasureLineOnPage(*engine, 0), 1);
  // Offsets: a 0, 中 1-2, 文 3-4, b 5; past the end one cell a byte.
  const int cells[][2] = {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}, {5, 3}, {6, 4}, {8, 6}};
  for (const auto& c : cells) EXPECT_EQ(doc.CellIndexAtOffset(*engine, c[0]), c[1]) << c[0];
  EXPECT_EQ(doc.ByteOffsetToLayoutColumn(0, 3), 3);
  EXPECT_EQ(doc.ByteOffsetToLayoutColumn(0, 5), 5);
}

// ---------------------------------------------------------------------------
// Incremental layout against a fresh one

// Lines as documents hold them: Chinese and Western text, size, font and
// colour codes, table rows, soft-wrapped paragraphs, page breaks and
// running page values.
std::string RandomLine(std::mt19937& rng) {
  static const std::vector<std::string> pieces = {G("中文字符"),
                                                  "abc ",
                                                  G("，"),
                                                  Code(0x92, 0x85),
                                                  Code(0x92, 0x8A),
                                                  Code(0x93, 0xC0),
                                                  Code(0x9B, 0x8A),
                                                  "^#FC((200,0,0))",
                                                  "^#-FC()",
                                                  G("┃表格┃"),
                                                  "   ",
                                                  Code(0x94, 0x93),
                                                  Code(0x94, 0x9A),
                                                  "^^",
                                                  "^@<-"};
  std::uniform_int_distribution<int> count(0, 6), piece(0, static_cast<int>(pieces.size()) - 1), end(0, 2);
  std::string line(1, end(rng) == 0 ? '\x0A' : '\x0D');
  const int n = count(rng);
  for (int i = 0; i < n; ++i) {
    const std::string& p = pieces[static_cast<std::size_t>(piece(rng))];
    if ((p == "^^" || p == "^@<-") && std::uniform_int_distribution<int>(0, 5)(rng) != 0) continue;
    line += p;
  }
  return line;
}

void ExpectSameLayout(const CEFADDoc& a, const CEFADDoc& b) {
  ASSERT_EQ(a.GetLastLaidOutLine(), b.GetLastLaidOutLine());
  for (int j = 0; j <= a.GetLastLaidOutLine(); ++j) {
    ASSERT_EQ(a.m_lineWidths[j], b.m_lineWidths[j]) << "line " << j;
    ASSERT_EQ(a.m_lineHeights[j], b.m_lineHeights[j]) << "line " << j;
    ASSERT_EQ(a.m_lineSpacings[j], b.m_lineSpacings[j]) << "line " << j;
    ASSERT_EQ(a.m_lineFlags[j], b.m_lineFlags[j]) << "line " << j;
  }
  const auto blobA = textcore::theDataManager.GetBytes(a.m_attrBlob);
  const auto blobB = textcore::theDataManager.GetBytes(b.m_attrBlob);
  ASSERT_EQ(std::vector<std::uint8_t>(blobA.begin(), blobA.end()),
            std::vector<std::uint8_t>(blobB.begin(), blobB.end()));
  ASSERT_EQ(a.m_pages.size(), b.m_pages.size());
  for (std::size_t p = 0; p < a.m_pages.size(); ++p) {
    const textcore::PageRecord& x = *a.m_pages[p];
    const textcore::PageRecord& y = *b.m_pages[p];
    SCOPED_TRACE("page " + std::to_string(p));
    EXPECT_EQ(x.m_firstLine, y.m_firstLine);
    EXPECT_EQ(x.m_lastLine, y.m_lastLine);
    EXPECT_EQ(x.m_deltaStart, y.m_deltaStart);
    EXPECT_EQ(x.m_deltaEnd, y.m_deltaEnd);
    EXPECT_EQ(x.m_pageValues, y.m_pageValues);
    EXPECT_EQ(x.m_pageValueLines, y.m_pageValueLines);
    ASSERT_TRUE(x.m_startState && y.m_startState);
    EXPECT_EQ(*x.m_startState, *y.m_startState);
  }
}

std::vector<textcore::CarriedAttrState> StatesFromTheStart(CEFADDoc& doc);

// Every page starts in the state the lines before it leave, as measuring
// the text from its start finds it: the state a page printed or shown on
// its own begins with.
void ExpectPagesStartAsTheLinesBeforeThemLeave(CEFADDoc& doc) {
  const std::vector<textcore::CarriedAttrState> states = StatesFromTheStart(doc);
  for (int p = 0; p < doc.GetPageCount(); ++p) {
    const textcore::PageRecord& page = *doc.m_pages[static_cast<std::size_t>(p)];
    ASSERT_TRUE(page.m_startState) << "page " << p;
    ASSERT_LT(page.m_firstLine, static_cast<int>(states.size())) << "page " << p;
    EXPECT_EQ(*page.m_startState, states[static_cast<std::size_t>(page.m_firstLine)])
        << "page " << p << " from line " << page.m_firstLine;
  }
}

void LayoutTest::ExpectLaidOutAsAFreshDocument(const CEFADDoc& doc) {
  CEFADDoc fresh;
  SmallPages(fresh);
  Open(fresh, Lines(doc));
  fresh.LayOutAll();
  ExpectSameLayout(doc, fresh);
  ExpectPagesStartAsTheLinesBeforeThemLeave(fresh);
}

TEST_F(LayoutTest, EditedLayoutEqualsAFreshLayout) {
  std::mt19937 rng(20261213);
  CEFADDoc doc;
  SmallPages(doc);
  std::vector<std::string> lines;
  for (int i = 0; i < 80; ++i) lines.push_back(RandomLine(rng));
  Open(doc, lines);
  doc.LayOutAll();

  auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
  for (int edit = 0; edit < 1000; ++edit) {
    textcore::LineStore& store = doc.m_lines;
    const int line = pick(store.GetSize());
    switch (pick(6)) {
      case 0: {  // typing in place
        std::string s(store.GetAt(line));
        const std::string text = pick(2) ? "x" : G("字");
        s.insert(s.size(), text);
        store.SetAt(line, s);
        break;
      }
      case 1: {  // deleting the last character in place
        std::string s(store.GetAt(line));
        if (s.size() > 1)
          s.resize(s.size() - 1 - (s.size() > 2 && static_cast<unsigned char>(s[s.size() - 2]) >= 0x80));
        store.SetAt(line, s);
        break;
      }
      case 2: store.SetAt(line, RandomLine(rng)); break;
      case 3: store.InsertAt(line, RandomLine(rng)); break;
      case 4:
        if (store.GetSize() > 2) store.RemoveAt(line);
        break;
      default: {  // a paragraph joined or split
        std::string s(store.GetAt(line));
        s[0] = s[0] == '\x0A' ? '\x0D' : '\x0A';
        store.SetAt(line, s);
        break;
      }
    }
    doc.RelayoutChangedLines();
    // Whatever the page window asks for next: a line's page, a step in the
    // background, or nothing.
    switch (pick(3)) {
      case 0: doc.LayOutTo(pick(store.GetSize()), pick(2)); break;
      case 1: doc.LayOutSomeMore(); break;
      default: break;
    }
  }
  doc.LayOutAll();

  ExpectLaidOutAsAFreshDocument(doc);
}

// Pages closed at "^^" one after another, the middle one changing the
// character size: each page starts in the size the lines before it leave,
// not in the one its own break line leaves for the next page, however the
// layout went (whole, a page or a line at a time, in background steps); and
// so after lines like these are inserted and deleted, undone and redone.
TEST_F(LayoutTest, PagesClosedAtBreaksStartInTheStateTheLinesBeforeThemLeave) {
  const std::string large = Code(0x93, 0xC0);  // characters 396 dots high
  const std::string usual = Code(0x92, 0x8A);  // back to 88
  // clang-format off
  const std::vector<std::string> lines = {
      Hard("abc"), Hard("abc^^"),                         // page 1
      Hard("abc"), Hard(large + "abc"), Hard("abc^^"),    // page 2: 88, then large
      Hard("abc"), Hard(usual + "abc^^"),                 // page 3: large, then 88
      Hard("abc"), Hard("abc")};                          // page 4
  // clang-format on
  struct Way {
    const char* name;
    void (*layOut)(CEFADDoc&);
  };
  const Way ways[] = {
      {"whole", [](CEFADDoc& doc) { doc.LayOutAll(); }},
      {"a page at a time",
       [](CEFADDoc& doc) {
         for (int page = 0; doc.EnsurePageLaidOut(page); ++page) {}
       }},
      {"a line at a time",
       [](CEFADDoc& doc) {
         for (int line = 0; line <= doc.m_lines.GetUpperBound(); ++line) doc.LayOutTo(line, 0);
       }},
      {"in background steps",
       [](CEFADDoc& doc) {
         for (int guard = 0; guard < 100 && doc.LayOutSomeMore(); ++guard) {}
       }},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    CEFADDoc doc;
    SmallPages(doc);
    Open(doc, lines);
    way.layOut(doc);
    ASSERT_TRUE(doc.IsLayoutComplete());
    ASSERT_EQ(Pages(doc), (std::vector<PageSpan>{{0, 1}, {2, 4}, {5, 6}, {7, 8}}));
    const int heights[] = {88, 88, 396, 88};
    for (int p = 0; p < 4; ++p) {
      textcore::CharAttributes start;
      start.LoadCarried(*doc.m_pages[static_cast<std::size_t>(p)]->m_startState);
      EXPECT_EQ(start.m_height, heights[p]) << "page " << p;
    }
    ExpectPagesStartAsTheLinesBeforeThemLeave(doc);
  }

  // Edits through the line primitives, recorded for undo.
  CEFADDoc doc;
  SmallPages(doc);
  Open(doc, lines);
  doc.LayOutAll();
  auto recorded = [&doc](auto&& command) {
    doc.BeginUndoRecord(0, 0);
    command();
    doc.EndUndoRecord(0, 0);
  };
  std::int32_t caretLine = 0, caretColumn = 0;
  struct Step {
    const char* name;
    std::function<void()> edit;
  };
  const Step steps[] = {
      {"a break line that changes the size inserted",
       [&] {
         recorded([&] {
           doc.InsertLine(6);
           doc.InsertText(6, 0, Code(0x92, 0x85) + "abc^^");
         });
       }},
      {"the size line of page 2 deleted", [&] { recorded([&] { doc.DeleteLine(3, 0); }); }},
      {"a plain line inserted at a page's top", [&] { recorded([&] { doc.InsertLine(2); }); }},
      {"undo", [&] { doc.Undo(caretLine, caretColumn); }},
      {"undo", [&] { doc.Undo(caretLine, caretColumn); }},
      {"undo", [&] { doc.Undo(caretLine, caretColumn); }},
      {"redo", [&] { doc.Redo(caretLine, caretColumn); }},
      {"redo", [&] { doc.Redo(caretLine, caretColumn); }},
      {"redo", [&] { doc.Redo(caretLine, caretColumn); }},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.edit();
    doc.RelayoutChangedLines();
    doc.LayOutAll();
    ExpectPagesStartAsTheLinesBeforeThemLeave(doc);
    ExpectLaidOutAsAFreshDocument(doc);
  }
  EXPECT_EQ(doc.m_lines.GetSize(), static_cast<int>(lines.size()) + 1) << "all three edits redone";
}

// A page shares the copy of the start state of the page before exactly
// when both start in the same state: plain lines (every page as the
// first), lines that change sizes and colours now and then, and lines that
// change them on every page; after edits too. (That the states themselves
// are the layout's, however it was carried on, is checked against fresh
// layouts above.)
TEST_F(LayoutTest, PagesShareTheirStartStateOnlyWhenItIsTheSame) {
  struct Case {
    const char* name;
    int codeEvery;  // a line with codes every so many lines; 0 none
  };
  const Case cases[] = {{"plain lines", 0}, {"codes now and then", 23}, {"codes on every page", 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::mt19937 rng(9090);
    CEFADDoc doc;
    SmallPages(doc);
    std::vector<std::string> lines;
    for (int i = 0; i < 200; ++i)
      lines.push_back(c.codeEvery && i % c.codeEvery == 0 ? RandomLine(rng) : Hard(G("中文字符") + "abc"));
    Open(doc, lines);
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(round == 0 ? "first layout" : "after edits");
      doc.LayOutAll();
      ASSERT_GT(doc.GetPageCount(), 10);
      int shared = 0;
      for (int p = 0; p < doc.GetPageCount(); ++p) {
        const textcore::PageRecord& page = *doc.m_pages[static_cast<std::size_t>(p)];
        ASSERT_TRUE(page.m_startState);
        if (p > 0) {
          const textcore::PageRecord& before = *doc.m_pages[static_cast<std::size_t>(p - 1)];
          const bool same = *page.m_startState == *before.m_startState;
          EXPECT_EQ(page.m_startState.SharesWith(before.m_startState), same) << "page " << p;
          shared += same ? 1 : 0;
        }
      }
      if (c.codeEvery == 0 && round == 0) {
        EXPECT_EQ(shared, doc.GetPageCount() - 1);
      }
      if (c.codeEvery == 2) {
        EXPECT_LT(shared, doc.GetPageCount() - 1);
      }
      // Lines changed in the middle: the pages after them are made again.
      doc.m_lines.SetAt(100, RandomLine(rng));
      doc.m_lines.InsertAt(50, RandomLine(rng));
      doc.RelayoutChangedLines();
    }
  }
}

// A line's end turned from soft to hard in place: the line after it now
// starts a paragraph of its own, and its layout cannot be kept.
TEST_F(LayoutTest, LineEndTurnedHardMakesTheNextLineAParagraphStart) {
  CEFADDoc doc;
  SmallPages(doc);
  std::vector<std::string> lines(30, "\x0D" + G("中文") + " a b c");
  Open(doc, lines);
  doc.LayOutAll();
  ASSERT_EQ(doc.IsLaidOutParagraphStart(11), 0);
  doc.m_lines.SetAt(10, Hard(G("中文") + " a b c"));
  doc.RelayoutChangedLines();
  doc.LayOutAll();
  EXPECT_EQ(doc.IsLaidOutParagraphStart(11), 1);
  ExpectLaidOutAsAFreshDocument(doc);
}

// A long soft-wrapped paragraph: its lines are laid out to the width of its
// first line however far below it they lie, also after edits that move the
// paragraph starts above and below the edited line.
TEST_F(LayoutTest, WrapWidthHoldsFarBelowTheParagraphStartAfterEdits) {
  CEFADDoc doc;
  SmallPages(doc);
  auto soft = [](const std::string& text) { return "\x0D" + text; };
  std::vector<std::string> lines;
  // A wide justified first line: the short lines below are stretched to it.
  std::string first = Code(0x88, 0xFC);
  for (int i = 0; i < 24; ++i) first += G("段");
  lines.push_back(soft(first));
  for (int i = 1; i < 300; ++i) lines.push_back(soft(i % 3 ? G("中文") + " a b c" : "word word word"));
  Open(doc, lines);
  doc.LayOutAll();
  struct Edit {
    const char* what;
    int line;
    std::string text;
    bool insert;
  };
  const Edit edits[] = {
      {"typing far below the start", 250, soft(G("中文") + " a b cd"), false},
      {"typing nearer the start", 40, soft("word word wordx"), false},
      {"a hard return starts a new paragraph", 100, Hard("end of the first"), false},
      {"typing below the new start", 250, soft(G("中文") + " a b cde"), false},
      {"typing between the starts", 60, soft("word wordy"), false},
      {"a line inserted above", 20, Hard(G("插入")), true},
      {"typing below both", 280, soft("word"), false},
  };
  for (const Edit& e : edits) {
    SCOPED_TRACE(e.what);
    if (e.insert) doc.m_lines.InsertAt(e.line, e.text);
    else doc.m_lines.SetAt(e.line, e.text);
    doc.RelayoutChangedLines();
    doc.LayOutAll();
    ExpectLaidOutAsAFreshDocument(doc);
  }
}

// Lines on a banner 4 m wide, wider than 16 bits of dots: each laid-out
// width is the width the line measures (the lines below a paragraph's
// start with its wrap width), and after edits the layout is that of a
// fresh document.
TEST_F(LayoutTest, LinesWiderThanSixteenBitsOfDotsKeepTheirWidths) {
  auto banner = [](CEFADDoc& doc) {
    SmallPages(doc);
    doc.m_pageFormat.m_paperWidth = 40000;
  };
  auto soft = [](const std::string& text) { return "\x0D" + text; };
  std::string wide;
  for (int i = 0; i < 1000; ++i) wide += G("段");
  std::vector<std::string> lines = {soft(wide)};
  for (int i = 1; i < 12; ++i) lines.push_back(soft(i % 2 ? G("中文") + " a b c" : "word word word"));
  lines.push_back(Hard(wide));
  lines.push_back(Hard("short"));
  CEFADDoc doc;
  banner(doc);
  Open(doc, lines);
  doc.LayOutAll();
  textcore::LineRenderer* engine = doc.MeasuringEngine();
  ASSERT_NE(engine, nullptr);
  auto measured = [&](int line) {
    EXPECT_EQ(doc.MeasureLineOnPage(*engine, line), 1) << line;
    return static_cast<std::uint32_t>(engine->LineWidth());
  };
  ASSERT_GT(measured(0), 0xFFFFu);
  ASSERT_GT(measured(12), 0xFFFFu);
  for (int j = 0; j <= doc.GetLastLaidOutLine(); ++j) EXPECT_EQ(doc.m_lineWidths[j], measured(j)) << j;
  for (int line : {3, 12, 0}) {
    SCOPED_TRACE(line);
    std::string s(doc.m_lines.GetAt(line));
    s += G("段");
    doc.m_lines.SetAt(line, s);
    doc.RelayoutChangedLines();
    doc.LayOutAll();
    CEFADDoc fresh;
    banner(fresh);
    Open(fresh, Lines(doc));
    fresh.LayOutAll();
    ExpectSameLayout(doc, fresh);
  }
}

TEST_F(LayoutTest, SmallChangeInPlaceKeepsTheLayout) {
  CEFADDoc doc;
  SmallPages(doc);
  std::vector<std::string> lines(40, Hard(G("中文") + "abc"));
  lines[5] = Hard(Code(0x92, 0x85) + "big");
  Open(doc, lines);
  doc.LayOutAll();
  const auto pagesBefore = Pages(doc);
  const int deltaEnd = doc.m_pages[1]->m_deltaEnd;

  // Typing a character: same height, same state after the line.
  doc.m_lines.SetAt(20, Hard(G("中文") + "abcd"));
  EXPECT_EQ(doc.RelayoutChangedLines(), 20);
  EXPECT_EQ(doc.IsLayoutComplete(), 1);
  EXPECT_EQ(Pages(doc), pagesBefore);

  // A code whose change carries over: the state after the line differs,
  // the layout is dropped from the page before the change.
  doc.m_lines.SetAt(5, Hard(Code(0x92, 0x85) + "big^#FC((200,0,0))"));
  doc.RelayoutChangedLines();
  EXPECT_LT(doc.GetLastLaidOutLine(), 5);
  doc.LayOutAll();
  EXPECT_EQ(Pages(doc), pagesBefore);
  EXPECT_GT(doc.m_pages[1]->m_deltaEnd, deltaEnd);
}

TEST_F(LayoutTest, LineThatShrinksMovesBackToThePageBefore) {
  CEFADDoc doc;
  SmallPages(doc);
  std::vector<std::string> lines(12, Hard("abc"));
  const std::string tall = Hard(Code(0x93, 0xC0) + "tall" + Code(0x92, 0x8A));
  Open(doc, lines);
  doc.LayOutAll();
  const int perPage = doc.m_pages[0]->m_lastLine + 1;
  // A tall line in the last place of page 0 goes to page 1 ...
  doc.m_lines.SetAt(perPage - 1, tall);
  doc.RelayoutChangedLines();
  doc.LayOutAll();
  ASSERT_EQ(doc.m_pages[0]->m_lastLine, perPage - 2);
  // ... and back when it becomes short again, though it starts page 1 now.
  for (const bool structural : {false, true}) {
    SCOPED_TRACE(structural ? "replaced" : "changed in place");
    doc.m_lines.SetAt(perPage - 1, tall);
    doc.RelayoutChangedLines();
    doc.LayOutAll();
    if (structural) {
      doc.m_lines.RemoveAt(perPage - 1);
      doc.m_lines.InsertAt(perPage - 1, Hard("abc"));
    } else {
      doc.m_lines.SetAt(perPage - 1, Hard("abc"));
    }
    doc.RelayoutChangedLines();
    doc.LayOutAll();
    EXPECT_EQ(doc.m_pages[0]->m_lastLine, perPage - 1);
  }
}

// ---------------------------------------------------------------------------
// Attributes at a place

// The attribute state at the start of every line, measured from the start
// of the text with an engine of its own.
std::vector<textcore::CarriedAttrState> StatesFromTheStart(CEFADDoc& doc) {
  QImage image(8, 8, QImage::Format_RGB32);
  platform::QtImageDeviceContext dc(image, 96);
  textcore::SetTenthMmMapping(dc);
  textcore::LineRenderer engine(dc, dc);
  textcore::CarriedAttrState state{};
  textcore::CharAttributes::InitCarried(state);
  doc.SetDefaultCharSizeInState(state);
  std::vector<textcore::CarriedAttrState> states;
  for (int j = 0; j < doc.m_lines.GetSize(); ++j) {
    states.push_back(state);
    textcore::LineDescriptor d;
    d.m_document = &doc;
    d.m_line = j;
    d.m_textWidth = 4000;
    d.m_attrState = &state;
    d.m_text = doc.m_lines.GetAt(j);
    engine.SetLine(d, 1);
    engine.CarryAttrState();
  }
  states.push_back(state);
  return states;
}

TEST_F(LayoutTest, AttributesAtRandomPlacesAgreeWithMeasuringFromTheStart) {
  std::mt19937 rng(7);
  CEFADDoc doc;
  SmallPages(doc);
  std::vector<std::string> lines;
  for (int i = 0; i < 60; ++i) lines.push_back(RandomLine(rng));
  Open(doc, lines);
  const std::vector<textcore::CarriedAttrState> states = StatesFromTheStart(doc);

  QImage image(8, 8, QImage::Format_RGB32);
  platform::QtImageDeviceContext dc(image, 96);
  textcore::SetTenthMmMapping(dc);
  textcore::LineRenderer engine(dc, dc);
  for (int trial = 0; trial < 150; ++trial) {
    const int line = std::uniform_int_distribution<int>(0, doc.m_lines.GetUpperBound())(rng);
    const int length = static_cast<int>(doc.m_lines.Text(line).size());
    const int column = std::uniform_int_distribution<int>(0, length + 1)(rng);
    const int side = trial % 2 ? 1 : -1;
    SCOPED_TRACE("line " + std::to_string(line) + " column " + std::to_string(column) + " side " +
                 std::to_string(side));

    textcore::CarriedAttrState lineStart{};
    ASSERT_EQ(doc.GetLineAttributes(line, 0, lineStart), 1);
    EXPECT_EQ(lineStart, states[static_cast<std::size_t>(line)]);

    textcore::EffectFlags effects = 0xFFFFFFFF;
    textcore::CharAttributes attrs;
    int at = -1;
    ASSERT_EQ(doc.GetAttributesAt(line, column, side, effects, attrs, at), 1);

    // Expected: the line measured from its start state, the changes before
    // the cell on the asked side applied.
    textcore::CarriedAttrState state = states[static_cast<std::size_t>(line)];
    textcore::LineDescriptor d;
    d.m_document = &doc;
    d.m_line = line;
    d.m_textWidth = 4000;
    d.m_attrState = &state;
    d.m_text = doc.m_lines.GetAt(line);
    engine.SetLine(d, 1);
    int expectedAt = side == 1 ? length : 0;
    textcore::EffectFlags expectedEffects = 0;
    for (const textcore::LineCell& cell : engine.Cells()) {
      const bool lead = static_cast<unsigned char>(engine.Text()[cell.column]) >= 0x80;
      if (side == -1 && cell.column < column) {
        expectedAt = cell.column + (lead ? 2 : 1);
        expectedEffects = cell.effects & 0x0FFFFFFF;
      }
      if (side == 1 && cell.column >= column) {
        expectedAt = cell.column;
        expectedEffects = cell.effects & 0x0FFFFFFF;
        break;
      }
    }
    textcore::CharAttributes expected;
    expected.LoadCarried(states[static_cast<std::size_t>(line)]);
    expected.m_topAlign = expected.m_script = 0;
    expected.m_raise = 0;
    for (const textcore::ColumnAttributeChange& change : engine.ColumnChanges())
      if (change.m_column < expectedAt) change.ApplyTo(expected);
    EXPECT_EQ(at, expectedAt);
    EXPECT_EQ(effects, expectedEffects);
    EXPECT_EQ(attrs, expected);

    // The state at a line position inside the line is the carried part.
    textcore::CarriedAttrState inside{};
    ASSERT_EQ(doc.GetLineAttributes(line, expectedAt + 1, inside), 1);
    EXPECT_EQ(inside, expected.Carried());
  }
  // Past the last line: the state after the text.
  textcore::CarriedAttrState after{};
  ASSERT_EQ(doc.GetLineAttributes(doc.m_lines.GetSize() + 3, 7, after), 1);
  EXPECT_EQ(after, states.back());
}

TEST_F(LayoutTest, AttributesBeforeAndAfterACode) {
  CEFADDoc doc;
  // "ab", a size code (2 bytes at column 2), "cd".
  Open(doc, {Hard("ab" + Code(0x92, 0x85) + "cd")});
  textcore::EffectFlags effects = 0;
  textcore::CharAttributes attrs;
  int at = 0;
  // Before the code, and on side -1 of the "c" behind it: the code stands
  // between, so side -1 of column 4 is the state just past "b".
  ASSERT_EQ(doc.GetAttributesAt(0, 2, 1, effects, attrs, at), 1);
  EXPECT_EQ(at, 4);
  EXPECT_EQ(attrs.m_height, 150);
  ASSERT_EQ(doc.GetAttributesAt(0, 4, -1, effects, attrs, at), 1);
  EXPECT_EQ(at, 2);
  EXPECT_EQ(attrs.m_height, 88);
  ASSERT_EQ(doc.GetAttributesAt(0, 0, -1, effects, attrs, at), 1);
  EXPECT_EQ(at, 0);
  EXPECT_EQ(effects, 0u);
  EXPECT_EQ(doc.GetAttributesAt(0, 0, 0, effects, attrs, at), 0);
  EXPECT_EQ(doc.GetAttributesAt(1, 0, 1, effects, attrs, at), 0);
  EXPECT_EQ(doc.GetAttributesAt(0, -1, 1, effects, attrs, at), 0);
}

}  // namespace

}  // namespace layout_cases
