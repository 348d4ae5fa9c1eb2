#include "app/shell/zoom_bar.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <cstdio>

#include "app/shell/efad_app.h"
#include "app/shell/main_frame.h"

namespace app {

ZoomComboBox::ZoomComboBox(QWidget* parent) : QComboBox(parent) {
  setObjectName(QString::number(kControlId));
  // The box takes the place and size the bar's layout gives it: a size of
  // its own now spares the edit field's arrival a sizing of the box that the
  // layout makes again.
  resize(kWidth, height());
  setEditable(true);
  setInsertPolicy(QComboBox::NoInsert);
  setFixedWidth(kWidth);
  setMaxVisibleItems(7);
  lineEdit()->setMaxLength(15);
  // The text is in the font the bar passes on: the system's general font,
  // as the main window draws it.
  for (int p : {10, 25, 50, 75, 100, 150, 200}) addItem(QString::asprintf("%d.0", p));
  setCurrentIndex(-1);
}

std::string ZoomComboBox::GetText() const {
  const int i = currentIndex();
  if (i >= 0 && itemText(i) == currentText()) return itemText(i).toStdString();
  return currentText().toStdString();
}

void ZoomComboBox::SetText(std::string_view text, bool exact) {
  const QString t = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  if (currentText() == t) return;
  int found = -1;
  for (int i = 0; i < count() && found < 0; ++i) {
    const QString item = itemText(i);
    if (exact ? item == t : (!t.isEmpty() && item.startsWith(t))) found = i;
  }
  setCurrentIndex(found);
  if (found < 0) setEditText(t);
}

void ZoomComboBox::hidePopup() {
  QComboBox::hidePopup();
  emit closedUp();
}

ZoomBar::ZoomBar(CEFADApp& app, QWidget* parent) : FrameToolBar(QString::fromUtf8("缩放条"), parent), app_(app) {
  setObjectName(QString::number(kBarId));
  combo_ = new ZoomComboBox(this);
  addWidget(combo_);
  QAction* scale = addAction(QString::fromUtf8("缩放比例"));
  scale->setToolTip(QString::fromUtf8("显示比例设置"));
  connect(scale, &QAction::triggered, this, [this] {
    if (app_.MainFrame()) app_.MainFrame()->OnCommand(kScaleDialogCommand);
  });
  combo_->installEventFilter(this);
  combo_->lineEdit()->installEventFilter(this);
  connect(combo_, &ZoomComboBox::closedUp, this, [this] {
    // The page window takes the focus; losing it applies the choice.
    if (Send(kZoomTakeFocus) != kZoomDone) OnFocusOut();
  });
  combo_->setEnabled(false);
}

ZoomBar::~ZoomBar() {
  // The box outlives this part of the bar while the bar is taken down: it
  // must not call back into it.
  disconnect(combo_, nullptr, this, nullptr);
  combo_->removeEventFilter(this);
  combo_->lineEdit()->removeEventFilter(this);
}

int ZoomBar::Send(int code, std::string_view text) {
  int x = 0;
  int y = 0;
  return Send(code, x, y, text);
}

int ZoomBar::Send(int code, int& x, int& y, std::string_view text) { return app_.SendZoomBarMessage(code, text, x, y); }

std::string ZoomBar::FactorsText(int x, int y) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%d.%d", x / 10, x % 10);
  std::string text = buffer;
  if (y != x) {
    std::snprintf(buffer, sizeof buffer, "/%d.%d", y / 10, y % 10);
    text += buffer;
  }
  return text;
}

void ZoomBar::RefreshText() {
  int x = 0;
  int y = 0;
  combo_->SetText(Send(kZoomGetFactors, x, y) == kZoomDone ? FactorsText(x, y) : std::string(), false);
}

void ZoomBar::ApplyText(std::string_view text) {
  Send(kZoomSetText, text);
  RefreshText();
}

void ZoomBar::UpdateState() {
  if (Send(kZoomIsActive) == kZoomDone) {
    if (!combo_->isEnabled()) combo_->setEnabled(true);
    if (!combo_->hasFocus() && !combo_->lineEdit()->hasFocus()) RefreshText();
  } else if (combo_->isEnabled()) {
    combo_->SetText({}, false);
    combo_->setEnabled(false);
  }
}

void ZoomBar::OnFocusIn() { Send(kZoomEditing); }

void ZoomBar::OnFocusOut() {
  Send(kZoomEditingDone);
  const std::string text = combo_->GetText();
  Send(kZoomLeaveFitMode);
  ApplyText(text);
}

bool ZoomBar::eventFilter(QObject* watched, QEvent* event) {
  const bool inCombo = watched == combo_ || watched == combo_->lineEdit();
  if (!inCombo) return QToolBar::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::FocusIn:
      // The box holds the focus for its edit field (and hands the field its
      // focus events directly); the edit field may hold it itself. Only the
      // focus coming from outside counts, once.
      if (!editing_) {
        editing_ = true;
        OnFocusIn();
      }
      break;
    case QEvent::FocusOut: {
      // The list of the box taking the focus is still editing.
      const auto reason = static_cast<QFocusEvent*>(event)->reason();
      if (editing_ && reason != Qt::PopupFocusReason && !combo_->hasFocus() && !combo_->lineEdit()->hasFocus()) {
        editing_ = false;
        OnFocusOut();
      }
      break;
    }
    case QEvent::KeyPress: {
      auto* key = static_cast<QKeyEvent*>(event);
      switch (key->key()) {
        case Qt::Key_Tab: focusNextChild(); return true;
        case Qt::Key_Escape: RefreshText(); [[fallthrough]];
        case Qt::Key_Return:
        case Qt::Key_Enter:
          if (Send(kZoomTakeFocus) != kZoomDone) OnFocusOut();
          return true;
        case Qt::Key_Up:
        case Qt::Key_Down:
          if (!(key->modifiers() & (Qt::AltModifier | Qt::ControlModifier)) && !combo_->view()->isVisible()) {
            combo_->showPopup();
            return true;
          }
          break;
        default: break;
      }
      break;
    }
    default: break;
  }
  return QToolBar::eventFilter(watched, event);
}

int CEFADApp::SendZoomBarMessage(int code, std::string_view text, int& x, int& y) {
  if (!pageZoomHandler) return kZoomNoPageView;
  return pageZoomHandler(code, text, x, y);
}

}  // namespace app
