// Drawing characters with their effects through a DrawContext on a Qt image
// device context (one logical unit a pixel), and its font cache.
#include "textcore/draw_context.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPicture>
#include <QPrinter>
#include <QWidget>
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/qt/qt_device_context.h"
#include "tests/support/qt_app.h"
#include "textcore/output_target.h"

namespace {

using platform::Bitmap;
using platform::ColorRef;
using platform::GlyphMetrics;
using platform::RGB;
using textcore::DrawContext;
using textcore::MeasuredGlyph;

constexpr int kFaceLength = 31;
constexpr int kChineseSlots = 52;
constexpr std::uint16_t kSolidSquare = 0xA1F6;  // ■
constexpr ColorRef kRed = RGB(255, 0, 0);
constexpr ColorRef kBlue = RGB(0, 0, 255);

std::vector<std::uint8_t> SlotTable(std::vector<std::string> faces, int slotCount = kChineseSlots) {
  std::vector<std::uint8_t> table(static_cast<std::size_t>(slotCount) * 2 * kFaceLength, 0);
  for (std::size_t i = 0; i < faces.size(); ++i)
    std::memcpy(table.data() + i * 2 * kFaceLength, faces[i].data(), faces[i].size());
  return table;
}

// An image, its device context and a DrawContext over the Chinese table.
struct Canvas {
  explicit Canvas(int width = 400, int height = 200)
      : image((efadtest::EnsureQtApp(), width), height, QImage::Format_RGB32) {
    image.fill(Qt::white);
    dc = std::make_unique<platform::QtImageDeviceContext>(image, 96);
    draw = std::make_unique<DrawContext>(*dc, table, kChineseSlots - 1, kFaceLength);
  }
  ~Canvas() {
    draw.reset();
    dc.reset();
  }
  QRgb At(int x, int y) const { return image.pixel(x, y) & 0xFFFFFF; }
  bool IsInk(int x, int y) const { return At(x, y) != 0xFFFFFF; }
  int CountInk(int x0, int y0, int x1, int y1) const {
    int n = 0;
    for (int y = std::max(0, y0); y < std::min(y1, image.height()); ++y)
      for (int x = std::max(0, x0); x < std::min(x1, image.width()); ++x) n += IsInk(x, y) ? 1 : 0;
    return n;
  }
  int CountColour(QRgb colour) const {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) n += At(x, y) == colour ? 1 : 0;
    return n;
  }
  // The box of all ink: left, top, right, bottom (outside); empty when none.
  QRect InkBox(QRgb only = 0x1000000) const {
    QRect box;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if (only == 0x1000000 ? IsInk(x, y) : At(x, y) == only) box |= QRect(x, y, 1, 1);
    return box;
  }
  std::vector<std::uint8_t> table = SlotTable({"WenQuanYi Zen Hei", "DejaVu Sans"});
  QImage image;
  std::unique_ptr<platform::QtImageDeviceContext> dc;
  std::unique_ptr<DrawContext> draw;
};

// ---------------------------------------------------------------------------

TEST(DrawContextFixed, FloatToFixedAndBack) {
  struct Case {
    double value;
    int whole;
    int fraction;
  } cases[] = {
      {0.0, 0, 0},       {1.0, 1, 0},       {0.3, 0, 19660},  {2.5, 2, 32767},
      {-0.3, -1, 45874}, {-1.5, -2, 32767}, {0.75, 0, 49151},
  };
  for (const Case& c : cases) {
    const std::int32_t v = textcore::FloatToFixed(c.value);
    EXPECT_EQ(textcore::FixedWhole(v), c.whole) << c.value;
    EXPECT_EQ(textcore::FixedFraction(v), c.fraction) << c.value;
  }
  EXPECT_EQ(textcore::FixedToInt(textcore::FloatToFixed(2.5)), 3);  // fraction 0x7FFF rounds up
  EXPECT_EQ(textcore::FixedToInt(textcore::FloatToFixed(2.49)), 2);
  EXPECT_EQ(textcore::FixedToInt(textcore::FloatToFixed(-0.3)), -1 + 1);
  EXPECT_EQ(textcore::FixedToInt(0x10000 * 7), 7);
  // Beyond the 16-bit whole part the value is held at its end, not wrapped.
  EXPECT_EQ(textcore::FixedWhole(textcore::FloatToFixed(1e9)), 32767);
  EXPECT_LT(textcore::FixedWhole(textcore::FloatToFixed(-1e9)), -32000);
}

TEST(DrawContextFixed, FindCharInText) {
  using textcore::FindCharInText;
  EXPECT_EQ(FindCharInText(",.;:!?", '!'), 4u);
  EXPECT_FALSE(FindCharInText(",.;:!?", 'a'));
  EXPECT_FALSE(FindCharInText(std::string_view(",.\0!", 4), '!'));  // stops at the zero byte
  // Two-byte codes only at pairs counted from the start.
  const std::string text = "\xB0\xA1\xA1\xB1";  // 啊”
  EXPECT_EQ(FindCharInText(text, 0xA1B1), 2u);
  EXPECT_FALSE(FindCharInText(text, 0xA1A1));  // bytes 1 and 2 are no pair
  EXPECT_FALSE(FindCharInText("\xB0", 0xB0A1));
  EXPECT_FALSE(FindCharInText("abc", 0));
}

// ---------------------------------------------------------------------------
// the font cache

TEST(DrawContextCache, NinthSizeEvictsTheFirstCreated) {
  Canvas c;
  DrawContext& d = *c.draw;
  for (int size = 10; size <= 17; ++size) ASSERT_EQ(d.SelectFontBySlot(0, -size, 0, 3600, 0), 1);
  EXPECT_EQ(d.FontsCreated(), 8u);
  // Using the first size again is a hit and does not move it.
  ASSERT_EQ(d.SelectFontBySlot(0, -10, 0, 3600, 0), 1);
  EXPECT_EQ(d.FontsCreated(), 8u);
  EXPECT_EQ(d.CurrentEntry(), 7);
  EXPECT_EQ(d.dc().GetFont().height, -10);
  // A ninth size evicts the oldest created font, however recently used.
  ASSERT_EQ(d.SelectFontBySlot(0, -18, 0, 3600, 0), 1);
  EXPECT_EQ(d.FontsCreated(), 9u);
  for (int i = 0; i < DrawContext::kCacheSize; ++i) EXPECT_NE(d.CacheEntry(i).height, -10);
  // Selecting it again creates it anew and evicts the second.
  ASSERT_EQ(d.SelectFontBySlot(0, -10, 0, 3600, 0), 1);
  EXPECT_EQ(d.FontsCreated(), 10u);
  EXPECT_EQ(d.CurrentEntry(), 0);
  for (int i = 0; i < DrawContext::kCacheSize; ++i) EXPECT_NE(d.CacheEntry(i).height, -11);
  EXPECT_EQ(d.CacheEntry(1).height, -18);
}

TEST(DrawContextCache, SlotFallsBackToSlotZero) {
  Canvas c;
  DrawContext& d = *c.draw;
  ASSERT_EQ(d.SelectFontBySlot(1, -20, 0, 3600, 0), 1);
  EXPECT_EQ(d.CacheEntry(0).face, "DejaVu Sans");
  ASSERT_EQ(d.SelectFontBySlot(2, -20, 0, 3600, 0), 1);  // empty face
  EXPECT_EQ(d.CacheEntry(0).face, "WenQuanYi Zen Hei");
  ASSERT_EQ(d.SelectFontBySlot(99, -21, 0, 3600, 0), 1);  // beyond the highest slot
  EXPECT_EQ(d.CacheEntry(0).face, "WenQuanYi Zen Hei");
  ASSERT_EQ(d.SelectFontBySlot(-1, -22, 0, 3600, 0), 1);
  EXPECT_EQ(d.CacheEntry(0).face, "WenQuanYi Zen Hei");

  // A face that cannot be made: slot 0's face is used, the entry keeps the
  // requested name.
  d.SetFontCreationCheck([](const platform::FontSpec& f) { return f.faceName != "Missing Face"; });
  ASSERT_EQ(d.SelectFont("Missing Face", -30, 0, 3600, 0), 1);
  EXPECT_EQ(d.CacheEntry(0).face, "Missing Face");
  EXPECT_EQ(d.CacheEntry(0).font.faceName, "WenQuanYi Zen Hei");
  EXPECT_EQ(d.dc().GetFont().faceName, "WenQuanYi Zen Hei");

  // Neither face: 0, and the previous font stays.
  d.SetFontCreationCheck([](const platform::FontSpec&) { return false; });
  EXPECT_EQ(d.SelectFont("Other", -40, 0, 3600, 0), 0);
  EXPECT_EQ(d.dc().GetFont().height, -30);
  EXPECT_EQ(d.CurrentEntry(), 0);
}

