// The rulers of the page window: the label step, the band, the text-area
// zone, the labels and ticks of the scale in each unit, the page found at
// several scroll positions and zooms, and the ruler corner that cycles the
// unit.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMdiArea>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/child_frame.h"
#include "app/textview/rulers.h"
#include "app/textview/splitters.h"
#include "document/efad_doc.h"
#include "document/files/settings_blobs.h"
#include "pageview/main_view.h"
#include "platform/cp936.h"
#include "platform/metafile.h"
#include "support/qt_app.h"
#include "support/test_support.h"
#include "textcore/units.h"

namespace {

using app::RulerBar;
using app::RulerCorner;
using platform::MetaOp;
using platform::MetaRecord;

TEST(RulerLabelStep, OneTwoOrFiveTimesAPowerOfTen) {
  struct Case {
    double length;  // a label's length along the ruler, 0.1 mm
    int unit;
    int step;
  };
  const Case cases[] = {
      {10, textcore::kUnitMillimetre, 5},      {24, textcore::kUnitMillimetre, 5},
      {25, textcore::kUnitMillimetre, 10},     {49, textcore::kUnitMillimetre, 10},
      {50, textcore::kUnitMillimetre, 20},     {99, textcore::kUnitMillimetre, 20},
      {100, textcore::kUnitMillimetre, 50},    {300, textcore::kUnitMillimetre, 100},
      {2500, textcore::kUnitMillimetre, 1000}, {49, textcore::kUnitCentimetre, 1},
      {200, textcore::kUnitCentimetre, 5},     {49, textcore::kUnitInch, 1},
      {500, textcore::kUnitInch, 5},           {700, textcore::kUnitInch, 10},
      {49, textcore::kUnitPoint, 50},          {5, textcore::kUnitPoint, 5},
  };
  for (const Case& c : cases)
    EXPECT_EQ(app::RulerLabelStep(c.length, c.unit), c.step) << c.length << " in unit " << c.unit;
}

class RulerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    efadtest::EnsureQtApp();
    doc_ = std::make_unique<document::CEFADDoc>();
    doc_->SetTitle("ruler.vtd");
    for (int i = 0; i < 400; ++i) doc_->m_lines.Add("\x0A" + std::string("line ") + std::to_string(i));
    doc_->m_lines.ResetModifiedRange();
    area_ = std::make_unique<QMdiArea>();
    area_->resize(900, 700);
    frame_ = new app::CChildFrame(*doc_);
    area_->addSubWindow(frame_);
    area_->show();
    frame_->showMaximized();
    frame_->StaticSplitter()->SetViewMode(2);
    QApplication::processEvents();
    page_ = frame_->PageFrame();
    view_ = page_->PageView();
  }
  void TearDown() override {
    area_.reset();
    doc_.reset();
  }
  RulerBar& Horizontal() { return *dynamic_cast<RulerBar*>(page_->HorizontalRuler()); }
  RulerBar& Vertical() { return *dynamic_cast<RulerBar*>(page_->VerticalRuler()); }

  // What a ruler draws of its scale, the whole ruler in the clip unless
  // given.
  std::vector<MetaRecord> Paint(RulerBar& ruler, platform::Rect clip = {0, 0, 4000, 4000}) {
    platform::RecordingDeviceContext dc(96);
    ruler.PaintScale(dc, clip);
    return dc.records;
  }

  efadtest::ScopedValue<std::int32_t> rulers_{document::theAppSettings.pageWindowSetting4804, 1};
  efadtest::ScopedValue<std::int32_t> unit_{document::theAppSettings.pageWindowSetting4816, 1};
  efadtest::ScopedValue<std::int32_t> layout_{document::theAppSettings.windowLayout, 1};
  std::unique_ptr<document::CEFADDoc> doc_;
  std::unique_ptr<QMdiArea> area_;
  app::CChildFrame* frame_ = nullptr;
  app::CMainViewFrame* page_ = nullptr;
  pageview::CMainView* view_ = nullptr;
};

std::vector<std::string> Labels(const std::vector<MetaRecord>& records) {
  std::vector<std::string> out;
  for (const MetaRecord& r : records)
    if (r.op == MetaOp::kTextOut) out.push_back(r.text);
  return out;
}

std::vector<std::string> Numbers(int first, int step, int count) {
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i) out.push_back(std::to_string(first + i * step));
  return out;
}

