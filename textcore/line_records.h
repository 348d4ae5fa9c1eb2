// The records the line engine reads and leaves behind for the document, the
// page window and the code operations:
//
//   RangeParamRecord  parameters of the range codes FCC, FP, BC, BCC and BP,
//                     packed one after another in a block of the engine;
//   InlineItem        an object anchored in a text line by a code (types 1
//                     to 9, LinkItem is type 9), kept in singly linked lists;
//   PageMark          one running page value set by a "^@" code;
//   PageRecord        one laid-out page;
//   LineDescriptor    the request that loads one line into the engine;
//   ObjectDrawParams  the block handed to a page object that is drawn.
//
// Units: dots of 1/600 inch, rule thicknesses in 0.1 mm, colours RGB with
// red in the low byte (0x7FFFFFFF none).
#pragma once

#include <array>
#include <atomic>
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
#include "textcore/archive.h"
#include "textcore/char_attributes.h"
#include "textcore/engine_document.h"

namespace textcore {

inline constexpr std::int32_t kNoLine = 0x7FFFFFFF;

// ---------------------------------------------------------------------------
// RangeParamRecord

// The kinds are the numbers of the caret codes.
enum RangeParamKind : std::int32_t {
  kRangeForeGradient = 7,   // FCC
  kRangeForePicture = 9,    // FP
  kRangeBackColor = 11,     // BC
  kRangeBackGradient = 13,  // BCC
  kRangeBackPicture = 15,   // BP
};

struct RangeParamHead {
  std::int32_t m_column;     // line position of the code (first text byte = 1)
  std::int32_t m_cellIndex;  // cells laid out before the code: the range's first cell
  std::int32_t m_kind;       // RangeParamKind
  std::int32_t m_length;     // of the whole record, head included
};
static_assert(sizeof(RangeParamHead) == 16);

inline constexpr int kMaxGradientColors = 8;
inline constexpr int kMaxInlinePictureIndex = 12;

// One record as read from a block.
struct RangeParamRecord {
  RangeParamHead m_head{};
  std::int32_t m_gradientKind = 0;      // FCC, BCC: -4..4, not 0
  std::vector<std::uint32_t> m_colors;  // FCC, BCC: 2..8 colours
  std::int32_t m_pictureIndex = 0;      // FP, BP: 0..12
  std::string m_pictureName;            // FP, BP
  std::uint32_t m_color = kNoColor;     // BC
};

// Append one record to an engine block. The gradient form takes kind 7 or
// 13, a gradient kind -4..4 other than 0 and 2 to 8 colours; the picture
// form kind 9 or 15, a picture index 0..12 and a name without a zero byte;
// the colour form is BC. false (nothing appended) otherwise.
bool AppendRangeParamGradient(std::vector<std::uint8_t>& block, std::int32_t column, std::int32_t cellIndex,
                              std::int32_t kind, std::int32_t gradientKind, std::span<const std::uint32_t> colors);
bool AppendRangeParamPicture(std::vector<std::uint8_t>& block, std::int32_t column, std::int32_t cellIndex,
                             std::int32_t kind, std::int32_t pictureIndex, std::string_view name);
void AppendRangeParamColor(std::vector<std::uint8_t>& block, std::int32_t column, std::int32_t cellIndex,
                           std::uint32_t color);

// The record at `position` of a block, or none when it is damaged: a head
// that does not fit, an unknown kind, a length below the head or past the
// block, a gradient kind outside -4..4 or 0, a colour count outside 2..8 or
// a length that does not match it, a picture index outside 0..12, a picture
// name without its terminating zero inside the record, a BC record not 20
// bytes long.
std::optional<RangeParamRecord> ReadRangeParam(std::span<const std::uint8_t> block, std::size_t position);
// Every record of a block in order; stops at the first damaged record.
std::vector<RangeParamRecord> ReadRangeParams(std::span<const std::uint8_t> block);
// The first record of the kind whose range starts at the cell, or none.
std::optional<RangeParamRecord> FindRangeParam(std::span<const std::uint8_t> block, std::int32_t cellIndex,
                                               std::int32_t kind);
// The last record of the kind whose code stands at or before the line
// position `column`: the parameters in force there (if the range is on).
std::optional<RangeParamRecord> RangeParamAtColumn(std::span<const std::uint8_t> block, std::int32_t column,
                                                   std::int32_t kind);

// ---------------------------------------------------------------------------
// InlineItem

enum InlineItemType : std::int16_t {
  kItemListHead = 0,
  kItemRule = 1,          // "^\("
  kItemShade = 2,         // "^*("
  kItemPicture = 3,       // "^&("
  kItemPictureFill = 4,   // ^#PF(
  kItemGradient = 5,      // ^#CC(
  kItemLine = 6,          // ^#LN(
  kItemRect = 7,          // ^#RT(
  kItemGradientRect = 8,  // ^#CRT(
  kItemLink = 9,          // ^#JP(
};

// State bits of an item.
namespace item_state {
inline constexpr std::uint16_t kNew = 1 << 0;         // new in the last merge
inline constexpr std::uint16_t kGone = 1 << 1;        // no longer found in its line: the owner removes it
inline constexpr std::uint16_t kUnmatched = 1 << 15;  // only during a merge
}  // namespace item_state

inline constexpr std::size_t kMaxInlineNameLength = 260;

class InlineItem {
 public:
  InlineItem() = default;
  virtual ~InlineItem() = default;
  InlineItem(const InlineItem&) = delete;
  InlineItem& operator=(const InlineItem&) = delete;

