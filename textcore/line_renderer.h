// LineRenderer: the formatted-line engine. It reads one stored text line
// (line-end byte, then GBK text with inline print-control codes) token by
// token from the attribute state in force at its start, applies every code to
// its current CharAttributes, lays the characters out as cells (byte column,
// x, width, vertical placement, EffectFlags), computes the line's height,
// aligns or justifies it and records what the rest of the program keeps:
// column attribute changes, range parameters, inline items, running page
// values and the attribute delta for the next line. It then paints the
// measured line onto its target device context (screen, preview, printer,
// image).
//
// Units: the engine measures in dots (1/600 inch); fonts are selected, and
// painting happens, in the 0.1 mm logical units of the device contexts.
//
// Calling order: build the engine on a target and a reference device context
// that both use the 0.1 mm mapping (the same context twice is fine); fill a
// LineDescriptor; SetLine(descriptor, 1); then record the line
// (BuildAttributeDeltas and the results) or Paint it; CarryAttrState before
// loading the next line; advance the vertical position with
// AdvanceLinePosition(position, LineHeight(), LineSpacing()).
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/device_context.h"
#include "textcore/char_attributes.h"
#include "textcore/draw_context.h"
#include "textcore/engine_document.h"
#include "textcore/font_slot.h"
#include "textcore/line_records.h"

namespace textcore {

// ---------------------------------------------------------------------------
// Program-wide values the engine reads

// 1 while the page window paints the text lines of a page: jump codes are
// then shown as links (underlined, in the link colour).
inline int thePagePainting = 0;
// The colour links are shown in (black until set).
inline std::uint32_t theLinkColor = 0;
// The font slot tables engines are built with unless given others; the
// application copies its settings' tables here at start-up. They start with
// the program's default faces.
extern ChineseFontSlotTable theChineseFontSlots;
extern WesternFontSlotTable theWesternFontSlots;

// The rule colour of rules and rectangles shown on the screen only.
inline constexpr std::uint32_t kScreenOnlyRuleColor = 0xDE486C;

// Token kinds of the measuring walk.
enum TokenKind : int {
  kTokenNothing = 0,       // nothing laid out
  kTokenPageCode = 1,      // a "^@" code other than the page-value codes: ends the line
  kTokenTwoByteCode = 16,  // a two-byte code
  kTokenTopAlignOn = 28,   // top alignment switched on
  kTokenTopAlignOff = 29,  // ... off
  kTokenRaise = 30,        // a raise code
  kTokenEnd = 31,          // end of the text
  kTokenBlank = 32,        // a blank; 33..126 a single-byte character
  kTokenDoubleByte = 300,  // a double-byte or table-line cell
  kTokenCaretCode = 1000,  // a "^#" code
  kTokenItem = 1017,       // an inline-item code
  kTokenZz = 1018,         // "^@Zz"
  kTokenPageValue = 1019,  // a page-value code
  kTokenPageBreak = 1020,  // "^^"
  kTokenEscape = 1021,     // a printer escape
  kTokenObject = 1518,     // an "^#OBJ(" code that bound an object
};
// A token length that runs to the end of the line.
inline constexpr int kToLineEnd = 0x7FFFFFFF;

// Paint modes.
enum PaintMode : int {
  kPaintOrdinary = 0,
  kPaintPageFirst = 1,        // first line of a page, tables not closed at the break
  kPaintPageFirstClosed = 2,  // first line of a page, a cut table closed above it
  kPaintPageLast = 3,         // last line of a page, tables not closed at the break
  kPaintPageLastClosed = 4,   // last line of a page, a cut table closed below it
};

// One laid-out character cell.
struct LineCell {
  std::uint16_t column = 0;  // byte offset in the text (0 = the first byte after the line-end byte)
  std::int32_t x = 0;        // dots from the line's left edge
  std::int32_t gridX = 0;    // position on the table grid
  std::uint16_t width = 0;
  std::uint16_t height = 0;  // the cell's height
  std::int32_t place = 0;    // before placement the raise (kTopAligned...); after it the top within the line
  EffectFlags effects = 0;

