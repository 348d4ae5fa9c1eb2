// Painting a measured line: effect layers, characters with their own fonts
// and effects, table rules, anchored objects, boxes and the closing rule of a
// table cut by a page break.
#include <algorithm>
#include <bit>
#include <climits>
#include <cstdint>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstdio>

#include "platform/fault_plants.h"
#include "textcore/gbk_text.h"
#include "textcore/line_pictures.h"
#include "textcore/line_renderer.h"
#include "textcore/output_target.h"
#include "textcore/units.h"

namespace textcore {

namespace {

using UC = unsigned char;

// The character effects a drawing context holds, as the effects of a run of
// characters drawn at once (on surfaces that keep outlines: printers, PDF
// files, the print preview); false when they include a glyph fill, which
// goes character by character. `advance` is the run's first advance in
// logical units.
bool RunEffectsOf(DrawContext& draw, int advance, platform::TextRunEffects& e) {
  if (draw.FillType() != kFillNone) return false;
  platform::DeviceContext& dc = draw.dc();
  e = platform::TextRunEffects{};
  e.slant = static_cast<double>(draw.Transform().slant) / 65536.0;
  if (draw.Hollow() && draw.CellHeight() >= 20) {
    // Outlines: one pixel wide, two for large characters, one more bold.
    const int advancePixels = dc.LPtoDP(platform::Size{advance, 0}).cx;
    e.outlineWidth = (advancePixels >= 120 ? 2 : 1) + (draw.Bold() ? 1 : 0);
    e.outlineFill = draw.HollowFillColour();
  } else if (draw.Bold()) {
    e.boldOffset = 1;
  }
  const int direction = draw.ShadowDirection();
  if (direction >= 1 && direction <= 4) {
    // At most 4 pixels down or up, wider steps on printers.
    const int offset = draw.ShadowOffset();
    int step = std::min(offset, 4);
    if (OutputTarget == kOutputPrinter) step *= PrinterResolution / 180;
    e.shadowDx = direction <= 2 ? offset : -offset;
    e.shadowDy = (direction == 1 || direction == 3) ? step : -step;
    e.shadowColor = draw.ShadowColour();
  }
  return true;
}
using platform::Rect;

constexpr std::uint16_t kTilde = 0xA1AB;        // ～ placeholder of an anchored object
constexpr std::uint16_t kDash = 0xA1AA;         // —
constexpr std::uint16_t kRightDouble = 0xA1B1;  // ”
constexpr std::uint16_t kFullDollar = 0xA3A4;   // ＄

bool ScreenLike() { return OutputTarget == kOutputScreen || OutputTarget == kOutputPagePreview; }

bool InList(std::uint16_t c, std::initializer_list<std::uint16_t> list) {
  return std::find(list.begin(), list.end(), c) != list.end();
}

// Whether a double-byte character is one of the symbol rows, drawn in the
// first slot's face: the rows below GB2312's characters (first byte 0xA1
// to 0xAF). The Chinese characters GBK adds (first byte 0x81 to 0xA0, and
// second byte below 0xA1 from 0xAA on) are characters of the text, drawn
// in the slot's own face as the others are.
bool SymbolRow(std::uint16_t c) {
  const unsigned first = c >> 8, second = c & 0xFF;
  return first >= 0xA1 && first <= 0xAF && !(first >= 0xAA && second < 0xA1);
}

// A run's walk over its cells: where its steps go, the fraction of a tenth
// of a millimetre carried from one step to the next, and where the
// character of the last cell taken stands.
struct RunWalk {
  int* out;
  double carried;
  int at;
};

// Takes the double-byte cells after cells[end - 1] that go on its run with
// the same effects, up to `limit` and before the column `changeColumn`:
// each one's step from the one before it goes to the walk. Returns the
// cell it stops at. Its own function: the loop keeps its values in
// registers.
[[gnu::noinline]] std::size_t WalkDoubleByteRun(const LineCell* cells, const UC* bytes, std::size_t end,
                                                std::size_t limit, unsigned changeColumn, bool symbolRowsEnd,
                                                RunWalk& walk) {
  int* out = walk.out;
  double carried = walk.carried;
  int at = walk.at;
  for (; end < limit; ++end) {
    const LineCell& next = cells[end];
    const LineCell& prev = cells[end - 1];
    if (next.effects != prev.effects || next.column != prev.column + 2u || next.column >= changeColumn) break;
    const UC lead = bytes[next.column];
    if (lead < 0x80) break;
    const auto c = static_cast<std::uint16_t>(lead << 8 | bytes[next.column + 1u]);
    if (c == kTilde || c == kDash || c == kRightDouble || (symbolRowsEnd && SymbolRow(c))) break;
    const double exact = DotsToTenthMmExact(next.x - prev.x) + carried;
    const int whole = static_cast<int>(exact);
    carried = exact - whole;
    *out++ = whole;
    at += whole;
  }
  walk = RunWalk{out, carried, at};
  return end;
}

// The same for single-byte cells: all of the run's effects, no "$" drawn
// as a full-width one (`fullDollar`), no DEL.
[[gnu::noinline]] std::size_t WalkSingleByteRun(const LineCell* cells, const UC* bytes, std::size_t end,
                                                std::size_t limit, unsigned changeColumn, bool fullDollar,
                                                RunWalk& walk) {
  int* out = walk.out;
  double carried = walk.carried;
  const EffectFlags effects = cells[end - 1].effects;
  for (; end < limit; ++end) {
    const LineCell& next = cells[end];
    const LineCell& prev = cells[end - 1];
    if (next.effects != effects || next.column != prev.column + 1u || next.column >= changeColumn) break;
    const UC c = bytes[next.column];
    if (c >= 0x7F || (c == '$' && fullDollar)) break;
    const double exact = DotsToTenthMmExact(next.x - prev.x) + carried;
    const int whole = static_cast<int>(exact);
    carried = exact - whole;
    *out++ = whole;
  }
  walk.out = out;
  walk.carried = carried;
  return end;
}

}  // namespace

// The painting half of the engine; it only reads the measured line.
class LinePainter {
 public:
  LinePainter(LineRenderer& r, EngineDocument* document, int mode)
      : r_(r), dc_(r.target_), document_(document), mode_(mode), printing_(dc_.IsPrinting()) {}
  // The drawing contexts let go of the foreground picture, which ends here.
  ~LinePainter() {
    if (!forePicture_) return;
    for (DrawContext* draw : {r_.targetChinese_.get(), r_.targetWestern_.get()})
      if (draw) draw->SetFillType(0);
  }

  void Paint(int x0, int width, int y, int origin);

