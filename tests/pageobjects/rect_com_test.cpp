// Rectangle objects: the stored form of every version, the fills, shadows
// and edges they draw, their bounds, creation by dragging a frame and their
// outline.
#include "pageobjects/rect_com.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "pageobjects/object_classes.h"
#include "pageview_test_support.h"
#include "platform/metafile.h"
#include "support/test_support.h"

namespace {

using efadtest::LeBytes;
using pageview::CRectCom;
using platform::MetaOp;
using platform::Point;
using platform::Rect;

// The PageObjectStream head of a rectangle object: page 3, rectangle
// (10, 20)-(110, 220), layer -5, id 17, rotation 450 where stored, no
// property block.
LeBytes Head(std::int32_t version) {
  LeBytes b;
  // Versions below 0x1000 have the short head: the argument itself isn't written, the first word
  // is simply 7, and flags, layer, id, rotation and property block are all absent. The edges word
  // follows the rectangle directly.
  if (version < 0x1000) {
    b.I32(7).I32(99).I32(3).I32(10).I32(20).I32(110).I32(220);
    return b;
  }
  b.I32(version).I32(2).U32(0x43F).I32(3).I32(10).I32(20).I32(110).I32(220).I32(-5).I32(17);
  // Rotation joins the head at 0x1101, so a 0x1100 stream goes straight from the id to the
  // property block.
  if (version >= 0x1101) b.I32(450);
  b.U32(0xFFFFFFFF).U16(0);
  return b;
}

// The font record: height -40, weight 700, italic, character set 134, face
// "黑体".
void AppendFont(LeBytes& b) {
  b.I32(-40).I32(0).I32(0).I32(0).I32(700).U8(1).U8(0).U8(0).U8(134).U8(7).U8(0).U8(2).U8(0);
  // Four name bytes and 28 bytes of filling make a fixed 32-byte face name. With five 32-bit
  // values and eight single bytes before it, the record is 20 + 8 + 32 = 60 bytes.
  b.Str("\xBA\xDA\xCC\xE5").Fill(28);
}

// The rectangle attributes as the version stores them.
std::vector<std::uint8_t> Stream(std::int32_t version, std::int32_t stopCount = 3) {
  LeBytes b = Head(version);
  b.I32(5);  // edges: top and bottom
  // Streams below 0x1101 end after the edges. From here the order is line type, width and colour,
  // shadow direction, offset and colour, then fill kind, fill colour, pattern and picture
  // placement. The order has to match what Serialize reads, as nothing in the stream labels a
  // field.
  if (version >= 0x1101) {
    b.I32(2).I32(30).U32(0x0000FF).I32(5).I32(25).U32(0x808080).I32(2).U32(0x00FF00).I32(12).I32(3);
    b.I32(1).I32(stopCount);
    // Each stop's value tells its index: stop 0 is 0x111111, stop 2 is 0x333333, stop 7 is
    // 0x888888. A stop read from the wrong place therefore shows up in the expectations.
    for (std::int32_t i = 0; i < stopCount; ++i) b.U32(0x111111u * static_cast<std::uint32_t>(i + 1));
    b.U16(0x4947).U32(0);  // no fill picture
    AppendFont(b);
    // Text colour, then horizontal and vertical alignment as 16-bit values.
    b.U32(0x0000FF).U16(2).U16(3);
  }
  if (version == 0x1103) {
    // Border width 2 and gap 1 come first. The next word carries two settings at once: the value 2
    // loads as m_borderSingleColor 0 and m_noPrint 1. The border colour comes last.
    b.I16(2).I16(1).U32(2).U32(0xFF0000);
    b.I32(3).I32(2).U32(1).U32(2).Fill(24);                // the border's gradient, 40 bytes
    b.U16(0x4244).I32(0).U32(3).U16(0).U8(1).U8(2).U8(3);  // border: no corner turning, a 3-byte edge glyph
    b.U32(0xFFFFFFFF).U16(0);                              // and no corner glyph
  }
  // These 40 bytes close the stream from 0x1102 on: right after the alignments in 0x1102, after
  // the border data in 0x1103. If the loader skipped them, the sentinel check in LoadWithSentinel
  // would fail.
  if (version >= 0x1102) b.Fill(40);
  return b.bytes;
}

// Reads the object and then one more 32-bit word, which must be the
// sentinel that follows the object's bytes.
void LoadWithSentinel(CRectCom& object, std::vector<std::uint8_t> bytes) {
  // The vector is taken by value, so the sentinel lands on a copy and the caller can still compare
  // its own bytes with what the object stores later.
  platform::AppendLe32(bytes, 0xCAFEF00D);
  platform::CMemFile file(bytes);
  textcore::Archive ar(file, textcore::Archive::load);
  object.Serialize(ar);
  std::uint32_t sentinel = 0;
  ar >> sentinel;
  EXPECT_EQ(sentinel, 0xCAFEF00Du);
}

// Loads a stream with every block present, checks the fields one by one, then stores the object
// again and compares the bytes.
TEST(RectComStream, TheNewestVersionRoundTripsByteForByte) {
  const std::vector<std::uint8_t> stored = Stream(0x1103);
  CRectCom object;
  LoadWithSentinel(object, stored);
  EXPECT_EQ(object.m_rotation, 450);
  EXPECT_EQ(object.m_edges, 5);
  EXPECT_EQ(object.m_lineType, 2);
  EXPECT_EQ(object.m_lineWidth, 30);
  EXPECT_EQ(object.m_shadowDir, 5);
  EXPECT_EQ(object.m_fillKind, 2);
  EXPECT_EQ(object.m_pattern, 12);
  EXPECT_EQ(object.m_picturePlacement, 3);
  EXPECT_EQ(object.m_gradientKind, 1);
  EXPECT_EQ(object.m_gradientCount, 3);
  EXPECT_EQ(object.m_gradientStops[2], 0x333333u);
  EXPECT_EQ(object.m_font.lfHeight, -40);
  EXPECT_EQ(object.m_font.lfWeight, 700);
  EXPECT_EQ(object.m_font.lfCharSet, 134);
  // The string is built up to the first zero byte, so only the name is compared here and not the
  // filling behind it.
  EXPECT_EQ(std::string(object.m_font.lfFaceName.data()), "\xBA\xDA\xCC\xE5");
  EXPECT_EQ(object.m_hAlign, 2);
  EXPECT_EQ(object.m_vAlign, 3);
  EXPECT_EQ(object.m_borderWidth, 2);
  EXPECT_EQ(object.m_borderGap, 1);
  EXPECT_EQ(object.m_borderSingleColor, 0);
  EXPECT_EQ(object.m_noPrint, 1);
  EXPECT_EQ(object.m_borderColor, 0xFF0000u);
  EXPECT_EQ(object.m_borderGradient.kind, 3);
  EXPECT_EQ(object.m_border.m_cornerTurning, 0);
  EXPECT_FALSE(object.m_border.IsPlain());
  // The byte comparison also covers stored values that have no expectation of their own, such as
  // the line colour, the layer and the trailing 40 bytes.
  EXPECT_EQ(efadtest::StoreToBytes(object), stored);
}

// Each older stream is loaded into a fresh object. Fields the version stores must hold the
// stream's values, and the others must still equal those of an untouched object. The object is
// then stored and loaded once more to show that an old document is upgraded without losing what it
// held.
TEST(RectComStream, OlderVersionsKeepTheConstructorValuesOfWhatTheyLack) {
  struct Case {
    std::int32_t version;
    bool attributes;  // line, shadow, fill, gradient, picture, font, alignments
  };
  const CRectCom defaults;
  // Versions 1 and 0x1100 carry only a head and the edges, hence false; the attribute block begins
  // with 0x1101.
  for (const Case c : {Case{1, false}, Case{0x1100, false}, Case{0x1101, true}, Case{0x1102, true}}) {
    CRectCom object;
    LoadWithSentinel(object, Stream(c.version));  // every byte consumed, none beyond
    EXPECT_EQ(object.m_edges, 5) << c.version;
    EXPECT_EQ(object.m_lineType, c.attributes ? 2 : defaults.m_lineType) << c.version;
    EXPECT_EQ(object.m_fillColor, c.attributes ? 0x00FF00u : defaults.m_fillColor) << c.version;
    // -32 is the constructor's font height, which differs from the stored -40, so the check can
    // tell a loaded font from an untouched one.
    EXPECT_EQ(object.m_font.lfHeight, c.attributes ? -40 : -32) << c.version;
    EXPECT_EQ(object.m_vAlign, c.attributes ? 3 : 0) << c.version;
    // No version before the newest has an ornamental border.
    EXPECT_EQ(object.m_borderWidth, 0);
    EXPECT_EQ(object.m_borderSingleColor, 1);
    EXPECT_EQ(object.m_noPrint, 0);
    EXPECT_TRUE(object.m_border.IsPlain());

    // Written again, it is the newest form with every field.
    const std::vector<std::uint8_t> written = efadtest::StoreToBytes(object);
    // StoreToBytes puts no type code in front, so the first word is the version. It is 0x1103
    // whichever version was loaded.
    EXPECT_EQ(platform::LoadLe32(written.data()), 0x1103u);
    CRectCom again;
    efadtest::LoadFromBytes(again, written);
    EXPECT_EQ(again.m_lineType, object.m_lineType);
    EXPECT_EQ(again.m_font, object.m_font);
    // The rectangle sits at different offsets in the short and the long head, so this also checks
    // that both were read correctly.
    EXPECT_EQ(again.m_rect, (Rect{10, 20, 110, 220}));
  }
}

TEST(RectComStream, DefaultsAndTheUnstoredPatternBackground) {
  CRectCom object;
  EXPECT_EQ(object.m_flags, 0x43Fu);
  EXPECT_EQ(object.GetTypeName(), "\xBE\xD8\xD0\xCE\xB6\xD4\xCF\xF3");  // 矩形对象
  // Compared with a char literal because the byte 0xCB is negative where char is signed; an
  // integer 0xCB would not match there.
  EXPECT_EQ(object.m_font.lfFaceName[0], '\xCB');
  object.m_fillKind = pageview::kFillPattern;
  object.m_patternBackColor = 0x123456;
  CRectCom copy;
  efadtest::LoadFromBytes(copy, efadtest::StoreToBytes(object));
  // The fill kind survives the copy but 0x123456 does not: the pattern background stays at the
  // constructor's white. GetFillColor answers with that background for a pattern fill, so it is
  // white too.
  EXPECT_EQ(copy.m_patternBackColor, 0xFFFFFFu);
  EXPECT_EQ(copy.GetFillColor(), 0xFFFFFFu);

  // The registry makes rectangle objects from their type code.
  const pageview::ObjectClass* cls = pageview::FindObjectClass(2);
  ASSERT_NE(cls, nullptr);
  EXPECT_EQ(cls->m_create()->GetTypeCode(), 2);
  // ObjectFromBlock takes the four-byte type code followed by the object's own stream.
  // StoreToBytes and Stream give only the stream, so the code is put in front by hand.
  std::vector<std::uint8_t> block = LeBytes().U32(2).bytes;
  const std::vector<std::uint8_t> stream = Stream(0x1103);
  block.insert(block.end(), stream.begin(), stream.end());
  auto rebuilt = pageview::ObjectFromBlock(block);
  ASSERT_NE(rebuilt, nullptr);
  // The width is stored only in 0x1103 and is 0 in objects loaded from older streams, so 2 shows
  // that the rebuilt object read its stream as far as the border.
  EXPECT_EQ(static_cast<CRectCom&>(*rebuilt).m_borderWidth, 2);
}

// The stream announces ten stops and really contains ten. The loader keeps the first eight and
// must still read past 0x999999 and 0xAAAAAA, or the fill picture, the font and the sentinel would
// be read from the wrong place.
TEST(RectComStream, ADamagedGradientCountCannotOverrunTheStops) {
  CRectCom object;
  LoadWithSentinel(object, Stream(0x1101, 10));
  EXPECT_EQ(object.m_gradientCount, 8);
  EXPECT_EQ(object.m_gradientStops[7], 0x888888u);
  EXPECT_EQ(object.m_textColor, 0x0000FFu);  // what follows the stops is read in place

  CRectCom truncated;
  std::vector<std::uint8_t> bytes = Stream(0x1103);
  // Counted from the end: 40 closing bytes, 6 for the missing corner glyph and 15 for the border
  // with its edge glyph make 61, and the gradient's 40 make 101. Cutting 100 leaves one byte of
  // the gradient, so loading has to throw.
  bytes.resize(bytes.size() - 100);  // into the border's gradient
  EXPECT_ANY_THROW(efadtest::LoadFromBytes(truncated, bytes));
}

// A rectangle object whose whole region is its device rectangle and whose
// main region, when asked, is the rectangle grown by 10 pixels; its draw
// message draws shadow and fill as the shape classes do.
class RegionRect : public CRectCom {
 public:
  // When either switch is off, the message goes on to CRectCom's own handler instead of being
  // answered here.
  bool answersMain = false;
  bool answersWhole = true;
  int extras = 0;
  // The pen selected in the context when the extras message arrived, kept because FillInterior
  // puts the old pen back before it returns.
  platform::PenSpec penAtExtras;
  int OnObjectMessage(int code, void* param, std::intptr_t extra) override {
    // The cast runs for every message, including those whose param is something else. It is
    // harmless as long as params is dereferenced only in the drawing and region cases.
    const auto* params = static_cast<const textcore::ObjectDrawParams*>(param);
    switch (code) {
      case pageview::kObjMsgGetRegion:
        if (!answersWhole) break;
        *reinterpret_cast<platform::Region*>(extra) =
            platform::Region::FromRect(params->m_dc->LPtoDP(params->m_rect).Normalized());
        return pageview::ObjResultDone;
      case pageview::kObjMsgGetMainRegion: {
        if (!answersMain) break;
        // Normalized puts the sides in order first, so that subtracting and adding 10 always grows
        // the rectangle. {10, 10, 60, 40} becomes {0, 0, 70, 50}.
        Rect r = params->m_dc->LPtoDP(params->m_rect).Normalized();
        r = Rect{r.left - 10, r.top - 10, r.right + 10, r.bottom + 10};
        *reinterpret_cast<platform::Region*>(extra) = platform::Region::FromRect(r);
        return pageview::ObjResultDone;
      }
      case pageview::kObjMsgDrawExtras:
        ++extras;
        penAtExtras = params->m_dc->GetPen();
        return pageview::ObjResultDone;
      case pageview::kObjMsgDraw:
        // The shadow goes first so that the fill covers the part where the two overlap.
        DrawShadow(*params);
        FillInterior(*params);
        return pageview::ObjResultDone;
      default: break;
    }
    return CRectCom::OnObjectMessage(code, param, extra);
  }
};

std::vector<MetaOp> Ops(const platform::RecordingDeviceContext& dc) { return dc.Ops(); }

// Calls FillInterior directly on a recording context, so the records hold the fill alone, without
// shadow or edges.
TEST(RectComDrawing, EachFillKindReachesTheContext) {
  pageview_test::EnsureGuiApp();
  const Rect rect{10, 10, 60, 40};
  struct Case {
    int kind;
    std::vector<MetaOp> ops;
  };
  const Case cases[] = {
      {pageview::kFillWhite, {MetaOp::kFillRegion}},
      {pageview::kFillColour, {MetaOp::kFillRegion}},
      {pageview::kFillPattern, {MetaOp::kFillRegion}},
      {pageview::kFillPicture, {MetaOp::kIntersectClipRegion, MetaOp::kRenderPicture}},
      {pageview::kFillTransparent, {}},
  };
  for (const Case& c : cases) {
    RegionRect object;
    object.m_fillKind = c.kind;
    // Both colours are set for every kind, so the white fill also proves that it ignores them.
    object.m_fillColor = 0x00FF00;
    object.m_patternBackColor = 0x0000FF;
    object.m_pattern = 50;
    if (c.kind == pageview::kFillPicture) {
      const auto path = std::filesystem::path(EFAD_TEST_DATA) / "data" / "quad.gif";
      ASSERT_EQ(object.m_fillPicture.LoadFromFile(path.string()), 1);
      object.m_picturePlacement = pageview::kPlaceStretch;
    }
    platform::RecordingDeviceContext dc;
    textcore::ObjectDrawParams params(nullptr, &dc, rect);
    params.m_clip = rect;
    object.FillInterior(params);
    std::vector<MetaOp> ops = Ops(dc);
    EXPECT_EQ(ops, c.ops) << c.kind;
    // A fill sends the extras message exactly once; a transparent object sends none.
    EXPECT_EQ(object.extras, c.kind == pageview::kFillTransparent ? 0 : 1) << c.kind;
    if (c.kind != pageview::kFillTransparent) {
      EXPECT_EQ(object.penAtExtras.style, platform::PS_NULL);
    }
    EXPECT_EQ(dc.GetPen().style, platform::PS_SOLID);  // put back after the extras
    // The transparent case recorded nothing, and front() on an empty vector is undefined.
    if (ops.empty()) continue;
    const platform::MetaRecord& first = dc.records.front();
    // For the picture this is the clip region set before drawing; for the others it is the filled
    // region itself.
    EXPECT_EQ(first.region, platform::Region::FromRect(rect));
    switch (c.kind) {
      case pageview::kFillWhite: EXPECT_EQ(first.brush, (platform::BrushSpec{platform::BS_SOLID, 0xFFFFFF})); break;
      case pageview::kFillColour: EXPECT_EQ(first.brush, (platform::BrushSpec{platform::BS_SOLID, 0x00FF00})); break;
      case pageview::kFillPattern:
        EXPECT_EQ(first.brush.style, platform::BS_PATTERN);
        EXPECT_EQ(first.brush.pattern[0], 0xCC);  // small checkerboard
        // A monochrome pattern brush takes its two colours from the context's text and background
        // colours, so both must be set before the region is filled.
        EXPECT_EQ(first.textColor, 0x00FF00u);
        EXPECT_EQ(first.bkColor, 0x0000FFu);
        EXPECT_EQ(first.bkMode, platform::OPAQUE);
        break;
      // With stretch placement the picture takes the whole rectangle; record 0 is the clip.
      case pageview::kFillPicture: EXPECT_EQ(dc.records[1].rect, rect); break;
      default: break;
    }
  }
}

TEST(RectComDrawing, GradientFillAndTheWhiteRestOfTheMainRegion) {
  RegionRect object;
  object.m_fillKind = pageview::kFillGradient;
  object.m_gradientKind = 1;
  object.m_gradientCount = 2;
  object.m_gradientStops = {0x000000, 0xFFFFFF};
  object.answersMain = true;
  platform::RecordingDeviceContext dc;
  textcore::ObjectDrawParams params(nullptr, &dc, {10, 10, 60, 40});
  object.FillInterior(params);
  const std::vector<MetaOp> ops = Ops(dc);
  // At least a clip, one blit and the white remainder. The number of blits is left open, so only
  // the first two records and the last one are checked.
  ASSERT_GE(ops.size(), 3u);
  EXPECT_EQ(ops.front(), MetaOp::kIntersectClipRegion);
  EXPECT_EQ(ops[1], MetaOp::kStretchBlt);
  EXPECT_EQ(dc.records[1].rop, platform::SRCCOPY);
  // The main region outside the whole region is painted white.
  const platform::MetaRecord& rest = dc.records.back();
  EXPECT_EQ(rest.op, MetaOp::kFillRegion);
  EXPECT_EQ(rest.brush.color, 0xFFFFFFu);
  // The expected region is {0, 0, 70, 50} less {10, 10, 60, 40}, a frame 10 pixels wide around the
  // gradient.
  EXPECT_EQ(rest.region, platform::Region::Combine(platform::Region::FromRect({0, 0, 70, 50}),
                                                   platform::Region::FromRect({10, 10, 60, 40}), platform::RGN_DIFF));

  // Without a whole region the kind's fill is skipped and the main region
  // is painted white whole.
  RegionRect mainOnly;
  mainOnly.answersWhole = false;
  mainOnly.answersMain = true;
  mainOnly.m_fillKind = pageview::kFillColour;
  platform::RecordingDeviceContext dc2;
  mainOnly.FillInterior(textcore::ObjectDrawParams(nullptr, &dc2, {10, 10, 60, 40}));
  ASSERT_EQ(dc2.records.size(), 1u);
  EXPECT_EQ(dc2.records[0].region, platform::Region::FromRect({0, 0, 70, 50}));
}

TEST(RectComDrawing, ShadowsAreDrawnOnceInTheShadowColour) {
  // Without a main region the object draws itself moved, in the shadow
  // colour, and then itself.
  RegionRect object;
  object.m_shadowDir = 5;
  object.m_shadowOffset = 4;
  object.m_shadowColor = 0x808080;
  object.m_fillKind = pageview::kFillColour;
  object.m_fillColor = 0x00FF00;
  platform::RecordingDeviceContext dc;
  pageview::DrawObject(object, textcore::ObjectDrawParams(nullptr, &dc, {10, 10, 60, 40}));
  // Exactly two records: while the object draws itself as its own shadow it must not start another
  // shadow.
  ASSERT_EQ(dc.records.size(), 2u);
  EXPECT_EQ(dc.records[0].brush.color, 0x808080u);
  // Direction 5 is down and right, so an offset of 4 moves {10, 10, 60, 40} to {14, 14, 64, 44}.
  EXPECT_EQ(dc.records[0].region, platform::Region::FromRect({14, 14, 64, 44}));
  EXPECT_EQ(dc.records[1].brush.color, 0x00FF00u);
  EXPECT_EQ(object.m_fillKind, pageview::kFillColour);  // the fields are back
  EXPECT_EQ(object.m_fillColor, 0x00FF00u);

  // With a main region: that region, moved, in the shadow colour.
  RegionRect shaped;
  shaped.answersMain = true;
  shaped.m_shadowDir = 1;
  shaped.m_shadowOffset = 5;
  // The shadow is painted from the main region and doesn't depend on the fill, so a transparent
  // object still gives one record.
  shaped.m_fillKind = pageview::kFillTransparent;
  platform::RecordingDeviceContext dc2;
  pageview::DrawObject(shaped, textcore::ObjectDrawParams(nullptr, &dc2, {10, 10, 60, 40}));
  ASSERT_EQ(dc2.records.size(), 1u);
  // The main region {0, 0, 70, 50} moved by (-5, -5). The colour checked next is the
  // constructor's, as this object sets none.
  EXPECT_EQ(dc2.records[0].region, platform::Region::FromRect({-5, -5, 65, 45}));
  EXPECT_EQ(dc2.records[0].brush.color, 0xC0C0C0u);
}

TEST(RectComDrawing, APlainRectangleDrawsItsEdgesOnlyOnTheScreen) {
  CRectCom object;
  object.m_edges = pageview::kEdgeTop | pageview::kEdgeBottom;
  platform::RecordingDeviceContext dc;
  // Only the address matters: draw parameters with a window count as the screen, and the null
  // window further down counts as printing, where the same edges leave no records.
  int window = 0;
  EXPECT_EQ(pageview::DrawObject(object, textcore::ObjectDrawParams(&window, &dc, {10, 20, 50, 60})),
            pageview::ObjResultDone);
  const std::vector<MetaOp> expected = {MetaOp::kMoveTo, MetaOp::kLineTo, MetaOp::kMoveTo, MetaOp::kLineTo,
                                        MetaOp::kMoveTo};
  EXPECT_EQ(Ops(dc), expected);
  // A line record holds both its ends. The edges run clockwise, the top from left to right and the
  // bottom from right to left.
  EXPECT_EQ(dc.records[1].points, (std::vector<Point>{{10, 20}, {50, 20}}));
  EXPECT_EQ(dc.records[3].points, (std::vector<Point>{{50, 60}, {10, 60}}));

  platform::RecordingDeviceContext printing;
  pageview::DrawObject(object, textcore::ObjectDrawParams(nullptr, &printing, {10, 20, 50, 60}));
  EXPECT_TRUE(printing.records.empty());
}

TEST(RectComGeometry, BoundsGrowByLineShadowAndBorder) {
  struct Case {
    int lineType, shadowDir, borderWidth;
    Rect bounds;
  };
  // The margins add up. In the last row the line gives 97 on the left and the shadow 300 + 3 + 20
  // = 323 on the right; the border then adds 4 + 8 = 12 on every side, giving 85 and 335.
  const Case cases[] = {
      {0, 0, 0, {100, 100, 300, 200}}, {1, 0, 0, {97, 97, 303, 203}},  // width 5: 5 / 2 + 1
      {3, 0, 0, {100, 100, 300, 200}},                                 // dashed lines add nothing
      {1, 5, 0, {97, 97, 323, 223}},                                   // shadow 20 down and right
      {1, 1, 0, {77, 77, 303, 203}},                                   // up and left
      {1, 5, 1, {85, 85, 335, 235}},                                   // border: gap 4 x 1 and width 8
  };
  for (const Case& c : cases) {
    CRectCom object;
    object.m_rect = Rect{100, 100, 300, 200};
    object.m_lineType = c.lineType;
    object.m_shadowDir = c.shadowDir;
    object.m_borderWidth = static_cast<std::int16_t>(c.borderWidth);
    // The gap is set in every row, yet rows without a border don't grow by it: it counts only when
    // the border has a width.
    object.m_borderGap = 1;
    platform::RecordingDeviceContext dc;
    EXPECT_EQ(pageview::GetObjectBounds(object, dc, false), c.bounds);
  }
}

TEST(RectComGeometry, ShadowOffsetsLineWidthsAndFillColours) {
  CRectCom object;
  object.m_shadowOffset = 7;
  // Directions 1 to 8 run clockwise from the upper left, and 0 means no shadow.
  const Point offsets[9] = {{0, 0}, {-7, -7}, {0, -7}, {7, -7}, {7, 0}, {7, 7}, {0, 7}, {-7, 7}, {-7, 0}};
  for (int dir = 0; dir <= 8; ++dir) {
    object.m_shadowDir = dir;
    EXPECT_EQ(object.GetShadowOffset(), offsets[dir]) << dir;
  }
  // Widths are in tenths of a point, whatever the variable's name suggests. 100 is 10 points or
  // 3.53 mm, so 35; 5 is 0.18 mm and rounds to 2. The result is capped at 0x7FFF, which the two
  // million would far exceed.
  const std::pair<int, int> widths[] = {{5, 2}, {100, 35}, {0, 0}, {2000000, 0x7FFF}};
  for (const auto& [points, tenthMm] : widths) {
    object.m_lineWidth = points;
    EXPECT_EQ(object.GetLineWidthTenthMm(), tenthMm) << points;
  }
  // 0x7FFFFFFF has bits set above the 24 of a colour, so callers can tell it from any real fill
  // colour.
  const std::pair<int, platform::ColorRef> fills[] = {{0, 0xFFFFFF}, {1, 0x00FF00}, {2, 0x0000FF},
                                                      {3, 0xFFFFFF}, {4, 0xFFFFFF}, {5, 0x7FFFFFFF}};
  object.m_fillColor = 0x00FF00;
  object.m_patternBackColor = 0x0000FF;
  for (const auto& [kind, colour] : fills) {
    object.m_fillKind = kind;
    EXPECT_EQ(object.GetFillColor(), colour) << kind;
  }
}

TEST(RectComGeometry, LineSegmentHitWithinTheToleranceOrHalfTheLine) {
  CRectCom dashed;
  dashed.m_lineType = 3;
  // With a tolerance of 5 the hit area also reaches past the ends: (103, 0) is 3 away and (-3, -2)
  // about 3.6, both hits, while (110, 0) is 10 away.
  const std::pair<Point, int> cases[] = {{{50, 3}, 1}, {{50, 8}, 0}, {{103, 0}, 1}, {{110, 0}, 0}, {{-3, -2}, 1}};
  for (const auto& [p, hit] : cases) EXPECT_EQ(dashed.HitLineSegment({0, 0}, {100, 0}, p, 5), hit) << p.x << "," << p.y;
  CRectCom wide;
  wide.m_lineType = 1;
  wide.m_lineWidth = 100;  // 35 tenths of a millimetre: a tolerance of 17
  // 15 lies outside the tolerance of 5 passed in, so this hit comes from half the line's width; 19
  // is beyond that as well.
  EXPECT_EQ(wide.HitLineSegment({0, 0}, {100, 0}, {50, 15}, 5), 1);
  EXPECT_EQ(wide.HitLineSegment({0, 0}, {100, 0}, {50, 19}, 5), 0);
}

// Walks through the creation messages in order: begin sets the anchor, each track message gives an
// offset measured from it, and end closes the sequence.
TEST(RectComCreation, DraggingAFrameKeepsTheOffsetsSigns) {
  CRectCom object;
  Point anchor{100, 100};
  EXPECT_EQ(object.OnObjectMessage(pageview::kObjMsgCreateBegin, &anchor, 0), pageview::ObjResultDone);
  pageview::ObjectCreateTrack track{pageview::kWmMouseMove, {3, -4}};
  platform::MetafileHandle outline;
  EXPECT_EQ(object.OnObjectMessage(pageview::kObjMsgCreateTrack, &track, reinterpret_cast<std::intptr_t>(&outline)),
            pageview::ObjResultCreateContinue);
  // The offset (3, -4) is too small on both axes and is raised to 15 on each, keeping its signs: x
  // runs from 100 to 115 and y from 85 to 100.
  EXPECT_EQ(object.m_rect, (Rect{100, 85, 115, 100}));  // 15 by 15, right of and above the anchor
  ASSERT_NE(outline, nullptr);
  track = {pageview::kWmLButtonUp, {-40, 60}};
  // Releasing the button ends the drag with Done instead of CreateContinue. No outline is asked
  // for here, so extra is 0.
  EXPECT_EQ(object.OnObjectMessage(pageview::kObjMsgCreateTrack, &track, 0), pageview::ObjResultDone);
  // Measured from the anchor again, not from the previous rectangle: 100 - 40 = 60 and 100 + 60 =
  // 160, with the sides put in order.
  EXPECT_EQ(object.m_rect, (Rect{60, 100, 100, 160}));
  // Neither a move nor a button release, so the object ignores it.
  track = {0x201, {1, 1}};
  EXPECT_EQ(object.OnObjectMessage(pageview::kObjMsgCreateTrack, &track, 0), pageview::ObjResultIgnored);
  int created = 1;
  EXPECT_EQ(object.OnObjectMessage(pageview::kObjMsgCreateEnd, &created, 0), pageview::ObjResultDone);
}

TEST(RectComCreation, OutlineIsTheRotatedFrameAtTheOrigin) {
  CRectCom object;
  object.m_rect = Rect{500, 500, 600, 550};
  platform::MetafileHandle outline;
  EXPECT_EQ(object.OnObjectMessage(pageview::kObjMsgGetOutline, &outline, 0), pageview::ObjResultDone);
  ASSERT_NE(outline, nullptr);
  std::vector<Point> ends;
  // The last point of a move is its target and that of a line its end, so the list is the path of
  // the frame: five points, the last closing it on the first.
  for (const platform::MetaRecord& r : outline->records) ends.push_back(r.points.back());
  EXPECT_EQ(ends, (std::vector<Point>{{0, 0}, {100, 0}, {100, 50}, {0, 50}, {0, 0}}));

  object.m_rotation = 1800;  // half a turn about (50, 25): the corners swap places
  ends.clear();
  // Calls MakeOutline directly, where the part above went through the outline message.
  const platform::MetafileHandle turned = object.MakeOutline();
  for (const platform::MetaRecord& r : turned->records) ends.push_back(r.points.back());
  // Stops the test here if points are missing, as the lines below index into the list.
  ASSERT_EQ(ends.size(), 5u);
  // Rotated corners are rounded to whole units, so one unit either way is accepted; the closing
  // point must still match the first exactly.
  EXPECT_NEAR(ends[0].x, 100, 1);
  EXPECT_NEAR(ends[0].y, 50, 1);
  EXPECT_EQ(ends[4], ends[0]);
}

}  // namespace
