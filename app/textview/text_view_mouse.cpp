// The text window's left mouse button: placing the caret, dragging out blocks
// of the four kinds, dragging the typesetting margins on the column ruler,
// choosing a colour scheme on the line ruler, and scrolling toward the
// pointer while a drag goes on outside the text area.
#include <QMouseEvent>
#include <QTimer>
#include <algorithm>
#include <cstdlib>

#include "app/textview/text_view.h"
#include "app/textview/text_view_handlers.h"
#include "document/efad_doc.h"
#include "editing/block_model.h"

namespace app {

namespace {

// Key flags of the button messages.
constexpr int kShiftKey = 4;
constexpr int kControlKey = 8;

// Drag modes (theMouseDragMode).
constexpr int kNoDrag = 0;
constexpr int kPressed = 1;   // the button went down in the text area
constexpr int kDragging = 3;  // the pointer moved at least 3 pixels

// Margin drags.
constexpr int kLeftMarginDrag = 4;
constexpr int kRightMarginDrag = 5;

// The drag of the one pane that holds the mouse.
struct MouseDrag {
  // OnMouseMove measures each axis from this point to tell a click from a drag.
  QPoint pressPoint;
  QRect area;  // the pane's text area at the press
  int pressKeys = 0;
  bool pressAlt = false;
  // The drag state is shared by the panes, so a handler compares this with itself before acting on
  // a text drag; null means that no pane holds the mouse.
  CEFADView* capture = nullptr;
  // Zero when no margin is being dragged. theMouseDragMode stays kNoDrag during a margin drag, and
  // that is how OnMouseMove tells the two kinds apart.
  int marginDrag = 0;
  // The cell under the press: display column (on its character's first
  // cell) and line.
  int anchorColumn = -1;
  int anchorLine = -1;
};

MouseDrag theDrag;

int KeyFlags(Qt::KeyboardModifiers modifiers) {
  int flags = 0;
  if (modifiers & Qt::ShiftModifier) flags |= kShiftKey;
  if (modifiers & Qt::ControlModifier) flags |= kControlKey;
  return flags;
}

// The block type the keys held at the press choose.
std::uint8_t DraggedBlockType() {
  // The order decides when several keys are held: Alt wins over Shift, and Shift over Control.
  // With none of them the block is temporary.
  if (theDrag.pressAlt) return document::kRectBlock;
  if (theDrag.pressKeys & kShiftKey) return document::kLineBlock;
  if (theDrag.pressKeys & kControlKey) return document::kCharBlock;
  return document::kTemporaryBlock;
}

}  // namespace

void CEFADView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QWidget::mousePressEvent(event);
    return;
  }
  // KeyFlags carries only Shift and Control, so Alt travels as an argument of its own.
  OnLButtonDown(KeyFlags(event->modifiers()), event->position().toPoint(), (event->modifiers() & Qt::AltModifier) != 0);
  event->accept();
}

void CEFADView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QWidget::mouseReleaseEvent(event);
    return;
  }
  OnLButtonUp(KeyFlags(event->modifiers()), event->position().toPoint());
  event->accept();
}

bool CEFADView::MouseMoveHandled(QMouseEvent* event) {
  const bool ours = (theMouseDragMode != kNoDrag && theDrag.capture == this) || theDrag.marginDrag != 0;
  if (!ours) return false;
  OnMouseMove(KeyFlags(event->modifiers()), event->position().toPoint());
  return true;
}

