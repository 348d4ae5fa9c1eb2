/*
 * Shows a document's first page, either fitted into the window or at full size. A path set by the
 * owner is loaded by the next paint, which draws into an off-screen image and copies that to the
 * window. The zoom state and the view rectangle decide where the page is drawn: a click without
 * movement toggles them, and a drag at full size shifts the rectangle within limits. A loaded
 * document stays until Reset, so the owner must reset before giving another path.
 */
#include "dialogs/files/document_preview.h"

#include <QApplication>
#include <QCursor>
#include <QFontDatabase>
#include <QImage>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>

#include "document/efad_doc.h"
#include "document/files/doc_text_part.h"
#include "document/links.h"
#include "platform/key_state.h"
#include "platform/qt/qt_device_context.h"
#include "textcore/units.h"

namespace dialogs {

namespace {

using platform::Point;
using platform::Rect;

// The program's zoom cursor: a magnifying glass with its hot spot in the
// glass.
QCursor ZoomCursor() {
  // The glass is drawn twice, a 4 pixel white stroke under a 2 pixel black one, which leaves a
  // white rim that keeps it visible on dark pages. The circle's centre (16, 15) is also the hot
  // spot.
  QPixmap pixmap(32, 32);
  pixmap.fill(Qt::transparent);
  {
    // The painter lives in its own block because it must be finished before the pixmap is made
    // into a cursor.
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, 4));
    p.drawEllipse(QPoint(16, 15), 8, 8);
    p.drawLine(22, 21, 29, 28);
    p.setPen(QPen(Qt::black, 2));
    p.drawEllipse(QPoint(16, 15), 8, 8);
    p.drawLine(22, 21, 29, 28);
  }
  return QCursor(pixmap, 16, 15);
}

Rect Moved(const Rect& r, int dx, int dy) { return Rect{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy}; }

}  // namespace

DocumentPreviewWnd::DocumentPreviewWnd(QWidget* parent) : QWidget(parent) {
  setObjectName(QString::number(kControlId));
  // paintEvent covers the whole window with its image, so Qt need not erase the background first,
  // which avoids flicker.
  setAttribute(Qt::WA_OpaquePaintEvent);
  // Without tracking, move events come only while a button is held, so mouseMoveEvent can take a
  // move as a drag.
  setMouseTracking(false);
}

DocumentPreviewWnd::~DocumentPreviewWnd() = default;

void DocumentPreviewWnd::SetPreviewFile(const std::string& path) {
  previewFile_ = path;
  update();
}

void DocumentPreviewWnd::Reset() {
  previewFile_.clear();
  zoom_ = 0;
  viewRect_ = Rect{};
  document_.reset();
  captured_ = false;
  UpdateCursor();
  update();
}

void DocumentPreviewWnd::UpdateCursor() {
  if (document_) setCursor(ZoomCursor());
  else unsetCursor();
}

void DocumentPreviewWnd::LoadIfNeeded() {
  // Once a document is loaded this returns at once, so repaints cost no reading and a changed path
  // alone has no effect.
  if (previewFile_.empty() || document_) return;
  // The loader reports no load problems for a preview.
  document::TextReadOptions& options = document::TheTextReadOptions();
  // The options are shared by the whole program, so the former value is put back after the load.
  const bool previewing = options.previewing;
  options.previewing = true;
  // With Shift the whole document is laid out and its first sheet shown.
  const bool shift = platform::IsShiftKeyDown();
  QApplication::setOverrideCursor(Qt::WaitCursor);
  document_ = document::LoadDocumentForPreview(previewFile_, 1, shift ? 0 : 1);
  QApplication::restoreOverrideCursor();
  options.previewing = previewing;
  // A file that failed to load is forgotten, or each repaint would try it again.
  if (!document_) previewFile_.clear();
  UpdateCursor();
}

platform::Size DocumentPreviewWnd::PageSizeInPixels() const {
  if (!document_) return {};
  // One pixel is enough: the image just gives the device context a resolution for the mapping. A
  // paper width of 2100 tenths of a millimetre comes to about 794 pixels at 96 dpi.
  QImage scratch(1, 1, QImage::Format_RGB32);
  platform::QtImageDeviceContext dc(scratch, logicalDpiX());
  textcore::SetTenthMmMapping(dc);
  return dc.LPtoDP(platform::Size{document_->m_pageFormat.m_paperWidth, document_->m_pageFormat.m_paperHeight});
}