TEST_F(RulerTest, ScaleInEachUnit) {
  // A 210 mm page whose edge stands 10 mm into the ruler, text area 25 mm
  // from either side. The recording context measures a digit as half the
  // label font's height (7.2 points: 26 units), so "999" is 39 units long.
  struct Case {
    int unit;
    std::vector<std::string> labels;
    double step;  // between labels, 0.1 mm
  };
  const double inch = 10 / 0.0394;
  const Case cases[] = {
      {textcore::kUnitMillimetre, Numbers(10, 10, 21), 100},
      {textcore::kUnitCentimetre, Numbers(1, 1, 21), 100},
      {textcore::kUnitInch, Numbers(1, 1, 9), inch},
      {textcore::kUnitPoint, Numbers(50, 50, 12), 50 / 72.0 * inch},
  };
  RulerBar& ruler = Horizontal();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.unit);
    view_->m_nZoomX = 1000;
    view_->m_nRulerUnit = c.unit;
    ruler.m_pageStart = 100;
    ruler.m_pageEnd = 2200;
    ruler.m_textStart = 250;
    ruler.m_textEnd = 1850;
    const std::vector<MetaRecord> records = Paint(ruler);
    EXPECT_EQ(Labels(records), c.labels);
    // The band and the white text-area zone on it, in the system colours.
    ASSERT_GE(records.size(), 2u);
    EXPECT_EQ(records[0].op, MetaOp::kPatBlt);
    EXPECT_EQ(records[0].brush, RulerBar::SharedTools().shadow);
    EXPECT_NEAR(records[0].rect.left, 100, 3);
    EXPECT_NEAR(records[0].rect.right, 2200, 3);
    EXPECT_EQ(records[1].op, MetaOp::kPatBlt);
    EXPECT_EQ(records[1].brush, RulerBar::SharedTools().window);
    EXPECT_EQ(records[1].rect.left, 350);
    EXPECT_EQ(records[1].rect.right, 1950);
    EXPECT_EQ(records[1].rect.top, records[0].rect.top);
    EXPECT_EQ(records[1].rect.bottom, records[0].rect.bottom);
    // Each label is centred on its mark, with a long tick there; a short
    // tick half-way before it.
    int label = 0;
    std::vector<int> shortTicks, longTicks;
    for (std::size_t i = 0; i < records.size(); ++i) {
      const MetaRecord& r = records[i];
      if (r.op == MetaOp::kLineTo) {
        ASSERT_EQ(r.points.size(), 2u);
        EXPECT_EQ(r.points[0].x, r.points[1].x) << "ticks run across the ruler";
        (r.points[0].y > r.points[1].y ? longTicks : shortTicks).push_back(r.points[0].x);
      }
      if (r.op != MetaOp::kTextOut) continue;
      ++label;
      const double mark = 100 + label * c.step;
      const int length = static_cast<int>(r.text.size()) * 13;
      EXPECT_NEAR(r.points[0].x + length / 2.0, mark, 4) << r.text;
    }
    ASSERT_EQ(longTicks.size(), c.labels.size());
    ASSERT_EQ(shortTicks.size(), c.labels.size());
    for (std::size_t i = 0; i < longTicks.size(); ++i) {
      EXPECT_NEAR(longTicks[i], 100 + (i + 1) * c.step, 3);
      EXPECT_NEAR(shortTicks[i], 100 + (i + 0.5) * c.step, 3);
    }
  }
}

TEST_F(RulerTest, PaintingKeepsToTheClipBox) {
  RulerBar& ruler = Horizontal();
  view_->m_nZoomX = 1000;
  view_->m_nRulerUnit = textcore::kUnitMillimetre;
  ruler.m_pageStart = 100;
  ruler.m_pageEnd = 2200;
  ruler.m_textStart = 250;
  ruler.m_textEnd = 1850;
  // Pixels 100 to 200: 0.1 mm 264.6 to 529.2.
  const std::vector<MetaRecord> records = Paint(ruler, {100, 0, 200, 25});
  EXPECT_EQ(Labels(records), (std::vector<std::string>{"20", "30", "40"}));
  ASSERT_GE(records.size(), 2u);
  EXPECT_NEAR(records[0].rect.left, 265, 1);
  EXPECT_NEAR(records[0].rect.right, 529, 1);
  EXPECT_EQ(records[1].rect.left, 350);  // the zone starts inside the clip
  // A clip beside the page draws nothing at all.
  EXPECT_TRUE(Paint(ruler, {900, 0, 1000, 25}).empty());
  // Without a page there is nothing to draw.
  ruler.m_pageEnd = ruler.m_pageStart;
  EXPECT_TRUE(Paint(ruler).empty());
}

