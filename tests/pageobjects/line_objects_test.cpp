/*
 * Checks straight lines, polylines and simple figures: making and dragging them with mouse
 * messages, hitting, drawing and storing them. Drawing goes into a recording device or an outline
 * metafile, and small helpers reduce the records to lists of points. A straight line keeps its end
 * points as words from 0 to 8191 across its rectangle, so tests give page points and then check
 * both the rectangle and the words. Creating and dragging each need their begin message first, as
 * later offsets count from the state it sets.
 */
#include "pageobjects/line_objects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "pageobjects/object_classes.h"
#include "pageobjects/object_drawing.h"
#include "pageobjects/object_messages.h"
#include "platform/cfile.h"
#include "platform/metafile.h"

namespace {

using pageview::CGraphCom;
using pageview::CLineGraph;
using pageview::CRichLine;
using platform::MetaOp;
using platform::MetaRecord;
using platform::Point;
using platform::RecordingDeviceContext;
using platform::Rect;

// The type code goes in front of the object's form because ObjectFromBlock picks the class by it.
// The archive is closed before the bytes are taken, so nothing stays in its buffer.
std::vector<std::uint8_t> Image(pageview::CBaseCom& object) {
  platform::CMemFile file;
  textcore::Archive ar(file, textcore::Archive::store);
  const std::uint32_t code = object.GetTypeCode();
  ar << code;
  object.Serialize(ar);
  ar.Close();
  return file.Data();
}

// Reads a property as 16-bit words, low byte first. A missing property gives a null pointer and so
// an empty list, and an odd last byte is skipped by the i + 1 test.
std::vector<std::uint16_t> Words(const pageview::CBaseCom& object, std::uint16_t key) {
  int length = 0;
  const std::uint8_t* bytes = object.GetPropertyBlob(key, length);
  std::vector<std::uint16_t> words;
  for (int i = 0; bytes && i + 1 < length; i += 2)
    words.push_back(static_cast<std::uint16_t>(bytes[i] | (bytes[i + 1] << 8)));
  return words;
}

// The figures drawn inside path brackets (arrow heads).
std::vector<std::vector<Point>> PathFigures(const std::vector<MetaRecord>& records) {
  // Each path start opens a new figure, and lines outside the brackets, such as the shaft of an
  // arrow, are left out. A move record gives its place in points[0], a line record its target in
  // points[1].
  std::vector<std::vector<Point>> figures;
  bool inPath = false;
  for (const MetaRecord& r : records) {
    if (r.op == MetaOp::kBeginPath) {
      inPath = true;
      figures.emplace_back();
    } else if (r.op == MetaOp::kEndPath) {
      inPath = false;
    } else if (inPath && r.op == MetaOp::kMoveTo) {
      figures.back().push_back(r.points[0]);
    } else if (inPath && r.op == MetaOp::kLineTo) {
      figures.back().push_back(r.points[1]);
    }
  }
  return figures;
}

// Collects moves and lines in the order of recording and pays no heed to path brackets, so arrow
// heads would be included too.
std::vector<Point> LinePoints(const std::vector<MetaRecord>& records) {
  std::vector<Point> points;
  for (const MetaRecord& r : records) {
    if (r.op == MetaOp::kMoveTo) points.push_back(r.points[0]);
    if (r.op == MetaOp::kLineTo) points.push_back(r.points[1]);
  }
  return points;
}

// Plays one mouse step of the creation. The offset counts from the anchor given at the begin
// message, and the outline handle's address travels in the extra parameter; leaving it null asks
// for no outline.
int Track(pageview::CBaseCom& object, int message, Point offset, platform::MetafileHandle* outline = nullptr) {
  pageview::ObjectCreateTrack track;
  track.m_message = message;
  track.m_offset = offset;
  return object.OnObjectMessage(pageview::kObjMsgCreateTrack, &track, reinterpret_cast<std::intptr_t>(outline));
}

}  // namespace

