// Message boxes over a window that goes away while the question is open.
#include "platform/qt/qt_prompter.h"

#include <gtest/gtest.h>

#include <QTimer>
#include <QWidget>

#include "tests/support/qt_app.h"

namespace {

// A start-up window (the splash) closed while its message box waits: the box
// goes with it and the question answers its default instead of freeing a box
// that lived on the stack.
TEST(QtPrompterTest, ParentClosedWhileTheBoxIsOpenGivesTheDefault) {
  efadtest::EnsureQtApp();
  auto* parent = new QWidget;
  parent->show();
  platform::QtPrompter prompter;
  prompter.SetParent(parent);
  QTimer::singleShot(0, [parent] { delete parent; });
  EXPECT_EQ(prompter.MessageBox("gone", "", platform::MB_OK), platform::IDOK);
}

}  // namespace
