// Sheets drawn into a recording device context: the order of the passes,
// the clip of a visible part, objects chosen by page, repeat flags, half and
// layer, the objects anchored in the text drawn and emptied, the objects
// kept off paper, and the page preview fitted into a rectangle.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "document/doc_test_support.h"
#include "document/efad_doc.h"
#include "document/links.h"
#include "document/print/sheet_render.h"
#include "pageobjects/text_box.h"
#include "platform/metafile.h"
#include "tests/support/qt_app.h"
#include "textcore/output_target.h"
#include "textcore/units.h"

// This file's helpers and cases in a namespace of their own: the test
// program compiles its files a few together.
namespace sheet_render_cases {

namespace {

using document::CEFADDoc;
using platform::MetaOp;
using platform::MetaRecord;
using platform::Rect;

std::string Hard(const std::string& text) { return "\x0A" + text; }

struct Recorder : platform::RecordingDeviceContext {
  Recorder() : platform::RecordingDeviceContext(600, 8000, 8000) { textcore::SetTenthMmMapping(*this); }
  // The colours of the region fills, in order (what the text boxes fill).
  std::vector<platform::ColorRef> RegionFills() const {
    std::vector<platform::ColorRef> out;
    for (const MetaRecord& r : records)
      if (r.op == MetaOp::kFillRegion) out.push_back(r.brush.color);
    return out;
  }
  // Index of the first record of an op (or of a region fill in a colour).
  int IndexOf(MetaOp op, platform::ColorRef colour = 0xFFFFFFFF) const {
    for (std::size_t i = 0; i < records.size(); ++i) {
      if (records[i].op != op) continue;
      if (colour != 0xFFFFFFFF && op == MetaOp::kFillRegion && records[i].brush.color != colour) continue;
      if (colour != 0xFFFFFFFF && op == MetaOp::kFillSolidRect && static_cast<platform::ColorRef>(records[i].a) != colour)
        continue;
      return static_cast<int>(i);
    }
    return -1;
  }
  // The device box of the first region fill in a colour.
  Rect RegionBox(platform::ColorRef colour) const {
    for (const MetaRecord& r : records)
      if (r.op == MetaOp::kFillRegion && r.brush.color == colour) return r.region.GetBox();
    return {};
  }
};

constexpr platform::ColorRef kBehind = platform::RGB(255, 0, 0);
constexpr platform::ColorRef kFront = platform::RGB(0, 0, 255);
constexpr platform::ColorRef kLayerZero = platform::RGB(0, 255, 0);

// A text box filled with a colour: its fill is how a test sees it drawn.
pageview::CTextBox* AddBox(CEFADDoc& doc, int page, int layer, platform::ColorRef colour, Rect rect,
                           std::uint32_t flags = 0) {
  auto box = std::make_unique<pageview::CTextBox>();
  box->m_page = page;
  box->m_rect = rect;
  box->m_fillKind = pageview::kFillColour;
  box->m_fillColor = colour;
  box->m_flags |= flags;
  pageview::CTextBox* raw = box.get();
  doc.AddPageObject(std::move(box));
  raw->m_layer = layer;
  return raw;
}

class SheetRenderTest : public doctest::DocFixture {
 protected:
  SheetRenderTest() { efadtest::EnsureQtApp(); }

