// The started program with a document window for the print-control code
// dialogs: the dialogs are answered by the test once they show, the code
// written into the line is read back as GBK text.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/app_test_support.h"
#include "app/profile/command_table.h"
#include "app/shell/child_frame.h"
#include "app/textview/splitters.h"
#include "app/textview/text_view.h"
#include "document/efad_doc.h"
#include "pageview/main_view.h"
#include "platform/cp936.h"
#include "textcore/codes.h"

namespace apptest {

// Runs the action on the next modal dialog of type D once it shows. A
// dialog that never shows ends the wait after a few thousand event turns;
// any other modal dialog met meanwhile is closed so that the test cannot
// hang.
// The waits not yet ended; a test ends them, so that no wait of one test
// answers a dialog of the next.
inline std::vector<QPointer<QTimer>>& PendingWaits() {
  static std::vector<QPointer<QTimer>> waits;
  return waits;
}

template <typename D>
inline void WhenShown(std::function<void(D&)> action) {
  auto* timer = new QTimer;
  PendingWaits().emplace_back(timer);
  auto turns = std::make_shared<int>(0);
  QObject::connect(timer, &QTimer::timeout, [timer, action, turns] {
    QWidget* modal = QApplication::activeModalWidget();
    if (auto* d = dynamic_cast<D*>(modal)) {
      timer->stop();
      timer->deleteLater();
      action(*d);
      return;
    }
    if (++*turns > 5000) {
      timer->stop();
      timer->deleteLater();
      ADD_FAILURE() << "the dialog never showed";
      if (modal) modal->close();
    }
  });
  timer->start(0);
}

// Makes the dialog the active window, as it is for the user, so that its
// keys go to the control in focus.
inline void Activate(QWidget& dialog) {
  dialog.activateWindow();
  EXPECT_TRUE(QTest::qWaitForWindowActive(&dialog));
}

// A key into the dialog's control in focus.
inline void Key(QWidget& dialog, int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  QWidget* target = dialog.focusWidget() ? dialog.focusWidget() : &dialog;
  QKeyEvent press(QEvent::KeyPress, key, mods);
  QApplication::sendEvent(target, &press);
  QKeyEvent release(QEvent::KeyRelease, key, mods);
  QApplication::sendEvent(target, &release);
}

// Types the text into the widget a character a key, as an input method
// delivers characters that have no key of their own.
inline void TypeText(QWidget* target, const QString& text) {
  for (const QChar ch : text) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
    QApplication::sendEvent(target, &release);
  }
}

// A code text as the document stores it: masked two-byte codes, names kept.
inline std::string Masked(std::string text) {
  textcore::MaskCaretCodeText(text);
  return text;
}

class CodeDialogsTest : public AppFixture {
 protected:
  void TearDown() override {
    for (QPointer<QTimer>& wait : PendingWaits()) {
      if (!wait || !wait->isActive()) continue;
      ADD_FAILURE() << "a dialog waited for never showed";
      wait->stop();
      wait->deleteLater();
    }
    PendingWaits().clear();
    if (app_) app_->MainFrame()->ProcessPostedMessages();
    AppFixture::TearDown();
  }

  // Opens a GBK text file of the lines (UTF-8 here) in its document window,
  // showing the text window (mode 3) or the page window (mode 2).
  void Open(const std::vector<std::string>& lines, int mode) {
    text_ = nullptr;
    page_ = nullptr;
    std::string bytes;
    for (const std::string& l : lines) bytes += platform::G(l) + "\r\n";
    const std::string name = "codes" + std::to_string(++opened_) + ".txt";
    WriteFile(work_ / name, bytes);
    if (!app_) {
      ASSERT_TRUE(Start());
    }
    doc_ = app_->OpenDocumentFile(platform::Utf8ToGbk((work_ / name).string()));
    ASSERT_NE(doc_, nullptr);
    frame_ = app_->MainFrame()->WindowOf(doc_);
    ASSERT_NE(frame_, nullptr);
    app_->MainFrame()->resize(900, 700);
    app_->MainFrame()->show();
    frame_->showMaximized();
    frame_->StaticSplitter()->SetViewMode(mode);
    QApplication::processEvents();
    if (mode == 2) {
      page_ = frame_->PageView();
      ASSERT_NE(page_, nullptr);
      frame_->SetActiveView(page_);
      page_->MoveCaretTo(0, 0);
    } else {
      text_ = frame_->FirstTextView();
      ASSERT_NE(text_, nullptr);
      frame_->SetActiveView(text_);
      text_->m_freshKey = 1;
      text_->SetCaretPosition(0, 0);
    }
    QApplication::processEvents();
  }
  std::string Text(int line) const { return std::string(doc_->m_lines.Text(line)); }
  // A button of the main window's bars, as a click on it runs.
  void Bar(int id) { app_->MainFrame()->OnCommand(id); }
  // A command of the window shown, as its key runs it.
  void Command(app::CommandCode code) {
    if (page_) page_->ExecuteCommand(code);
    else text_->ExecuteCommand(code);
  }
  // A key with modifiers into the text window.
  void Press(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, key, mods);
    QApplication::sendEvent(text_, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods);
    QApplication::sendEvent(text_, &release);
  }
  // Undoes every change and puts the caret back at the start.
  void UndoAll() {
    std::int32_t line = 0, column = 0;
    while (doc_->CanUndo()) doc_->Undo(line, column);
    if (page_) page_->MoveCaretTo(0, 0);
    if (text_) text_->SetCaretPosition(0, 0);
  }

  document::CEFADDoc* doc_ = nullptr;
  app::CChildFrame* frame_ = nullptr;
  app::CEFADView* text_ = nullptr;
  pageview::CMainView* page_ = nullptr;
  int opened_ = 0;
};

}  // namespace apptest
