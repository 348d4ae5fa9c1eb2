// Page text on an output device: headers, footers, page numbers and binding
// line by printed number, the page's lines clipped to their rectangle, the
// inline items of the lines, the lines of a text box, and one inline item of
// each kind, all drawn into a recording device context.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "document/doc_test_support.h"
#include "document/efad_doc.h"
#include "document/print/page_output.h"
#include "pageobjects/text_box.h"
#include "platform/cp936.h"
#include "platform/metafile.h"
#include "tests/support/qt_app.h"
#include "textcore/output_target.h"
#include "textcore/units.h"

// This file's helpers and cases in a namespace of their own: the test
// program compiles its files a few together.
namespace page_output_cases {

namespace {

using document::CEFADDoc;
using platform::MetaOp;
using platform::MetaRecord;
using platform::Rect;

// Puts a line feed byte in front of the text. The cases build the lines they hand to a document or
// box through this, so the byte belongs to the stored line, while searches in the drawn text leave
// it out.
std::string Hard(const std::string& text) { return "\x0A" + text; }

// A recorder in 0.1 mm, as the sheet renderer's callers prepare theirs.
struct Recorder : platform::RecordingDeviceContext {
  // The mapping is set at construction, before anything can be drawn, so the cases can compare
  // recorded points and rectangles directly with page rectangles.
  Recorder() : platform::RecordingDeviceContext(600, 6000, 6000) { textcore::SetTenthMmMapping(*this); }
  // Returns pointers into records in drawing order. Take them after the drawing is finished and
  // while the recorder lives, since further records may move the ones pointed to.
  std::vector<const MetaRecord*> Of(MetaOp op) const {
    std::vector<const MetaRecord*> out;
    for (const MetaRecord& r : records)
      if (r.op == op) out.push_back(&r);
    return out;
  }
  // The texts drawn, joined per text record.
  std::string Texts() const {
    std::string all;
    for (const MetaRecord* r : Of(MetaOp::kTextOut)) all += r->text;
    return all;
  }
  // The text record where `text` begins in the texts drawn (the engine
  // draws a character or a run at a time), or none.
  const MetaRecord* TextRecord(const std::string& text) const {
    const std::vector<const MetaRecord*> texts = Of(MetaOp::kTextOut);
    // The search runs over the joined text, so a word split over several records is still found.
    // Only the first match counts, so a searched text should not occur earlier in the drawing.
    const std::size_t at = Texts().find(text);
    if (at == std::string::npos) return nullptr;
    std::size_t offset = 0;
    // Turns the position in the joined text back into a record by adding up lengths. With records
    // "al", "be", "ta", the text "beta" is found at 2. The first record covers 0 to 1 and is
    // passed, and the second covers 2 to 3 and is returned.
    for (const MetaRecord* r : texts) {
      if (at < offset + r->text.size()) return r;
      offset += r->text.size();
    }
    // Only an empty search text gets here, and only when no characters were drawn; other texts
    // that were found lie inside some record.
    return nullptr;
  }
};

class PageOutputTest : public doctest::DocFixture {
 protected:
  PageOutputTest() { efadtest::EnsureQtApp(); }