 private:
  int SnapX(int dots) const { return LineRenderer::SnapLength(dc_, dots, false); }
  int SnapY(int dots) const { return LineRenderer::SnapLength(dc_, dots, true); }
  // SnapY of a cell's top: the cells of a line mostly share theirs, so
  // the last one is kept (until an object is drawn, which may map anew).
  int SnapTop(std::int32_t top) {
    if (top != snappedTop_) {
      snappedTop_ = top;
      snappedTopY_ = SnapY(top);
    }
    return snappedTopY_;
  }
  int PixelX() const { return std::max(1, dc_.DPtoLP(platform::Size{1, 0}).cx); }
  int PixelY() const { return std::max(1, dc_.DPtoLP(platform::Size{0, 1}).cy); }
  int LineUnit() const {
    int u = PixelY();
    if (OutputTarget == kOutputPrinter && PrinterResolution >= 180) u *= PrinterResolution / 180;
    return u;
  }
  std::uint16_t CharAt(const LineCell& cell) const {
    const UC b0 = static_cast<UC>(r_.text_[cell.column]);
    if (b0 < 0x80) return b0;
    return static_cast<std::uint16_t>(b0 << 8 | static_cast<UC>(r_.text_[cell.column + 1u]));
  }
  bool Prints(const CharAttributes& a) const { return a.m_print != 0 || ScreenLike(); }
  void ReplayUpTo(int column);
  void FillSolidRect(Rect rect, std::uint32_t color, bool ghost, EngineDocument* document);
  void PaintEffectRuns(int origin, int y, int width, int layer);
  void PaintEffectRun(int first, int x1, int x2, int y, int layer);
  void PaintEmbeddedObject(int x, int y, int width, int height, int id);
  void PaintTableLine(std::size_t index, int X, int y, int origin);
  // The walk's tests: the line's last table character left out of the
  // text on paper.
  bool LastTableLineLeftOut(std::size_t index) const {
    for (std::size_t k = index + 1; k < r_.cells_.size(); ++k)
      if (r_.cells_[k].effects & effect::kTableLine) return false;
    return platform::IsPlanted("print-table-last-char");
  }
  void SelectChineseCellFont(const CharAttributes& a, bool symbolRow, bool halfDollar, int rotation, int room = 0);
  int RoomOfCell(std::size_t index) const;
  void SelectWesternCellFont(const CharAttributes& a);
  void ApplyCommonEffects(DrawContext& draw, const CharAttributes& a, bool force);
  int DrawDoubleByte(std::size_t index, int X, int y, int origin);
  int DrawSingleByte(std::size_t index, int X, int y, int origin);
  // Draws the character of a cell with `draw` at (x, y). On a surface that
  // keeps text, a character drawn as something else than text (filled,
  // outlined, shadowed, slanted, turned, a mask) is drawn as shapes only,
  // and its text joins the run of such characters before it, which is
  // written once, unseen, at the cells' places (the cell's top in the line
  // at `lineY`): its words read as the line's other words do. A super- or
  // subscript (`script` its text's font and top) is drawn as shapes too,
  // its text written on the line's own cells at the line's size: readers
  // gather a line by its baseline and size, and would read a raised or
  // lowered letter apart from the word it belongs to.
  struct ScriptText {
    platform::FontSpec font;
    int top = 0;  // dots from the line's top
  };
  void DrawCellChar(DrawContext& draw, std::size_t index, int x, int y, int lineY, std::uint16_t c,
                    const ScriptText* script = nullptr);
  static bool IsScript(const CharAttributes& a) { return a.m_script == 1 || a.m_script == 2; }
  // The text of a script character: the font of the character at the
  // line's size, selected by `select` for the attributes without the
  // script (the script's font is selected again after), and the top of its
  // cell at that size: a superscript hangs from the line's top, a
  // subscript stands on its bottom.
  template <class Select>
  ScriptText TextOfScript(DrawContext& draw, const LineCell& cell, Select select) {
    CharAttributes plain = attrs_;
    plain.m_script = 0;
    select(plain);
    ScriptText text{draw.UprightFont(), cell.Top()};
    if (attrs_.m_script == 2) text.top = cell.Top() + cell.height - plain.m_height;
    select(attrs_);
    return text;
  }
  // Writes the run of unseen text gathered so far. Asked before every run
  // of text: mostly nothing is gathered.
  void FlushTextLayer() {
    if (!textLayer_.text.empty()) WriteTextLayer();
  }
  void WriteTextLayer();
  // Draws the character of a cell that DrawChar would draw as plain text
  // (DrawContext::PreparePlainText) from (x, y) as DrawChar would, past
  // its choice between its ways.
  void DrawPlainChar(std::size_t index, int x, int y);