TEST(DrawContextCache, RotatedFontsGetAnUprightCompanion) {
  Canvas c;
  DrawContext& d = *c.draw;
  ASSERT_EQ(d.SelectFontBySlot(0, -20, 0, 3600, 0), 1);
  EXPECT_FALSE(d.CacheEntry(0).hasCompanion);
  EXPECT_EQ(d.CacheEntry(0).font.escapement, 0);
  ASSERT_EQ(d.SelectFontBySlot(0, -20, 0, 900, 0), 1);
  EXPECT_TRUE(d.CacheEntry(0).hasCompanion);
  EXPECT_EQ(d.CacheEntry(0).font.escapement, 900);
  EXPECT_EQ(d.CacheEntry(0).companion.escapement, 0);
  EXPECT_EQ(d.FontsCreated(), 2u);  // same face and size, another orientation
}

TEST(DrawContextCache, ResetKeepsFontsAndDestructionRestoresTheInitialFont) {
  Canvas c;
  platform::FontSpec initial;
  initial.faceName = "DejaVu Sans";
  initial.height = -13;
  c.draw.reset();
  c.dc->SelectFont(initial);
  c.draw = std::make_unique<DrawContext>(*c.dc, c.table, kChineseSlots - 1, kFaceLength);
  DrawContext& d = *c.draw;
  ASSERT_EQ(d.SelectFontBySlot(0, -20, 0, 3600, 200), 1);
  d.SetBold(true);
  d.SetHollow(true, kRed);
  d.SetShadow(1, 3, kBlue);
  d.SetSlant(0.3);
  d.SetFillType(3);
  d.Reset();
  EXPECT_EQ(d.CurrentEntry(), -1);
  EXPECT_FALSE(d.Bold());
  EXPECT_FALSE(d.Hollow());
  EXPECT_EQ(d.HollowFillColour(), platform::kAutoColor);
  EXPECT_EQ(d.ShadowDirection(), 0);
  EXPECT_EQ(d.FillType(), 0);
  EXPECT_EQ(d.Transform(), textcore::GlyphTransform{});
  EXPECT_EQ(d.FixedCellWidth(), 200);
  EXPECT_TRUE(d.CacheEntry(0).hasFont);
  // Without a current font nothing is drawn or measured.
  EXPECT_EQ(d.DrawChar(10, 10, 'A'), 0);
  EXPECT_EQ(d.MeasureChar('A'), 0);
  c.draw.reset();
  EXPECT_EQ(c.dc->GetFont(), initial);
}

// Every line resets the context; the cell height and ascent it reads from
// the device context follow the font and the scale that are selected then.
TEST(DrawContextCache, ResetFollowsTheSelectedFontAndScale) {
  Canvas c;
  DrawContext& d = *c.draw;
  const auto fresh = [&c] {
    DrawContext other(*c.dc, c.table, kChineseSlots - 1, kFaceLength);
    return std::pair{other.CellHeight(), other.Ascent()};
  };
  platform::FontSpec small;
  small.faceName = "DejaVu Sans";
  small.height = -12;
  platform::FontSpec large = small;
  large.height = -40;

  c.dc->SelectFont(small);
  d.Reset();
  const auto smallMetrics = fresh();
  EXPECT_EQ(std::pair(d.CellHeight(), d.Ascent()), smallMetrics);
  d.Reset();  // the same font again
  EXPECT_EQ(std::pair(d.CellHeight(), d.Ascent()), smallMetrics);

  c.dc->SelectFont(large);
  d.Reset();
  EXPECT_GT(d.CellHeight(), smallMetrics.first * 2);
  EXPECT_EQ(std::pair(d.CellHeight(), d.Ascent()), fresh());

  // The same font at twice the scale.
  c.dc->SelectFont(small);
  c.dc->SetMapMode(platform::MM_ANISOTROPIC);
  c.dc->SetWindowExt(1, 1);
  c.dc->SetViewportExt(2, 2);
  d.Reset();
  EXPECT_EQ(std::pair(d.CellHeight(), d.Ascent()), fresh());
  EXPECT_NEAR(d.CellHeight(), smallMetrics.first * 2, 2);

  // Selecting a cached font by slot reads the metrics of that font.
  c.dc->SetMapMode(platform::MM_TEXT);
  ASSERT_EQ(d.SelectFontBySlot(1, -30, 0, 3600, 0), 1);
  const int slotHeight = d.CellHeight();
  d.Reset();
  ASSERT_EQ(d.SelectFontBySlot(1, -30, 0, 3600, 0), 1);
  EXPECT_EQ(d.CellHeight(), slotHeight);
  EXPECT_EQ(std::pair(d.CellHeight(), d.Ascent()), fresh());
}

// A line asks first for the font its slot had on the line before: after a
// reset the same request finds its entry again, with that font's metrics
// whatever font the device context has meanwhile, while the slot still
// names the entry's face; a slot given another face makes its font.
TEST(DrawContextCache, SlotAskedAgainAfterResetFindsItsEntryWhileTheFaceStays) {
  Canvas c;
  DrawContext& d = *c.draw;
  DrawContext other(*c.dc, c.table, kChineseSlots - 1, kFaceLength);
  ASSERT_EQ(d.SelectFontBySlot(1, -20, 0, 3600, 0), 1);
  const auto metrics = std::tuple{d.CellHeight(), d.Ascent(), d.HalfCell()};
  ASSERT_EQ(other.SelectFontBySlot(0, -40, 0, 3600, 0), 1);

  d.Reset();
  ASSERT_EQ(d.SelectFontBySlot(1, -20, 0, 3600, 0), 1);
  EXPECT_EQ(d.FontsCreated(), 1u);
  EXPECT_EQ(d.CurrentEntry(), 0);
  EXPECT_EQ(c.dc->GetFont(), d.CacheEntry(0).font);
  EXPECT_EQ(std::tuple(d.CellHeight(), d.Ascent(), d.HalfCell()), metrics);

  // The other context's font between: the metrics stay those of the slot's.
  ASSERT_EQ(other.SelectFontBySlot(0, -40, 0, 3600, 0), 1);
  d.Reset();
  ASSERT_EQ(d.SelectFontBySlot(1, -20, 0, 3600, 60), 1);
  EXPECT_EQ(c.dc->GetFont().height, -20);
  EXPECT_EQ(std::pair(d.CellHeight(), d.Ascent()), std::pair(std::get<0>(metrics), std::get<1>(metrics)));
  EXPECT_EQ(d.HalfCell(), 30);

  // Slot 1 names another face now.
  const std::string serif = "DejaVu Serif";
  std::fill_n(c.table.begin() + 2 * kFaceLength, kFaceLength, std::uint8_t{0});
  std::copy(serif.begin(), serif.end(), c.table.begin() + 2 * kFaceLength);
  d.Reset();
  ASSERT_EQ(d.SelectFontBySlot(1, -20, 0, 3600, 0), 1);
  EXPECT_EQ(d.FontsCreated(), 2u);
  EXPECT_EQ(d.CacheEntry(d.CurrentEntry()).face, serif);
  EXPECT_EQ(c.dc->GetFont().faceName, serif);
}

// After a reset the same slot request takes the font of the face its slot
// names then: the entry of the line before only while the face is the
// same to its last byte (a face filling its room has no zero after it),
// slot 0's face for a slot left empty.
TEST(DrawContextCache, SlotAskedAgainTakesTheFaceItsSlotNamesNow) {
  Canvas c;
  DrawContext& d = *c.draw;
  constexpr int kSlot = 3;
  const auto name = [&](std::string_view face) {
    const auto at = c.table.begin() + kSlot * 2 * kFaceLength;
    std::fill_n(at, kFaceLength, std::uint8_t{0});
    std::copy(face.begin(), face.end(), at);
  };
  const std::string first(d.SlotFace(0));
  ASSERT_FALSE(first.empty());
  const std::string full(kFaceLength, 'A');
  const struct {
    std::string face;
    std::string taken;
  } steps[] = {
      {"DejaVu Sans", "DejaVu Sans"},
      {"DejaVu Sans", "DejaVu Sans"},
      {"DejaVu Sans Mono", "DejaVu Sans Mono"},
      {"DejaVu Sans", "DejaVu Sans"},
      {"DejaVu", "DejaVu"},
      {"", first},
      {"DejaVu", "DejaVu"},
      {full, full},
      {full.substr(1), full.substr(1)},
      {full, full},
      {"", first},
  };
  for (const auto& step : steps) {
    name(step.face);
    d.Reset();
    ASSERT_EQ(d.SelectFontBySlot(kSlot, -20, 0, 3600, 0), 1) << step.face;
    EXPECT_EQ(c.dc->GetFont().faceName, step.taken) << step.face;
    EXPECT_EQ(d.CacheEntry(d.CurrentEntry()).face, step.taken) << step.face;
  }
}

