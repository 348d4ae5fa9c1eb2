/*
 * Shows a document as read-only text in an MDI child window that registers itself as a view. Each
 * update rebuilds the whole text from the document's lines. Closing can start on either side: the
 * document announces its end, or the user closes the window, which asks about saving and then
 * closes the document. A null doc_ means that the link is already cut.
 */
#include "app/document_window.h"

#include <QCloseEvent>
#include <QFontDatabase>
#include <QPlainTextEdit>

#include "app/efad_app.h"
#include "document/efad_doc.h"
#include "platform/qt_text.h"

namespace app {

DocumentWindow::DocumentWindow(document::CEFADDoc& doc, QWidget* parent) : QMdiSubWindow(parent), doc_(&doc) {
  setAttribute(Qt::WA_DeleteOnClose);
  text_ = new QPlainTextEdit(this);
  text_->setReadOnly(true);
  text_->setLineWrapMode(QPlainTextEdit::NoWrap);
  text_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  setWidget(text_);
  doc.AddView(this);
  Refresh();
}

DocumentWindow::~DocumentWindow() {
  if (doc_) doc_->RemoveView(this);
}

QString DocumentWindow::LinesText(const document::CEFADDoc& doc) {
  std::string all;
  std::size_t total = 0;
  for (const std::string& line : doc.m_lines) total += line.size();
  all.reserve(total);
  bool first = true;
  for (int i = 0; i < doc.m_lines.GetSize(); ++i) {
    if (!first) all += '\n';
    first = false;
    all += doc.m_lines.Text(i);
  }
  return platform::FromGbk(all);
}

QString DocumentWindow::Caption(const document::CEFADDoc& doc) {
  return platform::FromGbk(doc.GetPathName().empty() ? doc.GetTitle() : doc.GetPathName());
}

void DocumentWindow::Refresh() {
  if (!doc_) return;
  setWindowTitle(Caption(*doc_));
  text_->setPlainText(LinesText(*doc_));
}

void DocumentWindow::OnDocumentUpdated(document::CDocumentBase&) { Refresh(); }

void DocumentWindow::OnDocumentClosing(document::CDocumentBase&) {
  // Cleared first, so that closeEvent skips the save question and the destructor leaves the
  // document alone.
  doc_ = nullptr;
  close();
}

void DocumentWindow::closeEvent(QCloseEvent* event) {
  // Closing the window closes its document (after the save question).
  if (doc_) {
    document::CEFADDoc* doc = doc_;
    if (!doc->SaveModified()) {
      event->ignore();
      return;
    }
    // Detached before Close, so that the closing document no longer reaches this window as a view.
    doc->RemoveView(this);
    doc_ = nullptr;
    if (CEFADApp* app = TheApp()) app->Documents().Close(doc);
  }
  QMdiSubWindow::closeEvent(event);
}

}  // namespace app