  // The 32-bit vertical word: height high, the top (after measuring) low.
  std::uint32_t VerticalWord() const {
    return static_cast<std::uint32_t>(height) << 16 | static_cast<std::uint16_t>(place);
  }
  std::int32_t Top() const { return place; }
  std::int32_t Right() const { return x + width; }
};

// The cells of a line. Grown like a vector, but a run of characters can
// take room for all its cells at once and write them in place, with no
// check of the room a cell.
class LineCellTable {
 public:
  LineCellTable() = default;
  LineCellTable(const LineCellTable&) = delete;
  LineCellTable& operator=(const LineCellTable&) = delete;

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  LineCell* data() { return cells_.get(); }
  const LineCell* data() const { return cells_.get(); }
  LineCell& operator[](std::size_t index) { return cells_[index]; }
  const LineCell& operator[](std::size_t index) const { return cells_[index]; }
  LineCell& back() { return cells_[size_ - 1]; }
  const LineCell& back() const { return cells_[size_ - 1]; }
  LineCell* begin() { return data(); }
  LineCell* end() { return data() + size_; }
  const LineCell* begin() const { return data(); }
  const LineCell* end() const { return data() + size_; }
  operator std::span<const LineCell>() const { return {data(), size_}; }

  void clear() { size_ = 0; }
  void reserve(std::size_t count) {
    if (count > capacity_) Grow(count);
  }
  // A new cell after the last, as a LineCell starts.
  LineCell& emplace_back() {
    if (size_ == capacity_) Grow(size_ + 1);
    LineCell& cell = cells_[size_++];
    cell = LineCell{};
    return cell;
  }
  // Where the next cell goes, with room for `count` cells from there. The
  // cells written there count once SetEnd is given the end of the last.
  LineCell* Room(std::size_t count) {
    reserve(size_ + count);
    return data() + size_;
  }
  void SetEnd(const LineCell* end) { size_ = static_cast<std::size_t>(end - data()); }

 private:
  void Grow(std::size_t least) {
    const std::size_t capacity = std::max(least, 2 * capacity_);
    auto cells = std::make_unique<LineCell[]>(capacity);
    std::copy_n(cells_.get(), size_, cells.get());
    cells_ = std::move(cells);
    capacity_ = capacity;
  }

  std::unique_ptr<LineCell[]> cells_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// Raise values that mark top-aligned cells before placement.
inline constexpr std::int32_t kTopAlignedCell = 0x7FFE;
inline constexpr std::int32_t kTopAlignedSubscript = 0x7FFF;

// A compression of a punctuation mark's empty side.
struct PunctuationAdjustment {
  std::uint16_t cell = 0;
  std::int16_t amount = 0;  // < 0 a closing mark, > 0 an opening mark
};

// The state of the range codes (not part of CharAttributes).
struct RangeState {
  bool box = false;
  bool boxStartPending = false;
  int background = 0;  // 0..7
  bool overline = false;
  int underline = 0;  // 0..9
  bool foreGradient = false;
  bool forePicture = false;
  bool backGradient = false;
  bool backColor = false;
  bool backPicture = false;
  friend bool operator==(const RangeState&, const RangeState&) = default;
};

// The result of reading one token or one caret code.
struct TokenResult {
  int kind = kTokenNothing;
  int length = 0;  // bytes, or kToLineEnd
};

// Cursor-map bits: what a token that laid no cell out changed.
namespace cursor_map {
inline constexpr std::uint16_t kAttributes = 1;   // the 48-byte state
inline constexpr std::uint16_t kEffects = 2;      // the composed effects
inline constexpr std::uint16_t kRangeParams = 4;  // the range block grew
inline constexpr std::int32_t kSeparator = -1;    // cells were laid out (bits 0xFFFF)
}  // namespace cursor_map

// Result bits of the inline items of a measured line.
namespace item_result {
inline constexpr std::uint32_t kAdded = 1;
inline constexpr std::uint32_t kGone = 2;
}  // namespace item_result

class LineRenderer {
 public:
  static constexpr int kMaxCaretCodeText = 400;
  static constexpr int kMaxFastRunDoubleByte = 803;
  static constexpr int kMaxFastRunSingleByte = 200;