void CEFADView::OnLButtonDown(int keyFlags, QPoint point, bool alt) {
  if (!doc_ || m_screen.leftColumn < 0 || m_screen.topLine < 0) return;
  const document::CEFADDoc& doc = *doc_;
  m_lastCommandCode = -1;
  m_pendingLeadByte = 0;
  m_keepTemporaryBlock = 0;
  const TextPaneScreen& s = m_screen;
  const int statusWidth = ShowsStatusColumn() ? s.cellWidth : 0;
  const QRect client = rect();
  // The margin marks of the column ruler.
  int zone = 0;
  if (s.topOffset > 0 && doc.m_typesetMode != 0 && doc.m_typesetAutoBounds == 0 && point.y() >= 0 &&
      point.y() < s.topOffset) {
    // The left mark stands at the left edge of its column and the right mark at the right edge.
    // With margins 1 and 80, leftColumn 0, cells of 8 pixels and leftOffset 20, they fall at 20
    // and 660.
    const int x1 = (doc.m_leftMargin - s.leftColumn - 1) * s.cellWidth + s.leftOffset;
    const int x2 = (doc.m_rightMargin - s.leftColumn) * s.cellWidth + s.leftOffset;
    const int marks[2] = {x1, x2};
    // A mark is caught within one cell on either side, so a mark at 20 with 8-pixel cells takes 12
    // to 28. The left mark is tried first and wins where the two ranges overlap.
    for (int i = 0; i < 2 && zone == 0; ++i) {
      const int x = marks[i];
      if (x < 0 || x > client.width()) continue;
      const int from = std::max(x - s.cellWidth, 0);
      const int to = std::min(x + s.cellWidth, client.width());
      if (point.x() >= from && point.x() <= to) zone = i + 1;
    }
  }
  const QRect area(QPoint(client.left() + s.leftOffset, client.top() + s.topOffset),
                   QPoint(client.right() - statusWidth, client.bottom()));
  // Qt keeps the mouse with the pane from the press to the release.
  if (area.contains(point)) {
    theMouseDragMode = kPressed;
    theDrag.pressPoint = point;
    theDrag.area = area;
    theDrag.pressKeys = keyFlags;
    theDrag.pressAlt = alt;
    theDrag.capture = this;
    lastDragPoint_ = point;
    // The point is inside the area, so neither quotient is negative. With topLine 100, 16-pixel
    // lines and a press 35 pixels below the area's top, the line is 102.
    int line = (point.y() - area.top()) / s.lineHeight + s.topLine;
    int column = (point.x() - area.left()) / s.cellWidth + s.leftColumn;
    int inside = 0;
    GetCellWidthAt(column, line, &inside);
    // A press on the second cell of a wide character is moved back to its first cell, so that the
    // anchor never splits a character.
    theDrag.anchorColumn = column - inside;
    theDrag.anchorLine = line;
    // The timer is made at the pane's first press and reused, so the connection is made once; a
    // second one would run OnTimer twice per tick. The pane is its parent and deletes it.
    if (!dragTimer_) {
      dragTimer_ = new QTimer(this);
      dragTimer_->setInterval(kDragTimerMs);
      connect(dragTimer_, &QTimer::timeout, this, [this] { OnTimer(kDragTimerId); });
    }
    dragTimer_->start();
    return;
  }
  if (zone != 0) {
    theDrag.capture = this;
    theDrag.marginDrag = zone == 1 ? kLeftMarginDrag : kRightMarginDrag;
    return;
  }
  if (point.x() < area.left() && point.y() >= area.top()) {
    // The line ruler: eight bands from the top, the lowest the ninth scheme.
    const int height = client.bottom() - area.top();
    // A press 120 pixels down a ruler 400 pixels high gives 120 * 8 / 400 + 1, band 3.
    int band = height > 0 ? (point.y() - area.top()) * 8 / height + 1 : 7;
    if (band < 1 || band > 8) band = 7;
    if (band == 8) band = 9;
    // The argument is 11 to 17 or 19; 18 is never passed, because band 8 has become 9.
    ChangeColorScheme(band + 10);
  }
}