  // Type, line, position, column and the type's own fields are equal.
  virtual bool IsEqual(const InlineItem& other) const;
  // The type in the low 16 bits.
  virtual std::uint32_t GetType() const { return static_cast<std::uint16_t>(m_type); }

  std::int16_t m_type = kItemListHead;
  std::int32_t m_line = kNoLine;
  std::int32_t m_position = 0;   // text bytes in cells laid out before the code
  std::uint16_t m_column = 0;    // line position of the code (first text byte = 1)
  InlineItem* m_next = nullptr;  // owned by the list the item is in
  std::uint16_t m_cell = 0;      // cells laid out before the code
  std::uint16_t m_state = 0;     // item_state bits
  std::int32_t m_xStart = 0;     // dots from the line's left edge (set by the merge)
  std::int32_t m_xEnd = 0;

 protected:
  explicit InlineItem(std::int16_t type) : m_type(type) {}
  bool CommonEqual(const InlineItem& other) const;
};

// A rule under or through characters.
class InlineRuleItem : public InlineItem {
 public:
  InlineRuleItem() : InlineItem(kItemRule) {}
  bool IsEqual(const InlineItem& other) const override;
  std::int32_t m_anchor = 0;     // a: >= 0 middle of a double-byte cell, < 0 its right edge
  std::int32_t m_extent = 0;     // b: full-width characters, < 0 to the left
  std::int32_t m_thickness = 0;  // 0.1 mm
  std::uint32_t m_color = 0;     // rule colour
};

// Shading over characters.
class InlineShadeItem : public InlineItem {
 public:
  InlineShadeItem() : InlineItem(kItemShade) {}
  bool IsEqual(const InlineItem& other) const override;
  std::int32_t m_anchor = 0;
  std::int32_t m_extent = 0;
  std::int32_t m_shade = 0;  // c: shading kind 1..7
};

// A picture placed in the text.
class InlinePictureItem : public InlineItem {
 public:
  InlinePictureItem() : InlineItem(kItemPicture) {}
  bool IsEqual(const InlineItem& other) const override;
  std::string m_name;                  // picture name, GBK
  std::unique_ptr<CObject> m_picture;  // the page window's loaded picture; none until drawn
  std::int32_t m_flag = 0;
  std::array<std::int32_t, 4> m_numbers{};  // the fourth already multiplied by 8
};

// A picture filling characters.
class InlinePictureFillItem : public InlineItem {
 public:
  InlinePictureFillItem() : InlineItem(kItemPictureFill) {}
  bool IsEqual(const InlineItem& other) const override;
  std::int32_t m_anchor = 0;
  std::int32_t m_extent = 0;
  std::int32_t m_placement = 0;  // c: 0..12
  std::string m_name;
  std::unique_ptr<CObject> m_picture;
  std::int32_t m_flag = 0;
};

// A colour gradient over characters.
class InlineGradientItem : public InlineItem {
 public:
  InlineGradientItem() : InlineItem(kItemGradient) {}
  bool IsEqual(const InlineItem& other) const override;
  std::int32_t m_anchor = 0;
  std::int32_t m_extent = 0;
  std::int32_t m_gradientKind = 0;
  std::int32_t m_colorCount = 0;
  std::array<std::uint32_t, kMaxGradientColors> m_colors{};
};

// A line over characters.
class InlineLineItem : public InlineItem {
 public:
  InlineLineItem() : InlineItem(kItemLine) {}
  bool IsEqual(const InlineItem& other) const override;
  std::int32_t m_anchor = 0;
  std::int32_t m_extent = 0;
  std::int32_t m_style = 0;      // c: 1..5
  std::int32_t m_thickness = 0;  // 0.1 mm
  std::uint32_t m_color = 0;
};

// A rectangle around characters.
class InlineRectItem : public InlineItem {
 public:
  InlineRectItem() : InlineItem(kItemRect) {}
  bool IsEqual(const InlineItem& other) const override;
  std::int32_t m_anchor = 0;
  std::int32_t m_extent = 0;
  std::int32_t m_kind = 0;  // c: 0 or 1
  std::uint32_t m_color = kNoColor;
};

// A rounded rectangle filled with a gradient.
class InlineGradientRectItem : public InlineItem {
 public:
  InlineGradientRectItem() : InlineItem(kItemGradientRect) {}
  bool IsEqual(const InlineItem& other) const override;
  std::int32_t m_anchor = 0;
  std::int32_t m_extent = 0;
  std::int32_t m_c = 0;  // 1..100
  std::int32_t m_d = 0;
  std::int32_t m_colorCount = 0;
  std::array<std::uint32_t, kMaxGradientColors> m_colors{};
};

// A text link.
class LinkItem : public InlineItem {
 public:
  LinkItem() : InlineItem(kItemLink) {}
  bool IsEqual(const InlineItem& other) const override;
  std::int32_t m_linkNumber = -1;
  std::string m_linkName;
};

// Where the code of a new item stands in its line.
struct InlineItemPlace {
  std::int32_t line = kNoLine;
  std::int32_t position = 0;  // text bytes in cells laid out before the code
  std::uint16_t column = 0;   // line position of the code (first text byte = 1)
  std::uint16_t cell = 0;     // cells laid out before the code
};

// The item of `type` (1..9) made from the argument text of its code: the
// plain ASCII text between the code's opening and its closing parenthesis
// (masked characters already unmasked). `attrs` gives the height and rule
// colour in force (types 1 and 6). None when the arguments are not accepted:
// then no item is made and the line is measured as usual.
std::unique_ptr<InlineItem> CreateInlineItem(int type, std::string_view args, const InlineItemPlace& place,
                                             const CharAttributes& attrs);
// The type of the "^#NAME(" code name (PF, CC, LN, RT, CRT, JP, any case), 0
// for another name.
int InlineItemTypeOfName(std::string_view name);

// A singly linked list of items that owns them; it starts with a head item
// of no type (line 0x7FFFFFFF).
class InlineItemList {
 public:
  InlineItemList();
  ~InlineItemList();
  InlineItemList(const InlineItemList&) = delete;
  InlineItemList& operator=(const InlineItemList&) = delete;