  LineRenderer(platform::DeviceContext& target, platform::DeviceContext& reference,
               const ChineseFontSlotTable& chineseSlots = theChineseFontSlots,
               const WesternFontSlotTable& westernSlots = theWesternFontSlots);
  virtual ~LineRenderer();
  LineRenderer(const LineRenderer&) = delete;
  LineRenderer& operator=(const LineRenderer&) = delete;

  // Loads a line; with measure = 1 measures it. With any other value only the
  // loading and the reset happen.
  void SetLine(const LineDescriptor& descriptor, int measure);
  // Builds the attribute delta of the measured line from its change bits.
  void BuildAttributeDeltas();
  // Writes the carried part of the current state into the descriptor's state.
  void CarryAttrState();

  // Paints the measured line: x0 and width the horizontal clip, y the line's
  // top, origin the x cell positions count from; all in the target's logical
  // units. mode: PaintMode. document: may be none.
  void Paint(int x0, int width, int y, int origin, int mode, EngineDocument* document);

  // ---- results of SetLine ----
  std::span<const LineCell> Cells() const {
    PlaceCells();
    return cells_;
  }
  int CellCount() const { return static_cast<int>(cells_.size()); }
  int LastCellIndex() const { return static_cast<int>(cells_.size()) - 1; }
  const LineCell& Cell(int index) const {
    PlaceCells();
    return cells_[static_cast<std::size_t>(index)];
  }
  // The index of the loaded line (kNoLine for a text outside a document).
  int Line() const { return line_; }
  int LineHeight() const { return lineHeight_; }
  int LineSpacing() const { return attrs_.m_lineSpacing; }
  int LineWidth() const { return lineWidth_; }  // the right edge of the last cell
  int LeadingBlankWidth() const { return leadingBlankWidth_; }
  bool HasPageBreak() const { return pageBreak_; }
  bool HasSingleByte() const { return singleByte_; }
  bool HasDoubleByte() const { return doubleByte_; }
  bool HasTableLine() const { return tableLine_; }
  std::uint32_t ItemResult() const { return itemResult_; }
  std::uint32_t PageValuesFound() const { return pageValueFound_; }
  std::uint32_t PageValue(int type) const { return pageValues_[static_cast<std::size_t>(type - 1)]; }
  int MeasuredLength() const { return measuredLength_; }
  std::uint32_t ChangeBits() const { return changeBits_; }
  std::span<const std::uint8_t> AttributeDelta() const { return {delta_.data(), deltaLength_}; }
  std::span<const ColumnAttributeChange> ColumnChanges() const { return columnChanges_; }
  std::span<const std::uint8_t> RangeParams() const { return rangeBlock_; }
  std::span<const std::int32_t> CursorMapPoints() const { return mapPoints_; }
  std::span<const std::uint16_t> CursorMapBits() const { return mapBits_; }
  const CharAttributes& Attributes() const { return attrs_; }
  const RangeState& Ranges() const { return range_; }
  std::span<const PunctuationAdjustment> PunctuationAdjustments() const { return adjustments_; }
  int Alignment() const { return alignMode_; }
  bool JustificationAllowed() const { return justifyAllowed_; }
  std::string_view Text() const { return std::string_view(text_.data(), textLength_); }
  // 1 when the text began with a line-end byte (0x0D or 0x0A), else 0.
  int LineEndOffset() const { return lineEndKind_ == 2 ? 0 : 1; }
  // The width of a virtual cell past the line's end: the character width at
  // the end halved plus the spacing, at least 0.
  int PitchAtEnd() const;

  // The cell that holds the byte `offset` of the text: the first cell whose
  // text starts at or after it, or the double-byte cell whose second byte it
  // is; past the end of the text each byte counts one cell more.
  int CellIndexAtOffset(int offset) const;

