// The print-code information window: a read-only text under a caption given
// by the caller. The text view and the page window show the print
// decoration in force at the cursor with it.
#pragma once

#include <QDialog>
#include <functional>
#include <string_view>

class QPlainTextEdit;

namespace dialogs {

class PrintCodeInfoDialog : public QDialog {
  Q_OBJECT
 public:
  enum : int { kText = 1037 };
  // Caption and text GBK.
  PrintCodeInfoDialog(std::string_view caption, std::string_view text, QWidget* parent = nullptr);
  QPlainTextEdit* TextField() const { return text_; }
  int DoModal() { return exec() == QDialog::Accepted ? 1 : 2; }

 private:
  QPlainTextEdit* text_ = nullptr;
};

// Shows the window modally.
void ShowPrintCodeInfo(std::string_view caption, std::string_view text, QWidget* parent);
// Runs the window of ShowPrintCodeInfo in place of its modal loop (tests);
// empty restores the loop.
void SetPrintCodeInfoRunner(std::function<void(PrintCodeInfoDialog&)> run);

}  // namespace dialogs
