// The object message protocol of the root class: hit test and handle codes,
// cursors and tooltips, bounds, selection handles, and drag steps.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "pageobjects/base_com.h"
#include "pageobjects/geometry.h"
#include "pageobjects/rect_com.h"
#include "platform/byte_order.h"
#include "platform/metafile.h"

namespace {

using pageview::CBaseCom;
using platform::MetaOp;
using platform::Point;
using platform::Rect;

// A rotatable object whose device area is (100, 100)-(200, 160).
struct HitFixture {
  CBaseCom object;
  Rect device{100, 100, 200, 160};
  HitFixture() { object.m_flags = pageview::kObjectRotatable; }
  int Hit(Point p) {
    int kind = 0, axis = 0;
    // These objects have no adjust values, so the hit test is run without a device context; one
    // rectangle serves as both area arguments.
    return object.HitTest(nullptr, device, device, p, kind, axis);
  }
};

TEST(ObjectHitTest, HandlesOfALargeObject) {
  HitFixture f;
  // Handles reach 4 pixels to each side, edges included. Inside the area a miss falls back to the
  // body (-2), outside it to no hit (-1): (105, 105) is body, while (95, 100), 5 pixels left of
  // the corner, is nothing.
  const std::pair<Point, int> cases[] = {
      {{100, 100}, -3}, {{104, 104}, -3}, {{96, 96}, -3},  // within 4 pixels in both axes
      {{150, 100}, -7}, {{200, 100}, -4}, {{200, 130}, -10}, {{200, 160}, -6},
      {{150, 160}, -8}, {{100, 160}, -5}, {{100, 130}, -9},  {{88, 160}, -11},  // the knob, three handle sizes left
      {{105, 105}, -2}, {{150, 130}, -2},                                       // 5 pixels: the body
      {{95, 100}, -1},  {{300, 300}, -1},
  };
  for (const auto& [p, code] : cases) EXPECT_EQ(f.Hit(p), code) << p.x << "," << p.y;

  // Without the rotation flag the knob is not there.
  f.object.m_flags = 0;
  EXPECT_EQ(f.Hit({88, 160}), -1);
}

TEST(ObjectHitTest, SmallAndLockedObjects) {
  HitFixture f;
  f.device = Rect{100, 100, 115, 115};  // 15 pixels: corners only, no knob
  EXPECT_EQ(f.Hit({100, 100}), -3);
  EXPECT_EQ(f.Hit({115, 115}), -6);
  EXPECT_EQ(f.Hit({107, 100}), -2);  // a middle handle's place falls through to the body
  EXPECT_EQ(f.Hit({88, 115}), -1);   // nor is the knob hit

  HitFixture locked;
  // The rotatable flag stays set, so it is the lock that takes the knob away; the corner now
  // counts as body.
  locked.object.m_flags |= pageview::kObjectLocked;
  EXPECT_EQ(locked.Hit({100, 100}), -2);
  EXPECT_EQ(locked.Hit({88, 160}), -1);
  pageview::ObjectHitParams hit(nullptr, {100, 100}, locked.device, locked.device);
  EXPECT_EQ(locked.object.OnObjectMessage(pageview::kObjMsgHitTest, &hit, 0), pageview::ObjResultHitMove);
  EXPECT_EQ(hit.m_code, -2);
  // The message reports the kind of hit as its result and leaves the exact code in m_code, so the
  // parameters are built afresh for the second point.
  hit = pageview::ObjectHitParams(nullptr, {300, 100}, locked.device, locked.device);
  EXPECT_EQ(locked.object.OnObjectMessage(pageview::kObjMsgHitTest, &hit, 0), pageview::ObjResultNoHit);
  pageview::ObjectCursorParams cursor(nullptr, locked.device, locked.device, {100, 100}, 1);
  EXPECT_EQ(locked.object.OnObjectMessage(pageview::kObjMsgHandleCursor, &cursor, 0), pageview::ObjResultDone);
  // The cursor is not returned: it is left in RequestedObjectCursor, a variable all these tests
  // share.
  EXPECT_EQ(pageview::RequestedObjectCursor, pageview::kCursorArrow);
}

TEST(ObjectHitTest, RotatedObjectsAreHitInTheirOwnAxes) {
  HitFixture f;
  f.object.m_rotation = 900;  // turned about (150, 130): covers x 120..180, y 80..180
  Point tl{100, 100};
  // The corner lies (-50, -30) from the centre; a quarter turn takes that to (30, -50), so the
  // point to hit is about (180, 80).
  pageview::RotatePoint({150, 130}, tl, 900);
  EXPECT_EQ(f.Hit(tl), -3);
  // Turned back into the object's own axes this is (195, 130), 5 pixels short of the right middle
  // handle and therefore body.
  EXPECT_EQ(f.Hit({150, 175}), -2);
  EXPECT_EQ(f.Hit({195, 130}), -1);  // inside the unturned area, outside the turned one

  pageview::ObjectHitParams hit(nullptr, tl, f.device, f.device);
  EXPECT_EQ(f.object.OnObjectMessage(pageview::kObjMsgHitTest, &hit, 0), pageview::ObjResultHitHandle);
  EXPECT_EQ(hit.m_code, -3);
}

TEST(ObjectHandles, CursorsByHandleAndRotation) {
  struct Case {
    int rotation;
    int code;
    pageview::ObjectCursor cursor;
  };
  using enum pageview::ObjectCursor;
  // Angles are tenths of a degree, and the cursor follows the nearest 45 degree step. 3500 is 10
  // degrees short of a full turn and keeps the top handle's NS; 3300 is 30 degrees short, nearer
  // to 45, so the left handle's WE becomes NESW.
  const Case cases[] = {
      {0, -3, kCursorSizeNWSE},   {0, -6, kCursorSizeNWSE},   {0, -4, kCursorSizeNESW},    {0, -5, kCursorSizeNESW},
      {0, -7, kCursorSizeNS},     {0, -8, kCursorSizeNS},     {0, -9, kCursorSizeWE},      {0, -10, kCursorSizeWE},
      {900, -3, kCursorSizeNESW}, {900, -4, kCursorSizeNWSE}, {900, -7, kCursorSizeWE},    {900, -9, kCursorSizeNS},
      {450, -3, kCursorSizeNS},   {3500, -7, kCursorSizeNS},  {3300, -9, kCursorSizeNESW}, {0, -11, kCursorRotate},
      {0, -2, kCursorSizeAll},
  };
  for (const Case& c : cases) {
    CBaseCom object;
    object.m_rotation = c.rotation;
    // Reset first, so that a cursor left by the case before cannot pass for this one's.
    pageview::RequestedObjectCursor = kCursorNone;
    EXPECT_EQ(object.SetHandleCursor(c.code, 0, 0), 1);
    EXPECT_EQ(pageview::RequestedObjectCursor, c.cursor) << c.rotation << " " << c.code;
  }
  // Adjust handles by axis, then by kind.
  CBaseCom object;
  // Rows are kind, axis, cursor. Neighbouring rows expect different cursors, so a leftover value
  // would fail here without a reset.
  const std::tuple<int, int, pageview::ObjectCursor> adjust[] = {
      {0, 1, kCursorSizeWE},    {0, 2, kCursorSizeNS},         {0, 3, kCursorInnerStructure},
      {0, 0, kCursorLocalSize}, {1, 0, kCursorInnerStructure}, {2, 0, kCursorAdjustButton}};
  for (const auto& [kind, axis, cursor] : adjust) {
    EXPECT_EQ(object.SetHandleCursor(0, kind, axis), 1);
    EXPECT_EQ(pageview::RequestedObjectCursor, cursor);
  }
  // An axis without a cursor and the code for no hit both return 0 instead of 1.
  EXPECT_EQ(object.SetHandleCursor(0, 0, 5), 0);
  EXPECT_EQ(object.SetHandleCursor(-1, 0, 0), 0);
}

TEST(ObjectHandles, TooltipsThroughTheCursorMessage) {
  HitFixture f;
  // Asks with a last argument of 2, which fills m_text. Any result but ObjResultDone comes back as
  // a number in brackets, so a refusal cannot be mistaken for an empty text.
  auto tip = [&](Point p) -> std::string {
    pageview::ObjectCursorParams params(nullptr, f.device, f.device, p, 2);
    const int result = f.object.OnObjectMessage(pageview::kObjMsgHandleCursor, &params, 0);
    if (result != pageview::ObjResultDone) return "(" + std::to_string(result) + ")";
    return params.m_text;
  };
  EXPECT_EQ(tip({88, 160}), "\xCD\xCF\xB6\xAF\xB4\xCB\xB5\xF7\xBD\xDA\xC6\xF7\xBF\xC9\xD0\xFD\xD7\xAA\xB6\xD4\xCF\xF3");
  EXPECT_EQ(tip({200, 130}),
            "\xCD\xCF\xB6\xAF\xB4\xCB\xB5\xF7\xBD\xDA\xC6\xF7\xBF\xC9\xB8\xC4\xB1\xE4\xB3\xDF\xB4\xE7");
  EXPECT_EQ(tip({150, 130}), "(164)");  // the body has no tooltip
  EXPECT_EQ(tip({300, 300}), "(164)");
  // With 0 as the last argument the same body point is accepted, although it has no tooltip.
  pageview::ObjectCursorParams onIt(nullptr, f.device, f.device, {150, 130}, 0);
  EXPECT_EQ(f.object.OnObjectMessage(pageview::kObjMsgHandleCursor, &onIt, 0), pageview::ObjResultDone);
}

// Packs each value into two little-endian 16-bit words: the low 13 bits hold the coordinate, the
// top three the kind (x word) or the axis (y word). {4096, 4096, 0, 2} becomes 0x1000 and 0x5000.
// Coordinates must stay within 0 to 8191, or they would run into the kind and axis bits.
void SetAdjustValues(CBaseCom& object, const std::vector<pageview::AdjustValue>& values) {
  std::vector<std::uint8_t> bytes;
  for (const pageview::AdjustValue& v : values) {
    platform::AppendLe16(bytes, static_cast<std::uint16_t>(v.x | (v.kind << 13)));
    platform::AppendLe16(bytes, static_cast<std::uint16_t>(v.y | (v.axis << 13)));
  }
  object.SetProperty(pageview::kPropertyAdjustValues, bytes.data(), static_cast<int>(bytes.size()));
}

TEST(ObjectHandles, AdjustHandlesAreHitOnTheirGrid) {
  // One logical unit a pixel: the object's rectangle is its device area.
  platform::RecordingDeviceContext dc;
  CBaseCom object;
  object.m_rect = Rect{0, 0, 100, 60};
  // On the 100 by 60 object a coordinate of 8191 is the far edge, so 2048 is 25 across or 15 down.
  // Hits return the position in this list, and hidden entries still count: the last one is 3.
  SetAdjustValues(object, {{4096, 4096, 0, 2}, {0, 2048, 1, 0}, {8191, 8191, 3, 0}, {2048, 0, 2, 1}});
  auto hit = [&](Point p, int& kind, int& axis) {
    return object.HitTest(&dc, object.m_rect, object.m_rect, p, kind, axis);
  };
  // Start from values no handle has, so the first hit must write both.
  int kind = -1, axis = -1;
  EXPECT_EQ(hit({51, 31}, kind, axis), 0);  // (50, 30) on the grid's middle
  EXPECT_EQ(kind, 0);
  EXPECT_EQ(axis, 2);
  EXPECT_EQ(hit({-12, 15}, kind, axis), 1);  // an inner handle on the left edge is shown 12 further out
  EXPECT_EQ(kind, 1);
  EXPECT_EQ(hit({100, 60}, kind, axis), -6);  // the hidden one is never hit
  EXPECT_EQ(hit({25, -12}, kind, axis), 3);

  // Flipped horizontally, the grid is mirrored.
  object.m_flags |= pageview::kObjectFlippedX;
  // The left edge handle now belongs to the right edge, x = 100, and is again shown 12 further
  // out.
  EXPECT_EQ(hit({112, 15}, kind, axis), 1);

  // Kinds 1 and 2 are not shown on small objects, kind 0 is.
  CBaseCom small;
  small.m_rect = Rect{0, 0, 15, 15};
  SetAdjustValues(small, {{0, 4096, 1, 0}, {4096, 4096, 0, 0}});
  // Where entry 0 would be shown on a larger object: 12 left of the edge, half way down.
  EXPECT_EQ(small.HitTest(&dc, small.m_rect, small.m_rect, {-12, 7}, kind, axis), -1);
  EXPECT_EQ(small.HitTest(&dc, small.m_rect, small.m_rect, {8, 8}, kind, axis), 1);
}

TEST(ObjectHandles, SelectionHandlesDrawnByTheHandleMessage) {
  struct Case {
    std::uint32_t flags;
    Rect rect;
    int ellipses;
    int squares;
    platform::ColorRef pen;
  };
  // The columns after the rectangle are the knob count, the square count and the pen colour. A
  // locked object keeps its eight squares in a grey pen but loses the knob; a 15 pixel one has
  // corners only.
  const Case cases[] = {
      {pageview::kObjectRotatable, {100, 100, 200, 160}, 1, 8, 0},
      {0, {100, 100, 200, 160}, 0, 8, 0},
      {pageview::kObjectRotatable | pageview::kObjectLocked, {100, 100, 200, 160}, 0, 8, 0xC0C0C0},
      {pageview::kObjectRotatable, {100, 100, 115, 115}, 0, 4, 0},
  };
  for (const Case& c : cases) {
    CBaseCom object;
    object.m_flags = c.flags;
    platform::RecordingDeviceContext dc;
    int window = 0;
    // Any address other than null will do as the first argument; with null, as at the end of this
    // test, no handles are drawn.
    textcore::ObjectDrawParams params(&window, &dc, c.rect);
    EXPECT_EQ(pageview::DrawObjectHandles(object, params), pageview::ObjResultDone);
    int ellipses = 0, squares = 0;
    for (const platform::MetaRecord& r : dc.records) {
      if (r.op == MetaOp::kEllipse) {
        ++ellipses;
        EXPECT_EQ(r.brush.color, 0x00FF00u);
        // The knob is centred on (88, 160), the point the hit tests use. The fixed numbers hold
        // because the only case with a knob has its corner at (100, 160).
        EXPECT_EQ(r.rect, (Rect{100 - 12 - 4, 156, 100 - 12 + 4, 164}));
      }
      if (r.op == MetaOp::kRectangle) {
        ++squares;
        EXPECT_EQ(r.pen.color, c.pen);
        EXPECT_EQ(r.brush.color, 0xFFFFFFu);
        EXPECT_EQ(r.rect.Width(), 8);
      }
    }
    EXPECT_EQ(ellipses, c.ellipses);
    EXPECT_EQ(squares, c.squares);
  }
  // Without the draw flag nothing is drawn.
  CBaseCom object;
  platform::RecordingDeviceContext dc;
  textcore::ObjectDrawParams params(nullptr, &dc, {100, 100, 200, 160});
  pageview::DrawObjectHandles(object, params);
  EXPECT_TRUE(dc.records.empty());
}

TEST(ObjectBounds, RotationAndSelectionMargin) {
  platform::RecordingDeviceContext dc;
  CBaseCom object;
  object.m_rect = Rect{0, 0, 100, 50};
  EXPECT_EQ(pageview::GetObjectBounds(object, dc, false), (Rect{0, 0, 100, 50}));
  // With the last argument true the bounds grow by 20 on every side.
  EXPECT_EQ(pageview::GetObjectBounds(object, dc, true), (Rect{-20, -20, 120, 70}));
  object.m_rotation = 900;  // corners about (50, 25): x 25..75, y -25..75
  const Rect turned = pageview::GetObjectBounds(object, dc, false);
  EXPECT_NEAR(turned.left, 25, 1);
  EXPECT_NEAR(turned.right, 75, 1);
  EXPECT_NEAR(turned.top, -25, 1);
  EXPECT_NEAR(turned.bottom, 75, 1);
  // The root class has no drawing of its own and says so in the result.
  EXPECT_EQ(pageview::DrawObject(object, textcore::ObjectDrawParams(nullptr, &dc, object.m_rect)),
            pageview::ObjResultNotHandled);
}

// Sends a drag step with the handle code and pointer offset; the object's
// rectangle and rotation were saved by message 174 before.
void DragStep(CBaseCom& object, int code, Point offset) {
  pageview::ObjectHitParams hit;
  hit.m_code = code;
  pageview::ObjectDragParams drag;
  drag.m_hit = &hit;
  drag.m_offset = offset;
  platform::MetafileHandle outline;
  // The outline handle's address travels as the integer argument; the tests look only at the
  // object afterwards.
  object.OnObjectMessage(pageview::kObjMsgDragStep, &drag, reinterpret_cast<std::intptr_t>(&outline));
}

// Gives the left edge's middle as it appears on the page. The rectangle is stored unturned and
// turns about its centre, so a resize that moves the centre moves this point too unless the
// rectangle is shifted to make up for it.
Point LeftMiddleOnPage(const CBaseCom& object) {
  const Rect& r = object.m_rect;
  Point p{r.left, (r.top + r.bottom) / 2};
  pageview::RotatePoint({(r.left + r.right) / 2, (r.top + r.bottom) / 2}, p, object.m_rotation);
  return p;
}

TEST(ObjectDrag, ResizingKeepsTheOppositeEdgeOnThePage) {
  CBaseCom object;
  object.m_rect = Rect{0, 0, 100, 50};
  // Left middle starts at (50, -25). For it to stay there at width 120 the centre must go from
  // (50, 25) to (50, 35), so the stored rectangle becomes about (-10, 10)-(110, 60): its left
  // value changes although the edge stands still on the page.
  object.m_rotation = 900;  // its own x axis points down the page
  const Point before = LeftMiddleOnPage(object);
  pageview::ObjectDragParams begin;
  EXPECT_EQ(object.OnObjectMessage(pageview::kObjMsgDragBegin, &begin, 0), pageview::ObjResultDone);
  DragStep(object, pageview::kHandleRight, {0, 20});
  EXPECT_NEAR(object.m_rect.Width(), 120, 1);
  EXPECT_EQ(object.m_rect.Height(), 50);
  const Point after = LeftMiddleOnPage(object);
  EXPECT_NEAR(after.x, before.x, 1);
  EXPECT_NEAR(after.y, before.y, 1);

  // Steps start from the saved rectangle each time.
  DragStep(object, pageview::kHandleRight, {0, 40});
  EXPECT_NEAR(object.m_rect.Width(), 140, 1);
}

TEST(ObjectDrag, HandlesMoveTheirEdgesAndNeverLeaveASideUnder15) {
  struct Case {
    int code;
    Point offset;
    Rect expected;
  };
  // The offsets of 99 run across the handle's direction and must have no effect: a right handle
  // pulled by (30, 99) only takes the right edge from 300 to 330.
  const Case cases[] = {
      {pageview::kHandleBody, {7, -3}, {107, 97, 307, 197}},
      {pageview::kHandleRight, {30, 99}, {100, 100, 330, 200}},
      {pageview::kHandleLeft, {-30, 99}, {70, 100, 300, 200}},
      {pageview::kHandleTop, {99, -10}, {100, 90, 300, 200}},
      {pageview::kHandleBottomRight, {10, 20}, {100, 100, 310, 220}},
      {pageview::kHandleTopLeft, {-10, -20}, {90, 80, 300, 200}},
      // At least 15 units stay; the centre's half step is truncated, so the
      // shrunk object sits one unit over.
      {pageview::kHandleRight, {-500, 0}, {101, 100, 116, 200}},
      {pageview::kHandleBottom, {0, -500}, {100, 101, 300, 116}},
  };
  for (const Case& c : cases) {
    CBaseCom object;
    object.m_rect = Rect{100, 100, 300, 200};
    // The drag must begin before any step, since steps work from the rectangle saved here; the
    // message accepts null parameters.
    object.OnObjectMessage(pageview::kObjMsgDragBegin, nullptr, 0);
    DragStep(object, c.code, c.offset);
    EXPECT_EQ(object.m_rect, c.expected) << c.code;
  }
}

TEST(ObjectDrag, TheKnobTurnsTheObjectWithinAFullTurn) {
  CBaseCom object;
  object.m_rect = Rect{0, 0, 100, 50};
  object.OnObjectMessage(pageview::kObjMsgDragBegin, nullptr, 0);
  // The bottom-left corner (0, 50) taken a quarter turn on about the centre.
  DragStep(object, pageview::kHandleKnob, {25, -75});
  EXPECT_NEAR(object.m_rotation, 900, 1);
  // Goes round in steps of 7 degrees to reach every quadrant. The result must wrap, so 3600 or a
  // negative angle is a failure.
  for (int degrees = 0; degrees < 360; degrees += 7) {
    Point target{0, 50};
    pageview::RotatePoint({50, 25}, target, degrees * 10);
    DragStep(object, pageview::kHandleKnob, {target.x, target.y - 50});
    EXPECT_GE(object.m_rotation, 0);
    EXPECT_LE(object.m_rotation, 3599);
  }
}

TEST(ObjectDrag, SetRectRotatedKeepsUnchangedEdges) {
  CBaseCom object;
  object.m_rect = Rect{0, 0, 100, 50};
  object.SetRectRotated(Rect{0, 0, 200, 50});
  EXPECT_EQ(object.m_rect, (Rect{0, 0, 200, 50}));  // unrotated: replaced

  object.m_rect = Rect{0, 0, 100, 50};
  object.m_rotation = 900;
  const Point before = LeftMiddleOnPage(object);
  // Only the right edge differs from the current rectangle, so the left edge has to stay in place
  // on the page. The stored rectangle shifts to allow that, which is why the width and the page
  // point are checked and not the edges.
  object.SetRectRotated(Rect{0, 0, 140, 50});
  EXPECT_EQ(object.m_rect.Width(), 140);
  const Point after = LeftMiddleOnPage(object);
  EXPECT_NEAR(after.x, before.x, 1);
  EXPECT_NEAR(after.y, before.y, 1);
}

TEST(ObjectMessages, UnitSquareMappingAndUnknownMessages) {
  platform::RecordingDeviceContext dc;
  // Maps the 0 to 8191 grid that adjust values use onto the rectangle: 4096 lands half way, at 100
  // + 100 across and 50 + 50 down.
  pageview::MapUnitSquare(dc, Rect{100, 50, 300, 150});
  EXPECT_EQ(dc.LPtoDP(Point{0, 0}), (Point{100, 50}));
  EXPECT_EQ(dc.LPtoDP(Point{8191, 8191}), (Point{300, 150}));
  EXPECT_EQ(dc.LPtoDP(Point{4096, 4096}), (Point{200, 100}));

  CBaseCom object;
  // The root class leaves the region message unhandled, just like a number it does not know.
  EXPECT_EQ(object.OnObjectMessage(pageview::kObjMsgGetRegion, nullptr, 0), pageview::ObjResultNotHandled);
  EXPECT_EQ(object.OnObjectMessage(999, nullptr, 0), pageview::ObjResultNotHandled);
  EXPECT_EQ(object.OnObjectMessage(pageview::kObjMsgSetCreateCursor, nullptr, 0), pageview::ObjResultDone);
  EXPECT_EQ(pageview::RequestedObjectCursor, pageview::kCursorCross);
  EXPECT_EQ(object.MakeOutline(), nullptr);
}

}  // namespace
