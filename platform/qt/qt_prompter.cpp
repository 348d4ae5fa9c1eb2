/*
 * Shows modal message boxes and one-line input boxes, turning GBK text into QStrings on the way in
 * and typed text back into GBK on the way out. A call returns only when its dialog has ended; the
 * dialog's owner is the set parent or, without one, whatever DialogParent picks at that moment. A
 * cancelled input box gives no value, which is not the same as an empty text that was accepted.
 */
#include "platform/qt/qt_prompter.h"

#include <QApplication>
#include <algorithm>
#include <QInputDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

#include "platform/cp936.h"
#include "platform/qt/qt_text.h"
#include "platform/qt/qt_window_util.h"

namespace platform {
namespace {

// The cases must stay one to one: MessageBox finds its answer by comparing the clicked button with
// the button of each offered code.
QMessageBox::StandardButton ToQt(MessageResult r) {
  switch (r) {
    case IDOK: return QMessageBox::Ok;
    case IDCANCEL: return QMessageBox::Cancel;
    case IDABORT: return QMessageBox::Abort;
    case IDRETRY: return QMessageBox::Retry;
    case IDIGNORE: return QMessageBox::Ignore;
    case IDYES: return QMessageBox::Yes;
    case IDNO: return QMessageBox::No;
  }
  return QMessageBox::Ok;
}

}  // namespace

MessageResult QtPrompter::MessageBox(std::string_view text, std::string_view caption, unsigned style) {
  // The box lives on the heap under a guard: a window that goes away while
  // the question is open (a splash window closing at start-up) takes the box
  // with it, and the answer is then the default one.
  QPointer<QMessageBox> guard = new QMessageBox(parent_ ? parent_ : DialogParent());
  QMessageBox& box = *guard;
  box.setWindowTitle(FromGbk(caption.empty() ? std::string_view(defaultCaption_) : caption));
  box.setText(FromGbk(text));
  switch (style & MB_ICONMASK) {
    case MB_ICONSTOP: box.setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
    case MB_ICONEXCLAMATION: box.setIcon(QMessageBox::Warning); break;
    case MB_ICONINFORMATION: box.setIcon(QMessageBox::Information); break;
    default: box.setIcon(QMessageBox::NoIcon); break;
  }
  auto buttons = ButtonsOf(style);
  for (MessageResult r : buttons) box.addButton(ToQt(r));
  box.setDefaultButton(ToQt(DefaultAnswer(style)));
  // Escape gives the only button, or Cancel where there is one; for other sets the choice is left
  // to QMessageBox's own rule.
  if (buttons.size() == 1 || std::find(buttons.begin(), buttons.end(), IDCANCEL) != buttons.end())
    box.setEscapeButton(ToQt(buttons.size() == 1 ? buttons.front() : IDCANCEL));
  box.exec();
  // exec() runs a nested event loop in which the owner may delete the box. `box` then dangles, so
  // this test must come before any further use of it.
  if (!guard) return DefaultAnswer(style);
  MessageResult answer = DefaultAnswer(style);
  auto* clicked = box.clickedButton();
  for (MessageResult r : buttons)
    if (clicked == box.button(ToQt(r))) answer = r;
  // Deleted by hand, as the owner would otherwise keep the closed box until it goes itself.
  delete guard.data();
  return answer;
}

std::optional<std::string> QtPrompter::InputBox(std::string_view prompt, std::string_view caption,
                                                std::string_view initial) {
  bool ok = false;
  QString s = QInputDialog::getText(parent_ ? parent_ : DialogParent(),
                                    FromGbk(caption.empty() ? std::string_view(defaultCaption_) : caption),
                                    FromGbk(prompt), QLineEdit::Normal, FromGbk(initial), &ok);
  if (!ok) return std::nullopt;
  return ToGbk(s);
}

std::optional<std::string> QtPrompter::PasswordBox(std::string_view prompt, std::string_view caption) {
  bool ok = false;
  QString s = QInputDialog::getText(parent_ ? parent_ : DialogParent(),
                                    FromGbk(caption.empty() ? std::string_view(defaultCaption_) : caption),
                                    FromGbk(prompt), QLineEdit::Password, QString(), &ok);
  if (!ok) return std::nullopt;
  // Converted first, because the fill below overwrites the text.
  std::string entered = ToGbk(s);
  s.fill(QChar(0));  // the typed text does not stay in the dialog's copy
  return entered;
}

}  // namespace platform