  InlineItem& Head() { return *head_; }
  const InlineItem& Head() const { return *head_; }
  InlineItem* First() const { return head_->m_next; }
  // Takes the item and links it behind the last one.
  InlineItem& Append(std::unique_ptr<InlineItem> item);
  // Takes the item and links it behind `after` (an item of this list). An
  // empty pointer adds nothing and gives `after`.
  InlineItem& InsertAfter(InlineItem& after, std::unique_ptr<InlineItem> item);
  // Deletes every item whose state has kGone; returns how many.
  int RemoveGone();
  // Deletes the items for which pred(item) is true; returns how many.
  template <typename Pred>
  int RemoveIf(Pred pred) {
    int removed = 0;
    for (InlineItem* prev = head_.get(); prev->m_next;) {
      InlineItem* item = prev->m_next;
      if (pred(*item)) {
        prev->m_next = item->m_next;
        delete item;
        ++removed;
      } else {
        prev = item;
      }
    }
    if (removed) InvalidateIndex();
    return removed;
  }
  void Clear();
  int Count() const;

  // The items of one line, in list order, from an index the list keeps so
  // that a line's items are found without walking the whole list. Code that
  // changes an item's line or links items by hand calls InvalidateIndex
  // afterwards (ShiftLines does it itself).
  const std::vector<InlineItem*>& ItemsOfLine(std::int32_t line);
  // Moves the items of lines `from` and later by `delta` lines.
  void ShiftLines(std::int32_t from, std::int32_t delta);
  void InvalidateIndex() {
    indexValid_ = false;
    tail_ = nullptr;
  }