// A reset reads the metrics only when they are next used: they are those
// of the font the device context has then, also after a font was selected
// on it without the context.
TEST(DrawContextCache, MetricsAfterResetAreReadWhenUsed) {
  Canvas c;
  DrawContext& d = *c.draw;
  platform::FontSpec small;
  small.faceName = "DejaVu Sans";
  small.height = -12;
  platform::FontSpec large = small;
  large.height = -40;
  const auto fresh = [&c] {
    DrawContext other(*c.dc, c.table, kChineseSlots - 1, kFaceLength);
    return std::tuple{other.CellHeight(), other.Ascent(), other.HalfCell()};
  };

  c.dc->SelectFont(small);
  const auto smallMetrics = fresh();
  d.Reset();
  c.dc->SelectFont(large);
  const auto largeMetrics = fresh();
  ASSERT_NE(smallMetrics, largeMetrics);
  EXPECT_EQ(std::tuple(d.CellHeight(), d.Ascent(), d.HalfCell()), largeMetrics);

  // Once read, they stay until the next reset or font selection.
  c.dc->SelectFont(small);
  EXPECT_EQ(std::tuple(d.CellHeight(), d.Ascent(), d.HalfCell()), largeMetrics);
  d.Reset();
  EXPECT_EQ(std::tuple(d.CellHeight(), d.Ascent(), d.HalfCell()), smallMetrics);
}

TEST(DrawContextEffects, ShadowWithAutomaticColourIsOff) {
  Canvas c;
  DrawContext& d = *c.draw;
  d.SetShadow(2, 5, kBlue);
  EXPECT_EQ(d.ShadowDirection(), 2);
  EXPECT_EQ(d.ShadowOffset(), 5);
  d.SetShadow(3, 9, platform::kAutoColor);
  EXPECT_EQ(d.ShadowDirection(), 0);
  EXPECT_EQ(d.ShadowOffset(), 5);
  d.SetFillType(42);  // not a brush the callers pass: no brush, drawn solid
  EXPECT_EQ(d.FillType(), 42);
}

// ---------------------------------------------------------------------------
// drawing

// Draws a character in a fresh canvas with the effects applied by a setup.
template <typename Setup>
std::unique_ptr<Canvas> Drawn(std::uint16_t code, int size, Setup setup, int x = 40, int y = 20) {
  auto c = std::make_unique<Canvas>();
  EXPECT_EQ(c->draw->SelectFontBySlot(0, -size, 0, 3600, 0), 1);
  setup(*c->draw);
  EXPECT_EQ(c->draw->DrawChar(x, y, code), 1);
  return c;
}

TEST(DrawContextDraw, BitmapPathMatchesPlainTextOutput) {
  auto plain = Drawn(kSolidSquare, 60, [](DrawContext&) {});
  auto masked = Drawn(kSolidSquare, 60, [](DrawContext& d) { d.SetForceBitmap(true); });
  const QRect a = plain->InkBox();
  const QRect b = masked->InkBox();
  ASSERT_FALSE(a.isEmpty());
  EXPECT_NEAR(a.left(), b.left(), 1);
  EXPECT_NEAR(a.top(), b.top(), 1);
  EXPECT_NEAR(a.right(), b.right(), 1);
  EXPECT_NEAR(a.bottom(), b.bottom(), 1);
  // The mask is drawn in the text colour, nowhere else.
  EXPECT_EQ(masked->CountColour(0), masked->CountInk(0, 0, 400, 200));
}

TEST(DrawContextDraw, BoldWidensByOnePixel) {
  for (bool force : {false, true}) {
    auto normal = Drawn('l', 60, [&](DrawContext& d) { d.SetForceBitmap(force); });
    auto bold = Drawn('l', 60, [&](DrawContext& d) {
      d.SetForceBitmap(force);
      d.SetBold(true);
    });
    const QRect a = normal->InkBox();
    const QRect b = bold->InkBox();
    EXPECT_EQ(b.left(), a.left()) << force;
    EXPECT_EQ(b.right(), a.right() + 1) << force;
    EXPECT_GT(bold->CountInk(0, 0, 400, 200), normal->CountInk(0, 0, 400, 200)) << force;
  }
}

TEST(DrawContextDraw, SlantLeansTheTopToTheRight) {
  auto upright = Drawn('l', 80, [](DrawContext&) {});
  auto slanted = Drawn('l', 80, [](DrawContext& d) { d.SetSlant(0.3); });
  const QRect box = upright->InkBox();
  auto rowMiddle = [](const Canvas& c, int y) {
    int first = -1, last = -1;
    for (int x = 0; x < 400; ++x)
      if (c.IsInk(x, y)) {
        if (first < 0) first = x;
        last = x;
      }
    return (first + last) / 2;
  };
  const QRect s = slanted->InkBox();
  const int top = rowMiddle(*slanted, s.top() + 2);
  const int bottom = rowMiddle(*slanted, s.bottom() - 2);
  EXPECT_GT(top - bottom, box.height() / 5);
  EXPECT_NEAR(rowMiddle(*upright, box.top() + 2), rowMiddle(*upright, box.bottom() - 2), 1);
}

TEST(DrawContextDraw, HollowDrawsOutlinesFromTwentyPixels) {
  auto hollow = Drawn(kSolidSquare, 60, [](DrawContext& d) { d.SetHollow(true, platform::kAutoColor); });
  const QRect box = hollow->InkBox();
  ASSERT_GT(box.width(), 20);
  const QPoint centre = box.center();
  EXPECT_FALSE(hollow->IsInk(centre.x(), centre.y()));
  EXPECT_TRUE(hollow->IsInk(box.left(), centre.y()));
  EXPECT_TRUE(hollow->IsInk(box.right(), centre.y()));
  EXPECT_TRUE(hollow->IsInk(centre.x(), box.top()));

  // With an inside colour the inside is painted in it under the outline.
  auto filled = Drawn(kSolidSquare, 60, [](DrawContext& d) { d.SetHollow(true, kRed); });
  const QRect f = filled->InkBox();
  EXPECT_EQ(filled->At(f.center().x(), f.center().y()), 0xFF0000u);
  int outline = 0;
  for (int x = f.left(); x < f.center().x(); ++x) outline += filled->At(x, f.center().y()) == 0 ? 1 : 0;
  EXPECT_GE(outline, 1);  // the outline in the text colour on the left edge

  // Below 20 pixels of cell height the character is drawn filled.
  auto small = Drawn(kSolidSquare, 12, [](DrawContext& d) { d.SetHollow(true, platform::kAutoColor); });
  EXPECT_LT(small->draw->CellHeight(), 20);
  const QRect s = small->InkBox();
  ASSERT_FALSE(s.isEmpty());
  EXPECT_TRUE(small->IsInk(s.center().x(), s.center().y()));
}

TEST(DrawContextDraw, ShadowMovesSidewaysByItsOffsetAndAtMostFourDown) {
  auto c = Drawn(kSolidSquare, 60, [](DrawContext& d) { d.SetShadow(4, 10, kBlue); });
  const QRect glyph = c->InkBox(0x000000);
  const QRect shadow = c->InkBox(0x0000FF);
  ASSERT_FALSE(glyph.isEmpty());
  ASSERT_FALSE(shadow.isEmpty());
  EXPECT_EQ(shadow.right(), glyph.right() + 10);
  EXPECT_EQ(shadow.bottom(), glyph.bottom() + 4);
  // Only where the glyph itself does not show.
  EXPECT_EQ(c->At(glyph.center().x(), glyph.center().y()), 0u);

  // Direction 1 falls up and left.
  auto up = Drawn(
      kSolidSquare, 60, [](DrawContext& d) { d.SetShadow(1, 6, kBlue); }, 60, 40);
  const QRect g1 = up->InkBox(0x000000);
  const QRect s1 = up->InkBox(0x0000FF);
  EXPECT_EQ(s1.left(), g1.left() - 6);
  EXPECT_EQ(s1.top(), g1.top() - 4);

  // Printing at 360 dots per inch doubles the vertical step.
  textcore::ScopedOutputTarget printing(textcore::kOutputPrinter);
  const int saved = textcore::PrinterResolution;
  textcore::PrinterResolution = 360;
  auto printed = Drawn(kSolidSquare, 60, [](DrawContext& d) { d.SetShadow(4, 10, kBlue); });
  textcore::PrinterResolution = saved;
  EXPECT_EQ(printed->InkBox(0x0000FF).bottom(), printed->InkBox(0x000000).bottom() + 8);
}