TEST_F(RulerTest, VerticalRulerTurnsItsLabels) {
  RulerBar& ruler = Vertical();
  view_->m_nZoomY = 1000;
  view_->m_nRulerUnit = textcore::kUnitCentimetre;
  ruler.m_pageStart = -500;  // scrolled: the page's top is 5 cm above the ruler
  ruler.m_pageEnd = 2470;
  ruler.m_textStart = 300;
  ruler.m_textEnd = 2670;
  const std::vector<MetaRecord> records = Paint(ruler);
  // Labels above the ruler's top are skipped: 1 to 5 cm lie above it.
  const std::vector<std::string> labels = Labels(records);
  ASSERT_FALSE(labels.empty());
  EXPECT_EQ(labels.front(), "5");  // its lower end reaches into the ruler
  EXPECT_EQ(labels.back(), "30");
  for (const MetaRecord& r : records) {
    if (r.op == MetaOp::kLineTo) {
      EXPECT_EQ(r.points[0].y, r.points[1].y) << "ticks run across";
    }
    if (r.op == MetaOp::kTextOut) {
      // Turned text hangs from its reference point on the right.
      const int centre = ruler.width() * 254 / 96 / 2;
      EXPECT_GT(r.points[0].x, centre - 5);
    }
  }
  // The band and the zone start at the ruler's top, the zone ends with the
  // text area 217 mm below it.
  EXPECT_EQ(records[0].rect.top, 0);
  EXPECT_EQ(records[1].rect.top, 0);
  EXPECT_EQ(records[1].rect.bottom, 2170);
}

TEST_F(RulerTest, ZoomScalesOnlyAlongTheRuler) {
  RulerBar& ruler = Horizontal();
  for (int zoom : {500, 1000, 2000}) {
    SCOPED_TRACE(zoom);
    view_->m_nZoomX = zoom;
    view_->m_nZoomY = 1000;
    platform::RecordingDeviceContext dc(96);
    ruler.SetMapping(dc);
    // 100 mm along the ruler: 378 pixels at 100 %.
    EXPECT_NEAR(dc.LPtoDP(platform::Point{1000, 0}).x, 378 * zoom / 1000, 1);
    EXPECT_NEAR(dc.LPtoDP(platform::Point{0, 1000}).y, 378, 1);
  }
}

TEST_F(RulerTest, PageMarksFollowThePagesAtEachScrollPosition) {
  ASSERT_TRUE(page_->isVisible());
  ASSERT_GT(view_->width(), 0);
  RulerBar& h = Horizontal();
  RulerBar& v = Vertical();
  struct Case {
    int zoom;
    int scroll;  // vertical thumb position, scroll units
    int rulerPage;
  };
  const Case cases[] = {{1000, 0, 0}, {1000, 30, 0}, {1000, 60, 1}, {500, 0, 1}, {2000, 100, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.zoom << " at " << c.scroll);
    view_->SetZoom(c.zoom, c.zoom);
    doc_->EnsurePageLaidOut(3);
    page_->UpdateScrollRanges(true);
    view_->OnVScroll(pageview::kThumbPosition, c.scroll);
    view_->m_nRulerPage = c.rulerPage;
    view_->BuildVisiblePages();
    const auto& pages = view_->VisiblePages();
    ASSERT_FALSE(pages.empty());
    const platform::Size size = doc_->GetShownPageSize();

    h.UpdatePageMarks();
    platform::RecordingDeviceContext dc(96);
    h.SetMapping(dc);
    // The ruler's page edge stands over the first visible page's edge.
    const int edge = view_->x() + pages.front().client.left - pages.front().deviceVisible.left - h.x();
    EXPECT_NEAR(dc.LPtoDP(platform::Point{h.m_pageStart, 0}).x, edge, 2);
    EXPECT_EQ(h.m_pageEnd - h.m_pageStart, size.cx);
    const platform::Rect text = doc_->GetTextAreaRect(c.rulerPage);
    EXPECT_EQ(h.m_textStart, text.left);
    EXPECT_EQ(h.m_textEnd, text.right);

    v.UpdatePageMarks();
    const pageview::VisiblePage* shown = nullptr;
    for (const auto& p : pages)
      if (p.page == c.rulerPage) shown = &p;
    if (!shown) {
      EXPECT_EQ(v.m_pageStart, 0);
      EXPECT_EQ(v.m_pageEnd, 0);
      continue;
    }
    platform::RecordingDeviceContext vdc(96);
    v.SetMapping(vdc);
    const int top = view_->y() + shown->client.top - shown->deviceVisible.top - v.y();
    EXPECT_NEAR(vdc.LPtoDP(platform::Point{0, v.m_pageStart}).y, top, 2);
    EXPECT_EQ(v.m_pageEnd - v.m_pageStart, size.cy);
    EXPECT_EQ(v.m_textStart, text.top);
    EXPECT_EQ(v.m_textEnd, text.bottom);
  }
}

