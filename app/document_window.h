// A document's window in the main window: for now a read-only view of the
// document's lines (each shown as its text after the line-end byte).
#pragma once

#include <QMdiSubWindow>
#include <QString>

#include "document/doc_framework.h"

class QPlainTextEdit;

namespace document {
class CEFADDoc;
}

namespace app {

class DocumentWindow : public QMdiSubWindow, public document::DocumentView {
  Q_OBJECT

 public:
  explicit DocumentWindow(document::CEFADDoc& doc, QWidget* parent = nullptr);
  ~DocumentWindow() override;

  document::CEFADDoc* Document() const { return doc_; }
  // Shows the document's lines and title again.
  void Refresh();
  QPlainTextEdit* TextView() const { return text_; }

  // The document's lines as one text (UTF-8 at the window's edge).
  static QString LinesText(const document::CEFADDoc& doc);
  // The caption of a document: its path, else its title.
  static QString Caption(const document::CEFADDoc& doc);

  void OnDocumentUpdated(document::CDocumentBase& doc) override;
  void OnDocumentClosing(document::CDocumentBase& doc) override;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  document::CEFADDoc* doc_;
  QPlainTextEdit* text_;
};

}  // namespace app