TEST(DrawContextDraw, HatchCutsLargeGlyphsOnly) {
  // Horizontal hatch lines clear rows of a large glyph...
  auto large = Drawn(kSolidSquare, 80, [](DrawContext& d) { d.SetFillType(3); });
  ASSERT_GE(large->draw->CellHeight(), 60);
  const QRect box = large->InkBox();
  int clearRows = 0;
  for (int y = box.top() + 1; y < box.bottom(); ++y) clearRows += large->IsInk(box.center().x(), y) ? 0 : 1;
  EXPECT_GE(clearRows, box.height() / 8 - 1);
  EXPECT_LE(clearRows, box.height() / 8 + 1);
  // ...every eighth row of the glyph.
  int residue = -1;
  for (int y = box.top() + 1; y < box.bottom(); ++y) {
    if (large->IsInk(box.center().x(), y)) continue;
    if (residue < 0) residue = y % 8;
    EXPECT_EQ(y % 8, residue) << y;
  }

  // A glyph under 60 pixels is drawn solid with hatches 2 to 4.
  auto small = Drawn(kSolidSquare, 30, [](DrawContext& d) { d.SetFillType(3); });
  ASSERT_LT(small->draw->CellHeight(), 60);
  const QRect s = small->InkBox();
  for (int y = s.top() + 1; y < s.bottom(); ++y) EXPECT_TRUE(small->IsInk(s.center().x(), y)) << y;
  // ...but not with the diagonal ones.
  auto diagonal = Drawn(kSolidSquare, 30, [](DrawContext& d) { d.SetFillType(5); });
  const QRect dg = diagonal->InkBox();
  EXPECT_LT(diagonal->CountInk(dg.left(), dg.top(), dg.right() + 1, dg.bottom() + 1),
            dg.width() * dg.height() * 15 / 16);
}

TEST(DrawContextDraw, PatternFillFollowsItsBits) {
  // Pattern A: 1 bits keep the glyph, 0 bits clear it, aligned to the mask.
  auto c = Drawn(kSolidSquare, 80, [](DrawContext& d) { d.SetFillType(1); });
  const QRect box = c->InkBox();
  ASSERT_GT(box.width(), 32);
  // Rows with the bits 0x99 clear two of each eight pixels; full rows none.
  int fullRows = 0, cutRows = 0;
  for (int y = box.top() + 8; y < box.bottom() - 8; ++y) {
    const int ink = c->CountInk(box.left() + 8, y, box.left() + 8 + 32, y + 1);
    if (ink == 32) {
      ++fullRows;
    } else if (ink == 16) {
      ++cutRows;
    } else {
      ADD_FAILURE() << "row " << y << " has " << ink;
    }
  }
  EXPECT_GT(fullRows, 0);
  EXPECT_GT(cutRows, 0);

  // In the inside of a hollow character the inverse shows, in the inside
  // colour.
  auto hollow = Drawn(kSolidSquare, 80, [](DrawContext& d) {
    d.SetFillType(1);
    d.SetHollow(true, kRed);
  });
  EXPECT_GT(hollow->CountColour(0xFF0000), 0);
  EXPECT_LT(hollow->CountColour(0xFF0000), c->CountColour(0) / 2);
}

class SolidGradient : public textcore::GlyphGradientSource {
 public:
  Bitmap Make(int kind, int width, int height, std::span<const ColorRef> colours, const platform::Rect* clip) override {
    lastKind = kind;
    lastWidth = width;
    lastClip = clip ? *clip : platform::Rect{};
    if (colours.empty()) return {};
    const int w = clip ? clip->Width() : width;
    return Bitmap(w, height, Bitmap::FromColorRef(colours[0]));
  }
  int lastKind = 0;
  int lastWidth = 0;
  platform::Rect lastClip;
};

TEST(DrawContextDraw, GradientFillsTheGlyphOnly) {
  Canvas c;
  SolidGradient gradient;
  c.draw = std::make_unique<DrawContext>(*c.dc, c.table, kChineseSlots - 1, kFaceLength, &gradient);
  ASSERT_EQ(c.draw->SelectFontBySlot(0, -60, 0, 3600, 0), 1);
  const ColorRef colours[] = {kRed, kBlue};
  c.draw->SetGradientFill(2, colours, 30, 500);
  EXPECT_EQ(c.draw->FillType(), textcore::kFillGradient);
  ASSERT_EQ(c.draw->DrawChar(40, 20, kSolidSquare), 1);
  EXPECT_EQ(gradient.lastKind, 2);
  EXPECT_EQ(gradient.lastWidth, 500);
  EXPECT_EQ(gradient.lastClip.left, 30);
  const QRect red = c.InkBox(0xFF0000);
  ASSERT_FALSE(red.isEmpty());
  EXPECT_EQ(c.CountColour(0xFF0000), c.CountInk(0, 0, 400, 200));  // nothing but the gradient

  // Without a gradient the glyph is painted in the text colour.
  Canvas plain;
  ASSERT_EQ(plain.draw->SelectFontBySlot(0, -60, 0, 3600, 0), 1);
  plain.draw->SetGradientFill(2, colours, 0, 0);
  ASSERT_EQ(plain.draw->DrawChar(40, 20, kSolidSquare), 1);
  EXPECT_EQ(plain.CountColour(0), plain.CountInk(0, 0, 400, 200));
  EXPECT_EQ(plain.InkBox(), c.InkBox());
}

class SolidPicture : public textcore::GlyphFillPicture {
 public:
  platform::Size NaturalSize() const override { return {100, 100}; }
  bool Render(platform::DeviceContext& dc, int width, int height, int, std::uint32_t rop) override {
    Bitmap green(width, height, 0x0000FF00);
    return dc.StretchBlt(platform::Rect{0, 0, width, height}, green, platform::Rect{0, 0, width, height}, rop);
  }
};

TEST(DrawContextDraw, PictureFillsTheGlyphOnly) {
  Canvas c;
  c.image.fill(QColor(200, 200, 200));
  SolidPicture picture;
  ASSERT_EQ(c.draw->SelectFontBySlot(0, -60, 0, 3600, 0), 1);
  c.draw->SetImageFill(&picture, 0);
  ASSERT_EQ(c.draw->DrawChar(40, 20, kSolidSquare), 1);
  const int green = c.CountColour(0x00FF00);
  EXPECT_GT(green, 1000);
  EXPECT_EQ(green + c.CountColour(0xC8C8C8), 400 * 200);  // the background elsewhere untouched
}

// ---------------------------------------------------------------------------
// Filled characters on every kind of surface

constexpr int kSurfaceWidth = 240;
constexpr int kSurfaceHeight = 150;

// White on the left half, green on the right.
class HalfWhitePicture : public textcore::GlyphFillPicture {
 public:
  platform::Size NaturalSize() const override { return {100, 100}; }
  bool Render(platform::DeviceContext& dc, int width, int height, int, std::uint32_t rop) override {
    Bitmap half(width, height, 0x00FFFFFF);
    for (int y = 0; y < height; ++y)
      for (int x = width / 2; x < width; ++x) half.At(x, y) = 0x0000FF00;
    return dc.StretchBlt(platform::Rect{0, 0, width, height}, half, platform::Rect{0, 0, width, height}, rop);
  }
};

// White on the left half, blue on the right.
class HalfWhiteGradient : public textcore::GlyphGradientSource {
 public:
  Bitmap Make(int, int width, int height, std::span<const ColorRef>, const platform::Rect* clip) override {
    const int w = clip ? clip->Width() : width;
    Bitmap half(w, height, 0x00FFFFFF);
    for (int y = 0; y < height; ++y)
      for (int x = w / 2; x < w; ++x) half.At(x, y) = 0x000000FF;
    return half;
  }
};

enum class FillKind { kPicture, kGradient };