  LineRenderer& r_;
  platform::DeviceContext& dc_;
  EngineDocument* document_;
  int mode_;
  const bool printing_;           // on a surface that keeps text
  std::uint32_t printFlags_ = 0;  // the document's, read once a line
  CharAttributes attrs_;
  std::size_t nextChange_ = 0;
  int spanKind_ = 0;
  int spanFirst_ = 0;
  int spanLast_ = 0;
  int thickness_ = 0;  // rule thickness t
  std::int32_t snappedTop_ = INT32_MIN;
  int snappedTopY_ = 0;
  int lastDashHeight_ = -1;
  int lastDashX_ = 0;
  int lastDashWidth_ = 0;
  int lastDashY_ = 0;
  std::optional<RangeParamRecord> foreGradient_;
  // The foreground picture held over its range, and its placement.
  std::unique_ptr<GlyphFillPicture> forePicture_;
  int forePlacement_ = 0;
  int gradientRunStart_ = 0;
  int gradientRunWidth_ = 0;
  // The characters drawn as something else whose text is still to be
  // written: the context and upright font they were drawn with, where the
  // first stands, their bytes and cells, and the column that goes on.
  struct TextLayerRun {
    DrawContext* draw = nullptr;
    platform::FontSpec font;
    int x = 0;
    int y = 0;
    std::string text;
    std::vector<std::size_t> cells;
    std::uint32_t nextColumn = 0;
  } textLayer_;
};

int LineRenderer::SnapLength(const platform::DeviceContext& dc, int dots, bool vertical) {
  const int tenth = DotsToTenthMm(dots);
  const int magnitude = std::abs(tenth);
  const int snapped = dc.WholePixelLength(magnitude, vertical);
  return tenth < 0 ? -snapped : snapped;
}

void LineRenderer::Paint(int x0, int width, int y, int origin, int mode, EngineDocument* document) {
  if (lineHeight_ == 0) return;
  PlaceCells();
  if (static_cast<long long>(x0) + width <= 0) return;
  if (x0 < 0) {
    width += x0;
    x0 = 0;
  }
  LinePainter painter(*this, document, mode);
  painter.Paint(x0, width, y, origin);
}

void LinePainter::ReplayUpTo(int column) {
  const auto changes = r_.ColumnChanges();
  while (nextChange_ < changes.size() && changes[nextChange_].m_column <= column) {
    changes[nextChange_].ApplyTo(attrs_);
    ++nextChange_;
  }
}

void LinePainter::FillSolidRect(Rect rect, std::uint32_t color, bool ghost, EngineDocument* document) {
  Rect device = dc_.LPtoDP(rect).Normalized();
  if (device.Width() == 0) device.right = device.left + 1;
  if (device.Height() == 0) device.bottom = device.top + 1;
  rect = dc_.DPtoLP(device);
  if (OutputTarget == kOutputScreen) {
    if (ghost) {
      const std::uint32_t paper = document ? document->GetPaperColor() : 0xFFFFFF;
      std::uint32_t shaded = 0;
      for (int shift = 0; shift < 24; shift += 8) {
        int channel = static_cast<int>((paper >> shift) & 0xFF);
        channel = channel < 250 ? std::min(255, channel + 8) : std::max(0, channel - 8);
        shaded |= static_cast<std::uint32_t>(channel) << shift;
      }
      color = shaded;
    }
    dc_.FillSolidRect(rect, color);
    return;
  }
  if (ghost) return;
  if (color == kScreenOnlyRuleColor && document && OutputTarget != kOutputPagePreview) return;
  dc_.FillSolidRect(rect, color);
}

void LinePainter::Paint(int x0, int width, int y, int origin) {
  const int right = x0 + width;
  printFlags_ = document_ ? document_->GetPrintFlags() : 0;
  const int saved = dc_.SaveDC();
  dc_.SetBkMode(platform::TRANSPARENT);
  const int spacing = std::max<int>(0, r_.attrs_.m_lineSpacing);
  dc_.IntersectClipRect(Rect{x0, y - 12, right, y + DotsToTenthMm(r_.lineHeight_ + spacing) + 12});

  // Only the layers some cell of the line has: most lines have none.
  const EffectFlags layers = r_.cellRanges_;
  // Layers 2 to 26 but 10 and 11, lowest first.
  constexpr EffectFlags kUnderLayers = ((1u << 27) - (1u << 2)) & ~(1u << 10 | 1u << 11);
  for (EffectFlags left = layers & kUnderLayers; left != 0; left &= left - 1)
    PaintEffectRuns(origin, y, right - origin, std::countr_zero(left));

  // Rule thickness of table lines, whole device pixels.
  const int t = std::max(1, SnapY(r_.attrs_.m_tableCellHeight / 16));
  thickness_ = t;

  CarriedAttrState start = r_.startCopy_;
  attrs_ = CharAttributes();
  attrs_.LoadCarried(start);
  attrs_.m_topAlign = 0;
  attrs_.m_script = 0;
  attrs_.m_raise = 0;

  if (r_.attrs_.m_tableAutoBreak && (mode_ == kPaintPageFirstClosed || mode_ == kPaintPageLastClosed) && document_)
    spanKind_ = document_->GetTableLineSpan(r_.line_, true, spanFirst_, spanLast_);

  const std::size_t count = r_.cells_.size();
  for (std::size_t i = 0; i < count;) {
    const LineCell& cell = r_.cells_[i];
    // Foreground gradient held over its run.
    if (cell.effects & effect::kForeGradient) {
      if (auto record = FindRangeParam(r_.rangeBlock_, static_cast<std::int32_t>(i), kRangeForeGradient)) {
        foreGradient_ = record;
        gradientRunStart_ = dc_.LPtoDP(platform::Point{origin + SnapX(cell.x), 0}).x;
        std::size_t k = i;
        while (k + 1 < count && (r_.cells_[k + 1].effects & effect::kForeGradient)) ++k;
        gradientRunWidth_ = dc_.LPtoDP(platform::Point{origin + SnapX(r_.cells_[k].Right()), 0}).x - gradientRunStart_;
      }
    } else {
      foreGradient_.reset();
    }
    // Foreground picture: loaded where its range starts, let go where the
    // range ends.
    if (cell.effects & effect::kForePicture) {
      if (auto record = FindRangeParam(r_.rangeBlock_, static_cast<std::int32_t>(i), kRangeForePicture)) {
        forePicture_ = LinePictures ? LinePictures->LoadFill(record->m_pictureName) : nullptr;
        forePlacement_ = record->m_pictureIndex;
      }
    } else if (forePicture_) {
      for (DrawContext* draw : {r_.targetChinese_.get(), r_.targetWestern_.get()})
        if (draw) draw->SetFillType(0);
      forePicture_.reset();
    }
    if (cell.effects & effect::kBlank) {
      ++i;
      // The blanks after it, while no foreground is held over them.
      if (!foreGradient_ && !forePicture_) {
        constexpr EffectFlags kHeld = effect::kForeGradient | effect::kForePicture;
        while (i < count && (r_.cells_[i].effects & (effect::kBlank | kHeld)) == effect::kBlank) ++i;
      }
      continue;
    }
    const int X = origin + r_.SnapLength(dc_, cell.x, false);
    const int cellRight = std::max(cell.Right(), i + 1 < count ? r_.cells_[i + 1].x : cell.Right());
    if (X > right || origin + DotsToTenthMm(cellRight) < x0) {
      ++i;
      continue;
    }
    ReplayUpTo(cell.column);
    const std::uint16_t c = CharAt(cell);
    if (c != kDash) lastDashHeight_ = -1;
    if ((cell.effects & effect::kObjectPlaceholder) && c == kTilde) {
      FlushTextLayer();
      if (document_) {
        std::string buffer;
        const std::string_view rest = r_.Text().substr(std::min<std::size_t>(cell.column + 2u, r_.Text().size()));
        if (LineRenderer::ReadCaretCodeText(rest, buffer)) {
          const auto lookup = LineRenderer::LookUpCaretCode(buffer);
          if (lookup && lookup->number == 27) {
            const std::string_view args = std::string_view(buffer).substr(lookup->argsStart);
            int id = 0;
            int flag = 0;
            auto next = ParseIntegerField(args, 0, id, false);
            if (next && ParseIntegerField(args, *next, flag, false) && (flag == 0 || flag == 1) && Prints(attrs_))
              PaintEmbeddedObject(X, y + SnapY(cell.Top()), SnapX(cell.width), SnapY(cell.height), id);
            snappedTop_ = INT32_MIN;
          }
        }
      }
      ++i;
      continue;
    }
    if (cell.effects & effect::kTableLine) {
      FlushTextLayer();
      PaintTableLine(i, X, y, origin);
      // On paper a table's characters stay in the text, unseen over their
      // rules: the table can be found, copied and read back.
      if (printing_ && Prints(attrs_) && cell.column + 1u < r_.text_.size() && !LastTableLineLeftOut(i)) {
        // Written as a run of its cell, which the surface places in the
        // row of the line's other cells; a blank right before it goes with
        // it, at its own cell: a letter wider than its cell before it may
        // leave the blank's room too narrow to read as one.
        SelectChineseCellFont(attrs_, true, false, 0);
        std::string& text = r_.runText_;
        text.assign(r_.Text().substr(cell.column, 2));
        int textX = X;
        int advances[2] = {DotsToTenthMm(cell.width), 0};
        std::size_t steps = 1;
        if (i > 0 && (r_.cells_[i - 1].effects & effect::kBlank) && !(r_.cells_[i - 1].effects & effect::kTableLine)) {
          const LineCell& blank = r_.cells_[i - 1];
          textX = origin + r_.SnapLength(dc_, blank.x, false);
          text.insert(0, CharCodeBytes(CharAt(blank)));
          advances[1] = advances[0];
          advances[0] = X - textX;
          steps = 2;
        }
        dc_.TextOutUnseenWithAdvances(textX, y + SnapY(cell.Top()), text, std::span<const int>(advances, steps));
      }
      ++i;
      continue;
    }
    if (c >= 0x100) {
      i += static_cast<std::size_t>(DrawDoubleByte(i, X, y, origin));
    } else {
      i += static_cast<std::size_t>(DrawSingleByte(i, X, y, origin));
    }
  }

  FlushTextLayer();
  if (layers & (1u << 1)) PaintEffectRuns(origin, y, right - origin, 1);

  if (spanKind_ == 2) {
    const int first = r_.CellIndexAtOffset(spanFirst_);
    const int last = r_.CellIndexAtOffset(spanLast_);
    if (first >= 0 && last >= 0 && first < r_.CellCount() && last < r_.CellCount()) {
      const LineCell& a = r_.Cell(first);
      const LineCell& b = r_.Cell(last);
      const int h = attrs_.m_tableCellHeight / 32;
      Rect rule;
      rule.left = origin + SnapX(a.x + a.width / 2) - h;
      rule.right = origin + SnapX(b.x + b.width / 2) + h;
      if (mode_ == kPaintPageFirstClosed) {
        rule.top = dc_.DPtoLP(dc_.LPtoDP(platform::Point{0, y - 6})).y;
        rule.bottom = rule.top + 2 * thickness_;
      } else {
        const int bottom =
            dc_.DPtoLP(dc_.LPtoDP(platform::Point{0, y + DotsToTenthMm(r_.lineHeight_) + 6})).y + PixelY();
        rule.top = bottom - 2 * thickness_;
        rule.bottom = bottom;
      }
      FillSolidRect(rule, attrs_.m_ruleColor, false, nullptr);
    }
  }
  dc_.RestoreDC(saved);
}

// ---------------------------------------------------------------------------
// Effect layers

void LinePainter::PaintEffectRuns(int origin, int y, int width, int layer) {
  const int E = origin + width;
  const EffectFlags bit = 1u << layer;
  const std::int32_t kinds[] = {
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, kRangeForePicture, kRangeBackGradient, kRangeBackColor, kRangeBackPicture};
  const std::int32_t kind = layer >= 11 && layer <= 14 ? kinds[layer] : 0;
  const auto& cells = r_.cells_;
  std::size_t i = 0;
  int startX = 0;
  bool pendingStart = false;
  while (i < cells.size()) {
    if (!(cells[i].effects & bit)) {
      ++i;
      pendingStart = false;
      continue;
    }
    const std::size_t first = i;
    int x1 = pendingStart ? startX : origin + SnapX(cells[i].x);
    pendingStart = false;
    if (x1 > E) break;
    std::size_t k = i + 1;
    bool split = false;
    for (; k < cells.size(); ++k) {
      if (!(cells[k].effects & bit)) break;
      if (layer == 1 && (cells[k].effects & effect::kBoxStart)) break;
      if (kind && FindRangeParam(r_.rangeBlock_, static_cast<std::int32_t>(k), kind)) {
        split = true;
        break;
      }
    }
    int x2;
    if (split) {
      x2 = origin + SnapX((cells[k].x + cells[k - 1].Right()) / 2);
      startX = x2;
      pendingStart = true;
    } else {
      x2 = origin + SnapX(cells[k - 1].Right());
      if (layer != 1 && layer != 12) x2 = std::min(x2, E);
    }
    PaintEffectRun(static_cast<int>(first), x1, x2, y, layer);
    i = k;
  }
}

void LinePainter::PaintEffectRun(int first, int x1, int x2, int y, int layer) {
  Rect rect{x1, y, x2, y + DotsToTenthMm(r_.lineHeight_)};
  if (rect.right <= rect.left) return;
  const int u = LineUnit();
  const bool screen = OutputTarget == kOutputScreen;
  dc_.SaveDC();
  if (!screen) dc_.SetBkColor(0xFFFFFF);
  platform::PenSpec pen{platform::PS_SOLID, 2 * u, 0};
  switch (layer) {
    case 1:
      dc_.SelectPen(pen);
      dc_.SelectBrush(platform::BrushSpec{platform::BS_NULL, 0, 0});
      dc_.Rectangle(Rect{rect.left, rect.top, rect.right - u, rect.bottom});
      break;
    case 2: {
      const Rect device = dc_.LPtoDP(rect).Normalized();
      if (device.IsEmpty()) break;
      platform::Bitmap tile(device.Width(), device.Height());
      for (int row = 0; row < tile.height; ++row)
        for (int col = 0; col < tile.width; ++col)
          tile.At(col, row) = r_.patternBitmap_.At(((device.left + col) % 8 + 8) % 8, ((device.top + row) % 8 + 8) % 8);
      dc_.StretchBlt(rect, tile, Rect{0, 0, tile.width, tile.height}, platform::SRCAND);
      break;
    }
    case 3:
    case 4:
    case 5:
    case 6: {
      static constexpr int kHatch[] = {platform::HS_CROSS, platform::HS_FDIAGONAL, platform::HS_BDIAGONAL,
                                       platform::HS_DIAGCROSS};
      dc_.SelectBrush(platform::BrushSpec{platform::BS_HATCHED, 0, kHatch[layer - 3]});
      dc_.SetBkColor(0xFFFFFF);
      dc_.PatBlt(rect, platform::ROP_DPa);
      break;
    }
    case 7:
      dc_.SelectPen(pen);
      dc_.MoveTo(rect.left, (rect.top + rect.bottom) / 2);
      dc_.LineTo(rect.right, (rect.top + rect.bottom) / 2);
      break;
    case 8: dc_.FillSolidRect(rect, 0); break;
    case 9:
      dc_.SelectPen(pen);
      dc_.MoveTo(rect.left, rect.top);
      dc_.LineTo(rect.right, rect.top);
      break;
    case 12:
      if (auto record = FindRangeParam(r_.rangeBlock_, first, kRangeBackGradient); record && GlyphGradients) {
        const Rect device = dc_.LPtoDP(rect).Normalized();
        std::vector<platform::ColorRef> colors(record->m_colors.begin(), record->m_colors.end());
        platform::Bitmap picture =
            GlyphGradients->Make(record->m_gradientKind, device.Width(), device.Height(), colors, nullptr);
        if (!picture.IsEmpty())
          dc_.StretchBlt(rect, picture, Rect{0, 0, picture.width, picture.height}, platform::SRCCOPY);
      }
      break;
    case 13:
      if (auto record = FindRangeParam(r_.rangeBlock_, first, kRangeBackColor))
        FillSolidRect(rect, record->m_color, false, nullptr);
      break;
    case 14:
      if (auto record = FindRangeParam(r_.rangeBlock_, first, kRangeBackPicture); record && LinePictures)
        LinePictures->DrawBackground(record->m_pictureName, dc_, rect, record->m_pictureIndex,
                                     document_ ? document_->GetPaperColor() : 0xFFFFFF);
      break;
    default:
      if (layer >= 18 && layer <= 26) {
        const int kind = layer - 17;
        int rows = kind == 2 || kind == 5 ? 2 : 1;
        if (OutputTarget == kOutputPrinter && PrinterResolution >= 180) rows *= PrinterResolution / 180;
        if (kind == 6) {
          dc_.SelectPen(platform::PenSpec{platform::PS_SOLID, 0, 0});
          DrawZigzagLine(dc_, rect, attrs_.m_textColor);
          break;
        }
        int style = platform::PS_SOLID;
        if (kind == 3 || kind == 5 || kind == 9) style = platform::PS_DOT;
        if (kind == 4) style = platform::PS_DASH;
        if (kind == 7) style = platform::PS_DASHDOT;
        const std::uint32_t color = kind >= 8 ? theLinkColor : 0;
        dc_.SelectPen(platform::PenSpec{style, 0, color});
        const Rect device = dc_.LPtoDP(rect).Normalized();
        const int unitPixels = std::max(1, dc_.LPtoDP(platform::Size{0, u}).cy);
        for (int row = 0; row < rows; ++row) {
          const int dy = device.bottom - unitPixels - row;
          const platform::Point a = dc_.DPtoLP(platform::Point{device.left, dy});
          const platform::Point b = dc_.DPtoLP(platform::Point{device.right, dy});
          dc_.MoveTo(a.x, a.y);
          dc_.LineTo(b.x, b.y);
        }
      }
      break;
  }
  dc_.RestoreDC(-1);
}

// ---------------------------------------------------------------------------
// Anchored objects

void LinePainter::PaintEmbeddedObject(int x, int y, int width, int height, int id) {
  if (!document_) return;
  if (OutputTarget == kOutputPrinter) {
    document_->QueueAnchoredObject(id, x, y, width, height);
    return;
  }
  Rect rect{x, y, x + width, y + height};
  if (id > kMaxPageObjectId) {
    document_->DrawEmbeddedItem(id - kMaxPageObjectId, dc_, rect);
    return;
  }
  const auto frame = document_->GetObjectFrame(id);
  const auto own = document_->GetObjectRect(id);
  if (!frame || !own) return;
  int a = 4 * frame->frameWidth;
  if (frame->frameWidth > 0) {
    a = 4 * frame->frameWidth + 4;
    if (frame->borderWithPicture) a = static_cast<int>(std::lround(a * 5.0 / 3.0));
    a += 4 * frame->frameDistance;
  }
  if (2 * a < width && 2 * a < height) rect = Rect{rect.left + a, rect.top + a, rect.right - a, rect.bottom - a};
  // The object's own rectangle is put back however drawing ends.
  struct RestoreRect {
    EngineDocument* document;
    int id;
    Rect rect;
    ~RestoreRect() { document->SetObjectRect(id, rect); }
  } restore{document_, id, *own};
  document_->SetObjectRect(id, rect);
  ObjectDrawParams params(nullptr, &dc_, rect);
  params.m_zoomX = document_->GetZoomX();
  params.m_zoomY = document_->GetZoomY();
  params.m_clip = rect;
  params.m_paperColor = document_->GetPaperColor();
  document_->DrawObject(id, params);
}

// ---------------------------------------------------------------------------
// Table rules

void LinePainter::PaintTableLine(std::size_t index, int X, int y, int origin) {
  const LineCell& cell = r_.cells_[index];
  const UC trail = static_cast<UC>(r_.text_[cell.column + 1u]);
  const std::uint8_t arms = TableLineArmTable[static_cast<std::size_t>(trail - 0xA4)];
  int right = arms & 3;
  int up = (arms >> 2) & 3;
  int left = (arms >> 4) & 3;
  int down = (arms >> 6) & 3;
  if (attrs_.m_openTable) {
    if (up == 2) up = -2;
    if (down == 2) down = -2;
  }
  if (spanKind_ == 1) {
    if (left == 1) left = 2;
    if (right == 1) right = 2;
    if (mode_ == kPaintPageFirstClosed && up) up = -std::abs(up);
    if (mode_ == kPaintPageLastClosed && down) down = -std::abs(down);
  } else if (spanKind_ == 3) {
    left = -std::abs(left);
    right = -std::abs(right);
    up = -std::abs(up);
    down = -std::abs(down);
  }
  const std::uint32_t rule = attrs_.m_ruleColor;
  const std::uint32_t fill = (cell.effects & BackgroundEffectBit(effect::kBgInverse)) && rule == 0 ? 0xFFFFFF : rule;

  const int nextX = index + 1 < r_.cells_.size() ? r_.cells_[index + 1].x : cell.Right();
  const int spacing = r_.attrs_.m_lineSpacing > 0 && mode_ < 3 ? r_.attrs_.m_lineSpacing : 0;
  Rect box{X, y, origin + DotsToTenthMm(nextX), y + DotsToTenthMm(r_.lineHeight_ + spacing)};
  if (spanKind_ == 2) {
    if (mode_ == kPaintPageFirstClosed) box.top -= 4;
    if (mode_ == kPaintPageLastClosed) box.bottom += 4;
  }
  box.right += 2 * PixelX();
  box.bottom += 2 * PixelY();

  // The table's cell size as measuring left it (its width and spacing are
  // valid only once a table has a height).
  const CharAttributes& measured = r_.attrs_;
  const int tableHeight = measured.m_tableCellHeight ? measured.m_tableCellHeight : cell.height;
  const int tableWidth = measured.m_tableCellHeight ? measured.m_tableCellWidth : cell.width;
  const int tx = std::max(1, SnapX(tableHeight / 16));
  const int ty = std::max(1, SnapY(tableHeight / 16));
  const int half = tableHeight / 32;
  const int cx = tableWidth / 2;
  const int cy = cell.Top() + tableHeight / 2;
  struct Band {
    int from, to;
  };
  auto vBand = [&](int weight) -> Band {
    if (std::abs(weight) == 1) {
      const int a = X + SnapX(cx - half);
      return {a, a + tx};
    }
    const int c = X + SnapX(cx);
    return {c - tx, c + tx};
  };
  auto hBand = [&](int weight) -> Band {
    if (std::abs(weight) == 1) {
      const int a = y + SnapY(cy - half);
      return {a, a + ty};
    }
    const int c = y + SnapY(cy);
    return {c - ty, c + ty};
  };
  // Vertical arms.
  Band horizontal{INT_MAX, INT_MIN};
  if (left) {
    const Band b = hBand(left);
    horizontal = {std::min(horizontal.from, b.from), std::max(horizontal.to, b.to)};
  }
  if (right) {
    const Band b = hBand(right);
    horizontal = {std::min(horizontal.from, b.from), std::max(horizontal.to, b.to)};
  }
  Band vertical{INT_MAX, INT_MIN};
  if (up && up == down) {
    const Band b = vBand(up);
    FillSolidRect(Rect{b.from, box.top, b.to, box.bottom}, fill, up < 0, document_);
    vertical = b;
  } else {
    if (up) {
      const Band b = vBand(up);
      const int bottom = horizontal.to == INT_MIN ? (box.top + box.bottom) / 2 : horizontal.to;
      FillSolidRect(Rect{b.from, box.top, b.to, bottom}, fill, up < 0, document_);
      vertical = {std::min(vertical.from, b.from), std::max(vertical.to, b.to)};
    }
    if (down) {
      const Band b = vBand(down);
      const int top = horizontal.from == INT_MAX ? (box.top + box.bottom) / 2 : horizontal.from;
      FillSolidRect(Rect{b.from, top, b.to, box.bottom}, fill, down < 0, document_);
      vertical = {std::min(vertical.from, b.from), std::max(vertical.to, b.to)};
    }
  }
  if (left && left == right) {
    const Band b = hBand(left);
    FillSolidRect(Rect{box.left, b.from, box.right, b.to}, fill, left < 0, document_);
  } else {
    const int mid = X + SnapX(cx);
    if (left) {
      const Band b = hBand(left);
      FillSolidRect(Rect{box.left, b.from, vertical.to == INT_MIN ? mid : vertical.to, b.to}, fill, left < 0,
                    document_);
    }
    if (right) {
      const Band b = hBand(right);
      FillSolidRect(Rect{vertical.from == INT_MAX ? mid : vertical.from, b.from, box.right, b.to}, fill, right < 0,
                    document_);
    }
  }
}

// ---------------------------------------------------------------------------
// Characters

void LinePainter::ApplyCommonEffects(DrawContext& draw, const CharAttributes& a, bool force) {
  draw.SetBold(a.m_bold != 0);
  draw.SetFillType(a.m_fillType);
  const int low = a.m_outline & 0xFF;
  draw.SetHollow(low == 1, a.m_outlineColor);
  if (low >= 2 && low <= 8) {
    draw.SetShadow(a.m_outline >> 8, low - 1, a.m_outlineColor);
  } else {
    draw.SetShadow(0, 0, kNoColor);
  }
  draw.SetSlant(a.m_slant == 1 ? -0.3 : a.m_slant == 2 ? 0.3 : 0.0);
  draw.SetForceBitmap(force);
}

// The room of a double-byte cell: from its x to the next cell that shows
// something (blanks and soft spaces left out); 0 for the last one.
int LinePainter::RoomOfCell(std::size_t index) const {
  const LineCell& cell = r_.cells_[index];
  for (std::size_t k = index + 1; k < r_.cells_.size(); ++k) {
    const LineCell& next = r_.cells_[k];
    if (next.effects & effect::kBlank) continue;
    if (r_.text_[next.column] == 0x7F) continue;
    return next.x - cell.x;
  }
  return 0;
}

void LinePainter::SelectChineseCellFont(const CharAttributes& a, bool symbolRow, bool halfDollar, int rotation,
                                        int room) {
  dc_.SetTextColor(a.m_textColor == kNoColor ? 0 : a.m_textColor);
  int H = DotsToTenthMm(a.m_height);
  if (a.m_script == 1 || a.m_script == 2) H /= 2;
  // A negative character spacing sets double-byte characters closer than
  // their width (tables drawn tight); a glyph whose neighbour stands closer
  // than its width is narrowed to the room it has, so that the two stay
  // apart. The positions do not change; closer placings of other kinds
  // (compressed punctuation, justification) keep the glyph whole.
  int width = a.m_width;
  if (!halfDollar && a.m_charSpacing < 0 && room > 0 && (rotation == 0 || rotation == 180))
    width = std::min(width, std::max(room, a.m_width + 2 * a.m_charSpacing));
  const int W = DotsToTenthMm(width);
  int fontHeight = H;
  int fontWidth = halfDollar ? W / 4 : W / 2;
  if (rotation == 90 || rotation == 270) {
    fontHeight = W;
    fontWidth = halfDollar ? H / 4 : H / 2;
  }
  const int slot = halfDollar || symbolRow ? 0 : a.m_chineseFont;
  r_.targetChinese_->SelectFontBySlot(slot, fontHeight, fontWidth, rotation * 10, 1);
}

void LinePainter::SelectWesternCellFont(const CharAttributes& a) {
  dc_.SetTextColor(a.m_textColor == kNoColor ? 0 : a.m_textColor);
  int height = DotsToTenthMm(a.m_height);
  if (a.m_script == 1 || a.m_script == 2) height /= 2;
  const int slot = a.m_westernFont;
  int width = 0;
  int fixed = 0;
  if (slot >= 10 && slot <= 20) {
    width = DotsToTenthMm(a.m_width) / 2;
    const std::string_view face = r_.westernSlots_[static_cast<std::size_t>(slot)].Face();
    fixed = !face.empty() && static_cast<UC>(face[0]) >= 0x80 ? 0 : DotsToTenthMm(a.m_width);
  }
  r_.targetWestern_->SelectFontBySlot(slot, height, width, 0, fixed);
}

int LinePainter::DrawDoubleByte(std::size_t index, int X, int y, int origin) {
  const LineCell& cell = r_.cells_[index];
  std::uint16_t c = CharAt(cell);
  int rotation = attrs_.m_rotation;
  int cellY = y + SnapTop(cell.Top());
  if (rotation == 90) {
    if (InList(c, {0xA1B0, 0xA1B1, 0xA1AE, 0xA1AF})) {
      static constexpr std::uint16_t kUpright[] = {0xA1BA, 0xA1BB, 0xA1B8, 0xA1B9};
      const std::uint16_t from[] = {0xA1B0, 0xA1B1, 0xA1AE, 0xA1AF};
      for (int k = 0; k < 4; ++k)
        if (c == from[k]) c = kUpright[k];
      rotation = 0;
    } else if (InList(c, {0xA3BA, 0xA3AC, 0xA1A2, 0xA3BB, 0xA1A3})) {
      cellY = y + SnapY(cell.Top() - cell.height / 6);
    } else if (InList(c, {0xA1AA, 0xA3A8, 0xA3A9, 0xA3FB, 0xA3FD, 0xA1AB, 0xA1ED, 0xA1B6, 0xA1B7, 0xA1AD,
                          0xA1B2, 0xA1B3, 0xA1B4, 0xA1B5, 0xA1B8, 0xA1B9, 0xA1BA, 0xA1BB, 0xA1BC, 0xA1BD,
                          0xA1BE, 0xA1BF, 0xA3DB, 0xA3DD, 0xA3DC, 0xA3BD, 0xA3BC, 0xA3BE})) {
      rotation = 0;
    }
  }
  const bool symbolRow = SymbolRow(c);
  // The room only narrows a glyph under a negative character spacing.
  const int room = attrs_.m_charSpacing < 0 ? RoomOfCell(index) : 0;
  std::optional<ScriptText> script;
  if (printing_ && IsScript(attrs_)) {
    script = TextOfScript(*r_.targetChinese_, cell,
                          [&](const CharAttributes& a) { SelectChineseCellFont(a, symbolRow, false, rotation, room); });
  } else {
    SelectChineseCellFont(attrs_, symbolRow, false, rotation, room);
  }
  const bool inverse = (cell.effects & BackgroundEffectBit(effect::kBgInverse)) != 0;
  if (inverse && (attrs_.m_textColor == 0 || attrs_.m_textColor == kNoColor)) dc_.SetTextColor(0xFFFFFF);
  int drawX = X;
  if (cell.effects & effect::kOpeningPunct) drawX -= DotsToTenthMm(attrs_.m_width - cell.width);
  DrawContext& draw = *r_.targetChinese_;
  const std::uint32_t flags = printFlags_;
  const std::uint32_t color = attrs_.m_textColor;
  const bool force = OutputTarget == kOutputPrinter && document_ &&
                     ((flags & 0x10) || ((flags & 0x08) && color != 0 && color != 0xFFFFFF));
  ApplyCommonEffects(draw, attrs_, force);
  if (c != kDash && foreGradient_) {
    std::vector<platform::ColorRef> colors(foreGradient_->m_colors.begin(), foreGradient_->m_colors.end());
    const bool run = std::abs(foreGradient_->m_gradientKind) == 2;
    const int offset = run ? dc_.LPtoDP(platform::Point{X, 0}).x - gradientRunStart_ : 0;
    draw.SetGradientFill(foreGradient_->m_gradientKind, colors, offset, run ? gradientRunWidth_ : 0);
  } else if (c != kDash && forePicture_) {
    draw.SetImageFill(forePicture_.get(), forePlacement_);
  }
  const bool prints = Prints(attrs_);
  const bool runnable = !force && c != kDash && c != kRightDouble && (attrs_.m_chineseFont == 0 || !SymbolRow(c)) &&
                        !(cell.effects & (BackgroundEffectBit(effect::kBgInverse) | effect::kForeGradient |
                                          effect::kForePicture | effect::kTableLine)) &&
                        !attrs_.m_fillType && rotation == 0 && !script;
  const bool plain = runnable && !attrs_.m_bold && !attrs_.m_outline && !attrs_.m_slant;
  // Bold, slanted, outlined and shadowed characters go as runs too where
  // the surface keeps outlines.
  const bool effects = runnable && !plain && printing_;
  if (plain || effects) {
    // On paper a plain run goes on over full-width punctuation: its cells
    // differ from the characters' only in their class (opening, closing),
    // and it is drawn in the same face, size and colour (symbol rows take
    // the first slot's face, the text's own where the run goes on). Each
    // stretch of cells of one class keeps the place it has as a run or a
    // character of its own, carried in the advances. A negative character
    // spacing narrows each glyph to its own room: there the run stops.
    const EffectFlags classes =
        plain && printing_ && attrs_.m_charSpacing >= 0 ? effect::kOpeningPunct | effect::kClosingPunct : 0;
    // One walk finds how far the run goes and each cell's step to the
    // next, from the line's cells and text as they stand.
    const LineCell* const cells = r_.cells_.data();
    const UC* const bytes = reinterpret_cast<const UC*>(r_.text_.data());
    const std::size_t limit = std::min(r_.cells_.size(), index + LineRenderer::kMaxFastRunDoubleByte);
    // Attribute changes inside the run end it.
    const auto changes = r_.ColumnChanges();
    const unsigned changeColumn = nextChange_ < changes.size() ? changes[nextChange_].m_column : UINT_MAX;
    const bool symbolRowsEnd = attrs_.m_chineseFont != 0;
    const EffectFlags firstEffects = cell.effects;
    // Room for a step a cell; the buffer keeps the most a run has had.
    std::vector<int>& advances = r_.runAdvances_;
    if (advances.size() < limit - index) advances.resize(limit - index);
    RunWalk walk{advances.data(), 0, drawX};
    std::size_t end = index + 1;
    for (;;) {
      end = WalkDoubleByteRun(cells, bytes, end, limit, changeColumn, symbolRowsEnd, walk);
      if (end >= limit) break;
      // A cell of another class of punctuation starts a stretch of its own.
      const LineCell& next = cells[end];
      const LineCell& prev = cells[end - 1];
      if (next.effects == prev.effects || next.column != prev.column + 2u || next.column >= changeColumn) break;
      // A table line's cell differs in its effects: none goes on a run.
      if (((next.effects ^ firstEffects) & ~classes) != 0) break;
      if (next.Top() != cell.Top() && SnapY(next.Top()) != SnapTop(cell.Top())) break;
      const UC lead = bytes[next.column];
      if (lead < 0x80) break;
      const std::uint16_t nc = static_cast<std::uint16_t>(lead << 8 | bytes[next.column + 1u]);
      if (nc == kTilde || nc == kDash || nc == kRightDouble || (symbolRowsEnd && SymbolRow(nc))) break;
      // The next stretch starts where it would start alone.
      int nextAt = origin + SnapX(next.x);
      if (next.effects & effect::kOpeningPunct) nextAt -= DotsToTenthMm(attrs_.m_width - next.width);
      *walk.out++ = nextAt - walk.at;
      walk.at = nextAt;
      walk.carried = 0;
      ++end;
    }
    if (end - index > 1) {
      // The cells stand on the text's pairs one after another; the last
      // one's step is its width.
      const std::string_view text = std::string_view(r_.text_.data() + cell.column, 2 * (end - index));
      *walk.out = static_cast<int>(DotsToTenthMmExact(cells[end - 1].width) + walk.carried);
      const std::span<const int> steps(advances.data(), end - index);
      platform::TextRunEffects runEffects;
      FlushTextLayer();
      if (plain) {
        if (prints) dc_.TextOutWithAdvances(drawX, cellY, text, steps);
      } else if (!RunEffectsOf(draw, steps[0], runEffects) ||
                 (prints && !dc_.TextRunWithEffects(drawX, cellY, text, steps, runEffects))) {
        end = index;  // character by character after all
      }
      if (end > index) {
        lastDashHeight_ = -1;
        draw.SetForceBitmap(false);
        return static_cast<int>(end - index);
      }
    }
  }
  if (plain && prints && draw.PreparePlainText(c)) {
    DrawPlainChar(index, drawX, cellY);
    return 1;
  }
  if (c == kDash) {
    if (lastDashHeight_ == attrs_.m_height && prints) {
      // The dashes between join the row into one line; they are no
      // characters of the text.
      dc_.SetCharactersAsShapes(true);
      for (int gx = lastDashX_ + lastDashWidth_ / 2; gx < X && lastDashWidth_ > 0; gx += lastDashWidth_)
        draw.DrawChar(gx, lastDashY_, kDash);
      dc_.SetCharactersAsShapes(false);
    }
    lastDashHeight_ = attrs_.m_height;
    lastDashX_ = X;
    lastDashWidth_ = std::max(1, SnapX(cell.width));
    lastDashY_ = cellY;
  }
  if (prints) DrawCellChar(draw, index, drawX, cellY, y, c, script ? &*script : nullptr);
  draw.SetForceBitmap(false);
  return 1;
}

int LinePainter::DrawSingleByte(std::size_t index, int X, int y, int origin) {
  (void)origin;
  const LineCell& cell = r_.cells_[index];
  const UC c = static_cast<UC>(CharAt(cell));
  const int slot = attrs_.m_westernFont;
  const int cellY = y + SnapTop(cell.Top());
  const bool prints = Prints(attrs_);
  if (c == '$' && slot >= 11 && slot <= 20) {
    SelectChineseCellFont(attrs_, true, true, 0);
    ApplyCommonEffects(*r_.targetChinese_, attrs_, false);
    if (prints) DrawCellChar(*r_.targetChinese_, index, X, cellY, y, kFullDollar);
    return 1;
  }
  std::optional<ScriptText> script;
  if (printing_ && IsScript(attrs_)) {
    script = TextOfScript(*r_.targetWestern_, cell, [&](const CharAttributes& a) { SelectWesternCellFont(a); });
  } else {
    SelectWesternCellFont(attrs_);
  }
  const bool inverse = (cell.effects & BackgroundEffectBit(effect::kBgInverse)) != 0;
  if (inverse && (attrs_.m_textColor == 0 || attrs_.m_textColor == kNoColor)) dc_.SetTextColor(0xFFFFFF);
  DrawContext& draw = *r_.targetWestern_;
  const std::uint32_t flags = printFlags_;
  const std::uint32_t color = attrs_.m_textColor;
  const bool force = OutputTarget == kOutputPrinter && document_ &&
                     ((flags & 0x10) || ((flags & 0x08) && color != 0 && color != 0xFFFFFF));
  ApplyCommonEffects(draw, attrs_, force);
  if (foreGradient_) {
    std::vector<platform::ColorRef> colors(foreGradient_->m_colors.begin(), foreGradient_->m_colors.end());
    const bool run = std::abs(foreGradient_->m_gradientKind) == 2;
    const int offset = run ? dc_.LPtoDP(platform::Point{X, 0}).x - gradientRunStart_ : 0;
    draw.SetGradientFill(foreGradient_->m_gradientKind, colors, offset, run ? gradientRunWidth_ : 0);
  } else if (forePicture_) {
    draw.SetImageFill(forePicture_.get(), forePlacement_);
  }
  const bool runnable =
      !force &&
      !(cell.effects & (BackgroundEffectBit(effect::kBgInverse) | effect::kForeGradient | effect::kForePicture)) &&
      !draw.HasFixedCellWidth() && !attrs_.m_fillType && !script;
  const bool plain = runnable && !attrs_.m_bold && !attrs_.m_outline && !attrs_.m_slant;
  const bool effects = runnable && !plain && printing_;
  if (plain || effects) {
    // One walk finds how far the run goes and each cell's step to the
    // next, from the line's cells and text as they stand.
    const LineCell* const cells = r_.cells_.data();
    const UC* const bytes = reinterpret_cast<const UC*>(r_.text_.data());
    const std::size_t limit = std::min(r_.cells_.size(), index + LineRenderer::kMaxFastRunSingleByte);
    // Attribute changes inside the run end it.
    const auto changes = r_.ColumnChanges();
    const unsigned changeColumn = nextChange_ < changes.size() ? changes[nextChange_].m_column : UINT_MAX;
    const bool fullDollar = slot >= 11 && slot <= 20;
    // Room for a step a cell; the buffer keeps the most a run has had.
    std::vector<int>& advances = r_.runAdvances_;
    if (advances.size() < limit - index) advances.resize(limit - index);
    RunWalk walk{advances.data(), 0, X};
    std::size_t end = WalkSingleByteRun(cells, bytes, index + 1, limit, changeColumn, fullDollar, walk);
    if (end - index > 1) {
      // The cells stand on the text's bytes one after another; the last
      // one's step is its width.
      const std::string_view text = std::string_view(r_.text_.data() + cell.column, end - index);
      *walk.out = static_cast<int>(DotsToTenthMmExact(cells[end - 1].width) + walk.carried);
      const std::span<const int> steps(advances.data(), end - index);
      platform::TextRunEffects runEffects;
      FlushTextLayer();
      if (plain) {
        if (prints) dc_.TextOutWithAdvances(X, cellY, text, steps);
      } else if (!RunEffectsOf(draw, steps[0], runEffects) ||
                 (prints && !dc_.TextRunWithEffects(X, cellY, text, steps, runEffects))) {
        end = index;  // character by character after all
      }
      if (end > index) {
        draw.SetForceBitmap(false);
        return static_cast<int>(end - index);
      }
    }
  }
  if (plain && prints && draw.PreparePlainText(c)) {
    DrawPlainChar(index, X, cellY);
    return 1;
  }
  if (prints) DrawCellChar(draw, index, X, cellY, y, c, script ? &*script : nullptr);
  draw.SetForceBitmap(false);
  return 1;
}

void LinePainter::DrawPlainChar(std::size_t index, int x, int y) {
  FlushTextLayer();
  // The bytes DrawChar would write, none for a code that is no character.
  const std::string text = CharCodeBytes(CharAt(r_.cells_[index]));
  if (!text.empty()) dc_.TextOut(x, y, text);
}

void LinePainter::DrawCellChar(DrawContext& draw, std::size_t index, int x, int y, int lineY, std::uint16_t c,
                               const ScriptText* script) {
  if (!printing_ || (draw.DrawsAsText(c) && !script)) {
    FlushTextLayer();
    draw.DrawChar(x, y, c);
    return;
  }
  draw.SetTextWrittenByCaller(true);
  dc_.SetCharactersAsShapes(true);
  const int drawn = draw.DrawChar(x, y, c);
  dc_.SetCharactersAsShapes(false);
  draw.SetTextWrittenByCaller(false);
  if (!drawn) return;
  // The character as the text holds it (a quotation mark turned upright
  // is drawn as another mark, a half-width dollar sign as a full one).
  const LineCell& cell = r_.cells_[index];
  const std::uint16_t own = CharAt(cell);
  const int textY = lineY + SnapY(script ? script->top : cell.Top());
  const platform::FontSpec font = script ? script->font : draw.UprightFont();
  TextLayerRun& run = textLayer_;
  if (!run.text.empty() &&
      (run.draw != &draw || !(run.font == font) || run.y != textY || cell.column != run.nextColumn))
    FlushTextLayer();
  if (run.text.empty()) {
    run.draw = &draw;
    run.font = font;
    run.x = x;
    run.y = textY;
  }
  run.text += CharCodeBytes(own);
  run.cells.push_back(index);
  run.nextColumn = cell.column + (own >= 0x100 ? 2u : 1u);
}

void LinePainter::WriteTextLayer() {
  TextLayerRun& run = textLayer_;
  // Each character's step to the next cell's place, the last one's its
  // cell's width, the fractions carried as the runs of text carry them.
  std::vector<int> advances;
  advances.reserve(run.cells.size());
  double carried = 0;
  for (std::size_t k = 0; k < run.cells.size(); ++k) {
    const LineCell& cell = r_.cells_[run.cells[k]];
    const int step = k + 1 < run.cells.size() ? r_.cells_[run.cells[k + 1]].x - cell.x : cell.width;
    const double exact = DotsToTenthMmExact(step) + carried;
    const int whole = static_cast<int>(exact);
    carried = exact - whole;
    advances.push_back(whole);
  }
  const platform::FontSpec previous = dc_.GetFont();
  dc_.SelectFont(run.font);
  dc_.TextOutUnseenWithAdvances(run.x, run.y, run.text, advances);
  dc_.SelectFont(previous);
  run = TextLayerRun{};
}

}  // namespace textcore