  // Pages of 2100 x 900 with margins of 100.
  static void Open(CEFADDoc& doc, const std::vector<std::string>& lines) {
    document::PageFormat& f = doc.m_pageFormat;
    f.m_paperWidth = 2100;
    f.m_paperHeight = 900;
    f.m_leftMargin = f.m_topMargin = f.m_rightMargin = f.m_bottomMargin = 100;
    f.m_bindingWidth = 0;
    f.m_headerDistance = f.m_footerDistance = 20;
    f.m_headerHeight = f.m_footerHeight = 60;
    SetLines(doc, lines);
    doc.m_busy = 0;
  }
  static std::vector<std::string> ThreePages() {
    return {Hard("one^^"), Hard("two^^"), Hard("three")};
  }
};

TEST_F(SheetRenderTest, PassesRunBackgroundObjectsBehindTextObjectsInFrontOutline) {
  CEFADDoc doc;
  Open(doc, ThreePages());
  doc.m_pageFormat.m_backgroundColor = platform::RGB(250, 240, 200);
  doc.m_printInfo.m_flags = 0x1 | 0x4;
  AddBox(doc, 0, -1, kBehind, Rect{200, 200, 600, 400});
  AddBox(doc, 0, 1, kFront, Rect{300, 300, 700, 500});
  AddBox(doc, 0, 0, kLayerZero, Rect{300, 300, 700, 500});
  ASSERT_EQ(doc.BuildSheetOrder(0), 1);
  ASSERT_EQ(doc.GetSheetCount(), 3);
  textcore::ScopedOutputTarget printer(textcore::kOutputPrinter);
  Recorder dc;
  const Rect clipBefore = dc.GetClipBox();
  document::RenderSheet(doc, dc, 0, 0, 0, Rect{}, -1);
  const int background = dc.IndexOf(MetaOp::kFillSolidRect, doc.m_pageFormat.m_backgroundColor);
  const int behind = dc.IndexOf(MetaOp::kFillRegion, kBehind);
  const int text = dc.IndexOf(MetaOp::kTextOut);
  const int front = dc.IndexOf(MetaOp::kFillRegion, kFront);
  int outline = -1;
  for (std::size_t i = 0; i < dc.records.size(); ++i)
    if (dc.records[i].op == MetaOp::kRectangle && dc.records[i].pen.style == platform::PS_DOT)
      outline = static_cast<int>(i);
  ASSERT_GE(background, 0);
  EXPECT_LT(background, behind);
  EXPECT_LT(behind, text);
  EXPECT_LT(text, front);
  EXPECT_LT(front, outline);
  EXPECT_EQ(dc.IndexOf(MetaOp::kFillRegion, kLayerZero), -1) << "layer 0 is drawn by neither pass";
  EXPECT_EQ(dc.records[static_cast<std::size_t>(outline)].rect, (Rect{0, 0, 2100, 900}));
  EXPECT_EQ(dc.GetClipBox(), clipBefore);
  EXPECT_FALSE(pageview::SecondPictureMethod);

  // The objects belong to sheet 0 only; a sheet beyond the order draws
  // nothing at all.
  Recorder second;
  document::RenderSheet(doc, second, 0, 0, 1, Rect{}, -1);
  EXPECT_TRUE(second.RegionFills().empty());
  Recorder beyond;
  document::RenderSheet(doc, beyond, 0, 0, 3, Rect{}, -1);
  document::RenderSheet(doc, beyond, 0, 0, -1, Rect{}, -1);
  EXPECT_TRUE(beyond.records.empty());
}

TEST_F(SheetRenderTest, WhitePaperPaintsNoBackground) {
  CEFADDoc doc;
  Open(doc, ThreePages());
  doc.m_pageFormat.m_backgroundColor = 0xFFFFFF;
  doc.m_printInfo.m_flags = 0x1;
  ASSERT_EQ(doc.BuildSheetOrder(0), 1);
  textcore::ScopedOutputTarget printer(textcore::kOutputPrinter);
  Recorder dc;
  document::RenderSheet(doc, dc, 0, 0, 0, Rect{}, -1);
  EXPECT_EQ(dc.IndexOf(MetaOp::kFillSolidRect, 0xFFFFFF), -1);
}

TEST_F(SheetRenderTest, VisiblePartClipsEverythingAndOutlinesOnlyThatPart) {
  CEFADDoc doc;
  Open(doc, ThreePages());
  doc.m_pageFormat.m_backgroundColor = platform::RGB(200, 200, 255);
  doc.m_printInfo.m_flags = 0x1 | 0x4;
  ASSERT_EQ(doc.BuildSheetOrder(0), 1);
  textcore::ScopedOutputTarget printer(textcore::kOutputPrinter);
  Recorder dc;
  // The right half of the paper, drawn at (50, 60).
  document::RenderSheet(doc, dc, 50, 60, 0, Rect{1050, 0, 2100, 900}, -1);
  const Rect C{50, 60, 1100, 960};
  const auto clip = std::find_if(dc.records.begin(), dc.records.end(),
                                 [](const MetaRecord& r) { return r.op == MetaOp::kIntersectClipRect; });
  ASSERT_NE(clip, dc.records.end());
  EXPECT_EQ(clip->rect, C);
  const int fill = dc.IndexOf(MetaOp::kFillSolidRect, doc.m_pageFormat.m_backgroundColor);
  ASSERT_GE(fill, 0);
  EXPECT_EQ(dc.records[static_cast<std::size_t>(fill)].rect, C);
  EXPECT_EQ(dc.records.back().op, MetaOp::kRectangle);
  EXPECT_EQ(dc.records.back().rect, C);
}

TEST_F(SheetRenderTest, ObjectsFollowTheirRepeatFlagsAndHalves) {
  struct Case {
    std::uint32_t flags;
    int page;
    int sheet;
    bool shown;
  };
  // clang-format off
  const Case cases[] = {
      {0, 2, 2, true}, {0, 2, 3, false}, {0, 2, 1, false},
      {pageview::kObjectRepeatSameParity, 2, 4, true}, {pageview::kObjectRepeatSameParity, 2, 5, false},
      {pageview::kObjectRepeatSameParity, 2, 0, false},
      {pageview::kObjectRepeatAll, 2, 7, true}, {pageview::kObjectRepeatAll, 2, 1, false},
      {pageview::kObjectRepeatAll | pageview::kObjectRepeatSameParity, 1, 2, false},
  };
  // clang-format on
  for (const Case& c : cases)
    EXPECT_EQ(document::ObjectOnSheet(c.flags, c.page, c.sheet), c.shown) << c.flags << " " << c.page << " " << c.sheet;
  EXPECT_TRUE(document::ObjectInHalf(1050, -1, 2100));
  EXPECT_FALSE(document::ObjectInHalf(1051, -1, 2100));
  EXPECT_TRUE(document::ObjectInHalf(1051, 1, 2100));
  EXPECT_FALSE(document::ObjectInHalf(1050, 1, 2100));
  EXPECT_TRUE(document::ObjectInHalf(2000, 0, 2100));
}

TEST_F(SheetRenderTest, HalfPagesDrawRightHalfObjectsInTheirSlotMovedLeft) {
  CEFADDoc doc;
  Open(doc, {Hard("a^^"), Hard("b^^"), Hard("c^^"), Hard("d")});
  document::PageFormat& f = doc.m_pageFormat;
  f.m_paperWidth = 4200;
  f.m_folding = 1;
  f.m_foldMode = document::PageFormat::kFoldSeparate;
  ASSERT_TRUE(doc.IsFoldedHalfPages());
  // On layout sheet 0: one object on the left half (page 0), one on the
  // right half (page 1).
  AddBox(doc, 0, 1, kBehind, Rect{300, 200, 500, 300});
  AddBox(doc, 0, 1, kFront, Rect{2400, 200, 2600, 300});
  ASSERT_EQ(doc.BuildSheetOrder(0), 1);
  textcore::ScopedOutputTarget printer(textcore::kOutputPrinter);
  Recorder dc;
  document::RenderSheet(doc, dc, 0, 0, 0, Rect{}, -1);
  // Page 0 in the left slot draws the left object where it is; page 1 in
  // the right slot draws the right object moved left by half the paper and
  // then into the right slot: where it was.
  EXPECT_EQ(dc.RegionBox(kBehind), dc.LPtoDP(Rect{300, 200, 500, 300}).Normalized());
  EXPECT_EQ(dc.RegionBox(kFront), dc.LPtoDP(Rect{2400, 200, 2600, 300}).Normalized());

  // Odd pages only: sheet 0 holds pages 0 and 2, whose objects would be on
  // layout sheets 0 and 1: the right-half object does not show.
  doc.m_printInfo.m_flags = 0x20000;
  ASSERT_EQ(doc.BuildSheetOrder(0), 1);
  Recorder odd;
  document::RenderSheet(doc, odd, 0, 0, 0, Rect{}, -1);
  EXPECT_EQ(odd.RegionFills(), std::vector<platform::ColorRef>{kBehind});
}

TEST_F(SheetRenderTest, NotPrintedObjectsShowOnlyInThumbnails) {
  CEFADDoc doc;
  Open(doc, ThreePages());
  pageview::CTextBox* box = AddBox(doc, 0, 1, kFront, Rect{300, 300, 700, 500});
  box->m_noPrint = 1;
  ASSERT_EQ(doc.BuildSheetOrder(0), 1);
  for (int target : {textcore::kOutputPreview, textcore::kOutputPrinter, textcore::kOutputPagePreview}) {
    textcore::ScopedOutputTarget scope(target);
    Recorder dc;
    document::RenderSheet(doc, dc, 0, 0, 0, Rect{}, -1);
    EXPECT_EQ(dc.RegionFills().size(), target == textcore::kOutputPagePreview ? 1u : 0u) << target;
  }
}

TEST_F(SheetRenderTest, AnchoredObjectsAreDrawnInTheirCellsAndTheListEmptied) {
  CEFADDoc doc;
  Open(doc, {Hard("x")});
  pageview::CTextBox* plain = AddBox(doc, 0, 0, kBehind, Rect{1, 2, 3, 4}, pageview::kObjectAnchored);
  pageview::CTextBox* framed = AddBox(doc, 0, 0, kFront, Rect{1, 2, 3, 4}, pageview::kObjectAnchored);
  framed->m_borderWidth = 2;  // inset 4 * 2 + 4 = 12
  framed->m_borderGap = 1;    // plus 4
  pageview::CTextBox* narrow = AddBox(doc, 0, 0, kLayerZero, Rect{1, 2, 3, 4}, pageview::kObjectAnchored);
  narrow->m_borderWidth = 10;  // inset 44: at least half of the cell
  doc.m_anchoredPrintQueue = {static_cast<std::uint16_t>(plain->m_id), 100, 100, 200, 100,
                              static_cast<std::uint16_t>(framed->m_id), 400, 100, 200, 100,
                              static_cast<std::uint16_t>(narrow->m_id), 700, 100, 80, 80,
                              9999, 1, 1, 1, 1,
                              77};
  Recorder dc;
  document::DrawAnchoredObjects(doc, dc);
  EXPECT_TRUE(doc.m_anchoredPrintQueue.empty());
  EXPECT_EQ(dc.RegionBox(kBehind), dc.LPtoDP(Rect{100, 100, 300, 200}).Normalized());
  EXPECT_EQ(dc.RegionBox(kFront), dc.LPtoDP(Rect{416, 116, 584, 184}).Normalized());
  EXPECT_EQ(dc.RegionBox(kLayerZero), dc.LPtoDP(Rect{700, 100, 780, 180}).Normalized());
  EXPECT_EQ(plain->m_rect, (Rect{1, 2, 3, 4})) << "the object's own rectangle is put back";
  EXPECT_EQ(framed->m_rect, (Rect{1, 2, 3, 4}));
}

TEST_F(SheetRenderTest, NumberOverrideShowsOnTheSheet) {
  CEFADDoc doc;
  Open(doc, {Hard("only page")});
  doc.m_pageFormat.m_pageNumberPosition = 5;
  ASSERT_EQ(doc.BuildSheetOrder(0), 1);
  textcore::ScopedOutputTarget printer(textcore::kOutputPrinter);
  const auto texts = [&](int number) {
    Recorder dc;
    document::RenderSheet(doc, dc, 0, 0, 0, Rect{}, number);
    std::string all;
    for (const MetaRecord& r : dc.records)
      if (r.op == MetaOp::kTextOut) all += r.text;
    return all;
  };
  EXPECT_NE(texts(-1).find("1"), std::string::npos);
  EXPECT_NE(texts(37).find("37"), std::string::npos);
  EXPECT_NE(texts(38).find("38"), std::string::npos);
}

TEST_F(SheetRenderTest, PagePreviewIsFittedCentredAndDrawnAsAThumbnail) {
  CEFADDoc doc;
  Open(doc, ThreePages());
  pageview::CTextBox* box = AddBox(doc, 0, 1, kFront, Rect{300, 300, 700, 500});
  box->m_noPrint = 1;
  ASSERT_EQ(doc.BuildSheetOrder(0), 1);
  platform::RecordingDeviceContext dc(96, 1000, 1000);
  // 400 x 300 pixels, less 5 for the shadow: 395 x 295 pixels at 96 dpi
  // is 1045 x 780 in 0.1 mm; the paper (2100 x 900) fits at 1045 / 2100.
  const int zoom = document::DrawPagePreview(doc, dc, Rect{0, 0, 400, 300}, true);
  EXPECT_EQ(zoom, platform::MulDiv(1045, 1000, 2100));
  EXPECT_EQ(textcore::OutputTarget, textcore::kOutputScreen);
  EXPECT_EQ(doc.m_zoomX, 0) << "the document's zoom is put back";
  ASSERT_FALSE(dc.records.empty());
  // The white paper first, centred vertically in the rectangle.
  const MetaRecord& paper = dc.records.front();
  ASSERT_EQ(paper.op, MetaOp::kFillSolidRect);
  EXPECT_EQ(paper.a, 0xFFFFFF);
  EXPECT_EQ(paper.rect.Width(), 2100);
  platform::RecordingDeviceContext mapped(96, 1000, 1000);
  textcore::SetTenthMmMapping(mapped);
  mapped.ScaleWindowExt(1000, zoom, 1000, zoom);
  const Rect device = mapped.LPtoDP(paper.rect).Normalized();
  EXPECT_LE(std::abs(device.top - (295 - device.Height()) / 2), 1);
  EXPECT_LE(std::abs(device.left), 1);
  // A thumbnail shows what paper would not.
  bool boxDrawn = false;
  for (const MetaRecord& r : dc.records) boxDrawn |= r.op == MetaOp::kFillRegion && r.brush.color == kFront;
  EXPECT_TRUE(boxDrawn);
}

}  // namespace

}  // namespace sheet_render_cases
