// The person in front of the walked program: answers every modal dialog,
// message box, question, input box and popup menu with a random choice
// drawn from the walk's generator, so that each path of each dialog is
// taken in turn: OK, Cancel, Escape, Enter, the close box, each button, and
// changes of the dialog's controls before that. File dialogs only ever get
// names inside the walk's own folder.
//
// A window is answered when it is shown, by an event posted then: the
// answer comes in the first round of the window's own event loop, and each
// further answer in the round after the one before, never on the clock, so
// that a replay of the seed gives the same answers at the same points. The
// windows are also kept in the order they were first shown, for the walk's
// choice among them.
#pragma once

#include <QObject>
#include <QPointer>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/prompter.h"
#include "platform/save_file_chooser.h"

class QDialog;
class QFileDialog;
class QLineEdit;
class QWidget;

namespace walk {

class Answerer : public QObject, public platform::Prompter, public platform::SaveFileChooser {
 public:
  Answerer(std::mt19937& random, std::filesystem::path folder);

  // Starts and stops answering the windows shown.
  void Start();
  void Stop();
  // The top-level windows shown so far and still there, in the order they
  // were first shown.
  std::vector<QWidget*> WindowsInOrder();
  // A new step: the count of answers starts again.
  void NewStep();
  int AnswersThisStep() const { return answersThisStep_; }

  // Called now and then while a dialog is open: closes a document behind it.
  std::function<void()> closeBehindDialog;
  // Every answer given, for the replay's log.
  std::function<void(const std::string&)> log;
  // Called before and after each answer to a window (not to a message box
  // or a question of the prompter), with the window: the walk looks at what
  // an answer wrote.
  std::function<void(QWidget*)> beforeAnswer;
  std::function<void(QWidget*)> afterAnswer;
  // Texts of message boxes that report a fault of the program itself.
  std::vector<std::string> faultMessages;
  // The controls of their own drawing acted on, by class, for the walk's
  // figures.
  std::map<std::string, int> drawnControls;

  // platform::Prompter
  platform::MessageResult MessageBox(std::string_view text, std::string_view caption, unsigned style) override;
  std::optional<std::string> InputBox(std::string_view prompt, std::string_view caption,
                                      std::string_view initial) override;
  std::optional<std::string> PasswordBox(std::string_view prompt, std::string_view caption) override;
  // platform::SaveFileChooser
  std::optional<platform::SaveFileAnswer> ChooseSaveFile(const platform::SaveFileRequest& request) override;

 private:
  int Pick(int n) { return n <= 0 ? 0 : static_cast<int>(random_() % static_cast<unsigned>(n)); }
  bool Chance(int percent) { return Pick(100) < percent; }
  bool eventFilter(QObject* watched, QEvent* event) override;
  // The answer to the window that waits for one (the popup, else the
  // topmost modal window), in the next round of the event loop.
  void AnswerInNextRound();
  void AnswerWaitingWindow();
  void AnswerPopup(QWidget* popup);
  void Act(QWidget* window);
  void AnswerFileDialog(QFileDialog& dialog);
  void ChangeAControl(QWidget& window);
  void Log(const std::string& text);
  std::string RandomText();
  // The text for an edit of a count: RandomText's, but the table dialog's
  // rows and lines between rules stay within what a walk can lay out.
  std::string CountText(const QWidget& window, const QLineEdit& edit);
  // A file name inside the walk's folder: one that is there, or a new one.
  std::filesystem::path RandomFile(const std::string& extension);

  std::mt19937& random_;
  std::filesystem::path folder_;
  bool started_ = false;
  // An answer is posted and not yet given.
  bool posted_ = false;
  std::vector<QPointer<QWidget>> windows_;
  std::map<QWidget*, int> answersOf_;
  int answersThisStep_ = 0;
  int newNames_ = 0;
};

}  // namespace walk
