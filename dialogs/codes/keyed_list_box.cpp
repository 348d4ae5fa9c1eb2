/*
 * Selects a row by its key character: keyPressEvent lets plain ASCII letters and digits through,
 * FindKeyedItem finds the row, and the window is then told by message.
 */
#include "dialogs/codes/keyed_list_box.h"

#include <QKeyEvent>

#include "dialogs/controls/control_messages.h"

namespace dialogs {

KeyedListBox::KeyedListBox(QWidget* parent) : QListWidget(parent) {}

int KeyedListBox::FindKeyedItem(QChar key) const {
  for (int i = 0; i < count(); ++i) {
    const QString text = item(i)->text();
    // "A:x" is long enough to be keyed, "A:" is not.
    if (text.size() <= 2 || (text[1] != QLatin1Char(':') && text[1] != QLatin1Char('.'))) continue;
    if (text[0].toUpper() == key.toUpper()) return i;
  }
  return -1;
}

void KeyedListBox::keyPressEvent(QKeyEvent* event) {
  const QString text = event->text();
  const bool keyed = text.size() == 1 && text[0].unicode() < 0x80 && text[0].isLetterOrNumber() &&
                     !(event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier));
  if (!keyed) {
    QListWidget::keyPressEvent(event);
    return;
  }
  const int index = FindKeyedItem(text[0]);
  if (index < 0) {
    QListWidget::keyPressEvent(event);
    return;
  }
  // The row must be current before the message is sent, because the receiving dialog reads the
  // current row.
  setCurrentRow(index);
  event->accept();
  SendControlMessage(window(), kCharChangeSel, index, 0);
}

}  // namespace dialogs
