// Layout and pagination of a document: lines are measured one after another
// with the line engine from the first line without layout data, and pages are
// closed as lines stop fitting or at "^^". The per-line arrays, the attribute
// blob and the page records form a prefix of the text that only grows here;
// RelayoutChangedLines drops (or patches) it after an edit.
#include <algorithm>
#include <climits>
#include <cstring>
#include <string_view>

#include "document/app_services.h"
#include "document/efad_doc.h"
#include "document/print/page_output.h"
#include "platform/byte_order.h"
#include "platform/cp936.h"
#include "platform/screen_context.h"
#include "textcore/data_manager.h"
#include "textcore/line_store.h"
#include "textcore/units.h"

namespace document {

namespace {

constexpr std::int32_t kOpenPage = textcore::kNoLine;
// Blob growth kept in reserve, so that appending line after line does not
// copy the blob every time; a long document's blob keeps a share of its
// size in reserve instead, so that it is copied a bounded number of times
// per byte however long the document.
constexpr std::uint16_t kAttrBlobReserve = 0xFFF0;
// The lines a layout lays out before it gives the attribute blob room for
// the rest at their rate.
constexpr int kLinesBeforeBlobRoom = 4096;
// A change in place of at most this many lines more than the first is
// measured again before the layout is dropped.
constexpr int kInPlaceLines = 30;

// Holds the program-wide layout flag for the life of one layout.
class LayoutBusyScope {
 public:
  LayoutBusyScope() { theLayoutBusy = true; }
  ~LayoutBusyScope() { theLayoutBusy = false; }
  LayoutBusyScope(const LayoutBusyScope&) = delete;
  LayoutBusyScope& operator=(const LayoutBusyScope&) = delete;
};

// The status-bar progress of a layout, ended however the layout returns.
class LayoutProgress {
 public:
  explicit LayoutProgress(bool shown) : shown_(shown) {
    if (shown_) CurrentShell().BeginProgress(platform::G("正在更新相关数据,请稍候..."), 1000, 1);
  }
  ~LayoutProgress() { End(); }
  LayoutProgress(const LayoutProgress&) = delete;
  LayoutProgress& operator=(const LayoutProgress&) = delete;
  void Set(int percent) {
    if (shown_) CurrentShell().SetProgress(percent);
  }
  void End() {
    if (shown_) CurrentShell().EndProgress();
    shown_ = false;
  }