// The key flags go unused: the keys held at the press have settled the block type, and OnTimer can
// therefore pass 0.
void CEFADView::OnMouseMove(int, QPoint point) {
  if (!doc_) return;
  if (theMouseDragMode == kNoDrag) {
    if (theDrag.marginDrag != 0) DragMargin(point);
    return;
  }
  if (theDrag.capture != this) return;
  document::CEFADDoc& doc = *doc_;
  m_lastCommandCode = -1;
  m_keepTemporaryBlock = 0;
  m_pendingLeadByte = 0;
  // Stored before the distance test, so the timer repeats the newest position even when this move
  // is too short to count.
  lastDragPoint_ = point;
  // The test applies only until the drag has begun. A move of 2 pixels on both axes is still a
  // click, 3 on either one starts the block, and coming back to the press point later still
  // updates it.
  if (theMouseDragMode == kPressed && std::abs(point.x() - theDrag.pressPoint.x()) <= 2 &&
      std::abs(point.y() - theDrag.pressPoint.y()) <= 2)
    return;
  editing::TakeBlockOwnership(doc);
  // The type is chosen once, on the first move that counts; changing the keys during the drag has
  // no effect.
  if (theMouseDragMode == kPressed) doc.m_blockType = DraggedBlockType();
  SyncScreenPositions();
  const TextPaneScreen& s = m_screen;
  const QRect& area = theDrag.area;
  // The cell under the pointer, kept inside the pane.
  const int row = (point.y() - area.top()) / s.lineHeight;
  const int cell = (point.x() - area.left()) / s.cellWidth;
  // Tested on the pixels and not on the row, because integer division truncates toward zero: 5
  // pixels above the area would still give row 0.
  const bool above = point.y() < area.top();
  const bool leftOf = point.x() < area.left();
  // The last visible row already counts as the edge, and so do the last two columns, so the pane
  // can scroll before the pointer leaves it.
  const bool atBottom = !above && row >= s.visibleRows - 1;
  const bool atRight = !leftOf && cell >= s.visibleColumns - 2;
  int l = 0;
  // The line is held to at most one beyond the top. With topLine 100 and 25 visible rows, a
  // pointer far below gives 124 and one far above gives 99.
  if (atBottom) l = s.topLine + s.visibleRows - 1;
  else if (above) l = std::max(s.topLine - 1, 0);
  else l = s.topLine + row;
  int c = 0;
  if (atRight) c = s.leftColumn + s.visibleColumns - 2;
  else if (leftOf) c = std::max(s.leftColumn - 1, 0);
  else c = s.leftColumn + cell;
  int inside = 0;
  int w = GetCellWidthAt(c, l, &inside);
  c -= inside;
  // The block between the anchor and the pointer's cell.
  const bool shown = doc.m_showCodes != 0;
  // Character and temporary blocks take in the whole characters at both ends; the other kinds use
  // the cell columns as they are.
  const bool characters = doc.m_blockType == document::kCharBlock || doc.m_blockType == document::kTemporaryBlock;
  const int ac = theDrag.anchorColumn;
  const int al = theDrag.anchorLine;
  int anchorInside = 0;
  // The column just after the anchor's character: for a two-cell character at column 10 it is 12.
  const int anchorEnd = ac + GetCellWidthAt(ac, al, &anchorInside) - anchorInside;
  // The document keeps block ends as offsets in the line, not display columns, and the conversion
  // depends on whether the control codes are shown.
  auto offset = [&](int line, int column) { return editing::ColumnToOffset(doc, line, column, shown); };
  if (l > al) {
    doc.m_blockFirstLine = al;
    doc.m_blockLineCount = l - al + 1;
    doc.m_blockStartColumn = offset(al, ac);
    if (characters) {
      // In the left half of a line's first cell the block ends before that character, so a
      // downward drag can stop at the very start of a line.
      const bool leftHalf = c == 0 && point.x() - area.left() < s.cellWidth / 2;
      doc.m_blockEndColumn = offset(l, leftHalf ? c : c + w);
    } else {
      doc.m_blockEndColumn = offset(l, c);
    }
  } else if (l == al) {
    doc.m_blockFirstLine = al;
    doc.m_blockLineCount = 1;
    int first = c;
    int last = ac;
    if (characters) {
      // With one-cell characters and the anchor at 10, a pointer at 7 gives 7 and 11, and one at
      // 14 gives 15 and 10. Both end characters are covered either way, but the start may be the
      // larger number.
      if (ac >= c) last = anchorEnd;
      else first = c + w;
    }
    doc.m_blockStartColumn = offset(l, first);
    doc.m_blockEndColumn = offset(l, last);
    if (!shown && doc.m_blockStartColumn == doc.m_blockEndColumn)
      doc.m_blockEndColumn = editing::SkipControlCodes(doc, l, doc.m_blockEndColumn);
  } else {
    doc.m_blockFirstLine = l;
    doc.m_blockLineCount = al - l + 1;
    doc.m_blockStartColumn = offset(l, c);
    doc.m_blockEndColumn = offset(al, characters ? anchorEnd : ac);
  }
  // Scrolling toward the pointer.
  bool asked = true;
  int scrolled = 0;
  if (above || atBottom) {
    // A vertical scroll takes the sideways step along in the same call, so a pointer beyond a
    // corner moves the pane diagonally.
    const int dx = leftOf ? -2 : (atRight ? 2 : 0);
    scrolled = ScrollTextPane(dx, above ? -1 : 1);
  } else if (leftOf) {
    scrolled = ScrollTextPane(-2, 0);
  } else if (atRight) {
    scrolled = ScrollTextPane(2, 0);
  } else {
    asked = false;
  }
  if (scrolled || !asked) RedrawTextPanes(5);
  // Set last, since the type choice above depends on kPressed. From here on the release no longer
  // counts as a click.
  theMouseDragMode = kDragging;
}

