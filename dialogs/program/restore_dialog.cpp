/*
 * Asks how to go on after a backup was found and returns the answer as the dialog's result code.
 * Each button ends the dialog through done() with its own number, so the caller reads the choice
 * from exec(). Nothing is restored here; the rest of the code only places the window when it is
 * shown.
 */
#include "dialogs/program/restore_dialog.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace dialogs {

RestoreSessionDialog::RestoreSessionDialog(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QString::fromUtf8("上次编辑环境恢复对话框"));
  auto* layout = new QVBoxLayout(this);
  auto label = [&](const char* text) {
    auto* l = new QLabel(QString::fromUtf8(text), this);
    l->setWordWrap(true);
    layout->addWidget(l);
  };
  auto button = [&](const char* text, int result, bool isDefault) {
    auto* b = new QPushButton(QString::fromUtf8(text), this);
    b->setDefault(isDefault);
    // Buttons in a dialog are auto-default unless told otherwise. Turning that off keeps Enter on
    // the first choice even while another button has the focus.
    b->setAutoDefault(isDefault);
    // The result is captured by value, since the click comes long after this lambda's arguments
    // are gone. Closing with Esc gives 0, which is none of the three answers.
    connect(b, &QPushButton::clicked, this, [this, result] { done(result); });
    layout->addWidget(b);
  };
  label("发现系统数据后备文件，请选择处理方式：");
  label("如果您的电脑的文件系统时间是正确的,可选择:");
  button("根据文件存盘时间自动恢复最现行的编辑环境", 1, true);
  label("否则,可选择:");
  button("只从本数据备份文件中恢复上次的编辑环境", 4, false);
  label("您也可选择:");
  button("不恢复上次的编辑环境", 2, false);
  label(
      "　　附注: 进入EFAD2000编辑环境后正常退出时将自动删除系统数据后备文件,如果您想再次利用此文件进行编辑环境恢复,"
      "请在退出系统的同时按住Shift键不放,但注意此时所有被修改过的系统参数和用户操作自动记忆数据也不会被保存.");
}

void RestoreSessionDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // The question comes before the main window is on the screen: it stands
  // in the middle of the screen, or of the main window once that is shown.
  const QWidget* owner = parentWidget();
  QRect area;
  if (owner && owner->isVisible()) {
    area = owner->frameGeometry();
  } else {
    const QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
    if (screen) area = screen->availableGeometry();
  }
  // With no screen found the rectangle stays null, and the window keeps the position it already
  // has.
  if (area.isValid()) {
    QRect frame = frameGeometry();
    frame.moveCenter(area.center());
    // move() places the outer frame, so the frame's corner is used here, not that of the client
    // area.
    move(frame.topLeft());
  }
}

}  // namespace dialogs
