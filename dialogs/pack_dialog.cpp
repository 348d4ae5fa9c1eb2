/*
 * Collects the settings for writing a package and asks how to treat a file whose name is already
 * taken. PackDialog sums the list's file sizes when it is built; its accept reads the widgets into
 * a PackSettings, has document::CheckPackSettings judge them against that sum, and publishes them
 * through settings() only when nothing is refused. SameNameDialog ties each button to one
 * SameNameAnswer, and AskSameName runs it modally and hands the answer back.
 */
#include "dialogs/pack_dialog.h"

#include <QCheckBox>
#include <QDateTimeEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimeZone>
#include <QVBoxLayout>

#include "platform/cp936.h"
#include "platform/prompter.h"
#include "platform/qt_text.h"

namespace dialogs {

namespace {

QString Q(std::string_view utf8) { return QString::fromUtf8(utf8.data(), static_cast<int>(utf8.size())); }

std::uint64_t FileTimeOf(const QDateTime& t) { return document::FileTimeFromUnix(t.toSecsSinceEpoch(), 0); }

}  // namespace

PackDialog::PackDialog(const document::PackageFileList& list, QWidget* parent) : QDialog(parent) {
  setWindowTitle(Q("文件压缩打包对话框"));
  // GetLastIndex is itself a valid index, hence the <=. Folder entries are left out of the sum:
  // files of 100 and 200 bytes beside a folder give 300.
  for (int i = 0; i <= list.GetLastIndex(); ++i) {
    const auto& e = list.GetEntry(i);
    if (!(e.flags & document::kPkgFolder)) total_ += e.size;
  }
  auto* layout = new QVBoxLayout(this);
  auto* kinds = new QHBoxLayout;
  vpa_ = new QRadioButton(Q(".vpa 压缩包"), this);
  exe_ = new QRadioButton(Q("自解压 .EXE"), this);
  installer_ = new QRadioButton(Q("自运行或自安装软件包"), this);
  kinds->addWidget(vpa_);
  kinds->addWidget(exe_);
  kinds->addWidget(installer_);
  // The radio buttons share this dialog as their parent, so Qt keeps them exclusive; checking one
  // here means that accept finds a kind even if the user touches none.
  vpa_->setChecked(true);
  layout->addLayout(kinds);
  auto* form = new QFormLayout;
  output_ = new QLineEdit(this);
  form->addRow(Q("输出文件:"), output_);
  volume_ = new QLineEdit(QString::number(document::kDefaultVolumeSize), this);
  form->addRow(Q("切割尺寸(字节):"), volume_);
  password_ = new QLineEdit(this);
  password_->setEchoMode(QLineEdit::Password);
  password_->setMaxLength(32);
  form->addRow(Q("密码:"), password_);
  instructions_ = new QLineEdit(this);
  form->addRow(Q("解包说明文件:"), instructions_);
  preset_ = new QLineEdit(this);
  preset_->setMaxLength(255);
  form->addRow(Q("预置释放路径:"), preset_);
  auto* dateRow = new QHBoxLayout;
  fixedDate_ = new QCheckBox(Q("统一日期"), this);
  date_ = new QDateTimeEdit(QDateTime::currentDateTime(), this);
  dateRow->addWidget(fixedDate_);
  dateRow->addWidget(date_, 1);
  form->addRow(dateRow);
  extra_ = new QSpinBox(this);
  extra_->setRange(0, 255);
  form->addRow(Q("尾部附加字节数:"), extra_);
  selfOnly_ = new QCheckBox(Q("只允许自解压"), this);
  form->addRow(selfOnly_);
  layout->addLayout(form);
  auto* buttons = new QHBoxLayout;
  auto* ok = new QPushButton(Q("确定"), this);
  ok->setDefault(true);
  auto* cancel = new QPushButton(Q("取消"), this);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  connect(ok, &QPushButton::clicked, this, &PackDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &PackDialog::reject);
}

QRadioButton* PackDialog::kindButton(int kind) const {
  switch (kind) {
    case document::kPackageVpa: return vpa_;
    case document::kPackageSelfExtract: return exe_;
    case document::kPackageInstaller: return installer_;
    default: return nullptr;
  }
}

void PackDialog::accept() {
  // A local copy is filled so that a refusal leaves settings_ as it was and the dialog open for
  // correction.
  document::PackSettings s;
  s.kind = installer_->isChecked() ? document::kPackageInstaller
                                   : (exe_->isChecked() ? document::kPackageSelfExtract : document::kPackageVpa);
  bool number = false;
  s.volumeSize = volume_->text().trimmed().toLongLong(&number);
  // Text that is not a plain whole number counts as 0: "1457664" is kept, while "1.4M" or an empty
  // field hands 0 to CheckPackSettings.
  if (!number) s.volumeSize = 0;
  s.fixedDate = fixedDate_->isChecked();
  // Stored whether or not the box is ticked; fixedDate carries the state of the box.
  s.givenTime = FileTimeOf(date_->dateTime());
  s.extraBytes = extra_->value();
  s.selfExtractorOnly = selfOnly_->isChecked() ? 1 : 0;
  s.output = platform::ToGbk(output_->text().trimmed());
  s.instructionFile = platform::ToGbk(instructions_->text().trimmed());
  // Blanks at either end are dropped from the password as from the paths, so " abc " is stored as
  // "abc".
  s.password = platform::ToGbk(password_->text().trimmed());
  s.presetFolder = platform::ToGbk(preset_->text().trimmed());
  std::string refusal = document::CheckPackSettings(s, total_);
  if (!refusal.empty()) {
    platform::AfxMessageBox(refusal);
    return;
  }
  settings_ = s;
  QDialog::accept();
}

SameNameDialog::SameNameDialog(const document::SameNameQuestion& q, QWidget* parent) : QDialog(parent) {
  setWindowTitle(Q("下列同名文件已存在, 且不相同, 请选择:"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(platform::FromGbk(q.path), this));
  layout->addWidget(new QLabel(Q("原文件: %1 字节  %2")
                                   .arg(q.existingSize)
                                   .arg(QString::fromStdString(document::FormatFileTime(q.existingTime))),
                               this));
  // A negative entrySize means there is no size to show for the new file, so its line is left out.
  if (q.entrySize >= 0)
    layout->addWidget(new QLabel(
        Q("新文件: %1 字节  %2").arg(q.entrySize).arg(QString::fromStdString(document::FormatFileTime(q.entryTime))),
        this));
  using A = document::SameNameAnswer;
  // The answer is captured by value in the click handler, because the click comes after this
  // constructor has returned and its locals are gone.
  auto add = [&](QString text, A answer, bool isDefault) {
    auto* b = new QPushButton(text, this);
    b->setDefault(isDefault);
    connect(b, &QPushButton::clicked, this, [this, answer] { Choose(answer); });
    layout->addWidget(b);
  };
  add(Q("将原文件更名为 (&R) ") + platform::FromGbk(q.newName), A::Rename, true);
  add(Q("覆盖此文件"), A::OverwriteThis, false);
  add(Q("覆盖全部同名文件"), A::OverwriteAll, false);
  add(Q("跳过此文件"), A::Skip, false);
  add(Q("原 文 件 全 部 自 动 更 名 (&N)"), A::RenameAll, false);
  add(Q("停止"), A::Stop, false);
}

void SameNameDialog::Choose(document::SameNameAnswer answer) {
  answer_ = answer;
  QDialog::accept();
}

document::SameNameAnswer AskSameName(const document::SameNameQuestion& question, QWidget* parent) {
  SameNameDialog dialog(question, parent);
  // The result of exec is not needed: a button has stored its answer in answer_, and without one
  // the initial Stop remains.
  dialog.exec();
  return dialog.answer();
}

}  // namespace dialogs
