/*
 * Lets the user browse one folder at a time and mark several files and subfolders in it.
 * ShowFolder is the one place that changes folder_ and refills the list, and Enter goes through it
 * to reach a parent or subfolder. On accept the selected names are split by the folder flag stored
 * on each item, and ChooseFolderAndFiles returns them with folder_. The names are bare, so they
 * have a meaning only together with that folder.
 */
#include "dialogs/package_file_chooser.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "document/package.h"
#include "platform/qt_text.h"

namespace dialogs {

namespace {

QString Q(std::string_view utf8) { return QString::fromUtf8(utf8.data(), static_cast<int>(utf8.size())); }

constexpr int kIsFolder = Qt::UserRole + 1;

}  // namespace

PackageFileChooser::PackageFileChooser(std::string_view prompt, std::string_view startFolder, QWidget* parent)
    : QDialog(parent) {
  setWindowTitle(platform::FromGbk(prompt));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(platform::FromGbk(prompt), this));
  auto* row = new QHBoxLayout;
  path_ = new QLineEdit(this);
  auto* up = new QPushButton(Q("上一级"), this);
  row->addWidget(path_, 1);
  row->addWidget(up);
  layout->addLayout(row);
  items_ = new QListWidget(this);
  items_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  layout->addWidget(items_, 1);
  auto* buttons = new QHBoxLayout;
  auto* ok = new QPushButton(Q("确定"), this);
  ok->setDefault(true);
  auto* cancel = new QPushButton(Q("取消"), this);
  buttons->addStretch(1);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  resize(480, 400);

  connect(ok, &QPushButton::clicked, this, &PackageFileChooser::accept);
  connect(cancel, &QPushButton::clicked, this, &PackageFileChooser::reject);
  connect(up, &QPushButton::clicked, this, [this] { Enter(QStringLiteral("..")); });
  connect(path_, &QLineEdit::returnPressed, this, [this] {
    if (!ShowFolder(platform::ToGbk(path_->text().trimmed()))) path_->setText(platform::FromGbk(folder_));
  });
  connect(items_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
    if (item->data(kIsFolder).toBool()) Enter(item->text());
  });

  std::string start(startFolder);
  // Falls back to the home folder when the start is empty or cannot be shown. This comes after the
  // widgets are made because ShowFolder writes to path_ and items_.
  if (start.empty() || !ShowFolder(start)) ShowFolder(platform::ToGbk(QDir::homePath()));
}

bool PackageFileChooser::ShowFolder(const std::string& folder) {
  QDir dir(platform::FromGbk(folder));
  // Checked before anything is changed, so a refused folder leaves folder_, the path field and the
  // list as they were.
  if (folder.empty() || !dir.exists() || !dir.isReadable()) return false;
  folder_ = platform::ToGbk(QDir::cleanPath(dir.absolutePath()));
  path_->setText(platform::FromGbk(folder_));
  items_->clear();
  const auto entries = dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                         QDir::DirsFirst | QDir::Name | QDir::IgnoreCase);
  for (const QFileInfo& info : entries) {
    auto* item = new QListWidgetItem(info.fileName(), items_);
    // A link to a folder counts as a file: a double click does not enter it, and accept puts it
    // among the files.
    const bool isFolder = info.isDir() && !info.isSymLink();
    item->setData(kIsFolder, isFolder);
  }
  return true;
}

void PackageFileChooser::Enter(const QString& name) {
  QDir dir(platform::FromGbk(folder_));
  // cd takes ".." as well as a subfolder's name: from D:/work/a, ".." leads to D:/work. If it
  // fails, the present folder stays.
  if (dir.cd(name)) ShowFolder(platform::ToGbk(dir.absolutePath()));
}

void PackageFileChooser::Choose(const std::vector<std::string>& names) {
  items_->clearSelection();
  for (int i = 0; i < items_->count(); ++i) {
    QListWidgetItem* item = items_->item(i);
    // The comparison is made in GBK, so the names passed in must be GBK too. A name that is not in
    // the list is passed over.
    const std::string name = platform::ToGbk(item->text());
    for (const auto& wanted : names)
      if (wanted == name) item->setSelected(true);
  }
}

void PackageFileChooser::accept() {
  chosen_ = {};
  chosen_.folder = folder_;
  // Rows are visited in list order, so the order of the clicks does not matter. With nothing
  // selected both lists stay empty, and the dialog is accepted all the same.
  for (int i = 0; i < items_->count(); ++i) {
    QListWidgetItem* item = items_->item(i);
    if (!item->isSelected()) continue;
    (item->data(kIsFolder).toBool() ? chosen_.folders : chosen_.files).push_back(platform::ToGbk(item->text()));
  }
  QDialog::accept();
}

std::optional<ChosenFiles> ChooseFolderAndFiles(std::string_view prompt, std::string_view startFolder,
                                                QWidget* parent) {
  PackageFileChooser chooser(prompt, startFolder, parent);
  if (chooser.exec() != QDialog::Accepted) return std::nullopt;
  return chooser.chosen();
}

}  // namespace dialogs