 private:
  std::unique_ptr<InlineItem> head_;
  std::unordered_map<std::int32_t, std::vector<InlineItem*>> byLine_;
  bool indexValid_ = false;
  InlineItem* tail_ = nullptr;  // the last item when known
};

// ---------------------------------------------------------------------------
// PageMark: running page values

enum PageValueType : std::uint32_t {
  kPageHeaderLeft = 1,    // after "^@%<"
  kPageHeaderRight = 2,   // after "^@%>"
  kPageFooterLeft = 3,    // after "^@$<"
  kPageFooterRight = 4,   // after "^@$>"
  kPageNumberBefore = 5,  // after "^@<"
  kPageNumberAfter = 6,   // after "^@>"
  kPageNumberStyle = 7,   // the character after "^@P" minus '0'
};
inline constexpr int kPageValueCount = 7;

struct PageMark {
  std::uint32_t m_type = 0;
  std::uint32_t m_value = 0;  // types 1..6: the line position where the text starts; 0 not set
  std::int32_t m_line = kNoLine;
  PageMark* m_next = nullptr;  // owned by the list the node is in
};

// A "^@" marker that sets running page values. Its characters may be plain
// or masked ASCII.
struct PageMarker {
  std::uint32_t type = 0;        // 1..7
  std::uint32_t secondType = 0;  // the other value set to the same text ("^@%", "^@$"), or 0
  std::size_t textStart = 0;     // types 1..6: where the value's text starts (runs to the line end)
  std::uint32_t number = 0;      // type 7: the character after "P" minus '0'
};
// The marker at `position` of `text` (its "^"): "^@%<" 1, "^@%>" 2, "^@%"
// with anything else 1 and 2; "^@$<" 3, "^@$>" 4, "^@$" with anything else
// 3 and 4; "^@<" 5, "^@>" 6; "^@P" or "^@p" and a character 7. None for
// anything else (other "^@" markers included).
std::optional<PageMarker> ReadPageMarker(std::string_view text, std::size_t position);

// The list of running page values: a head node holding no value, nodes
// appended behind the last.
class PageMarkList {
 public:
  PageMarkList();
  ~PageMarkList();
  PageMarkList(const PageMarkList&) = delete;
  PageMarkList& operator=(const PageMarkList&) = delete;

  PageMark& Head() { return *head_; }
  PageMark* First() const { return head_->m_next; }
  PageMark& Append(std::uint32_t type, std::uint32_t value, std::int32_t line);
  // Deletes the nodes of lines first..last (inclusive); returns how many.
  int RemoveLines(std::int32_t first, std::int32_t last);
  void Clear();
  int Count() const;

 private:
  std::unique_ptr<PageMark> head_;
};

// ---------------------------------------------------------------------------
// PageStartState

// The attribute state in force at a page's first line, read as a
// std::optional of it. Pages that start in the same state share one copy of
// it (a long document's pages mostly do): Assign takes the copy another
// page holds when the states are equal. A copy is freed with the last page
// that holds it.
class PageStartState {
 public:
  PageStartState() = default;
  ~PageStartState() { Drop(); }
  PageStartState(const PageStartState& other) : shared_(other.shared_) { Hold(); }
  PageStartState& operator=(const PageStartState& other);
  // A copy of the state of its own.
  PageStartState& operator=(const CarriedAttrState& state);
  // The state, shared with `like` when that holds the same one.
  void Assign(const CarriedAttrState& state, const PageStartState& like);
  // The state of all bytes 0, as a fresh std::optional's emplace() makes.
  void emplace() { *this = CarriedAttrState{}; }
  void reset() { Drop(); }
  bool has_value() const { return shared_ != nullptr; }
  explicit operator bool() const { return has_value(); }
  const CarriedAttrState& operator*() const { return shared_->state; }
  const CarriedAttrState* operator->() const { return &shared_->state; }
  // Whether both hold one copy.
  bool SharesWith(const PageStartState& other) const { return shared_ && shared_ == other.shared_; }

