// The page window's modes and messages that are neither painting nor
// commands: typing (GBK pairs wait for their second byte), the zoom bar's
// questions and orders, the paper and normal-page display, the selection of
// page objects, an object holding the mouse capture, and activation.
#include <QApplication>
#include <QHelpEvent>
#include <QInputMethodEvent>
#include <QTimer>
#include <QToolTip>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>

#include "document/app_services.h"
#include "document/efad_doc.h"
#include "document/files/settings_blobs.h"
#include "pageview/animated_pictures.h"
#include "pageview/main_view.h"
#include "pageobjects/base_com.h"
#include "platform/cp936.h"
#include "platform/prompter.h"
#include "platform/qt/qt_text.h"
#include "textcore/line_records.h"

namespace pageview {

namespace {

// The two characters of a command are packed with the first in the high byte: '5' is 0x35 and '1'
// is 0x31, so this is 0x3531.
constexpr CommandCode kEnter = static_cast<CommandCode>('5' << 8 | '1');

// The zoom bar's answers.
constexpr int kZoomDone = 119;
constexpr int kZoomRefused = 116;
constexpr int kZoomUnknown = 117;

}  // namespace

// ---------------------------------------------------------------------------
// Typing

void CMainView::OnChar(unsigned character) {
  if (!doc_) return;
  doc_->m_deletedText.flags = 0;
  const unsigned c = character & 0xFF;
  if (m_chFirstByte != 0) {
    const std::uint8_t first = m_chFirstByte;
    // The waiting byte is taken out before anything else happens, so whichever branch follows, the
    // next character starts afresh.
    m_chFirstByte = 0;
    // The range of a GBK second byte. 0xD6 waiting and 0xD0 arriving make the pair for 中, inserted
    // in one call so that the text never holds half a character between two inserts.
    if (c >= 0x40 && c <= 0xFE && c != 0x7F) {
      const char pair[2] = {static_cast<char>(first), static_cast<char>(c)};
      InsertTextAtCaret(std::string_view(pair, 2));
    } else if (c == 0x0D) {
      // Enter after a lone first byte drops that byte and still breaks the line.
      ExecuteCommand(kEnter);
    } else if (c >= 0x20) {
      // A byte that cannot complete a pair, such as '5' (0x35), is typed by itself and the waiting
      // byte is dropped.
      const char one = static_cast<char>(c);
      InsertTextAtCaret(std::string_view(&one, 1));
    }
    return;
  }
  // With nothing waiting, plain ASCII goes in at once, 0x80 to 0xFE waits as a first byte, and the
  // remaining control bytes, 0x7F and 0xFF are ignored.
  if (c >= 0x20 && c <= 0x7E) {
    const char one = static_cast<char>(c);
    InsertTextAtCaret(std::string_view(&one, 1));
  } else if (c >= 0x80 && c <= 0xFE) {
    m_chFirstByte = static_cast<std::uint8_t>(c);
  } else if (c == 0x0D) {
    ExecuteCommand(kEnter);
  }
}

void CMainView::TypeUnicodeText(std::u16string_view text) {
  std::string gbk;
  char16_t refused = 0;
  // The whole text is converted before any of it is typed, so a refusal leaves the document
  // unchanged rather than half filled.
  if (!platform::TryUtf16ToGbk(text, gbk, refused)) {
    // A character GBK lacks is refused whole, never typed as '?'.
    document::ShellServices& shell = document::CurrentShell();
    shell.Beep(2000, 200);
    shell.SetStatusText(platform::G("^2输入的字符不在GBK字符集中,无法录入!"));
    return;
  }
  // The bytes go through OnChar one by one, so text from an input method takes the same pairing
  // path as single typed bytes.
  for (const char byte : gbk) OnChar(static_cast<unsigned char>(byte));
}

void CMainView::inputMethodEvent(QInputMethodEvent* event) {
  // The committed string is what gets typed; text still being composed is not looked at.
  const QString text = event->commitString();
  if (!text.isEmpty()) TypeUnicodeText(text.toStdU16String());
  event->accept();
}

// ---------------------------------------------------------------------------
// The zoom bar

int CMainView::HandleZoomBarMessage(int code, void* param) {
  // What param points to depends on the code: one int for 110, two ints for 114, a C string for
  // 115. The other codes do not read it, so it may be null there.
  switch (code) {
    case 110: {
      const QWidget* focus = QApplication::focusWidget();
      *static_cast<int*>(param) = focus && (focus == this || isAncestorOf(focus)) ? 1 : 0;
      return kZoomDone;
    }
    case 111: setFocus(Qt::OtherFocusReason); return kZoomDone;
    // While this flag is set, OnMouseActivate takes the first click to bring the focus back and
    // does not let it act on the page.
    case 112: m_bZoomBarEditing = 1; return kZoomDone;
    case 113: m_bZoomBarEditing = 0; return kZoomDone;
    case 114: {
      int* zoom = static_cast<int*>(param);
      zoom[0] = m_nZoomX;
      zoom[1] = m_nZoomY;
      return kZoomDone;
    }
    case 115: {
      const std::string text = static_cast<const char*>(param);
      const std::size_t slash = text.find('/');
      // Zoom is kept in tenths of a percent. "75.5/80" gives 755 and 800; "100" has no slash and
      // gives 1000 for both. Text that is no number reads as 0 and is refused by the range check.
      const int x = static_cast<int>(std::atof(text.substr(0, slash).c_str()) * 10);
      const int y = slash == std::string::npos ? x : static_cast<int>(std::atof(text.substr(slash + 1).c_str()) * 10);
      if (x < 100 || x > 2000 || y < 100 || y > 2000) {
        platform::AfxMessageBox(platform::G("错误的缩放比例设置(必须在10%到200%之间)."),
                                platform::MB_OK | platform::MB_ICONSTOP);
        return kZoomRefused;
      }
      // The top line is noted before the zoom changes which lines are visible, and scrolled back
      // to afterwards. A negative value means there is no line to return to.
      const int top = GetTopVisibleLine();
      SetZoom(x, y);
      if (top >= 0) ScrollToPosition(top, 0);
      repaint();
      return kZoomDone;
    }
    case 118: return kZoomDone;
    case 135:
      document::theAppSettings.pageZoom = 0;
      m_nFitMode = 0;
      return kZoomDone;
    default: return kZoomUnknown;
  }
}

// ---------------------------------------------------------------------------
// Paper and normal-page display

void CMainView::FinishLayoutForModeChange() {
  if (!doc_) return;
  // The whole layout is finished first, so that a caret move still waiting for its target line
  // (bit 2) can be carried out at once. After that nothing is pending and both bits are cleared.
  doc_->LayOutAll();
  if (m_nPendingLayout & 2) SetCaretLineColumn(m_nTargetLine, m_nTargetColumn);
  m_nPendingLayout = 0;
}

void CMainView::SetPageDisplayMode(int normalPage) {
  if (!doc_ || doc_->m_pageDisplayMode == normalPage) return;
  // Pending layout and caret moves are completed while the old mode still applies; the mode is
  // switched only afterwards.
  FinishLayoutForModeChange();
  doc_->m_pageDisplayMode = normalPage;
  // The list of visible pages was built for the old mode and has to be rebuilt before it is used
  // for painting or hit tests.
  m_bVisiblePagesValid = 0;
  update();
  if (PageWindowFrame* frame = Frame()) {
    frame->PlaceView(false);
    frame->UpdateScrollRanges(true);
    frame->InvalidateRulers();
  }
  ZoomToFit();
  // The caret keeps its line and column, but its place on the page is worked out again for the new
  // mode and zoom.
  SetCaretLineColumn(m_nCaretLine, m_nCaretColumn);
}

// ---------------------------------------------------------------------------
// Page objects: selection and the mouse capture

CBaseCom* CMainView::GetSelectedObject(int n) const {
  if (!doc_ || n < 0 || n >= GetSelectedCount()) return nullptr;
  // An id that the document no longer knows gives null, so callers must check even an index that
  // is in range.
  return doc_->FindObjectById(m_selection[static_cast<std::size_t>(n)]);
}

std::vector<CBaseCom*> CMainView::SelectedObjects() const {
  std::vector<CBaseCom*> objects;
  if (!doc_) return objects;
  // Ids without an object are left out, so the result can be shorter than GetSelectedCount().
  for (const std::int32_t id : m_selection)
    if (CBaseCom* o = doc_->FindObjectById(id)) objects.push_back(o);
  return objects;
}

bool CMainView::IsSelected(const CBaseCom& object) const {
  // An id of 0 marks an object without an identity, which cannot be selected.
  return object.m_id != 0 && std::find(m_selection.begin(), m_selection.end(), object.m_id) != m_selection.end();
}

void CMainView::RemoveSelectionAt(int index) {
  if (index >= 0 && index < GetSelectedCount()) m_selection.erase(m_selection.begin() + index);
}

int CMainView::AddToSelection(const CBaseCom& object) {
  // Duplicates are not checked here; SelectObject does that before it calls. The return value is
  // the index of the new entry.
  m_selection.push_back(object.m_id);
  return GetSelectedCount() - 1;
}

void CMainView::DeselectObjects(CBaseCom* object) {
  // A null object means the whole selection.
  if (object) {
    const auto at = std::find(m_selection.begin(), m_selection.end(), object->m_id);
    if (at != m_selection.end()) {
      // An object's bounds depend on whether it is selected (see GetObjectScreenRects), so it is
      // invalidated while it still is; afterwards its handles might lie outside the repainted
      // area.
      InvalidateObject(*object);
      m_selection.erase(at);
    }
  } else {
    for (CBaseCom* o : SelectedObjects()) InvalidateObject(*o);
    ClearSelectionArray();
  }
  UpdateCaret();
}

void CMainView::SelectObject(CBaseCom* object, int keepOthers) {
  // An object that is already selected leaves the selection as it is, even when keepOthers is 0. A
  // press on one of several selected objects therefore keeps the group together.
  if (!object || object->m_id == 0 || IsSelected(*object)) return;
  if (!keepOthers) DeselectObjects(nullptr);
  AddToSelection(*object);
  UpdateCaret();
  InvalidateObject(*object);
}

void CMainView::ObjectLeaving(int id) {
  if (!doc_) return;
  // To be called while the document can still find the object: the repaint and the capture check
  // need it. No cancel message is sent to an object that is leaving.
  if (CBaseCom* o = doc_->FindObjectById(id)) {
    InvalidateObject(*o);
    if (m_pCaptureObject == o) m_pCaptureObject = nullptr;
  }
  // The id is removed even if the object was not found, so no stale entry remains in the
  // selection.
  m_selection.erase(std::remove(m_selection.begin(), m_selection.end(), id), m_selection.end());
}

void CMainView::SelectObjectById(int id, bool keepOthers) {
  if (doc_) SelectObject(doc_->FindObjectById(id), keepOthers ? 1 : 0);
}

void CMainView::DeselectAllObjects() { DeselectObjects(nullptr); }

int CMainView::CancelObjectCapture() {
  if (!m_pCaptureObject) return 0;
  CBaseCom* object = m_pCaptureObject;
  // The pointer is cleared before the message goes out, so if the object's handler or the release
  // of the mouse leads back here, the second call finds nothing to cancel.
  m_pCaptureObject = nullptr;
  // The message carries the page window and no point.
  object->OnObjectMessage(kObjMsgCaptureCancel, this, 0);
  if (QWidget::mouseGrabber() == this) releaseMouse();
  return 1;
}

void CMainView::OnActivateView(bool activate) {
  m_nLastCommand = -1;
  // A first byte typed before the window changed state must not pair with one typed afterwards.
  m_chFirstByte = 0;
  if (!doc_) return;
  doc_->m_lineDrawMode = 0;
  if (activate && m_bInitialUpdateDone) {
    // Work put off for this window is taken up on activation: first the layout (bit 1), then the
    // caret move that depends on it (bit 2).
    if (m_nPendingLayout & 1) ContinueRelayout(1);
    if (m_nPendingLayout & 2) ContinuePendingCaretMove(1);
    SetCaretLineColumn(m_nCaretLine, m_nCaretColumn);
  }
  if (!activate) ClearBlock();
  doc_->m_blockType = document::kNoBlock;
  ClearSelectionRect();
}

// ---------------------------------------------------------------------------
// Activation by a click, the capture and tooltips

bool CMainView::OnMouseActivate() {
  // A caret move waiting for the layout is dropped by the click.
  m_nPendingLayout &= ~2;
  // A true result tells mousePressEvent that the click is used up; it then returns without
  // selecting or moving anything.
  if (!m_bZoomBarEditing) return false;
  setFocus(Qt::MouseFocusReason);
  return true;
}

void CMainView::OnCancelMode() {
  // The grab is given up here first, because CancelObjectCapture returns early when no object
  // holds the capture and would leave it in place.
  if (QWidget::mouseGrabber() == this) releaseMouse();
  CancelObjectCapture();
  m_bMouseDown = 0;
}

void CMainView::OnCaptureChanged() {
  CancelObjectCapture();
  m_bMouseDown = 0;
}

std::string CMainView::OnNeedTipText(platform::Point point) {
  if (!doc_ || HasPendingMouseMode()) return {};
  if (QApplication::keyboardModifiers() & Qt::ControlModifier) return {};
  // A selected object under the pointer gives its own tip.
  for (CBaseCom* object : SelectedObjects()) {
    platform::Rect area{}, bounds{};
    // A selected object whose page is not visible has no screen rectangle and gives no tip.
    if (!GetObjectScreenRects(*object, &area, &bounds)) continue;
    // The closing 2 marks this as a question for a tip; OnSetCursor sends the same message with 1.
    ObjectCursorParams params(this, area, bounds, point, 2);
    if (object->OnObjectMessage(kObjMsgHandleCursor, &params, 0) == ObjResultDone && params.m_text)
      return params.m_text;
  }
  // Armed by OnSetCursor when the pointer was last found over a text link, which spares the hit
  // test everywhere else.
  if (!m_bTipArmed) return {};
  // A text link under the pointer.
  platform::Rect rect{};
  int page = 0, line = 0, cell = 0, column = 0;
  if (!HitTestText(point.x, point.y, &rect, &page, &line, &cell, &column, 0)) return {};
  const textcore::LinkItem* link = doc_->FindLinkAt(line, column + 1);
  if (!link) return {};
  // For a link numbered 0 the name is itself the note to show, not a place to jump to.
  if (link->m_linkNumber == 0) return link->m_linkName;
  if (link->m_linkName.empty()) return platform::G("单击此处可跳到文档中另一位置");
  return platform::G("单击此处可跳到: ") + link->m_linkName;
}

int CMainView::GetObjectScreenRects(CBaseCom& object, platform::Rect* area, platform::Rect* bounds) {
  int first = 0, last = 0;
  GetVisiblePageRange(&first, &last, 1);
  if (object.m_page < first || object.m_page > last) return 0;
  // An object's page counts entries of the page display, not pages. With two pages to an entry,
  // m_page 3 starts at page 6.
  const VisiblePage* v = FindVisiblePage(object.m_page * PagesPerEntry());
  if (!v) return 0;
  platform::DeviceContext& dc = ClientDC();
  // Working copies: the object's own rectangle stays in page units.
  platform::Rect r = object.m_rect;
  doc_->OffsetRectToPaper(r);
  PageRectToDevice(r, dc, *v);
  if (area) *area = r.Normalized();
  if (bounds) {
    platform::Rect b = GetObjectBounds(object, dc, IsSelected(object));
    doc_->OffsetRectToPaper(b);
    PageRectToDevice(b, dc, *v);
    *bounds = b.Normalized();
  }
  return 1;
}

bool CMainView::event(QEvent* e) {
  if (e->type() == QEvent::ToolTip) {
    const QPoint p = static_cast<QHelpEvent*>(e)->pos();
    const std::string tip = OnNeedTipText(platform::Point{p.x(), p.y()});
    // Hides the tip left from the last place, which would otherwise stay while the pointer rests
    // on something that has none.
    if (tip.empty()) QToolTip::hideText();
    else QToolTip::showText(static_cast<QHelpEvent*>(e)->globalPos(), platform::FromGbk(tip), this);
    return true;
  }
  return QWidget::event(e);
}

// ---------------------------------------------------------------------------
// Timer 80

void CMainView::OnTimer(int id) {
  if (!doc_) return;
  // Every tick of the window's timers steps a drag loop's autoscroll.
  if (drag_) {
    DragTimerTick();
    return;
  }
  // A text selection dragged outside the window scrolls toward the pointer,
  // one line a tick, and goes on extending.
  if (m_bMouseDown && leftButtonDown_) {
    const QPoint p = lastMousePoint_;
    // The two directions are found separately, so a pointer beyond a corner scrolls both ways in
    // one tick.
    unsigned horizontal = kNoScroll;
    unsigned vertical = kNoScroll;
    if (p.x() >= width()) horizontal = kLineDown;
    else if (p.x() < 0) horizontal = kLineUp;
    if (p.y() >= height()) vertical = kLineDown;
    else if (p.y() < 0) vertical = kLineUp;
    if (horizontal != kNoScroll || vertical != kNoScroll) {
      // The vertical code goes in the high byte and the horizontal one in the low byte. The
      // selection is extended after the scroll, so that it reaches the text now under the pointer.
      OnScroll(vertical << 8 | horizontal, 0, true);
      ExtendSelectionTo(p);
    }
    return;
  }
  // Drags and text selection above are stepped by any timer; pictures and handlers run on this one
  // alone.
  if (id != kTimerId) return;
  // A replacement clock can be set; otherwise the steady clock is used, which setting the system
  // time does not disturb.
  const std::uint64_t now = tickSource_
                                ? tickSource_()
                                : static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                                 std::chrono::steady_clock::now().time_since_epoch())
                                                                 .count());
  StepAnimatedPictures(*this, now);
  // The handlers may add or remove handlers: they run from a copy.
  const auto handlers = timerHandlers_;
  // A handler removed during this round is still called from the copy, and one added during it
  // first runs on the next tick.
  for (const auto& [handlerId, handler] : handlers)
    if (handler) handler(*this);
}

