// Loading and measuring a line: the token walk, the two-byte codes, the cells,
// the line height, alignment and justification.
#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "platform/cp936.h"
#include "textcore/codes.h"
#include "textcore/gbk_text.h"
#include "textcore/line_renderer.h"
#include "textcore/units.h"

namespace textcore {

namespace {

using UC = unsigned char;

// Stored 16-bit widths and heights are worked out in 32 bits and held at the
// ends of their field.
std::uint16_t ClampU16(int value) { return static_cast<std::uint16_t>(std::clamp(value, 0, 0xFFFF)); }
std::int16_t ClampS16(int value) { return static_cast<std::int16_t>(std::clamp(value, -0x8000, 0x7FFF)); }

int EvenUp(int value) { return (value + 1) & ~1; }

ChineseFontSlotTable MakeDefaultChineseSlots() {
  ChineseFontSlotTable table{};
  const std::string face = platform::G("宋体");
  for (FontSlot& slot : table) slot.SetFace(face);
  return table;
}

WesternFontSlotTable MakeDefaultWesternSlots() {
  static const char* const kFaces[kWesternFontSlotCount] = {"Times New Roman",
                                                            "Courier New",
                                                            "Arial",
                                                            "Verdana",
                                                            "Times New Roman",
                                                            "Comic Sans MS",
                                                            "Times New Roman",
                                                            "Times New Roman",
                                                            "Times New Roman",
                                                            "Times New Roman",
                                                            "宋体",
                                                            "宋体",
                                                            "黑体",
                                                            "楷体_GB2312",
                                                            "仿宋_GB2312",
                                                            "Courier New",
                                                            "Arial",
                                                            "Verdana",
                                                            "Comic Sans MS",
                                                            "Times New Roman",
                                                            "Times New Roman",
                                                            "Symbol",
                                                            "Wingdings",
                                                            "Wingdings 2",
                                                            "Wingdings 3"};
  WesternFontSlotTable table{};
  for (std::size_t i = 0; i < table.size(); ++i) table[i].SetFace(platform::G(kFaces[i]));
  return table;
}

}  // namespace

ChineseFontSlotTable theChineseFontSlots = MakeDefaultChineseSlots();
WesternFontSlotTable theWesternFontSlots = MakeDefaultWesternSlots();

// ---------------------------------------------------------------------------
// Free functions

void AdvanceLinePosition(int& position, int height, int spacing) {
  if (height == 0) return;
  const long long sum = static_cast<long long>(height) + spacing;
  if (sum > 0) position = static_cast<int>(std::clamp<long long>(position + sum, INT_MIN, INT_MAX));
}

int GetCodeCharSize(int codeClass, int parameter, int& width, int& height, const FontSizeTable& table) {
  const int p = parameter & 0xFF;
  const int s = table.sizes[static_cast<std::size_t>((p - 0x80) & 15)];
  int w = 0;
  int h = 0;
  if (codeClass == 0x92) {
    if (p >= 0x80 && p <= 0x8F) {
      h = s;
      w = s;
    } else if (p >= 0x90 && p <= 0x9F) {
      h = s;
      w = EvenUp(4 * s / 5);
    } else if (p >= 0xA0 && p <= 0xAF) {
      h = s;
      w = EvenUp(5 * s / 4);
    } else if (p >= 0xB0 && p <= 0xB7) {
      const auto& pair = table.pairs[static_cast<std::size_t>(p - 0xB0)];
      h = pair.height;
      w = pair.width;
    } else if (p >= 0xC0 && p <= 0xCF) {
      h = s;
      w = EvenUp(2 * s / 3);
    } else if (p >= 0xD0 && p <= 0xDF) {
      h = s;
      w = EvenUp(3 * s / 2);
    } else {
      return 0;
    }
  } else if (codeClass == 0x93) {
    if (p < 0x80 || p > 0xF5) return 0;
    h = 6 * p - 756;
    w = EvenUp(h);
  } else if (codeClass >= 0x9C && codeClass <= 0x9F) {
    if (p < 0x80) return 0;
    w = EvenUp(8 * (16 * (codeClass - 0x9C) + ((p - 0x80) >> 3) + 1));
    static constexpr int kNum[8] = {1, 1, 2, 3, 4, 3, 2, 3};
    static constexpr int kDen[8] = {3, 2, 3, 4, 3, 2, 1, 1};
    const int r = (p - 0x80) & 7;
    h = w * kNum[r] / kDen[r];
    const int least = TenthMmToDots(2);
    w = std::max(w, least);
    h = std::max(h, least);
  } else {
    return 0;
  }
  width = w;
  height = h;
  return 1;
}

// ---------------------------------------------------------------------------
// Construction

LineRenderer::LineRenderer(platform::DeviceContext& target, platform::DeviceContext& reference,
                           const ChineseFontSlotTable& chineseSlots, const WesternFontSlotTable& westernSlots)
    : target_(target),
      reference_(reference),
      targetChinese_(std::make_unique<DrawContext>(target, std::span<const FontSlot>(chineseSlots))),
      targetWestern_(std::make_unique<DrawContext>(target, std::span<const FontSlot>(westernSlots))),
      referenceChinese_(std::make_unique<DrawContext>(reference, std::span<const FontSlot>(chineseSlots))),
      referenceWestern_(std::make_unique<DrawContext>(reference, std::span<const FontSlot>(westernSlots))),
      chineseSlots_(chineseSlots),
      westernSlots_(westernSlots),
      patternBitmap_(8, 8) {
  for (int row = 0; row < 8; ++row)
    for (int col = 0; col < 8; ++col)
      patternBitmap_.At(col, row) = (kPatternBitsA[static_cast<std::size_t>(row)] >> (7 - col)) & 1 ? 0x00FFFFFF : 0;
  cells_.reserve(50);
  adjustments_.reserve(10);
  columnChanges_.reserve(150 / sizeof(ColumnAttributeChange));
}

LineRenderer::~LineRenderer() = default;

bool LineRenderer::ShareMeasuresWith(const LineRenderer& other) {
  if (&other == this || measures_ == other.measures_) return true;
  if (&chineseSlots_ != &other.chineseSlots_ || &westernSlots_ != &other.westernSlots_) return false;
  const platform::DeviceContext& a = reference_;
  const platform::DeviceContext& b = other.reference_;
  const platform::DeviceCaps capsA = a.GetDeviceCaps();
  const platform::DeviceCaps capsB = b.GetDeviceCaps();
  const platform::Size unit{10000, 10000};
  if (a.GetMapMode() != b.GetMapMode() || capsA.logPixelsX != capsB.logPixelsX ||
      capsA.logPixelsY != capsB.logPixelsY || a.LPtoDP(unit).cx != b.LPtoDP(unit).cx ||
      a.LPtoDP(unit).cy != b.LPtoDP(unit).cy)
    return false;
  measures_ = other.measures_;
  ForgetReferenceMeasures();
  return true;
}

const FontSizeTable& LineRenderer::SizeTable() const {
  return document_ ? document_->GetSizeTable() : theFontSizeTable;
}

int LineRenderer::PitchAtEnd() const { return std::max(0, attrs_.m_width / 2 + attrs_.m_charSpacing); }

// ---------------------------------------------------------------------------
// Loading

void LineRenderer::SetLine(const LineDescriptor& d, int measure) {
  rangeBlock_.clear();
  columnChanges_.clear();
  targetChinese_->Reset();
  targetWestern_->Reset();
  referenceChinese_->Reset();
  referenceWestern_->Reset();

  document_ = d.m_document;
  line_ = d.m_line;
  textWidth_ = d.m_textWidth;
  lineWidthSetting_ = d.EffectiveLineWidth();
  startState_ = d.m_attrState;
  if (startState_) {
    startCopy_ = *startState_;
  } else {
    CharAttributes::InitCarried(startCopy_);
  }
  paragraphStart_ = d.m_paragraphStart;
  wrapWidth_ = d.m_wrapWidth;
  widthLimit_ = d.m_widthLimit;
  cursorMap_ = d.m_cursorMap != 0;
  pageMarks_ = d.m_pageMarks;
  items_ = d.m_inlineItems;

  std::string_view stored = Terminated(d.m_text);
  lineEndKind_ = 2;
  if (!stored.empty() && (stored[0] == 0x0D || stored[0] == 0x0A)) {
    lineEndKind_ = stored[0] == 0x0D ? 0 : 1;
    stored.remove_prefix(1);
  }
  text_.assign(stored);
  textLength_ = static_cast<int>(std::min<std::size_t>(stored.size(), 0x7FFF0000));
  text_.append(8, '\0');  // every look-ahead finds zeros past the end

  itemResult_ = 0;
  alignMode_ = alignModeStart_ = d.Alignment();
  justifyAllowed_ = justifyAllowedStart_ = d.Alignment() == 0;
  changeBits_ = 0;
  deltaLength_ = 0;
  measuredLength_ = 0;
  mapPoints_.clear();
  mapBits_.clear();
  Reset();

  if (measure == 1) {
    recordingSuppressed_ = false;
    MeasureText();
    MergeInlineItems();
    CollectPageMarks();
  }
}

void LineRenderer::Reset() {
  placePending_ = false;
  sharedVertical_ = kNoVertical;
  cellRanges_ = 0;
  lineHeight_ = 0;
  pageValueFound_ = 0;
  byteCount_ = 0;
  hasGridOrigin_ = false;
  gridOriginX_ = gridOriginBytes_ = 0;
  leadingBlankWidth_ = 0;
  lineWidth_ = 0;
  x_ = gridX_ = 0;
  spacingStep_ = 0;
  pageValues_.fill(0);
  pageValueMet_ = false;
  singleByte_ = doubleByte_ = tableLine_ = false;
  linkOpen_ = false;
  softSpace_ = false;
  visible_ = false;
  pageBreak_ = false;
  range_ = RangeState{};
  newItems_.clear();
  cells_.clear();
  adjustments_.clear();
  attrs_ = CharAttributes();
  attrs_.LoadCarried(startCopy_);
  attrs_.m_topAlign = 0;
  attrs_.m_script = 0;
  attrs_.m_raise = 0;
  lastRaiseDelta_ = 0;
  lastObjectHeight_ = 0;
}

void LineRenderer::CarryAttrState() {
  if (startState_) attrs_.StoreCarried(*startState_);
}

void LineRenderer::BuildAttributeDeltas() {
  if (changeBits_ == 0) {
    // Most lines change nothing: their record is its end mark alone.
    delta_[0] = kDeltaEnd;
    deltaLength_ = 1;
    return;
  }
  deltaLength_ = WriteAttributeDelta(delta_.data(), changeBits_, attrs_);
}

// ---------------------------------------------------------------------------
// Recording changes

void LineRenderer::AddColumnChange(std::uint16_t column, std::uint8_t offset, std::uint32_t value, int size) {
  if (recordingSuppressed_) return;
  ColumnAttributeChange change;
  change.m_column = column;
  change.m_offset = offset;
  change.m_size = static_cast<std::uint8_t>(size);
  change.m_value = size == 1 ? (value & 0xFF) : size == 2 ? (value & 0xFFFF) : value;
  columnChanges_.push_back(change);
}

void LineRenderer::SetField8(std::uint8_t& field, std::uint8_t value, std::uint8_t offset, std::uint32_t bit,
                             int column) {
  field = value;
  changeBits_ |= bit;
  AddColumnChange(static_cast<std::uint16_t>(column), offset, value, 1);
}

void LineRenderer::SetField16(std::uint16_t& field, std::uint16_t value, std::uint8_t offset, std::uint32_t bit,
                              int column) {
  field = value;
  changeBits_ |= bit;
  AddColumnChange(static_cast<std::uint16_t>(column), offset, value, 2);
}

void LineRenderer::SetFieldS16(std::int16_t& field, std::int16_t value, std::uint8_t offset, std::uint32_t bit,
                               int column) {
  field = value;
  changeBits_ |= bit;
  AddColumnChange(static_cast<std::uint16_t>(column), offset, static_cast<std::uint16_t>(value), 2);
}

void LineRenderer::SetTextColor(std::uint32_t color, int column) {
  attrs_.m_textColor = color;
  changeBits_ |= delta_bit::kTextColor;
  AddColumnChange(static_cast<std::uint16_t>(column), attr_offset::kTextColor, color, 4);
}

void LineRenderer::SetSize(int width, int height, int column) {
  SetField16(attrs_.m_height, ClampU16(height), attr_offset::kHeight, delta_bit::kHeight, column);
  SetField16(attrs_.m_width, ClampU16(width), attr_offset::kWidth, delta_bit::kWidth, column);
}

void LineRenderer::SetOutline(std::uint16_t outline, std::uint32_t color, int column) {
  attrs_.m_outline = outline;
  attrs_.m_outlineColor = color;
  changeBits_ |= delta_bit::kOutline;
  AddColumnChange(static_cast<std::uint16_t>(column), attr_offset::kOutline, outline, 2);
  AddColumnChange(static_cast<std::uint16_t>(column), attr_offset::kOutlineColor, color, 4);
}

// ---------------------------------------------------------------------------
// Cells

EffectFlags LineRenderer::ComposeEffectFlags() const {
  EffectFlags f = 0;
  if (range_.box) f |= effect::kBox;
  f |= BackgroundEffectBit(range_.background);
  if (range_.overline) f |= effect::kOverline;
  f |= UnderlineBit(range_.underline);
  if (range_.foreGradient) f |= effect::kForeGradient;
  if (range_.forePicture) f |= effect::kForePicture;
  if (range_.backGradient) f |= effect::kBackGradient;
  if (range_.backColor) f |= effect::kBackColor;
  if (range_.backPicture) f |= effect::kBackPicture;
  return f;
}

namespace {
// The first cell after a box's start carries the mark of it.
inline void TakeBoxStart(bool& pending, EffectFlags& effects) {
  if (!pending) return;
  effects |= effect::kBoxStart;
  pending = false;
}
}  // namespace

// The cell the current state lays out next, without its column, position,
// width and class.
LineCell LineRenderer::CellTemplate() const {
  LineCell cell;
  const bool script = attrs_.m_script == 1 || attrs_.m_script == 2;
  cell.height = ClampU16(script ? attrs_.m_height / 2 : attrs_.m_height);
  if (attrs_.m_topAlign) {
    cell.place = attrs_.m_script == 2 ? kTopAlignedSubscript : kTopAlignedCell;
  } else if (attrs_.m_script == 1) {
    cell.place = attrs_.m_raise + attrs_.m_height / 2;
  } else {
    cell.place = attrs_.m_raise;
  }
  cell.effects = ComposeEffectFlags();
  return cell;
}

void LineRenderer::AddCell(int width, int column) {
  const LineCell model = CellTemplate();
  EffectFlags effects = model.effects;
  TakeBoxStart(range_.boxStartPending, effects);
  effects |= static_cast<EffectFlags>(cellClass_) << 27 & effect::kCellClassMask;
  // Written in place, field by field (see MeasurePlainRun).
  LineCell& cell = cells_.emplace_back();
  cell.column = static_cast<std::uint16_t>(column);
  cell.x = x_;
  cell.gridX = gridX_;
  cell.width = ClampU16(width);
  cell.height = model.height;
  cell.place = model.place;
  cell.effects = effects;
  NoteVertical(model.height, model.place);
  cellRanges_ |= model.effects;
}

namespace {
// The single-byte characters a plain run takes: no soft space, no control
// character, no "^".
constexpr bool IsPlainSingle(int b) { return b >= 0x20 && b <= 0x7E && b != '^'; }

// Cell classes as they become EffectFlags bits 27..31 (shifted by 27).
constexpr int kClassBlank = 2;      // bit 28
constexpr int kClassTableLine = 4;  // bit 29
constexpr int kClassOpening = 8;    // bit 30
constexpr int kClassClosing = 16;   // bit 31
static_assert(effect::kOpeningPunct >> 27 == kClassOpening && effect::kClosingPunct >> 27 == kClassClosing);
}  // namespace

int LineRenderer::SingleByteWidth(unsigned char ch) {
  const int width = attrs_.m_width;
  const int slot = attrs_.m_westernFont;
  if (slot >= 10 && slot <= 20) return width / 2;
  const int height = DotsToTenthMm(attrs_.m_height);
  const std::uint32_t key = static_cast<std::uint32_t>(slot) << 24 | static_cast<std::uint32_t>(height & 0xFFFFFF);
  auto [it, fresh] = measures_->widths.try_emplace(key);
  if (fresh) it->second.fill(-1);
  std::int32_t& cached = it->second[ch];
  if (cached < 0) {
    referenceWestern_->SelectFontBySlot(slot, height, 0, 0, 0);
    const char c = static_cast<char>(ch);
    cached = std::max(0, TenthMmToDots(reference_.GetTextExtent(std::string_view(&c, 1)).cx));
  }
  int w = cached;
  if (slot < 10) {
    if (w < width) w += (width - w) / 16;
    if (ch == '.' || ch == ',' || ch == ':' || ch == ';' || ch == '!') w = std::min(width / 2, w + width / 8);
  }
  return w;
}

void LineRenderer::MeasurePunctuation(unsigned char lead, unsigned char trail, std::size_t cell) {
  const int width = attrs_.m_width;
  // The mark and the size in dots, the same for the same key below.
  const std::uint64_t sizeKey = static_cast<std::uint64_t>(lead) << 56 | static_cast<std::uint64_t>(trail) << 48 |
                                static_cast<std::uint64_t>(attrs_.m_height) << 16 | attrs_.m_width;
  PunctuationEntry& entry =
      punctuationCache_[(lead * 31u + trail + attrs_.m_height * 7u + attrs_.m_width) % kPunctuationEntries];
  if (entry.key != sizeKey) {
    const int h = DotsToTenthMm(attrs_.m_height);
    const int w = DotsToTenthMm(width);
    const std::uint64_t key = static_cast<std::uint64_t>(lead) << 56 | static_cast<std::uint64_t>(trail) << 48 |
                              static_cast<std::uint64_t>(static_cast<std::uint32_t>(h) & 0xFFFFFF) << 24 |
                              (static_cast<std::uint32_t>(w) & 0xFFFFFF);
    auto it = measures_->punctuation.find(key);
    if (it == measures_->punctuation.end()) {
      referenceChinese_->SelectFontBySlot(0, h, w / 2, 0, 1);
      MeasuredGlyph glyph;
      referenceChinese_->MeasureChar(static_cast<std::uint16_t>(lead << 8 | trail), &glyph);
      it = measures_->punctuation.emplace(key, PunctuationMeasure{glyph.leftBearing, glyph.rightBearing}).first;
    }
    entry.key = sizeKey;
    // The compression of the mark's empty side, as an opening and as a
    // closing mark: the same for every mark of the same key.
    const auto compression = [&](bool closing) {
      const int bearing = closing ? it->second.rightBearing : it->second.leftBearing;
      const int threshold = closing ? w / 6 : w / 16;
      if (threshold >= bearing) return PunctuationEntry::kNone;
      int amount = TenthMmToDots(bearing - threshold);
      if (width - amount < width / 2) amount = width / 2;
      return static_cast<std::int32_t>(ClampS16(closing ? -amount : amount));
    };
    entry.opening = compression(false);
    entry.closing = compression(true);
  }
  const std::int32_t amount = cellClass_ == kClassClosing ? entry.closing : entry.opening;
  if (amount == PunctuationEntry::kNone) return;
  PunctuationAdjustment adjustment;
  adjustment.cell = static_cast<std::uint16_t>(cell);
  adjustment.amount = static_cast<std::int16_t>(amount);
  adjustments_.push_back(adjustment);
}

// Points ascii_ at the table of single-byte cells for the font slot, size
// and character spacing in force: one of the last few, else the oldest one
// emptied. The blank's cell is known at once: half the width.
void LineRenderer::PrepareAsciiWidths() {
  const auto taken = [this](const AsciiWidths& t) {
    return t.slot == attrs_.m_westernFont && t.height == attrs_.m_height && t.width == attrs_.m_width &&
           t.spacing == attrs_.m_charSpacing;
  };
  if (ascii_ && taken(*ascii_)) return;
  for (AsciiWidths& table : asciiTables_) {
    if (taken(table)) {
      ascii_ = &table;
      return;
    }
  }
  AsciiWidths& table = asciiTables_[asciiNext_];
  asciiNext_ = (asciiNext_ + 1) % kAsciiTables;
  table.slot = attrs_.m_westernFont;
  table.height = attrs_.m_height;
  table.width = attrs_.m_width;
  table.spacing = attrs_.m_charSpacing;
  // Every byte a plain run takes is still to be measured; the others end it.
  static constexpr std::array<SingleByteCell, 256> kEmpty = [] {
    std::array<SingleByteCell, 256> cells{};
    for (int b = 0; b < 256; ++b)
      if (!IsPlainSingle(b)) cells[static_cast<std::size_t>(b)].step = kNoPlainCell;
    return cells;
  }();
  table.cells = kEmpty;
  const int blankWidth = attrs_.m_width / 2;
  table.cells[' '] = {std::max(0, attrs_.m_charSpacing + blankWidth), ClampU16(blankWidth), 1};
  ascii_ = &table;
}

LineRenderer::SingleByteCell& LineRenderer::MeasureSingleByteCell(unsigned char ch) {
  const int w = SingleByteWidth(ch);
  SingleByteCell& cell = ascii_->cells[ch];
  cell = {std::max(0, attrs_.m_charSpacing + w), ClampU16(w), 0};
  return cell;
}

// Where a table-line character goes, at grid position `gridX` after `bytes`
// bytes of the line: the first one of the line sets the grid's origin
// there; the others go `pitch` dots a byte from it, so the rules of a table
// line up whatever the text between them measures.
int LineRenderer::TableLineX(int gridX, int bytes, int pitch) {
  if (!hasGridOrigin_) {
    hasGridOrigin_ = true;
    gridOriginX_ = gridX;
    gridOriginBytes_ = bytes;
    return gridX;
  }
  return gridOriginX_ + (bytes - gridOriginBytes_) * pitch;
}

// The measures taken from another reference device context: none of the
// tables taken from this one holds.
void LineRenderer::ForgetReferenceMeasures() {
  for (AsciiWidths& table : asciiTables_) table = AsciiWidths{};
  ascii_ = nullptr;
  punctuationCache_.fill(PunctuationEntry{});
}

namespace {
// What a byte can be in a plain run, one table look-up a byte.
constexpr std::uint8_t kPlainSingle = 1;  // a single-byte character or blank laid out as a plain cell
constexpr std::uint8_t kPlainLead = 2;    // the lead byte of a plain double-byte character
constexpr std::uint8_t kValidTrail = 4;   // a trail byte of a valid pair
constexpr std::uint8_t kMarkLead = 8;     // the lead byte of the rows that hold the punctuation marks
constexpr std::uint8_t kRuleLead = 16;    // the lead byte of the row that holds the table-line characters

// Plain single bytes: no soft space, no control character, no "^". Plain
// lead bytes: valid ones but those of the rows that hold the punctuation
// marks (0xA1, 0xA3) and the table-line characters (0xA9). No code has a
// valid trail byte, so no valid pair is a code.
constexpr std::array<std::uint8_t, 256> MakePlainClasses() {
  std::array<std::uint8_t, 256> classes{};
  for (int b = 0; b < 256; ++b) {
    std::uint8_t c = 0;
    if (IsPlainSingle(b)) c |= kPlainSingle;
    if (b >= 0x81 && b <= 0xFE && b != 0xA1 && b != 0xA3 && b != 0xA9) c |= kPlainLead;
    if (b == 0xA1 || b == 0xA3) c |= kMarkLead;
    if (b == 0xA9) c |= kRuleLead;
    if ((b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFE)) c |= kValidTrail;
    classes[static_cast<std::size_t>(b)] = c;
  }
  return classes;
}
constexpr std::array<std::uint8_t, 256> kPlainClasses = MakePlainClasses();
static_assert(!IsControlCode(0xB0, 0x40) && !IsControlCode(0xB0, 0x80) && !IsControlCode(0xB0, 0xFE) &&
              IsControlCode(0xB0, 0x3F));

inline bool IsValidDoubleByte(UC b0, UC b1) {
  return (kPlainClasses[b0] & (kPlainLead | kMarkLead | kRuleLead)) && (kPlainClasses[b1] & kValidTrail);
}
inline bool IsPlainSingleByte(UC b) { return kPlainClasses[b] & kPlainSingle; }
}  // namespace

// Lays out the run of characters at `position` that change nothing of the
// state, as MeasureToken would lay them out one by one, and returns the
// position after it (`position` when no such run starts there). A run
// holds single-byte characters and blanks (no soft space, no "^") and
// double-byte characters of both kinds of width mixed: the punctuation
// marks, and the table-line characters while the table's size and spacing
// are those in force (the first one of a table, a top-left corner, or one
// that would change the font ends the run and goes through the token walk).
// Every cell of a run shares the same height, placement and effects but
// for its class; only the first one can take the mark of a box's start.
namespace {
// The fields of a cell from its width on, in the cell's order.
struct CellTail {
  std::uint16_t width;
  std::uint16_t height;
  std::int32_t place;
  EffectFlags effects;
};
static_assert(offsetof(LineCell, height) == offsetof(LineCell, width) + 2 &&
              offsetof(LineCell, place) == offsetof(LineCell, width) + 4 &&
              offsetof(LineCell, effects) == offsetof(LineCell, width) + 8 &&
              sizeof(LineCell) == offsetof(LineCell, width) + sizeof(CellTail));
}  // namespace

int LineRenderer::MeasurePlainRun(int position) {
  const UC* const text = reinterpret_cast<const UC*>(text_.data());
  const int end = textLength_;
  int at = position;
  if (at >= end) return position;
  if (!IsPlainSingleByte(text[at]) && !(at + 1 < end && IsValidDoubleByte(text[at], text[at + 1]))) return position;
  const LineCell model = CellTemplate();
  const int width = attrs_.m_width;
  const int spacing = attrs_.m_charSpacing;
  // Double-byte cells.
  const std::uint16_t cellWidth = ClampU16(width);
  const int step = 2 * spacing;
  const int advance = std::max(0, width + step);
  const bool rotated = attrs_.m_rotation != 0;
  // The plain double-byte cells differ only in column and places: the
  // width, height, raise and effects, side by side in the cell, go in as
  // two stores of values held from one cell to the next.
  CellTail tail;
  tail.width = cellWidth;
  tail.height = model.height;
  tail.place = model.place;
  tail.effects = model.effects;
  std::uint64_t tailFirst;
  std::memcpy(&tailFirst, &tail, sizeof tailFirst);
  const EffectFlags tailEffects = tail.effects;
  // A single-byte cell's raise and effects, the second for a blank, side
  // by side as the cell holds them.
  std::uint64_t singlePlaceEffects[2];
  for (int blank = 0; blank < 2; ++blank) {
    const std::int32_t place = model.place;
    const EffectFlags effects = model.effects | static_cast<EffectFlags>(blank) * effect::kBlank;
    std::memcpy(reinterpret_cast<char*>(&singlePlaceEffects[blank]), &place, 4);
    std::memcpy(reinterpret_cast<char*>(&singlePlaceEffects[blank]) + 4, &effects, 4);
  }
  // The table-line characters lay out as plain cells of the table's width
  // while it is the width in force.
  const bool steadyTable = attrs_.m_tableCellHeight != 0 && attrs_.m_height == attrs_.m_tableCellHeight &&
                           attrs_.m_width == attrs_.m_tableCellWidth && attrs_.m_charSpacing == attrs_.m_tableSpacing;
  const int tablePitch = std::max(0, attrs_.m_tableCellWidth / 2 + attrs_.m_tableSpacing);
  // A table-line character, by its second byte, that changes no font:
  // none of 0xB0..0xB3, and 0xBC..0xBF only while the western font is the
  // first one.
  const bool firstWesternFont = attrs_.m_westernFont == 0;
  const auto plainRule = [firstWesternFont](UC b1) {
    return !(b1 >= 0xB0 && b1 <= 0xB3) && !(b1 >= 0xBC && b1 <= 0xBF && !firstWesternFont);
  };
  // Single-byte cells: each one's width and step from the table of the
  // font, size and spacing in force.
  const int gridAdvance = std::max(0, width / 2 + spacing);
  SingleByteCell* singles = nullptr;  // taken at the first single-byte character

  // Room for a cell a byte, the most the rest of the line can hold: the
  // cells are written in place, each where it stays, field by field (a
  // cell put together elsewhere and copied in is read back before its
  // parts have been stored, which stalls every cell).
  LineCell* const first = cells_.Room(static_cast<std::size_t>(end - at));
  LineCell* out = first;
  const auto put = [&](int column, int x, int gridX, std::uint16_t cellWidth, EffectFlags effects) {
    out->column = static_cast<std::uint16_t>(column);
    out->x = x;
    out->gridX = gridX;
    out->width = cellWidth;
    out->height = model.height;
    out->place = model.place;
    out->effects = effects;
    ++out;
  };
  int x = x_;
  int gridX = gridX_;
  int lastX = lastDoubleByteX_;
  bool visible = visible_;
  int leadingBlanks = leadingBlankWidth_;
  bool singleByte = false;
  bool doubleByte = false;
  bool tableLine = false;
  // The characters of the same kind side by side go in one tight loop.
  while (at < end) {
    const UC b0 = text[at];
    const std::uint8_t lead = kPlainClasses[b0];
    if (lead & kPlainSingle) {
      singleByte = true;
      if (!singles) {
        PrepareAsciiWidths();
        singles = ascii_->cells.data();
      }
      UC b = b0;
      // The blanks before the first visible character count as leading.
      while (!visible) {
        const SingleByteCell& cell = singles[b].step >= 0 ? singles[b] : MeasureSingleByteCell(b);
        if (cell.blank) {
          leadingBlanks += cell.step;
        } else {
          visible = true;
        }
        put(at, x, gridX, cell.width, model.effects | cell.blank * effect::kBlank);
        x += cell.step;
        gridX += gridAdvance;
        ++at;
        b = text[at];
        if (!(kPlainClasses[b] & kPlainSingle)) break;
      }
      // One look-up a byte: its cell, or the mark of a byte that ends the
      // run (the zero after the text ends every run).
      for (;;) {
        const SingleByteCell* cell = &singles[b];
        if (cell->step < 0) {
          if (cell->step == kNoPlainCell) break;
          cell = &MeasureSingleByteCell(b);
        }
        out->column = static_cast<std::uint16_t>(at);
        out->x = x;
        out->gridX = gridX;
        out->width = cell->width;
        out->height = model.height;
        std::memcpy(&out->place, &singlePlaceEffects[cell->blank], sizeof singlePlaceEffects[0]);
        ++out;
        x += cell->step;
        gridX += gridAdvance;
        ++at;
        b = text[at];
      }
      continue;
    }
    // The zeros after the text: no trail byte past its end.
    const UC b1 = text[at + 1];
    if (!(kPlainClasses[b1] & kValidTrail)) break;
    if (lead & kPlainLead) {
      // The characters that are neither marks nor table lines, the most
      // of a Chinese text.
      doubleByte = true;
      visible = true;
      // The loop's own copies of the places stay in registers.
      int cellX = x;
      int cellGridX = gridX;
      int next = at;
      do {
        out->column = static_cast<std::uint16_t>(next);
        out->x = cellX;
        out->gridX = cellGridX;
        std::memcpy(&out->width, &tailFirst, sizeof tailFirst);
        out->effects = tailEffects;
        ++out;
        cellX += advance;
        cellGridX += advance;
        next += 2;
      } while ((kPlainClasses[text[next]] & kPlainLead) && (kPlainClasses[text[next + 1]] & kValidTrail));
      x = cellX;
      gridX = cellGridX;
      lastX = x - advance;
      at = next;
      continue;
    }
    EffectFlags effects = model.effects;
    if (lead & kMarkLead) {
      if (!rotated) {
        // The class bits of a mark are its cell class shifted into place.
        const EffectFlags mark = PunctuationClass(b0, b1, false);
        cellClass_ = static_cast<int>(mark >> 27);
        if (mark != 0) {
          MeasurePunctuation(b0, b1, static_cast<std::size_t>(out - cells_.data()));
          effects |= mark;
        }
      }
      lastX = x;
    } else if (lead & kRuleLead) {
      if (IsTableLineChar(b0, b1)) {
        if (!steadyTable || !plainRule(b1)) break;
        // The table-line characters side by side, as a rule has them.
        const EffectFlags ruleEffects =
            model.effects | (static_cast<EffectFlags>(kClassTableLine) << 27 & effect::kCellClassMask);
        // The first one may set the grid's origin; the others go from it.
        const int bytesBefore = byteCount_ - position;
        x = TableLineX(gridX, bytesBefore + at, tablePitch);
        const int originX = gridOriginX_;
        const int originBytes = gridOriginBytes_;
        int next = at;
        do {
          x = originX + (bytesBefore + next - originBytes) * tablePitch;
          put(next, x, gridX, cellWidth, ruleEffects);
          x += advance;
          gridX += advance;
          next += 2;
        } while (next + 1 < end && text[next] == 0xA9 && IsTableLineChar(0xA9, text[next + 1]) &&
                 plainRule(text[next + 1]));
        at = next;
        visible = true;
        doubleByte = true;
        tableLine = true;
        continue;
      }
      lastX = x;
    } else {
      break;
    }
    put(at, x, gridX, cellWidth, effects);
    x += advance;
    gridX += advance;
    at += 2;
    visible = true;
    doubleByte = true;
  }
  cells_.SetEnd(out);
  if (at == position) return position;
  NoteVertical(model.height, model.place);
  cellRanges_ |= model.effects;
  TakeBoxStart(range_.boxStartPending, first->effects);
  if (tableLine) {
    justifyAllowed_ = false;
    tableLine_ = true;
  }
  if (singleByte) singleByte_ = true;
  if (doubleByte) doubleByte_ = true;
  lastDoubleByteX_ = lastX;
  x_ = x;
  gridX_ = gridX;
  // The last cell's kind gives the step after it.
  spacingStep_ = static_cast<UC>(text[(out - 1)->column]) < 0x80 ? spacing : step;
  byteCount_ += at - position;
  visible_ = visible;
  leadingBlankWidth_ = leadingBlanks;
  return at;
}

// ---------------------------------------------------------------------------
// The token walk

TokenResult LineRenderer::MeasureToken(int position) {
  cellClass_ = 0;
  const int column = position;
  const char* at = text_.data() + position;
  const UC b0 = static_cast<UC>(at[0]);
  const UC b1 = static_cast<UC>(at[1]);

  if (b0 >= 0x80 && IsControlCode(b0, b1)) {
    return ApplyTwoByteCode(static_cast<UC>(b1 + 0x60), b0, position);
  }

  if (b0 >= 0x80 && IsTableLineChar(b0, b1)) {
    justifyAllowed_ = false;
    spacingStep_ = 2 * attrs_.m_charSpacing;
    if (attrs_.m_tableCellHeight == 0 || (b1 >= 0xB0 && b1 <= 0xB3)) {
      attrs_.m_tableCellHeight = attrs_.m_height;
      attrs_.m_tableCellWidth = attrs_.m_width;
      attrs_.m_tableSpacing = attrs_.m_charSpacing;
      changeBits_ |= delta_bit::kTableCell;
    } else {
      if (attrs_.m_height != attrs_.m_tableCellHeight)
        SetField16(attrs_.m_height, attrs_.m_tableCellHeight, attr_offset::kHeight, delta_bit::kHeight, column);
      if (attrs_.m_width != attrs_.m_tableCellWidth)
        SetField16(attrs_.m_width, attrs_.m_tableCellWidth, attr_offset::kWidth, delta_bit::kWidth, column);
      if (attrs_.m_charSpacing != attrs_.m_tableSpacing)
        SetFieldS16(attrs_.m_charSpacing, attrs_.m_tableSpacing, attr_offset::kCharSpacing, delta_bit::kCharSpacing,
                    column);
      spacingStep_ = 2 * attrs_.m_charSpacing;
    }
    const int tableWidth = attrs_.m_tableCellWidth;
    x_ = TableLineX(gridX_, byteCount_, std::max(0, tableWidth / 2 + attrs_.m_tableSpacing));
    if (b1 >= 0xB0 && b1 <= 0xB3 && attrs_.m_westernFont != 10)
      SetField8(attrs_.m_westernFont, 10, attr_offset::kWesternFont, delta_bit::kWesternFont, column);
    if (b1 >= 0xBC && b1 <= 0xBF && attrs_.m_westernFont != 0)
      SetField8(attrs_.m_westernFont, 0, attr_offset::kWesternFont, delta_bit::kWesternFont, column);
    cellClass_ = kClassTableLine;
    AddCell(tableWidth, column);
    doubleByte_ = tableLine_ = true;
    byteCount_ += 2;
    x_ += std::max(0, tableWidth + spacingStep_);
    gridX_ += std::max(0, attrs_.m_width + spacingStep_);
    visible_ = true;
    return {kTokenDoubleByte, 2};
  }

  if (b0 >= 0x80) {
    if (b1 == 0) return {kTokenEnd, 1};
    if (b0 == 0x80 || b0 == 0xFF || !((b1 >= 0x40 && b1 <= 0x7E) || (b1 >= 0x80 && b1 <= 0xFE)))
      return {kTokenNothing, 2};
    const bool rotated = attrs_.m_rotation != 0;
    if (IsClosingPunctuation(b0, b1)) {
      cellClass_ = kClassClosing;
    } else if (IsOpeningPunctuation(b0, b1)) {
      cellClass_ = kClassOpening;
    }
    if (!rotated && cellClass_ != 0) MeasurePunctuation(b0, b1, cells_.size());
    if (rotated) cellClass_ = 0;
    AddCell(attrs_.m_width, column);
    doubleByte_ = true;
    byteCount_ += 2;
    spacingStep_ = 2 * attrs_.m_charSpacing;
    lastDoubleByteX_ = x_;
    const int advance = std::max(0, attrs_.m_width + spacingStep_);
    x_ += advance;
    gridX_ += advance;
    visible_ = true;
    return {kTokenDoubleByte, 2};
  }

  if (b0 == 0 || position >= textLength_) return {kTokenEnd, 1};

  if (b0 == '^') {
    const TokenResult code = ParseCaretCode(position + 1, position);
    if (code.kind != kTokenNothing) {
      return {code.kind, code.length == kToLineEnd ? kToLineEnd : code.length + 1};
    }
  }

  int width = 0;
  if (b0 == 0x7F) {
    softSpace_ = true;
    bool blank = !visible_ || !attrs_.m_justify;
    if (!blank) {
      if (justifyAllowed_ || alignMode_ != 0) return {kTokenNothing, 1};
      blank = true;
    }
  }
  if (b0 == ' ' || b0 == 0x7F) {
    width = attrs_.m_width / 2;
    if (!visible_) leadingBlankWidth_ += std::max(0, width + attrs_.m_charSpacing);
    cellClass_ = kClassBlank;
  } else if (b0 > 0x20) {
    width = SingleByteWidth(b0);
    visible_ = true;
  } else {
    return {kTokenNothing, 1};
  }
  AddCell(width, column);
  singleByte_ = true;
  byteCount_ += 1;
  spacingStep_ = attrs_.m_charSpacing;
  x_ += std::max(0, spacingStep_ + width);
  gridX_ += std::max(0, attrs_.m_width / 2 + spacingStep_);
  return {b0 == 0x7F ? kTokenBlank : static_cast<int>(b0), 1};
}

TokenResult LineRenderer::ApplyTwoByteCode(unsigned char cls, unsigned char p, int position) {
  const int column = position;
  switch (cls) {
    case 0x81:
    case 0x82:
    case 0x83:
    case 0x84: {
      const int index = (p - 0x80) + (cls - 0x81) * 128;
      if (index < kCodeNameTableSize && !CodeNameTable[static_cast<std::size_t>(index)].caret.empty()) {
        std::string code = "^#";
        code += CodeNameTable[static_cast<std::size_t>(index)].caret;
        std::string buffer;
        if (ReadCaretCodeText(code, buffer)) ApplyNamedCode(buffer, column);
      }
      break;
    }
    case 0x88:
      if (p >= 0x80 && p <= 0xBF) {
        SetFieldS16(attrs_.m_lineSpacing, ClampS16(-5 * (p - 0x7F)), attr_offset::kLineSpacing, delta_bit::kLineSpacing,
                    column);
      } else if (p == 0xFC || p == 0xFD) {
        if (!recordingSuppressed_)
          SetField8(attrs_.m_justify, p == 0xFC ? 1 : 0, attr_offset::kJustify, delta_bit::kJustify, column);
      } else if (p == 0xFE || p == 0xFF) {
        SetField8(attrs_.m_bold, p == 0xFE ? 1 : 0, attr_offset::kBold, delta_bit::kBold, column);
      }
      break;
    case 0x89:
      if (p == 0xDE) {
        const TokenResult code = ParseCaretCode(position + 2, position);
        if (code.kind != kTokenNothing) return {code.kind, code.length == kToLineEnd ? kToLineEnd : code.length + 2};
      }
      break;
    case 0x91:
      SetField8(attrs_.m_chineseFont, static_cast<std::uint8_t>(p - 0x80), attr_offset::kChineseFont,
                delta_bit::kChineseFont, column);
      break;
    case 0x92:
    case 0x93:
    case 0x9C:
    case 0x9D:
    case 0x9E:
    case 0x9F: {
      int w = 0;
      int h = 0;
      if (GetCodeCharSize(cls, p, w, h, SizeTable())) {
        SetField16(attrs_.m_height, ClampU16(h), attr_offset::kHeight, delta_bit::kHeight, column);
        SetField16(attrs_.m_width, ClampU16(w), attr_offset::kWidth, delta_bit::kWidth, column);
      }
      break;
    }
    case 0x94:
      switch (p) {
        case 0x80: SetOutline(1, kNoColor, column); break;
        case 0x81: SetOutline(0, kNoColor, column); break;
        case 0x82:
          range_.box = true;
          range_.boxStartPending = true;
          break;
        case 0x83: range_.box = false; break;
        case 0x84: SetField8(attrs_.m_fillType, 8, attr_offset::kFillType, delta_bit::kFillType, column); break;
        case 0x85: SetField8(attrs_.m_fillType, 0, attr_offset::kFillType, delta_bit::kFillType, column); break;
        case 0x86:
        case 0x87:
        case 0x88:
        case 0x89:
          attrs_.m_script = p == 0x86 ? 1 : p == 0x88 ? 2 : 0;
          AddColumnChange(static_cast<std::uint16_t>(column), attr_offset::kScript, attrs_.m_script, 1);
          break;
        case 0x8A:
        case 0x8B:
        case 0x8C:
        case 0x8D: {
          static constexpr std::int16_t kAngles[4] = {90, 270, 180, 0};
          SetFieldS16(attrs_.m_rotation, kAngles[p - 0x8A], attr_offset::kRotation, delta_bit::kRotation, column);
          break;
        }
        case 0x8E:
        case 0x8F:
        case 0x90:
          SetField8(attrs_.m_slant, p == 0x8E ? 1 : p == 0x8F ? 2 : 0, attr_offset::kSlant, delta_bit::kSlant, column);
          break;
        case 0x91: range_.overline = true; break;
        case 0x92: range_.overline = false; break;
        case 0x9A: range_.underline = 0; break;
        case 0x9B:
        case 0x9C:
          attrs_.m_topAlign = p == 0x9B ? 1 : 0;
          AddColumnChange(static_cast<std::uint16_t>(column), attr_offset::kTopAlign, attrs_.m_topAlign, 1);
          return {p == 0x9B ? kTokenTopAlignOn : kTokenTopAlignOff, 2};
        case 0x9D:
        case 0x9E:
          justifyAllowed_ = false;
          if (!recordingSuppressed_) alignMode_ = p == 0x9D ? 1 : 2;
          break;
        case 0xA0:
        case 0xA1:
          SetField8(attrs_.m_openTable, p == 0xA0 ? 1 : 0, attr_offset::kOpenTable, delta_bit::kOpenTable, column);
          break;
        case 0xA2:
        case 0xA3:
          SetField8(attrs_.m_tableAutoBreak, p == 0xA2 ? 1 : 0, attr_offset::kTableAutoBreak,
                    delta_bit::kTableAutoBreak, column);
          break;
        case 0xA4:
        case 0xA5: SetField8(attrs_.m_print, p == 0xA5 ? 1 : 0, attr_offset::kPrint, delta_bit::kPrint, column); break;
        default:
          if (p >= 0x93 && p <= 0x99) range_.underline = p - 0x92;
          break;
      }
      break;
    case 0x95:
      if (p >= 0x80 && p <= 0x86) {
        range_.background = p - 0x7F;
      } else if (p == 0x87) {
        range_.background = 0;
      } else if (p >= 0x88 && p <= 0x8E) {
        SetOutline(static_cast<std::uint16_t>(0x400 + (p - 0x86)), 0xC0C0C0, column);
      } else if (p == 0x8F) {
        SetOutline(0, kNoColor, column);
      } else if (p >= 0x90 && p <= 0x96) {
        SetField8(attrs_.m_fillType, static_cast<std::uint8_t>(p - 0x8F), attr_offset::kFillType, delta_bit::kFillType,
                  column);
      } else if (p == 0x97) {
        SetField8(attrs_.m_fillType, 0, attr_offset::kFillType, delta_bit::kFillType, column);
      }
      break;
    case 0x96:
      SetField8(attrs_.m_westernFont, static_cast<std::uint8_t>(p - 0x80), attr_offset::kWesternFont,
                delta_bit::kWesternFont, column);
      break;
    case 0x97:
      justifyAllowed_ = false;
      if (p == 0x80) {
        x_ = gridX_;
      } else {
        int n = p - 0x80;
        const int oldX = x_;
        int newX = x_;
        int newGrid = gridX_;
        for (int k = static_cast<int>(cells_.size()) - 1; k >= 0 && n > 0; --k) {
          const LineCell& cell = cells_[static_cast<std::size_t>(k)];
          const bool doubleByteCell = static_cast<UC>(text_[cell.column]) >= 0x80;
          newX = cell.x;
          newGrid = cell.gridX;
          if (doubleByteCell && n == 1) {
            newX = cell.x + cell.width / 2;
            newGrid = cell.gridX + attrs_.m_width / 2;
            n = 0;
          } else {
            n -= doubleByteCell ? 2 : 1;
          }
        }
        x_ = newX;
        gridX_ = newGrid;
        if (hasGridOrigin_ && gridOriginX_ <= oldX) gridOriginX_ -= oldX - newX;
      }
      break;
    case 0x98: {
      const int d = (p - 0xBF) * 10 / 3;
      lastRaiseDelta_ = d;
      if (!cells_.empty()) {
        attrs_.m_raise = ClampS16(attrs_.m_raise + d);
        AddColumnChange(static_cast<std::uint16_t>(column), attr_offset::kRaise,
                        static_cast<std::uint16_t>(attrs_.m_raise), 2);
      }
      return {kTokenRaise, 2};
    }
    case 0x99:
      SetFieldS16(attrs_.m_charSpacing, ClampS16((p - 0xBF) * 10 / 3), attr_offset::kCharSpacing,
                  delta_bit::kCharSpacing, column);
      break;
    case 0x9B:
      SetFieldS16(attrs_.m_lineSpacing, ClampS16(5 * (p - 0x80)), attr_offset::kLineSpacing, delta_bit::kLineSpacing,
                  column);
      break;
    default: break;
  }
  return {kTokenTwoByteCode, 2};
}

// ---------------------------------------------------------------------------
// The whole line

void LineRenderer::MeasureText() {
  if (cursorMap_) {
    CharAttributes snapshot = attrs_;
    EffectFlags effects = ComposeEffectFlags();
    std::size_t rangeSize = rangeBlock_.size();
    std::size_t cellCount = cells_.size();
    for (int position = 0;;) {
      const TokenResult token = MeasureToken(position);
      const int length = token.length == kToLineEnd ? textLength_ - position : token.length;
      if (cells_.size() == cellCount) {
        std::uint16_t bits = 0;
        if (!(attrs_ == snapshot)) {
          bits |= cursor_map::kAttributes;
          snapshot = attrs_;
        }
        const EffectFlags now = ComposeEffectFlags();
        if (now != effects) {
          bits |= cursor_map::kEffects;
          effects = now;
        }
        if (rangeBlock_.size() > rangeSize) {
          bits |= cursor_map::kRangeParams;
          rangeSize = rangeBlock_.size();
        }
        mapPoints_.push_back(static_cast<std::int32_t>(static_cast<std::uint32_t>(length & 0xFFFF) << 16 |
                                                       static_cast<std::uint32_t>(position & 0xFFFF)));
        mapBits_.push_back(bits);
      } else {
        if (mapPoints_.empty() || mapPoints_.back() != cursor_map::kSeparator) {
          mapPoints_.push_back(cursor_map::kSeparator);
          mapBits_.push_back(0xFFFF);
        }
        cellCount = cells_.size();
      }
      if (token.kind == kTokenPageCode || token.kind == kTokenEnd || token.length == kToLineEnd) break;
      position += token.length;
      if (position >= textLength_) break;
    }
    return;
  }

  int baseline = 0;
  long long lowest = LLONG_MAX;
  long long highest = LLONG_MIN;
  int topAligned = 0;
  int leadingRaise = 0;
  const bool runs = plainRuns_ && widthLimit_ == 0;
  for (int position = 0;;) {
    if (runs) {
      const int after = MeasurePlainRun(position);
      if (after != position) {
        // Every cell of the run stands on the base line with the current height.
        const int h = attrs_.m_height;
        if (attrs_.m_topAlign) {
          topAligned = std::max(topAligned, h);
        } else {
          lowest = std::min<long long>(lowest, baseline);
          highest = std::max<long long>(highest, static_cast<long long>(baseline) + h);
        }
        position = after;
        if (position >= textLength_) break;
        continue;
      }
    }
    const TokenResult token = MeasureToken(position);
    if (widthLimit_ != 0 && cells_.size() >= 2 && cells_.back().Right() > widthLimit_) {
      measuredLength_ = cells_.back().column;
      return;
    }
    if ((token.kind >= 32 && token.kind <= 500) || token.kind == kTokenObject) {
      const int h = token.kind == kTokenObject ? lastObjectHeight_ : attrs_.m_height;
      if (attrs_.m_topAlign) {
        topAligned = std::max(topAligned, h);
      } else {
        lowest = std::min<long long>(lowest, baseline);
        highest = std::max<long long>(highest, static_cast<long long>(baseline) + h);
      }
    } else if (token.kind == kTokenRaise) {
      if (!cells_.empty()) {
        baseline += lastRaiseDelta_;
      } else {
        leadingRaise += lastRaiseDelta_;
      }
    }
    if (token.kind == kTokenPageCode || token.kind == kTokenEnd || token.length == kToLineEnd) break;
    position += token.length;
    if (position >= textLength_) break;
  }

  long long height = (lowest == LLONG_MAX || highest == LLONG_MIN) ? attrs_.m_height : highest - lowest;
  height = std::max<long long>(height, topAligned);
  height += std::abs(leadingRaise);
  if (linkOpen_) {
    attrs_.m_textColor = savedTextColor_;
    range_.underline = savedUnderline_;
    linkOpen_ = false;
  }
  if (height == 0) height = attrs_.m_height;
  lineHeight_ = static_cast<int>(std::clamp<long long>(height, 0, 0xFFFF));

  if (softSpace_ && (attrs_.m_justify != startCopy_[attr_offset::kJustify] || justifyAllowed_ != justifyAllowedStart_ ||
                     alignMode_ != alignModeStart_)) {
    const int keptHeight = lineHeight_;
    const std::uint8_t justify = attrs_.m_justify;
    const std::uint32_t bits = changeBits_;
    Reset();
    attrs_.m_justify = justify;
    recordingSuppressed_ = true;
    for (int position = 0;;) {
      const TokenResult token = MeasureToken(position);
      if (token.kind == kTokenPageCode || token.kind == kTokenEnd || token.length == kToLineEnd) break;
      position += token.length;
      if (position >= textLength_) break;
    }
    if (linkOpen_) {
      attrs_.m_textColor = savedTextColor_;
      range_.underline = savedUnderline_;
      linkOpen_ = false;
    }
    recordingSuppressed_ = false;
    changeBits_ |= bits;
    lineHeight_ = keptHeight;
  }

  if (cells_.empty()) return;
  lineWidth_ = cells_.back().Right();
  // Alignment and justification move the cells only sideways.
  placePending_ = true;
  pendingRaise_ = leadingRaise;
  AlignLine();
}

void LineRenderer::PlaceCellsNow() {
  placePending_ = false;
  PlaceCellsVertically(pendingRaise_);
}

void LineRenderer::PlaceCellsVertically(int leadingRaise) {
  const int lineHeight = leadingRaise > 0 ? lineHeight_ - leadingRaise : lineHeight_;
  const int topOffset = leadingRaise < 0 ? -leadingRaise : 0;
  LineCell* const cells = cells_.data();
  const std::size_t count = cells_.size();
  const auto topAligned = [](std::int32_t place) {
    return static_cast<std::uint32_t>(place) - static_cast<std::uint32_t>(kTopAlignedCell) < 2u;
  };
  // Cells that all have one height and one raise, neither of them hanging
  // from the top, all take the top the loops below would give each.
  if (sharedVertical_ < kMixedVertical) {
    const auto height = static_cast<std::int32_t>(sharedVertical_ >> 32);
    const auto raise = static_cast<std::int32_t>(static_cast<std::uint32_t>(sharedVertical_));
    if (!topAligned(raise)) {
      long long top = static_cast<long long>(lineHeight) - height - raise;
      const long long bottom = static_cast<long long>(lineHeight) - raise;
      if (bottom > lineHeight) top = std::max<long long>(0, top - (bottom - lineHeight));
      const auto place = static_cast<std::int32_t>(top);
      // A store a cell, four to a turn of the loop: its count and jump cost
      // as much as the store.
#pragma GCC unroll 4
      for (std::size_t k = 0; k < count; ++k) cells[k].place = place;
      return;
    }
  }
  // The cells on the base line or raised from it, as a line mostly has
  // only: each one's bottom is the line's height less its raise, the
  // lowest bottom that of the least raise.
  std::int32_t leastRaise = INT32_MAX;
  std::size_t k = 0;
  for (; k < count; ++k) {
    LineCell& cell = cells[k];
    const std::int32_t raise = cell.place;
    if (topAligned(raise)) break;
    leastRaise = std::min(leastRaise, raise);
    cell.place = lineHeight - cell.height - raise;
  }
  long long bottom = k > 0 ? static_cast<long long>(lineHeight) - leastRaise : LLONG_MIN;
  // Which cells hang from the top is remembered only when a line has any.
  const bool anyTopAligned = k < count;
  if (anyTopAligned) topAlignedCells_.assign(count, 0);
  for (; k < count; ++k) {
    LineCell& cell = cells[k];
    const int h = cell.height;
    if (cell.place == kTopAlignedCell) {
      cell.place = topOffset;
      topAlignedCells_[k] = 1;
    } else if (cell.place == kTopAlignedSubscript) {
      cell.place = topOffset + h;
      topAlignedCells_[k] = 1;
    } else {
      cell.place = lineHeight - h - cell.place;
    }
    bottom = std::max<long long>(bottom, static_cast<long long>(cell.place) + h);
  }
  if (bottom > lineHeight) {
    const long long excess = bottom - lineHeight;
    for (k = 0; k < count; ++k) {
      if (anyTopAligned && topAlignedCells_[k]) continue;
      cells[k].place = static_cast<std::int32_t>(std::max<long long>(0, cells[k].place - excess));
    }
  }
}

void LineRenderer::AlignLine() {
  const int last = static_cast<int>(cells_.size()) - 1;
  int offset = 0;
  if (alignMode_ == 1) {
    offset = (lineWidthSetting_ - (lineWidth_ - leadingBlankWidth_)) / 2;
    if (offset <= 0) offset = (textWidth_ - (lineWidth_ - leadingBlankWidth_)) / 2;
    if (offset <= 0) offset = 0;
    if (offset > 0) offset -= leadingBlankWidth_;
  } else if (alignMode_ == 2) {
    offset = lineWidthSetting_ - lineWidth_;
    if (offset <= 0) offset = textWidth_ - lineWidth_;
    if (offset <= 0) offset = 0;
  }
  int j = 0;
  while (j <= last && (cells_[static_cast<std::size_t>(j)].effects & effect::kBlank)) ++j;
  if (offset != 0) {
    for (int k = j; k <= last; ++k) cells_[static_cast<std::size_t>(k)].x += offset;
    lineWidth_ = cells_[static_cast<std::size_t>(last)].Right();
    if (j > 0) {
      int step = j > last ? lineWidth_ / j : cells_[static_cast<std::size_t>(j)].x / j;
      if (step == 0) step = 1;
      for (int i = 0; i < j && i <= last; ++i) {
        cells_[static_cast<std::size_t>(i)].x = i * step;
        cells_[static_cast<std::size_t>(i)].width = ClampU16(step);
      }
    }
    return;
  }
  if (justifyAllowed_ && attrs_.m_justify) Justify(j);
}

// ---------------------------------------------------------------------------
// Justification

void LineRenderer::ApplyPunctuationAdjustment(std::size_t index) {
  const PunctuationAdjustment& adjustment = adjustments_[index];
  const int c = std::abs(static_cast<int>(adjustment.amount));
  LineCell& cell = cells_[adjustment.cell];
  cell.width = ClampU16(cell.width - c);
  for (std::size_t k = adjustment.cell + 1u; k < cells_.size(); ++k) cells_[k].x -= c;
  lineWidth_ -= c;
}

void LineRenderer::Justify(int j) {
  const int last = static_cast<int>(cells_.size()) - 1;
  auto isPunct = [&](int k) {
    return (cells_[static_cast<std::size_t>(k)].effects & (effect::kOpeningPunct | effect::kClosingPunct)) != 0;
  };
  std::size_t firstAdj = 0;
  std::size_t endAdj = adjustments_.size();
  if (!adjustments_.empty()) {
    if (j <= last && (cells_[static_cast<std::size_t>(j)].effects & effect::kOpeningPunct) &&
        adjustments_.front().cell == j) {
      ApplyPunctuationAdjustment(0);
      firstAdj = 1;
    } else if ((cells_[static_cast<std::size_t>(last)].effects & effect::kClosingPunct) &&
               adjustments_.back().cell == last) {
      ApplyPunctuationAdjustment(adjustments_.size() - 1);
      endAdj = adjustments_.size() - 1;
    }
  }
  int target = lineWidthSetting_;
  int d = static_cast<std::int16_t>(lineWidth_ - target);
  const int e = textWidth_ / 8;
  if (last == 0) return;
  if (paragraphStart_ == 1) {
    if (d < 0 && -d >= e) {
      if (wrapWidth_ == 0 || std::abs(lineWidth_ - wrapWidth_) > e) return;
      target = wrapWidth_;
    }
  } else {
    if ((lineEndKind_ == 1 || lineEndKind_ == 2) && d < 0) return;
    if (lineWidth_ > textWidth_) {
      target = textWidth_;
    } else if (d > target / 8) {
      return;
    }
  }
  for (std::size_t k = firstAdj; k < endAdj; ++k) ApplyPunctuationAdjustment(k);
  d = lineWidth_ - target;
  if (d > 0) {
    // A line wider than its width is squeezed in: every step from the
    // first visible cell shrinks in the same proportion, so that narrow
    // letters keep their share beside wide characters and never pile up
    // (an equal share of the excess a cell would take a narrow letter's
    // whole step). A cell never moves back past the first one.
    const int start = cells_[static_cast<std::size_t>(j)].x;
    const long long span = static_cast<long long>(cells_[static_cast<std::size_t>(last)].x) - start;
    for (int k = j + 1; k <= last; ++k) {
      LineCell& cell = cells_[static_cast<std::size_t>(k)];
      const long long from = std::max(0LL, static_cast<long long>(cell.x) - start);
      const long long cumulative = span > 0 ? std::min(from, (d * from + span / 2) / span) : 0;
      cell.x = std::min(std::max(0, cell.x - static_cast<int>(cumulative)), lineWidth_ - cell.width);
    }
    lineWidth_ = target;
  } else if (d < 0) {
    int g = -d;
    lineWidth_ = target;
    // Adjustments that stay compressed.
    std::vector<bool> keep(adjustments_.size(), false);
    for (std::size_t k = firstAdj; k < endAdj; ++k) keep[k] = true;
    for (std::size_t k = firstAdj; k < endAdj; ++k) {
      const PunctuationAdjustment& a = adjustments_[k];
      if (a.amount <= 0 && k + 1 < endAdj && adjustments_[k + 1].cell == a.cell + 1 &&
          (cells_[a.cell + 1u].effects & effect::kClosingPunct))
        keep[k] = false;
      if (a.amount > 0 && k > firstAdj && adjustments_[k - 1].cell + 1 == a.cell) keep[k] = false;
    }
    int leadEnd = 0;  // cells before leadEnd form the leading run
    while (leadEnd <= last &&
           ((cells_[static_cast<std::size_t>(leadEnd)].effects & effect::kBlank) || isPunct(leadEnd)))
      ++leadEnd;
    int trailStart = last + 1;  // cells from trailStart on form the trailing run
    while (trailStart > 0 && isPunct(trailStart - 1)) --trailStart;
    int n = 0;
    for (std::size_t k = firstAdj; k < endAdj; ++k) {
      const int cell = adjustments_[k].cell;
      if (cell < leadEnd || cell >= trailStart) keep[k] = false;
      if (keep[k]) ++n;
    }
    if (n > 0 && g / n > 0) {
      const int each = g / n;
      for (std::size_t k = firstAdj; k < endAdj; ++k) {
        if (!keep[k]) continue;
        const int back = std::min(std::abs(static_cast<int>(adjustments_[k].amount)), each);
        LineCell& cell = cells_[adjustments_[k].cell];
        cell.width = ClampU16(cell.width + back);
        for (std::size_t m = adjustments_[k].cell + 1u; m < cells_.size(); ++m) cells_[m].x += back;
        g -= back;
      }
    }
    int rest = g;
    int cumulative = 0;
    for (int k = j + 1; k <= last; ++k) {
      const int share = rest / (last - k + 1);
      cumulative += share;
      cells_[static_cast<std::size_t>(k)].x += cumulative;
      rest -= share;
    }
  }
}

// ---------------------------------------------------------------------------
// Cell lookups

int LineRenderer::CellIndexAtOffset(int offset) const {
  const int c = LastCellIndex();
  const int n = textLength_ + 1;
  if (offset > n - 2) return offset + c - n + 2;
  for (int i = 0; i <= c; ++i) {
    const LineCell& cell = cells_[static_cast<std::size_t>(i)];
    if (cell.column >= offset) return i;
    if (cell.column + 1 == offset && static_cast<UC>(text_[cell.column]) >= 0x80) return i;
  }
  return c + 1;
}

}  // namespace textcore