TEST(RichLine, FlagsAndCreationSnapsToTheAxes) {
  CRichLine line;
  // Worked out, this is 0x157: 0x43F without 0x8, 0x20 and 0x400 leaves 0x17, and 0x140 is added.
  EXPECT_EQ(line.m_flags, (0x43Fu & ~0x8u & ~0x20u & ~0x400u) | 0x40u | 0x100u);
  Point anchor{100, 100};
  line.OnObjectMessage(pageview::kObjMsgCreateBegin, &anchor, 0);
  // Within 10 of the anchor nothing is made.
  platform::MetafileHandle outline;
  EXPECT_EQ(Track(line, pageview::kWmMouseMove, Point{6, -10}, &outline), pageview::ObjResultCreateContinue);
  EXPECT_EQ(outline, nullptr);
  EXPECT_TRUE(Words(line, pageview::kPropertyShapePath).empty());
  // 300 right while 8 up: horizontal, 15 high at least.
  EXPECT_EQ(Track(line, pageview::kWmLButtonUp, Point{300, -8}, &outline), pageview::ObjResultDone);
  ASSERT_NE(outline, nullptr);
  // The 8 upwards are dropped, so the line runs flat from (100, 100) to (400, 100). The rectangle
  // still gets a height of 15, though the line itself has none.
  EXPECT_EQ(line.m_rect, (Rect{100, 100, 400, 115}));
  // After the leading 1 come the start (0, 0) and the end (8191, 0), full width at the top edge.
  // The adjust values are the same two points without the leading word.
  EXPECT_EQ(Words(line, pageview::kPropertyShapePath), (std::vector<std::uint16_t>{1, 0, 0, 8191, 0}));
  EXPECT_EQ(Words(line, pageview::kPropertyAdjustValues), (std::vector<std::uint16_t>{0, 0, 8191, 0}));
  // The outline is drawn from its own origin, not from the anchor, and shows the snapped line.
  EXPECT_EQ(LinePoints(outline->records), (std::vector<Point>{{0, 0}, {300, 0}}));
  EXPECT_EQ(Track(line, 0x201, Point{300, 40}), pageview::ObjResultIgnored);
}

// The head-settings buttons follow the line kind; each sits on its end.
TEST(RichLine, ButtonsByLineKind) {
  struct Case {
    int lineKind;
    std::vector<std::uint16_t> handles;
  };
  // Each list starts with the two end points. A further pair with 0x4000 added to x is a settings
  // button: kind 1 has one at the end, kind 2 at the start, kind 3 both, the start first. The mark
  // lies above 8191, so it does not disturb the coordinate.
  const Case cases[] = {
      {0, {0, 8191, 8191, 0}},
      {1, {0, 8191, 8191, 0, 0x4000 | 8191, 0}},
      {2, {0, 8191, 8191, 0, 0x4000, 8191}},
      {3, {0, 8191, 8191, 0, 0x4000, 8191, 0x4000 | 8191, 0}},
  };
  for (const Case& c : cases) {
    CRichLine line;
    line.m_lineKind = static_cast<std::uint8_t>(c.lineKind);
    // The line rises from bottom left to top right, which puts the start at (0, 8191) and the end
    // at (8191, 0) and tells the two apart in each coordinate.
    line.SetEndpoints(Point{0, 500}, Point{1000, 0});
    EXPECT_EQ(line.m_rect, (Rect{0, 0, 1000, 500}));
    EXPECT_EQ(Words(line, pageview::kPropertyAdjustValues), c.handles) << c.lineKind;
  }
}

