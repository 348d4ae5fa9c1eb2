/*
 * Runs a dialog whose buttons carry their grid cell in the caption, which both places them in the
 * layout and steers the arrow keys. AddGridButton reads the tag through GetGridPosition and
 * records the button in buttons_, whose order settles which button wins when several match.
 * Clicks, Enter and key letters all end in the virtual OnCommand. Control messages reach event(),
 * by way of GridGroupBox for buttons inside a group box, and answers travel back in the message's
 * result field.
 */
#include "dialogs/controls/button_grid_dialog.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGridLayout>
#include <QKeyEvent>
#include <QPushButton>

#include "dialogs/controls/control_messages.h"
#include "dialogs/controls/virtual_keys.h"
#include "platform/qt/qt_text.h"

namespace dialogs {

namespace {

// These names have to match the ones ButtonGridDialog::event handles: a message left out here
// would stop at the group box.
bool IsControlMessage(const QEvent* event) {
  for (std::string_view name : {kArrowMove, kFlatAllButton, kFlatStateChanged, kDrawButton})
    if (AsControlMessage(event, name)) return true;
  return false;
}

// The key letter of a caption: the character after a single "&".
QChar KeyLetter(const QString& caption) {
  // A doubled "&" stands for a literal one and is skipped as a pair, so "A&&B&C" gives C. Without
  // a key letter the result is a null character, which matches no typed letter.
  for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
    if (caption[i] != QLatin1Char('&')) continue;
    if (caption[i + 1] == QLatin1Char('&')) {
      ++i;
      continue;
    }
    return caption[i + 1].toUpper();
  }
  return {};
}

// The room on either side of a grid button's caption.
constexpr int kCaptionMargin = 6;

}  // namespace

int ControlIdOf(const QObject* widget) {
  if (!widget) return 0;
  if (const auto* flat = dynamic_cast<const CFlatButton*>(widget); flat && flat->ControlId != 0) return flat->ControlId;
  bool ok = false;
  // The decimal object name set when a control is created serves as its id; a name that is no
  // number gives 0.
  const int id = widget->objectName().toInt(&ok);
  return ok ? id : 0;
}

GridGroupBox::GridGroupBox(const QString& title, QWidget* parent) : QGroupBox(title, parent) {
  grid_ = new QGridLayout(this);
  grid_->setSpacing(2);
}

bool GridGroupBox::event(QEvent* event) {
  if (IsControlMessage(event)) {
    // sendEvent is synchronous, so the result the dialog writes is there when the sender looks.
    // The test against this prevents endless recursion when the box is itself a window.
    if (QWidget* dialog = window(); dialog && dialog != this) return QCoreApplication::sendEvent(dialog, event);
  }
  return QGroupBox::event(event);
}

ButtonGridDialog::ButtonGridDialog(QWidget* parent) : QDialog(parent) {}

QGridLayout* ButtonGridDialog::OwnGrid() {
  // The grid is made without a parent, so it has to be put into the dialog's layout before it can
  // arrange anything.
  if (!ownGrid_) ownGrid_ = new QGridLayout;
  return ownGrid_;
}

CFlatTextButton* ButtonGridDialog::AddGridButton(int id, const char* captionUtf8, GridGroupBox* area, QSize size) {
  auto* button = new CFlatTextButton(area ? static_cast<QWidget*>(area) : this);
  button->setText(QString::fromUtf8(captionUtf8));
  button->ControlId = id;
  button->setObjectName(QString::number(id));
  // The face shows the caption up to its tag whole: a caption longer than
  // the given size widens its button.
  QString caption = button->text().trimmed();
  if (const qsizetype tag = caption.lastIndexOf(QLatin1Char('^')); tag >= 0) caption.truncate(tag);
  caption.remove(QLatin1Char('&'));
  // With a text 130 pixels wide the minimum is 130 + 2 * 6 = 142, which beats the default width of
  // 120; the height of 0 below leaves the given height alone.
  const int captionWidth = button->fontMetrics().horizontalAdvance(caption) + 2 * kCaptionMargin;
  button->setMinimumSize(size.expandedTo(QSize(captionWidth, 0)));
  button->setFocusPolicy(Qt::StrongFocus);
  int row = 0, column = 0;
  // Tag digits are used as they are, so row 0 and column 0 of the grid stay empty. A button
  // without a valid tag is not placed but is still recorded, and then blocks all arrow movement.
  if (GetGridPosition(*button, row, column)) (area ? area->Grid() : OwnGrid())->addWidget(button, row, column);
  connect(button, &QPushButton::clicked, this, [this, id] { OnCommand(id); });
  buttons_.push_back(button);
  return button;
}

