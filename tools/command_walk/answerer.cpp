/*
 * Answers, by random choice, the popups, modal windows and message, input, password and save
 * questions that come up while commands run. An event filter on the application notices windows
 * shown and hidden and queues one answer; AnswerWaitingWindow gives it and queues another while a
 * popup or modal window remains. The box functions at the end open no window and return their
 * answer directly. All of them count into answersThisStep_, whose limits make the answers turn to
 * closing and cancelling, so NewStep has to be called between steps. Nothing is noticed or
 * answered until Start.
 */
#include "tools/command_walk/answerer.h"

#include <algorithm>
#include <iterator>

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTabBar>
#include <QTextEdit>
#include <QWidget>

#include "platform/cp936.h"
#include "tools/command_walk/answer_controls.h"
#include "tools/command_walk/error_boxes.h"

namespace walk {
namespace {

bool Usable(const QWidget* w) { return w && w->isVisible() && w->isEnabled(); }

void SendKey(QWidget* target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  if (!target) return;
  // The press can close and delete the target, as Escape may do to a dialog; the release is then
  // not sent.
  QPointer<QWidget> guard(target);
  QKeyEvent press(QEvent::KeyPress, key, modifiers);
  QApplication::sendEvent(target, &press);
  if (!guard) return;
  QKeyEvent release(QEvent::KeyRelease, key, modifiers);
  QApplication::sendEvent(target, &release);
}

}  // namespace

Answerer::Answerer(std::mt19937& random, std::filesystem::path folder) : random_(random), folder_(std::move(folder)) {}

void Answerer::Start() {
  if (started_) return;
  started_ = true;
  // A filter on the application object sees the events of its widgets without being installed on
  // each. A window already open at this point is not recorded until it is shown again.
  qApp->installEventFilter(this);
}

void Answerer::Stop() {
  if (!started_) return;
  started_ = false;
  // An answer queued earlier still arrives after this; AnswerWaitingWindow then returns because
  // started_ is false.
  qApp->removeEventFilter(this);
}

void Answerer::NewStep() {
  // Both counts restart together. Without this, once 200 answers had been given, Act would give up
  // every later dialog at its first answer.
  answersOf_.clear();
  answersThisStep_ = 0;
}

void Answerer::Log(const std::string& text) {
  if (log) log(text);
}

std::vector<QWidget*> Answerer::WindowsInOrder() {
  // A QPointer turns null when its widget is destroyed, so clearing those first keeps null out of
  // the result. The rest stay in the order they were first shown, hidden windows included.
  std::erase_if(windows_, [](const QPointer<QWidget>& w) { return w.isNull(); });
  std::vector<QWidget*> out;
  for (const QPointer<QWidget>& w : windows_) out.push_back(w.data());
  return out;
}

bool Answerer::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if ((type != QEvent::Show && type != QEvent::Hide) || !watched->isWidgetType()) return false;
  auto* w = static_cast<QWidget*>(watched);
  if (!w->isWindow()) return false;
  if (type == QEvent::Show) {
    if (std::find(windows_.begin(), windows_.end(), w) == windows_.end()) windows_.emplace_back(w);
    // Only windows that hold up the program are answered: popups such as menus, and modal windows.
    // Others are just recorded.
    if (w->windowType() == Qt::Popup || w->isModal()) AnswerInNextRound();
  } else if (QApplication::activePopupWidget() || QApplication::activeModalWidget()) {
    // The window under the one that went waits for its next answer.
    AnswerInNextRound();
  }
  // False lets the event go on to its receiver; the filter only watches.
  return false;
}

void Answerer::AnswerInNextRound() {
  // One queued call is enough, since AnswerWaitingWindow looks up the active window itself and
  // queues its own successor.
  if (posted_ || !started_) return;
  posted_ = true;
  // Queued, so the answer runs from the event loop after the Show or Hide event is done, not in
  // the middle of it. With this as context, Qt drops the call if the Answerer is destroyed first.
  QMetaObject::invokeMethod(
      this,
      [this] {
        // Cleared before answering, because the answer may open another modal dialog and not
        // return until that closes. The inner event loop must be able to queue an answer for it,
        // or both would wait forever.
        posted_ = false;
        AnswerWaitingWindow();
      },
      Qt::QueuedConnection);
}