void DocumentPreviewWnd::paintEvent(QPaintEvent*) {
  LoadIfNeeded();
  QImage image(size(), QImage::Format_RGB32);
  image.fill(palette().color(QPalette::Button));
  if (document_) {
    // Both conditions are needed, because ZoomAt can leave the view empty; the page is then drawn
    // fitted.
    const Rect target = zoom_ != 0 && !viewRect_.IsEmpty() ? viewRect_ : Rect{0, 0, width(), height()};
    platform::QtImageDeviceContext dc(image, logicalDpiX());
    document::DrawPagePreview(*document_, dc, target, true);
  } else {
    QPainter p(&image);
    p.setFont(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
    p.setPen(palette().color(QPalette::ButtonText));
    p.drawText(QRect(10, 10, std::max(1, width() - 10), std::max(1, height() - 10)), Qt::AlignLeft | Qt::AlignTop,
               QString::fromUtf8("无预览信息或无法预览."));
  }
  QPainter painter(this);
  painter.drawImage(0, 0, image);
}

void DocumentPreviewWnd::mousePressEvent(QMouseEvent* event) {
  if (!document_ || event->button() != Qt::LeftButton) return;
  dragged_ = false;
  downPoint_ = Point{event->pos().x(), event->pos().y()};
  // Moves are reckoned from the view at the press, not from the last one, so being stopped at an
  // edge does not shift the page against the pointer.
  downView_ = viewRect_;
  captured_ = !viewRect_.IsEmpty();
}

void DocumentPreviewWnd::mouseMoveEvent(QMouseEvent* event) {
  if (!document_) return;
  // Set even when the page is fitted and cannot move, so the release that follows does not count
  // as a click.
  dragged_ = true;
  if (!captured_) return;
  Rect view = Moved(downView_, event->pos().x() - downPoint_.x, event->pos().y() - downPoint_.y);
  // The page keeps covering the window.
  if (view.left > 0) view = Moved(view, -view.left, 0);
  if (view.right < width()) view = Moved(view, width() - view.right, 0);
  if (view.top > 0) view = Moved(view, 0, -view.top);
  if (view.bottom < height()) view = Moved(view, 0, height() - view.bottom);
  // Compared with the view drawn last: pulling further against an edge changes nothing and
  // repaints nothing.
  const int dx = view.left - viewRect_.left;
  const int dy = view.top - viewRect_.top;
  viewRect_ = view;
  if (dx != 0 || dy != 0) update();
}

void DocumentPreviewWnd::mouseReleaseEvent(QMouseEvent* event) {
  if (!document_ || event->button() != Qt::LeftButton) return;
  captured_ = false;
  if (dragged_) {
    update();
    return;
  }
  if (zoom_ == 0) {
    ZoomAt(Point{event->pos().x(), event->pos().y()});
    zoom_ = 100;
  } else {
    viewRect_ = Rect{};
    zoom_ = 0;
  }
  update();
}

void DocumentPreviewWnd::ZoomAt(Point point) {
  // The clicked place of the shown page comes to the window's centre.
  Point at = point;
  int w = width(), h = height();
  if (!viewRect_.IsEmpty()) {
    at = Point{point.x - viewRect_.left, point.y - viewRect_.top};
    w = viewRect_.Width();
    h = viewRect_.Height();
  }
  const platform::Size page = PageSizeInPixels();
  if (w <= 0 || h <= 0 || page.cx <= 0 || page.cy <= 0) return;
  // The click is scaled from shown size to full size. With a window 400 wide, a page of 800 and a
  // click at 100, sx is 200 and left is -200; the shift of 400 - 200 moves the view to 0..800, so
  // page pixel 200 lands at the window's centre, 200.
  const int sx = platform::MulDiv(at.x, page.cx, w);
  const int sy = platform::MulDiv(at.y, page.cy, h);
  const int left = (width() - page.cx) / 2;
  const int top = (height() - page.cy) / 2;
  Rect view{left, top, left + page.cx, top + page.cy};
  view = Moved(view, page.cx / 2 - sx, page.cy / 2 - sy);
  if (view.top > 0) view = Moved(view, 0, -view.top);
  if (view.left > 0) view = Moved(view, -view.left, 0);
  if (view.bottom < height()) view = Moved(view, 0, height() - view.bottom);
  if (view.right < width()) view = Moved(view, width() - view.right, 0);
  viewRect_ = view;
}

}  // namespace dialogs