void CEFADView::OnLButtonUp(int, QPoint point) {
  m_lastCommandCode = -1;
  m_pendingLeadByte = 0;
  m_keepTemporaryBlock = 0;
  if (theDrag.capture == this && theDrag.marginDrag == 0) {
    // Def-blk may have ended the drag meanwhile; the capture ends anyway.
    if (dragTimer_) dragTimer_->stop();
    // The mode is saved and the shared state cleared before anything else, so the drag ends even
    // when the pane has no document.
    const int mode = theMouseDragMode;
    theMouseDragMode = kNoDrag;
    theDrag.capture = nullptr;
    if (!doc_) return;
    if (mode == kPressed) {
      // A click puts the caret at the cell of the press, not at that of the release, which may lie
      // up to 2 pixels away.
      MoveCaretToCell(theDrag.anchorColumn, theDrag.anchorLine);
      DropTemporaryBlock();
      theDrag.anchorColumn = -1;
      theDrag.anchorLine = -1;
    } else if (mode == kDragging) {
      OnShiftReleased();
    }
    return;
  }
  if (theDrag.marginDrag != 0) {
    // The release point is applied while marginDrag is still set, because DragMargin reads from it
    // which margin to move.
    DragMargin(point);
    theDrag.marginDrag = 0;
    theDrag.capture = nullptr;
  }
}

bool CEFADView::DragMargin(QPoint point) {
  if (!doc_) return false;
  document::CEFADDoc& doc = *doc_;
  const TextPaneScreen& s = m_screen;
  if (s.topOffset <= 0 || doc.m_typesetMode == 0 || doc.m_typesetAutoBounds != 0) return false;
  if (point.y() < 0 || point.y() >= s.topOffset) return false;
  const int column = (point.x() - s.leftOffset) / s.cellWidth + s.leftColumn;
  bool changed = false;
  if (theDrag.marginDrag == kLeftMarginDrag) {
    // The left margin stays at least 8 columns below the right one: with a right margin of 80 it
    // can reach 71, the highest odd value not above 72.
    const int end = (doc.m_rightMargin - s.leftColumn - 8) * s.cellWidth + s.leftOffset;
    if (end <= 0 || point.x() < 0 || point.x() >= end) return false;
    const int margin = column | 1;  // always odd
    if (margin >= 0 && margin <= doc.m_rightMargin - 8 && margin != doc.m_leftMargin) {
      doc.m_leftMargin = margin;
      changed = true;
    }
  } else if (theDrag.marginDrag == kRightMarginDrag) {
    const int start = (doc.m_leftMargin - s.leftColumn + 7) * s.cellWidth + s.leftOffset;
    if (start < 0 || start >= width() || point.x() < start || point.x() >= width()) return false;
    // An odd column is rounded up, so 75 gives 76 while 76 stays. The limit below makes 198 the
    // largest right margin.
    const int margin = column + (column & 1);  // always even
    if (margin < 200 && margin >= doc.m_leftMargin + 8 && margin != doc.m_rightMargin) {
      doc.m_rightMargin = margin;
      changed = true;
    }
  }
  if (changed) {
    // PaintRulers skips the column ruler unless a flag asks for it. It draws only into the backing
    // image, so update() is needed to bring the new marks to the window.
    m_paintColumnRuler = 1;
    PaintRulers();
    update();
  }
  return changed;
}

void CEFADView::OnTimer(int id) {
  if (id != kDragTimerId) return;
  // Qt sends no move events while the pointer rests, so the tick replays the last point; a pane
  // that does not hold the drag ignores it.
  if (theMouseDragMode == kNoDrag || theDrag.capture != this) return;
  // The pointer rests beyond an edge: the drag goes on toward it.
  if (!theDrag.area.contains(lastDragPoint_)) OnMouseMove(0, lastDragPoint_);
}

}  // namespace app
