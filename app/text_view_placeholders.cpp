// Stand-ins for the parts of the text window that come from their own files:
// each block below goes when the real definitions land (the linker reports a
// duplicate until it does). They keep the window usable meanwhile: the lines
// show as plain text, the caret position is recorded, commands go to the
// program's own commands.
#include <QFontDatabase>
#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>

#include "app/child_frame.h"
#include "app/efad_app.h"
#include "app/text_view.h"
#include "document/efad_doc.h"
#include "platform/qt_text.h"
#include "textcore/codes.h"
#include "textcore/gbk_units.h"

namespace app {

// --- painting (cell screen) ------------------------------------------------------------

namespace {

// The part of a line from a display column on, with codes by name or
// hidden.
std::string ShownText(std::string_view body, int leftColumn, int columns, bool showCodes) {
  std::string out;
  int column = 0;
  for (std::size_t i = 0; i < body.size() && column < leftColumn + columns;) {
    const std::size_t len = textcore::UnitLength(body, i);
    std::string unit(body.substr(i, len));
    if (len == 2 && textcore::IsControlCodeAt(body, i))
      unit = showCodes ? textcore::ControlCodeName(body.data() + i) : "";
    const int w = static_cast<int>(unit.size());
    if (column >= leftColumn) out += unit;
    else if (column + w > leftColumn) out.append(static_cast<std::size_t>(column + w - leftColumn), ' ');
    column += w;
    i += len;
  }
  return out;
}

}  // namespace

// --- keyboard and caret ------------------------------------------------------------------

void CEFADView::UpdateCaret() {}

void CEFADView::SetCaretPosition(int offset, int line) {
  if (!doc_) return;
  document::CEFADDoc& doc = *doc_;
  line = std::max(0, line);
  offset = std::max(0, offset);
  doc.m_caretLine = line;
  doc.m_caretOffset = offset;
  const int top = doc.m_paneTopLine[static_cast<std::size_t>(PaneRow())];
  int newTop = top;
  if (line < top || line >= top + m_screen.visibleRows - 1) newTop = std::max(0, line - m_screen.visibleRows / 2);
  m_screen.caretRow = line - newTop;
  const std::string_view body = line < doc.m_lines.GetSize() ? doc.m_lines.Text(line) : std::string_view();
  m_screen.caretColumn =
      static_cast<int>(ShownText(body.substr(0, std::min<std::size_t>(body.size(), static_cast<std::size_t>(offset))),
                                 0, 1 << 20, doc.m_showCodes != 0)
                           .size()) -
      doc.m_paneLeftColumn[static_cast<std::size_t>(PaneColumn())];
  SetScrollPositions(-99, newTop, true);
}

// --- command executor ------------------------------------------------------------------------

void CEFADView::InsertTextAtCaret(std::string_view) {}

}  // namespace app