void Answerer::AnswerWaitingWindow() {
  if (!started_) return;
  // The popup comes first, as it lies over any modal window and takes the input.
  if (QWidget* popup = QApplication::activePopupWidget()) {
    AnswerPopup(popup);
  } else if (QWidget* modal = QApplication::activeModalWidget()) {
    // A command that runs until a key is pressed (the reading mode) gets
    // its key from the walk's input hooks, by count, never by the clock.
    QPointer<QWidget> target(modal);
    if (beforeAnswer) beforeAnswer(modal);
    Act(modal);
    // The QPointer is null here if the answer destroyed the window, so the callback can tell.
    if (afterAnswer) afterAnswer(target);
  }
  // A window that is still there (or one the answer opened) gets the next
  // answer in the next round.
  if (QApplication::activePopupWidget() || QApplication::activeModalWidget()) AnswerInNextRound();
}

void Answerer::AnswerPopup(QWidget* popup) {
  ++answersThisStep_;
  if (auto* menu = qobject_cast<QMenu*>(popup)) {
    std::vector<QAction*> items;
    for (QAction* a : menu->actions())
      if (a->isEnabled() && !a->isSeparator() && !a->menu()) items.push_back(a);
    // From the 50th answer of a step on, popups are only closed, so commands that keep opening
    // menus come to an end.
    if (!items.empty() && Chance(50) && answersThisStep_ < 50) {
      QAction* a = items[static_cast<std::size_t>(Pick(static_cast<int>(items.size())))];
      Log("popup: " + a->text().toStdString());
      // Closed before the trigger: the action may run a modal dialog, and a menu still open would
      // be taken for the waiting window in its place.
      menu->close();
      a->trigger();
      return;
    }
  }
  Log("popup: closed");
  popup->close();
}

void Answerer::Act(QWidget* window) {
  const int count = ++answersOf_[window];
  ++answersThisStep_;
  const std::string title = window->windowTitle().toStdString();
  // The callback is optional. It returns without answering the dialog itself; if that is still
  // there, the next round answers it.
  if (closeBehindDialog && Chance(3) && answersThisStep_ < 100) {
    Log("[" + title + "] a document closes behind it");
    closeBehindDialog();
    return;
  }
  auto* dialog = qobject_cast<QDialog*>(window);
  // Tested before the general case because a QFileDialog is a QDialog too, and random clicks on
  // its controls could lead out of folder_. The fourth answer to the same dialog cancels it.
  if (auto* files = qobject_cast<QFileDialog*>(window)) {
    if (count > 3 || answersThisStep_ > 200) {
      Log("[" + title + "] cancel");
      files->reject();
    } else {
      AnswerFileDialog(*files);
    }
    return;
  }
  // A dialog that will not go: cancelled, then closed.
  if (count > 6 || answersThisStep_ > 200) {
    Log("[" + title + "] given up");
    // reject() is virtual and a dialog may refuse it, so the 7th and 8th answers reject and from
    // the 9th on the window is closed. A window that is no QDialog is closed straight away.
    if (dialog && count <= 8) dialog->reject();
    else window->close();
    return;
  }
  // Of the values 0 to 99, 30 change a control, 30 press a button, 12 accept, 10 reject, 8 send
  // Escape, 6 Enter and 4 close the window. A 65, for example, accepts.
  const int choice = Pick(100);
  if (choice < 30) {
    ChangeAControl(*window);
  } else if (choice < 60) {
    std::vector<QAbstractButton*> buttons;
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>())
      if (Usable(b) && b->window() == window) buttons.push_back(b);
    if (buttons.empty()) {
      Log("[" + title + "] Escape");
      SendKey(window, Qt::Key_Escape);
      return;
    }
    QAbstractButton* b = buttons[static_cast<std::size_t>(Pick(static_cast<int>(buttons.size())))];
    Log("[" + title + "] button " + b->objectName().toStdString() + " " + b->text().toStdString());
    // The click may run a whole nested dialog or delete the window, so nothing of the window is
    // touched after it.
    b->click();
  } else if (choice < 72) {
    Log("[" + title + "] OK");
    // Calls the dialog's own accept, overrides included, without going through the slots connected
    // to an OK button.
    if (dialog) dialog->accept();
    else window->close();
  } else if (choice < 82) {
    Log("[" + title + "] Cancel");
    if (dialog) dialog->reject();
    else window->close();
  } else if (choice < 90) {
    Log("[" + title + "] Escape");
    // The key goes to the focused control, as from a keyboard; one the control ignores is passed
    // on by Qt to its parents up to the window. Focus in another window does not count.
    SendKey(QApplication::focusWidget() && QApplication::focusWidget()->window() == window ? QApplication::focusWidget()
                                                                                           : window,
            Qt::Key_Escape);
  } else if (choice < 96) {
    Log("[" + title + "] Enter");
    SendKey(QApplication::focusWidget() && QApplication::focusWidget()->window() == window ? QApplication::focusWidget()
                                                                                           : window,
            Qt::Key_Return);
  } else {
    Log("[" + title + "] close box");
    window->close();
  }
}