  // ---- caret codes ----
  // Interprets the caret code whose "^" stands at text offset `column` (the
  // code's text after "^" starts at column + caretLength).
  TokenResult ParseCaretCode(int position, int column);
  // The text of the "^#" code at the start of `text` (its "^" and "#" may be
  // masked): NAME, "(" and the arguments without the closing parenthesis,
  // unmasked. True only for a closed code. `consumed` receives the bytes of
  // the whole code.
  static bool ReadCaretCodeText(std::string_view text, std::string& buffer, int* consumed = nullptr);
  // The caret code number of the buffer's "NAME(" and the position after it.
  struct CaretLookup {
    int number = 0;
    std::size_t argsStart = 0;
  };
  static std::optional<CaretLookup> LookUpCaretCode(std::string_view buffer);
  bool SameAsLastRangeParams(std::span<const std::uint8_t> record) const;

  // ---- measures kept between lines ----
  // Takes the measures `other` keeps (widths of single-byte characters,
  // bearings of punctuation) as this engine's own, so that what one engine
  // measured is not measured again by the other: only when both measure on
  // like reference contexts (the same mapping and resolution) with the same
  // slot tables. True when they share them.
  bool ShareMeasuresWith(const LineRenderer& other);

  // ---- measuring helpers used by tests ----
  static int SnapLength(const platform::DeviceContext& dc, int dots, bool vertical);
  // Whether runs of characters that change nothing of the state (no codes;
  // punctuation marks and the table-line characters of a table under way
  // included) are laid out a run at a time (the default) or token by token
  // like everything else. Both give the same cells; tests compare them.
  void SetPlainRuns(bool on) { plainRuns_ = on; }

 private:
  friend class LinePainter;

  // measuring
  void Reset();
  void MeasureText();
  TokenResult MeasureToken(int position);
  int MeasurePlainRun(int position);
  LineCell CellTemplate() const;
  TokenResult ApplyTwoByteCode(unsigned char codeClass, unsigned char parameter, int position);
  void AddCell(int width, int column);
  EffectFlags ComposeEffectFlags() const;
  void AddColumnChange(std::uint16_t column, std::uint8_t offset, std::uint32_t value, int size);
  void ApplyPunctuationAdjustment(std::size_t index);
  void Justify(int firstNonBlank);
  void PlaceCellsVertically(int leadingRaise);
  // The cells' tops within the line, worked out when something first reads
  // the cells: the layout of a document reads only the line's measures.
  void PlaceCells() const {
    if (placePending_) const_cast<LineRenderer*>(this)->PlaceCellsNow();
  }
  void PlaceCellsNow();
  void AlignLine();
  int SingleByteWidth(unsigned char ch);
  void PrepareAsciiWidths();
  int TableLineX(int gridX, int bytes, int pitch);
  void ForgetReferenceMeasures();
  // Notes the compression of the mark that cell number `cell` is to hold.
  void MeasurePunctuation(unsigned char lead, unsigned char trail, std::size_t cell);
  const FontSizeTable& SizeTable() const;
  void SetTextColor(std::uint32_t color, int column);
  void SetSize(int width, int height, int column);
  void SetOutline(std::uint16_t outline, std::uint32_t color, int column);
  void SetField8(std::uint8_t& field, std::uint8_t value, std::uint8_t offset, std::uint32_t bit, int column);
  void SetField16(std::uint16_t& field, std::uint16_t value, std::uint8_t offset, std::uint32_t bit, int column);
  void SetFieldS16(std::int16_t& field, std::int16_t value, std::uint8_t offset, std::uint32_t bit, int column);

  // caret codes and items (caret_codes.cpp)
  TokenResult ApplyNamedCode(std::string_view buffer, int column);
  void AppendRangeRecord(bool& rangeOn, std::vector<std::uint8_t>& record);
  void CreateInlineItem(int type, std::string_view args, int column);
  void MergeInlineItems();
  void CollectPageMarks();
  void PlaceItem(InlineItem& item) const;

