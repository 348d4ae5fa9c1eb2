/*
 * Keeps a working copy of the document's page format and changes it field by field, so the
 * document stays untouched until Apply. A value passes Check, which measures it against
 * UpperLimit, and AcceptField then stores it and repairs what depends on it: header and footer
 * bands after a margin change, margins and binding after a paper size change. Limits are worked
 * out from the current state of the copy, so the order in which fields are accepted matters. Apply
 * compares the old and new formats to decide how much of the document has to be laid out again.
 */
#include "dialogs/page/page_setup.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "document/efad_doc.h"
#include "document/print/print_properties.h"
#include "platform/cp936.h"
#include "platform/prompter.h"

namespace dialogs {

namespace {

using document::PageFormat;
using platform::G;

constexpr int kMinimumText = 100;  // 10 mm of text between the margins
// Being larger than kMinimumText, the smallest paper still leaves room for the text once margins
// and binding have been shrunk to 0.
constexpr int kSmallestPaper = 200;
constexpr int kLargestPaper = 28000;

// snprintf cuts a text longer than the buffer, so a long message ends early instead of running
// over.
std::string Message(const char* utf8, int value) {
  char buffer[160];
  std::snprintf(buffer, sizeof buffer, G(utf8).c_str(), value);
  return buffer;
}

std::string Message(const char* utf8, int a, int b) {
  char buffer[160];
  std::snprintf(buffer, sizeof buffer, G(utf8).c_str(), a, b);
  return buffer;
}

// Compares the paper as it lies: 2100 x 2970 and 2970 x 2100 differ, so a turned sheet counts as a
// change of paper in Apply.
bool SamePaperSize(const PageFormat& a, const PageFormat& b) {
  return a.m_paperWidth == b.m_paperWidth && a.m_paperHeight == b.m_paperHeight;
}

}  // namespace

// Returns a reference to a function static, so a write through it is seen by the next dialog of
// the same run.
int& PageSetup::RememberedTab() {
  static int tab = 0;
  return tab;
}

// Only a reference to the document is kept, so the document must outlive this object.
PageSetup::PageSetup(document::CEFADDoc& doc) : doc_(doc) { format_.CopyFrom(doc.m_pageFormat); }

int PageSetup::FieldValue(Field f) const {
  const PageFormat& p = format_;
  switch (f) {
    case kTopField: return p.m_topMargin;
    case kBottomField: return p.m_bottomMargin;
    case kLeftField: return p.m_leftMargin;
    case kRightField: return p.m_rightMargin;
    case kBindingField: return p.m_bindingWidth;
    case kHeaderHeightField: return p.m_headerHeight;
    case kHeaderDistanceField: return p.m_headerDistance;
    case kFooterHeightField: return p.m_footerHeight;
    case kFooterDistanceField: return p.m_footerDistance;
    case kPaperWidthField: return p.m_paperWidth;
    case kPaperHeightField: return p.m_paperHeight;
    case kMiddleGapField: return p.m_foldGap;
  }
  return 0;
}

// Each limit is what the other fields leave over, in 0.1 mm. With paper 2100 wide, a right margin
// of 200 and a side binding of 50, the left margin may reach 2100 - 200 - 100 - 50 = 1750. A limit
// can fall below 0, and then Check refuses every value of that field.
int PageSetup::UpperLimit(Field f) const {
  const PageFormat& p = format_;
  // The binding takes room from one direction only, so one of these two is always 0.
  const int bindLeft = p.m_bindingAtTop ? 0 : p.m_bindingWidth;
  const int bindTop = p.m_bindingAtTop ? p.m_bindingWidth : 0;
  switch (f) {
    case kLeftField: return p.m_paperWidth - p.m_rightMargin - kMinimumText - bindLeft;
    case kRightField: return p.m_paperWidth - p.m_leftMargin - kMinimumText - bindLeft;
    case kTopField:
      // The header band as it stands is always an acceptable top margin, even where the paper
      // height would leave less.
      return std::max(p.m_headerHeight + p.m_headerDistance,
                      p.m_paperHeight - p.m_bottomMargin - kMinimumText - bindTop);
    case kBottomField:
      return std::max(p.m_footerHeight + p.m_footerDistance, p.m_paperHeight - p.m_topMargin - kMinimumText - bindTop);
    case kBindingField:
      return (p.m_bindingAtTop ? p.m_paperHeight - p.m_topMargin - p.m_bottomMargin
                               : p.m_paperWidth - p.m_leftMargin - p.m_rightMargin) -
             kMinimumText;
    case kHeaderHeightField: return p.m_topMargin - p.m_headerDistance;
    case kHeaderDistanceField: return p.m_topMargin - p.m_headerHeight;
    case kFooterHeightField: return p.m_bottomMargin - p.m_footerDistance;
    case kFooterDistanceField: return p.m_bottomMargin - p.m_footerHeight;
    // The gap may take a quarter of the paper width: 525 on paper 2100 wide.
    case kMiddleGapField: return p.m_paperWidth / 4;
    case kPaperWidthField:
    case kPaperHeightField: return kLargestPaper;
  }
  return 0;
}

// Changes nothing, so Spin can try a value before storing it. Messages give whole millimetres, the
// division by 10 dropping the rest: a limit of 1755 is shown as 175.
std::optional<std::string> PageSetup::Check(Field f, int v) const {
  const int limit = UpperLimit(f);
  const int lower = (f == kPaperWidthField || f == kPaperHeightField) ? kSmallestPaper : 0;
  if (v >= lower && v <= limit) return std::nullopt;
  switch (f) {
    case kLeftField: return Message("左边距必须在0到%d毫米之间", limit / 10);
    case kRightField: return Message("右边距必须在0到%d毫米之间", limit / 10);
    case kTopField: return Message("上边距必须小于%d毫米", limit / 10);
    case kBottomField: return Message("下边距必须小于%d毫米", limit / 10);
    case kBindingField: return Message("装订线距必须在0到%d毫米之间", limit / 10);
    case kHeaderHeightField: return Message("页眉高度必须在0到%d毫米之间", limit / 10);
    case kHeaderDistanceField: return Message("页眉距上边距离必须在0到%d毫米之间", limit / 10);
    case kFooterHeightField: return Message("页脚高度必须在0到%d毫米之间", limit / 10);
    case kFooterDistanceField: return Message("页脚距下边距离必须在0到%d毫米之间", limit / 10);
    // Dividing by 40 is the quarter of the width and the step to millimetres in one: 2100 gives
    // 52, as 525 / 10 does.
    case kMiddleGapField: return Message("通栏时中缝宽必须在0到%d毫米之间", format_.m_paperWidth / 40);
    case kPaperWidthField: return Message("逻辑纸张宽度必须在%d到%d毫米之间.", kSmallestPaper / 10, kLargestPaper / 10);
    case kPaperHeightField:
      return Message("逻辑纸张高度必须在%d到%d毫米之间.", kSmallestPaper / 10, kLargestPaper / 10);
  }
  return std::nullopt;
}

std::optional<std::string> PageSetup::AcceptField(Field f, int v) {
  if (auto message = Check(f, v)) return message;
  // An unchanged value returns before the follow-ups, so merely leaving a field never moves
  // margins or bands.
  if (v == FieldValue(f)) return std::nullopt;
  PageFormat& p = format_;
  switch (f) {
    case kTopField:
      p.m_topMargin = v;
      // A smaller top margin may no longer hold the header band, so the band is cut to fit at
      // once. The header fields need no such step, since their own limits keep them inside the
      // margin.
      FitHeader();
      break;
    case kBottomField:
      p.m_bottomMargin = v;
      FitFooter();
      break;
    case kLeftField: p.m_leftMargin = v; break;
    case kRightField: p.m_rightMargin = v; break;
    case kBindingField: p.m_bindingWidth = v; break;
    case kHeaderHeightField: p.m_headerHeight = v; break;
    case kHeaderDistanceField: p.m_headerDistance = v; break;
    case kFooterHeightField: p.m_footerHeight = v; break;
    case kFooterDistanceField: p.m_footerDistance = v; break;
    case kMiddleGapField: p.m_foldGap = v; break;
    case kPaperWidthField:
      p.m_paperWidth = v;
      // The width is stored first because the shrinking works out the shortfall from the new size.
      ShrinkHorizontalMargins();
      break;
    case kPaperHeightField:
      p.m_paperHeight = v;
      ShrinkVerticalMargins();
      break;
  }
  return std::nullopt;
}

// A step that lands outside the range is refused whole, not clamped: a margin of 5 stepped down
// would be -5 and stays 5.
bool PageSetup::Spin(Field f, bool up) {
  // A paper of the list steps from the size it is shown with.
  int width = format_.m_paperWidth;
  int height = format_.m_paperHeight;
  document::ShownPaperSize(width, height);
  const int from = f == kPaperWidthField ? width : f == kPaperHeightField ? height : FieldValue(f);
  const int v = from + (up ? 10 : -10);
  if (Check(f, v)) return false;
  // The message result can be dropped, as Check has just passed the same value.
  AcceptField(f, v);
  return true;
}

// Brings height plus distance down to the top margin, taking from the distance first. With height
// 100, distance 80 and a margin of 60 the excess is 120: the distance gives 80 and becomes 0, the
// height gives the other 40 and becomes 60.
void PageSetup::FitHeader() {
  PageFormat& p = format_;
  int e = p.m_headerHeight + p.m_headerDistance - p.m_topMargin;
  if (e <= 0) return;
  const int d = std::min(p.m_headerDistance, e);
  p.m_headerDistance -= d;
  e -= d;
  p.m_headerHeight = std::max(0, p.m_headerHeight - e);
}

// The same rule for the footer band against the bottom margin: distance first, then height,
// neither below 0.
void PageSetup::FitFooter() {
  PageFormat& p = format_;
  int e = p.m_footerHeight + p.m_footerDistance - p.m_bottomMargin;
  if (e <= 0) return;
  const int d = std::min(p.m_footerDistance, e);
  p.m_footerDistance -= d;
  e -= d;
  p.m_footerHeight = std::max(0, p.m_footerHeight - e);
}

namespace {

// Takes e off a pair of margins (and first off the binding when it lies on
// their side).
void ShrinkPair(int& first, int& second, int* binding, int e) {
  if (e <= 0) return;
  // The binding is used up before any margin is touched.
  if (binding) {
    const int b = std::min(*binding, e);
    *binding -= b;
    e -= b;
  }
  // Both margins give the same amount, bounded by the smaller one. With 300 and 40 and an excess
  // of 200, each gives 40, leaving 260 and 0; the remaining 120 then comes off the larger, which
  // ends at 140. The halving also leaves 1 over when the excess is odd.
  const int d = std::max(0, std::min({e / 2, first, second}));
  first -= d;
  second -= d;
  e -= 2 * d;
  // The larger margin gives first.
  int& larger = second < first ? first : second;
  // Both references are bound before either margin changes, so they are sure to name different
  // margins.
  int& other = second < first ? second : first;
  const int a = std::min(larger, e);
  larger -= a;
  e -= a;
  other -= std::min(other, e);
}

}  // namespace

void PageSetup::ShrinkHorizontalMargins() {
  PageFormat& p = format_;
  const bool bindLeft = !p.m_bindingAtTop;
  // The excess is what margins, text and binding need beyond the paper. Margins of 200 each and a
  // binding of 50 need 550; on paper 400 wide that is 150 too much, so the binding goes to 0 and
  // each margin to 150.
  const int e = p.m_leftMargin + p.m_rightMargin + kMinimumText + (bindLeft ? p.m_bindingWidth : 0) - p.m_paperWidth;
  ShrinkPair(p.m_leftMargin, p.m_rightMargin, bindLeft ? &p.m_bindingWidth : nullptr, e);
}

void PageSetup::ShrinkVerticalMargins() {
  PageFormat& p = format_;
  const bool bindTop = p.m_bindingAtTop != 0;
  const int e = p.m_topMargin + p.m_bottomMargin + kMinimumText + (bindTop ? p.m_bindingWidth : 0) - p.m_paperHeight;
  ShrinkPair(p.m_topMargin, p.m_bottomMargin, bindTop ? &p.m_bindingWidth : nullptr, e);
  // The top and bottom margins may just have shrunk, so the bands are fitted after them.
  FitHeader();
  FitFooter();
}

// The table holds upright sizes, so a landscape paper is compared with its sides swapped. Only an
// exact match counts, and the first matching row wins.
int PageSetup::PaperRow() const {
  const auto& rows = document::PaperTable();
  const bool landscape = format_.m_orientation == PageFormat::kLandscape;
  for (int i = 0; i < document::kUserPaperRow; ++i) {
    const document::PaperSize& row = rows[static_cast<std::size_t>(i)];
    const bool same = landscape ? (row.width == format_.m_paperHeight && row.height == format_.m_paperWidth)
                                : (row.width == format_.m_paperWidth && row.height == format_.m_paperHeight);
    if (same) return i;
  }
  return document::kUserPaperRow;
}

void PageSetup::ChoosePaper(int row) {
  if (row < 0 || row >= document::kPaperCount) return;
  const document::PaperSize& paper = document::PaperTable()[static_cast<std::size_t>(row)];
  // Rows without a size of their own, such as one for a custom paper, leave the format as it is.
  if (paper.width <= 0 || paper.height <= 0) return;
  PageFormat& p = format_;
  const bool landscape = p.m_orientation == PageFormat::kLandscape;
  p.m_paperWidth = landscape ? paper.height : paper.width;
  p.m_paperHeight = landscape ? paper.width : paper.height;
  // All four margins are replaced by the row's single value, so margins set earlier are lost and
  // the bands must be fitted again.
  p.m_leftMargin = p.m_topMargin = p.m_rightMargin = p.m_bottomMargin = paper.margin;
  FitHeader();
  FitFooter();
}

// Going to landscape moves each margin one edge round, and going back moves it the other way.
// Left, top, right, bottom of 1, 2, 3, 4 become 2, 3, 4, 1 and return to 1, 2, 3, 4. Bands cut by
// the fitting do not grow back.
void PageSetup::SetOrientation(int orientation) {
  PageFormat& p = format_;
  // Without this return, choosing the current direction again would turn the paper.
  if (orientation == p.m_orientation) return;
  p.m_orientation = orientation;
  std::swap(p.m_paperWidth, p.m_paperHeight);
  const int left = p.m_leftMargin, top = p.m_topMargin, right = p.m_rightMargin, bottom = p.m_bottomMargin;
  if (orientation == PageFormat::kPortrait) {
    p.m_leftMargin = bottom;
    p.m_topMargin = left;
    p.m_rightMargin = top;
    p.m_bottomMargin = right;
  } else {
    p.m_leftMargin = top;
    p.m_topMargin = right;
    p.m_rightMargin = bottom;
    p.m_bottomMargin = left;
  }
  FitHeader();
  FitFooter();
}

void PageSetup::SetBindingAtTop(bool top) {
  format_.m_bindingAtTop = top ? 1 : 0;
  // The old width was checked against the other direction's margins, so it is not carried over.
  format_.m_bindingWidth = 0;
}

PageSetup::Folding PageSetup::GetFolding() const {
  if (!format_.m_folding) return kNoFolding;
  switch (format_.m_foldMode) {
    case PageFormat::kFoldFullWidth: return kFoldFullWidth;
    case PageFormat::kFoldSeparate: return kFoldHalfPages;
    // A stored mode that is neither of the two above reads as automatic.
    default: return kFoldAutomatic;
  }
}

void PageSetup::SetFolding(Folding folding) {
  // Turning folding off leaves the stored mode alone; GetFolding looks at the switch first.
  format_.m_folding = folding == kNoFolding ? 0 : 1;
  if (folding == kFoldAutomatic) format_.m_foldMode = PageFormat::kFoldAutomatic;
  if (folding == kFoldFullWidth) format_.m_foldMode = PageFormat::kFoldFullWidth;
  if (folding == kFoldHalfPages) format_.m_foldMode = PageFormat::kFoldSeparate;
}

bool PageSetup::SetLineType(int tag, int type) {
  document::LineStyle& line = Line(tag);
  const int old = line.m_type;
  // The type is set before the widths are asked for, since the line itself answers for its current
  // type; a refusal puts the old type back.
  line.m_type = type;
  if (type == 0) return true;
  int defaultWidth = 0;
  std::array<int, 8> widths{};
  if (line.GetWidthChoices(defaultWidth, widths) <= 0) {
    line.m_type = old;
    return false;
  }
  line.m_width = defaultWidth / 100.0;
  return true;
}

void PageSetup::SetLineWidth(int tag, int hundredthsOfPoint) { Line(tag).m_width = hundredthsOfPoint / 100.0; }

void PageSetup::SetLineColor(int tag, std::uint32_t color) { Line(tag).m_color = color; }

PageSetup::Applied PageSetup::Apply(std::optional<std::uint32_t> backgroundColor) {
  PageFormat& p = format_;
  // The check comes before the first change to the document, so a refused paper leaves it wholly
  // untouched.
  if (p.m_paperWidth < kSmallestPaper || p.m_paperWidth > kLargestPaper || p.m_paperHeight < kSmallestPaper ||
      p.m_paperHeight > kLargestPaper) {
    platform::AfxMessageBox(G("无效的纸张尺寸."), platform::MB_OK | platform::MB_ICONSTOP);
    return Applied::kInvalidPaper;
  }
  // The document is marked modified even when the new format equals the old one.
  doc_.MarkModifiedNoUndo();
  if (backgroundColor && *backgroundColor != platform::kAutoColor) p.m_backgroundColor = *backgroundColor;
  // The old format has to be saved before the copy, as every comparison below depends on it.
  const PageFormat old = doc_.m_pageFormat;
  doc_.m_pageFormat.CopyFrom(p);
  doc_.ReloadBackgroundPicture();
  const PageFormat& now = doc_.m_pageFormat;
  const bool paperChanged = !SamePaperSize(old, now);
  if (paperChanged) document::ClearDevMode(doc_.m_printInfo);
  const bool marginsChanged = old.m_leftMargin != now.m_leftMargin || old.m_topMargin != now.m_topMargin ||
                              old.m_rightMargin != now.m_rightMargin || old.m_bottomMargin != now.m_bottomMargin;
  // The middle gap counts only while folding is on. Changes outside this list, such as the line
  // colours, need just the repaint at the end.
  const bool relayout = paperChanged || marginsChanged || old.m_bindingWidth != now.m_bindingWidth ||
                        old.m_bindingAtTop != now.m_bindingAtTop || old.m_folding != now.m_folding ||
                        (now.m_folding && old.m_foldGap != now.m_foldGap) || !now.SameBorder(old);
  if (relayout) doc_.ResetLayout(1);
  if (paperChanged) doc_.RefitPageViews();
  doc_.InvalidatePageViews();
  return Applied::kApplied;
}

std::string WidthChoiceText(int v) {
  char buffer[32];
  if (v % 100 == 0) {
    std::snprintf(buffer, sizeof buffer, "%d", v / 100);
  } else if (v % 10 == 0) {
    std::snprintf(buffer, sizeof buffer, "%d.%d", v / 100, (v % 100) / 10);
  } else {
    // Two digits with a leading zero keep 105 as 1.05 rather than 1.5.
    std::snprintf(buffer, sizeof buffer, "%d.%02d", v / 100, v % 100);
  }
  return buffer + G(" 磅");
}

}  // namespace dialogs