QPushButton* ButtonGridDialog::AddPushButton(int id, const char* textUtf8, QWidget* parent) {
  // This button is not added to buttons_, so arrow keys pass it by, but keyPressEvent still finds
  // its key letter among the dialog's children.
  auto* button = new QPushButton(QString::fromUtf8(textUtf8), parent ? parent : this);
  button->setObjectName(QString::number(id));
  connect(button, &QPushButton::clicked, this, [this, id] { OnCommand(id); });
  return button;
}

CFlatTextButton* ButtonGridDialog::ButtonById(int id) const {
  for (CFlatTextButton* b : buttons_)
    if (b->ControlId == id) return b;
  return nullptr;
}

QWidget* ButtonGridDialog::ControlById(int id) const { return findChild<QWidget*>(QString::number(id)); }

bool ButtonGridDialog::GetGridPosition(const CFlatButton& button, int& row, int& column) {
  const std::string caption = platform::ToGbk(button.text().trimmed());
  // The last "^" outside double-byte characters.
  std::size_t caret = std::string::npos;
  for (std::size_t i = 0; i < caption.size();) {
    // The second byte of a GBK character can have the value of "^", so double-byte characters are
    // stepped over whole.
    if (static_cast<unsigned char>(caption[i]) >= 0x80 && i + 1 < caption.size()) {
      i += 2;
      continue;
    }
    if (caption[i] == '^') caret = i;
    ++i;
  }
  // The caret must be third from the end: "Text^23" has size 7 and caret 4, giving row 2 and
  // column 3. A zero digit is refused below.
  if (caret == std::string::npos || caption.size() - caret != 3) return false;
  const char r = caption[caret + 1];
  const char c = caption[caret + 2];
  if (r < '1' || r > '9' || c < '1' || c > '9') return false;
  row = r - '0';
  column = c - '0';
  return true;
}

bool ButtonGridDialog::GetGridPosition(int index, int& row, int& column) const {
  if (index < 0 || index >= static_cast<int>(buttons_.size())) return false;
  return GetGridPosition(*buttons_[static_cast<std::size_t>(index)], row, column);
}

int ButtonGridDialog::OnArrowMove(int key, int cell) {
  // The cells are rebuilt on each call because buttons may have been disabled or hidden since;
  // index i here is also index i in buttons_. The starting limits 10 and 0 lie outside the tag
  // range, so the first button replaces them.
  std::vector<GridCell> cells;
  int minRow = 10, maxRow = 0, minColumn = 10, maxColumn = 0;
  for (const CFlatTextButton* b : buttons_) {
    int row = 0, column = 0;
    if (!GetGridPosition(*b, row, column)) return 1;  // one button without a tag: no movement at all
    cells.push_back({static_cast<unsigned char>(row), static_cast<unsigned char>(column),
                     static_cast<unsigned char>(b->isEnabled() && b->isVisible() ? 1 : 0)});
    minRow = std::min(minRow, row);
    maxRow = std::max(maxRow, row);
    minColumn = std::min(minColumn, column);
    maxColumn = std::max(maxColumn, column);
  }
  // The first button of the cell decides; -1 when the cell holds none.
  const auto at = [&](int row, int column) {
    for (std::size_t i = 0; i < cells.size(); ++i)
      if (cells[i].row == row && cells[i].column == column) return static_cast<int>(i);
    return -1;
  };
  // When two buttons share a cell, an unusable first one makes the cell unusable even if the
  // second could take the focus.
  const auto usable = [&](int row, int column) {
    const int i = at(row, column);
    return i >= 0 && cells[static_cast<std::size_t>(i)].usable ? i : -1;
  };
  // The cell number 23 means row 2, column 3.
  int row = cell / 10;
  int column = cell % 10;
  int target = -1;
  switch (key) {
    case kVkEnd:
      // End searches backwards from the bottom right and Home forwards from the top left, each
      // stopping at the first usable cell.
      for (int r = maxRow; r >= minRow && target < 0; --r)
        for (int c = maxColumn; c >= minColumn && target < 0; --c) target = usable(r, c);
      break;
    case kVkHome:
      for (int r = minRow; r <= maxRow && target < 0; ++r)
        for (int c = minColumn; c <= maxColumn && target < 0; ++c) target = usable(r, c);
      break;
    case kVkLeft:
      // Left runs on into the end of the row above: with columns 1 to 3, cell 21 tries 13 next.
      // Passing the first row ends the search and the focus stays put. Right mirrors this.
      while (target < 0) {
        if (--column < minColumn) {
          column = maxColumn;
          if (--row < minRow) break;
        }
        target = usable(row, column);
      }
      break;
    case kVkRight:
      while (target < 0) {
        if (++column > maxColumn) {
          column = minColumn;
          if (++row > maxRow) break;
        }
        target = usable(row, column);
      }
      break;
    // Up and Down keep to their column and do not wrap; empty or unusable cells are skipped.
    case kVkUp:
      while (target < 0 && --row >= minRow) target = usable(row, column);
      break;
    case kVkDown:
      while (target < 0 && ++row <= maxRow) target = usable(row, column);
      break;
    default: break;
  }
  if (target >= 0) buttons_[static_cast<std::size_t>(target)]->setFocus(Qt::TabFocusReason);
  return 1;
}