  // Pages of 2100 x 900 with margins of 100 (text area 1900 x 700); header
  // and footer bands 60 high, 20 from the paper's edges.
  static void Open(CEFADDoc& doc, const std::vector<std::string>& lines) {
    // The text area starts at y 100 and ends at 800. The header band runs from 20 to 80, which
    // leaves 20 free above the text, so a y above or below the text rectangle tells the bands from
    // the body.
    document::PageFormat& f = doc.m_pageFormat;
    f.m_paperWidth = 2100;
    f.m_paperHeight = 900;
    f.m_leftMargin = f.m_topMargin = f.m_rightMargin = f.m_bottomMargin = 100;
    f.m_bindingWidth = 0;
    f.m_folding = 0;
    f.m_headerDistance = f.m_footerDistance = 20;
    f.m_headerHeight = f.m_footerHeight = 60;
    SetLines(doc, lines);
    doc.m_busy = 0;
    // Comes last so that the layout works from the format and lines set above. Cases that change
    // the page number position, the binding or the print flags afterwards do so without a new
    // layout.
    doc.LayOutAll();
  }
  // The origin repeats the margins of 100 set in Open, while the size comes from the document.
  // With Open's format this gives 100, 100, 2000, 800. A change of the margins there must be made
  // here too.
  static Rect TextRect(const CEFADDoc& doc) {
    const platform::Size s = doc.GetTextAreaSize();
    return Rect{100, 100, 100 + s.cx, 100 + s.cy};
  }
};

// The lines of a two-page document: headers for odd and even printed
// numbers, a page break, some body text on each page.
std::vector<std::string> TwoPages() {
  // The ^^ at the end of "more" ends the first page, so page index 0 holds the first two body
  // lines and index 1 the last two. The cases rely on "first", "second" and "last" each occurring
  // on one page only.
  return {Hard("^@%>OddHead"), Hard("^@%<EvenHead"),     Hard("first page body"),
          Hard("more^^"),      Hard("second page body"), Hard("last line")};
}

TEST_F(PageOutputTest, PageTextPaintsOnlyItsOwnLinesAndEmptiesTheAnchoredList) {
  CEFADDoc doc;
  Open(doc, TwoPages());
  ASSERT_EQ(doc.GetPageCount(), 2);
  // Filled beforehand so that the check below shows the drawing emptied the list, not that it was
  // empty all along.
  doc.m_anchoredPrintQueue = {1, 2, 3, 4, 5};
  Recorder dc;
  const Rect before = dc.GetClipBox();
  // Page index 1 is drawn with printed number 2. The two are separate arguments: the index picks
  // the lines, the number picks the header and is what gets printed.
  document::DrawPageTextForPrint(doc, 1, dc, TextRect(doc), Rect{0, 0, 2100, 900}, 2, 0, 1000, 1000);
  const std::string texts = dc.Texts();
  EXPECT_NE(texts.find("second"), std::string::npos);
  EXPECT_NE(texts.find("last"), std::string::npos);
  EXPECT_EQ(texts.find("first"), std::string::npos);
  EXPECT_TRUE(doc.m_anchoredPrintQueue.empty());
  EXPECT_EQ(dc.GetClipBox(), before) << "the clip is the same before and after";

  // Lines are clipped to the text rectangle widened by 12 above and below.
  const auto clips = dc.Of(MetaOp::kIntersectClipRect);
  // For a text rectangle of 100, 100, 2000, 800 the expected clip is 100, 88, 2000, 812. Any one
  // of the recorded clips may match, because the order and number of the others do not matter
  // here.
  const Rect r = TextRect(doc);
  EXPECT_TRUE(std::any_of(clips.begin(), clips.end(), [&](const MetaRecord* c) {
    return c->rect == Rect{r.left, r.top - 12, r.right, r.bottom + 12};
  }));
}

TEST_F(PageOutputTest, PageBeyondTheLaidOutTextLaysTheDocumentOutOrDrawsNothing) {
  CEFADDoc doc;
  Open(doc, TwoPages());
  // Drops the layout made by Open, so the document reports one page and index 1 lies beyond it.
  // The draw call then has to lay the text out itself, which the page count of 2 afterwards shows.
  doc.ResetLayout();
  ASSERT_EQ(doc.GetPageCount(), 1);
  Recorder dc;
  document::DrawPageTextForPrint(doc, 1, dc, TextRect(doc), Rect{0, 0, 2100, 900}, 2, 0, 1000, 1000);
  EXPECT_EQ(doc.GetPageCount(), 2);
  EXPECT_NE(dc.Texts().find("second"), std::string::npos);

  // Index 7 stays out of range even after a full layout. No text at all may appear, and that
  // includes the header that printed number 8 would otherwise bring.
  Recorder none;
  document::DrawPageTextForPrint(doc, 7, none, TextRect(doc), Rect{0, 0, 2100, 900}, 8, 0, 1000, 1000);
  EXPECT_TRUE(none.Of(MetaOp::kTextOut).empty());
}

struct NumberCase {
  const char* name;
  // As the table below uses it: 0 none, 1 top left, 2 top centre, 5 bottom centre, 6 bottom right,
  // 7 top outside and 8 bottom outside. Outside means right for odd printed numbers and left for
  // even ones.
  int position;
  std::uint32_t printFlags;
  int number;
  bool withHeader;
  // Where the number shows: 0 none, 1 the header band, 2 the footer band;
  // and its side: -1 left, 0 centre, 1 right.
  int band;
  int side;
};

// Adds the table row to the page fixture, so each row runs with a fresh fixture and its own
// document.
class PageNumberTest : public PageOutputTest, public ::testing::WithParamInterface<NumberCase> {};

TEST_P(PageNumberTest, NumberGoesWhereThePositionAndTheHeaderSay) {
  const NumberCase& c = GetParam();
  CEFADDoc doc;
  std::vector<std::string> lines = {Hard("body")};
  // Both headers go in, one for odd and one for even numbers, so the case can also check that the
  // other one stays away.
  if (c.withHeader) lines.insert(lines.begin(), {Hard("^@%>HeadOdd"), Hard("^@%<HeadEven")});
  Open(doc, lines);
  doc.m_pageFormat.m_pageNumberPosition = c.position;
  doc.m_printInfo.m_flags = c.printFlags;
  Recorder dc;
  const Rect r = TextRect(doc);
  document::DrawPageTextForPrint(doc, 0, dc, r, Rect{0, 0, 2100, 900}, c.number, 0, 1000, 1000);
  // Neither the body nor the headers contain a digit, so the first match in the joined text can
  // only be the page number.
  const std::string digits = std::to_string(c.number);
  const MetaRecord* number = dc.TextRecord(digits);
  // Returns early because the checks that follow read the number's record, which must not exist
  // here.
  if (c.band == 0) {
    EXPECT_EQ(number, nullptr);
    return;
  }
  ASSERT_NE(number, nullptr) << dc.Texts();
  const int y = number->points.at(0).y;
  if (c.band == 1) EXPECT_LT(y, r.top);
  else EXPECT_GT(y, r.bottom);
  const int x = number->points.at(0).x;
  // The sides are judged by thirds of the text width, not exact places, so font widths do not
  // matter. With a width of 1900 a third is 633: left means x below 733, right means above 1367,
  // and centre lies between.
  const int third = r.Width() / 3;
  if (c.side < 0) {
    EXPECT_LT(x, r.left + third);
  }
  if (c.side == 0) {
    EXPECT_TRUE(x > r.left + third && x < r.right - third) << x;
  }
  if (c.side > 0) {
    EXPECT_GT(x, r.right - third);
  }
  if (c.withHeader) {
    const bool odd = c.number % 2 != 0;
    EXPECT_NE(dc.TextRecord(odd ? "HeadOdd" : "HeadEven"), nullptr);
    EXPECT_EQ(dc.TextRecord(odd ? "HeadEven" : "HeadOdd"), nullptr);
  }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Positions, PageNumberTest,
    ::testing::Values(
        NumberCase{"TopCentreAlone", 2, 0, 3, false, 1, 0},
        NumberCase{"TopCentreGivesWayToAHeader", 2, 0, 3, true, 1, 1},
        NumberCase{"BottomCentre", 5, 0, 4, false, 2, 0},
        NumberCase{"TopLeft", 1, 0, 5, false, 1, -1},
        NumberCase{"BottomRight", 6, 0, 5, false, 2, 1},
        NumberCase{"OutsideTopOdd", 7, 0, 5, false, 1, 1},
        NumberCase{"OutsideTopEven", 7, 0, 6, true, 1, -1},
        NumberCase{"OutsideBottomOdd", 8, 0, 7, false, 2, 1},
        NumberCase{"OutsideBottomEven", 8, 0, 8, false, 2, -1},
        NumberCase{"SwitchedOffByThePrintOptions", 5, 0x20, 4, false, 0, 0},
        NumberCase{"NoPosition", 0, 0, 4, false, 0, 0}),
    [](const ::testing::TestParamInfo<NumberCase>& info) { return std::string(info.param.name); });
// clang-format on

TEST_F(PageOutputTest, NoPrintedNumberMeansNoHeaderFooterOrNumber) {
  CEFADDoc doc;
  Open(doc, {Hard("^@%>Head"), Hard("^@$>Foot"), Hard("body")});
  doc.m_pageFormat.m_pageNumberPosition = 5;
  Recorder dc;
  document::DrawPageTextForPrint(doc, 0, dc, TextRect(doc), Rect{0, 0, 2100, 900}, -1, 0, 1000, 1000);
  EXPECT_EQ(dc.TextRecord("Head"), nullptr);
  EXPECT_EQ(dc.TextRecord("Foot"), nullptr);
  // Searching for "1" would also catch a printed "-1", since the lookup matches anywhere in the
  // drawn text.
  EXPECT_EQ(dc.TextRecord("1"), nullptr);
  EXPECT_NE(dc.TextRecord("body"), nullptr);

  // With a number, a full-width fold lets the header span both columns:
  // right-aligned (position 1) it ends beyond the first column.
  Recorder wide;
  doc.m_pageFormat.m_pageNumberPosition = 1;
  const Rect r = TextRect(doc);
  // The page rectangle is 4200 wide, twice the paper width, and the argument after the printed
  // number is 1 instead of 0. The header must then start to the right of 2000, where the first
  // column ends.
  document::DrawPageTextForPrint(doc, 0, wide, r, Rect{0, 0, 4200, 900}, 1, 1, 1000, 1000);
  const MetaRecord* head = wide.TextRecord("Head");
  ASSERT_NE(head, nullptr);
  EXPECT_GT(head->points.at(0).x, r.right);
}

TEST_F(PageOutputTest, BindingLineIsDottedAndFollowsMirroredMargins) {
  CEFADDoc doc;
  Open(doc, {Hard("body")});
  document::PageFormat& f = doc.m_pageFormat;
  f.m_bindingWidth = 50;
  f.m_mirrorMargins = 1;
  // Bit 0x2 of the print flags switches the binding line on; the last check clears it and expects
  // no line, although the binding width is still 50.
  doc.m_printInfo.m_flags = 0x2;
  const Rect r = TextRect(doc);
  // Draws the page into a fresh recorder and returns the x of the first dotted vertical line, or
  // -1 if there is none. The expected places are 0 and 2100, so -1 cannot be mistaken for one. It
  // captures by reference, so later changes to the flags take effect.
  const auto bindingX = [&](int number) {
    Recorder dc;
    document::DrawPageTextForPrint(doc, 0, dc, r, Rect{0, 0, 2100, 900}, number, 0, 1000, 1000);
    for (const MetaRecord* line : dc.Of(MetaOp::kLineTo))
      if (line->pen.style == platform::PS_DOT && line->points.at(0).x == line->points.at(1).x)
        return line->points.at(0).x;
    return -1;
  };
  EXPECT_EQ(bindingX(1), r.left - f.m_leftMargin);
  // Number 2 is even, so with mirrored margins the line moves to the right side: 2000 plus the
  // left margin of 100 gives 2100. Number 1 gives 100 minus 100, which is 0.
  EXPECT_EQ(bindingX(2), r.right + f.m_leftMargin);
  doc.m_printInfo.m_flags = 0;
  EXPECT_EQ(bindingX(1), -1);
}

TEST_F(PageOutputTest, ItemRectanglesSpanFromTheMiddleOfTheirLine) {
  CEFADDoc doc;
  // A box from the middle of line 0 to the middle of line 1, framed.
  Open(doc, {Hard("^#RT(1,2,1)ab"), Hard("cd"), Hard("ef")});
  Recorder dc;
  const Rect r = TextRect(doc);
  document::DrawPageTextForPrint(doc, 0, dc, r, Rect{0, 0, 2100, 900}, -1, 0, 1000, 1000);
  const auto frames = dc.Of(MetaOp::kRectangle);
  ASSERT_EQ(frames.size(), 1u);
  const int h0 = doc.m_lineHeights[0];
  int y1 = 0;
  textcore::AdvanceLinePosition(y1, h0, static_cast<std::int16_t>(doc.m_lineSpacings[0]));
  // The height is halved in dots and converted afterwards. Halving after the conversion could
  // round differently and miss the exact match.
  EXPECT_EQ(frames[0]->rect.top, r.top + textcore::DotsToTenthMm(h0 / 2));
  EXPECT_EQ(frames[0]->rect.bottom, r.top + textcore::DotsToTenthMm(y1 + doc.m_lineHeights[1] / 2));
  EXPECT_GT(frames[0]->rect.right, frames[0]->rect.left);
}

// ---------------------------------------------------------------------------
// One inline item

template <class Item>
std::unique_ptr<Item> MakeItem() {
  // Only the line index is set here; each case fills in the other fields its drawing depends on.
  // The caller owns the item.
  auto item = std::make_unique<Item>();
  item->m_line = 0;
  return item;
}

TEST_F(PageOutputTest, ShadingLevelsGreyOrHatch) {
  CEFADDoc doc;
  const Rect r{100, 100, 300, 200};
  struct Case {
    int level;
    int grey;  // -1: hatched
    int hatch;
  };
  // The three greys fit 256 - (128 >> level): 128 for level 0, 192 for level 1, and 256 - 4 = 252
  // for level 5. Levels 6 and 7 switch to a hatch brush, so they are checked through the pattern
  // fill instead.
  for (const Case c : {Case{0, 128, 0}, Case{1, 192, 0}, Case{5, 252, 0}, Case{6, -1, platform::HS_FDIAGONAL},
                       Case{7, -1, platform::HS_BDIAGONAL}}) {
    SCOPED_TRACE(c.level);
    auto item = MakeItem<textcore::InlineShadeItem>();
    item->m_shade = c.level;
    Recorder dc;
    document::DrawInlineItem(doc, dc, *item, r, Rect{0, 0, 2000, 2000}, 1000, 1000);
    if (c.grey >= 0) {
      const auto fills = dc.Of(MetaOp::kFillSolidRect);
      ASSERT_EQ(fills.size(), 1u);
      EXPECT_EQ(fills[0]->a, static_cast<int>(platform::RGB(c.grey, c.grey, c.grey)));
      EXPECT_EQ(fills[0]->rect, r);
    } else {
      const auto blts = dc.Of(MetaOp::kPatBlt);
      ASSERT_EQ(blts.size(), 1u);
      EXPECT_EQ(blts[0]->rop, 0xA000C9u);
      EXPECT_EQ(blts[0]->brush.style, platform::BS_HATCHED);
      EXPECT_EQ(blts[0]->brush.hatch, c.hatch);
    }
    EXPECT_TRUE(dc.Of(MetaOp::kRectangle).empty()) << "only an inverted rectangle is outlined";
  }
  // Inverted: filled over its normalised rectangle and outlined.
  auto item = MakeItem<textcore::InlineShadeItem>();
  Recorder dc;
  // Left and right as well as top and bottom are swapped, so the normalised rectangle equals r.
  document::DrawInlineItem(doc, dc, *item, Rect{300, 200, 100, 100}, Rect{0, 0, 2000, 2000}, 1000, 1000);
  ASSERT_EQ(dc.Of(MetaOp::kRectangle).size(), 1u);
  EXPECT_EQ(dc.Of(MetaOp::kRectangle)[0]->rect, r);
}

TEST_F(PageOutputTest, GuideRulesShowOnScreenAndThumbnailsOnly) {
  CEFADDoc doc;
  for (int target :
       {textcore::kOutputScreen, textcore::kOutputPreview, textcore::kOutputPrinter, textcore::kOutputPagePreview}) {
    SCOPED_TRACE(target);
    // The target holds for both draws of this pass and ends with the scope, so one pass does not
    // leak into the next.
    textcore::ScopedOutputTarget scope(target);
    auto guide = MakeItem<textcore::InlineRuleItem>();
    guide->m_color = textcore::kScreenOnlyRuleColor;
    guide->m_thickness = 3;
    auto plain = MakeItem<textcore::InlineRuleItem>();
    plain->m_color = platform::RGB(0, 0, 255);
    Recorder dc;
    // A rule is drawn even with a rectangle of no height.
    document::DrawInlineItem(doc, dc, *guide, Rect{10, 50, 400, 50}, Rect{0, 0, 2000, 2000}, 1000, 1000);
    const bool shown = target == textcore::kOutputScreen || target == textcore::kOutputPagePreview;
    EXPECT_EQ(dc.Of(MetaOp::kLineTo).size(), shown ? 1u : 0u);
    if (shown) {
      EXPECT_EQ(dc.Of(MetaOp::kLineTo)[0]->pen.width, 3);
    }
    // The control: a rule of ordinary colour is drawn for every target, so a missing guide is due
    // to its colour and not to the target or the flat rectangle.
    Recorder other;
    document::DrawInlineItem(doc, other, *plain, Rect{10, 50, 400, 50}, Rect{0, 0, 2000, 2000}, 1000, 1000);
    EXPECT_EQ(other.Of(MetaOp::kLineTo).size(), 1u);
  }
}

TEST_F(PageOutputTest, StyledLinesAndBoxes) {
  CEFADDoc doc;
  const int styles[] = {platform::PS_SOLID, platform::PS_DASH, platform::PS_DOT, platform::PS_DASHDOT,
                        platform::PS_DASHDOTDOT};
  // Item styles count from 1 and the table from 0, so style 3 is expected to give styles[2], the
  // dotted pen.
  for (int s = 1; s <= 5; ++s) {
    auto item = MakeItem<textcore::InlineLineItem>();
    item->m_style = s;
    item->m_thickness = 2;
    item->m_color = 0x123456;
    Recorder dc;
    document::DrawInlineItem(doc, dc, *item, Rect{10, 10, 200, 10}, Rect{0, 0, 50, 50}, 1000, 1000);
    ASSERT_EQ(dc.Of(MetaOp::kLineTo).size(), 1u);
    EXPECT_EQ(dc.Of(MetaOp::kLineTo)[0]->pen.style, styles[s - 1]);
    EXPECT_EQ(dc.Of(MetaOp::kLineTo)[0]->pen.color, 0x123456u);
    // With an opaque background, GDI would fill the gaps of a dashed or dotted pen with the
    // background colour and cover what lies beneath.
    EXPECT_EQ(dc.Of(MetaOp::kLineTo)[0]->bkMode, platform::TRANSPARENT);
  }
  // A box without colour and frame draws nothing; with both, a fill of the
  // visible part and a frame of the whole.
  auto box = MakeItem<textcore::InlineRectItem>();
  Recorder empty;
  document::DrawInlineItem(doc, empty, *box, Rect{10, 10, 200, 100}, Rect{0, 0, 2000, 2000}, 1000, 1000);
  EXPECT_TRUE(empty.records.empty());
  box->m_color = 0x00FF00;
  box->m_kind = 1;
  Recorder dc;
  // The clip ends at x 100, inside the box. The fill is cut to 10 to 100, while the frame keeps
  // its right edge at 200; a frame cut the same way would show a false edge at the clip.
  document::DrawInlineItem(doc, dc, *box, Rect{10, 10, 200, 100}, Rect{0, 0, 100, 2000}, 1000, 1000);
  ASSERT_EQ(dc.Of(MetaOp::kFillSolidRect).size(), 1u);
  EXPECT_EQ(dc.Of(MetaOp::kFillSolidRect)[0]->rect, (Rect{10, 10, 100, 100}));
  ASSERT_EQ(dc.Of(MetaOp::kRectangle).size(), 1u);
  EXPECT_EQ(dc.Of(MetaOp::kRectangle)[0]->rect, (Rect{10, 10, 200, 100}));
  // Outside the clip: nothing.
  Recorder outside;
  document::DrawInlineItem(doc, outside, *box, Rect{10, 10, 200, 100}, Rect{500, 500, 600, 600}, 1000, 1000);
  EXPECT_TRUE(outside.records.empty());
}

TEST_F(PageOutputTest, PictureThatCannotBeLoadedIsTriedOnce) {
  CEFADDoc doc;
  auto item = MakeItem<textcore::InlinePictureFillItem>();
  item->m_name = "no_such_picture_here.bmp";
  Recorder dc;
  document::DrawInlineItem(doc, dc, *item, Rect{10, 10, 200, 100}, Rect{0, 0, 2000, 2000}, 1000, 1000);
  // The failed load leaves 2 in the item's flag, so the outcome is kept with the item and no
  // picture is rendered.
  EXPECT_EQ(item->m_flag, 2);
  EXPECT_TRUE(dc.Of(MetaOp::kRenderPicture).empty());
  // A name that leaves the picture folder is refused as well.
  auto escape = MakeItem<textcore::InlinePictureItem>();
  escape->m_name = "../../etc/passwd";
  document::DrawInlineItem(doc, dc, *escape, Rect{10, 10, 200, 100}, Rect{0, 0, 2000, 2000}, 1000, 1000);
  EXPECT_EQ(escape->m_flag, 2);
}

// ---------------------------------------------------------------------------
// Text boxes

TEST_F(PageOutputTest, TextBoxPaintsItsLinesInsideItsMarginsUpToAPageBreak) {
  CEFADDoc doc;
  Open(doc, {Hard("x")});
  pageview::CTextBox box;
  box.m_rect = Rect{200, 200, 1200, 800};
  // The rectangle is used as four margins, not as an area: left 30, top 40, right 50, bottom 60.
  // The lines' clip is therefore 200 + 30, 200 + 40, 1200 - 50 and 800 - 60.
  box.m_margins = Rect{30, 40, 50, 60};
  box.m_lines = {Hard("alpha"), Hard("beta^^"), Hard("gamma")};
  doc.LayOutTextBox(box);
  // The layout covers the line after the page break too, so the missing "gamma" below comes from
  // the drawing stopping there and not from an absent layout.
  ASSERT_EQ(box.m_lineHeights.GetSize(), 3);
  Recorder dc;
  document::DrawTextBoxContents(doc, box, dc, box.m_rect, Rect{0, 0, 2100, 900}, 1000, 1000);
  EXPECT_NE(dc.TextRecord("alpha"), nullptr);
  EXPECT_NE(dc.TextRecord("beta"), nullptr);
  EXPECT_EQ(dc.TextRecord("gamma"), nullptr) << "nothing after a line that ends a page";
  const auto clips = dc.Of(MetaOp::kIntersectClipRect);
  ASSERT_FALSE(clips.empty());
  EXPECT_EQ(clips[0]->rect, (Rect{230, 240, 1150, 740}));
  const MetaRecord* alpha = dc.TextRecord("alpha");
  EXPECT_GE(alpha->points.at(0).x, 230);
  EXPECT_GE(alpha->points.at(0).y, 240);

  // Lines above a clip are skipped; the rest painted.
  Recorder lower;
  // The height of the first line plus its spacing, in dots. A negative spacing counts as 0, so the
  // clip computed from this starts no higher than the bottom of the line.
  const int first =
      box.m_lineHeights[0] + std::max(0, static_cast<int>(static_cast<std::int16_t>(box.m_lineSpacings[0])));
  // 240 is the box top of 200 plus the top margin of 40. The extra 1 puts the clip just past the
  // end of "alpha", so that line has no part left inside it.
  const int below = 240 + textcore::DotsToTenthMm(first) + 1;
  document::DrawTextBoxContents(doc, box, lower, box.m_rect, Rect{0, below, 2100, 900}, 1000, 1000);
  EXPECT_EQ(lower.TextRecord("alpha"), nullptr);
  EXPECT_NE(lower.TextRecord("beta"), nullptr);
}

TEST_F(PageOutputTest, TextBoxWithoutLayoutPaintsNothing) {
  CEFADDoc doc;
  Open(doc, {Hard("x")});
  pageview::CTextBox box;
  box.m_rect = Rect{200, 200, 1200, 800};
  // The lines are set but LayOutTextBox is not called, so there are no line heights to paint by.
  // The drawing must then leave no record at all, not even a clip.
  box.m_lines = {Hard("never laid out")};
  Recorder dc;
  document::DrawTextBoxContents(doc, box, dc, box.m_rect, Rect{0, 0, 2100, 900}, 1000, 1000);
  EXPECT_TRUE(dc.records.empty());
}

}  // namespace

}  // namespace page_output_cases