// A large filled square on a yellow surface.
void PaintFilledSquare(platform::DeviceContext& dc, FillKind kind) {
  dc.FillSolidRect(platform::Rect{0, 0, kSurfaceWidth, kSurfaceHeight}, RGB(255, 255, 0));
  const std::vector<std::uint8_t> table = SlotTable({"WenQuanYi Zen Hei", "DejaVu Sans"});
  HalfWhiteGradient gradient;
  HalfWhitePicture picture;
  DrawContext draw(dc, table, kChineseSlots - 1, kFaceLength, &gradient);
  if (draw.SelectFontBySlot(0, -100, 0, 3600, 0) != 1) return;
  const ColorRef colours[] = {kRed, kBlue};
  if (kind == FillKind::kPicture) {
    draw.SetImageFill(&picture, 0);
  } else {
    draw.SetGradientFill(2, colours, 0, 0);
  }
  draw.DrawChar(40, 20, kSolidSquare);
}

// Pixels of a painted surface: the yellow background, white, and the
// fill's colour (green or blue); small tolerances for surfaces that are
// rendered back from a file.
struct SurfaceCounts {
  int yellow = 0;
  int white = 0;
  int colour = 0;
};

SurfaceCounts Count(const QImage& image) {
  SurfaceCounts n;
  for (int y = 0; y < std::min(image.height(), kSurfaceHeight); ++y) {
    for (int x = 0; x < std::min(image.width(), kSurfaceWidth); ++x) {
      const QColor c = image.pixelColor(x, y);
      const bool high[] = {c.red() >= 0xE0, c.green() >= 0xE0, c.blue() >= 0xE0};
      const bool low[] = {c.red() <= 0x20, c.green() <= 0x20, c.blue() <= 0x20};
      if (high[0] && high[1] && high[2]) {
        ++n.white;
      } else if (high[0] && high[1] && low[2]) {
        ++n.yellow;
      } else if (low[0] && ((high[1] && low[2]) || (low[1] && high[2]))) {
        ++n.colour;
      }
    }
  }
  return n;
}

class FilledSquareWindow : public QWidget {
 public:
  explicit FilledSquareWindow(FillKind kind) : kind_(kind) { resize(kSurfaceWidth, kSurfaceHeight); }
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    platform::QtDeviceContext dc(painter, platform::QtDeviceContext::CapsOf(*this, false));
    PaintFilledSquare(dc, kind_);
  }

 private:
  FillKind kind_;
};

SurfaceCounts OnImage(FillKind kind) {
  QImage image(kSurfaceWidth, kSurfaceHeight, QImage::Format_RGB32);
  image.fill(Qt::black);
  {
    platform::QtImageDeviceContext dc(image, 96);
    PaintFilledSquare(dc, kind);
  }
  return Count(image);
}

SurfaceCounts OnWindow(FillKind kind) {
  FilledSquareWindow window(kind);
  return Count(window.grab().toImage());
}

// A print preview records the pages as pictures and plays them back.
SurfaceCounts OnPreview(FillKind kind) {
  QPicture page;
  {
    QPainter painter(&page);
    platform::QtDeviceContext dc(painter, platform::QtDeviceContext::CapsOf(page, true));
    PaintFilledSquare(dc, kind);
  }
  QImage image(kSurfaceWidth, kSurfaceHeight, QImage::Format_RGB32);
  image.fill(Qt::black);
  QPainter player(&image);
  player.drawPicture(0, 0, page);
  player.end();
  return Count(image);
}

// A printer writing a PDF, rendered back at its own resolution.
std::optional<SurfaceCounts> OnPrinter(FillKind kind) {
  if (std::system("command -v pdftoppm >/dev/null 2>&1") != 0) return std::nullopt;
  const std::filesystem::path dir = std::filesystem::path(EFAD_TEST_BINARY_DIR) / "filled_glyphs";
  std::filesystem::create_directories(dir);
  const std::string stem = kind == FillKind::kPicture ? "picture" : "gradient";
  const std::filesystem::path pdf = dir / (stem + ".pdf");
  {
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(pdf.string()));
    printer.setResolution(72);
    printer.setPageSize(QPageSize(QSizeF(kSurfaceWidth, kSurfaceHeight), QPageSize::Point));
    printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);
    printer.setFullPage(true);
    QPainter painter(&printer);
    if (!painter.isActive()) return std::nullopt;
    platform::QtDeviceContext dc(painter, platform::QtDeviceContext::CapsOf(printer, true));
    PaintFilledSquare(dc, kind);
  }
  const std::string command =
      "pdftoppm -r 72 -singlefile '" + pdf.string() + "' '" + (dir / stem).string() + "' >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) return std::nullopt;
  QImage image(QString::fromStdString((dir / (stem + ".ppm")).string()));
  if (image.isNull()) return std::nullopt;
  return Count(image);
}

TEST(DrawContextSurfaces, FilledCharactersPaintTheSameOnEveryKindOfSurface) {
  efadtest::EnsureQtApp();
  for (FillKind kind : {FillKind::kPicture, FillKind::kGradient}) {
    SCOPED_TRACE(kind == FillKind::kPicture ? "picture" : "gradient");
    const SurfaceCounts image = OnImage(kind);
    // The square is half white, half in the fill's colour; yellow elsewhere.
    ASSERT_GT(image.white, 1000);
    EXPECT_NEAR(image.colour, image.white, image.white / 5);
    EXPECT_EQ(image.yellow + image.white + image.colour, kSurfaceWidth * kSurfaceHeight);
    std::vector<std::pair<std::string, SurfaceCounts>> surfaces = {{"window", OnWindow(kind)},
                                                                   {"preview", OnPreview(kind)}};
    if (auto printer = OnPrinter(kind)) surfaces.emplace_back("printer", *printer);
    for (const auto& [name, counts] : surfaces) {
      SCOPED_TRACE(name);
      EXPECT_NEAR(counts.white, image.white, image.white / 20);
      EXPECT_NEAR(counts.colour, image.colour, image.colour / 20);
      EXPECT_NEAR(counts.yellow, image.yellow, image.white / 10);
    }
  }
}

TEST(DrawContextMeasure, FixedCellSqueezesAndCentresSingleByteCharacters) {
  Canvas c;
  DrawContext& d = *c.draw;
  ASSERT_EQ(d.SelectFontBySlot(1, -60, 0, 3600, 60), 1);  // half cell: 30 pixels
  EXPECT_TRUE(d.HasFixedCellWidth());
  EXPECT_EQ(d.HalfCell(), 30);

  MeasuredGlyph wide;
  EXPECT_EQ(d.MeasureChar('W', &wide), 30);
  EXPECT_LE(wide.blackBoxWidth, 30);
  EXPECT_EQ(wide.leftBearing, 0);
  EXPECT_LT(d.Transform().horizontalScale, 0x10000);

  MeasuredGlyph narrow;
  EXPECT_EQ(d.MeasureChar('l', &narrow), 30);
  EXPECT_EQ(d.Transform().horizontalScale, 0x10000);
  EXPECT_EQ(narrow.leftBearing, (30 - narrow.blackBoxWidth) / 2);

  MeasuredGlyph bang;
  EXPECT_EQ(d.MeasureChar('!', &bang), 30);
  EXPECT_EQ(bang.leftBearing, std::max((30 - bang.blackBoxWidth) / 2 / 2, 1));
  EXPECT_EQ(bang.rightBearing, 30 - bang.leftBearing - bang.blackBoxWidth);

  // Digits keep their own shape and place.
  GlyphMetrics natural;
  ASSERT_TRUE(d.GetGlyphMetrics('8', natural));
  MeasuredGlyph digit;
  EXPECT_EQ(d.MeasureChar('8', &digit), natural.cellIncX);
  EXPECT_EQ(digit.leftBearing, natural.glyphOrigin.x);

  // Double-byte characters are not squeezed.
  GlyphMetrics square;
  ASSERT_TRUE(d.GetGlyphMetrics(kSolidSquare, square));
  EXPECT_EQ(d.MeasureChar(kSolidSquare), square.cellIncX);

  // The squeezed letter is drawn inside its half cell.
  d.SetFixedCellWidth(60);
  ASSERT_EQ(d.DrawChar(100, 20, 'W'), 1);
  const QRect box = c.InkBox();
  EXPECT_GE(box.left(), 100);
  EXPECT_LE(box.right(), 130);
}