bool CMainView::TimerRunning() const { return timer80_ && timer80_->isActive() && timer80_->interval() == kTimerMs; }

int CMainView::AddTimerHandler(std::function<void(CMainView&)> handler) {
  // Ids count up and are not handed out again after a removal, so removing an old id does not hit
  // a newer handler.
  const int id = nextTimerHandler_++;
  timerHandlers_.emplace_back(id, std::move(handler));
  return id;
}

void CMainView::RemoveTimerHandler(int id) {
  std::erase_if(timerHandlers_, [id](const auto& h) { return h.first == id; });
}

// ---------------------------------------------------------------------------
// View state

void CMainView::GetViewState(document::ViewState& out) const {
  out.m_pageFitMode = m_nFitMode;
  // This field carries the cell index, not a byte column; RestoreStoredCaret reads it back as a
  // cell.
  out.m_pageCaretColumn = m_nCaretCell;
  out.m_pageCaretLine = m_nCaretLine;
}

bool CMainView::RestoreStoredCaret() {
  if (!doc_ || !m_bInitialUpdateDone) return false;
  document::ViewState& v = doc_->m_viewState;
  // A column of -1 means that there is no stored place or that it has been used already.
  if (!v.m_applied || v.m_pageCaretColumn == -1) return false;
  const int line = v.m_pageCaretLine;
  const int cell = v.m_pageCaretColumn;
  // Once only.
  v.m_pageCaretColumn = -1;
  // Checked because the stored line may lie beyond the present text. The place has been marked as
  // used by now, so a bad one is not tried again.
  if (line < 0 || cell < 0 || line >= doc_->m_lines.GetSize()) return false;
  const int moved = ScrollToPosition(line, cell);
  if (moved) {
    // The stored place wins over a caret move still waiting, and the text
    // windows (whose caret the page caret follows) go there too.
    m_nPendingLayout &= ~2;
    UpdateCaret();
    SyncTextViews(1);
  }
  update();
  return moved != 0;
}

}  // namespace pageview
