// What lies under a point of the page window: the topmost object (layers,
// rotation, anchored objects, thin lines), the handles 4 but not 5 pixels
// away at every zoom, the table rules by their shape and zone, text links,
// columns right of a line's end and the range of the rectangle selection.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "pageobjects/line_objects.h"
#include "pageobjects/object_messages.h"
#include "pageobjects/rect_com.h"
#include "pageview_test_support.h"
#include "platform/cp936.h"
#include "textcore/units.h"

namespace pagetest {
namespace {

using pageview::CMainView;
using platform::G;
using platform::Point;
using platform::Rect;

class ObjectHitsTest : public PageWindowFixture {
 protected:
  CMainView& OpenLines(const std::vector<std::string>& texts, int width = 420, int height = 600) {
    SmallPages();
    doc->m_lines.RemoveAll();
    for (const std::string& t : texts) doc->m_lines.Add("\x0A" + t);
    doc->m_lines.ResetModifiedRange();
    doc->ResetLayout();
    doc->m_busy = 0;
    return Open(width, height);
  }
  pageview::CRectCom* AddRect(Rect r, int layer, int rotation = 0) {
    auto o = std::make_unique<pageview::CRectCom>();
    o->m_page = 0;
    o->m_rect = r;
    o->m_layer = layer;
    o->m_rotation = rotation;
    pageview::CRectCom* raw = o.get();
    doc->AddPageObject(std::move(o));
    return raw;
  }
  // A page point (0.1 mm) of page 0 in the window.
  Point Device(Point p) {
    const pageview::VisiblePage* v = view->FindVisiblePage(0);
    EXPECT_NE(v, nullptr);
    Rect r{p.x, p.y, p.x, p.y};
    doc->OffsetRectToPaper(r);
    view->PageRectToDevice(r, view->ClientDC(), *v);
    return Point{r.left, r.top};
  }
  // A point of the text area of page 0 (0.1 mm from its corner).
  Point TextDevice(Point p) {
    const Rect t = doc->GetTextAreaRect(0);
    return Device(Point{t.left + p.x, t.top + p.y});
  }
};

TEST_F(ObjectHitsTest, TheTopmostObjectWinsAndAnchoredOnesAreNeverHit) {
  CMainView& v = OpenLines({"text"});
  pageview::CRectCom* behind = AddRect({200, 200, 600, 600}, -2);
  pageview::CRectCom* front = AddRect({250, 250, 650, 650}, 1);
  pageview::CRectCom* top = AddRect({300, 300, 700, 700}, 3);
  const Point p = Device({400, 400});
  CMainView::ObjectHit hit = v.ObjectAtPoint(p.x, p.y);
  ASSERT_EQ(hit.kind, 2);
  EXPECT_EQ(hit.object, top);
  top->m_flags |= pageview::kObjectAnchored;
  hit = v.ObjectAtPoint(p.x, p.y);
  EXPECT_EQ(hit.object, front);
  const Point only = Device({220, 220});
  EXPECT_EQ(v.ObjectAtPoint(only.x, only.y).object, behind);
  // A read-only document offers no object.
  doc->m_readOnly = 1;
  EXPECT_EQ(v.ObjectAtPoint(only.x, only.y).kind, 0);
}

TEST_F(ObjectHitsTest, ARotatedObjectIsHitInsideItsTurnedFrame) {
  CMainView& v = OpenLines({"text"});
  // A long thin bar turned upright: 400 wide, 40 high, centre (500, 500).
  pageview::CRectCom* bar = AddRect({300, 480, 700, 520}, 1, 900);
  struct Case {
    Point page;
    bool hit;
  };
  const Case cases[] = {
      {{500, 500}, true},   // the centre
      {{500, 340}, true},   // far up: inside once turned
      {{340, 500}, false},  // far left: inside only unturned
      {{660, 500}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.page.x << "," << c.page.y);
    const Point p = Device(c.page);
    EXPECT_EQ(v.ObjectAtPoint(p.x, p.y).object == bar, c.hit);
  }
}

TEST_F(ObjectHitsTest, AThinLineIsHitOnlyNearItsStroke) {
  CMainView& v = OpenLines({"text"});
  auto line = std::make_unique<pageview::CRichLine>();
  line->m_page = 0;
  line->m_layer = 1;
  line->SetEndpoints(Point{200, 400}, Point{700, 400});
  doc->AddPageObject(std::move(line));
  const Point on = Device({450, 400});
  EXPECT_EQ(v.ObjectAtPoint(on.x, on.y).kind, 2);
  EXPECT_EQ(v.ObjectAtPoint(on.x, on.y + 2).kind, 2);
  EXPECT_EQ(v.ObjectAtPoint(on.x, on.y + 12).kind, 0);
}

TEST_F(ObjectHitsTest, HandlesAreHitFourPixelsAwayButNotFive) {
  CMainView& v = OpenLines({"text"});
  pageview::CRectCom* o = AddRect({300, 300, 700, 600}, 1);
  v.SelectObject(o, 0);
  for (const int zoom : {500, 1000, 2000}) {
    SCOPED_TRACE(testing::Message() << "zoom " << zoom);
    v.SetZoom(zoom, zoom);
    const Point corner = Device({300, 300});
    struct Case {
      int dx, dy;
      int code;
    };
    const Case cases[] = {
        {0, 0, pageview::kHandleTopLeft}, {4, 4, pageview::kHandleTopLeft}, {-4, 4, pageview::kHandleTopLeft},
        {5, 5, pageview::kHandleBody},    {-5, -5, pageview::kHandleNone},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy);
      Rect area{};
      ASSERT_TRUE(v.GetObjectScreenRects(*o, &area, nullptr));
      pageview::ObjectHitParams params(&v, Point{corner.x + c.dx, corner.y + c.dy}, area, area);
      params.m_dc = &v.ClientDC();
      o->OnObjectMessage(pageview::kObjMsgHitTest, &params, 0);
      EXPECT_EQ(params.m_code, c.code);
    }
  }
}

TEST_F(ObjectHitsTest, TableRulesAreHitByShapeInsideTheirZone) {
  // ━ (left and right), ┃ (up and down), ╋ (all four), ┳ (left, right and
  // down: a horizontal rule), ┏ (right and down).
  CMainView& v = OpenLines({G("━━━━"), G("┃┃┃┃"), G("╋┳┏a")});
  const auto code = [&](int line, int cell, int dy) {
    Rect charRect{}, lineRect{};
    int l = 0, c = 0, k = 0, p = 0;
    // The middle of the cell.
    Rect cellRect{};
    int page = 0, column = 0;
    EXPECT_TRUE(v.MeasureCaretLine(line, cell, &page, &cellRect, &column));
    textcore::RectDotsToTenthMm(cellRect);
    const Point mid = TextDevice(Point{(cellRect.left + cellRect.right) / 2, (cellRect.top + cellRect.bottom) / 2});
    v.TextHitCode(mid, &l, &c, &k, &p, &charRect, &lineRect, nullptr);
    const int cy = (charRect.top + charRect.bottom) / 2;
    const int cx = (charRect.left + charRect.right) / 2;
    return v.TextHitTest(Point{cx, cy + dy}, &l, &c, &k, &p, nullptr);
  };
  EXPECT_EQ(code(0, 1, 0), pageview::kHitHorizontalRule);
  EXPECT_EQ(code(0, 1, -4), pageview::kHitHorizontalRule);
  EXPECT_EQ(code(0, 1, -5), pageview::kHitNothing);
  EXPECT_EQ(code(1, 1, 0), pageview::kHitVerticalRule);
  EXPECT_EQ(code(2, 0, 0), pageview::kHitCrossing);
  EXPECT_EQ(code(2, 1, 0), pageview::kHitHorizontalRule);
  EXPECT_EQ(code(2, 2, 0), pageview::kHitCornerRightDown);
  EXPECT_EQ(code(2, 3, 0), pageview::kHitSingleByte);
  EXPECT_TRUE(CMainView::IsRuleHitCode(pageview::kHitCornerRightUp | pageview::kHitLink));
  EXPECT_FALSE(CMainView::IsRuleHitCode(pageview::kHitDoubleByte));
}

TEST_F(ObjectHitsTest, PastTheLineEndNothingIsHitButColumnsGoOn) {
  CMainView& v = OpenLines({"abcd"});
  Rect r{};
  int page = 0, column = 0;
  ASSERT_TRUE(v.MeasureCaretLine(0, 3, &page, &r, &column));
  textcore::RectDotsToTenthMm(r);
  const Point onLast = TextDevice(Point{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
  int l = 0, c = 0;
  EXPECT_EQ(v.TextHitCode(onLast, &l, &c, nullptr, nullptr, nullptr, nullptr, nullptr), pageview::kHitSingleByte);
  EXPECT_EQ(c, 3);
  const Point beyond = TextDevice(Point{r.right + 100, (r.top + r.bottom) / 2});
  EXPECT_EQ(v.TextHitCode(beyond, &l, &c, nullptr, nullptr, nullptr, nullptr, nullptr), pageview::kHitNothing);
  // Right of the text the columns go on, one a virtual position.
  const int near = v.ColumnAtX(r.right + 5, 0, nullptr);
  const int far = v.ColumnAtX(r.right + 200, 0, nullptr);
  EXPECT_EQ(near, 4);
  EXPECT_GT(far, 5);
}

TEST_F(ObjectHitsTest, TheRectangleSelectionCoversWholeLinesOnly) {
  CMainView& v = OpenLines({"line 0", "line 1", "line 2", "line 3"});
  const int h = textcore::DotsToTenthMm(doc->m_lineHeights[0]);
  int first = 0, column = 0, count = 0, last = 0;
  // From the first line's top to the middle of the third.
  v.m_rectSelection = Rect{0, 0, 300, 2 * h + h / 2 + 10};
  ASSERT_TRUE(v.SelectionRectToRange(first, column, count, last));
  EXPECT_EQ(first, 0);
  EXPECT_EQ(column, 0);
  EXPECT_GE(count, 3);
  // A rectangle whose bottom lies in the upper half of the first line of
  // its page covers nothing.
  v.m_rectSelection = Rect{0, 0, 300, h / 4};
  EXPECT_FALSE(v.SelectionRectToRange(first, column, count, last));
  v.m_rectSelection = Rect{};
  EXPECT_FALSE(v.SelectionRectToRange(first, column, count, last));
}

}  // namespace
}  // namespace pagetest
