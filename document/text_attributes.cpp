// The attributes in force at a place of the text: rebuilt from the start
// state of the place's page, the attribute records of the lines before it and
// the column changes the line engine finds in its line. Nothing of it is
// stored; every query measures again.
#include <algorithm>

#include "document/block_clipboard.h"
#include "document/efad_doc.h"
#include "platform/byte_order.h"
#include "textcore/codes.h"
#include "textcore/data_manager.h"
#include "textcore/units.h"

namespace document {

namespace {

// The bits of a cell's effect set that are effects (the rest classify it).
constexpr textcore::EffectFlags kEffectBits = (1u << 28) - 1;

// The state the text starts with: the carried defaults at the document's
// default size.
textcore::CarriedAttrState DefaultState(const CEFADDoc& doc) {
  textcore::CarriedAttrState state{};
  textcore::CharAttributes::InitCarried(state);
  doc.SetDefaultCharSizeInState(state);
  return state;
}

// A column outside the text, -1 included, answers false, so callers need no range check of their
// own. The column must be where a character begins: a second byte can be 0x80 or more as well.
bool IsLead(std::string_view text, int column) {
  return column >= 0 && static_cast<std::size_t>(column) < text.size() &&
         static_cast<unsigned char>(text[static_cast<std::size_t>(column)]) >= 0x80;
}

// The one cached state of GetFitLengthCached and the line it belongs to.
struct FitCache {
  bool made = false;
  int line = -1;  // -1: none
  // The attributes at the start of `line`, before anything in that line changes them.
  textcore::CarriedAttrState state{};
};
// One cache serves all documents, and nothing in it tells which one filled it. Calling
// GetFitLengthCached with line -1 makes it forget its line.
FitCache& TheFitCache() {
  static FitCache cache;
  return cache;
}

}  // namespace

// Lays out `stored` as if it were a paragraph of its own and leaves the cells, column changes and
// measured length in the renderer for the caller to read. The renderer gets a pointer to `state`,
// not a copy, so a caller that still needs the start state passes a copy, as GetLineAttributes
// does.
bool CEFADDoc::MeasureLineAlone(textcore::LineRenderer& renderer, int line, std::string_view stored,
                                textcore::CarriedAttrState& state, int width, int widthLimit) {
  if (width < 0) width = textcore::TenthMmToDots(GetTextAreaSize().cx);
  textcore::LineDescriptor d;
  d.m_document = this;
  d.m_line = line;
  d.m_textWidth = width;
  d.m_lineWidth = width;
  d.m_attrState = &state;
  d.m_paragraphStart = 1;
  d.m_wrapWidth = 0;
  d.m_text = stored;
  d.m_widthLimit = widthLimit;
  renderer.SetLine(d, 1);
  return true;
}

// Rebuilds the state at the line's start from its page, and for a position above 0 adds the
// changes inside the line before that position. A line past the end gives the state after the last
// line. It returns 0 when the state can't be found.
int CEFADDoc::GetLineAttributes(int line, int position, textcore::CarriedAttrState& state) {
  const int last = m_lines.GetUpperBound();
  if (last < 0 || line < 0) return 0;
  const bool pastEnd = line > last;
  if (pastEnd) {
    line = last;
    position = 0;
  }
  LayOutTo(line, 1);
  // The layout did not reach the line (another layout runs): its state is
  // not known.
  if (m_pages.empty() || (pastEnd ? line : line - 1) > GetLastLaidOutLine()) return 0;
  // The page of the line; when the layout could not reach it (another
  // layout runs), the last page with the lines laid out so far.
  auto after = std::upper_bound(m_pages.begin(), m_pages.end(), line,
                                [](int l, const auto& page) { return l < page->m_firstLine; });
  const textcore::PageRecord& record = after == m_pages.begin() ? *m_pages.front() : **(after - 1);
  const int through = pastEnd ? line : line - 1;
  state = record.m_startState ? *record.m_startState : DefaultState(*this);
  std::size_t cursor = static_cast<std::size_t>(std::max(0, record.m_deltaStart));
  for (int j = record.m_firstLine; j <= through; ++j) ApplyAttributeDeltas(state, cursor);
  if (position <= 0 || pastEnd) return 1;

  textcore::LineRenderer* renderer = MeasuringEngine();
  if (!renderer) return 0;
  textcore::CarriedAttrState measured = state;
  MeasureLineAlone(*renderer, line, m_lines.GetAt(line), measured);
  textcore::CharAttributes attrs;
  SetDefaultCharSize(attrs);
  attrs.m_topAlign = 0;
  attrs.m_script = 0;
  attrs.m_raise = 0;
  attrs.LoadCarried(state);
  ApplyColumnAttributeChanges(renderer->ColumnChanges(), position, attrs);
  state = attrs.Carried();
  return 1;
}

// The changes must be in column order, because the loop ends at the first one that lies too far.
// Position 5 takes the changes at columns 0 to 3 and stops at column 4.
void CEFADDoc::ApplyColumnAttributeChanges(std::span<const textcore::ColumnAttributeChange> changes, int position,
                                           textcore::CharAttributes& attrs) {
  // The engine counts a change's column from the first text byte; the
  // position counts the line-end byte too.
  for (const textcore::ColumnAttributeChange& change : changes) {
    if (change.m_column + 1 >= position) break;
    if (change.m_size == 1 || change.m_size == 2 || change.m_size == 4) change.ApplyTo(attrs);
  }
}

// Side -1 asks for the attributes just after the nearest character before `column`, side 1 for
// those of the first character at or after it. When it fails, `effects` and some of `attrs` may
// already be overwritten, while `appliedColumn` and `rangeParams` are untouched.
int CEFADDoc::GetAttributesAt(int line, int column, int side, textcore::EffectFlags& effects,
                              textcore::CharAttributes& attrs, int& appliedColumn,
                              std::vector<std::uint8_t>* rangeParams) {
  if (line < 0 || line > m_lines.GetUpperBound() || column < 0) return 0;
  if (side != -1 && side != 1) return 0;
  attrs.m_topAlign = 0;
  attrs.m_script = 0;
  attrs.m_raise = 0;
  effects = 0;
  textcore::CarriedAttrState state{};
  if (!GetLineAttributes(line, 0, state)) return 0;
  attrs.LoadCarried(state);
  textcore::LineRenderer* renderer = MeasuringEngine();
  if (!renderer) return 0;
  const std::string_view stored = m_lines.GetAt(line);
  MeasureLineAlone(*renderer, line, stored, state);
  const std::span<const textcore::LineCell> cells = renderer->Cells();
  std::string_view text = renderer->Text();

  // The text column where the state applies.
  int at = 0;
  if (side == -1) {
    auto it = std::find_if(cells.rbegin(), cells.rend(), [column](const auto& c) { return c.column < column; });
    if (it != cells.rend()) {
      // With a two-byte character at column 1 and `column` 3, `at` becomes 3: changes up to the
      // character's end count, but a code standing right behind it does not.
      at = it->column + (IsLead(text, it->column) ? 2 : 1);
      effects = it->effects & kEffectBits;
    }
  } else {
    auto it = std::find_if(cells.begin(), cells.end(), [column](const auto& c) { return c.column >= column; });
    if (it != cells.end()) {
      // Codes between `column` and the cell found are counted: with a two-byte code at column 4
      // and the next cell at 6, `at` is 6 and the code is in force.
      at = it->column;
      effects = it->effects & kEffectBits;
    } else {
      // `stored` includes the line-end byte, so its size less one is the column after the last
      // text byte, and the changes of the whole line apply.
      at = static_cast<int>(stored.size()) - 1;
    }
  }
  ApplyColumnAttributeChanges(renderer->ColumnChanges(), at + 1, attrs);
  appliedColumn = at;
  if (rangeParams) {
    rangeParams->clear();
    const std::span<const std::uint8_t> block = renderer->RangeParams();
    std::size_t end = 0;
    // The result is the leading part of the block, cut at a record boundary. This relies on the
    // records being ordered by column. Reading also ends at a record that can't be read.
    while (end + sizeof(textcore::RangeParamHead) <= block.size()) {
      const std::optional<textcore::RangeParamRecord> record = textcore::ReadRangeParam(block, end);
      if (!record || record->m_head.m_column >= at + 1) break;
      end += static_cast<std::size_t>(record->m_head.m_length);
    }
    rangeParams->assign(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(end));
  }
  return 1;
}

// ---------------------------------------------------------------------------
// How much of a text fits

int CEFADDoc::FitWidth(const textcore::CarriedAttrState& state, int reserved) const {
  // While a text box with a known width is being edited, that width replaces the width of the
  // page's text area.
  int width = textcore::TenthMmToDots(GetTextAreaSize().cx);
  if (m_editedTextBox && editedTextBoxWidth_ > 0) width = textcore::TenthMmToDots(editedTextBoxWidth_);
  if (reserved > 0) {
    textcore::CharAttributes attrs;
    attrs.LoadCarried(state);
    // A reserved place is half a character width plus the spacing: width 40, spacing 2 and 3
    // places take 3 * 22 = 66 dots. Strongly negative spacing counts as 0, or reserving places
    // would widen the line.
    const int cell = std::max(0, attrs.m_width / 2 + attrs.m_charSpacing);
    width -= reserved * cell;
  }
  return width > 0 ? width : 0;
}

int CEFADDoc::GetFitLength(int line, std::string_view text, int reserved) {
  if (line < 0) return -1;
  // The size is one past the last line, so text meant to follow the document is measured with the
  // state after its last line.
  line = std::min(line, m_lines.GetSize());
  RelayoutPageView(0);
  textcore::CarriedAttrState state = DefaultState(*this);
  if (!GetLineAttributes(line, 0, state)) return -1;
  // Justification is turned off in this local state only; the document's own setting stays.
  state[textcore::attr_offset::kJustify] = 0;
  const int width = FitWidth(state, reserved);
  if (width <= 0) return -1;
  textcore::LineRenderer* renderer = MeasuringEngine();
  if (!renderer) return -1;
  MeasureLineAlone(*renderer, line, text, state, width, width);
  return renderer->MeasuredLength();
}

// Serves a run of queries with rising line numbers, carrying the state forward from the cached
// line instead of rebuilding it each time. The cache never steps back: for a line before the
// cached one it uses the state as it stands, so reset with -1 first.
int CEFADDoc::GetFitLengthCached(int line, std::optional<std::string_view> text, int reserved) {
  FitCache& cache = TheFitCache();
  if (line == -1) {
    cache.line = -1;
    return -1;
  }
  if (line < 0) return -1;
  if (!cache.made) {
    cache.state = DefaultState(*this);
    cache.made = true;
  }
  cache.state[textcore::attr_offset::kJustify] = 0;
  textcore::LineRenderer* renderer = MeasuringEngine();
  if (!renderer) return -1;
  if (cache.line < line) {
    if (cache.line < 0) {
      if (!GetLineAttributes(line, 0, cache.state)) {
        cache.line = -1;
        return -1;
      }
    } else {
      for (int j = cache.line; j < line && j <= m_lines.GetUpperBound(); ++j) {
        MeasureLineAlone(*renderer, j, m_lines.GetAt(j), cache.state);
        renderer->CarryAttrState();
      }
    }
    cache.line = line;
    // Cleared again because rebuilding or carrying the state may have brought the justify setting
    // back.
    cache.state[textcore::attr_offset::kJustify] = 0;
  }
  const int width = FitWidth(cache.state, reserved);
  // A call without text only brings the cache up to `line`, so -1 is not always a failure.
  if (width <= 0 || !text) return -1;
  // Measuring works on a copy, so the trial text can't alter the cached state.
  textcore::CarriedAttrState state = cache.state;
  MeasureLineAlone(*renderer, line, *text, state, width, width);
  return renderer->MeasuredLength();
}

// ---------------------------------------------------------------------------
// Copying attributes and giving a range a Western font

BlockClipboard& TheBlockClipboard() {
  static BlockClipboard clipboard;
  return clipboard;
}

void CEFADDoc::ClearBlockClipboard() { TheBlockClipboard().Clear(); }

void CEFADDoc::CopyTextAttributes(int line, int column) {
  textcore::CharAttributes attrs;
  SetDefaultCharSize(attrs);
  textcore::EffectFlags effects = 0;
  int at = 0;
  std::vector<std::uint8_t> ranges;
  // Leaving here, before the clipboard is cleared, keeps its old contents when there is nothing to
  // copy.
  if (!GetAttributesAt(line, column, 1, effects, attrs, at, &ranges)) return;
  // The attribute block: its byte count, the record, the effects and the
  // open range codes.
  std::vector<std::uint8_t> block(4 + textcore::kCharAttributesSize + 4 + ranges.size());
  // The count leaves out its own 4 bytes: with 10 bytes of range codes it is kCharAttributesSize +
  // 14.
  platform::StoreLe32(block.data(), static_cast<std::uint32_t>(block.size() - 4));
  const auto record = attrs.ToBytes();
  std::copy(record.begin(), record.end(), block.begin() + 4);
  platform::StoreLe32(block.data() + 4 + textcore::kCharAttributesSize, effects);
  std::copy(ranges.begin(), ranges.end(), block.begin() + 8 + textcore::kCharAttributesSize);
  ClearBlockClipboard();
  BlockClipboard& clipboard = TheBlockClipboard();
  clipboard.m_blockType = BlockClipboard::kAttributeBlock;
  clipboard.m_objectData = std::move(block);
  clipboard.m_lines.push_back(std::string(1, textcore::LineStore::kHardReturn));
  PutClipboardMark(kMarkBlockData);
}

int CEFADDoc::SetWesternFontRange(int line, int& cursorColumn, int from, int to, int slot) {
  if (line < 0 || line > m_lines.GetUpperBound()) return 0;
  textcore::CarriedAttrState start{};
  if (!GetLineAttributes(line, 0, start)) return 0;
  textcore::LineRenderer* renderer = MeasuringEngine();
  if (!renderer) return 0;
  textcore::CarriedAttrState measured = start;
  MeasureLineAlone(*renderer, line, m_lines.GetAt(line), measured);
  const std::span<const textcore::LineCell> cells = renderer->Cells();
  if (cells.empty()) return 0;
  const std::string_view text = m_lines.Text(line);
  const int n = static_cast<int>(text.size());
  if (n < from + 1 || to < 1) return 0;

  // s and e are line positions (text column + 1).
  int s = 1;
  // The range begins right behind the last cell before `from`, so codes standing in between belong
  // to it. With 'A' at 0, a font code at 1 and 'B' at 3, `from` 3 gives s = 2, and the old code is
  // removed below.
  for (const textcore::LineCell& cell : cells)
    if (cell.column < from) s = cell.column + 1 + (IsLead(text, cell.column) ? 2 : 1);
  int e = n + 1;
  for (const textcore::LineCell& cell : cells) {
    if (cell.column >= to) {
      e = cell.column + 1;
      break;
    }
  }
  if (s >= e || s <= 0 || s > n || e < 2 || e > n + 1) return 0;

  auto fontAt = [&](int position) {
    textcore::CharAttributes attrs;
    attrs.LoadCarried(start);
    ApplyColumnAttributeChanges(renderer->ColumnChanges(), position, attrs);
    return static_cast<int>(attrs.m_westernFont);
  };
  // Both fonts are looked up before any insertion, because the renderer's column changes describe
  // the line as it was measured.
  const int fontAtStart = fontAt(s);
  const int fontAtEnd = fontAt(e);
  auto fontCode = [](int fontSlot) {
    const std::uint16_t code = textcore::MakeControlCode(0x96, static_cast<unsigned char>(fontSlot + 128));
    return std::string{static_cast<char>(code & 0xFF), static_cast<char>(code >> 8)};
  };
  if (fontAtStart != slot) {
    InsertText(line, s - 1, fontCode(slot));
    if (cursorColumn >= s - 1) cursorColumn += 2;
    // Moving `s` past the new code keeps the loop below from deleting it.
    s += 2;
    e += 2;
  }
  // The text after the range gets back the font it had. This code goes in at `e`, which stays put,
  // so the loop stops before it.
  if (fontAtEnd != slot) {
    InsertText(line, e - 1, fontCode(fontAtEnd));
    if (cursorColumn >= e - 1) cursorColumn += 2;
  }
  // Western-font codes inside the range go: the range has one font now.
  for (int p = s; p < e;) {
    // The text is fetched again on each turn because a deletion changes the line.
    const std::string_view now = m_lines.Text(line);
    if (p - 1 >= static_cast<int>(now.size())) break;
    const auto b0 = static_cast<unsigned char>(now[static_cast<std::size_t>(p - 1)]);
    if (b0 < 0x80) {
      ++p;
      continue;
    }
    const auto b1 = p < static_cast<int>(now.size()) ? static_cast<unsigned char>(now[static_cast<std::size_t>(p)]) : 0;
    if (b1 == 0x96 - 0x60) {
      // `p` stays where it is, since the following bytes move into the gap; stepping on would miss
      // a second code directly behind the first.
      DeleteText(line, p - 1, 2);
      if (cursorColumn > p - 1) cursorColumn -= 2;
      e -= 2;
      continue;
    }
    p += 2;
  }
  return 1;
}

}  // namespace document
