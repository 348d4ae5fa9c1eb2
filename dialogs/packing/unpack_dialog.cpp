/*
 * Lists the entries of a package and turns the user's choice into a target folder and selection
 * flags on the caller's list. The constructor stores each entry's number in its row, and accept
 * reads those numbers back to mark the chosen entries. RunUnpackDialog wraps construction, the
 * modal run and the result. The list and the file are borrowed, not owned, so both must outlive
 * the dialog.
 */
#include "dialogs/packing/unpack_dialog.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "dialogs/controls/dialog_text.h"
#include "dialogs/packing/folder_chooser.h"
#include "platform/cp936.h"
#include "platform/prompter.h"
#include "platform/qt/qt_text.h"

namespace dialogs {

using platform::G;

namespace {

using text::Name;
using text::Q;

// Trimming happens on the Unicode text, before the conversion to GBK bytes, so full-width spaces
// at the ends are removed too.
std::string Trimmed(const QString& text) { return platform::ToGbk(text.trimmed()); }

}  // namespace

// packagePath is moved into the member, so the body must read packagePath_ and not the parameter.
// presetFolder is needed only during construction, as its text is copied into the edit field.
UnpackDialog::UnpackDialog(document::PackageFileList& list, std::string packagePath, platform::CFile* file,
                           std::string_view presetFolder, QWidget* parent)
    : QDialog(parent), list_(list), packagePath_(std::move(packagePath)), file_(file) {
  auto* layout = new QVBoxLayout(this);
  view_ = new QTreeWidget(this);
  view_->setObjectName(Name(kList));
  view_->setRootIsDecorated(false);
  view_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  view_->setHeaderLabels({Q("名称"), Q("大小"), Q("日期")});
  view_->headerItem()->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
  view_->resize(520, 240);
  layout->addWidget(view_);
  layout->addWidget(new QLabel(Q("   释放到那个目录中?  请给出目标路径:"), this));
  auto* row = new QHBoxLayout;
  edit_ = new QLineEdit(this);
  edit_->setObjectName(Name(kTarget));
  auto* browse = new QPushButton(Q("浏览"), this);
  browse->setObjectName(Name(kBrowse));
  row->addWidget(edit_, 1);
  row->addWidget(browse);
  layout->addLayout(row);
  all_ = new QRadioButton(Q("释放所有文件和目录"), this);
  all_->setObjectName(Name(kReleaseAll));
  chosen_ = new QRadioButton(Q("只释放上面选取的目录和文件"), this);
  chosen_->setObjectName(Name(kReleaseChosen));
  auto* what = new QHBoxLayout;
  what->addWidget(new QLabel(Q("◆ 您想把"), this));
  topLevel_ = new QLabel(this);
  topLevel_->setObjectName(Name(kTopLevel));
  what->addWidget(topLevel_, 1);
  layout->addLayout(what);
  layout->addWidget(all_);
  layout->addWidget(chosen_);
  bar_ = new QProgressBar(this);
  bar_->setObjectName(Name(kProgress));
  bar_->setRange(0, 100);
  layout->addWidget(bar_);
  auto* buttons = new QHBoxLayout;
  ok_ = new QPushButton(Q("开 始 释 放"), this);
  ok_->setObjectName(Name(1));
  ok_->setDefault(true);
  cancel_ = new QPushButton(Q("取  消"), this);
  cancel_->setObjectName(Name(2));
  verify_ = new QPushButton(Q("校验文件完整性"), this);
  verify_->setObjectName(Name(kVerify));
  buttons->addWidget(ok_);
  buttons->addWidget(cancel_);
  buttons->addWidget(verify_);
  layout->addLayout(buttons);

  bar_->hide();
  edit_->setText(platform::FromGbk(presetFolder));
  // The layout has not run yet, so this is the 520 set by resize above. The columns become 520 -
  // 145 - 74 - 32 = 269, 74 and 145 pixels; the 32 (w / 16) is given to no column.
  const int w = view_->width();
  view_->setColumnWidth(0, w - w * 7 / 25 - w / 7 - w / 16);
  view_->setColumnWidth(1, w / 7);
  view_->setColumnWidth(2, w * 7 / 25);
  std::int64_t files = 0, bytes = 0;
  const std::vector<std::string> paths = list_.GetEntryPaths(true);
  // Entries are numbered from 1 up to and including GetLastIndex, and paths is indexed by the same
  // number, so its element 0 is not used here.
  for (int i = 1; i <= list_.GetLastIndex(); ++i) {
    const auto& e = list_.GetEntry(i);
    const bool folder = (e.flags & document::kPkgFolder) != 0;
    // Folders get a row but count neither as files nor towards the bytes in the title.
    if (!folder) {
      ++files;
      bytes += e.size;
    }
    auto* item = new QTreeWidgetItem(view_);
    item->setText(0, platform::FromGbk(paths[static_cast<std::size_t>(i)]));
    item->setText(1, folder ? Q("<目录>") : QString::number(e.size));
    item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    item->setText(2, QString::fromStdString(document::FormatFileTime(e.time)));
    // Keeps the entry number with the row, so accept need not rely on the row's position.
    item->setData(0, Qt::UserRole, i);
  }
  topLevel_->setText(platform::FromGbk(document::DescribeTopLevel(list_)));
  all_->setChecked(true);
  // The arg calls bind to the literal alone, before the path is joined on, so a "%1" inside the
  // package path is left as it is.
  setWindowTitle(platform::FromGbk(packagePath_) + Q(" 包含%1个文件共%2字节:").arg(files).arg(bytes));

  connect(browse, &QPushButton::clicked, this, &UnpackDialog::Browse);
  connect(verify_, &QPushButton::clicked, this, &UnpackDialog::Verify);
  connect(ok_, &QPushButton::clicked, this, &UnpackDialog::accept);
  connect(cancel_, &QPushButton::clicked, this, &UnpackDialog::reject);
}

void UnpackDialog::Browse() {
  std::string start = Trimmed(edit_->text());
  std::optional<std::string> chosen = ChooseFolder(G("请选择释放到那个目录中"), start, this);
  // Cancelling the chooser leaves the typed path untouched.
  if (!chosen) return;
  std::string folder = *chosen;
  document::NormalizeFolderPath(folder, 2);
  edit_->setText(platform::FromGbk(folder));
}

void UnpackDialog::Verify() {
  // Without an open file there is nothing to read, and the button does nothing.
  if (!file_) return;
  // The three buttons give way to the bar for the length of the check, so neither a second check
  // nor OK can be pressed meanwhile. They come back only after the message about the result has
  // been closed.
  verify_->hide();
  ok_->hide();
  cancel_->hide();
  bar_->setValue(0);
  bar_->show();
  bool ok = document::VerifyPackageChecksum(*file_, [this](int percent) { bar_->setValue(percent); });
  platform::AfxMessageBox(packagePath_ + G(ok ? " 通过了完整性校验!" : " 没有通过完整性校验!"),
                          platform::MB_OK | (ok ? platform::MB_ICONINFORMATION : platform::MB_ICONEXCLAMATION));
  bar_->hide();
  verify_->show();
  ok_->show();
  cancel_->show();
}

// The target is tested before anything is changed: a path in which FindPathRootEnd finds no root
// brings a message, and the dialog stays open with target_, releaseAll_ and the list's flags as
// they were.
void UnpackDialog::accept() {
  std::string target = Trimmed(edit_->text());
  if (!document::FindPathRootEnd(target)) {
    platform::AfxMessageBox(G("未给出目标全路径!"));
    return;
  }
  target_ = target;
  releaseAll_ = all_->isChecked();
  if (releaseAll_) {
    // The flag is added with |=, so an entry's other flags, such as kPkgFolder, survive.
    for (int i = 1; i <= list_.GetLastIndex(); ++i) list_.GetEntry(i).flags |= document::kPkgSelected;
  } else {
    std::vector<int> chosen;
    // Translates the selected rows into entry numbers, which is what SelectEntries works with.
    for (QTreeWidgetItem* item : view_->selectedItems()) chosen.push_back(item->data(0, Qt::UserRole).toInt());
    list_.SelectEntries(chosen, false);
  }
  QDialog::accept();
}

std::string RunUnpackDialog(document::PackageFileList& list, std::string_view packagePath, platform::CFile* file,
                            std::string_view presetFolder, QWidget* parent) {
  UnpackDialog dialog(list, std::string(packagePath), file, presetFolder, parent);
  if (dialog.exec() != QDialog::Accepted) return {};
  // targetFolder refers to a member of the local dialog; returning by value copies the text before
  // the dialog is destroyed.
  return dialog.targetFolder();
}

}  // namespace dialogs
