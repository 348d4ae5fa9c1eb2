/*
 * Shows a GBK text read-only in a window with one closing button. ShowPrintCodeInfo builds the
 * window on the stack and runs it either through its own modal loop or through a function
 * installed beforehand.
 */
#include "dialogs/text/print_code_info_dialog.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/qt/qt_text.h"

namespace dialogs {

PrintCodeInfoDialog::PrintCodeInfoDialog(std::string_view caption, std::string_view text, QWidget* parent)
    : QDialog(parent) {
  setWindowTitle(platform::FromGbk(caption));
  auto* layout = new QVBoxLayout(this);
  text_ = new QPlainTextEdit(this);
  text_->setObjectName(QStringLiteral("c%1").arg(kText));
  text_->setReadOnly(true);
  // The document describes its lines with CR LF.
  QString shown = platform::FromGbk(text);
  // The pairs must go first: with lone CRs replaced first, "a\r\nb" would become two line ends and
  // show an empty line.
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
  text_->setPlainText(shown);
  layout->addWidget(text_, 1);
  auto* buttons = new QHBoxLayout;
  auto* close = new QPushButton(QString::fromUtf8("关闭(&C)"), this);
  close->setObjectName(QStringLiteral("c1"));
  close->setDefault(true);
  buttons->addStretch(1);
  buttons->addWidget(close);
  layout->addLayout(buttons);
  // The button closes with Accepted, so DoModal returns 1; Esc rejects and gives 2.
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  resize(520, 360);
  text_->setFocus();
}

namespace {
std::function<void(PrintCodeInfoDialog&)>& Runner() {
  static std::function<void(PrintCodeInfoDialog&)> run;
  return run;
}
}  // namespace

void SetPrintCodeInfoRunner(std::function<void(PrintCodeInfoDialog&)> run) { Runner() = std::move(run); }

void ShowPrintCodeInfo(std::string_view caption, std::string_view text, QWidget* parent) {
  PrintCodeInfoDialog dialog(caption, text, parent);
  // The window is destroyed on return, so the installed function must not keep the reference.
  if (Runner()) Runner()(dialog);
  else dialog.exec();
}

}  // namespace dialogs