// The body is hit only near the segment; corners are no resize handles and
// a line has no rotation knob.
TEST(RichLine, HitTestNearTheSegment) {
  CRichLine line;
  line.SetEndpoints(Point{1000, 1000}, Point{2000, 2000});
  // The device rectangle is a tenth of the page size, so the segment here runs from (100, 100) to
  // (200, 200), and nearness is judged in device units.
  const Rect device{100, 100, 200, 200};
  struct Case {
    Point point;
    int code;
  };
  // (152, 149) is about 2 away from the diagonal and counts as the line; (170, 130) is about 28
  // away and does not. The rest stand where a frame would have a corner, a top middle handle or a
  // knob beside it.
  for (const Case& c : {Case{{150, 150}, pageview::kHandleBody}, Case{{152, 149}, pageview::kHandleBody},
                        Case{{170, 130}, pageview::kHandleNone}, Case{{200, 100}, pageview::kHandleNone},
                        Case{{150, 100}, pageview::kHandleNone}, Case{{88, 200}, pageview::kHandleNone}}) {
    int kind = 0, axis = 0;
    EXPECT_EQ(line.HitTest(nullptr, device, device, c.point, kind, axis), c.code) << c.point.x << "," << c.point.y;
  }
  // A flat line's middle, where a frame's middle handles would be, is its
  // body.
  CRichLine flat;
  flat.SetEndpoints(Point{1000, 1000}, Point{2000, 1000});
  const Rect thin{100, 100, 200, 102};
  int k = 0, a = 0;
  EXPECT_EQ(flat.HitTest(nullptr, thin, thin, Point{150, 100}, k, a), pageview::kHandleBody);
  EXPECT_EQ(flat.HitTest(nullptr, thin, thin, Point{150, 101}, k, a), pageview::kHandleBody);
  CRichLine bare;  // no geometry: no body
  bare.m_rect = Rect{1000, 1000, 2000, 2000};
  int kind = 0, axis = 0;
  EXPECT_EQ(bare.HitTest(nullptr, device, device, Point{150, 150}, kind, axis), pageview::kHandleNone);
}

// Drawn with its heads; turned about the middle of its end points.
TEST(RichLine, DrawsWithHeadsAndRotation) {
  CRichLine line;
  line.SetEndpoints(Point{0, 0}, Point{1000, 0});
  // One end gets a head and the other is left alone, so exactly one path figure is expected.
  line.m_endKind = pageview::kArrowTriangle;
  RecordingDeviceContext dc;
  EXPECT_EQ(pageview::DrawObject(line, textcore::ObjectDrawParams(nullptr, &dc, line.m_rect)), pageview::ObjResultDone);
  const std::vector<std::vector<Point>> heads = PathFigures(dc.records);
  ASSERT_EQ(heads.size(), 1u);
  // The largest x of the head must be the end point itself: the tip touches it and does not reach
  // beyond.
  int maxX = heads[0][0].x;
  for (Point p : heads[0]) maxX = std::max(maxX, p.x);
  EXPECT_EQ(maxX, 1000);  // the head at the end point

  Point a{0, 0}, b{8191, 0};
  line.m_rotation = 900;
  // Turns path coordinates into placed points in the same two variables. The middle is (500, 0),
  // so a quarter turn clockwise carries (0, 0) to (500, -500) and (1000, 0) to (500, 500).
  line.PlaceEndpoints(a, b, Point{0, 0});
  // (within a unit: the rotation rounds half up)
  EXPECT_NEAR(a.x, 500, 1);
  EXPECT_NEAR(a.y, -500, 1);
  EXPECT_NEAR(b.x, 500, 1);
  EXPECT_NEAR(b.y, 500, 1);
  line.m_flags |= pageview::kObjectFlippedX;
  line.m_rotation = 0;
  // The call before has overwritten both points, so they are set to path coordinates again.
  a = Point{0, 0};
  b = Point{8191, 0};
  line.PlaceEndpoints(a, b, Point{0, 0});
  // The flip mirrors across the width, so the start and the end change places.
  EXPECT_EQ(a, (Point{1000, 0}));
  EXPECT_EQ(b, (Point{0, 0}));
}

// Dragging an end point: snapped to the other end's axes, rotation and flips
// folded into the points; meeting ends change nothing.
TEST(RichLine, EndPointDrag) {
  CRichLine line;
  line.SetEndpoints(Point{0, 0}, Point{1000, 500});
  line.m_rotation = 0;
  pageview::ObjectHitParams hit;
  hit.m_code = 1;  // the end point
  pageview::ObjectDragParams drag;
  drag.m_hit = &hit;
  // Fixes the starting position: the offsets of the steps count from here and not from the step
  // before.
  line.OnObjectMessage(pageview::kObjMsgDragBegin, &drag, 0);
  drag.m_offset = Point{-995, -300};  // to (5, 200): x snaps to 0
  platform::MetafileHandle outline;
  line.OnObjectMessage(pageview::kObjMsgDragStep, &drag, reinterpret_cast<std::intptr_t>(&outline));
  ASSERT_NE(outline, nullptr);
  // The line is now upright and has no width, but the rectangle is given 15, the same least size
  // as in creation.
  EXPECT_EQ(line.m_rect, (Rect{0, 0, 15, 200}));
  // Start (0, 0) and end (0, 8191): the words follow the snapped line, not the widened rectangle.
  EXPECT_EQ(Words(line, pageview::kPropertyShapePath), (std::vector<std::uint16_t>{1, 0, 0, 0, 8191}));

  // Begins anew from the end's present place, (0, 200), so the offset below leads to (3, 4), close
  // enough to the start to count as meeting it.
  line.OnObjectMessage(pageview::kObjMsgDragBegin, &drag, 0);
  // Comparing the whole stored form catches a change in a property or flag as well as one in the
  // rectangle.
  const std::vector<std::uint8_t> before = Image(line);
  drag.m_offset = Point{3, -196};  // onto the start point
  platform::MetafileHandle none;
  line.OnObjectMessage(pageview::kObjMsgDragStep, &drag, reinterpret_cast<std::intptr_t>(&none));
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(Image(line), before);
}