  // ---- devices and fonts ----
  platform::DeviceContext& target_;
  platform::DeviceContext& reference_;
  std::unique_ptr<DrawContext> targetChinese_;
  std::unique_ptr<DrawContext> targetWestern_;
  std::unique_ptr<DrawContext> referenceChinese_;
  std::unique_ptr<DrawContext> referenceWestern_;
  const ChineseFontSlotTable& chineseSlots_;
  const WesternFontSlotTable& westernSlots_;
  platform::Bitmap patternBitmap_;

  // ---- blocks ----
  std::vector<std::uint8_t> rangeBlock_;
  std::vector<ColumnAttributeChange> columnChanges_;

  // ---- the line ----
  EngineDocument* document_ = nullptr;
  std::int32_t line_ = kNoLine;
  PageMarkList* pageMarks_ = nullptr;
  InlineItemList* items_ = nullptr;
  int alignMode_ = 0;
  int alignModeStart_ = 0;
  bool justifyAllowed_ = true;
  bool justifyAllowedStart_ = true;
  int textWidth_ = 0;
  int lineWidthSetting_ = 0;
  CarriedAttrState* startState_ = nullptr;
  CarriedAttrState startCopy_{};
  int paragraphStart_ = 0;
  int wrapWidth_ = 0;
  std::string text_;  // the text proper, followed by zero padding
  int textLength_ = 0;
  int lineEndKind_ = 2;  // 0 soft return, 1 hard return, 2 neither
  int widthLimit_ = 0;
  bool cursorMap_ = false;
  bool recordingSuppressed_ = false;

  // ---- the current state ----
  CharAttributes attrs_;
  RangeState range_;
  bool linkOpen_ = false;
  std::uint32_t savedTextColor_ = 0;
  int savedUnderline_ = 0;
  int cellClass_ = 0;

  // ---- cells ----
  LineCellTable cells_;
  std::vector<PunctuationAdjustment> adjustments_;
  // The bytes and steps of the run of characters being drawn, kept from
  // run to run and line to line: drawing a run takes no memory of its own
  // (each run goes to the device before the next is gathered). The steps'
  // buffer holds as many as the longest run had: a run writes its steps
  // into it and passes on as many as it has.
  std::string runText_;
  std::vector<int> runAdvances_;

  // ---- counters ----
  int byteCount_ = 0;
  int x_ = 0;
  int gridX_ = 0;
  int spacingStep_ = 0;
  int leadingBlankWidth_ = 0;
  bool hasGridOrigin_ = false;
  int gridOriginX_ = 0;
  int gridOriginBytes_ = 0;
  std::uint32_t changeBits_ = 0;
  bool visible_ = false;
  bool softSpace_ = false;
  bool singleByte_ = false;
  bool doubleByte_ = false;
  bool tableLine_ = false;
  bool pageBreak_ = false;
  std::array<std::uint32_t, kPageValueCount> pageValues_{};
  std::uint32_t pageValueFound_ = 0;
  bool pageValueMet_ = false;  // a page-value code set one of pageValues_
  std::uint32_t itemResult_ = 0;
  int measuredLength_ = 0;
  // What the last raise code moved, where the last double-byte cell started
  // and how high the last anchored object was: each engine keeps its own, so
  // that engines can nest (text boxes inside lines).
  int lastRaiseDelta_ = 0;
  int lastDoubleByteX_ = 0;
  int lastObjectHeight_ = 0;

  // ---- items and cursor map ----
  std::vector<std::unique_ptr<InlineItem>> newItems_;  // in text order
  std::vector<std::int32_t> mapPoints_;
  std::vector<std::uint16_t> mapBits_;

  // ---- results ----
  int lineHeight_ = 0;
  int lineWidth_ = 0;
  std::array<std::uint8_t, kMaxAttributeDeltaSize> delta_{};
  std::size_t deltaLength_ = 0;