 private:
  bool shown_;
};

bool LowNibbleIs(char lineEnd, int value) { return (static_cast<unsigned char>(lineEnd) & 0x0F) == value; }

// Whether line `line` of `lines`, whose stored bytes are `stored`, starts a
// paragraph: a soft return ends it, it holds more than blanks and the line
// before it (if any) ended with a hard return.
bool StartsParagraph(const textcore::LineStore& lines, int line, std::string_view stored) {
  if (stored.empty() || !LowNibbleIs(stored[0], 0x0D)) return false;
  const std::string_view text = stored.substr(1);
  const bool something = std::any_of(text.begin(), text.end(), [](char c) { return c != 0x20 && c != 0x7F; });
  if (!something) return false;
  return line == 0 || LowNibbleIs(lines.LineEnd(line - 1), 0x0A);
}

// The most dots whose length in 0.1 mm is at most `tenthMm` (LLONG_MIN when
// none is): since the conversion never falls as its argument grows,
// DotsToTenthMm(d) > tenthMm holds exactly when d is beyond it, and a line
// need not convert its position.
long long MostDotsWithin(int tenthMm) {
  long long low = INT_MIN;
  long long high = INT_MAX;
  if (textcore::DotsToTenthMm(static_cast<int>(low)) > tenthMm) return LLONG_MIN;
  while (low < high) {
    const long long middle = low + (high - low + 1) / 2;
    if (textcore::DotsToTenthMm(static_cast<int>(middle)) <= tenthMm) {
      low = middle;
    } else {
      high = middle - 1;
    }
  }
  return low;
}

}  // namespace

textcore::LineRenderer* CEFADDoc::MeasuringEngine() {
  if (!measuring_) {
    auto dc = platform::CreateScreenContext();
    if (!dc) return nullptr;
    textcore::SetTenthMmMapping(*dc);
    measuring_ = std::make_unique<MeasuringDevice>();
    measuring_->renderer = std::make_unique<textcore::LineRenderer>(*dc, *dc);
    measuring_->dc = std::move(dc);
  }
  return measuring_->renderer.get();
}

// ---------------------------------------------------------------------------
// Line tests

int CEFADDoc::IsParagraphStart(int line) const {
  if (line < 0 || line >= m_lines.GetSize()) return 0;
  return StartsParagraph(m_lines, line, m_lines.GetAt(line)) ? 1 : 0;
}

int CEFADDoc::IsLaidOutParagraphStart(int line) const {
  if (line < 0 || line > GetLastLaidOutLine()) return 0;
  return (m_lineFlags[line] & kLineParagraphStart) ? 1 : 0;
}

int CEFADDoc::WrapWidthAfter(int line) const {
  const int last = std::min(line, GetLastLaidOutLine());
  if (last < 0) return 0;
  auto searchDown = [this](int from, int to, int none) {
    for (int j = from; j > to; --j)
      if (m_lineFlags[j] & kLineParagraphStart) return j;
    return none;
  };
  int start = -1;
  if (paragraphMemoLine_ >= 0 && last >= paragraphMemoLine_) {
    // Only the lines after the remembered one need a look.
    start = searchDown(last, paragraphMemoLine_, paragraphMemoStart_);
    paragraphMemoLine_ = last;
    paragraphMemoStart_ = start;
  } else if (paragraphMemoLine_ >= 0 && last >= paragraphMemoStart_) {
    // No paragraph starts between the remembered start and line.
    start = paragraphMemoStart_;
  } else {
    start = searchDown(last, -1, -1);
    paragraphMemoLine_ = last;
    paragraphMemoStart_ = start;
  }
  return start >= 0 ? static_cast<std::int32_t>(m_lineWidths[start]) : 0;
}

void CEFADDoc::ForgetParagraphStartsFrom(int line) {
  if (paragraphMemoLine_ < line) return;
  if (paragraphMemoStart_ < line && line > 0) {
    paragraphMemoLine_ = line - 1;
  } else {
    paragraphMemoLine_ = -1;
    paragraphMemoStart_ = -1;
  }
}

// ---------------------------------------------------------------------------
// Page records

void CEFADDoc::ApplyAttributeDeltas(textcore::CarriedAttrState& state, std::size_t& cursor) const {
  ApplyAttributeDeltaRecords(textcore::theDataManager.GetBytes(m_attrBlob), state, cursor);
}

void CEFADDoc::AppendPage(int firstLine, const textcore::CarriedAttrState* state) {
  auto page = std::make_unique<textcore::PageRecord>();
  textcore::CarriedAttrState start{};
  if (state) {
    start = *state;
  } else {
    textcore::CharAttributes::InitCarried(start);
    SetDefaultCharSizeInState(start);
  }
  // A page that starts as the one before shares its copy of the state.
  if (m_pages.empty()) page->m_startState = start;
  else page->m_startState.Assign(start, m_pages.back()->m_startState);
  page->m_firstLine = firstLine;
  page->m_lastLine = kOpenPage;
  page->m_deltaStart = m_pages.empty() ? 0 : m_pages.back()->m_deltaEnd;
  page->m_deltaEnd = textcore::theDataManager.GetSize(m_attrBlob);
  m_pages.push_back(std::move(page));
  if (state) InvalidateLastPageView();
}

void CEFADDoc::UpdatePageValues(int page) {
  if (page < 0 || page >= GetPageCount()) return;
  textcore::PageRecord& record = *m_pages[static_cast<std::size_t>(page)];
  record.ResetPageValues();
  const int end = GetPageLastLine(page);
  std::array<std::int32_t, textcore::kPageValueCount> taken;
  taken.fill(-1);
  for (const textcore::PageMark* mark = m_lineMarks.First(); mark; mark = mark->m_next) {
    if (mark->m_line == textcore::kNoLine || mark->m_line > end) continue;
    if (mark->m_type < 1 || mark->m_type > textcore::kPageValueCount) continue;
    std::int32_t& line = taken[mark->m_type - 1];
    if (mark->m_line > line) {
      line = mark->m_line;
      record.SetPageValue(mark->m_type, mark->m_value, mark->m_line);
    }
  }
}

int CEFADDoc::GetPageLastLine(int page) const {
  if (page < 0 || page >= GetPageCount()) return -1;
  return std::min<int>(m_pages[static_cast<std::size_t>(page)]->m_lastLine, GetLastLaidOutLine());
}

int CEFADDoc::GetPageLastVisibleLine(int page) const {
  if (page < 0 || page >= GetPageCount()) return -1;
  const int first = m_pages[static_cast<std::size_t>(page)]->m_firstLine;
  for (int j = GetPageLastLine(page); j >= first && j >= 0; --j)
    if (m_lineHeights[j] != 0) return j;
  return -1;
}

// Closes the page that ends at `lastLine`: the last record when it is open,
// else a new record after it.
void CEFADDoc::ClosePage(int lastLine, const textcore::CarriedAttrState& pageStart) {
  textcore::PageRecord* last = m_pages.back().get();
  if (last->m_lastLine != kOpenPage) {
    AppendPage(last->m_lastLine + 1, &pageStart);
    last = m_pages.back().get();
  } else {
    last->m_deltaEnd = textcore::theDataManager.GetSize(m_attrBlob);
  }
  last->m_lastLine = lastLine;
  UpdatePageValues(GetPageCount() - 1);
}

// ---------------------------------------------------------------------------
// The layout engine

void CEFADDoc::LayOutTo(int target, int mode) {
  if (theLayoutBusy) return;
  LayoutBusyScope busy;
  const int last = m_lines.GetUpperBound();
  if (last < 0) return;
  const bool background = target < 0;
  if (background) {
    target = last;
    mode = 0;
  } else if (target > last) {
    target = last;
  }
  if (background && m_busy) return;
  if (m_pages.empty()) AppendPage(0, nullptr);
  const int laidOut = GetLastLaidOutLine();
  if (mode == 1 && GetPageLastLine(GetPageCount() - 1) >= target) return;
  if (mode == 0 && laidOut >= target) return;

  textcore::LineRenderer* renderer = MeasuringEngine();
  if (!renderer) return;
  const platform::Size area = GetTextAreaSize();
  const int textWidth = textcore::TenthMmToDots(area.cx);
  const int textHeight = area.cy;
  const long long pageDots = MostDotsWithin(textHeight);

  textcore::CarriedAttrState current{};
  textcore::CharAttributes::InitCarried(current);
  SetDefaultCharSizeInState(current);
  textcore::CarriedAttrState pageStart = current;
  // The first page starts with the defaults of the size table in force now
  // (a loader may have switched tables after the page was made).
  if (laidOut < 0 && GetPageCount() == 1 && m_pages[0]->m_firstLine == 0) {
    m_pages[0]->m_startState = current;
  }

  // Catch up on the last page: the state after the last laid-out line and
  // the position on the page being filled.
  const textcore::PageRecord& lastPage = *m_pages.back();
  if (lastPage.m_startState) current = *lastPage.m_startState;
  std::size_t cursor = static_cast<std::size_t>(std::max(0, lastPage.m_deltaStart));
  int position = 0;
  for (int j = lastPage.m_firstLine; j <= laidOut; ++j) {
    ApplyAttributeDeltas(current, cursor);
    if (j == lastPage.m_lastLine) {
      position = 0;
      pageStart = current;
    } else {
      textcore::AdvanceLinePosition(position, m_lineHeights[j], static_cast<std::int16_t>(m_lineSpacings[j]));
    }
  }

  if (background && laidOut + 1 < last && platform::IsInputPending()) return;

  int wrap = wrapLine_ == laidOut ? wrapWidth_ : WrapWidthAfter(laidOut);
  LayoutProgress progress(!background);
  textcore::theDataManager.SetGrowReserve(m_attrBlob, kAttrBlobReserve);
  textcore::theDataManager.SetProportionalGrowth(m_attrBlob, true);

  textcore::LineDescriptor d;
  d.m_document = this;
  d.m_pageMarks = &m_lineMarks;
  d.m_inlineItems = &m_inlineObjects;
  d.m_textWidth = textWidth;
  d.m_attrState = &current;

  // The wrap width is kept with the line it follows, so that the next call
  // need not look for it.
  auto keepWrap = [&](int line) {
    wrapWidth_ = wrap;
    wrapLine_ = line;
  };

  // Every line of the document gets its entry in the end. Grown a step at
  // a time, the tables of a long document would end up to half as large
  // again as they need.
  m_lineWidths.Reserve(last + 1);
  m_lineMetrics.Reserve(last + 1);

  // The lines' attribute records are gathered here and go into the blob a
  // page at a time: before a page is closed (which notes where the blob
  // ends) and before every return. One layout runs at a time, so one
  // buffer serves them all.
  static std::vector<std::uint8_t> pending;
  pending.clear();
  // The records take a byte a line or more, as many as the lines' codes
  // ask. Once some thousands of lines are laid out, the blob is given room
  // for the lines still to come at the rate of the lines before and a
  // quarter more: a long layout then grows it once or not at all, instead
  // of step by step. The room stays until a layout reaches the last line.
  bool roomGiven = false;
  auto flush = [&] {
    if (pending.empty()) return;
    textcore::theDataManager.Append(m_attrBlob, pending);
    pending.clear();
    if (roomGiven || wrapLine_ - laidOut < kLinesBeforeBlobRoom) return;
    roomGiven = true;
    const long long size = textcore::theDataManager.GetSize(m_attrBlob);
    const long long expected = static_cast<long long>(target - wrapLine_) * size / (wrapLine_ + 1);
    const long long room = std::min<long long>(size + expected + expected / 4, textcore::CStorageAllocer::kMaxBlockSize);
    textcore::theDataManager.SetRoom(m_attrBlob, static_cast<int>(room));
  };

  for (int o = laidOut + 1; o <= last; ++o) {
    m_lines.PassingLine(o);
    // The line's bytes are found once, for the paragraph test and the engine.
    d.m_text = m_lines.GetAt(o);
    const bool paragraph = StartsParagraph(m_lines, o, d.m_text);
    const int wrapBefore = wrap;
    d.m_line = o;
    d.m_paragraphStart = paragraph ? 1 : 0;
    d.m_lineWidth = paragraph ? textWidth : wrap;
    d.m_wrapWidth = paragraph ? wrap : 0;
    renderer->SetLine(d, 1);
    renderer->BuildAttributeDeltas();
    const int height = renderer->LineHeight();
    if (paragraph && height != 0) wrap = renderer->LineWidth();

    if (position != 0 && position + height > pageDots) {
      flush();
      ClosePage(o - 1, pageStart);
      pageStart = current;
      if (!background)
        progress.Set(static_cast<int>(static_cast<long long>(o - laidOut) * 100 / (target - laidOut + 100)));
      if (o > target || background) {
        // Line o is measured again by the next call, with the wrap width
        // in force before it.
        wrap = wrapBefore;
        keepWrap(o - 1);
        return;
      }
      position = 0;
    }

    std::uint8_t flags = 0;
    if (renderer->HasPageBreak()) flags |= kLinePageBreak;
    if (paragraph && height != 0) flags |= kLineParagraphStart;
    if (renderer->HasSingleByte()) flags |= kLineSingleByte;
    if (renderer->HasDoubleByte()) flags |= kLineDoubleByte;
    if (renderer->HasTableLine()) flags |= kLineTableLine;
    const int spacing = height != 0 ? renderer->LineSpacing() : 0;
    m_lineWidths.Add(static_cast<std::uint32_t>(renderer->LineWidth()));
    m_lineMetrics.Add(
        {static_cast<std::uint16_t>(height), static_cast<std::uint16_t>(static_cast<std::int16_t>(spacing)), flags});
    m_laidOutLines = m_lineHeights.GetSize();
    // Most lines change nothing: their record is its end mark alone, one
    // byte, which needs no copy of a run of bytes.
    const std::span<const std::uint8_t> delta = renderer->AttributeDelta();
    if (delta.size() == 1) pending.push_back(delta[0]);
    else pending.insert(pending.end(), delta.begin(), delta.end());
    renderer->CarryAttrState();
    textcore::AdvanceLinePosition(position, height, static_cast<std::int16_t>(spacing));
    keepWrap(o);

    if (flags & kLinePageBreak) {
      flush();
      // A page made here starts in the state its first line met, not in
      // the one its break line leaves for the next page.
      ClosePage(o, pageStart);
      pageStart = current;
      if (o >= target || background) return;
      position = 0;
    }
    if (o < last) {
      if (mode == 0 && o >= target) return flush();
      if (background && platform::IsInputPending()) return flush();
    }
  }
  flush();
  // The whole text is laid out: what the blob holds beyond its size may go
  // again.
  textcore::theDataManager.SetRoom(m_attrBlob, 0);

  progress.End();
  if (m_pages.back()->m_lastLine != kOpenPage) AppendPage(m_pages.back()->m_lastLine + 1, &pageStart);
  m_pages.back()->m_lastLine = last;
  m_pages.back()->m_deltaEnd = textcore::theDataManager.GetSize(m_attrBlob);
  UpdatePageValues(GetPageCount() - 1);
}

void CEFADDoc::LayOutNextPage() {
  if (m_pages.empty()) return;
  LayOutTo(GetPageLastLine(GetPageCount() - 1) + 1, 1);
}

void CEFADDoc::LayOutAll() { LayOutTo(m_lines.GetUpperBound(), 0); }

bool CEFADDoc::LayOutSomeMore() {
  if (!IsLayoutComplete()) LayOutTo(-1, 1);
  return !IsLayoutComplete();
}

int CEFADDoc::EnsurePageLaidOut(int index) {
  if (index < 0) return 0;
  const bool folded = m_pageFormat.m_folding != 0;
  for (;;) {
    const int n = GetPageCount();
    if (index < (folded ? (n + 1) / 2 : n)) return 1;
    if (IsLayoutComplete()) return 0;
    const int before = GetLastLaidOutLine();
    LayOutNextPage();
    if (GetLastLaidOutLine() == before && GetPageCount() == n) return 0;  // another layout runs
  }
}

// ---------------------------------------------------------------------------
// Lines, pages and columns

int CEFADDoc::GetPageEndLine(int page) {
  const int end = GetPageLastLine(page);
  if (end < 0) return -1;
  const int last = m_lines.GetUpperBound();
  if (end < last) return end;
  const int visible = GetPageLastVisibleLine(page);
  const int textHeight = GetTextAreaSize().cy;
  const int vHeight = visible >= 0 ? m_lineHeights[visible] : 0;
  const int vSpacing = visible >= 0 ? static_cast<std::int16_t>(m_lineSpacings[visible]) : 0;
  int position = 0;
  int j = m_pages[static_cast<std::size_t>(page)]->m_firstLine;
  for (; j <= last; ++j)
    textcore::AdvanceLinePosition(position, m_lineHeights[j], static_cast<std::int16_t>(m_lineSpacings[j]));
  for (;; ++j) {
    if (textcore::DotsToTenthMm(position + vHeight) > textHeight) return j - 1;
    const int before = position;
    textcore::AdvanceLinePosition(position, vHeight, vSpacing);
    if (position == before) return j - 1;
  }
}

int CEFADDoc::FindPageOfLine(int line, int* firstLine, int* lastLine) {
  if (line < 0) return -1;
  LayOutTo(line, 1);
  // Pages are in line order: the first whose last line reaches the line.
  auto it = std::lower_bound(m_pages.begin(), m_pages.end(), line, [this](const auto& page, int l) {
    return std::min<int>(page->m_lastLine, GetLastLaidOutLine()) < l;
  });
  if (it == m_pages.end() || (*it)->m_firstLine > line) return -1;
  const int page = static_cast<int>(it - m_pages.begin());
  if (firstLine) *firstLine = (*it)->m_firstLine;
  if (lastLine) *lastLine = GetPageLastLine(page);
  return page;
}

int CEFADDoc::MeasureLineOnPage(textcore::LineRenderer& renderer, int line, int* pageOut, int* positionOut) {
  if (line < 0) return 0;
  LayOutTo(line, 1);
  // The last page that starts at or before the line; it holds the line when
  // the line is not past its end (lines below the text count on the last).
  auto it = std::upper_bound(m_pages.begin(), m_pages.end(), line,
                             [](int l, const auto& page) { return l < page->m_firstLine; });
  if (it == m_pages.begin()) return 0;
  const int page = static_cast<int>(it - m_pages.begin()) - 1;
  if (line > GetPageEndLine(page)) return 0;
  const textcore::PageRecord& record = *m_pages[static_cast<std::size_t>(page)];
  textcore::CarriedAttrState state{};
  textcore::CharAttributes::InitCarried(state);
  SetDefaultCharSizeInState(state);
  if (record.m_startState) state = *record.m_startState;
  std::size_t cursor = static_cast<std::size_t>(std::max(0, record.m_deltaStart));
  const int pageLast = GetPageLastLine(page);
  const int visible = GetPageLastVisibleLine(page);
  const int textHeight = GetTextAreaSize().cy;
  int position = 0;
  for (int j = record.m_firstLine; j < line; ++j) {
    if (j > pageLast) {
      const int vHeight = visible >= 0 ? m_lineHeights[visible] : 0;
      if (textcore::DotsToTenthMm(position + vHeight) > textHeight) return 0;
      textcore::AdvanceLinePosition(position, vHeight,
                                    visible >= 0 ? static_cast<std::int16_t>(m_lineSpacings[visible]) : 0);
    } else {
      textcore::AdvanceLinePosition(position, m_lineHeights[j], static_cast<std::int16_t>(m_lineSpacings[j]));
      ApplyAttributeDeltas(state, cursor);
    }
  }
  const int textWidth = textcore::TenthMmToDots(GetTextAreaSize().cx);
  textcore::LineDescriptor d;
  d.m_document = this;
  d.m_line = line;
  d.m_pageMarks = &m_lineMarks;
  d.m_inlineItems = &m_inlineObjects;
  d.m_textWidth = textWidth;
  d.m_attrState = &state;
  static const std::string kEmptyLine(1, textcore::LineStore::kHardReturn);
  if (line > m_lines.GetUpperBound()) {
    d.m_pageMarks = nullptr;
    d.m_inlineItems = nullptr;
    d.m_text = kEmptyLine;
    d.m_paragraphStart = 1;
    d.m_lineWidth = textWidth;
    d.m_wrapWidth = 0;
  } else {
    const bool paragraph = IsLaidOutParagraphStart(line) != 0;
    const int wrap = WrapWidthAfter(line - 1);
    d.m_text = m_lines.GetAt(line);
    d.m_paragraphStart = paragraph ? 1 : 0;
    d.m_lineWidth = paragraph ? textWidth : wrap;
    d.m_wrapWidth = paragraph ? wrap : 0;
  }
  renderer.SetLine(d, 1);
  if (pageOut) *pageOut = page;
  if (positionOut) *positionOut = position;
  return 1;
}

int CEFADDoc::CellIndexAtOffset(const textcore::LineRenderer& renderer, int offset) const {
  // A line below the end of the text is measured as an empty line: each
  // byte offset is a cell of its own.
  if (renderer.Line() > m_lines.GetUpperBound()) return offset;
  return renderer.CellIndexAtOffset(offset);
}

int CEFADDoc::ByteOffsetToLayoutColumn(int line, int offset) {
  textcore::LineRenderer* renderer = MeasuringEngine();
  if (!renderer || !MeasureLineOnPage(*renderer, line)) return -1;
  const int k = CellIndexAtOffset(*renderer, offset);
  if (line > m_lines.GetUpperBound()) return k;
  int columns = k;
  for (int i = 0; i < k && i < renderer->CellCount(); ++i) {
    const textcore::LineCell& cell = renderer->Cell(i);
    if (static_cast<unsigned char>(renderer->Text()[cell.column]) >= 0x80) ++columns;
  }
  return columns;
}

// ---------------------------------------------------------------------------
// After an edit

void CEFADDoc::TruncateLayout(int line) {
  if (line < 0) line = 0;
  const int laidOut = GetLastLaidOutLine();
  // Remove the pages from the last back to the one that starts at or
  // before the line (that one too).
  int from = -1;
  int deltaStart = 0;
  while (!m_pages.empty()) {
    from = m_pages.back()->m_firstLine;
    deltaStart = m_pages.back()->m_deltaStart;
    m_pages.pop_back();
    // The page before the change goes too: the changed lines may now fit
    // on it.
    if (from < line) break;
  }
  if (from < 0) from = 0;
  if (m_pages.empty()) {
    from = 0;
    deltaStart = 0;
  }
  if (from <= laidOut) {
    m_lineWidths.SetSize(from);
    m_lineMetrics.SetSize(from);
    m_laidOutLines = from;
    ForgetParagraphStartsFrom(from);
    textcore::theDataManager.SetSize(m_attrBlob, std::max(0, deltaStart));
  }
  m_inlineObjects.RemoveIf([from](const textcore::InlineItem& item) {
    return item.m_line >= from || (item.m_state & textcore::item_state::kGone);
  });
  m_lineMarks.RemoveLines(from, textcore::kNoLine - 1);
  if (m_pages.empty()) {
    AppendPage(0, nullptr);
    m_pages.back()->m_deltaEnd = 0;
  }
  wrapLine_ = -2;
}

// Measures the changed lines again; true when all of them came out as they
// were laid out (the layout is kept, their attribute records patched).
// `redrawFrom` receives the first line that did not.
bool CEFADDoc::RemeasureInPlace(int first, int last, int& redrawFrom) {
  redrawFrom = first;
  textcore::LineRenderer* renderer = MeasuringEngine();
  if (!renderer) return false;
  // The last page that starts at or before the line (pages are in line
  // order; the first page when none does).
  const auto after = std::upper_bound(m_pages.begin(), m_pages.end(), first,
                                      [](int line, const auto& p) { return line < p->m_firstLine; });
  int page = std::max(0, static_cast<int>(after - m_pages.begin()) - 1);
  textcore::PageRecord& record = *m_pages[static_cast<std::size_t>(page)];
  if (record.m_firstLine > first) return false;
  textcore::CarriedAttrState state{};
  textcore::CharAttributes::InitCarried(state);
  SetDefaultCharSizeInState(state);
  if (record.m_startState) state = *record.m_startState;
  std::size_t cursor = static_cast<std::size_t>(std::max(0, record.m_deltaStart));
  for (int j = record.m_firstLine; j < first; ++j) ApplyAttributeDeltas(state, cursor);
  int wrap = WrapWidthAfter(first - 1);
  const int textWidth = textcore::TenthMmToDots(GetTextAreaSize().cx);

  textcore::CarriedAttrState current = state;
  textcore::LineDescriptor d;
  d.m_document = this;
  d.m_pageMarks = &m_lineMarks;
  d.m_inlineItems = &m_inlineObjects;
  d.m_textWidth = textWidth;
  d.m_attrState = &current;
  for (int j = first; j <= last; ++j) {
    const std::size_t oldStart = cursor;
    textcore::CarriedAttrState oldAfter = state;
    ApplyAttributeDeltas(oldAfter, cursor);
    const bool paragraph = IsLaidOutParagraphStart(j) != 0;
    if (paragraph != (IsParagraphStart(j) != 0)) return false;
    current = state;
    bool hadMarks = false;
    for (const textcore::PageMark* mark = m_lineMarks.First(); mark && !hadMarks; mark = mark->m_next)
      hadMarks = mark->m_line == j;
    // Items the line held before (a link, a picture) must go with the line's
    // old text: only a new layout of the line takes them away.
    for (const textcore::InlineItem* item = m_inlineObjects.First(); item && !hadMarks; item = item->m_next)
      hadMarks = item->m_line == j;
    d.m_line = j;
    d.m_paragraphStart = paragraph ? 1 : 0;
    d.m_lineWidth = paragraph ? textWidth : wrap;
    d.m_wrapWidth = paragraph ? wrap : 0;
    d.m_text = m_lines.GetAt(j);
    renderer->SetLine(d, 1);
    renderer->BuildAttributeDeltas();
    const int height = renderer->LineHeight();
    const int spacing = height != 0 ? renderer->LineSpacing() : 0;
    std::uint8_t flags = 0;
    if (renderer->HasPageBreak()) flags |= kLinePageBreak;
    if (paragraph && height != 0) flags |= kLineParagraphStart;
    if (renderer->HasSingleByte()) flags |= kLineSingleByte;
    if (renderer->HasDoubleByte()) flags |= kLineDoubleByte;
    if (renderer->HasTableLine()) flags |= kLineTableLine;
    // Only what moves other lines must stay: height, spacing, the page
    // break, the paragraph's wrap width, the state after the line, the
    // inline items and running page values.
    const std::uint8_t kept = kLinePageBreak | kLineParagraphStart;
    const bool wrapSet = paragraph && height != 0;
    if (height != m_lineHeights[j] ||
        static_cast<std::int16_t>(spacing) != static_cast<std::int16_t>(m_lineSpacings[j]) ||
        (flags & kept) != (m_lineFlags[j] & kept) ||
        (wrapSet && static_cast<std::uint32_t>(renderer->LineWidth()) != m_lineWidths[j]) ||
        renderer->ItemResult() != 0 || renderer->PageValuesFound() != 0 || hadMarks)
      return false;
    renderer->CarryAttrState();
    if (current != oldAfter) return false;
    if (wrapSet) wrap = renderer->LineWidth();
    m_lineWidths.SetAt(j, static_cast<std::uint32_t>(renderer->LineWidth()));
    m_lineFlags.SetAt(j, flags);

    // Accepted: the line's record is replaced in the blob and the pages
    // after it move with the size difference.
    const std::span<const std::uint8_t> delta = renderer->AttributeDelta();
    const int oldSize = static_cast<int>(cursor - oldStart);
    const int difference = static_cast<int>(delta.size()) - oldSize;
    if (difference != 0 ||
        !std::equal(delta.begin(), delta.end(),
                    textcore::theDataManager.GetBytes(m_attrBlob).begin() + static_cast<std::ptrdiff_t>(oldStart))) {
      textcore::theDataManager.ReplaceBytes(m_attrBlob, static_cast<int>(oldStart), oldSize, delta.data(),
                                            static_cast<int>(delta.size()));
      cursor = static_cast<std::size_t>(static_cast<int>(cursor) + difference);
      // Pages after the line move; the page that holds it grows (lines
      // laid out after the last closed page belong to none yet).
      for (int p = page; difference != 0 && p < GetPageCount(); ++p) {
        textcore::PageRecord& later = *m_pages[static_cast<std::size_t>(p)];
        if (later.m_firstLine > j) {
          later.m_deltaStart += difference;
          later.m_deltaEnd += difference;
        } else if (j <= GetPageLastLine(p)) {
          later.m_deltaEnd += difference;
        }
      }
    }
    state = current;
    redrawFrom = j + 1;
    // Pages after the current one hold the lines that follow.
    while (page + 1 < GetPageCount() && m_pages[static_cast<std::size_t>(page + 1)]->m_firstLine <= j + 1) ++page;
  }
  return true;
}

int CEFADDoc::RelayoutChangedLines() {
  if (!m_lines.ChangeFlags() && !m_lines.HasModifiedRange()) return -1;
  int first = m_lines.FirstModifiedLine();
  const int last = m_lines.LastModifiedLine();
  const bool inPlace = !(m_lines.ChangeFlags() & textcore::LineStore::kStructural);
  m_lines.ResetModifiedRange();
  if (first == textcore::LineStore::kEmptyFirst) first = 0;
  if (first < 0) first = 0;
  int redraw = first;
  // The line after the change starts a paragraph or not by the changed
  // line's end: when that has turned, its layout goes too.
  const bool nextKept =
      last + 1 > GetLastLaidOutLine() || IsLaidOutParagraphStart(last + 1) == IsParagraphStart(last + 1);
  if (inPlace && last >= first && last <= GetLastLaidOutLine() && last - first <= kInPlaceLines &&
      IsLaidOutParagraphStart(first) == IsParagraphStart(first) && nextKept) {
    if (RemeasureInPlace(first, last, redraw)) return first;
  }
  TruncateLayout(redraw);
  return redraw;
}

// ---------------------------------------------------------------------------
// Page views

void CEFADDoc::ResetLayout(int keepViewFlags) {
  m_lines.RequestFullLayout();
  RelayoutPageView(keepViewFlags);
}

PageViewLink* CEFADDoc::GetPageView(int onlyIfShowing) const {
  for (DocumentView* view : Views()) {
    if (auto* page = dynamic_cast<PageViewLink*>(view)) {
      if (onlyIfShowing && !page->IsShowing()) return nullptr;
      return page;
    }
  }
  return nullptr;
}

void CEFADDoc::RelayoutPageView(int keepViewFlags) {
  PageViewLink* view = GetPageView(0);
  if (!view) return;
  const int flags = view->GetUpdateFlags();
  view->UpdateLayoutAt(0x7FFFFFFF, 0x7FFFFFFF);
  if (keepViewFlags == 1) view->SetUpdateFlags(flags);
}

void CEFADDoc::RefitPageViews() {
  for (DocumentView* view : Views())
    if (auto* page = dynamic_cast<PageViewLink*>(view)) page->ZoomToFit();
}

void CEFADDoc::InvalidatePageViews() {
  for (DocumentView* view : Views())
    if (auto* page = dynamic_cast<PageViewLink*>(view)) page->InvalidateAll();
}

void CEFADDoc::InvalidateLastPageView() {
  if (PageViewLink* view = GetPageView(1)) view->InvalidateLastPage();
}

}  // namespace document