void Answerer::ChangeAControl(QWidget& window) {
  // When this finds nothing to act on it returns false, and an ordinary control is changed
  // instead.
  if (Chance(40) &&
      ActOnTreeOrDrawnControl(
          window, [this](int n) { return Pick(n); }, [this](const std::string& t) { Log(t); }, &drawnControls))
    return;
  std::vector<QWidget*> controls;
  // The search is recursive, so the line edit inside an editable combo or a spin box is a
  // candidate of its own.
  for (QWidget* w : window.findChildren<QWidget*>()) {
    if (!Usable(w) || w->window() != &window) continue;
    if (qobject_cast<QComboBox*>(w) || qobject_cast<QLineEdit*>(w) || qobject_cast<QAbstractSpinBox*>(w) ||
        qobject_cast<QCheckBox*>(w) || qobject_cast<QTabBar*>(w) || qobject_cast<QListWidget*>(w) ||
        qobject_cast<QPlainTextEdit*>(w))
      controls.push_back(w);
  }
  const std::string title = window.windowTitle().toStdString();
  if (controls.empty()) {
    Log("[" + title + "] nothing to change");
    return;
  }
  QWidget* w = controls[static_cast<std::size_t>(Pick(static_cast<int>(controls.size())))];
  const std::string name = w->objectName().toStdString();
  if (auto* combo = qobject_cast<QComboBox*>(w)) {
    if (combo->isEditable() && Chance(30)) {
      const std::string text = RandomText();
      Log("[" + title + "] combo " + name + " text " + text);
      combo->setEditText(QString::fromStdString(text));
    } else if (combo->count() > 0) {
      const int index = Pick(combo->count());
      Log("[" + title + "] combo " + name + " item " + std::to_string(index));
      combo->setCurrentIndex(index);
      // setCurrentIndex does not emit activated, which Qt keeps for a user's choice; without this
      // line, handlers connected to it would not run.
      emit combo->activated(index);
    }
  } else if (auto* spin = qobject_cast<QSpinBox*>(w)) {
    // At most the first 1000 values of the range are used: -10 to 10 gives 21 choices, while 0 to
    // 5000 gives only 0 to 999.
    const int value = spin->minimum() + Pick(std::min(1000, spin->maximum() - spin->minimum() + 1));
    Log("[" + title + "] spin " + name + " " + std::to_string(value));
    spin->setValue(value);
  } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
    if (edit->isReadOnly()) return;
    const std::string text = CountText(window, *edit);
    Log("[" + title + "] edit " + name + " " + text);
    edit->setText(QString::fromStdString(text));
    // setText emits textChanged but not textEdited. The text is read back from the edit because
    // its maximum length may have cut it.
    emit edit->textEdited(edit->text());
  } else if (auto* check = qobject_cast<QCheckBox*>(w)) {
    Log("[" + title + "] check " + name);
    // click() toggles the box and emits clicked, as a user's click does; setChecked would not emit
    // it.
    check->click();
  } else if (auto* tabs = qobject_cast<QTabBar*>(w)) {
    if (tabs->count() > 0) {
      const int index = Pick(tabs->count());
      Log("[" + title + "] tab " + std::to_string(index));
      tabs->setCurrentIndex(index);
    }
  } else if (auto* list = qobject_cast<QListWidget*>(w)) {
    if (list->count() > 0) {
      const int row = Pick(list->count());
      Log("[" + title + "] list row " + std::to_string(row));
      list->setCurrentRow(row);
    }
  } else if (auto* text = qobject_cast<QPlainTextEdit*>(w)) {
    if (text->isReadOnly()) return;
    const std::string t = RandomText();
    Log("[" + title + "] text " + name + " " + t);
    text->setPlainText(QString::fromStdString(t));
  }
}