  // ---- caches of the reference measures (shared between like engines) ----
  struct PunctuationMeasure {
    std::int32_t leftBearing = 0;
    std::int32_t rightBearing = 0;
  };
  struct ReferenceMeasures {
    std::unordered_map<std::uint64_t, PunctuationMeasure> punctuation;
    std::unordered_map<std::uint32_t, std::array<std::int32_t, 256>> widths;
  };
  std::shared_ptr<ReferenceMeasures> measures_ = std::make_shared<ReferenceMeasures>();
  std::vector<std::uint8_t> topAlignedCells_;

  // ---- plain runs ----
  bool plainRuns_ = true;
  // What a single-byte character lays out in a font, size and character
  // spacing: its cell's width, the step to the next cell and the effects
  // its class adds (a blank's mark).
  struct SingleByteCell {
    std::int32_t step = -1;  // -1: not measured yet; kNoPlainCell: no plain run's
    std::uint16_t width = 0;
    std::uint16_t blank = 0;  // 1 for the blank, else 0
  };
  static constexpr std::int32_t kNoPlainCell = INT32_MIN;
  // The cells of the single-byte characters 0x20..0x7E, for the last few
  // fonts, sizes and spacings a line used: documents switch sizes back and
  // forth. A table has an entry for every byte: those that end a plain
  // run say so, and a run's walk looks a byte up once.
  struct AsciiWidths {
    int slot = -1;
    int height = -1;
    int width = -1;
    int spacing = -1;
    std::array<SingleByteCell, 256> cells{};
  };
  // Measures the cell of `ch` in the current table.
  SingleByteCell& MeasureSingleByteCell(unsigned char ch);
  static constexpr std::size_t kAsciiTables = 4;
  std::array<AsciiWidths, kAsciiTables> asciiTables_{};
  std::size_t asciiNext_ = 0;     // the table a new font or size takes
  AsciiWidths* ascii_ = nullptr;  // the table of the current font and size

  // The compressions of the punctuation marks last looked up, by mark and
  // size: a look-up without hashing for the marks a text repeats.
  struct PunctuationEntry {
    static constexpr std::int32_t kNone = INT32_MIN;  // the mark is not compressed
    std::uint64_t key = 0;                            // 0: empty
    // The signed amount of a PunctuationAdjustment of the mark as an
    // opening and as a closing mark, or kNone.
    std::int32_t opening = kNone;
    std::int32_t closing = kNone;
  };
  static constexpr std::size_t kPunctuationEntries = 64;
  std::array<PunctuationEntry, kPunctuationEntries> punctuationCache_{};

  // ---- vertical placement ----
  // The cells still hold their raises, not their tops; pendingRaise_ is the
  // raise of the line's start their placement takes.
  bool placePending_ = false;
  int pendingRaise_ = 0;
  // The height and raise every cell of the line has, as one word (height
  // above, raise below), while they all have the same: most lines are one
  // size on one base line, and their cells then all take the same top.
  static constexpr std::uint64_t kNoVertical = ~std::uint64_t{0};     // no cell yet
  static constexpr std::uint64_t kMixedVertical = kNoVertical - 1;  // cells differ
  std::uint64_t sharedVertical_ = kNoVertical;
  // The range effects (ComposeEffectFlags) of all the line's cells
  // together: the layers painting draws under and over its characters.
  EffectFlags cellRanges_ = 0;
  // Notes the height and raise of cells just laid out.
  void NoteVertical(std::uint16_t height, std::int32_t raise) {
    const std::uint64_t word = std::uint64_t{height} << 32 | static_cast<std::uint32_t>(raise);
    if (sharedVertical_ == kNoVertical) {
      sharedVertical_ = word;
    } else if (sharedVertical_ != word) {
      sharedVertical_ = kMixedVertical;
    }
  }
};

// Adds height + spacing to the position when the height is not 0 and the sum
// is positive.
void AdvanceLinePosition(int& position, int height, int spacing);

// The size a size code selects: 1 with width and height set, 0 when the code
// selects no size. table: the document's size table.
int GetCodeCharSize(int codeClass, int parameter, int& width, int& height, const FontSizeTable& table);

}  // namespace textcore
