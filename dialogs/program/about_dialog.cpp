/*
 * Builds two fixed message windows, each with an icon at the left and text above an OK button at
 * the right. All the work happens in the constructors; the button only closes the dialog through
 * QDialog::accept. Chinese literals go through platform::G to GBK and come back through
 * platform::FromGbk for Qt.
 */
#include "dialogs/program/about_dialog.h"

#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "platform/cp936.h"
#include "platform/qt/qt_text.h"

namespace dialogs {

namespace {

// The program icon beside a dialog's text.
QLabel* ProgramIcon(QWidget* parent) {
  auto* icon = new QLabel(parent);
  QIcon program = QApplication::windowIcon();
  // Without a window icon set for the application, the style's desktop icon stands in, so the
  // label is not left blank.
  if (program.isNull()) program = parent->style()->standardIcon(QStyle::SP_DesktopIcon);
  icon->setPixmap(program.pixmap(32, 32));
  icon->setAlignment(Qt::AlignTop);
  return icon;
}

}  // namespace

AboutDialog::AboutDialog(QWidget* parent) : QDialog(parent) {
  setWindowTitle(platform::FromGbk(platform::G("关于EFAD2000")));
  auto* text = new QVBoxLayout;
  text->addWidget(new QLabel(platform::FromGbk(platform::G("当前 EFAD2000.EXE 文件所在路径:")), this));
  path_ = new QLabel(this);
  // The object names are the control numbers as text, so a control can be found by its number.
  path_->setObjectName(QStringLiteral("1387"));
  path_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // Qt gives the path with forward slashes; it is shown with the platform's own separators.
  path_->setText(QDir::toNativeSeparators(QApplication::applicationFilePath()));
  text->addWidget(path_);
  auto* ok = new QPushButton(platform::FromGbk(platform::G("确定")), this);
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  text->addWidget(ok, 0, Qt::AlignRight);
  // Only this outer layout is installed on the dialog; the column built above becomes its child
  // through addLayout.
  auto* row = new QHBoxLayout(this);
  row->addWidget(ProgramIcon(this));
  row->addLayout(text);
}

std::string UserNoticeDialog::NoticeText() {
  return platform::G(
      "敬告用户:\r\n"
      "\r\n"
      "1. 本软件用于文字处理与表格编辑, 文档中的打印控制码请勿随意删改.\r\n"
      "2. 编辑重要文档时, 请打开自动存盘并保留备份文件; 加密文档的口令请妥善保管, "
      "口令遗失后文档无法恢复.\r\n"
      "3. 本软件按现状提供, 因使用本软件造成的数据损失, 请用户自行做好防范.\r\n");
}

UserNoticeDialog::UserNoticeDialog(QWidget* parent) : QDialog(parent) {
  setWindowTitle(platform::FromGbk(platform::G("敬告用户信息")));
  notice_ = new QPlainTextEdit(this);
  notice_->setObjectName(QStringLiteral("1037"));
  notice_->setReadOnly(true);
  notice_->setPlainText(platform::FromGbk(NoticeText()));
  auto* ok = new QPushButton(platform::FromGbk(platform::G("确定(&O)")), this);
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  auto* text = new QVBoxLayout;
  text->addWidget(notice_);
  text->addWidget(ok, 0, Qt::AlignRight);
  auto* row = new QHBoxLayout(this);
  row->addWidget(ProgramIcon(this));
  row->addLayout(text);
  resize(460, 280);
}

}  // namespace dialogs