TEST(LineObjects, StoredFormsRoundTripThroughTheRegistry) {
  CRichLine line;
  line.m_lineKind = 3;
  line.m_endKind = 6;
  line.m_startLengthStep = 3;
  line.SetEndpoints(Point{10, 20}, Point{300, 400});
  CLineGraph polyline;
  polyline.m_rect = Rect{0, 0, 100, 50};
  polyline.m_closed = 1;
  polyline.m_referenceWidth = 100;
  polyline.m_referenceHeight = 50;
  polyline.SetVertices({{0, 0}, {100, 0}, {50, 50}});
  CGraphCom figure;
  figure.m_figureKind = CGraphCom::kFigureEllipse;
  figure.m_rect = Rect{5, 5, 50, 50};
  // The objects are handled through their base class, so the class of the loaded one depends on
  // the stored type code alone.
  for (pageview::CBaseCom* object : std::initializer_list<pageview::CBaseCom*>{&line, &polyline, &figure}) {
    SCOPED_TRACE(object->GetTypeCode());
    const std::vector<std::uint8_t> image = Image(*object);
    std::unique_ptr<pageview::CBaseCom> loaded = pageview::ObjectFromBlock(image);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetTypeCode(), object->GetTypeCode());
    EXPECT_EQ(Image(*loaded), image);
  }
  // The line's seven bytes close its form, in their order.
  const std::vector<std::uint8_t> image = Image(line);
  // The end kind 6 set above shows as the fifth of the seven, so a swapped order of writing would
  // be noticed even though the round trip would still succeed.
  EXPECT_EQ(std::vector<std::uint8_t>(image.end() - 7, image.end()), (std::vector<std::uint8_t>{1, 3, 1, 1, 6, 0, 3}));
  EXPECT_EQ(CGraphCom().m_flags & pageview::kObjectPropertiesDialog, 0u);
}