TEST(DrawContextMeasure, ClosingQuoteMovesTowardsItsRightBearing) {
  GlyphMetrics m;
  m.cellIncX = 40;
  m.glyphOrigin.x = 25;
  m.blackBoxX = 8;
  EXPECT_EQ(DrawContext::AdjustClosingQuote(0xA1B1, m), 25 - 6);  // right bearing 7: left becomes 6
  EXPECT_EQ(m.glyphOrigin.x, 6);
  GlyphMetrics other = {8, 10, {25, 30}, 40, 0};
  EXPECT_EQ(DrawContext::AdjustClosingQuote(0xA1B0, other), 0);
  EXPECT_EQ(other.glyphOrigin.x, 25);
  GlyphMetrics left = {8, 10, {5, 30}, 40, 0};
  EXPECT_EQ(DrawContext::AdjustClosingQuote(0xA1B1, left), 0);
  GlyphMetrics tight = {40, 10, {1, 30}, 40, 0};  // right bearing -1: left becomes 0
  EXPECT_EQ(DrawContext::AdjustClosingQuote(0xA1B1, tight), 1);
  EXPECT_EQ(tight.glyphOrigin.x, 0);

  // Drawn, it takes the mask path and still shows.
  auto c = Drawn(0xA1B1, 40, [](DrawContext&) {});
  EXPECT_GT(c->CountInk(0, 0, 400, 200), 0);
}

TEST(DrawContextDraw, RotatedFontDrawsTurnedGlyphs) {
  auto upright = Drawn(
      'l', 60, [](DrawContext&) {}, 100, 60);
  auto c = std::make_unique<Canvas>();
  ASSERT_EQ(c->draw->SelectFontBySlot(1, -60, 0, 900, 0), 1);
  ASSERT_EQ(c->draw->DrawChar(100, 60, 'l'), 1);
  const QRect a = upright->InkBox();
  const QRect b = c->InkBox();
  ASSERT_FALSE(b.isEmpty());
  // A tall stroke turned a quarter becomes a wide one.
  EXPECT_GT(a.height(), 3 * a.width());
  EXPECT_GT(b.width(), 3 * b.height());
  EXPECT_GT(c->draw->MeasureChar('l'), 0);
}

}  // namespace

namespace {

TEST(DrawContextSafety, FarPositionsAndHugeGlyphs) {
  Canvas c;
  DrawContext& d = *c.draw;
  ASSERT_EQ(d.SelectFontBySlot(0, -40, 0, 3600, 0), 1);
  d.SetBold(true);
  d.SetShadow(3, 10, kBlue);
  // Far beyond the surface: drawn nowhere, no overflow on the way.
  EXPECT_EQ(d.DrawChar(2147483600, 2147483600, kSolidSquare), 1);
  EXPECT_EQ(d.DrawChar(-2147483600, -2147483600, kSolidSquare), 1);
  d.SetHollow(true, kRed);
  EXPECT_EQ(d.DrawChar(2147483600, -2147483600, kSolidSquare), 1);
  EXPECT_EQ(c.CountInk(0, 0, 400, 200), 0);

  // A glyph larger than a page at printer resolution fails instead of
  // holding a mask of its size.
  d.Reset();
  ASSERT_EQ(d.SelectFontBySlot(0, -20000, 0, 3600, 0), 1);
  d.SetForceBitmap(true);
  EXPECT_EQ(d.DrawChar(0, 0, kSolidSquare), 0);
  EXPECT_LE(d.ScratchCapacity(), DrawContext::kScratchKeep);
}

TEST(DrawContextSafety, ScratchIsTrimmedAfterALargeGlyph) {
  Canvas c;
  DrawContext& d = *c.draw;
  // Some 300 x 300 pixels: beyond the 5120 bytes of glyph data kept.
  ASSERT_EQ(d.SelectFontBySlot(0, -300, 0, 3600, 0), 1);
  d.SetForceBitmap(true);
  ASSERT_EQ(d.DrawChar(0, 0, kSolidSquare), 1);
  EXPECT_LE(d.ScratchCapacity(), DrawContext::kScratchKeep);
  ASSERT_EQ(d.SelectFontBySlot(0, -12, 0, 3600, 0), 1);
  ASSERT_EQ(d.DrawChar(0, 0, 'a'), 1);
  EXPECT_GT(d.ScratchCapacity(), 0u);  // a small glyph's buffer is kept for the next
}

TEST(DrawContextSafety, ScratchIsKeptForCharactersOfEverydaySizes) {
  // A glyph of about 60 x 60 pixels is some 480 bytes of glyph data: the
  // buffer stays for the next character instead of being made anew.
  Canvas c;
  DrawContext& d = *c.draw;
  ASSERT_EQ(d.SelectFontBySlot(0, -60, 0, 3600, 0), 1);
  d.SetForceBitmap(true);
  ASSERT_EQ(d.DrawChar(0, 0, kSolidSquare), 1);
  const std::size_t kept = d.ScratchCapacity();
  EXPECT_GT(kept, 300u);
  EXPECT_LE(kept, DrawContext::kScratchKeep);
  ASSERT_EQ(d.DrawChar(60, 0, kSolidSquare), 1);
  EXPECT_EQ(d.ScratchCapacity(), kept);
}

}  // namespace

namespace {

TEST(DrawContextCache, OverTheSettingsSlotTables) {
  efadtest::EnsureQtApp();
  QImage image(100, 100, QImage::Format_RGB32);
  platform::QtImageDeviceContext dc(image, 96);
  textcore::WesternFontSlotTable western{};
  ASSERT_TRUE(western[0].SetFace("DejaVu Sans"));
  ASSERT_TRUE(western[24].SetFace("DejaVu Serif"));
  ASSERT_TRUE(western[3].SetDisplay("X:Display only"));
  DrawContext d(dc, western);
  EXPECT_EQ(d.SlotFace(24), "DejaVu Serif");
  ASSERT_EQ(d.SelectFontBySlot(24, -20, 0, 3600, 0), 1);
  EXPECT_EQ(d.CacheEntry(0).face, "DejaVu Serif");
  ASSERT_EQ(d.SelectFontBySlot(25, -20, 0, 3600, 0), 1);  // beyond the Western table
  EXPECT_EQ(d.CacheEntry(0).face, "DejaVu Sans");
  ASSERT_EQ(d.SelectFontBySlot(3, -21, 0, 3600, 0), 1);  // a display name is no face
  EXPECT_EQ(d.CacheEntry(0).face, "DejaVu Sans");
}

}  // namespace

namespace {

TEST(DrawContextOutline, QuadraticSplinesBecomeCubicSegments) {
  using platform::Point;
  struct Case {
    const char* name;
    std::vector<Point> spline;
    std::vector<Point> beziers;
  } cases[] = {
      {"three points: from the start, through the midpoint of the controls, to the end",
       {{10, 0}, {20, 10}, {20, 20}},
       {{0, 0}, {5, 0}, {10, 0}, {15, 5}, {20, 10}, {20, 15}, {20, 20}}},
      {"four points: a middle segment around control point 2",
       {{10, 0}, {20, 0}, {30, 10}, {30, 20}},
       {{0, 0}, {5, 0}, {10, 0}, {15, 0}, {15, 0}, {20, 0}, {25, 5}, {30, 10}, {30, 15}, {30, 20}}},
      {"one control point and the end: the exact cubic", {{30, 0}, {30, 30}}, {{0, 0}, {20, 0}, {30, 10}, {30, 30}}},
      {"only an end: a straight curve", {{9, 9}}, {{0, 0}, {0, 0}, {9, 9}, {9, 9}}},
      {"nothing", {}, {{0, 0}}},
  };
  for (const Case& c : cases) {
    const auto got = DrawContext::QuadraticSplineToBeziers(Point{0, 0}, c.spline);
    EXPECT_EQ(got, c.beziers) << c.name;
    EXPECT_EQ((got.size() - 1) % 3, 0u) << c.name;  // always whole cubic curves
  }
}

TEST(DrawContextOutline, ContoursKeepTheCurvesOfTheFont) {
  efadtest::EnsureQtApp();
  QImage image(200, 200, QImage::Format_RGB32);
  platform::QtImageDeviceContext dc(image, 96);
  platform::FontSpec font;
  font.faceName = "DejaVu Sans";
  font.height = -100;
  dc.SelectFont(font);
  std::vector<platform::GlyphContour> contours;
  ASSERT_TRUE(dc.GetGlyphContours("O", platform::GlyphMatrix{}, contours));
  ASSERT_EQ(contours.size(), 2u);  // outside and inside
  for (const auto& contour : contours) {
    bool curved = false;
    for (const auto& curve : contour.curves) {
      curved = curved || curve.kind == platform::GlyphCurve::kCubic;
      if (curve.kind == platform::GlyphCurve::kCubic) {
        EXPECT_EQ(curve.points.size() % 3, 0u);
      }
    }
    EXPECT_TRUE(curved);
    EXPECT_LT(contour.start.y, 0);  // above the baseline
  }
  // The flattened outline of the base version gives line records only.
  std::vector<platform::GlyphContour> flat;
  ASSERT_TRUE(dc.platform::DeviceContext::GetGlyphContours("O", platform::GlyphMatrix{}, flat));
  ASSERT_EQ(flat.size(), 2u);
  for (const auto& contour : flat)
    for (const auto& curve : contour.curves) EXPECT_EQ(curve.kind, platform::GlyphCurve::kLine);
}

}  // namespace