int ButtonGridDialog::OnFlatAllButton(const QWidget* except) {
  for (CFlatTextButton* b : buttons_)
    if (b != except) b->SetHover(0);
  return 1;
}

int ButtonGridDialog::EnterCommand() const {
  // The control of this dialog that has (or, while another window is
  // active, last had) the focus.
  const QWidget* focus = focusWidget();
  // Without a focused control, or with one that has no id, Enter counts as command 1, which
  // OnCommand accepts.
  if (!focus || focus == this || !isAncestorOf(focus)) return 1;
  const int id = ControlIdOf(focus);
  return id != 0 ? id : 1;
}

bool ButtonGridDialog::OnCommand(int id) {
  if (id == 1) {
    accept();
    return true;
  }
  if (id == 2) {
    reject();
    return true;
  }
  // False tells an override that the base did not handle the id.
  return false;
}

bool ButtonGridDialog::event(QEvent* event) {
  if (const ControlMessageEvent* m = AsControlMessage(event, kArrowMove)) {
    // The result is written into the sender's own event, hence the cast.
    const_cast<ControlMessageEvent*>(m)->result = OnArrowMove(static_cast<int>(m->wParam), static_cast<int>(m->lParam));
    return true;
  }
  if (const ControlMessageEvent* m = AsControlMessage(event, kFlatAllButton)) {
    const_cast<ControlMessageEvent*>(m)->result = OnFlatAllButton(reinterpret_cast<const QWidget*>(m->wParam));
    return true;
  }
  if (const ControlMessageEvent* m = AsControlMessage(event, kFlatStateChanged)) {
    // A posted message may arrive after its button is gone.
    auto* button = reinterpret_cast<CFlatButton*>(m->wParam);
    // The pointer is compared rather than followed; the handler runs only for an address held in
    // buttons_.
    for (CFlatTextButton* b : buttons_)
      if (b == button) OnFlatStateChanged(b, static_cast<int>(m->lParam));
    return true;
  }
  if (const ControlMessageEvent* m = AsControlMessage(event, kDrawButton)) {
    // wParam carries the address of the drawing data, which therefore has to stay alive until this
    // call returns.
    OnDrawButton(*reinterpret_cast<const DrawButtonInfo*>(m->wParam));
    const_cast<ControlMessageEvent*>(m)->result = 1;
    return true;
  }
  return QDialog::event(event);
}

void ButtonGridDialog::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  if (key == Qt::Key_Return || key == Qt::Key_Enter) {
    // Enter is taken before QDialog sees it, as QDialog would click its default button instead of
    // following the focus.
    OnCommand(EnterCommand());
    return;
  }
  // A key letter chooses its button, as the letter after "&" shows.
  const QString text = event->text().toUpper();
  // Ctrl and Meta combinations are left to other handling, while a letter with Alt still chooses.
  if (text.size() == 1 && text[0].isLetterOrNumber() &&
      !(event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))) {
    for (CFlatTextButton* b : buttons_) {
      if (KeyLetter(b->text()) != text[0] || !b->isEnabled() || !b->isVisible()) continue;
      b->setFocus(Qt::ShortcutFocusReason);
      b->click();
      return;
    }
    // Grid buttons have had their turn, so they win over a push button with the same letter.
    for (QPushButton* b : findChildren<QPushButton*>()) {
      if (KeyLetter(b->text()) != text[0] || !b->isEnabled() || !b->isVisible()) continue;
      b->click();
      return;
    }
  }
  // Other keys keep QDialog's behaviour, such as Escape rejecting the dialog.
  QDialog::keyPressEvent(event);
}

}  // namespace dialogs