// Polylines: scaled through the reference size, closed without doubling
// the last vertex; created vertex by vertex.
TEST(LineGraph, DrawingAndCreation) {
  CLineGraph polyline;
  polyline.m_rect = Rect{0, 0, 200, 50};
  // The rectangle is 200 wide for a reference of 100, so x doubles and y stays. With the corner at
  // (10, 10), the vertex (50, 50) is drawn at (110, 60).
  polyline.m_referenceWidth = 100;
  polyline.m_referenceHeight = 50;
  polyline.m_closed = 1;
  // The last vertex repeats the first, so closing must add nothing. The shorter list further down
  // lacks it and gets one line more, and both give the same four points.
  polyline.SetVertices({{0, 0}, {100, 0}, {50, 50}, {0, 0}});
  RecordingDeviceContext dc;
  polyline.DrawVertices(dc, Rect{10, 10, 210, 60});
  EXPECT_EQ(LinePoints(dc.records), (std::vector<Point>{{10, 10}, {210, 10}, {110, 60}, {10, 10}}));
  polyline.SetVertices({{0, 0}, {100, 0}, {50, 50}});
  RecordingDeviceContext closed;
  polyline.DrawVertices(closed, Rect{10, 10, 210, 60});
  EXPECT_EQ(LinePoints(closed.records), (std::vector<Point>{{10, 10}, {210, 10}, {110, 60}, {10, 10}}));
  // A single vertex makes no line, not even when closed, so the device must receive no records.
  polyline.SetVertices({{0, 0}});
  RecordingDeviceContext single;
  polyline.DrawVertices(single, Rect{10, 10, 210, 60});
  EXPECT_TRUE(single.records.empty());

  CLineGraph drawn;
  // While the polyline is being made its vertices are taken as they are; the reference size is set
  // when creation ends.
  EXPECT_EQ(drawn.m_referenceWidth, CLineGraph::kUnscaled);
  Point anchor{1000, 1000};
  drawn.OnObjectMessage(pageview::kObjMsgCreateBegin, &anchor, 0);
  // The begin message already makes two vertices: the anchor and the one that follows the mouse.
  EXPECT_EQ(drawn.GetVertices().size(), 2u);
  Track(drawn, pageview::kWmMouseMove, Point{300, 0});
  EXPECT_EQ(drawn.m_rect, (Rect{1000, 1000, 1300, 1015}));  // a horizontal polyline is 15 high
  Track(drawn, pageview::kWmLButtonDown, Point{300, 0});    // fixes the vertex
  Track(drawn, pageview::kWmMouseMove, Point{300, -200});
  // The new vertex is 200 above the anchor, which lifts the top of the rectangle from 1000 to 800.
  // Vertices are relative to that corner, so the earlier ones move down from y 0 to y 200 and keep
  // their place on the page.
  EXPECT_EQ(drawn.GetVertices(), (std::vector<Point>{{0, 200}, {300, 200}, {300, 0}}));
  EXPECT_EQ(drawn.m_rect, (Rect{1000, 800, 1300, 1000}));
  EXPECT_EQ(Track(drawn, pageview::kWmLButtonDblClk, Point{300, -200}), pageview::ObjResultDone);
  int created = 0;
  // Reports through the int whether an object came about, and takes the final size, 300 x 200, as
  // the reference for later scaling.
  drawn.OnObjectMessage(pageview::kObjMsgCreateEnd, &created, 0);
  EXPECT_EQ(created, 1);
  EXPECT_EQ(drawn.m_referenceWidth, 300);
  EXPECT_EQ(drawn.m_referenceHeight, 200);
  // Resized to twice its width, it is drawn twice as wide.
  drawn.m_rect.right = drawn.m_rect.left + 600;
  RecordingDeviceContext wide;
  drawn.DrawVertices(wide, Rect{0, 0, 600, 200});
  // 600 over the reference width of 300 doubles each x, and the height is unchanged.
  EXPECT_EQ(LinePoints(wide.records), (std::vector<Point>{{0, 200}, {600, 200}, {600, 0}}));
}

TEST(GraphCom, FiguresOfOlderDocuments) {
  struct Case {
    int kind;
    std::vector<MetaOp> ops;
  };
  // The diamond has no drawing call of its own and appears as one move and four lines, the last
  // one back to the start. A kind that is not known draws nothing.
  const Case cases[] = {
      {1, {MetaOp::kRectangle}},
      {2, {MetaOp::kRoundRect}},
      {3, {MetaOp::kMoveTo, MetaOp::kLineTo, MetaOp::kLineTo, MetaOp::kLineTo, MetaOp::kLineTo}},
      {4, {MetaOp::kEllipse}},
      {7, {}},
  };
  for (const Case& c : cases) {
    CGraphCom figure;
    figure.m_figureKind = c.kind;
    RecordingDeviceContext dc;
    figure.DrawFigure(dc, 320, 160, 0, 0);
    EXPECT_EQ(dc.Ops(), c.ops) << c.kind;
    if (c.kind == 2) {
      // The corner sizes follow the figure: 20 and 10 are a sixteenth of 320 and 160.
      EXPECT_EQ(dc.records[0].a, 20);
      EXPECT_EQ(dc.records[0].b, 10);
    }
    if (c.kind == 3) {
      // The corners are the middles of the four sides, starting at the left one and going round by
      // the top.
      EXPECT_EQ(LinePoints(dc.records), (std::vector<Point>{{0, 80}, {160, 0}, {320, 80}, {160, 160}, {0, 80}}));
    }
    // A null brush leaves the inside unpainted, so what lies behind a figure stays visible.
    for (const MetaRecord& r : dc.records) EXPECT_EQ(r.brush.style, platform::BS_NULL);
  }
}
