#include "app/shell/frame_tool_bar.h"

#include <QAbstractAnimation>
#include <QPaintEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionToolBar>
#include <QToolButton>
#include <algorithm>

namespace app {

bool FrameToolBar::PaintedWhole() const {
  if (isWindow()) return true;
  // An expanded bar shows its extension button checked.
  for (const QToolButton* b : findChildren<QToolButton*>(QString(), Qt::FindDirectChildrenOnly))
    if (b->objectName() == QLatin1String("qt_toolbar_ext_button") && b->isChecked()) return true;
  // A bar moved into place by the main window runs its animation.
  for (const QAbstractAnimation* a : findChildren<QAbstractAnimation*>(QString(), Qt::FindDirectChildrenOnly))
    if (a->state() == QAbstractAnimation::Running) return true;
  return false;
}

void FrameToolBar::paintEvent(QPaintEvent* event) {
  const QRect area = event->rect().intersected(rect());
  if ((area.height() <= kBandRows && area.width() <= kBandRows) || PaintedWhole()) {
    QToolBar::paintEvent(event);
    return;
  }
  // What Qt's tool bar paints for a docked bar: the bar's face, then its
  // handle; the face piece by piece, each piece short as well as low (a line
  // along the bar is drawn pixel by pixel).
  QPainter p(this);
  QStyle* s = style();
  QStyleOptionToolBar option;
  initStyleOption(&option);
  for (int top = area.top(); top <= area.bottom(); top += kBandRows) {
    for (int left = area.left(); left <= area.right(); left += kBandRows) {
      p.save();
      p.setClipRect(
          QRect(left, top, std::min(kBandRows, area.right() + 1 - left), std::min(kBandRows, area.bottom() + 1 - top)));
      s->drawControl(QStyle::CE_ToolBar, &option, &p, this);
      p.restore();
    }
  }
  option.rect = s->subElementRect(QStyle::SE_ToolBarHandle, &option, this);
  if (option.rect.isValid()) s->drawPrimitive(QStyle::PE_IndicatorToolBarHandle, &option, &p, this);
}

}  // namespace app