std::string Answerer::CountText(const QWidget& window, const QLineEdit& edit) {
  // The table dialog's rows and text lines between two rules multiply into
  // the lines of the table it makes. Any count above zero is the user's to
  // give, but 99,999 rows make about a million lines, and laying them out
  // under the sanitizers outlasts a seed's time limit. These two fields get
  // counts a walk can live with: a few rows mostly, now and then a few
  // thousand (tens of thousands of lines, well within the limit), and the
  // refused answers (nothing, 0, below 0, not a number) as often as before.
  const std::string field = edit.objectName().toStdString();
  // Title and field name must both match. If either is renamed in the dialog, the field falls back
  // to RandomText and can be given 99999 again.
  if (window.windowTitle() != QStringLiteral("表格创建对话框") || (field != "1037" && field != "1038"))
    return RandomText();
  const bool rows = field == "1037";
  // 0 to 4 give a refused answer, 5 to 18 a small count (1 to 40 rows, or 1 to 4 lines), and 19 a
  // large one (500 to 2999 rows, or 5 to 10 lines).
  const int choice = Pick(20);
  if (choice < 5) {
    static const char* const kRefused[] = {"", "0", "-3", "abc", "中文"};
    return kRefused[Pick(static_cast<int>(std::size(kRefused)))];
  }
  if (choice < 19) return std::to_string(1 + Pick(rows ? 40 : 4));
  return std::to_string(rows ? 500 + Pick(2500) : 5 + Pick(6));
}

std::string Answerer::RandomText() {
  // The texts are UTF-8: the controls get them through fromStdString, and InputBox converts them
  // to GBK. "secret" and "SECRET" are the passwords that PasswordBox and ChooseSaveFile give.
  static const char* const kTexts[] = {"",   "1",      "12.5",   "-3",  "0",   "99999", "abc",   "中文",
                                       "表", "secret", "SECRET", "a b", "2,3", "1-2",   "*.txt", "x"};
  return kTexts[Pick(static_cast<int>(std::size(kTexts)))];
}

std::filesystem::path Answerer::RandomFile(const std::string& extension) {
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  // With the error code, a folder that cannot be opened gives an empty list instead of an
  // exception, and a new name is returned.
  for (const auto& e : std::filesystem::directory_iterator(folder_, ec))
    if (e.is_regular_file(ec)) files.push_back(e.path());
  // Directory order is unspecified; sorting lets the same random numbers choose the same file
  // again.
  std::sort(files.begin(), files.end());
  if (!files.empty() && Chance(60)) return files[static_cast<std::size_t>(Pick(static_cast<int>(files.size())))];
  // Only a path is made, not a file. The counter goes up with each new name, giving "walk1.txt",
  // then "walk2.txt". The extension applies to these names only; an existing file may have any.
  return folder_ / ("walk" + std::to_string(++newNames_) + (extension.empty() ? "" : "." + extension));
}

void Answerer::AnswerFileDialog(QFileDialog& dialog) {
  const std::string title = dialog.windowTitle().toStdString();
  if (Chance(30)) {
    Log("[" + title + "] cancel");
    dialog.reject();
    return;
  }
  // Set at each answer, so the dialog is back in the walk's folder wherever it stood before.
  dialog.setDirectory(QString::fromStdString(folder_.string()));
  // A file under the cursor first, now and then: the dialog's previews draw
  // it, and are clicked (its lists are left alone: they lead out of the
  // walk's folder).
  if (Chance(30)) {
    QPointer<QFileDialog> guard(&dialog);
    const std::filesystem::path shown = RandomFile(dialog.defaultSuffix().toStdString());
    Log("[" + title + "] look at " + shown.filename().string());
    dialog.selectFile(QString::fromStdString(shown.string()));
    // Emitted by hand so that handlers connected to the signal, such as previews, receive this
    // path.
    emit dialog.currentChanged(QString::fromStdString(shown.string()));
    ActOnTreeOrDrawnControl(
        dialog, [this](int n) { return Pick(n); }, [this](const std::string& t) { Log(t); }, &drawnControls, false);
    // A click on a preview may have closed or deleted the dialog, and then there is nothing left
    // to accept.
    if (!guard || !dialog.isVisible()) return;
  }
  // Chosen afresh, so the accepted file need not be the one looked at.
  const std::filesystem::path file = RandomFile(dialog.defaultSuffix().toStdString());
  Log("[" + title + "] file " + file.filename().string());
  dialog.selectFile(QString::fromStdString(file.string()));
  // accept is protected in QFileDialog but public in QDialog. The cast allows the call, and being
  // virtual it still runs the file dialog's version.
  static_cast<QDialog&>(dialog).accept();
}

