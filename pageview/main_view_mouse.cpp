// The mouse in the page window: a press selects page objects and starts
// their drags (move, handles, placing a new object, the rubber band), draws
// tables and drags their rules, follows text links, draws the rectangle
// selection with Alt held or puts the caret; a double click opens an
// object's editor or properties; a right press shows the object menu; the
// cursor says what lies under the pointer.
#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <algorithm>
#include <climits>

#include "document/app_services.h"
#include "document/efad_doc.h"
#include "document/links.h"
#include "pageview/main_view.h"
#include "pageobjects/base_com.h"
#include "pageobjects/doc_page_objects.h"
#include "pageobjects/rect_com.h"
#include "pageobjects/text_box.h"
#include "platform/cp936.h"
#include "platform/prompter.h"
#include "platform/qt/qt_key_codes.h"
#include "platform/qt/qt_text.h"
#include "platform/screen_context.h"
#include "textcore/line_records.h"
#include "textcore/archive.h"
#include "pageobjects/object_properties.h"

namespace pageview {

namespace {

unsigned FlagsOf(Qt::KeyboardModifiers m) {
  unsigned f = 0;
  if (m & Qt::ShiftModifier) f |= CMainView::kMkShift;
  if (m & Qt::ControlModifier) f |= CMainView::kMkControl;
  if (m & Qt::AltModifier) f |= CMainView::kMkAlt;
  return f;
}

platform::Point PointOf(const QMouseEvent* e) {
  // Qt gives the position in fractions; toPoint rounds it to the nearest whole pixel.
  const QPoint p = e->position().toPoint();
  return platform::Point{p.x(), p.y()};
}

Qt::CursorShape ShapeOf(ObjectCursor c) {
  switch (c) {
    case kCursorArrow: return Qt::ArrowCursor;
    case kCursorCross: return Qt::CrossCursor;
    // Qt's "F" diagonal runs from top left to bottom right and its "B" diagonal from top right to
    // bottom left.
    case kCursorSizeNWSE: return Qt::SizeFDiagCursor;
    case kCursorSizeNESW: return Qt::SizeBDiagCursor;
    case kCursorSizeNS: return Qt::SizeVerCursor;
    case kCursorSizeWE: return Qt::SizeHorCursor;
    case kCursorSizeAll: return Qt::SizeAllCursor;
    case kCursorAdjustButton: return Qt::PointingHandCursor;
    case kCursorInnerStructure: return Qt::CrossCursor;
    case kCursorLocalSize: return Qt::SizeAllCursor;
    case kCursorRotate: return Qt::OpenHandCursor;
    default: return Qt::ArrowCursor;
  }
}

// The object menu (page objects): its entries and their command ids.
struct MenuEntry {
  const char* text;  // UTF-8
  int id;            // 0 a separator, -1 a submenu that follows until -2
};
// clang-format off
constexpr MenuEntry kObjectMenu[] = {
    {"剪切(&T)", 57635}, {"复制(&C)", 57634}, {"粘贴(&P)", 57637}, {nullptr, 0},
    {"对象属性(&E)...", 32932},
    {"对象层次(&L)", -1},
      {"置于顶层(&T)", 32877}, {"置于底层(&K)", 32878}, {"上移一层(&F)", 32879}, {"下移一层(&B)", 32880},
      {nullptr, 0}, {"置于文字上方(&R)", 32881}, {"置于文字下方(&H)", 32882}, {nullptr, -2},
    {"对齐及尺寸调整(&A)", -1},
      {"顶边对齐到另一对象顶边(&P)", 32909}, {"左边对齐到另一对象左边(&E)", 32910},
      {"左上角对齐到另一对象(&O)", 32913}, {"右下角对齐到另一对象(&I)", 32915},
      {"调整宽度等同另一对象(&Z)", 32911}, {"调整高度等同另一对象(&V)", 32912}, {nullptr, 0},
      {"页顶对齐(&T)", 32888}, {"页底对齐(&B)", 32889}, {"纵向居中(&M)", 32890}, {"页左对齐(&L)", 32893},
      {"页右对齐(&R)", 32894}, {"横向居中(&H)", 32891}, {"居中(&C)", 32895}, {nullptr, -2},
    {"微移(&M)", -1},
      {"整体向上(&U)\tUp", 32948}, {"整体向下(&D)\tDown", 32949}, {"整体向左(&L)\tLeft", 32950},
      {"整体向右(&R)\tRight", 32951}, {nullptr, 0}, {"底边向上(&T)\tS-Up", 32953}, {"底边向下(&B)\tS-Down", 32954},
      {"右边向左(&E)\tS-Left", 32955}, {"右边向右(&I)\tS-Right", 32956}, {nullptr, -2},
    {"旋转与翻转(&R)", -1},
      {"逆时针旋转90度(&L)", 32959}, {"顺时针旋转90度(&R)", 32960}, {nullptr, 0}, {"水平翻转(&H)", 32957},
      {"垂直翻转(&V)", 32958}, {nullptr, -2},
    {"排版位置(&P)", -1},
      {"当前位置(&H)", 32943}, {"向后奇偶页(&E)", 32944}, {"向后所有页(&P)", 32945}, {nullptr, -2},
    {"锁定对象(&K)", 32946}, {"解除对象锁定(&N)", 32947}, {nullptr, 0},
    {"组合(&O)", 32900}, {"分解(&U)", 32908}, {"设置到原图尺寸(&A)", 32928}, {nullptr, 0},
    {"插入到光标处(&I)", 32964}, {"原尺寸插入到光标处(&Z)", 32965}};
// The item menu (embedded items).
constexpr MenuEntry kItemMenu[] = {
    {"剪切(&T)", 57635}, {"复制(&C)", 57634}, {"粘贴(&P)", 57637}, {nullptr, 0},
    {"对象属性(&E)...\tAlt+Enter", 57860}, {"重置至初始尺寸(&R)", 2009}, {nullptr, 0},
    {"对象层次(&L)", -1},
      {"置于顶层(&T)", 32877}, {"置于底层(&K)", 32878}, {"上移一层(&F)", 32879}, {"下移一层(&B)", 32880},
      {nullptr, 0}, {"置于文字上方(&R)", 32881}, {"置于文字下方(&H)", 32882}, {nullptr, -2},
    {"对齐及尺寸调整(&A)", -1},
      {"页顶对齐(&T)", 32888}, {"页底对齐(&B)", 32889}, {"纵向居中(&M)", 32890}, {"页左对齐(&L)", 32893},
      {"页右对齐(&R)", 32894}, {"横向居中(&H)", 32891}, {"居中(&C)", 32895}, {nullptr, -2},
    {"排版位置(&P)", -1},
      {"当前位置(&H)", 32943}, {"向后奇偶页(&E)", 32944}, {"向后所有页(&P)", 32945}, {nullptr, -2},
    {"锁定对象(&K)", 32946}, {"解除对象锁定(&N)", 32947}, {nullptr, 0},
    {"插入到光标处(&I)", 32964}, {"原尺寸插入到光标处(&Z)", 32965}};
// clang-format on

}  // namespace

// One string shared by all page windows. FollowTextLink copies a note into it before calling the
// host, so the text stays in place independently of the link item.
std::string& CMainView::TipText() {
  static std::string text;
  return text;
}

// The item is kept by number and looked up afresh on each call, so no pointer into m_oleItems is
// held while that list changes. Number 0 means no item.
StoredOleItem* CMainView::GetCurrentItem() const {
  if (!doc_ || m_nCurrentItem == 0) return nullptr;
  for (StoredOleItem& item : doc_->m_oleItems)
    if (item.m_itemNumber == m_nCurrentItem) return &item;
  return nullptr;
}

void CMainView::SetCurrentItem(StoredOleItem* item) {
  const std::int32_t number = item ? item->m_itemNumber : 0;
  if (number == m_nCurrentItem) return;
  // The old item is repainted as well as the new one, since one loses its marks and the other
  // gains them. The margin of 8 pixels on each side covers what is drawn around the frame: a width
  // of 100 repaints 116.
  if (StoredOleItem* old = GetCurrentItem()) {
    platform::Rect r{};
    if (GetItemDeviceRect(*old, r)) update(QRect(r.left - 8, r.top - 8, r.Width() + 16, r.Height() + 16));
  }
  m_nCurrentItem = number;
  if (item) {
    platform::Rect r{};
    if (GetItemDeviceRect(*item, r)) update(QRect(r.left - 8, r.top - 8, r.Width() + 16, r.Height() + 16));
  }
}

const VisiblePage* CMainView::PageAtPoint(platform::Point point, int* page) {
  if (!doc_) return nullptr;
  // The list of visible pages may have been marked stale, so it is brought up to date before it is
  // searched.
  BuildVisiblePages();
  const int per = PagesPerEntry();
  const int pages = doc_->GetPageCount();
  for (const VisiblePage& v : m_visiblePages) {
    // Left and top belong to the page, right and bottom do not, so two pages that touch do not
    // both claim a point.
    if (!(point.x >= v.client.left && point.x < v.client.right && point.y >= v.client.top && point.y < v.client.bottom))
      continue;
    int k = v.page * per;
    // The entry lies beyond the last page, so there is nothing to point at.
    if (k >= pages) return nullptr;
    // Entry 3 with two pages holds pages 6 and 7. The change from one to the other is at the left
    // edge of the second page's text area; a point before that edge counts as the first page. A
    // last entry with a single page skips this.
    if (per == 2 && k + 1 < pages) {
      platform::Rect second = doc_->GetTextAreaRect(k + 1);
      PageRectToDevice(second, ClientDC(), v);
      if (point.x >= second.left) ++k;
    }
    if (page) *page = k;
    return &v;
  }
  return nullptr;
}

// ---------------------------------------------------------------------------
// The left press

void CMainView::OnLButtonDown(unsigned flags, platform::Point point) {
  // The checks below run in a fixed order, and the first that applies takes the press: alignment
  // pick, table drawing, a waiting new object, the Alt rectangle, an object, a link, a table rule,
  // the rubber band and last the caret.
  if (!doc_ || drag_) return;
  document::CEFADDoc& doc = *doc_;
  document::CurrentShell().SetStatusText(document::ReadyStatusText());
  // An object still holding the mouse is told to let go before the press can be given to anything
  // else.
  CancelObjectCapture();
  m_nLastCommand = -1;
  m_chFirstByte = 0;
  const bool shift = (flags & kMkShift) != 0;
  const bool ctrl = (flags & kMkControl) != 0;
  const bool alt = (flags & kMkAlt) != 0;

  int page = 0;
  const VisiblePage* entry = PageAtPoint(point, &page);
  // Outside the pages the press has no effect beyond the resets above.
  if (!entry) return;

  // Picking the reference object of an alignment.
  if (doc.m_alignPickMode && GetSelectedCount() == 1) {
    const ObjectHit hit = ObjectAtPoint(point.x, point.y);
    bool aligned = false;
    if (hit.kind == 2) {
      ApplyPickAlign(*hit.object);
      aligned = true;
    }
    // The pick ends whether or not an object was hit. A press that missed goes on below as an
    // ordinary one.
    CancelPendingModes();
    if (aligned) return;
  } else if (doc.m_alignPickMode) {
    // With no object or several selected there is nothing definite to align, so the mode is just
    // dropped.
    CancelPendingModes();
  }
  if (doc.m_tableDrawMode) {
    TrackTableDrawing(flags, point);
    return;
  }
  if (doc.m_pendingObject) {
    // A new object cannot be placed in a read-only document, so the waiting one is given up
    // together with its mode.
    if (doc.m_readOnly) {
      CancelPendingModes();
      return;
    }
    // The object is moved out of the document first, so m_pendingObject is empty and the creation
    // drag is the sole owner.
    std::unique_ptr<CBaseCom> object = std::move(doc.m_pendingObject);
    TrackObjectCreation(std::move(object), point, page / PagesPerEntry());
    OnSetCursor();
    return;
  }
  if (alt) {
    ClearBlock();
    UpdateCaret();
    ClearSelectionRect();
    platform::Point p{};
    if (ClientToTextAreaPoint(point, p, 0)) {
      // The rectangle starts empty at the pressed point, with both corners equal, and the drag
      // pulls one of them away.
      m_rectSelection = platform::Rect{p.x, p.y, p.x, p.y};
      TrackSelectionRect(point);
    }
    return;
  }

  ObjectHit hit;
  // Ctrl leaves the hit empty and so reaches the text beneath an object. It also keeps a link from
  // being followed below, which lets the caret be put inside one.
  if (!ctrl) hit = ObjectAtPoint(point.x, point.y);
  if (hit.kind == 1) {
    SetCurrentItem(hit.item);
    // A locked item still becomes the current one, so commands can reach it, but it is not
    // dragged.
    if (hit.item->m_flags & kObjectLocked) return;
    TrackItem(*hit.item, point, hit.rect);
    return;
  }
  SetCurrentItem(nullptr);
  if (hit.kind == 2) {
    CBaseCom& object = *hit.object;
    // Shift on a selected object takes it out of the selection; on any other it adds the object.
    if (shift && IsSelected(object)) {
      DeselectObjects(&object);
      return;
    }
    SelectObject(&object, shift ? 1 : 0);
    // The code that runs when the drag ends finds the object again by this id, since the object
    // may have left the document by then.
    const std::int32_t id = object.m_id;
    platform::Rect area{};
    if (!GetObjectScreenRects(object, &area, nullptr)) return;
    ObjectHitParams params(this, point, area, hit.bounds);
    params.m_dc = &ClientDC();
    const int answer = object.OnObjectMessage(kObjMsgHitTest, &params, 0);
    // The object dealt with the press itself. What it changed may show inside its frame as well as
    // at its handles, so both areas are repainted.
    if (answer == ObjResultDone) {
      update(QRect(area.left, area.top, area.Width(), area.Height()));
      InvalidateObject(object);
      return;
    }
    // The lock is tested after the message: a locked object may still answer a press itself, but
    // it is not moved, reshaped or given the capture.
    if (object.IsLocked()) return;
    if (answer == ObjResultHitMove) {
      int underPage = 0;
      if (const VisiblePage* v = PageAtPoint(point, &underPage)) TrackObjectMove(object, point, *v);
      return;
    }
    if (answer == ObjResultHitHandle) {
      // A full copy from before the drag serves two ends: it restores the object when the drag is
      // cancelled and it is the old state for undo.
      std::unique_ptr<textcore::CObject> copy = textcore::CloneObject(object);
      std::shared_ptr<CBaseCom> before(dynamic_cast<CBaseCom*>(copy.get()));
      if (!before) return;
      // Ownership passes to the shared pointer here. The cast is checked first; had it failed, the
      // unique pointer would still delete the copy.
      copy.release();
      const int handle = params.m_code;
      // The lambda shares the copy, which keeps it alive until the drag is over.
      TrackObjectHandle(object, params, [this, id, before, area, handle](int completed) {
        CBaseCom* o = doc_ ? doc_->FindObjectById(id) : nullptr;
        if (!o) return;
        update(QRect(area.left, area.top, area.Width(), area.Height()));
        if (!completed) {
          // Back to its whole state from before the press.
          textcore::CopyObjectBySerialize(*o, *before);
          // The restored contents need a new layout, because the drag may have laid the text out
          // for another size.
          if (CTextBox* box = AsTextBox(o)) doc_->LayOutTextBox(*box);
          InvalidateObject(*o);
          return;
        }
        if (o->m_rect != before->m_rect) {
          // The new rectangle goes through MoveObject, which records the
          // old placement. A handle that changed more than the rectangle
          // (a line's ends crossing over) is recorded whole.
          const platform::Rect now = o->m_rect;
          // With the old rectangle put back for a moment, the comparison shows whether anything
          // besides the rectangle changed. A box widened from 300 to 350 then equals the copy and
          // counts as a plain move.
          o->m_rect = before->m_rect;
          const bool placeOnly = !ObjectBytesDiffer(*before, *o);
          doc_->BeginUndoRecord(m_nCaretLine, static_cast<std::int16_t>(m_nCaretColumn));
          if (placeOnly) {
            MoveObject(*o, o->m_page, now);
          } else {
            // The new rectangle is set again before the change is recorded, so the record runs
            // from the copy to the final state.
            o->m_rect = now;
            RecordWholeObjectChange(*o, *before);
          }
          doc_->EndUndoRecord(m_nCaretLine, m_nCaretColumn);
        } else if (o->m_rotation != before->m_rotation && dynamic_cast<CRectCom*>(o)) {
          doc_->BeginUndoRecord(m_nCaretLine, static_cast<std::int16_t>(m_nCaretColumn));
          // A turn that left the rectangle alone needs just the rotation property recorded, not
          // the whole object.
          RecordFlagChange(*o, *before, kPropertyRotation);
          doc_->EndUndoRecord(m_nCaretLine, m_nCaretColumn);
        } else if (handle >= 0 && ObjectBytesDiffer(*before, *o)) {
          // An adjust handle reshaped the object: it is recorded whole.
          doc_->BeginUndoRecord(m_nCaretLine, static_cast<std::int16_t>(m_nCaretColumn));
          // Reached for handles numbered 0 and up, and only if the bytes really differ, so a press
          // without movement leaves no empty step in the undo history.
          RecordWholeObjectChange(*o, *before);
          doc_->EndUndoRecord(m_nCaretLine, m_nCaretColumn);
        }
        InvalidateObject(*o);
      });
      return;
    }
    if (answer == ObjResultCapture) {
      m_pCaptureObject = &object;
      // Qt grabs the mouse for visible widgets alone. Without a grab, mouseMoveEvent still passes
      // moves on while the left button is down.
      if (isVisible()) grabMouse();
    }
    return;
  }

  // Nothing under the point: the text.
  if (!shift) DeselectObjects(nullptr);
  int line = 0, column = 0, cell = 0, textPage = 0;
  const textcore::LinkItem* link = nullptr;
  // One call tells both what was hit and where: line, column, cell and page, and the link if there
  // is one.
  const int code = TextHitTest(point, &line, &column, &cell, &textPage, &link);
  if ((code & kHitLink) && !ctrl && link) {
    FollowTextLink(*link);
    return;
  }
  if (!(code & kHitLink) && IsRuleHitCode(code)) {
    // A false result means that no drag was begun, and the press goes on as a click in the text.
    if (DragTableRule(code, line, column, cell, textPage, point)) return;
  }
  if (doc.m_objectPickMode == 1) {
    // In object pick mode a press on bare text draws a band around objects and leaves the caret
    // alone.
    TrackRubberBand(point, page / PagesPerEntry(), shift);
    return;
  }
  // If no caret place is found at the point, the caret, the block and the rectangle selection stay
  // as they were.
  if (PlaceCaretAtPoint(point.x, point.y, 0)) {
    HideCaretIfShown();
    ClearSelectionRect();
    ClearBlock();
    UpdateCaret();
    if (shift) {
      m_bShiftBlock = 1;
      SetBlockAnchor(0);
    } else {
      SetBlockAnchor(INT_MAX);
    }
    // From here on mouseMoveEvent and OnTimer extend the selection, so this is set after the caret
    // and the block's anchor are in place.
    m_bMouseDown = 1;
  }
}

// ---------------------------------------------------------------------------
// The double click

void CMainView::OnLButtonDblClk(unsigned, platform::Point point) {
  if (!doc_ || drag_) return;
  document::CEFADDoc& doc = *doc_;
  const ObjectHit hit = ObjectAtPoint(point.x, point.y);
  if (hit.kind == 2) {
    CBaseCom& object = *hit.object;
    platform::Rect area{};
    if (GetObjectScreenRects(object, &area, nullptr)) {
      ObjectHitParams params(this, point, area, hit.bounds);
      params.m_dc = &ClientDC();
      // The object gets the first chance at the double click. If it takes it, the document is
      // marked as modified without an undo step, and no editor is opened.
      if (object.OnObjectMessage(kObjMsgAdjustButton, &params, 0) == ObjResultDone) {
        update(QRect(area.left, area.top, area.Width(), area.Height()));
        InvalidateObject(object);
        doc.MarkModifiedNoUndo();
        return;
      }
    }
    if (AsTextBox(&object)) EditTextBox(object);
    else OnObjectProperties();
    return;
  }
  // OnLButtonDown made the item current at the first press, so the second one opens it.
  if (GetCurrentItem()) {
    OpenCurrentItem();
    return;
  }
  int page = 0;
  // Off the text area the double click runs another command than it does in the text.
  if (!PageFromPoint(point, &page, nullptr, 0)) {
    ExecuteCommand(static_cast<CommandCode>('E' << 8 | '0'));
    return;
  }
  // The first press has put the caret here, so an object tied to this place in the text is opened
  // as if it had been hit itself. Ids outside 1 to 10000 are not looked up.
  const int id = ObjectIdAt(doc, m_nCaretLine, m_nCaretColumn);
  if (id > 0 && id <= 10000) {
    if (CBaseCom* object = doc.FindObjectById(id)) {
      if (AsTextBox(object)) {
        EditTextBox(*object);
        return;
      }
      // A rectangle object opens its properties only if its flag asks for the dialog; otherwise
      // the double click falls through to the text command.
      if (dynamic_cast<CRectCom*>(object) && (object->m_flags & kObjectPropertiesDialog)) {
        EditObjectProperties(*object);
        return;
      }
    }
  }
  ExecuteCommand(static_cast<CommandCode>('D' << 8 | '3'));
}

// ---------------------------------------------------------------------------
// The right press

void CMainView::OnRButtonDown(unsigned, platform::Point point) {
  if (!doc_) return;
  if (drag_) {
    // During a drag a right press just ends it; no menu is shown.
    EndDrag(kDragRightPress);
    return;
  }
  document::CurrentShell().SetStatusText(document::ReadyStatusText());
  CancelObjectCapture();
  CancelPendingModes();
  const ObjectHit hit = ObjectAtPoint(point.x, point.y);
  SetCurrentItem(hit.kind == 1 ? hit.item : nullptr);
  // SelectObject leaves an already selected object alone, so a right press on one of a group keeps
  // the group for the menu's commands.
  if (hit.kind == 2) SelectObject(hit.object, 0);
  else DeselectObjects(nullptr);
  update();
  if (hit.kind == 1 || hit.kind == 2) {
    // The object menu lives until it closes; its choice runs here.
    QMenu* menu = BuildObjectMenu(hit.kind == 2).release();
    // release() gave up ownership, so Qt has to delete the menu on closing. popup returns at once,
    // which is why no local variable may own it.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    objectMenu_ = menu;
    menu->popup(mapToGlobal(QPoint(point.x, point.y)));
    return;
  }
  // With a temporary block the caret stays put, so the commands of the menu can work on that
  // block.
  if (doc_->m_blockType != document::kTemporaryBlock && PlaceCaretAtPoint(point.x, point.y, 0)) {
    ClearSelectionRect();
    UpdateCaret();
  }
  const PageWindowHost& host = ThePageWindowHost();
  if (QMenu* menu = host.textContextMenu ? host.textContextMenu(*this) : nullptr)
    menu->popup(mapToGlobal(QPoint(point.x, point.y)));
}

QMenu* CMainView::ShownObjectMenu() const { return qobject_cast<QMenu*>(objectMenu_.data()); }

std::unique_ptr<QMenu> CMainView::BuildObjectMenu(bool object) {
  auto menu = std::make_unique<QMenu>(this);
  QMenu* current = menu.get();
  const MenuEntry* begin = object ? std::begin(kObjectMenu) : std::begin(kItemMenu);
  const MenuEntry* end = object ? std::end(kObjectMenu) : std::end(kItemMenu);
  for (const MenuEntry* e = begin; e != end; ++e) {
    if (!e->text && e->id == 0) {
      current->addSeparator();
    } else if (!e->text && e->id == -2) {
      // The end mark goes back to the top menu and not to the parent. The tables therefore hold
      // submenus one level deep, and a submenu inside another would need a stack here.
      current = menu.get();
    } else if (e->id == -1) {
      current = current->addMenu(QString::fromUtf8(e->text));
    } else {
      // A negative state leaves the entry out, 0 shows it greyed, 1 enables it and 2 enables it
      // with a check mark.
      const int state = MenuCommandState(e->id);
      if (state < 0) continue;
      QAction* action = current->addAction(QString::fromUtf8(e->text));
      action->setData(e->id);
      // The lambda needs its own copy of the id, because the entry pointer moves on with the loop.
      const int id = e->id;
      connect(action, &QAction::triggered, this, [this, id] { RunMenuCommand(id); });
      action->setEnabled(state > 0);
      if (state == 2) {
        action->setCheckable(true);
        action->setChecked(true);
      }
    }
  }
  // The alignment to another object needs exactly one selected object.
  if (object && GetSelectedCount() != 1) {
    const QList<QAction*> actions = menu->actions();
    // Index 6 is the alignment submenu: cut 0, copy 1, paste 2, a separator 3, properties 4, the
    // layer submenu 5. An entry added to or left out of the table before it moves this number.
    if (actions.size() > 6) menu->removeAction(actions[6]);
  }
  return menu;
}

int CMainView::MenuCommandState(int id) const {
  switch (id) {
    case 57632:
    case 57635: return CanEditSelection() ? 1 : 0;
    case 57634: return 1;
    case 57860: return GetCurrentItem() ? 1 : 0;
    case 2009: return CanEditSelection() ? 1 : 0;
    case 57637: return CanPasteHere() ? 1 : 0;
    case 32964:
    // The condition reads as "one selected object or a current item"; otherwise -1 drops the entry
    // from the menu instead of greying it.
    case 32965: return GetSelectedCount() == 1 || GetCurrentItem() ? 1 : -1;
    default: return ArrangeCommandState(id);
  }
}

void CMainView::RunMenuCommand(int id) {
  switch (id) {
    case 57632: ExecuteCommand(static_cast<CommandCode>('5' << 8 | '5')); break;
    case 57634: ExecuteCommand(static_cast<CommandCode>('7' << 8 | '0')); break;
    case 57635: ExecuteCommand(static_cast<CommandCode>('7' << 8 | '1')); break;
    case 57637:
      // The read-only state is tested again when the command runs, since it may have changed while
      // the menu was open.
      if (doc_ && !doc_->m_readOnly) ExecuteCommand(static_cast<CommandCode>('7' << 8 | '2'));
      break;
    case 57860: OnOleItemProperties(); break;
    case 2009: OnResetItemSize(); break;
    // The argument tells the two insert entries apart; 1 keeps the object's original size.
    case 32964: InsertObjectAtCaret(0); break;
    case 32965: InsertObjectAtCaret(1); break;
    default: OnArrangeCommand(id); break;
  }
}

// ---------------------------------------------------------------------------
// Text links

void CMainView::FollowTextLink(const textcore::LinkItem& link) {
  if (!doc_) return;
  const PageWindowHost& host = ThePageWindowHost();
  // The link number chooses the action: 0 shows the name as a note, 3 opens it as an outside
  // address, and the other numbers are a jump within or between documents.
  if (link.m_linkNumber == 0) {
    TipText() = link.m_linkName;
    if (host.showTip) host.showTip(*this, TipText());
    return;
  }
  if (link.m_linkNumber == 3) {
    // A name with '@' in it is taken as a mail address: "name@host" becomes "mailto:name@host".
    const std::string target =
        link.m_linkName.find('@') == std::string::npos ? link.m_linkName : "mailto:" + link.m_linkName;
    if (host.openUrl) host.openUrl(target);
    return;
  }
  // A link without a name jumps within this document, so the document's own path stands in for it.
  const std::string name = link.m_linkName.empty() ? doc_->GetPathName() : link.m_linkName;
  int line = 0;
  document::CEFADDoc* from = doc_;
  // The starting line is noted before the jump, because a jump inside the same document can move
  // this caret.
  const int fromLine = m_nCaretLine;
  document::CEFADDoc* target = document::FollowLink(name, *doc_, link.m_linkNumber, &line);
  if (!target) {
    platform::AfxMessageBox(platform::G("指定跳转文件或跳转地址不存在."), platform::MB_OK | platform::MB_ICONSTOP);
    return;
  }
  // Recorded only after the jump has succeeded, so the history holds no entry for a target that
  // was not found.
  document::TheJumpHistory().RecordJump(*from, fromLine, *target, line);
}

// ---------------------------------------------------------------------------
// The cursor

bool CMainView::OnSetCursor() {
  // Disarmed at the start of each pass and armed again only over a text link, so leaving the link
  // also ends its tip.
  m_bTipArmed = 0;
  if (!doc_) return false;
  if (drag_) {
    // A blank cursor in the drag means that it has no shape of its own, and the present one is
    // kept.
    if (drag_->cursor != Qt::BlankCursor) setCursor(drag_->cursor);
    return true;
  }
  document::CEFADDoc& doc = *doc_;
  // Where the pointer was last seen over the window.
  const QPoint q = lastMousePoint_;
  const platform::Point point{q.x(), q.y()};
  int page = 0;
  if (!PageAtPoint(point, &page)) {
    setCursor(Qt::ForbiddenCursor);
    return true;
  }
  if (doc.m_alignPickMode) {
    if (doc.m_alignPickMode >= 1 && doc.m_alignPickMode <= 6) setCursor(Qt::PointingHandCursor);
    return true;
  }
  switch (doc.m_tableDrawMode) {
    case 1: setCursor(Qt::CrossCursor); return true;
    case 2: setCursor(Qt::UpArrowCursor); return true;
    case 3: setCursor(Qt::UpArrowCursor); return true;
    case 4: setCursor(Qt::PointingHandCursor); return true;
    default: break;
  }
  if (doc.m_pendingObject) {
    // The object answers through this shared variable. It is cleared first, so that an answer left
    // by another object is not mistaken for this one's; if none is given, the cross is used.
    RequestedObjectCursor = kCursorNone;
    if (doc.m_pendingObject->OnObjectMessage(kObjMsgSetCreateCursor, nullptr, 0) == ObjResultDone) {
      setCursor(ShapeOf(RequestedObjectCursor == kCursorNone ? kCursorCross : RequestedObjectCursor));
      return true;
    }
  }
  const bool ctrl = (QApplication::keyboardModifiers() & Qt::ControlModifier) != 0;
  // Ctrl skips objects, links and rules here as it does for objects and links in OnLButtonDown, so
  // the cursor shows the text beneath.
  if (!ctrl) {
    const ObjectHit hit = ObjectAtPoint(point.x, point.y);
    if (hit.kind == 1) {
      setCursor((hit.item->m_flags & kObjectLocked) ? Qt::ArrowCursor : Qt::SizeAllCursor);
      return true;
    }
    if (hit.kind == 2) {
      // A locked object cannot be dragged, so it is not asked for a handle shape.
      if (hit.object->IsLocked()) {
        setCursor(Qt::ArrowCursor);
        return true;
      }
      ObjectCursorParams params(this, hit.rect, hit.bounds, point, 1);
      params.m_dc = &ClientDC();
      RequestedObjectCursor = kCursorNone;
      if (hit.object->OnObjectMessage(kObjMsgHandleCursor, &params, 0) == ObjResultDone) {
        setCursor(ShapeOf(RequestedObjectCursor));
        return true;
      }
    }
    const textcore::LinkItem* link = nullptr;
    const int code = TextHitTest(point, nullptr, nullptr, nullptr, nullptr, &link);
    if (code & kHitLink) {
      setCursor(Qt::PointingHandCursor);
      m_bTipArmed = 1;
      return true;
    }
    switch (code) {
      // A horizontal rule is dragged up and down, which is the movement SplitVCursor shows; for a
      // vertical rule it is the other way round.
      case kHitHorizontalRule: setCursor(Qt::SplitVCursor); return true;
      case kHitVerticalRule: setCursor(Qt::SplitHCursor); return true;
      case kHitCrossing: setCursor(Qt::SizeAllCursor); return true;
      case kHitCornerRightDown:
      case kHitCornerLeftUp: setCursor(Qt::SizeFDiagCursor); return true;
      case kHitCornerLeftDown:
      case kHitCornerRightUp: setCursor(Qt::SizeBDiagCursor); return true;
      default: break;
    }
  }
  if (!PageFromPoint(point, nullptr, nullptr, 0)) {
    setCursor(Qt::ArrowCursor);
    return false;
  }
  setCursor(doc.m_objectPickMode == 1 ? Qt::ArrowCursor : Qt::IBeamCursor);
  return true;
}

// ---------------------------------------------------------------------------
// Window events

namespace {

// The device point an object's capture messages carry: x in the low word, y
// in the high word.
std::intptr_t PackedPoint(QPoint p) {
  // The casts to unsigned keep the shift defined for negative values, and the mask stops a
  // negative x from spilling into the y half. Point (5, 2) gives 0x00020005; x = -1 leaves 0xFFFF
  // in the low word, to be read as a signed 16-bit number.
  return static_cast<std::intptr_t>((static_cast<std::uint32_t>(p.y()) << 16) |
                                    (static_cast<std::uint32_t>(p.x()) & 0xFFFF));
}

}  // namespace

void CMainView::mousePressEvent(QMouseEvent* event) {
  platform::SetInputPending(true);
  // A click breaks off a GBK pair, so the waiting byte does not join a character typed at the new
  // place.
  m_chFirstByte = 0;
  // OnSetCursor and the autoscroll in OnTimer have no event of their own and work from this stored
  // point.
  lastMousePoint_ = event->position().toPoint();
  leftButtonDown_ = (event->buttons() & Qt::LeftButton) != 0;
  // A click that only takes the focus back from the zoom bar goes no further.
  if (!hasFocus() && OnMouseActivate()) return;
  setFocus(Qt::MouseFocusReason);
  const platform::Point p = PointOf(event);
  if (drag_) {
    // A right press cancels a drag; another left press is the drag's own.
    if (event->button() == Qt::RightButton) EndDrag(kDragRightPress);
    event->accept();
    return;
  }
  if (event->button() == Qt::LeftButton) OnLButtonDown(FlagsOf(event->modifiers()), p);
  else if (event->button() == Qt::RightButton) OnRButtonDown(FlagsOf(event->modifiers()), p);
  event->accept();
}

void CMainView::mouseDoubleClickEvent(QMouseEvent* event) {
  platform::SetInputPending(true);
  // The second press of a double click may have started a drag: it ends
  // unfinished, the double click is what counts.
  if (drag_) EndDrag(kDragEscape);
  // Qt sends this event in place of the second press, so a right double click has to be passed on
  // as a right press by hand.
  if (event->button() == Qt::LeftButton) OnLButtonDblClk(FlagsOf(event->modifiers()), PointOf(event));
  else if (event->button() == Qt::RightButton) OnRButtonDown(FlagsOf(event->modifiers()), PointOf(event));
  event->accept();
}

void CMainView::mouseMoveEvent(QMouseEvent* event) {
  const platform::Point p = PointOf(event);
  lastMousePoint_ = event->position().toPoint();
  leftButtonDown_ = (event->buttons() & Qt::LeftButton) != 0;
  if (drag_) {
    // The drag's pointer is updated before its step runs, so both see the same point.
    drag_->pointer = p;
    if (drag_->onStep) drag_->onStep(p);
    update();
    event->accept();
    return;
  }
  if (m_pCaptureObject) {
    // With neither a grab nor the button held, the release was missed, and the object is told that
    // its capture is over.
    if (QWidget::mouseGrabber() == this || (event->buttons() & Qt::LeftButton)) {
      m_pCaptureObject->OnObjectMessage(kObjMsgCaptureMove, this, PackedPoint(lastMousePoint_));
    } else {
      CancelObjectCapture();
    }
  }
  if (m_bMouseDown && doc_) {
    if (!(event->buttons() & Qt::LeftButton)) {
      // The button came up where the window did not see it, so the selection stops growing.
      m_bMouseDown = 0;
    } else {
      ExtendSelectionTo(lastMousePoint_);
    }
  } else if (!(event->buttons() & Qt::LeftButton)) {
    OnSetCursor();
  }
  QWidget::mouseMoveEvent(event);
}

void CMainView::mouseReleaseEvent(QMouseEvent* event) {
  const platform::Point p = PointOf(event);
  leftButtonDown_ = (event->buttons() & Qt::LeftButton) != 0;
  if (drag_) {
    if (event->button() == Qt::LeftButton) {
      drag_->pointer = p;
      // Stored before EndDrag, because the code that finishes the drag has no event from which to
      // read the keys.
      releaseModifiers_ = event->modifiers();
      EndDrag(kDragCompleted);
    }
    event->accept();
    return;
  }
  m_bMouseDown = 0;
  if (QWidget::mouseGrabber() == this) releaseMouse();
  if (m_pCaptureObject) {
    CBaseCom* object = m_pCaptureObject;
    // Cleared before the message, as in CancelObjectCapture, so the object gets this button-up and
    // not a cancel as well.
    m_pCaptureObject = nullptr;
    object->OnObjectMessage(kObjMsgButtonUp, this, PackedPoint(event->position().toPoint()));
  }
  QWidget::mouseReleaseEvent(event);
}

void CMainView::EditTextBox(CBaseCom& box) {
  const PageWindowHost& host = ThePageWindowHost();
  // A host without a text box editor and an editor that refuses the box end in the same message.
  if (!host.openTextBoxEditor || !host.openTextBoxEditor(*this, box))
    platform::AfxMessageBox(platform::G("不能进入文本框编辑环境."), platform::MB_OK | platform::MB_ICONSTOP);
}

bool CMainView::DragKey(QKeyEvent* event) {
  // False hands the key back to the caller for its usual meaning. During a drag each key counts as
  // used, so no command can change the document under the drag.
  if (!drag_) return false;
  switch (event->key()) {
    case Qt::Key_Escape: EndDrag(kDragEscape); return true;
    // The arrows move the pointer by single steps, which lets a drag be finished more exactly than
    // by hand.
    case Qt::Key_Left: MovePointerByArrowKey(-1, 0); return true;
    case Qt::Key_Right: MovePointerByArrowKey(1, 0); return true;
    case Qt::Key_Up: MovePointerByArrowKey(0, -1); return true;
    case Qt::Key_Down: MovePointerByArrowKey(0, 1); return true;
    default: return true;  // other keys wait for the drag to end
  }
}

}  // namespace pageview
