// The drag loops of the page window: the frame every drag shares (the
// pointer's steps, the release, the cancel by Esc or a right press, the
// arrow keys, autoscroll while the pointer stays outside the frame), and the
// four object drags: moving the selected objects, dragging a handle
// (resize, rotation knob, adjust handles), picking objects with a rubber
// band and placing a new object by dragging out its frame. Feedback is drawn
// by inversion over the composed window and vanishes with the drag; the
// document changes inside one undo record after the release.
#include <QCursor>
#include <QPainter>
#include <QTimer>
#include <algorithm>
#include <climits>
#include <cstdlib>

#include "document/efad_doc.h"
#include "pageview/main_view.h"
#include "pageobjects/base_com.h"
#include "pageobjects/embedded_item.h"
#include "pageobjects/geometry.h"
#include "pageobjects/object_anchor.h"
#include "pageobjects/object_drawing.h"
#include "pageobjects/text_box.h"
#include "platform/cp936.h"
#include "platform/prompter.h"
#include "platform/qt/qt_device_context.h"
#include "textcore/units.h"

namespace pageview {

namespace {

// Interval between autoscroll ticks. While the pointer rests outside the frame, the window scrolls
// and the drag takes a step about ten times a second, even with the mouse still.
constexpr int kDragTimerMs = 100;

// The feedback pen: dotted, one pixel, white, inverting what lies under it.
void SelectFeedbackPen(platform::DeviceContext& dc) {
  // White under XOR flips the colour bits of whatever lies below, so the line shows on both light
  // and dark ground. The null brush keeps Rectangle from filling its inside. Nothing is put back
  // here: the callers bracket the call with SaveDC and RestoreDC.
  dc.SelectPen(platform::PenSpec{platform::PS_DOT, 0, platform::RGB(255, 255, 255)});
  dc.SelectBrush(platform::BrushSpec{platform::BS_NULL, 0, 0});
  dc.SetROP2(platform::R2_XORPEN);
  dc.SetBkMode(platform::TRANSPARENT);
}

platform::Point Sub(platform::Point a, platform::Point b) { return platform::Point{a.x - b.x, a.y - b.y}; }
platform::Point Add(platform::Point a, platform::Point b) { return platform::Point{a.x + b.x, a.y + b.y}; }

}  // namespace

// ---------------------------------------------------------------------------
// The frame

bool CMainView::StartDrag(std::unique_ptr<DragSession> session, platform::Point pointer) {
  // A second drag is refused while one runs. The refused session is destroyed without its onEnd
  // being called, so a caller that owes somebody an answer must look at the result, as
  // TrackObjectHandle does.
  if (drag_ || !session) return false;
  // The previous session is freed here and not in EndDrag. An onEnd handler must therefore not
  // start a new drag itself: that would free the session whose handler is still running.
  endedDrag_.reset();
  session->pointer = pointer;
  drag_ = std::move(session);
  // The timer is made once, as a child of this window, and reused by later drags. Connecting it
  // inside the same test keeps one tick from running the handler several times.
  if (drag_->autoscroll) {
    if (!dragTimer_) {
      dragTimer_ = new QTimer(this);
      dragTimer_->setInterval(kDragTimerMs);
      connect(dragTimer_, &QTimer::timeout, this, [this] { DragTimerTick(); });
    }
    dragTimer_->start();
  }
  // BlankCursor stands for "no cursor of its own": the one in force then stays.
  if (drag_->cursor != Qt::BlankCursor) setCursor(drag_->cursor);
  update();
  return true;
}

// Ends the drag for whatever reason and passes that reason on. The handlers in this file change
// the document only for kDragCompleted; any other value makes them drop what was dragged.
void CMainView::EndDrag(int how) {
  if (!drag_) return;
  if (dragTimer_) dragTimer_->stop();
  // The session stays alive until the next drag: its own handlers may end it.
  endedDrag_ = std::move(drag_);
  update();
  // drag_ is already empty at this point, so a nested EndDrag returns at once and the repaint
  // asked for above shows no feedback. The handler gets the pointer last stored in the session.
  if (endedDrag_->onEnd) endedDrag_->onEnd(endedDrag_->pointer, how);
  OnSetCursor();
}

void CMainView::DragTimerTick() {
  if (!drag_ || !drag_->autoscroll) return;
  // The frame around the page window (or the window itself without one).
  QRect frame = rect();
  // mapFrom gives the parent's corner in this window's coordinates, the same ones the session's
  // pointer uses, so the two can be compared directly.
  if (QWidget* parent = parentWidget()) frame = QRect(mapFrom(parent, QPoint(0, 0)), parent->size());
  const platform::Point p = drag_->pointer;
  unsigned h = kNoScroll, v = kNoScroll;
  // QRect::right() is the last pixel inside, hence the + 1. With a frame at 0 and 800 wide, x <= 0
  // scrolls one way and x >= 800 the other; 799 does not scroll.
  if (p.x <= frame.left()) h = kLineUp;
  else if (p.x >= frame.right() + 1) h = kLineDown;
  if (p.y <= frame.top()) v = kLineUp;
  else if (p.y >= frame.bottom() + 1) v = kLineDown;
  if (h == kNoScroll && v == kNoScroll) return;
  // The horizontal step travels in the low byte and the vertical one in the byte above; an axis
  // that stays still carries kNoScroll.
  OnScroll(h | (v << 8), 0, true);
  if (drag_ && drag_->tickUpdatesAtOnce) RenderNow();
  // The step is repeated with an unchanged client point because the page has moved beneath it: a
  // rubber band, for one, now ends at another place on the page. drag_ is tested again after each
  // call, so a drag that ended meanwhile gets no step.
  if (drag_ && drag_->onStep) drag_->onStep(p);
  update();
}

// Without a drag this just shifts the mouse cursor. During one, the session's pointer moves by the
// same amount and the step runs at once, without waiting for a mouse event.
void CMainView::MovePointerByArrowKey(int dx, int dy) {
  const QPoint global = QCursor::pos() + QPoint(dx, dy);
  QCursor::setPos(global);
  if (!drag_) return;
  drag_->pointer = Add(drag_->pointer, platform::Point{dx, dy});
  if (drag_->onStep) drag_->onStep(drag_->pointer);
  update();
}

void CMainView::PaintDragFeedback(QPainter& painter, const QRect& clip) {
  if (!drag_ || !drag_->drawFeedback) return;
  // The feedback goes onto a copy, so backing_ never carries inverted pixels. Nothing has to be
  // erased between steps: the next paint starts again from the unmarked image.
  QImage shown = backing_.copy();
  {
    platform::QtImageDeviceContext dc(shown, 96);
    OnPrepareDC(dc);
    drag_->drawFeedback(dc);
  }
  painter.drawImage(clip, shown, clip);
}

// Turns a client point into a point on the given page, in place. Returns 0 and leaves the point as
// it was when there is no document or the page is not in view; callers use that to keep their last
// good position.
int CMainView::ClientToPagePoint(platform::Point& point, int page) {
  if (!doc_) return 0;
  const VisiblePage* v = FindVisiblePage(page);
  if (!v) return 0;
  // Taking off the page's place in the window and adding the part scrolled away gives pixels from
  // the page's own corner. With client.left 30 and deviceVisible.left 200, a pointer at x 50 lies
  // 50 - 30 + 200 = 220 pixels into the page.
  platform::Point q = DevicePointToLogical(platform::Point{point.x - v->client.left + v->deviceVisible.left,
                                                           point.y - v->client.top + v->deviceVisible.top});
  const platform::Size shown = doc_->GetShownPageSize();
  // A pointer beyond the page gives the nearest point on its edge. On a page 2100 wide, 2350
  // becomes 2100 and -40 becomes 0.
  q.x = std::clamp(q.x, 0, shown.cx);
  q.y = std::clamp(q.y, 0, shown.cy);
  point = q;
  return 1;
}

platform::Point CMainView::DeviceDeltaToLogical(platform::Point delta) const {
  // Subtracting the converted origin cancels any fixed shift in the mapping, so a distance is
  // scaled and not displaced.
  return Sub(DevicePointToLogical(delta), DevicePointToLogical(platform::Point{0, 0}));
}

platform::Point CMainView::ShownPointToStored(platform::Point p) const {
  // What the drawing adds (OffsetRectToPaper) comes off again, so that an
  // object lands where the pointer put it.
  platform::Rect r{p.x, p.y, p.x, p.y};
  // An empty rectangle at the origin comes back from OffsetRectToPaper holding nothing but the
  // shift. If that is (50, 30), the shown point (350, 230) is stored as (300, 200). The document
  // must exist: doc_ is not tested here.
  platform::Rect corner{0, 0, 0, 0};
  doc_->OffsetRectToPaper(corner);
  r.left -= corner.left;
  r.top -= corner.top;
  return platform::Point{r.left, r.top};
}

// ---------------------------------------------------------------------------
// Moving the selected objects

void CMainView::TrackObjectMove(CBaseCom& pressed, platform::Point press, const VisiblePage& entry) {
  // Nothing in the document changes while the pointer moves. The press collects outlines and
  // positions, the steps note the pointer, and onEnd writes the new rectangles.
  if (!doc_ || drag_) return;
  // Objects are remembered by id and not by pointer, so one that disappears during the drag is
  // simply skipped at the release.
  struct Moving {
    std::int32_t id;
    platform::MetafileHandle outline;
    platform::Point topLeft;
  };
  // The anchor: the press point on the page.
  const platform::Point anchor = DevicePointToLogical(platform::Point{
      press.x - entry.client.left + entry.deviceVisible.left, press.y - entry.client.top + entry.deviceVisible.top});
  std::vector<Moving> set;
  for (CBaseCom* o : SelectedObjects()) {
    // Objects on other pages stay out because the whole set lands on the single page under the
    // pointer. Locked objects do not move either.
    if (o->m_page != pressed.m_page || o->IsLocked()) continue;
    platform::MetafileHandle outline;
    // An object that gives no outline is left out of the move itself, not just out of the
    // feedback.
    if (o->OnObjectMessage(kObjMsgGetOutline, &outline, 0) != ObjResultDone) continue;
    platform::Rect r = o->m_rect;
    // r is a copy in shown coordinates, the same ones the anchor uses. The object's stored
    // rectangle is untouched.
    doc_->OffsetRectToPaper(r);
    set.push_back(Moving{o->m_id, outline, platform::Point{r.left, r.top}});
  }
  if (set.empty()) return;
  auto session = std::make_unique<DragSession>();
  session->autoscroll = true;
  // onStep writes these values and drawFeedback reads them, both long after this method has
  // returned, so the closures share them on the heap. Until the first step shown stays false, and
  // a mere press draws no outline.
  auto pointer = std::make_shared<platform::Point>(press);
  auto shown = std::make_shared<bool>(false);
  session->onStep = [pointer, shown](platform::Point p) {
    *pointer = p;
    *shown = true;
  };
  // The outlines at the pointer, each where the object lies against the
  // anchor (the press point on the page as it was when the drag began).
  session->drawFeedback = [set, anchor, pointer, shown](platform::DeviceContext& dc) {
    if (!*shown) return;
    dc.SaveDC();
    SelectFeedbackPen(dc);
    const platform::Point origin = dc.GetViewportOrg();
    for (const Moving& m : set) {
      if (!m.outline) continue;
      // Subtracting the converted zero point cancels the viewport origin, including the one set
      // for the previous object, and leaves a pure pixel distance. If the press was 40 pixels
      // right of the object's corner and the pointer is at 300, the outline starts at 260.
      const platform::Point d = dc.LPtoDP(Sub(anchor, m.topLeft));
      const platform::Point zero = dc.LPtoDP(platform::Point{0, 0});
      dc.SetViewportOrg(pointer->x - (d.x - zero.x), pointer->y - (d.y - zero.y));
      EnumMetafilePolygons(dc, *m.outline);
    }
    dc.SetViewportOrg(origin.x, origin.y);
    dc.RestoreDC(-1);
  };
  session->onEnd = [this, set, anchor](platform::Point release, int how) {
    if (how != kDragCompleted || !doc_) return;
    int page = 0;
    // The release may be over another page than the press. Over no page at all, nothing moves.
    const VisiblePage* v = PageAtPoint(release, &page);
    if (!v) return;
    const platform::Point p = DevicePointToLogical(platform::Point{release.x - v->client.left + v->deviceVisible.left,
                                                                   release.y - v->client.top + v->deviceVisible.top});
    // From a page number to the page window's entry, which is what m_page holds: with two pages to
    // an entry, page 5 belongs to entry 2.
    const int objectPage = page / PagesPerEntry();
    doc_->BeginUndoRecord(m_nCaretLine, static_cast<std::int16_t>(m_nCaretColumn));
    for (const Moving& m : set) {
      CBaseCom* o = doc_->FindObjectById(m.id);
      if (!o) continue;
      // Each object keeps its distance from the anchor, so the set keeps its arrangement. A corner
      // at (300, 200) with the anchor at (340, 260) and a release at (900, 500) goes to (860,
      // 440).
      const platform::Point shownTopLeft = Add(p, Sub(m.topLeft, anchor));
      const platform::Point topLeft = ShownPointToStored(shownTopLeft);
      // Width and height come from the object as it is now; the move changes nothing but the
      // position.
      const platform::Rect r{topLeft.x, topLeft.y, topLeft.x + o->m_rect.Width(), topLeft.y + o->m_rect.Height()};
      MoveObject(*o, objectPage, r);
    }
    doc_->EndUndoRecord(m_nCaretLine, m_nCaretColumn);
  };
  StartDrag(std::move(session), press);
}

// ---------------------------------------------------------------------------
// Dragging a handle

void CMainView::TrackObjectHandle(CBaseCom& object, const ObjectHitParams& hitAtPress,
                                  std::function<void(int completed)> done) {
  // done is called once on each path: with 0 when a drag is already running, when the object
  // declines, or when StartDrag refuses, and otherwise from onEnd with the outcome. Unlike a move,
  // the object itself is told of each step.
  if (!doc_ || drag_) {
    if (done) done(0);
    return;
  }
  // Shared by the three handlers. params.m_hit points at hit inside the same structure, so the
  // state must stay in one place once that pointer is set.
  struct HandleDrag {
    ObjectHitParams hit;
    ObjectDragParams params;
    platform::Rect deviceRect;  // the object's device area at the press
    platform::Point topLeft;    // its rectangle's top-left at the press (0.1 mm)
    platform::MetafileHandle outline;
    std::int32_t id = 0;
  };
  auto state = std::make_shared<HandleDrag>();
  state->hit = hitAtPress;
  state->hit.m_dc = &ClientDC();
  state->params.m_hit = &state->hit;
  state->deviceRect = hitAtPress.m_rect;
  state->topLeft = platform::Point{object.m_rect.left, object.m_rect.top};
  state->id = object.m_id;
  const platform::Point press = hitAtPress.m_point;
  // Expresses the pointer as a share of the object's area at the press, 0 at one edge and 8191 at
  // the other. With the area at 100 and 200 wide, x 150 gives about 2048. Positions outside the
  // area fall below 0 or above 8191. The area stays the one of the press while the object changes.
  const auto gridOf = [state](platform::Point p) {
    platform::QtImageDeviceContext* none = nullptr;
    (void)none;
    const platform::Rect& r = state->deviceRect;
    // An object without width or height, such as a straight line, would otherwise cause a division
    // by zero.
    const int w = r.Width() == 0 ? 1 : r.Width();
    const int h = r.Height() == 0 ? 1 : r.Height();
    return platform::Point{platform::MulDiv(p.x - r.left, 8191, w), platform::MulDiv(p.y - r.top, 8191, h)};
  };
  state->params.m_grid = gridOf(press);
  // The object gets the pointer in three forms: m_grid relative to its size, m_pagePosition as the
  // logical distance from its top-left at the press, and m_offset as the way covered since the
  // press.
  state->params.m_pagePosition =
      DeviceDeltaToLogical(Sub(press, platform::Point{state->deviceRect.left, state->deviceRect.top}));
  state->params.m_offset = platform::Point{0, 0};
  if (object.OnObjectMessage(kObjMsgDragBegin, &state->params, 0) != ObjResultDone) {
    if (done) done(0);
    return;
  }
  auto session = std::make_unique<DragSession>();
  session->onStep = [this, state, press, gridOf](platform::Point p) {
    CBaseCom* o = doc_ ? doc_->FindObjectById(state->id) : nullptr;
    if (!o) return;
    // Dropped before the message, so an object that supplies no outline for this step shows none,
    // not the outdated one.
    state->outline.reset();
    state->params.m_offset = DeviceDeltaToLogical(Sub(p, press));
    state->params.m_grid = gridOf(p);
    state->params.m_pagePosition =
        DeviceDeltaToLogical(Sub(p, platform::Point{state->deviceRect.left, state->deviceRect.top}));
    o->OnObjectMessage(kObjMsgDragStep, &state->params, reinterpret_cast<std::intptr_t>(&state->outline));
  };
  session->drawFeedback = [this, state](platform::DeviceContext& dc) {
    CBaseCom* o = doc_ ? doc_->FindObjectById(state->id) : nullptr;
    if (!o || !state->outline) return;
    // The outline where the object's top-left now lies.
    const platform::Point moved =
        Sub(dc.LPtoDP(platform::Point{o->m_rect.left, o->m_rect.top}), dc.LPtoDP(state->topLeft));
    // The outline follows the object's own corner and not the pointer. When the right edge is
    // dragged the corner rests and the origin stays; when the left edge moves the corner by -20
    // pixels, an origin at 120 becomes 100.
    const platform::Point origin{state->deviceRect.left + moved.x, state->deviceRect.top + moved.y};
    DrawOutlineAt(dc, *state->outline, origin);
  };
  session->onEnd = [this, state, done](platform::Point, int how) {
    const int completed = how == kDragCompleted ? 1 : 0;
    // The object hears of the end after a cancel too, with completed 0, and before done runs.
    if (CBaseCom* o = doc_ ? doc_->FindObjectById(state->id) : nullptr)
      o->OnObjectMessage(kObjMsgDragEnd, &state->params, completed);
    state->outline.reset();
    if (done) done(completed);
  };
  if (!StartDrag(std::move(session), press) && done) done(0);
}

void CMainView::DrawOutlineAt(platform::DeviceContext& dc, const platform::Metafile& outline,
                              platform::Point deviceOrigin) {
  dc.SaveDC();
  SelectFeedbackPen(dc);
  const platform::Point old = dc.GetViewportOrg();
  // Moving the viewport puts logical (0, 0) of the outline on the given pixel while its scale
  // stays that of the window.
  dc.SetViewportOrg(deviceOrigin.x, deviceOrigin.y);
  EnumMetafilePolygons(dc, outline);
  dc.SetViewportOrg(old.x, old.y);
  dc.RestoreDC(-1);
}

// ---------------------------------------------------------------------------
// Placing a new object

void CMainView::TrackObjectCreation(std::unique_ptr<CBaseCom> object, platform::Point press, int entryPage) {
  // The drag owns the new object until the release. It passes to the document if it is placed;
  // otherwise it is destroyed with the session, or right here on an early return.
  if (!doc_ || drag_ || !object) return;
  const int p = entryPage * PagesPerEntry();
  platform::Point anchor = press;
  if (!ClientToPagePoint(anchor, p)) return;
  // finished says that the object's answer or the release has settled the matter, so onEnd does
  // not feed a second message. last is the client point of the latest successful feed, by which a
  // click is told from a drag.
  struct Creation {
    std::unique_ptr<CBaseCom> object;
    platform::MetafileHandle outline;
    bool created = false;
    bool finished = false;
    platform::Point last;
  };
  auto state = std::make_shared<Creation>();
  state->object = std::move(object);
  state->last = press;
  // The object receives the address of a copy, so the anchor from which the offsets are measured
  // cannot be altered by it.
  platform::Point begin = anchor;
  state->object->OnObjectMessage(kObjMsgCreateBegin, &begin, 0);
  auto session = std::make_unique<DragSession>();
  session->autoscroll = true;
  // Feeds one message to the object: the pointer on the page relative to
  // the anchor; the answer ends the drag (119 placed, 130 dropped).
  const auto feed = [this, state, anchor, p](platform::Point client, int message) {
    platform::Point q = client;
    // With the page out of view the object hears nothing. 0 is neither of the two closing answers,
    // so the drag goes on.
    if (!ClientToPagePoint(q, p)) return 0;
    state->last = client;
    ObjectCreateTrack track;
    track.m_message = message;
    track.m_offset = Sub(q, anchor);
    state->outline.reset();
    return state->object->OnObjectMessage(kObjMsgCreateTrack, &track, reinterpret_cast<std::intptr_t>(&state->outline));
  };
  session->onStep = [this, state, feed](platform::Point point) {
    if (state->finished) return;
    const int answer = feed(point, kWmMouseMove);
    if (answer == ObjResultDone || answer == ObjResultIgnored) {
      state->created = answer == ObjResultDone;
      state->finished = true;
      // The object may close the drag before the button is released. Both answers end it as
      // completed; created tells onEnd whether there is something to place.
      EndDrag(kDragCompleted);
    }
  };
  session->drawFeedback = [this, state, p](platform::DeviceContext& dc) {
    // Once the object has been handed to the document, state->object is empty and nothing is
    // drawn.
    if (state->outline && state->object) DrawCreationOutline(*state->object, dc, *state->outline, p);
  };
  session->onEnd = [this, state, feed, press, entryPage](platform::Point release, int how) {
    if (!state->finished) {
      if (how == kDragCompleted) {
        // The release is fed as a last message, which also brings the object's frame up to the
        // release point. After a cancel this is skipped and created stays false.
        const int answer = feed(release, kWmLButtonUp);
        state->created = answer == ObjResultDone;
      }
      state->finished = true;
    }
    int created = state->created ? 1 : 0;
    // The flag goes by address and is read again below, so the object can still change the
    // verdict. The message is sent for cancelled drags as well.
    state->object->OnObjectMessage(kObjMsgCreateEnd, &created, 1);
    state->outline.reset();
    // A click of 2 pixels or less places nothing.
    const bool moved = std::abs(state->last.x - press.x) > 2 || std::abs(state->last.y - press.y) > 2;
    // More than 2 pixels along one axis is enough. From a press at (100, 100), ending at (102, 99)
    // places nothing and ending at (103, 100) places the object.
    if (!created || !moved || !doc_) return;
    std::unique_ptr<CBaseCom> n = std::move(state->object);
    if (auto* box = dynamic_cast<CNPTextBox*>(n.get())) box->ClampMargins();
    const platform::Point topLeft = ShownPointToStored(platform::Point{n->m_rect.left, n->m_rect.top});
    // The object was built in shown coordinates and is stored without the paper offset. The new
    // rectangle is complete before it is assigned, so Width and Height still read the old one.
    n->m_rect = platform::Rect{topLeft.x, topLeft.y, topLeft.x + n->m_rect.Width(), topLeft.y + n->m_rect.Height()};
    n->m_page = entryPage;
    // Taken before the ownership moves on: n is empty after AddPageObject.
    CBaseCom* placed = n.get();
    doc_->BeginUndoRecord(m_nCaretLine, static_cast<std::int16_t>(m_nCaretColumn));
    doc_->AddPageObject(std::move(n));
    doc_->RecordObjectInsertion(*placed);
    doc_->EndUndoRecord(m_nCaretLine, m_nCaretColumn);
    if (auto* box = AsTextBox(placed)) {
      // The id is read after the object has joined the document, and it must be in place before
      // the box is laid out.
      box->m_ownerId = placed->m_id;
      doc_->LayOutTextBox(*box);
    }
    SelectObject(placed, 0);
    InvalidateObject(*placed);
  };
  StartDrag(std::move(session), press);
}

void CMainView::DrawCreationOutline(CBaseCom& object, platform::DeviceContext& dc, const platform::Metafile& outline,
                                    int page) {
  const VisiblePage* v = FindVisiblePage(page);
  if (!v) return;
  dc.SaveDC();
  // Logical (0, 0) of the outline falls on the object's top-left on the page.
  platform::Point topLeft{object.m_rect.left, object.m_rect.top};
  PagePointToView(topLeft, dc, *v);
  // Converted while the view's mapping still holds; the viewport is moved to this pixel further
  // down.
  const platform::Point device = dc.LPtoDP(topLeft);
  // Keeps the outline within its own page's part of the window. The clip takes logical units,
  // hence the conversion.
  dc.IntersectClipRect(dc.DPtoLP(v->client));
  SelectFeedbackPen(dc);
  const platform::Point old = dc.GetViewportOrg();
  dc.SetViewportOrg(device.x, device.y);
  EnumMetafilePolygons(dc, outline);
  dc.SetViewportOrg(old.x, old.y);
  dc.RestoreDC(-1);
}

// ---------------------------------------------------------------------------
// The rubber band

void CMainView::TrackRubberBand(platform::Point press, int entryPage, bool shift) {
  // The band is kept in page coordinates. When autoscroll moves the page, its start therefore
  // stays on the same spot of the page and the band grows.
  if (!doc_ || drag_) return;
  const int p = entryPage * PagesPerEntry();
  platform::Point start = press;
  if (!ClientToPagePoint(start, p)) return;
  struct Band {
    platform::Point end;
    bool shown = false;
    bool released = false;
  };
  auto state = std::make_shared<Band>();
  state->end = start;
  auto session = std::make_unique<DragSession>();
  session->autoscroll = true;
  session->onStep = [this, state, p](platform::Point point) {
    platform::Point q = point;
    // With the page out of view the band keeps its last end.
    if (!ClientToPagePoint(q, p)) return;
    state->end = q;
    state->shown = true;
  };
  session->drawFeedback = [this, state, start, p](platform::DeviceContext& dc) {
    if (!state->shown) return;
    const VisiblePage* v = FindVisiblePage(p);
    if (!v) return;
    platform::Point a = start, b = state->end;
    PagePointToView(a, dc, *v);
    PagePointToView(b, dc, *v);
    const platform::Rect r =
        platform::Rect{dc.LPtoDP(a).x, dc.LPtoDP(a).y, dc.LPtoDP(b).x, dc.LPtoDP(b).y}.Normalized();
    dc.SaveDC();
    // The corners are already in pixels, so the page mapping must be off while the rectangle is
    // drawn. RestoreDC brings it back.
    textcore::SwitchToDeviceUnits(dc);
    SelectFeedbackPen(dc);
    dc.Rectangle(r);
    dc.RestoreDC(-1);
  };
  session->onEnd = [this, state, start, p, entryPage, shift](platform::Point release, int how) {
    if (how != kDragCompleted || !doc_) return;
    platform::Point q = release;
    if (ClientToPagePoint(q, p)) state->end = q;
    // This comes before the test for an empty band, so a plain click on the page clears the
    // selection, while a click with Shift leaves it alone.
    if (!shift) DeselectObjects(nullptr);
    const platform::Rect band = platform::Rect{start.x, start.y, state->end.x, state->end.y}.Normalized();
    if (band.IsEmpty()) return;
    // The left and top borders belong to the band, the right and bottom ones do not: in a band
    // from 100 to 500, an object ending at 499 fits and one ending at 500 does not.
    const auto inside = [&band](platform::Point pt) {
      return pt.x >= band.left && pt.x < band.right && pt.y >= band.top && pt.y < band.bottom;
    };
    // A copy of the list is walked, so selecting and deselecting on the way cannot disturb the
    // loop.
    std::vector<CBaseCom*> candidates;
    for (const auto& o : doc_->m_objects) candidates.push_back(o.get());
    for (CBaseCom* o : candidates) {
      if (!o || o->IsAnchored()) continue;
      // The band's page, and objects repeated onto it from earlier pages.
      bool onPage = o->m_page == entryPage;
      if (!onPage && o->m_page < entryPage) {
        if (o->m_flags & kObjectRepeatAll) onPage = true;
        // An object on page 3 repeated with the same parity counts on page 7 (difference 4) but
        // not on page 6 (difference 3).
        if ((o->m_flags & kObjectRepeatSameParity) && (entryPage - o->m_page) % 2 == 0) onPage = true;
      }
      if (!onPage) continue;
      platform::Rect r = o->m_rect;
      doc_->OffsetRectToPaper(r);
      // A rotated object is judged by the upright box around its turned corners, so it has to lie
      // within the band as it is seen. Two opposite corners of that box are enough for the test.
      platform::Point c[4];
      RotateRectCorners(r, c[0], c[1], c[2], c[3], o->m_rotation,
                        platform::Point{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
      const platform::Rect box = PointsBoundingRect(std::span<const platform::Point>(c, 4));
      if (!inside(platform::Point{box.left, box.top}) || !inside(platform::Point{box.right, box.bottom})) continue;
      // Shift toggles: objects already selected are released and the others join the selection.
      if (shift && IsSelected(*o)) DeselectObjects(o);
      else SelectObject(o, 1);
    }
  };
  StartDrag(std::move(session), press);
}

}  // namespace pageview

namespace pageview {

// ---------------------------------------------------------------------------
// Embedded items: moved and resized by their frame

void CMainView::InvalidateItem(const StoredOleItem& item) {
  // An item without a place in the window needs no repaint. The area reaches past the frame by the
  // handle size and a little more, so the handles are repainted with it.
  platform::Rect r{};
  if (GetItemDeviceRect(item, r))
    update(QRect(r.left - kHandleSize - 1, r.top - kHandleSize - 1, r.Width() + 2 * kHandleSize + 3,
                 r.Height() + 2 * kHandleSize + 3));
}

// Repaints the old and the new place, which is why InvalidateItem runs on both sides of the
// change. It writes no undo record; the caller records the new geometry beforehand.
void CMainView::MoveItem(StoredOleItem& item, int page, const platform::Rect& rect) {
  InvalidateItem(item);
  const platform::Rect r = rect.Normalized();
  item.m_page = page;
  item.m_left = r.left;
  item.m_top = r.top;
  item.m_extentX = r.Width();
  item.m_extentY = r.Height();
  InvalidateItem(item);
}

void CMainView::OpenCurrentItem() {
  StoredOleItem* item = GetCurrentItem();
  if (!item) return;
  // No program of an item can run here: the item keeps its bytes as they
  // are and the user is told why it does not open.
  platform::AfxMessageBox(EmbeddedItemRefusal(), platform::MB_OK | platform::MB_ICONSTOP);
}

void CMainView::TrackItem(StoredOleItem& item, platform::Point press, const platform::Rect& deviceRect) {
  // The reference to the item is used during the press alone. Later steps look it up by number,
  // since the document's list may have changed by then.
  if (!doc_ || drag_) return;
  // Which sides the press takes: a corner or edge handle moves those sides,
  // the inside moves the whole frame.
  const platform::Rect& r = deviceRect;
  const auto near = [](int a, int b) { return std::abs(a - b) <= kHandleSize; };
  const int mx = (r.left + r.right) / 2, my = (r.top + r.bottom) / 2;
  bool left = false, top = false, right = false, bottom = false;
  const bool onX = near(press.x, r.left) || near(press.x, r.right) || near(press.x, mx);
  const bool onY = near(press.y, r.top) || near(press.y, r.bottom) || near(press.y, my);
  // Handles sit at the corners and the middles of the sides. On a frame of 200 by 100, a press at
  // (200, 50) takes the right side; (100, 50) is near both middles and moves the whole frame.
  if (onX && onY && !(near(press.x, mx) && near(press.y, my))) {
    left = near(press.x, r.left);
    right = near(press.x, r.right);
    top = near(press.y, r.top);
    bottom = near(press.y, r.bottom);
  }
  const bool whole = !(left || top || right || bottom);
  struct ItemDrag {
    platform::Point delta;
    platform::Point pointer;
    bool moved = false;
  };
  auto st = std::make_shared<ItemDrag>();
  const std::int32_t number = item.m_itemNumber;
  const platform::Rect start = OleItemRect(item).Normalized();
  // Where the press took the frame: the pointer keeps that place in it.
  const platform::Point grip = DeviceDeltaToLogical(Sub(press, platform::Point{r.left, r.top}));
  const auto target = [=](platform::Point d) {
    platform::Rect t = start;
    // A side being dragged stops kMinimumSide short of the opposite one, so the frame cannot turn
    // over. With sides at 100 and 400, dragging the right one by -350 ends at 100 + kMinimumSide,
    // not at 50.
    if (left) t.left = std::min(t.left + d.x, t.right - kMinimumSide);
    if (right) t.right = std::max(t.right + d.x, t.left + kMinimumSide);
    if (top) t.top = std::min(t.top + d.y, t.bottom - kMinimumSide);
    if (bottom) t.bottom = std::max(t.bottom + d.y, t.top + kMinimumSide);
    return t;
  };
  const auto find = [this, number]() -> StoredOleItem* {
    if (!doc_) return nullptr;
    for (StoredOleItem& i : doc_->m_oleItems)
      if (i.m_itemNumber == number) return &i;
    return nullptr;
  };
  auto session = std::make_unique<DragSession>();
  // A resize stays on its page and does not scroll; only a frame moved as a whole can travel.
  session->autoscroll = whole;
  session->onStep = [this, st, press](platform::Point p) {
    st->delta = DeviceDeltaToLogical(Sub(p, press));
    st->pointer = p;
    // Judged anew at each step: a pointer back on the press point counts as not moved, and the
    // release then changes nothing.
    st->moved = p.x != press.x || p.y != press.y;
  };
  // Capturing r by value copies the rectangle it refers to, so the handler does not depend on the
  // caller's variable.
  session->drawFeedback = [this, st, target, find, whole, r, press](platform::DeviceContext& dc) {
    if (!st->moved) return;
    if (whole) {
      // The frame follows the pointer over whatever page lies under it.
      const platform::Rect t{r.left + st->pointer.x - press.x, r.top + st->pointer.y - press.y,
                             r.right + st->pointer.x - press.x, r.bottom + st->pointer.y - press.y};
      dc.SaveDC();
      textcore::SwitchToDeviceUnits(dc);
      SelectFeedbackPen(dc);
      dc.Rectangle(t);
      dc.RestoreDC(-1);
      return;
    }
    const StoredOleItem* i = find();
    if (!i) return;
    const VisiblePage* v = FindVisiblePage(i->m_page * PagesPerEntry());
    if (!v) return;
    platform::Rect t = target(st->delta);
    doc_->OffsetRectToPaper(t);
    PageRectToView(t, dc, *v);
    dc.SaveDC();
    SelectFeedbackPen(dc);
    dc.Rectangle(t.Normalized());
    dc.RestoreDC(-1);
  };
  session->onEnd = [this, st, target, find, whole, grip](platform::Point release, int how) {
    if (how != kDragCompleted || !st->moved || !doc_) return;
    StoredOleItem* it = find();
    if (!it) return;
    if (!whole) {
      // The size comes from the last step's delta, so the result is the frame last drawn.
      const platform::Rect t = target(st->delta);
      doc_->BeginUndoRecord(m_nCaretLine, static_cast<std::int16_t>(m_nCaretColumn));
      // Recorded while the item still has its old geometry; MoveItem overwrites it.
      doc_->RecordOleItemGeometry(*it, it->m_page, t);
      MoveItem(*it, it->m_page, t);
      doc_->EndUndoRecord(m_nCaretLine, m_nCaretColumn);
      return;
    }
    // Released over another page window: the item goes there at the drop
    // point, and leaves this document unless Ctrl was held (a copy).
    const QPoint global = mapToGlobal(QPoint(release.x, release.y));
    CMainView* other = rect().contains(QPoint(release.x, release.y)) ? this : PageWindowAt(global);
    if (!other) return;
    if (other != this) {
      const QPoint local = other->mapFromGlobal(global);
      int page = 0;
      platform::Point topLeft;
      if (!other->ItemDropPlace(platform::Point{local.x(), local.y()}, grip, page, topLeft)) return;
      // The item is placed in the other window first and deleted here only if that worked, so a
      // failed drop loses nothing.
      if (!other->PlaceItem(EmbeddedItemPrivateForm(*it), page, topLeft)) return;
      if (releaseModifiers_ & Qt::ControlModifier) return;
      // Looked up again because placing the item may have changed the list that the earlier
      // pointer led into.
      if (StoredOleItem* source = find()) {
        // DeleteCurrentItem works on the current item, so the source must be made current first.
        // If the text refers to it, it becomes anchored there and is not removed.
        SetCurrentItem(source);
        DeleteCurrentItem();
      }
      return;
    }
    // Dropped in this window: onto the page under the pointer, at the drop
    // point (a copy there when Ctrl is held); within 5 units of where it was
    // on the same page, it stays.
    int page = 0;
    platform::Point topLeft;
    if (!ItemDropPlace(release, grip, page, topLeft)) return;
    if (releaseModifiers_ & Qt::ControlModifier) {
      PlaceItem(EmbeddedItemPrivateForm(*it), page, topLeft);
      return;
    }
    if (page == it->m_page && std::abs(topLeft.x - it->m_left) <= 5 && std::abs(topLeft.y - it->m_top) <= 5) return;
    const platform::Rect t{topLeft.x, topLeft.y, topLeft.x + it->m_extentX, topLeft.y + it->m_extentY};
    doc_->BeginUndoRecord(m_nCaretLine, static_cast<std::int16_t>(m_nCaretColumn));
    doc_->RecordOleItemGeometry(*it, page, t);
    MoveItem(*it, page, t);
    doc_->EndUndoRecord(m_nCaretLine, m_nCaretColumn);
  };
  StartDrag(std::move(session), press);
}

}  // namespace pageview

namespace pageview {

void CMainView::DeleteCurrentItem() {
  StoredOleItem* item = GetCurrentItem();
  if (!item || !doc_) return;
  // The text refers to an item by its number plus kOleItemIdBase, cut to 16 bits. The search below
  // has to use that form and not the bare number.
  std::vector<std::uint16_t> referenced;
  doc_->CollectReferencedObjectIds(referenced);
  // Kept apart because the removal at the end goes by number.
  const std::int32_t number = item->m_itemNumber;
  InvalidateItem(*item);
  doc_->BeginUndoRecord(m_nCaretLine, static_cast<std::int16_t>(m_nCaretColumn));
  // An item anchored in the text stays with its anchor: it is marked
  // anchored and drawn in its line from then on.
  if (std::find(referenced.begin(), referenced.end(), static_cast<std::uint16_t>(number + kOleItemIdBase)) !=
      referenced.end()) {
    doc_->RecordOleItemAnchoring(*item, true);
    item->m_flags |= kObjectAnchored;
    SetCurrentItem(nullptr);
    doc_->EndUndoRecord(m_nCaretLine, m_nCaretColumn);
    return;
  }
  // The removal is recorded while the item still exists. The current item is then cleared before
  // the item leaves the list, so it does not name something that is gone.
  doc_->RecordOleItemRemoval(*item);
  doc_->EndUndoRecord(m_nCaretLine, m_nCaretColumn);
  m_nCurrentItem = 0;
  doc_->RemoveOleItem(number);
}

}  // namespace pageview