 private:
  struct Shared {
    CarriedAttrState state;
    std::atomic<std::uint32_t> users;
  };
  void Hold() {
    if (shared_) shared_->users.fetch_add(1, std::memory_order_relaxed);
  }
  void Drop();
  Shared* shared_ = nullptr;
};

// ---------------------------------------------------------------------------
// PageRecord

// The value that stands for the built-in texts of values 5 and 6 ("· " and
// " ·" around page numbers).
inline constexpr std::uint32_t kBuiltInPageText = 0xFFFFFFFF;
// The built-in text of value 5 or 6 (GBK), empty for another type.
std::string_view BuiltInPageValueText(int type);

// A document of a million lines has tens of thousands of pages: their
// records are made side by side in blocks of their own (large pages once
// there are many of them) instead of one heap block each, whose small
// pages each cost a fault the first time they are touched.
struct PageRecord {
  PageRecord() { ResetPageValues(); }
  // All values 0 and their lines none, except 5 and 6: the built-in texts.
  void ResetPageValues();
  // Takes a value of type 1..7 with the line that set it; false otherwise.
  bool SetPageValue(std::uint32_t type, std::uint32_t value, std::int32_t line);

  static void* operator new(std::size_t size);
  static void operator delete(void* record, std::size_t size) noexcept;

  std::array<std::uint32_t, kPageValueCount> m_pageValues{};  // index type - 1
  // The line each value came from (texts of values 1..6 are positions in it);
  // -1 for the reset values.
  std::array<std::int32_t, kPageValueCount> m_pageValueLines{};
  PageStartState m_startState;  // state at the first line; none at construction
  std::int32_t m_firstLine = 0;
  std::int32_t m_lastLine = kNoLine;  // open page
  std::int32_t m_deltaStart = 0;      // of its lines' deltas in the attribute blob
  std::int32_t m_deltaEnd = 0;
};

// ---------------------------------------------------------------------------
// LineDescriptor

enum LineAlignment : std::uint32_t { kAlignNormal = 0, kAlignCentre = 1, kAlignRight = 2 };

struct LineDescriptor {
  LineDescriptor() = default;
  EngineDocument* m_document = nullptr;  // none: a text outside a document
  std::int32_t m_line = kNoLine;
  PageMarkList* m_pageMarks = nullptr;       // none: page values are not collected
  InlineItemList* m_inlineItems = nullptr;   // none: no items are created
  std::uint32_t m_alignment = kAlignNormal;  // read as its low byte
  std::int32_t m_textWidth = 0;              // the full text-area width
  std::int32_t m_lineWidth = 0;              // 0 or less: the text width
  CarriedAttrState* m_attrState = nullptr;   // state at the start; the state at the end is written back
  std::int32_t m_paragraphStart = 0;
  std::int32_t m_wrapWidth = 0;
  std::string_view m_text;        // the stored line: line-end byte, then the text
  std::int32_t m_widthLimit = 0;  // 0, or the width at which measuring stops
  std::int32_t m_cursorMap = 0;   // not 0: record the attribute-change points only

  std::uint8_t Alignment() const { return static_cast<std::uint8_t>(m_alignment); }
  // The width the line is set to.
  std::int32_t EffectiveLineWidth() const { return m_lineWidth > 0 ? m_lineWidth : m_textWidth; }
};

// ---------------------------------------------------------------------------
// ObjectDrawParams: sent with the page-object draw message.

inline constexpr int kObjMsgDraw = 128;

struct ObjectDrawParams {
  ObjectDrawParams() = default;
  ObjectDrawParams(void* window, platform::DeviceContext* dc, const platform::Rect& rect)
      : m_window(window), m_dc(dc), m_rect(rect) {}
  void* m_window = nullptr;  // the page window; none when the line engine draws
  platform::DeviceContext* m_dc = nullptr;
  platform::Rect m_rect{};  // the object
  std::int32_t m_zoomX = 0;
  std::int32_t m_zoomY = 0;
  platform::Rect m_clip{};
  std::uint32_t m_paperColor = 0;
};

}  // namespace textcore