TEST_F(RulerTest, VerticalRulerLeavesAPageOutOfView) {
  view_->SetZoom(1000, 1000);
  doc_->EnsurePageLaidOut(5);
  page_->UpdateScrollRanges(true);
  view_->OnVScroll(pageview::kThumbPosition, 0);
  view_->BuildVisiblePages();
  ASSERT_FALSE(view_->VisiblePages().empty());
  const int last = view_->VisiblePages().back().page;
  view_->m_nRulerPage = last + 2;  // below the window
  Vertical().UpdatePageMarks();
  EXPECT_EQ(Vertical().m_pageStart, Vertical().m_pageEnd);
  EXPECT_TRUE(Paint(Vertical()).empty());
  // The horizontal ruler still shows the first visible page.
  Horizontal().UpdatePageMarks();
  EXPECT_GT(Horizontal().m_pageEnd, Horizontal().m_pageStart);
}

TEST_F(RulerTest, VerticalRulerFollowsThePairInTwoPageDisplay) {
  doc_->m_pageFormat.m_folding = 1;
  doc_->ResetLayout();
  doc_->EnsurePageLaidOut(6);
  view_->SetZoom(500, 500);
  page_->UpdateScrollRanges(true);
  view_->OnVScroll(pageview::kThumbPosition, 0);
  view_->BuildVisiblePages();
  const auto& pages = view_->VisiblePages();
  ASSERT_GE(pages.size(), 2u) << "two sheets in view at half size";
  RulerBar& v = Vertical();
  for (int caretPage = 0; caretPage < 4; ++caretPage) {
    SCOPED_TRACE(caretPage);
    view_->m_nRulerPage = caretPage;
    v.UpdatePageMarks();
    // Pages 2n and 2n + 1 share the sheet n.
    const pageview::VisiblePage& sheet = pages[static_cast<std::size_t>(caretPage / 2)];
    ASSERT_EQ(sheet.page, caretPage / 2);
    platform::RecordingDeviceContext dc(96);
    v.SetMapping(dc);
    const int top = view_->y() + sheet.client.top - sheet.deviceVisible.top - v.y();
    EXPECT_NEAR(dc.LPtoDP(platform::Point{0, v.m_pageStart}).y, top, 2);
    EXPECT_GT(v.m_pageEnd, v.m_pageStart);
  }
  // The horizontal ruler shows the first sheet whatever the caret's page.
  view_->m_nRulerPage = 3;
  Horizontal().UpdatePageMarks();
  platform::RecordingDeviceContext dc(96);
  Horizontal().SetMapping(dc);
  const int edge = view_->x() + pages.front().client.left - pages.front().deviceVisible.left - Horizontal().x();
  EXPECT_NEAR(dc.LPtoDP(platform::Point{Horizontal().m_pageStart, 0}).x, edge, 2);
  doc_->m_pageFormat.m_folding = 0;
}

TEST_F(RulerTest, CornerCyclesTheUnit) {
  auto* corner = dynamic_cast<RulerCorner*>(page_->RulerCorner());
  ASSERT_NE(corner, nullptr);
  view_->m_nRulerUnit = 1;
  struct Step {
    int unit;
    const char* shortName;
    const char* tip;
  };
  const Step steps[] = {{2, "CM", "标尺单位:厘米(单击改变)"},
                        {3, "IN", "标尺单位:英寸(单击改变)"},
                        {4, "PT", "标尺单位:磅(单击改变)"},
                        {1, "MM", "标尺单位:毫米(单击改变)"}};
  for (const Step& s : steps) {
    corner->OnLButtonUp();
    EXPECT_EQ(view_->m_nRulerUnit, s.unit);
    EXPECT_EQ(document::theAppSettings.pageWindowSetting4816, s.unit);
    EXPECT_EQ(corner->NeedTipText(), platform::G(s.tip));
    platform::RecordingDeviceContext dc(96);
    corner->Paint(dc);
    std::vector<std::string> texts;
    for (const MetaRecord& r : dc.records)
      if (r.op == MetaOp::kTextOut) texts.push_back(r.text);
    EXPECT_EQ(texts, std::vector<std::string>{s.shortName});
  }
}

TEST_F(RulerTest, RulerBarsShareTheirTools) {
  const int users = RulerBar::SharedToolUsers();
  EXPECT_GE(users, 2);
  {
    RulerBar extra(0, view_);
    EXPECT_EQ(RulerBar::SharedToolUsers(), users + 1);
    EXPECT_EQ(extra.m_bandOffset, 4);
    EXPECT_EQ(extra.m_bandWidth, document::theAppSettings.pageFrameRuler - 8);
  }
  EXPECT_EQ(RulerBar::SharedToolUsers(), users);
  // A colour change of the system recolours every ruler.
  QPalette palette = QApplication::palette();
  const QPalette old = palette;
  palette.setColor(QPalette::Dark, QColor(10, 20, 30));
  QApplication::setPalette(palette);
  QApplication::processEvents();
  EXPECT_EQ(RulerBar::SharedTools().shadow.color, platform::RGB(10, 20, 30));
  QApplication::setPalette(old);
  QApplication::processEvents();
}

}  // namespace
