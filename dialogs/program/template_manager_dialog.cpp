/*
 * Shows a template folder as a tree and lets the user manage its files or pick one for a new
 * document. The constructor fills the tree from the fixed templates and a recursive scan; from
 * then on an item's data number is its link to its entry in templates_ or folders_, so insertions
 * and deletions must keep numbers and list positions in step. Selecting an item leads through
 * SelectionChanged and ShowPage to UpdatePageText and UpdatePreview. Commands change the disk
 * first, and the lists and the tree only after that has worked. While the code itself alters
 * items, renaming_ is set, so that itemChanged is not taken for a name typed by the user.
 */
#include "dialogs/program/template_manager_dialog.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>

#include "dialogs/files/document_preview.h"
#include "document/efad_doc.h"
#include "document/files/binary_part.h"
#include "document/files/settings_blobs.h"
#include "platform/cfile.h"
#include "platform/cp936.h"
#include "platform/files.h"
#include "platform/prompter.h"
#include "platform/qt/qt_text.h"
#include "textcore/archive.h"
#include "textcore/gbk_text.h"

namespace dialogs {

namespace fs = std::filesystem;

namespace {

using platform::G;

// Template i has the item data -(i + 1), so the order of the table is part of the stored setting:
// data -3 stands for index 2, the A4 entry.
struct SystemTemplate {
  const char* title;
  const char* description;
};
constexpr SystemTemplate kSystemTemplates[4] = {
    {"文本编辑空模板", "直接进入文本编辑方式。"},
    {"文书编辑空模板", "直接进入页面方式、5号字、行距4、A4纸张。"},
    {"文书编辑空模板(A4)", "直接进入页面方式、4号字、行距10、A4纸张。"},
    {"文书编辑空模板(B5)", "直接进入页面方式、4号字、行距10、B5纸张。"},
};

// Blanks cut at both ends.
void TrimBoth(std::string& text) {
  const int lead = textcore::TrimBlanks(text);
  text.erase(0, static_cast<std::size_t>(lead));
}

// Paths are held as GBK in the lists and the settings and are converted only on the way to the
// file system; Gbk goes the other way.
fs::path Host(std::string_view gbk) { return platform::ResolvePathNoCase(fs::path(platform::GbkToUtf8(gbk))); }

std::string Gbk(const fs::path& p) { return platform::Utf8ToGbk(p.string()); }

bool Hidden(const fs::path& p) {
  const std::string name = p.filename().string();
  return !name.empty() && name[0] == '.';
}

// A file that cannot be opened and one whose reading throws both give nullopt, so callers need
// only one test.
std::optional<document::TemplateTrailer> ReadTrailer(const std::string& path) {
  platform::CFile file;
  try {
    if (!file.Open(Host(path), platform::CFile::modeRead | platform::CFile::shareDenyWrite)) return std::nullopt;
    auto trailer = document::ReadTemplateTrailer(file);
    file.Close();
    return trailer;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// The setting is a fixed array; strnlen bounds the read by its size even when no zero byte ends
// the text.
std::string DefaultPath() {
  const auto& stored = document::theAppSettings.newDocumentTemplate;
  return std::string(stored.data(), ::strnlen(stored.data(), stored.size()));
}

// The array is cleared first and at most size - 1 bytes are copied, so a final zero always remains
// and nothing of a longer earlier path is left behind. An empty path clears the setting.
void SetDefaultPath(std::string_view path) {
  auto& stored = document::theAppSettings.newDocumentTemplate;
  stored.fill(0);
  std::copy_n(path.begin(), std::min(path.size(), stored.size() - 1), stored.begin());
}

}  // namespace

// The tree is filled before its signals are connected, so building it runs none of the handlers.
// The closing Select then sets buttons, page and preview for the default item.
TemplateManagerDialog::TemplateManagerDialog(TemplateLibrary library, int mode, document::CEFADDoc* activeDocument,
                                             QWidget* parent)
    : QDialog(parent), library_(std::move(library)), mode_(mode), document_(activeDocument) {
  setWindowTitle(QString::fromUtf8(mode == kManage ? "文件模板管理对话框" : "新建文件对话框"));
  tree_ = new QTreeWidget(this);
  tree_->setObjectName(QStringLiteral("1217"));
  tree_->setHeaderHidden(true);
  tree_->setColumnCount(1);
  tree_->setMinimumWidth(220);
  tabs_ = new QTabBar(this);
  tabs_->setObjectName(QStringLiteral("1146"));
  for (const char* page : {"简要说明", "预览", "纸张设置信息", "打印设置信息"}) tabs_->addTab(QString::fromUtf8(page));
  edit_ = new QPlainTextEdit(this);
  edit_->setObjectName(QStringLiteral("1037"));
  edit_->installEventFilter(this);

  preview_ = new dialogs::DocumentPreviewWnd(this);
  preview_->hide();

  auto* right = new QVBoxLayout;
  right->addWidget(tabs_);
  right->addWidget(edit_, 1);
  right->addWidget(preview_, 1);
  auto* top = new QHBoxLayout;
  top->addWidget(tree_, 1);
  top->addLayout(right, 1);
  auto* row = new QHBoxLayout;
  struct ButtonText {
    int id;
    const char* text;
  };
  const ButtonText texts[] = {{kNewClass, "新类别(&T)"},
                              {kDelete, "删除(&R)"},
                              {kInsertDocument, "插入当前文件(&I)"},
                              {kSetDefault, "置为默认模板(&D)"},
                              {kOk, mode == kManage ? "修改(&M)" : "确定(&O)"},
                              {kCancel, mode == kManage ? "退出(&Q)" : "取消(&C)"}};
  for (const ButtonText& t : texts) {
    auto* b = new QPushButton(QString::fromUtf8(t.text), this);
    b->setObjectName(QString::number(t.id));
    // Push buttons in a QDialog are auto-default, which would let a focused button take the Enter
    // key from the OK button set as default below.
    b->setAutoDefault(false);
    // The lambda outlives the loop, so it captures its own copy of the id and not the loop's
    // reference.
    const int id = t.id;
    connect(b, &QPushButton::clicked, this, [this, id] { RunCommand(id); });
    row->addWidget(b);
    buttons_.push_back(b);
  }
  Button(kOk)->setDefault(true);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top, 1);
  layout->addLayout(row);
  resize(640, 420);
  if (mode != kManage)
    for (int id : {kInsertDocument, kDelete, kNewClass}) Button(id)->hide();
  Button(kInsertDocument)->setEnabled(document_ != nullptr);

  // The library: the root, the built-in templates, then the folder.
  const std::string rootPath = library_.programFolder + "TEMPLATE";
  std::error_code ec;
  // An error here is not reported: without the folder, ScanFolder lists nothing and only the
  // built-in templates appear.
  fs::create_directories(Host(rootPath), ec);
  auto* root = new QTreeWidgetItem(tree_, QStringList(QString::fromUtf8("EFAD2000模板库")));
  // The root is entry 0 of folders_, which makes a folder's index its data minus kRootData: the
  // first class added gets 0x8001 and index 1.
  root->setData(0, Qt::UserRole, kRootData);
  folders_.push_back({rootPath, root});
  auto* system = new QTreeWidgetItem(root, QStringList(QString::fromUtf8("系统模板")));
  system->setData(0, Qt::UserRole, kSystemClassData);
  const int selector = document::theAppSettings.newDocumentTemplateMode;
  for (int i = 0; i < 4; ++i) {
    auto* item = new QTreeWidgetItem(system, QStringList(QString::fromUtf8(kSystemTemplates[i].title)));
    const int data = -(i + 1);
    item->setData(0, Qt::UserRole, data);
    // Selector 0 means the plain text template just as -1 does. Selector 1 matches nothing here
    // and is left for AddTemplateFile, which compares paths.
    if (!defaultItem_ && (selector == data || (selector == 0 && data == -1))) MarkDefault(item);
  }
  ScanFolder(rootPath, root);
  if (!defaultItem_) {
    // The default template is gone: the plain text template takes its place.
    MarkDefault(ItemOfData(-1));
    // The fallback is written to the settings as soon as the dialog opens, whatever the user does
    // afterwards.
    document::theAppSettings.newDocumentTemplateMode = 0;
    SetDefaultPath({});
  }
  // Sorting changes the rows but not the data numbers, so a row position must never be used as an
  // index into templates_ or folders_.
  tree_->setSortingEnabled(true);
  tree_->sortByColumn(0, Qt::AscendingOrder);
  tree_->expandAll();

  connect(tree_, &QTreeWidget::currentItemChanged, this, [this] { SelectionChanged(); });
  connect(tree_, &QTreeWidget::itemDoubleClicked, this, [this] { RunCommand(kOk); });
  // itemChanged is raised for fonts, data and flags as well as for text. Only a change made while
  // renaming_ is false counts as a name edited in the tree.
  connect(tree_, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item) {
    if (!renaming_) RenameItem(item, item->text(0));
  });
  // A description being edited is kept before a click on a tab changes the
  // page under it (the edit keeps the focus through the click).
  connect(tabs_, &QTabBar::tabBarClicked, this, [this] { CommitDescription(); });
  connect(tabs_, &QTabBar::currentChanged, this, [this] { UpdatePageText(); });
  Select(defaultItem_);
}

// The object name doubles as the key: id 8 is found as "8". An id without a button gives null, and
// the callers here use the result unchecked.
QPushButton* TemplateManagerDialog::Button(int id) const {
  for (QPushButton* b : buttons_)
    if (b->objectName() == QString::number(id)) return b;
  return nullptr;
}

// -100 for no item lies outside every range of item data, so all the Is... tests fail for it and
// callers need no null check of their own.
int TemplateManagerDialog::DataOf(const QTreeWidgetItem* item) {
  return item ? item->data(0, Qt::UserRole).toInt() : -100;
}

QTreeWidgetItem* TemplateManagerDialog::ItemOfData(int data) const {
  QTreeWidgetItemIterator it(tree_);
  for (; *it; ++it)
    if (DataOf(*it) == data) return *it;
  return nullptr;
}

// Data 1 is templates_[0]. Classes, built-in templates and no item at all give an empty path,
// which UpdatePreview takes as nothing to show.
std::string TemplateManagerDialog::TemplatePathOf(const QTreeWidgetItem* item) const {
  const int data = DataOf(item);
  if (!IsTemplateFile(data) || data > static_cast<int>(templates_.size())) return {};
  return templates_[static_cast<std::size_t>(data - 1)].path;
}

// Files are added before sub-folders, each sorted by path, because directory_iterator promises no
// order and the numbering follows it. With the error code passed in, a folder that cannot be
// opened is an empty loop. AddClass runs before the recursion so that the children have a parent
// item.
void TemplateManagerDialog::ScanFolder(const std::string& folder, QTreeWidgetItem* parent) {
  std::error_code ec;
  std::vector<fs::path> files, folders;
  for (const auto& entry : fs::directory_iterator(Host(folder), ec)) {
    if (Hidden(entry.path())) continue;
    std::error_code e2;
    if (entry.is_directory(e2)) folders.push_back(entry.path());
    else if (entry.is_regular_file(e2) && platform::EqualsNoCase(entry.path().extension().string(), ".vtp"))
      files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  std::sort(folders.begin(), folders.end());
  for (const fs::path& f : files) AddTemplateFile(folder + "/" + Gbk(f.filename()), parent);
  for (const fs::path& d : folders) {
    const std::string path = folder + "/" + Gbk(d.filename());
    ScanFolder(path, AddClass(path, parent));
  }
}

// A file without a readable trailer is not listed and gives null; OnInsertDocument relies on this
// to check the file it has just written.
QTreeWidgetItem* TemplateManagerDialog::AddTemplateFile(const std::string& path, QTreeWidgetItem* parent) {
  const std::optional<document::TemplateTrailer> trailer = ReadTrailer(path);
  if (!trailer) return nullptr;
  const std::string name = Gbk(fs::path(platform::GbkToUtf8(path)).stem());
  renaming_ = true;
  auto* item = new QTreeWidgetItem(parent, QStringList(platform::FromGbk(name)));
  // The number is taken before the entry is appended: with three templates listed the new item
  // gets 4 and its entry lands at index 3.
  item->setData(0, Qt::UserRole, static_cast<int>(templates_.size()) + 1);
  item->setFlags(item->flags() | (mode_ == kManage ? Qt::ItemIsEditable : Qt::NoItemFlags));
  renaming_ = false;
  // The description is carried in the trailer's fileName field, and CommitDescription writes it
  // back to the same field.
  templates_.push_back({path, trailer->fileName, trailer->pageFormatText, trailer->printInfoText, item});
  if (!defaultItem_ && document::theAppSettings.newDocumentTemplateMode == 1 &&
      platform::EqualsNoCase(path, DefaultPath()))
    MarkDefault(item);
  return item;
}

QTreeWidgetItem* TemplateManagerDialog::AddClass(const std::string& path, QTreeWidgetItem* parent) {
  renaming_ = true;
  auto* item =
      new QTreeWidgetItem(parent, QStringList(platform::FromGbk(Gbk(fs::path(platform::GbkToUtf8(path)).filename()))));
  item->setData(0, Qt::UserRole, kRootData + static_cast<int>(folders_.size()));
  if (mode_ == kManage) item->setFlags(item->flags() | Qt::ItemIsEditable);
  renaming_ = false;
  folders_.push_back({path, item});
  return item;
}

// Bold type marks the default item. The pointer is not owning, so OnDelete clears it before the
// item is destroyed. Setting a font raises itemChanged, hence the guard.
void TemplateManagerDialog::MarkDefault(QTreeWidgetItem* item) {
  renaming_ = true;
  if (defaultItem_) {
    QFont f = defaultItem_->font(0);
    f.setBold(false);
    defaultItem_->setFont(0, f);
  }
  defaultItem_ = item;
  if (item) {
    QFont f = item->font(0);
    f.setBold(true);
    item->setFont(0, f);
  }
  renaming_ = false;
}

// setCurrentItem emits nothing when the item is already current, so SelectionChanged is called
// directly to make sure buttons and page are refreshed.
void TemplateManagerDialog::Select(QTreeWidgetItem* item) {
  if (item) tree_->setCurrentItem(item);
  SelectionChanged();
}

// A template file counts as its parent class. The root gives 0, data 0x8002 gives 2, and the
// built-in templates and their class give -1, so nothing can be inserted under them.
int TemplateManagerDialog::SelectedClass() const {
  const QTreeWidgetItem* item = tree_->currentItem();
  if (IsTemplateFile(DataOf(item))) item = item->parent();
  const int d = DataOf(item);
  if (d >= kRootData) {
    const int index = d - kRootData;
    if (index < static_cast<int>(folders_.size())) return index;
  }
  return -1;
}

int TemplateManagerDialog::CurrentPage() const { return tabs_->currentIndex(); }

// setCurrentIndex signals only a real change of page; when the page stays the same, its contents
// must be renewed here because the item may be another one.
void TemplateManagerDialog::ShowPage(int page) {
  if (tabs_->currentIndex() != page) tabs_->setCurrentIndex(page);
  else UpdatePageText();
}

void TemplateManagerDialog::SelectionChanged() {
  const QTreeWidgetItem* item = tree_->currentItem();
  const int data = DataOf(item);
  const bool file = IsTemplateFile(data);
  const bool system = IsSystemTemplate(data);
  Button(kOk)->setEnabled(mode_ == kManage ? file : file || system);
  Button(kSetDefault)->setEnabled((file || system) && item != defaultItem_);
  const int cls = SelectedClass();
  Button(kNewClass)->setEnabled(cls >= 0);
  Button(kInsertDocument)->setEnabled(cls >= 0 && document_ != nullptr);
  // A class can be deleted only when it has no items below it. The root is never deletable, since
  // IsClassFolder excludes kRootData itself.
  const bool deletable = file || (IsClassFolder(data) && item->childCount() == 0);
  Button(kDelete)->setEnabled(deletable);
  // Template files and empty classes open on the preview page, everything else on the description.
  ShowPage(deletable && cls >= 0 ? kPreviewPage : kDescriptionPage);
}

void TemplateManagerDialog::UpdatePageText() {
  const QTreeWidgetItem* item = tree_->currentItem();
  const int data = DataOf(item);
  const int page = tabs_->currentIndex();
  QString text;
  if (IsTemplateFile(data) && data <= static_cast<int>(templates_.size())) {
    const TemplateFile& t = templates_[static_cast<std::size_t>(data - 1)];
    switch (page) {
      case kDescriptionPage: text = platform::FromGbk(t.description); break;
      case kPaperPage: text = platform::FromGbk(t.paperText); break;
      case kPrintPage: text = platform::FromGbk(t.printText); break;
      default: break;
    }
  } else if (IsSystemTemplate(data) && page == kDescriptionPage) {
    // This undoes the numbering of the constructor: data -4 gives index 3.
    text = QString::fromUtf8(kSystemTemplates[-data - 1].description);
  }
  // setPlainText resets the cursor and the undo history, so equal text is left alone.
  if (edit_->toPlainText() != text) edit_->setPlainText(text);
  // The text is editable under the same conditions as those CommitDescription checks before
  // storing it; the two must be changed together.
  edit_->setReadOnly(!(mode_ == kManage && IsTemplateFile(data) && page == kDescriptionPage));
  edit_->setVisible(page != kPreviewPage);
  preview_->setVisible(page == kPreviewPage);
  UpdatePreview();
}

void TemplateManagerDialog::UpdatePreview() {
  const std::string path = TemplatePathOf(tree_->currentItem());
  // The same file is not loaded again on each change of page. If it has no document in the
  // preview, another attempt is made.
  if (path == preview_->PreviewFile() && (path.empty() || preview_->Document())) return;
  preview_->Reset();
  if (!path.empty()) preview_->SetPreviewFile(path);
}

// Runs when the edit loses the focus, on a tab click and before a button's command, so it is often
// called with nothing to do; unchanged text returns before the file is touched.
void TemplateManagerDialog::CommitDescription() {
  const QTreeWidgetItem* item = tree_->currentItem();
  const int data = DataOf(item);
  if (mode_ != kManage || tabs_->currentIndex() != kDescriptionPage || !IsTemplateFile(data) ||
      data > static_cast<int>(templates_.size()))
    return;
  TemplateFile& t = templates_[static_cast<std::size_t>(data - 1)];
  const std::string description = platform::ToGbk(edit_->toPlainText());
  if (description == t.description) return;
  bool ok = false;
  // The trailer is read afresh so that the fields not edited here are written back as they are on
  // disk. The inner block ends the life of the file object before the rewrite opens the same path.
  std::optional<document::TemplateTrailer> trailer;
  {
    platform::CFile file;
    try {
      if (file.Open(Host(t.path), platform::CFile::modeRead | platform::CFile::shareDenyWrite)) {
        trailer = document::ReadTemplateTrailer(file);
        file.Close();
      }
    } catch (const std::exception&) {
      trailer.reset();
    }
  }
  if (trailer) {
    trailer->title.clear();
    trailer->fileName = description;
    ok = document::RewriteTemplateTrailer(Host(t.path), *trailer);
  }
  if (!ok) {
    platform::AfxMessageBox(G("修改模板文件失败!"), platform::MB_OK | platform::MB_ICONSTOP);
    // On failure the edit returns to the stored text, so that it does not show a description the
    // file lacks.
    edit_->setPlainText(platform::FromGbk(t.description));
    return;
  }
  t.description = description;
}

bool TemplateManagerDialog::eventFilter(QObject* watched, QEvent* event) {
  // The event is only observed: it is passed on, and the edit still handles its own loss of focus.
  if (watched == edit_ && event->type() == QEvent::FocusOut) CommitDescription();
  return QDialog::eventFilter(watched, event);
}

void TemplateManagerDialog::RunCommand(int id) {
  // A description being edited is kept before anything else happens.
  if (edit_->hasFocus()) CommitDescription();
  switch (id) {
    case kOk: OnOk(); break;
    case kCancel: reject(); break;
    case kNewClass: OnNewClass(); break;
    case kDelete: OnDelete(); break;
    case kSetDefault: OnSetDefault(); break;
    case kInsertDocument: OnInsertDocument(); break;
    default: break;
  }
}

// The button is disabled for unsuitable items, but a double-click in the tree also ends up here,
// which is how the final message can appear. In manage mode the dialog closes even when no
// document was opened.
void TemplateManagerDialog::OnOk() {
  QTreeWidgetItem* item = tree_->currentItem();
  const int data = DataOf(item);
  if (mode_ == kManage && IsTemplateFile(data)) {
    // The template is opened for editing, outside the recent-file list.
    document::CEFADDoc* doc = library_.openForEditing ? library_.openForEditing(TemplatePathOf(item)) : nullptr;
    if (doc) {
      doc->m_addToRecentList = 0;
      doc->SetTitle(G("模板编辑: ") + platform::ToGbk(item->text(0)));
    }
    accept();
    return;
  }
  if (mode_ == kNewFile && (IsTemplateFile(data) || IsSystemTemplate(data))) {
    if (library_.newDocument)
      createdDocument_ = library_.newDocument(data, IsTemplateFile(data) ? TemplatePathOf(item) : std::string());
    accept();
    return;
  }
  platform::AfxMessageBox(G("未选择模板."), platform::MB_OK | platform::MB_ICONSTOP);
}

// The choice goes into the settings at once, so the cancel button does not undo it. A built-in
// template stores its own negative number; a file stores 1 together with its path.
// SelectionChanged then disables the button, as the item is now the default.
void TemplateManagerDialog::OnSetDefault() {
  QTreeWidgetItem* item = tree_->currentItem();
  const int data = DataOf(item);
  if (!IsTemplateFile(data) && !IsSystemTemplate(data)) return;
  MarkDefault(item);
  if (IsSystemTemplate(data)) {
    document::theAppSettings.newDocumentTemplateMode = data;
  } else {
    document::theAppSettings.newDocumentTemplateMode = 1;
    SetDefaultPath(TemplatePathOf(item));
  }
  SelectionChanged();
}

void TemplateManagerDialog::OnNewClass() {
  const int cls = SelectedClass();
  if (cls < 0) return;
  std::optional<std::string> name = platform::CurrentPrompter().InputBox(G("请输入模板类名:"), G("新类别"), {});
  if (!name) return;
  TrimBoth(*name);
  if (name->empty()) return;
  const std::string path = folders_[static_cast<std::size_t>(cls)].path + "/" + *name;
  std::error_code ec;
  // create_directory returns false without an error when the folder already exists, so testing
  // both refuses a duplicate name too.
  if (!fs::create_directory(fs::path(platform::GbkToUtf8(path)), ec) || ec) {
    platform::AfxMessageBox(G("不能创建模板类目录!"), platform::MB_OK | platform::MB_ICONSTOP);
    return;
  }
  QTreeWidgetItem* item = AddClass(path, folders_[static_cast<std::size_t>(cls)].item);
  Select(item);
}

// The disk entry goes first, then the list entry, and the tree item last. A refused removal leaves
// lists and tree as they were.
void TemplateManagerDialog::OnDelete() {
  QTreeWidgetItem* item = tree_->currentItem();
  const int data = DataOf(item);
  if (!IsTemplateFile(data) && !IsClassFolder(data)) return;
  if (platform::AfxMessageBox(G("您真的想删除当前所选择的模板/类吗?"), platform::MB_YESNO | platform::MB_ICONQUESTION |
                                                                           platform::MB_DEFBUTTON2) != platform::IDYES)
    return;
  std::error_code ec;
  // Renumbering calls setData, which raises itemChanged; without the guard each new number would
  // start a rename. Every early return below has to reset the flag.
  renaming_ = true;
  if (IsTemplateFile(data)) {
    const std::size_t index = static_cast<std::size_t>(data - 1);
    if (!fs::remove(Host(templates_[index].path), ec) || ec) {
      renaming_ = false;
      return;
    }
    if (defaultItem_ == item) defaultItem_ = nullptr;
    templates_.erase(templates_.begin() + static_cast<std::ptrdiff_t>(index));
    // Later entries move down by one: after deleting number 2 of 4, items 3 and 4 become 2 and 3.
    for (std::size_t i = index; i < templates_.size(); ++i)
      templates_[i].item->setData(0, Qt::UserRole, static_cast<int>(i) + 1);
  } else {
    if (item->childCount() > 0) {
      renaming_ = false;
      platform::AfxMessageBox(G("不能删除模板类目录,该模板类内还存在模板!"), platform::MB_OK | platform::MB_ICONSTOP);
      return;
    }
    const std::size_t index = static_cast<std::size_t>(data - kRootData);
    const fs::path folder = Host(folders_[index].path);
    // The class has no items, but its folder may hold files that were never listed, such as other
    // extensions or unreadable templates. They are removed because fs::remove takes only an empty
    // folder; names with a leading dot are kept and make it fail.
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
      std::error_code e2;
      if (entry.is_regular_file(e2) && !Hidden(entry.path())) fs::remove(entry.path(), e2);
    }
    if (!fs::remove(folder, ec) || ec) {
      renaming_ = false;
      platform::AfxMessageBox(G("删除模板类目录失败!"), platform::MB_OK | platform::MB_ICONSTOP);
      return;
    }
    folders_.erase(folders_.begin() + static_cast<std::ptrdiff_t>(index));
    for (std::size_t i = index; i < folders_.size(); ++i)
      folders_[i].item->setData(0, Qt::UserRole, kRootData + static_cast<int>(i));
  }
  // Destroying the current item makes the tree choose another and signal it, so SelectionChanged
  // can run inside this line. The numbers must therefore already match the lists.
  delete item;
  renaming_ = false;
  SelectionChanged();
}

void TemplateManagerDialog::OnInsertDocument() {
  const int cls = SelectedClass();
  if (cls < 0 || !document_) return;
  std::optional<std::string> name = platform::CurrentPrompter().InputBox(G("请输入模板名称:"), G("插入当前文件"), {});
  if (!name) return;
  TrimBoth(*name);
  if (name->empty()) return;
  const std::string path = folders_[static_cast<std::size_t>(cls)].path + "/" + *name + ".vtp";
  const fs::path host(platform::GbkToUtf8(path));
  const std::string failed = G("插入当前文档到模板库失败!");
  std::error_code ec;
  platform::CFile file;
  try {
    // The existence test comes first because modeCreate would empty a template already stored
    // under this name.
    if (fs::exists(host, ec) || !file.Open(host, platform::CFile::modeCreate | platform::CFile::modeReadWrite)) {
      platform::AfxMessageBox(failed, platform::MB_OK | platform::MB_ICONSTOP);
      return;
    }
  } catch (const std::exception&) {
    platform::AfxMessageBox(failed, platform::MB_OK | platform::MB_ICONSTOP);
    return;
  }
  bool written = true;
  // The document's own save format is only borrowed: it is put back after the try block, on
  // success and failure alike, or the user's next save would use the template form.
  const std::uint32_t format = document_->m_saveFormat;
  document_->m_saveFormat = 2;  // the template form
  try {
    textcore::Archive ar(file, textcore::Archive::store);
    document_->Serialize(ar);
    // The archive is closed before the file so that its buffered data still reaches it.
    ar.Close();
    file.Close();
  } catch (const std::exception&) {
    file.Abort();
    written = false;
  }
  document_->m_saveFormat = format;
  // Listing the file reads its trailer back, which also tests what was written. If that or the
  // writing failed, the partial file is removed.
  QTreeWidgetItem* item = written ? AddTemplateFile(path, folders_[static_cast<std::size_t>(cls)].item) : nullptr;
  if (!item) {
    fs::remove(host, ec);
    platform::AfxMessageBox(failed, platform::MB_OK | platform::MB_ICONSTOP);
    return;
  }
  Select(item);
}

// Called directly or after an edit in the tree, where the item already shows the new text. Each
// refusal after the first check therefore puts the old name back.
bool TemplateManagerDialog::RenameItem(QTreeWidgetItem* item, const QString& text) {
  const int data = DataOf(item);
  if (!IsTemplateFile(data) && !IsClassFolder(data)) return false;
  std::string name = platform::ToGbk(text);
  TrimBoth(name);
  std::string oldPath;
  if (IsTemplateFile(data)) oldPath = templates_[static_cast<std::size_t>(data - 1)].path;
  else oldPath = folders_[static_cast<std::size_t>(data - kRootData)].path;
  const fs::path oldHost(platform::GbkToUtf8(oldPath));
  // The shown name comes from the old path: the stem for a file, since ".vtp" is not displayed,
  // and the whole name for a class, which may contain a dot.
  auto restore = [&] {
    renaming_ = true;
    item->setText(0, platform::FromGbk(Gbk(IsTemplateFile(data) ? oldHost.stem() : oldHost.filename())));
    renaming_ = false;
  };
  if (name.empty()) {
    restore();
    return false;
  }
  const std::string newPath = Gbk(oldHost.parent_path()) + "/" + name + (IsTemplateFile(data) ? ".vtp" : "");
  std::error_code ec;
  const fs::path newHost(platform::GbkToUtf8(newPath));
  // An unchanged path skips the disk but still reaches the end, where the item gets the trimmed
  // name: " a " typed over "a" shows "a" again.
  if (newHost != oldHost) {
    // On POSIX systems a rename silently replaces an existing file, so a name in use is turned
    // into an error first.
    if (fs::exists(newHost, ec)) ec = std::make_error_code(std::errc::file_exists);
    else fs::rename(Host(oldPath), newHost, ec);
  }
  if (ec) {
    platform::AfxMessageBox(G(IsTemplateFile(data) ? "改变模板名失败!" : "改变类名失败!"),
                            platform::MB_OK | platform::MB_ICONSTOP);
    restore();
    return false;
  }
  if (IsTemplateFile(data)) {
    templates_[static_cast<std::size_t>(data - 1)].path = newPath;
  } else {
    const std::size_t index = static_cast<std::size_t>(data - kRootData);
    // The paths of what lies below move with the folder.
    const std::string prefix = oldPath + "/";
    // The slash in the prefix keeps "T/ab" from passing as a child of "T/a". When "T/a" becomes
    // "T/b", "T/a/x.vtp" becomes "T/b/x.vtp".
    for (Folder& f : folders_)
      if (f.path.starts_with(prefix)) f.path = newPath + "/" + f.path.substr(prefix.size());
    for (TemplateFile& t : templates_)
      if (t.path.starts_with(prefix)) t.path = newPath + "/" + t.path.substr(prefix.size());
    folders_[index].path = newPath;
  }
  // A default file is recognised by its stored path, so the setting has to follow the new name for
  // the next dialog to find it.
  if (item == defaultItem_ && IsTemplateFile(data)) SetDefaultPath(newPath);
  renaming_ = true;
  item->setText(0, platform::FromGbk(name));
  renaming_ = false;
  return true;
}

}  // namespace dialogs
