/*
 * Shows one folder of the file system at a time and lets the user pick in it, either a single
 * folder or a block of folders and files. The drive box, the parent button and double clicks on
 * folders lead to SetFolder, which checks the target, stores it in folder_ and refills the list;
 * Fill then sorts the rows and resets both labels. Rows carry their whole name and kind as item
 * data, and later steps read these rather than the visible text. OK copies the selection into
 * chosen_ and chosenFolder_, which callers read once exec has returned Accepted. The picker at the
 * end wraps Qt's file dialog and shares no state with the chooser.
 */
#include "dialogs/packing/folder_chooser.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "dialogs/controls/dialog_text.h"
#include "document/packages/package_paths.h"
#include "platform/qt/qt_text.h"

namespace dialogs {

namespace {

using text::Name;
using text::Q;

// Data kept on the name column beside the visible text. A file's visible name lacks its extension
// and its visible size is a string, so code that needs the real name or a number reads these
// roles. kSizeRole is set on files only.
constexpr int kIsFolderRole = Qt::UserRole + 1;
constexpr int kWholeNameRole = Qt::UserRole + 2;
constexpr int kSizeRole = Qt::UserRole + 3;

// The folder with a final separator.
std::string WithSeparator(std::string folder) {
  // The root already ends in '/', so "/" plus "etc" gives "/etc" and not "//etc"; "/home" becomes
  // "/home/". An empty folder becomes "/".
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

}  // namespace

FolderChooser::FolderChooser(std::string_view title, std::string_view initialFolder, bool withFiles, QWidget* parent)
    : QDialog(parent), withFiles_(withFiles) {
  setWindowTitle(!title.empty() ? platform::FromGbk(title) : (withFiles ? Q("请选择目录及文件：") : Q("请选择目录：")));
  auto* layout = new QVBoxLayout(this);
  auto* top = new QGridLayout;
  top->addWidget(new QLabel(Q("驱动器："), this), 0, 0);
  drives_ = new QComboBox(this);
  drives_->setObjectName(Name(kDrives));
  top->addWidget(drives_, 0, 1);
  auto* parentButton = new QPushButton(Q("返回父目录(&P)"), this);
  parentButton->setObjectName(Name(kParent));
  top->addWidget(parentButton, 0, 2);
  top->addWidget(new QLabel(Q("当前目录："), this), 1, 0);
  current_ = new QLabel(this);
  current_->setObjectName(Name(kCurrent));
  top->addWidget(current_, 1, 1, 1, 2);
  layout->addLayout(top);

  view_ = new QTreeWidget(this);
  view_->setObjectName(Name(kList));
  view_->setRootIsDecorated(false);
  view_->setSelectionMode(withFiles ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
  view_->setHeaderLabels({withFiles ? Q("名称") : Q("目录名称"), Q("类型"), Q("大小"), Q("修改时间")});
  view_->headerItem()->setTextAlignment(kSize, Qt::AlignRight | Qt::AlignVCenter);
  view_->header()->setSectionsClickable(true);
  // The widths below are shares of this provisional width, because the layout has not sized the
  // list yet. With 480 they come to 180, 60, 68 and 140, together 448, so the columns fit without
  // scrolling.
  view_->resize(480, 260);
  const int w = view_->width();
  view_->setColumnWidth(kName, w / 2 - w / 8);
  view_->setColumnWidth(kType, w / 8);
  view_->setColumnWidth(kSize, w / 7);
  view_->setColumnWidth(kTime, 7 * w / 24);
  layout->addWidget(view_, 1);

  auto* bottom = new QHBoxLayout;
  bottom->addWidget(new QLabel(Q("当前\n\n选择:"), this));
  choice_ = new QLabel(this);
  choice_->setObjectName(Name(kChoice));
  bottom->addWidget(choice_, 1);
  auto* ok = new QPushButton(Q("确定(&O)"), this);
  ok->setObjectName(Name(1));
  ok->setDefault(true);
  auto* cancel = new QPushButton(Q("取消(&C)"), this);
  cancel->setObjectName(Name(2));
  bottom->addWidget(ok);
  bottom->addWidget(cancel);
  layout->addLayout(bottom);
  resize(560, 420);

  // The "drives" of this system: the root of the file system and the
  // user's home folder.
  drives_->addItem(Q("[/] "), QStringLiteral("/"));
  drives_->addItem(QStringLiteral("[~] ") + QDir::homePath(), QDir::homePath());

  connect(ok, &QPushButton::clicked, this, &FolderChooser::accept);
  connect(cancel, &QPushButton::clicked, this, &FolderChooser::reject);
  connect(parentButton, &QPushButton::clicked, this, &FolderChooser::GoToParent);
  // The signal activated reports choices by the user, not changes made by code. The path comes
  // from the item data, since the visible text has a prefix such as "[~] ".
  connect(drives_, &QComboBox::activated, this,
          [this](int index) { SetFolder(platform::ToGbk(drives_->itemData(index).toString())); });
  connect(view_, &QTreeWidget::itemSelectionChanged, this, &FolderChooser::SelectionChanged);
  connect(view_, &QTreeWidget::itemDoubleClicked, this,
          [this](QTreeWidgetItem* item, int) { Activated(view_->indexOfTopLevelItem(item)); });
  connect(view_->header(), &QHeaderView::sectionClicked, this, &FolderChooser::SortBy);

  std::string start(initialFolder);
  if (start.empty() || !SetFolder(start)) {
    // Set before the call, so that folder_ holds a valid path even if the root itself cannot be
    // listed.
    folder_ = "/";
    SetFolder(folder_);
  }
}

bool FolderChooser::SetFolder(const std::string& folder) {
  QDir dir(platform::FromGbk(folder));
  // The checks come before the assignment, so a refused folder leaves folder_ and the rows
  // untouched.
  if (folder.empty() || !dir.exists() || !dir.isReadable()) return false;
  // Stored absolute and without a final '/', except for the root itself; GoToParent and
  // WithSeparator build on that form. The parameter may be folder_ itself, as in the constructor,
  // so it must not be read after this assignment.
  folder_ = platform::ToGbk(QDir::cleanPath(dir.absolutePath()));
  Fill();
  return true;
}

void FolderChooser::Fill() {
  view_->clear();
  QDir dir(platform::FromGbk(folder_));
  const auto entries =
      dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
  for (const QFileInfo& info : entries) {
    // Links to folders do not count as folders here, so the list offers no way to walk through
    // them.
    const bool isFolder = info.isDir() && !info.isSymLink();
    if (!isFolder) continue;
    auto* item = new QTreeWidgetItem(view_);
    item->setText(kName, info.fileName());
    item->setData(kName, kIsFolderRole, true);
    item->setData(kName, kWholeNameRole, info.fileName());
  }
  if (withFiles_) {
    for (const QFileInfo& info : entries) {
      if (info.isDir() && !info.isSymLink()) continue;
      if (info.isDir()) continue;  // a link to a folder is neither
      const QString whole = info.fileName();
      // The last dot splits the name: "a.tar.gz" shows as "a.tar" with type "gz", and ".profile"
      // as an empty name with type "profile". The whole name goes into kWholeNameRole, because the
      // two columns cannot tell "a" from "a.".
      const int dot = whole.lastIndexOf('.');
      auto* item = new QTreeWidgetItem(view_);
      item->setText(kName, dot < 0 ? whole : whole.left(dot));
      item->setText(kType, dot < 0 ? QString() : whole.mid(dot + 1));
      item->setText(kSize, QString::number(info.size()));
      item->setTextAlignment(kSize, Qt::AlignRight | Qt::AlignVCenter);
      item->setText(kTime, QString::fromStdString(document::FormatFileTime(
                               document::FileTimeFromUnix(info.lastModified().toSecsSinceEpoch(), 0))));
      item->setData(kName, kIsFolderRole, false);
      item->setData(kName, kWholeNameRole, whole);
      item->setData(kName, kSizeRole, static_cast<qlonglong>(info.size()));
    }
  }
  SortBy(kName);
  // Comes last: the new rows have no selection, so the choice label must drop what it said about
  // the previous folder.
  ShowCurrent();
}

void FolderChooser::SortBy(int column) {
  // Taking an item out hands its ownership to this function, and adding it again below gives it
  // back to the view. The selection belongs to the view, not to the items, so they return
  // unselected.
  std::vector<QTreeWidgetItem*> items;
  while (view_->topLevelItemCount() > 0) items.push_back(view_->takeTopLevelItem(0));
  // The sort is stable, so rows that compare equal keep their earlier order. Fill sorts by name
  // first; a click on the type column then leaves files of one type in name order.
  std::stable_sort(items.begin(), items.end(), [column](QTreeWidgetItem* a, QTreeWidgetItem* b) {
    const bool af = a->data(kName, kIsFolderRole).toBool(), bf = b->data(kName, kIsFolderRole).toBool();
    if (af != bf) return af;  // folders before files
    // Sizes compare as numbers, since as text "10" would come before "9". Folders have no size and
    // fall through to the text comparison, where their empty cells are equal.
    if (column == kSize && !af && !bf)
      return a->data(kName, kSizeRole).toLongLong() < b->data(kName, kSizeRole).toLongLong();
    return a->text(column).compare(b->text(column), Qt::CaseInsensitive) < 0;
  });
  for (QTreeWidgetItem* item : items) view_->addTopLevelItem(item);
}

void FolderChooser::ShowCurrent() {
  current_->setText(platform::FromGbk(folder_));
  // With nothing selected, a chooser without files takes the shown folder itself as the choice,
  // while one with files has none.
  choice_->setText(withFiles_ ? Q("无") : platform::FromGbk(folder_));
}

std::string FolderChooser::ItemName(int row) const {
  QTreeWidgetItem* item = view_->topLevelItem(row);
  // A row outside the list yields an empty name, as topLevelItem returns null for it.
  return item ? platform::ToGbk(item->data(kName, kWholeNameRole).toString()) : std::string();
}

bool FolderChooser::ItemIsFolder(int row) const {
  QTreeWidgetItem* item = view_->topLevelItem(row);
  return item && item->data(kName, kIsFolderRole).toBool();
}

QString FolderChooser::ChoiceText() const { return choice_->text(); }

void FolderChooser::SelectionChanged() {
  const auto selected = view_->selectedItems();
  if (selected.isEmpty()) {
    choice_->setText(withFiles_ ? Q("无") : platform::FromGbk(folder_));
  } else if (selected.size() == 1) {
    choice_->setText(platform::FromGbk(WithSeparator(folder_)) +
                     selected.front()->data(kName, kWholeNameRole).toString());
  } else {
    choice_->setText(platform::FromGbk(WithSeparator(folder_)) + Q("\n选择的项目数=") +
                     QString::number(selected.size()));
  }
}

void FolderChooser::Activated(int row) {
  // indexOfTopLevelItem gives -1 for an item that is not in the list.
  if (row < 0) return;
  if (!ItemIsFolder(row)) {
    // A double click on a file chooses that file alone and closes the dialog as OK does; other
    // selected rows are dropped first.
    view_->clearSelection();
    view_->topLevelItem(row)->setSelected(true);
    accept();
    return;
  }
  // The path is a finished string before SetFolder clears the list and deletes the row it came
  // from. If the folder cannot be opened, the view stays where it is.
  SetFolder(WithSeparator(folder_) + ItemName(row));
}

void FolderChooser::GoToParent() {
  if (folder_ == "/") return;
  // '/' never occurs as the second byte of a GBK character, so this byte search finds real
  // separators only.
  std::size_t slash = folder_.find_last_of('/');
  if (slash == std::string::npos) return;
  // "/home/a" leads to "/home". For "/home" the slash is at 0 and the part before it would be
  // empty, so the root is named outright.
  SetFolder(slash == 0 ? std::string("/") : folder_.substr(0, slash));
}

void FolderChooser::Choose(const std::vector<std::string>& names) {
  view_->clearSelection();
  // Names that are not in the folder are passed over, and a name given twice has no further
  // effect.
  for (int i = 0; i < view_->topLevelItemCount(); ++i)
    if (std::find(names.begin(), names.end(), ItemName(i)) != names.end()) view_->topLevelItem(i)->setSelected(true);
}

void FolderChooser::accept() {
  // Emptied first, so names from an earlier OK on the same dialog do not pile up.
  chosen_ = {};
  chosen_.folder = WithSeparator(folder_);
  // Walking the rows gives the names in list order, whatever order they were clicked in.
  for (int i = 0; i < view_->topLevelItemCount(); ++i) {
    if (!view_->topLevelItem(i)->isSelected()) continue;
    (ItemIsFolder(i) ? chosen_.folders : chosen_.files).push_back(ItemName(i));
  }
  const auto selected = view_->selectedItems();
  // Without a selection the result is the shown folder, such as "/home/a" with no final '/'; with
  // "b" selected it is "/home/a/b".
  chosenFolder_ = folder_;
  if (!selected.isEmpty())
    chosenFolder_ = WithSeparator(folder_) + platform::ToGbk(selected.front()->data(kName, kWholeNameRole).toString());
  QDialog::accept();
}

std::optional<std::string> ChooseFolder(std::string_view title, std::string_view initialFolder, QWidget* parent) {
  FolderChooser chooser(title, initialFolder, false, parent);
  if (chooser.exec() != QDialog::Accepted) return std::nullopt;
  return chooser.chosenFolder();
}

std::optional<ChosenFiles> ChooseFolderAndFiles(std::string_view title, std::string_view initialFolder,
                                                QWidget* parent) {
  FolderChooser chooser(title, initialFolder, true, parent);
  if (chooser.exec() != QDialog::Accepted) return std::nullopt;
  return chooser.chosen();
}

FolderPickerDialog::FolderPickerDialog(std::string_view title, std::string_view initialFolder, QWidget* parent)
    : QFileDialog(parent, platform::FromGbk(title), platform::FromGbk(initialFolder)) {
  // ShowDirsOnly takes effect only in Directory mode, so these two settings belong together.
  setFileMode(QFileDialog::Directory);
  setOption(QFileDialog::ShowDirsOnly, true);
  setOption(QFileDialog::DontUseNativeDialog, true);
  setAcceptMode(QFileDialog::AcceptOpen);
}

std::string FolderPickerDialog::ChosenFolder() const {
  const QStringList files = selectedFiles();
  return files.isEmpty() ? std::string() : platform::ToGbk(files.front());
}

int PickFolder(QWidget* owner, std::string& path) {
  FolderPickerDialog picker({}, {}, owner);
  if (picker.exec() != QDialog::Accepted) return 0;
  std::string chosen = picker.ChosenFolder();
  // OK without a usable path counts as Cancel, so path is never overwritten with an empty string.
  if (chosen.empty()) return 0;
  path = std::move(chosen);
  return 1;
}

}  // namespace dialogs