namespace {

// Text output smooths its edges; glyph masks are drawn in the text colour
// alone. That tells the two paths apart in the picture.
bool HasSmoothedEdges(const Canvas& c) {
  for (int y = 0; y < c.image.height(); ++y)
    for (int x = 0; x < c.image.width(); ++x)
      if (c.At(x, y) != 0xFFFFFF && c.At(x, y) != 0) return true;
  return false;
}

// An image context that records the calls of its TextOut.
class TextOutRecorder : public platform::QtImageDeviceContext {
 public:
  using QtImageDeviceContext::QtImageDeviceContext;
  void TextOut(int x, int y, std::string_view gbk) override {
    calls.emplace_back(x, y, std::string(gbk));
    QtImageDeviceContext::TextOut(x, y, gbk);
  }
  std::vector<std::tuple<int, int, std::string>> calls;
};

// PreparePlainText holds exactly where DrawChar draws a character as one
// TextOut of its bytes at the cell's corner and nothing else: the caller's
// own TextOut then leaves the same picture.
TEST(DrawContextDraw, PlainTextIsWhatDrawCharDrawsByOneTextOut) {
  efadtest::EnsureQtApp();
  struct Case {
    const char* name;
    std::uint16_t code;
    int orientation;
    int fixedWidth;
    std::function<void(DrawContext&)> setup;
    bool plain;
  };
  const auto none = [](DrawContext&) {};
  const std::vector<Case> cases = {
      {"Chinese character", 0xD6D0, 0, 0, none, true},
      {"letter", 'a', 0, 0, none, true},
      {"digit in a fixed cell", '8', 0, 100, none, true},
      {"letter narrowed into a fixed cell", 'a', 0, 100, none, false},
      {"closing quote", 0xA1B1, 0, 0, none, false},
      {"turned font", 0xD6D0, 900, 0, none, false},
      {"bold", 0xD6D0, 0, 0, [](DrawContext& d) { d.SetBold(true); }, false},
      {"slanted", 0xD6D0, 0, 0, [](DrawContext& d) { d.SetSlant(0.3); }, false},
      {"outlined", 0xD6D0, 0, 0, [](DrawContext& d) { d.SetHollow(true, kRed); }, false},
      {"shadowed", 0xD6D0, 0, 0, [](DrawContext& d) { d.SetShadow(1, 3, kBlue); }, false},
      {"patterned", 0xD6D0, 0, 0, [](DrawContext& d) { d.SetFillType(3); }, false},
      {"drawn as a mask", 0xD6D0, 0, 0, [](DrawContext& d) { d.SetForceBitmap(true); }, false},
  };
  const std::vector<std::uint8_t> table = SlotTable({"WenQuanYi Zen Hei", "DejaVu Sans"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QImage drawn(400, 200, QImage::Format_RGB32);
    QImage written(400, 200, QImage::Format_RGB32);
    drawn.fill(Qt::white);
    written.fill(Qt::white);
    TextOutRecorder drawnDc(drawn, 96);
    TextOutRecorder writtenDc(written, 96);
    DrawContext byDrawChar(drawnDc, table, kChineseSlots - 1, kFaceLength);
    DrawContext byCaller(writtenDc, table, kChineseSlots - 1, kFaceLength);
    for (DrawContext* d : {&byDrawChar, &byCaller}) {
      ASSERT_EQ(d->SelectFontBySlot(0, -60, 0, c.orientation, c.fixedWidth), 1);
      c.setup(*d);
    }
    EXPECT_EQ(byDrawChar.DrawChar(40, 20, c.code), 1);
    ASSERT_EQ(byCaller.PreparePlainText(c.code), c.plain);
    if (!c.plain) continue;
    writtenDc.TextOut(40, 20, textcore::CharCodeBytes(c.code));
    EXPECT_EQ(drawnDc.calls, writtenDc.calls);
    EXPECT_EQ(drawnDc.calls.size(), 1u);
    EXPECT_TRUE(drawn == written);
  }
}

TEST(DrawContextDraw, ClosingQuoteAndSqueezedLettersNeverUseTextOutput) {
  auto plainQuote = Drawn(0xA1B0, 80, [](DrawContext&) {});  // the opening quote goes to text output
  EXPECT_TRUE(HasSmoothedEdges(*plainQuote));
  auto closing = Drawn(0xA1B1, 80, [](DrawContext&) {});
  EXPECT_GT(closing->CountColour(0), 0);
  EXPECT_FALSE(HasSmoothedEdges(*closing));

  auto letter = Drawn('a', 80, [](DrawContext&) {});
  EXPECT_TRUE(HasSmoothedEdges(*letter));
  auto squeezed = std::make_unique<Canvas>();
  ASSERT_EQ(squeezed->draw->SelectFontBySlot(1, -80, 0, 3600, 100), 1);
  ASSERT_EQ(squeezed->draw->DrawChar(40, 20, 'a'), 1);
  EXPECT_GT(squeezed->CountColour(0), 0);
  EXPECT_FALSE(HasSmoothedEdges(*squeezed));
  // A digit in a fixed cell is a plain character.
  auto digit = std::make_unique<Canvas>();
  ASSERT_EQ(digit->draw->SelectFontBySlot(1, -80, 0, 3600, 100), 1);
  ASSERT_EQ(digit->draw->DrawChar(40, 20, '8'), 1);
  EXPECT_TRUE(HasSmoothedEdges(*digit));
}

}  // namespace

namespace {

TEST(DrawContextMeasure, RotatedFontsPlaceGlyphsInTheirCell) {
  Canvas c;
  DrawContext& d = *c.draw;
  ASSERT_EQ(d.SelectFontBySlot(1, -60, 0, 3600, 0), 1);
  MeasuredGlyph upright;
  const int uprightAdvance = d.MeasureChar('L', &upright);
  ASSERT_GT(uprightAdvance, 0);

  for (int orientation : {900, 2700}) {
    ASSERT_EQ(d.SelectFontBySlot(1, -60, 0, orientation, 0), 1);
    MeasuredGlyph turned;
    const int advance = d.MeasureChar('L', &turned);
    // Turned a quarter, the glyph's height runs along the line: it advances
    // by its black box and a pixel, centred across the cell height.
    EXPECT_EQ(advance, turned.blackBoxWidth + 1) << orientation;
    EXPECT_EQ(turned.leftBearing, (d.CellHeight() - turned.blackBoxWidth) / 2) << orientation;
  }
  ASSERT_EQ(d.SelectFontBySlot(1, -60, 0, 1800, 0), 1);
  MeasuredGlyph upsideDown;
  EXPECT_EQ(d.MeasureChar('L', &upsideDown), uprightAdvance);
  // Upside down the left and right bearings trade places.
  EXPECT_EQ(upsideDown.leftBearing, upright.rightBearing);
}

}  // namespace

namespace {

// A picture that counts how often it is asked to draw.
class CountingPicture : public textcore::GlyphFillPicture {
 public:
  platform::Size NaturalSize() const override { return {100, 100}; }
  bool Render(platform::DeviceContext& dc, int width, int height, int, std::uint32_t rop) override {
    ++renders;
    Bitmap green(width, height, 0x0000FF00);
    return dc.StretchBlt(platform::Rect{0, 0, width, height}, green, platform::Rect{0, 0, width, height}, rop);
  }
  int renders = 0;
};

TEST(DrawContextEffects, FillTypesNeverReachAnEarlierGradientOrPicture) {
  // The line engine lets go of a range's picture after the line; a fill
  // type change (Reset's among them) must not keep it, nor a range's
  // gradient colours.
  Canvas c;
  SolidGradient gradient;
  c.draw = std::make_unique<DrawContext>(*c.dc, c.table, kChineseSlots - 1, kFaceLength, &gradient);
  DrawContext& d = *c.draw;
  CountingPicture picture;
  d.SetImageFill(&picture, 0);
  d.Reset();
  ASSERT_EQ(d.SelectFontBySlot(0, -60, 0, 3600, 0), 1);
  d.SetFillType(textcore::kFillPicture);
  ASSERT_EQ(d.DrawChar(40, 20, kSolidSquare), 1);
  EXPECT_EQ(picture.renders, 0);
  ASSERT_GT(c.CountColour(0), 0);
  EXPECT_EQ(c.CountColour(0), c.CountInk(0, 0, 400, 200));  // solid in the text colour

  Canvas g;
  g.draw = std::make_unique<DrawContext>(*g.dc, g.table, kChineseSlots - 1, kFaceLength, &gradient);
  ASSERT_EQ(g.draw->SelectFontBySlot(0, -60, 0, 3600, 0), 1);
  const ColorRef colours[] = {kRed, kBlue};
  g.draw->SetGradientFill(2, colours, 0, 0);
  g.draw->SetFillType(3);
  g.draw->SetFillType(textcore::kFillGradient);
  ASSERT_EQ(g.draw->DrawChar(40, 20, kSolidSquare), 1);
  EXPECT_EQ(g.CountColour(0xFF0000), 0);
  EXPECT_EQ(g.CountColour(0), g.CountInk(0, 0, 400, 200));

  // The fill set by its own call still works after such a change.
  g.image.fill(Qt::white);
  g.draw->SetGradientFill(2, colours, 0, 0);
  ASSERT_EQ(g.draw->DrawChar(40, 20, kSolidSquare), 1);
  EXPECT_GT(g.CountColour(0xFF0000), 0);
}

TEST(DrawContextDraw, SqueezableLettersOfARotatedFontAreDrawnUpright) {
  // In a fixed cell a single-byte letter of a turned font is drawn with the
  // upright companion; the entry keeps its companion and the turned font
  // stays selected afterwards.
  auto c = std::make_unique<Canvas>();
  ASSERT_EQ(c->draw->SelectFontBySlot(1, -60, 0, 900, 100), 1);
  ASSERT_EQ(c->draw->DrawChar(100, 60, 'l'), 1);
  const QRect box = c->InkBox();
  ASSERT_FALSE(box.isEmpty());
  EXPECT_GT(box.height(), 3 * box.width());
  const DrawContext::FontCacheEntry& entry = c->draw->CacheEntry(c->draw->CurrentEntry());
  EXPECT_TRUE(entry.hasCompanion);
  EXPECT_EQ(c->dc->GetFont().escapement, 900);

  // There a shadow in the text colour draws the letter hollow: its stroke
  // is outlined, not filled; in another colour the stroke is solid.
  auto outlined = std::make_unique<Canvas>();
  ASSERT_EQ(outlined->draw->SelectFontBySlot(1, -80, 0, 900, 100), 1);
  outlined->draw->SetShadow(4, 3, 0);
  ASSERT_EQ(outlined->draw->DrawChar(100, 20, 'l'), 1);
  auto solid = std::make_unique<Canvas>();
  ASSERT_EQ(solid->draw->SelectFontBySlot(1, -80, 0, 900, 100), 1);
  solid->draw->SetShadow(4, 3, kBlue);
  ASSERT_EQ(solid->draw->DrawChar(100, 20, 'l'), 1);
  const QRect stroke = solid->InkBox(0x000000);
  ASSERT_GT(stroke.width(), 4);
  const QPoint middle = stroke.center();
  EXPECT_EQ(solid->At(middle.x(), middle.y()), 0u);
  EXPECT_EQ(outlined->At(middle.x(), middle.y()), 0xFFFFFFu);
  EXPECT_GT(outlined->CountColour(0), 0);
}

TEST(DrawContextSafety, ShadowOffsetsBeyondAnySurface) {
  Canvas c;
  DrawContext& d = *c.draw;
  ASSERT_EQ(d.SelectFontBySlot(0, -40, 0, 3600, 0), 1);
  textcore::ScopedOutputTarget printing(textcore::kOutputPrinter);
  const int saved = textcore::PrinterResolution;
  textcore::PrinterResolution = 2147483000;
  for (int direction = 1; direction <= 4; ++direction) {
    for (int offset : {INT_MIN, -5, 2147483647}) {
      d.SetShadow(direction, offset, kBlue);
      EXPECT_EQ(d.DrawChar(40, 20, kSolidSquare), 1) << direction << " " << offset;
    }
  }
  textcore::PrinterResolution = saved;
  EXPECT_GT(c.CountColour(0), 0);
}

}  // namespace

namespace {

TEST(DrawContextDraw, EachFillTypeCutsItsOwnPattern) {
  // A large solid square shows each brush: the glyph stays where the brush
  // is white (pattern 1 bits, hatch background) and is cleared under hatch
  // lines and pattern 0 bits. Patterns and hatches run from the glyph
  // mask's corner.
  enum Line { kNone, kVertical, kHorizontal, kDown, kUp };
  static constexpr std::uint8_t kRowsA[8] = {0xFF, 0x99, 0x99, 0xFF, 0xFF, 0x99, 0x99, 0xFF};
  static constexpr std::uint8_t kRowsB[8] = {0xFF, 0x55, 0xFF, 0x55, 0xFF, 0x55, 0xFF, 0x55};
  struct Case {
    int type;
    std::vector<Line> lines;      // the hatch lines that clear the glyph
    const std::uint8_t* pattern;  // or the pattern rows
  } cases[] = {
      {1, {}, kRowsA},
      {2, {kVertical}, nullptr},
      {3, {kHorizontal}, nullptr},
      {4, {kVertical, kHorizontal}, nullptr},
      {5, {kDown}, nullptr},
      {6, {kUp}, nullptr},
      {7, {kDown, kUp}, nullptr},
      {8, {}, kRowsB},
  };
  auto solid = Drawn(kSolidSquare, 80, [](DrawContext& d) { d.SetForceBitmap(true); });  // the mask itself
  const QRect box = solid->InkBox();
  ASSERT_GT(box.width(), 40);
  ASSERT_EQ(solid->CountInk(box.left(), box.top(), box.right() + 1, box.bottom() + 1), box.width() * box.height());
  for (const Case& c : cases) {
    auto drawn = Drawn(kSolidSquare, 80, [&](DrawContext& d) { d.SetFillType(c.type); });
    ASSERT_GE(drawn->draw->CellHeight(), 60);
    // The mask's corner may lie a pixel outside the ink: find the phase
    // from the pixels, then every pixel must follow it.
    int mismatches = 0;
    for (int phaseX = 0; phaseX < 8; ++phaseX) {
      for (int phaseY = 0; phaseY < 8; ++phaseY) {
        mismatches = 0;
        for (int y = box.top(); y <= box.bottom(); ++y) {
          for (int x = box.left(); x <= box.right(); ++x) {
            const int px = (x - box.left() + phaseX) & 7;
            const int py = (y - box.top() + phaseY) & 7;
            bool keep;
            if (c.pattern) {
              keep = ((c.pattern[py] >> (7 - px)) & 1) != 0;
            } else {
              keep = true;
              for (Line line : c.lines) {
                if ((line == kVertical && px == 0) || (line == kHorizontal && py == 0) ||
                    (line == kDown && ((px - py) & 7) == 0) || (line == kUp && ((px + py) & 7) == 0))
                  keep = false;
              }
            }
            mismatches += drawn->IsInk(x, y) != keep ? 1 : 0;
          }
        }
        if (mismatches == 0) break;
      }
      if (mismatches == 0) break;
    }
    EXPECT_EQ(mismatches, 0) << "fill type " << c.type;
  }
}

}  // namespace

namespace {

// A slot's face ends at its first zero byte, at its 31st byte when it has
// none, and at the table's end when the table ends inside it; slots
// outside the table have none.
TEST(DrawContextSlots, FaceOfEachSlotEndsAtItsTerminatorOrItsRoom) {
  efadtest::EnsureQtApp();
  QImage image(10, 10, QImage::Format_RGB32);
  platform::QtImageDeviceContext dc(image, 96);
  constexpr std::size_t kFace = 31;
  std::vector<std::uint8_t> table(3 * 2 * kFace + 5, 'x');  // the 4th slot cut short
  std::memcpy(table.data(), "Song\0Latin", 10);             // a zero, then bytes after it
  table[2 * kFace + kFace] = 0;                             // slot 1: 31 bytes, no zero among them
  table[2 * 2 * kFace] = 0;                                 // slot 2: empty
  DrawContext d(dc, table, 3, static_cast<int>(kFace));
  const struct {
    int slot;
    std::string face;
  } cases[] = {
      {0, "Song"}, {1, std::string(kFace, 'x')}, {2, ""}, {3, "xxxxx"}, {4, ""}, {-1, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(d.SlotFace(c.slot), c.face) << "slot " << c.slot;
}

}  // namespace