platform::MessageResult Answerer::MessageBox(std::string_view text, std::string_view caption, unsigned style) {
  ++answersThisStep_;
  const std::string utf8 = platform::GbkToUtf8(text);
  // The program's own error boxes are faults, unless the box is one a step
  // may rightly raise (the table says which, and why).
  const BoxVerdict verdict = JudgeBox(utf8, style);
  // NewStep does not clear these, so faults add up over the steps.
  if (verdict.fault) faultMessages.push_back(utf8 + " (" + verdict.why + ")");
  const std::vector<platform::MessageResult> buttons = platform::ButtonsOf(style);
  const platform::MessageResult answer =
      buttons.empty() ? platform::IDOK : buttons[static_cast<std::size_t>(Pick(static_cast<int>(buttons.size())))];
  Log("box \"" + utf8 + "\" (" + platform::GbkToUtf8(caption) + ", style " + std::to_string(style) +
      "): " + std::to_string(answer) +
      (verdict.fault         ? " a fault"
       : verdict.why.empty() ? ""
                             : " expected"));
  return answer;
}

std::optional<std::string> Answerer::InputBox(std::string_view prompt, std::string_view, std::string_view initial) {
  ++answersThisStep_;
  std::optional<std::string> answer;
  // 0 cancels, 1 returns the initial text unchanged (already GBK), 2 and 3 a random text. That
  // text can be empty, which is an answer and not a cancel.
  const int choice = Pick(4);
  if (choice == 1) answer = std::string(initial);
  else if (choice >= 2) answer = platform::Utf8ToGbk(RandomText());
  Log("input \"" + platform::GbkToUtf8(prompt) + "\": " + (answer ? platform::GbkToUtf8(*answer) : "cancel"));
  return answer;
}

std::optional<std::string> Answerer::PasswordBox(std::string_view prompt, std::string_view) {
  ++answersThisStep_;
  // 0 cancels, 1 gives "secret" and 2 "wrong"; the log shows the number.
  const int choice = Pick(3);
  Log("password \"" + platform::GbkToUtf8(prompt) + "\": " + std::to_string(choice));
  if (choice == 0) return std::nullopt;
  return std::string(choice == 1 ? "secret" : "wrong");
}

std::optional<platform::SaveFileAnswer> Answerer::ChooseSaveFile(const platform::SaveFileRequest& request) {
  ++answersThisStep_;
  if (Chance(30)) {
    Log("save as: cancel");
    return std::nullopt;
  }
  platform::SaveFileAnswer answer;
  // The type index counts from 1, hence the minus 1 when the list is read; with no types it is 1.
  answer.typeIndex = request.types.empty() ? 1 : 1 + Pick(static_cast<int>(request.types.size()));
  std::string extension = request.defaultExtension;
  if (!request.types.empty()) {
    const std::string& pattern = request.types[static_cast<std::size_t>(answer.typeIndex - 1)].pattern;
    const std::size_t dot = pattern.find('.');
    // "*.txt" gives "txt". With a "*" after the first dot, as in "*.*" or "*.doc;*.txt", the
    // default extension stays.
    if (dot != std::string::npos && pattern.find('*', dot) == std::string::npos) extension = pattern.substr(dot + 1);
  }
  const std::filesystem::path file = RandomFile(extension);
  answer.path = platform::Utf8ToGbk(file.string());
  answer.storageMode = Chance(60) ? request.storageMode : Pick(4);
  answer.password = request.password;
  answer.passwordPurpose = request.passwordPurpose;
  // Modes 2 and 3 go out with a password: the request's own if it has one, else this.
  if (answer.storageMode >= 2 && answer.password.empty()) answer.password = "SECRET";
  Log("save as: " + file.filename().string() + " type " + std::to_string(answer.typeIndex) + " mode " +
      std::to_string(answer.storageMode));
  return answer;
}

}  // namespace walk
