/*
 * Extends Qt's widget file dialog with tabs for previews, a file search and read or save options.
 * The constructor builds the tabs, loads the stored settings into them and applies the chosen file
 * type. Selecting a file just marks the previews stale; they are filled when a preview tab is
 * showing. The settings are written back once, when the dialog is done or at the latest when it is
 * destroyed, and callers may rely on that to read results from the shared settings. The functions
 * at the end wrap one dialog run each.
 */
#include "dialogs/files/file_dialog.h"

#include <sys/stat.h>

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QFileIconProvider>
#include <QFileSystemModel>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QHeaderView>
#include <QTabWidget>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <system_error>

#include "dialogs/controls/number_edit.h"
#include "dialogs/controls/small_controls.h"
#include "dialogs/files/document_preview.h"
#include "dialogs/files/file_search_dialog.h"
#include "dialogs/files/password_dialogs.h"
#include "document/efad_doc.h"
#include "document/files/doc_text_part.h"
#include "document/files/passwords.h"
#include "document/files/settings_blobs.h"
#include "pageobjects/border_draw.h"
#include "pageobjects/border_file.h"
#include "pageobjects/pic.h"
#include "platform/cfile.h"
#include "dialogs/controls/dialog_text.h"
#include "platform/cp936.h"
#include "platform/files.h"
#include "platform/prompter.h"
#include "platform/qt/qt_device_context.h"
#include "platform/qt/qt_text.h"
#include "textcore/archive.h"
#include "textcore/border.h"
#include "textcore/gbk_text.h"
#include "textcore/text_utils.h"
#include "textcore/units.h"
#include "platform/qt/qt_window_util.h"

namespace dialogs {

namespace {

// The columns of the detail list: name, size, type, date.
constexpr int kSizeColumn = 1;
constexpr int kTypeColumn = 2;
constexpr int kDateColumn = 3;

// The detail list's types: the program's own documents by their kind,
// whatever the letter case of their extension and whatever they hold (the
// system would guess a type from the content: plain text, or unknown for a
// coded document); other files as the system names them. Asked from the
// list's worker thread as well.
class OwnTypesIconProvider : public QFileIconProvider {
 public:
  // The suffix is what follows the last dot, so "a.b.VTD" counts as vtd. A folder with such a name
  // is left to the system's naming.
  QString type(const QFileInfo& info) const override {
    if (info.isFile()) {
      const QString suffix = info.suffix();
      for (const auto& [extension, kind] : kinds_)
        if (suffix.compare(extension, Qt::CaseInsensitive) == 0) return kind;
    }
    return QFileIconProvider::type(info);
  }

 private:
  // Constant after construction, so the worker thread can read it without a lock.
  const std::pair<QString, QString> kinds_[3] = {{QStringLiteral("vtd"), QString::fromUtf8("EFAD2000文档")},
                                                 {QStringLiteral("vtp"), QString::fromUtf8("EFAD2000模板")},
                                                 {QStringLiteral("vpa"), QString::fromUtf8("压缩包文件")}};
};

// One for the program: the list's worker may ask it while a dialog closes.
QFileIconProvider* OwnTypes() {
  // Deliberately not deleted. The dialogs just borrow it, since setIconProvider takes no
  // ownership.
  static auto* provider = new OwnTypesIconProvider;
  return provider;
}

namespace fs = std::filesystem;
using platform::G;

constexpr int kFileDialogPage = 3;  // the file dialog's entry of the last-page settings
// The most entries RememberCombo lets a search list grow to; the lists themselves accept one more.
constexpr int kHistoryLimit = 20;

using text::Named;
using text::Q;

// A GBK path as the file system names it, and back.
QString HostQ(std::string_view gbk) { return QString::fromStdString(platform::GbkToUtf8(gbk)); }
std::string GbkOf(const QString& host) { return platform::Utf8ToGbk(host.toStdString()); }

// "当前目录": the search folder that stands for the dialog's own folder.
std::string CurrentFolderText() { return G("当前目录"); }

// The Qt filter of a file type: its text with its patterns behind it (they
// stay hidden in the list). "*.*" is every file; the file system's letter
// case does not matter to the list.
QString QtFilterOf(const FileTypeFilter& f) {
  // A text "T" with the patterns "*.bmp;*.dib" becomes "T (*.bmp *.dib)", the form in which Qt
  // looks for patterns between the last brackets.
  QStringList patterns;
  std::size_t start = 0;
  while (start <= f.patterns.size()) {
    std::size_t end = f.patterns.find(';', start);
    if (end == std::string::npos) end = f.patterns.size();
    std::string p = f.patterns.substr(start, end - start);
    textcore::TrimBlanks(p);
    // Read as a plain wildcard, "*.*" would miss names without a dot, so it is turned into "*".
    if (!p.empty()) patterns << (p == "*.*" ? QStringLiteral("*") : HostQ(p));
    start = end + 1;
  }
  // A type without patterns would hide the files, so it falls back to all of them.
  if (patterns.isEmpty()) patterns << QStringLiteral("*");
  return platform::FromGbk(f.text) + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QStringLiteral(")");
}

// The extension of a filter's first pattern "*.ext" (none for wildcards).
std::string ExtensionOfPatterns(const std::string& patterns) {
  const std::string first = patterns.substr(0, patterns.find(';'));
  // "*.bmp;*.dib" gives "bmp", while "*.*" and "*.do?" give nothing, because a wildcard cannot be
  // appended to a name.
  if (first.size() < 3 || first[0] != '*' || first[1] != '.') return {};
  const std::string ext = first.substr(2);
  if (ext.find_first_of("*?") != std::string::npos) return {};
  return ext;
}

// Splits at semicolons, trims each piece and drops empty ones, so "*.VTD; ;*.TXT" gives two
// patterns.
std::vector<std::string> SplitPatterns(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find(';', start);
    if (end == std::string::npos) end = text.size();
    std::string p = text.substr(start, end - start);
    textcore::TrimBlanks(p);
    if (!p.empty()) out.push_back(p);
    start = end + 1;
  }
  return out;
}

std::string ComboText(const QComboBox* combo) { return platform::ToGbk(combo->currentText()); }

// The picture of a file, drawn with a placement into the whole window.
class PictureFilePreview : public QWidget {
 public:
  explicit PictureFilePreview(QWidget* parent) : QWidget(parent) { setMinimumSize(120, 90); }
  // Just notes what to show; the file is read by the next paint. Setting the same path again
  // therefore reads it afresh.
  void Set(const std::string& path, int placement) {
    path_ = path;
    placement_ = placement;
    picture_.reset();
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QImage image(size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    // A placement outside 0 to 12, such as the initial -1, leaves the window white.
    if (!path_.empty() && placement_ >= 0 && placement_ <= 12) {
      // The object is kept even if loading left it empty, so a bad file is not read again at each
      // repaint.
      if (!picture_) {
        picture_ = std::make_unique<pageview::CPic>();
        picture_->LoadFromFile(path_);
      }
      if (!picture_->IsEmpty()) {
        platform::QtImageDeviceContext dc(image, logicalDpiX());
        pageview::PictureDrawParams params(dc, 0, 0);
        params.width = width();
        params.height = height();
        params.placement = placement_;
        picture_->Render(params);
      }
    }
    QPainter(this).drawImage(0, 0, image);
  }

 private:
  std::string path_;
  int placement_ = -1;
  std::unique_ptr<pageview::CPic> picture_;
};

// A border file drawn inside the window.
class BorderFilePreview : public QWidget {
 public:
  explicit BorderFilePreview(QWidget* parent) : QWidget(parent) { setMinimumSize(120, 90); }
  // Works like the picture preview: the old border is dropped and the next paint reads the new
  // file.
  void Set(const std::string& path) {
    path_ = path;
    border_.reset();
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QImage image(size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    if (!path_.empty()) {
      if (!border_) {
        border_ = std::make_unique<textcore::CBorder>();
        // A failed read clears the path, which leaves the window white and stops further attempts.
        if (!pageview::ReadBorderFile(fs::path(platform::GbkToUtf8(path_)), *border_)) path_.clear();
      }
      // The border is drawn 40 pixels inside each edge, so a window of 80 or less has no room. At
      // the minimum size of 120 by 90 the rectangle is 40 by 10.
      if (!path_.empty() && width() > 80 && height() > 80) {
        platform::QtImageDeviceContext dc(image, logicalDpiX());
        // The mapping must be set before DPtoLP, which converts the pixel rectangle by it.
        textcore::SetTenthMmMapping(dc);
        const platform::Rect rect = dc.DPtoLP(platform::Rect{40, 40, width() - 40, height() - 40});
        pageview::Draw(*border_, dc, rect, 0, 30, 0, nullptr, 0, nullptr, 0);
      }
    }
    QPainter(this).drawImage(0, 0, image);
  }

 private:
  std::string path_;
  std::unique_ptr<textcore::CBorder> border_;
};

}  // namespace

FileReadOptions& TheFileReadOptions() {
  // One set for the program: a dialog for opening resets it when it loads its options and fills it
  // when it stores them, and the reading code finds it here.
  static FileReadOptions options;
  return options;
}

// "A|*.a|B|*.b||" splits into A, *.a, B, *.b and an empty part, which gives two types. The order
// is kept, because file types are later identified by their place in it.
std::vector<FileTypeFilter> ParseFileFilter(std::string_view filter) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start < filter.size()) {
    std::size_t end = filter.find('|', start);
    if (end == std::string_view::npos) end = filter.size();
    parts.emplace_back(filter.substr(start, end - start));
    start = end + 1;
  }
  std::vector<FileTypeFilter> out;
  // Takes the parts in pairs and stops at the first empty text, which marks the end of the list.
  for (std::size_t i = 0; i + 1 < parts.size() && !parts[i].empty(); i += 2) out.push_back({parts[i], parts[i + 1]});
  // A last text without patterns still becomes a type: "A|*.a|B" gives B with "*.*".
  if (parts.size() % 2 == 1 && !parts.back().empty() && (out.size() * 2 == parts.size() - 1))
    out.push_back({parts.back(), "*.*"});
  return out;
}

// ---------------------------------------------------------------------------
// The dialog

CMyFileDialog::CMyFileDialog(bool open, std::string_view defaultExtension, std::string_view fileName, unsigned flags,
                             std::string_view filter, bool useRememberedFolder, QWidget* parent)
    : QFileDialog(parent), open_(open), useRememberedFolder_(useRememberedFolder), defaultExtension_(defaultExtension) {
  // Must be Qt's own widget dialog: the tabs are added to its layout, and its name field, type
  // list and tree are looked up by object name, none of which a native dialog offers.
  setOption(QFileDialog::DontUseNativeDialog, true);
  setOption(QFileDialog::HideNameFilterDetails, true);
  setAcceptMode(open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
  if (open) {
    // Multiple selection goes first, and its mode already demands existing files.
    if (flags & kOfnAllowMultiSelect) setFileMode(QFileDialog::ExistingFiles);
    else setFileMode((flags & kOfnFileMustExist) ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  } else {
    setFileMode(QFileDialog::AnyFile);
    // Qt asks before overwriting unless told not to, so the flag is inverted. TakeTypedName tests
    // the same option.
    setOption(QFileDialog::DontConfirmOverwrite, !(flags & kOfnOverwritePrompt));
  }
  setDefaultSuffix(HostQ(defaultExtension_));
  setIconProvider(OwnTypes());

  filters_ = ParseFileFilter(filter);
  for (const FileTypeFilter& f : filters_) qtFilters_ << QtFilterOf(f);
  if (!qtFilters_.isEmpty()) setNameFilters(qtFilters_);
  // Counted from 1, so 2 selects the second type. Zero or a number beyond this filter's types
  // leaves Qt's first type selected.
  const int remembered = document::theAppSettings.fileFilterIndex;
  if (remembered >= 1 && remembered <= qtFilters_.size()) selectNameFilter(qtFilters_[remembered - 1]);

  // The starting folder and name: the name's own folder, else the folder
  // remembered from the last file dialog.
  std::string name(fileName);
  const std::size_t slash = name.find_last_of("/\\");
  bool folderGiven = false;
  if (slash != std::string::npos) {
    // The slash stays with the folder: for "/a.txt" the folder is "/" and not empty.
    setDirectory(HostQ(name.substr(0, slash + 1)));
    name = name.substr(slash + 1);
    folderGiven = true;
  }
  const auto& list0 = document::theRecentStrings.lists[0];
  // Entry 1 of list 0 holds the last folder, as StoreOptions leaves it. A folder given with the
  // name takes precedence.
  if (!folderGiven && useRememberedFolder_ && list0.size() > 1 && !list0[1].empty()) setDirectory(HostQ(list0[1]));
  if (!name.empty()) selectFile(HostQ(name));

  // The type list drops below its box: a list laid over the box around the
  // current type puts another type under the pointer that opened it.
  if (auto* types = findChild<QComboBox*>(QStringLiteral("fileTypeCombo")))
    types->setStyleSheet(QStringLiteral("QComboBox { combobox-popup: 0; }"));

  // The order matters: LoadOptions fills controls that BuildPages creates, and TypeChanged updates
  // the save controls from the loaded state. The file and type signals are connected afterwards,
  // so that their handlers find everything in place.
  BuildPages();
  LoadOptions();
  TypeChanged();
  connect(this, &QFileDialog::currentChanged, this, [this](const QString& path) { FileUnderCursor(GbkOf(path)); });
  connect(this, &QFileDialog::filterSelected, this, [this] { TypeChanged(); });
  // The size, type and date columns of the detail list are read whole, whatever
  // widths the list was given or kept from its last use: they widen to what
  // they show as the rows of a folder come in.
  if (auto* model = findChild<QFileSystemModel*>()) {
    // Queued, so that the columns are measured after the view has taken in the new rows.
    connect(
        model, &QFileSystemModel::directoryLoaded, this, [this] { FitDetailColumns(); }, Qt::QueuedConnection);
    connect(
        model, &QFileSystemModel::rowsInserted, this, [this] { FitDetailColumns(); }, Qt::QueuedConnection);
  }
  resize(760, 640);
}

void CMyFileDialog::FitDetailColumns() {
  auto* view = findChild<QTreeView*>(QStringLiteral("treeView"));
  if (!view) return;
  QHeaderView* header = view->header();
  // The columns are just widened, so one the user made wider stays as it is. The cast is needed
  // because QTreeView makes sizeHintForColumn protected while its base class has it public.
  for (const int column : {kSizeColumn, kTypeColumn, kDateColumn}) {
    const int wanted =
        std::max(static_cast<QAbstractItemView*>(view)->sizeHintForColumn(column), header->sectionSizeHint(column));
    if (header->sectionSize(column) < wanted) header->resizeSection(column, wanted);
  }
}

CMyFileDialog::~CMyFileDialog() {
  // Catches a dialog that is destroyed without having gone through done(), for instance when it
  // was run by a replacement for DoModal.
  if (!optionsStored_) StoreOptions();
  document::WipeString(m_password);
}

void CMyFileDialog::SetTitle(std::string_view gbk) { setWindowTitle(platform::FromGbk(gbk)); }

// Replaces the folder chosen by the constructor; an empty text keeps that one.
void CMyFileDialog::SetInitialFolder(std::string_view gbk) {
  if (!gbk.empty()) setDirectory(HostQ(gbk));
}

// An empty text hides the note again, so that it takes no space.
void CMyFileDialog::SetNote(std::string_view gbk) {
  note_->setText(platform::FromGbk(gbk));
  note_->setVisible(!gbk.empty());
}

// Returns 1 for OK and 2 for Cancel; the callers test for 1.
int CMyFileDialog::DoModal() { return exec() == QDialog::Accepted ? 1 : 2; }

std::string CMyFileDialog::GetPathName() const {
  // A path accepted through TakeTypedName goes first, because selectedFiles would take its quotes
  // as separators.
  if (!typedPath_.isEmpty()) return GbkOf(typedPath_);
  const QStringList files = selectedFiles();
  return files.isEmpty() ? std::string() : GbkOf(files.front());
}

std::vector<std::string> CMyFileDialog::GetPathNames() const {
  if (!typedPath_.isEmpty()) return {GbkOf(typedPath_)};
  std::vector<std::string> out;
  for (const QString& f : selectedFiles()) out.push_back(GbkOf(f));
  return out;
}

void CMyFileDialog::accept() {
  // Cleared on each attempt, or a path from an earlier one could hide the present selection.
  typedPath_.clear();
  const auto* name = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  // Qt reads quotes in the name field as marks around several names, so a file whose name contains
  // a quote has to be handled here. When several files may be chosen the quotes keep Qt's meaning.
  if (name && fileMode() != QFileDialog::ExistingFiles && name->text().contains(QLatin1Char('"'))) {
    // Calls QDialog's accept to pass over QFileDialog's own parsing of the name. It still ends in
    // done(), so the options are stored.
    if (TakeTypedName(name->text())) QDialog::accept();
    return;
  }
  QFileDialog::accept();
}

bool CMyFileDialog::TakeTypedName(const QString& typed) {
  // A relative name belongs to the folder on show, not to the working directory of the process.
  QString path = QDir::isAbsolutePath(typed) ? typed : directory().absoluteFilePath(typed);
  QFileInfo info(path);
  if (info.isDir()) {
    // A folder's name opens the folder, as without quotes.
    setDirectory(path);
    if (auto* name = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) name->clear();
    return false;
  }
  // A name without an extension gets the type's, as the dialog gives it.
  if (!info.fileName().contains(QLatin1Char('.')) && !defaultSuffix().isEmpty() && !info.exists()) {
    // With the suffix "vtd" the name a"b becomes a"b.vtd, unless a file a"b already exists. The
    // file info is made anew so that the checks below look at the longer name.
    path += QLatin1Char('.') + defaultSuffix();
    info = QFileInfo(path);
  }
  // Shows the message and returns false, so a check can refuse and leave in one statement. The
  // dialog stays open.
  const auto refuse = [](const QString& text) {
    platform::AfxMessageBox(platform::ToGbk(text), platform::MB_OK | platform::MB_ICONEXCLAMATION);
    return false;
  };
  if (!info.dir().exists())
    return refuse(QFileDialog::tr("%1\nDirectory not found.\nPlease verify the correct directory name was given.")
                      .arg(info.dir().path()));
  if (open_ && !info.exists())
    return refuse(
        QFileDialog::tr("%1\nFile not found.\nPlease verify the correct file name was given.").arg(info.fileName()));
  // Asks just when saving onto an existing file with the overwrite prompt switched on; an answer
  // other than Yes keeps the dialog open.
  if (!open_ && info.exists() && !testOption(QFileDialog::DontConfirmOverwrite) &&
      platform::AfxMessageBox(GbkOf(path) + G(" 已经存在.\r\r要替换它吗?"),
                              platform::MB_YESNO | platform::MB_ICONEXCLAMATION) != platform::IDYES)
    return false;
  // Set last, after the checks have passed, because GetPathName and GetPathNames prefer it
  // whenever it is filled.
  typedPath_ = path;
  return true;
}

int CMyFileDialog::ComboIndex() const {
  // The file-type list of Qt's dialog, by its place in the list: the texts
  // it shows are simplified and may not be found again by text.
  if (const auto* combo = findChild<QComboBox*>(QStringLiteral("fileTypeCombo"))) return combo->currentIndex();
  // Without the list the selected filter is looked up by text; this gives -1 if it is not found.
  return static_cast<int>(qtFilters_.indexOf(selectedNameFilter()));
}

int CMyFileDialog::GetFilterIndex() const {
  // The result counts from 1, as the stored filter index does, and an unknown type counts as the
  // first.
  const int index = ComboIndex();
  return index >= 0 ? index + 1 : 1;
}

void CMyFileDialog::BuildPages() {
  auto* child = new QWidget(this);
  auto* childLayout = new QVBoxLayout(child);
  childLayout->setContentsMargins(0, 0, 0, 0);
  // The order in which tabs are added is their page number. It has to agree with the page
  // constants and with the last page kept in the settings, so a new tab in the middle would shift
  // both.
  tabs_ = Named(new QTabWidget(child), kTabs);
  childLayout->addWidget(tabs_);
  note_ = Named(new QLabel(child), kNote);
  note_->setWordWrap(true);
  note_->hide();
  childLayout->addWidget(note_);

  // Made without a parent; addTab takes it over.
  pagePreview_ = new DocumentPreviewWnd;
  pagePreview_->setMinimumHeight(180);
  tabs_->addTab(pagePreview_, Q("页面"));
  textPreview_ = Named(new QPlainTextEdit, kTextPreview);
  textPreview_->setReadOnly(true);
  tabs_->addTab(textPreview_, Q("文本"));
  binaryPreview_ = Named(new QPlainTextEdit, kBinaryPreview);
  binaryPreview_->setReadOnly(true);
  binaryPreview_->setLineWrapMode(QPlainTextEdit::NoWrap);
  binaryPreview_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  tabs_->addTab(binaryPreview_, Q("二进制"));
  auto* picturePage = new QWidget;
  auto* pictureLayout = new QHBoxLayout(picturePage);
  picturePreview_ = Named(new PictureFilePreview(picturePage), kPicturePreview);
  borderPreview_ = Named(new BorderFilePreview(picturePage), kBorderPreview);
  pictureLayout->addWidget(picturePreview_);
  pictureLayout->addWidget(borderPreview_);
  tabs_->addTab(picturePage, Q("图像/花边"));
  tabs_->addTab(BuildSearchPage(), Q("预览参数和搜寻"));
  tabs_->addTab(BuildOptionsPage(), open_ ? Q("文件读取参数") : Q("文件保存参数"));
  // Puts the placeholder texts in place before a file has been selected.
  ResetPreviews();

  // Below the file list and its name and type fields.
  if (auto* grid = qobject_cast<QGridLayout*>(layout())) grid->addWidget(child, grid->rowCount(), 0, 1, -1);
  else layout()->addWidget(child);
  // Connected after the tabs are added. The first addTab makes its tab current, and ShowPage would
  // then overwrite the remembered page before LoadOptions has read it.
  connect(tabs_, &QTabWidget::currentChanged, this, [this](int page) { ShowPage(page); });
}

QWidget* CMyFileDialog::BuildSearchPage() {
  auto* page = new QWidget;
  auto* grid = new QGridLayout(page);
  grid->addWidget(Named(new QLabel(Q("预览数据量(千字节):"), page), kAmountLabel), 0, 0);
  amountEdit_ = Named(new NumberEdit(page), kAmount);
  amountSpin_ = Named(new NumberSpin(amountEdit_, 1, 5, page), kAmountSpin);
  auto* amountRow = new QHBoxLayout;
  amountRow->addWidget(amountEdit_);
  amountRow->addWidget(amountSpin_);
  grid->addLayout(amountRow, 0, 1);
  grid->addWidget(Named(new QLabel(Q("图像预览方式:"), page), kPictureModeLabel), 0, 2);
  pictureModeCombo_ = Named(new QComboBox(page), kPictureMode);
  // Each number is the placement passed to the picture drawing. It travels as item data, so the
  // order of the list can change freely.
  const std::pair<const char*, int> modes[] = {
      {"居中", 5}, {"平辅", 10}, {"无变形缩放平辅", 11}, {"无变形缩放居中", 12}};
  for (const auto& [text, data] : modes) pictureModeCombo_->addItem(Q(text), data);
  grid->addWidget(pictureModeCombo_, 0, 3);
  auto* separator = Named(new FrameStatic(page), kSeparator);
  separator->setFixedHeight(2);
  grid->addWidget(separator, 1, 0, 1, 4);

  // NoInsert keeps Enter from adding entries by itself; RememberCombo decides what goes into the
  // list and where.
  auto editable = [page](int id) {
    auto* combo = Named(new QComboBox(page), id);
    combo->setEditable(true);
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->setMaxCount(kHistoryLimit + 1);
    return combo;
  };
  grid->addWidget(Named(new QLabel(Q("搜寻文字:"), page), kSearchTextLabel), 2, 0);
  searchText_ = editable(kSearchText);
  grid->addWidget(searchText_, 2, 1, 1, 3);
  grid->addWidget(Named(new QLabel(Q("搜寻文件:"), page), kSearchPatternLabel), 3, 0);
  searchPattern_ = editable(kSearchPattern);
  grid->addWidget(searchPattern_, 3, 1, 1, 3);
  grid->addWidget(Named(new QLabel(Q("搜寻目录:"), page), kSearchFolderLabel), 4, 0);
  searchFolder_ = editable(kSearchFolder);
  grid->addWidget(searchFolder_, 4, 1, 1, 3);
  grid->addWidget(Named(new QLabel(Q("修改时间:"), page), kPeriodLabel), 5, 0);
  period_ = Named(new QComboBox(page), kPeriod);
  // PeriodOfChoice receives the index in this list, and the settings keep it too, so the order is
  // fixed.
  for (const char* p : {"任何时间", "前天", "昨天", "今天", "上周", "本周", "上月", "本月", "前年", "去年", "今年"})
    period_->addItem(Q(p));
  grid->addWidget(period_, 5, 1);
  subfolders_ = Named(new QCheckBox(Q("搜寻下属子目录"), page), kSubfolders);
  matchCase_ = Named(new QCheckBox(Q("英文字母区分大小写"), page), kMatchCase);
  grid->addWidget(subfolders_, 5, 2);
  grid->addWidget(matchCase_, 5, 3);
  auto* start = Named(new QPushButton(Q("开始搜寻"), page), kStartSearch);
  grid->addWidget(start, 6, 3);
  grid->setRowStretch(7, 1);

  // In an editable combo box the inner line edit has the focus, so the filter goes there to see it
  // leave.
  for (QComboBox* combo : {searchText_, searchPattern_, searchFolder_})
    if (combo->lineEdit()) combo->lineEdit()->installEventFilter(this);
  amountEdit_->installEventFilter(this);
  connect(start, &QPushButton::clicked, this, &CMyFileDialog::StartSearch);
  connect(amountEdit_, &QLineEdit::editingFinished, this, &CMyFileDialog::AmountEdited);
  connect(amountEdit_, &QLineEdit::textChanged, this, [this] {
    // The spin's steps change the value at once.
    const int value = amountEdit_->GetInt();
    // While the field has the focus its text may be half typed, so it waits for the end of
    // editing. A change from elsewhere, such as the spin, is applied immediately.
    if (value >= 1 && value <= 5 && value != amount_ && !amountEdit_->hasFocus()) AmountEdited();
  });
  // activated comes from the user's choice and not from setCurrentIndex, so LoadOptions does not
  // set this off.
  connect(pictureModeCombo_, &QComboBox::activated, this, [this] {
    pictureMode_ = pictureModeCombo_->currentData().toInt();
    const std::string same = previewFile_;
    ResetPreviews();
    previewFile_ = same;
    fileKind_ = same.empty() ? -1 : textcore::FileTypeByExtension(same);
    // The file stays selected but its previews are stale. The search page is showing here, so they
    // are filled again when a preview tab is opened.
    previewLoaded_ = false;
    ShowPageControls();
  });
  return page;
}

// Creates either the read controls or the save controls, so code that touches one of these sets
// must check open_ first.
QWidget* CMyFileDialog::BuildOptionsPage() {
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  if (open_) {
    auto* group = Named(new QGroupBox(Q("RTF文档读取方式"), page), kReadGroup);
    auto* groupLayout = new QHBoxLayout(group);
    const char* texts[] = {"原文件中无汉字", "不规范的RTF汉字文档", "自动识别"};
    for (int i = 0; i < 3; ++i) {
      // The three control ids must follow one another from kRtfNoChinese.
      rtfModes_[i] = Named(new QRadioButton(Q(texts[i]), group), kRtfNoChinese + i);
      groupLayout->addWidget(rtfModes_[i]);
    }
    layout->addWidget(group);
    autoLayout_ = Named(new QCheckBox(Q("读RTF、DOC、HTM等文档后自动排版"), page), kAutoLayout);
    plainText_ = Named(new QCheckBox(Q("以纯文本方式读取文档"), page), kPlainText);
    binary_ = Named(new QCheckBox(Q("以二进制方式读取文档"), page), kBinary);
    big5_ = Named(new QCheckBox(Q("读文档时转换BIG5码"), page), kBig5);
    chineseCode_ = Named(new QCheckBox(Q("读文档时转换汉字码"), page), kChineseCode);
    chineseCode_->hide();
    for (QCheckBox* box : {autoLayout_, plainText_, binary_, big5_, chineseCode_}) layout->addWidget(box);
    // Plain text and binary exclude each other, but both may be off, hence check boxes instead of
    // radio buttons. clicked is sent for user actions, so clearing the other box does not call
    // back.
    connect(plainText_, &QCheckBox::clicked, this, [this](bool on) {
      if (on) binary_->setChecked(false);
      ApplyReadRules();
    });
    connect(binary_, &QCheckBox::clicked, this, [this](bool on) {
      if (on) plainText_->setChecked(false);
      ApplyReadRules();
    });
  } else {
    layout->addWidget(Named(new QLabel(Q("文件存储模式:"), page), kStorageLabel));
    // The place in this list, 0 to 3, is the storage mode kept in the settings; the second value
    // is just the control's id.
    const std::pair<const char*, int> modes[] = {{"文本控制分离模式", kSeparated},
                                                 {"普通模式", kNormal},
                                                 {"原DOS版EFAD压缩或加密模式", kDosCoded},
                                                 {"EFAD2000压缩或加密模式 (推荐)", kCoded}};
    auto* group = new QButtonGroup(page);
    for (int i = 0; i < 4; ++i) {
      storage_[i] = Named(new QRadioButton(Q(modes[i].first), page), modes[i].second);
      group->addButton(storage_[i], i);
      layout->addWidget(storage_[i]);
    }
    passwordButton_ = Named(new QPushButton(page), kPasswordButton);
    layout->addWidget(passwordButton_, 0, Qt::AlignLeft);
    connect(group, &QButtonGroup::idClicked, this, [this] { UpdateStorageControls(); });
    connect(passwordButton_, &QPushButton::clicked, this, &CMyFileDialog::ChangePassword);
  }
  layout->addStretch(1);
  return page;
}

void CMyFileDialog::LoadOptions() {
  document::AppSettings& s = document::theAppSettings;
  auto& lists = document::theRecentStrings.lists;
  // The read options start afresh.
  TheFileReadOptions() = FileReadOptions{};

  // A stored mode missing from the list falls back to the first entry, and the field is then read
  // back so that it matches what is shown.
  pictureMode_ = s.filePicturePreviewMode;
  const int modeIndex = pictureModeCombo_->findData(pictureMode_);
  pictureModeCombo_->setCurrentIndex(modeIndex >= 0 ? modeIndex : 0);
  pictureMode_ = pictureModeCombo_->currentData().toInt();
  s.filePreviewAmount = std::clamp(s.filePreviewAmount, 1, 5);
  // Set before the field's text: the textChanged handler then finds no difference and does not
  // start AmountEdited during loading.
  amount_ = s.filePreviewAmount;
  amountEdit_->SetInt(amount_);

  for (const std::string& t : lists[1]) searchText_->addItem(platform::FromGbk(t));
  for (const std::string& t : lists[3]) searchPattern_->addItem(platform::FromGbk(t));
  // The entry for the dialog's own folder comes first. RememberCombo and StoreOptions both count
  // on it being item 0.
  searchFolder_->addItem(platform::FromGbk(CurrentFolderText()));
  for (const std::string& t : lists[2]) searchFolder_->addItem(platform::FromGbk(t));
  // Just the fixed entry means there is no history yet, so the root folder is offered as well.
  if (searchFolder_->count() == 1) searchFolder_->addItem(QStringLiteral("/"));
  if (searchPattern_->count() == 0) {
    searchPattern_->addItem(QStringLiteral("*.VTD;*.VTP;*.TXT"));
    searchPattern_->addItem(QStringLiteral("*.*"));
  }
  // The places in this array are the indices of fileSearchSelections, so StoreOptions must use the
  // same order.
  QComboBox* combos[] = {searchText_, searchFolder_, searchPattern_, period_};
  for (int i = 0; i < 4; ++i) {
    const int selection = s.fileSearchSelections[static_cast<std::size_t>(i)];
    // A stored selection that no longer fits its list falls back to the first entry; the period
    // list already stands there.
    if (selection >= 0 && selection < combos[i]->count()) combos[i]->setCurrentIndex(selection);
    else if (combos[i]->isEditable()) combos[i]->setCurrentIndex(combos[i]->count() > 0 ? 0 : -1);
  }
  subfolders_->setChecked(s.fileSearchSubfolders != 0);
  matchCase_->setChecked(s.fileSearchMatchCase != 0);

  if (open_) {
    rtfModes_[2]->setChecked(true);
    autoLayout_->setChecked(s.reformAfterReading != 0);
    ApplyReadRules();
  } else {
    const int mode = s.storageMode;
    // Modes 0 to 2 select their own button, other values the fourth.
    storage_[mode >= 0 && mode <= 2 ? mode : 3]->setChecked(true);
  }
  UpdatePasswordButton();
  const int last = s.lastTabPages[kFileDialogPage];
  // If the page differs from the current one, the signal runs ShowPage. For page 0 there is no
  // signal, which is why ShowPageControls is called explicitly below.
  tabs_->setCurrentIndex(last >= 0 && last <= 5 ? last : 0);
  ShowPageControls();
}

void CMyFileDialog::StoreOptions() {
  // Marks the options as stored, so that the destructor does not write them a second time after
  // done().
  optionsStored_ = true;
  document::AppSettings& s = document::theAppSettings;
  auto& lists = document::theRecentStrings.lists;
  if (!open_) {
    // The fourth button's mode is the default, so just the first three need testing.
    int mode = 3;
    for (int i = 0; i < 3; ++i)
      if (storage_[i]->isChecked()) mode = i;
    s.storageMode = mode;
  }
  // The folder of this dialog, for the next one.
  const std::string folder = GbkOf(directory().absolutePath());
  // The folder belongs at index 1, so index 0 has to be filled first. An empty slot takes the
  // folder in any case; an existing one changes only if this dialog uses the remembered folder.
  if (lists[0].empty()) lists[0].push_back("EFAD2000.PRO");
  if (lists[0].size() == 1) lists[0].push_back(folder);
  else if (useRememberedFolder_) lists[0][1] = folder;

  if (open_) {
    FileReadOptions& read = TheFileReadOptions();
    // The buttons give 1, 2 and 3 in order, with 3, automatic recognition, when neither of the
    // first two is checked.
    read.rtfMode = rtfModes_[0]->isChecked() ? 1 : rtfModes_[1]->isChecked() ? 2 : 3;
    // Automatic layout goes into the lasting settings, while the other read options apply until
    // the next dialog for opening resets them.
    s.reformAfterReading = autoLayout_->isChecked() ? 1 : 0;
    read.asPlainText = plainText_->isChecked() ? 1 : 0;
    read.asBinary = binary_->isChecked() ? 1 : 0;
    read.convertBig5 = big5_->isChecked() ? 1 : 0;
    read.convertCode = chineseCode_->isChecked() ? 1 : 0;
  }
  // Rewrites a history list from its combo box and leaves out empty texts.
  auto keep = [](const QComboBox* combo, std::vector<std::string>& list, bool skipFirst) {
    list.clear();
    for (int i = skipFirst ? 1 : 0; i < combo->count(); ++i) {
      const std::string text = platform::ToGbk(combo->itemText(i));
      if (!text.empty()) list.push_back(text);
    }
  };
  keep(searchText_, lists[1], false);
  // The fixed first entry is skipped, because LoadOptions adds it anew and would otherwise show it
  // twice.
  keep(searchFolder_, lists[2], true);
  keep(searchPattern_, lists[3], false);
  const QComboBox* combos[] = {searchText_, searchFolder_, searchPattern_, period_};
  for (int i = 0; i < 4; ++i) s.fileSearchSelections[static_cast<std::size_t>(i)] = combos[i]->currentIndex();
  s.fileSearchSubfolders = subfolders_->isChecked() ? 1 : 0;
  s.fileSearchMatchCase = matchCase_->isChecked() ? 1 : 0;
  s.fileFilterIndex = GetFilterIndex();
  s.lastTabPages[kFileDialogPage] = tabs_->currentIndex();
  s.filePicturePreviewMode = pictureMode_;
  s.filePreviewAmount = amount_;
}

void CMyFileDialog::done(int result) {
  // OK and Cancel both end here, so the settings, including the folder, are kept even after
  // Cancel.
  if (!optionsStored_) StoreOptions();
  QFileDialog::done(result);
}

void CMyFileDialog::ApplyReadRules() {
  if (!open_) return;
  // Plain text rules out the RTF modes and the automatic layout but still allows code conversion;
  // binary rules out both. The greyed controls keep their marks.
  const bool neither = !plainText_->isChecked() && !binary_->isChecked();
  for (QRadioButton* r : rtfModes_) r->setEnabled(neither);
  autoLayout_->setEnabled(neither);
  big5_->setEnabled(!binary_->isChecked());
  chineseCode_->setEnabled(!binary_->isChecked());
}

void CMyFileDialog::TypeChanged() {
  // A typed name without an extension gets the extension of the type.
  if (const int index = ComboIndex(); index >= 0 && index < static_cast<int>(filters_.size())) {
    const std::string ext = ExtensionOfPatterns(filters_[static_cast<std::size_t>(index)].patterns);
    // Choosing "*.*" brings back the extension given by the caller, so one taken from an earlier
    // type does not linger.
    setDefaultSuffix(HostQ(ext.empty() ? defaultExtension_ : ext));
  }
  UpdateStorageControls();
}

void CMyFileDialog::UpdateStorageControls() {
  if (open_) return;
  const int index = GetFilterIndex();
  // The storage modes and the password can be used just with the first two file types of the
  // filter, so a caller's filter order matters. The password button also needs one of the two
  // coded modes, 2 or 3, to be visible.
  const bool ownForm = index == 1 || index == 2;
  for (QRadioButton* r : storage_) r->setEnabled(ownForm);
  passwordButton_->setEnabled(ownForm);
  passwordButton_->setVisible(storage_[2]->isChecked() || storage_[3]->isChecked());
}

void CMyFileDialog::UpdatePasswordButton() {
  if (open_) return;
  // A label describing the password goes before the plain wording; the password itself is not
  // shown.
  if (!m_passwordLabel.empty()) passwordButton_->setText(Q("修改密码 (") + platform::FromGbk(m_passwordLabel) + ")");
  else if (m_password.empty()) passwordButton_->setText(Q("设置密码"));
  else passwordButton_->setText(Q("修改密码(****...)"));
  UpdateStorageControls();
}

void CMyFileDialog::ChangePassword() {
  SetPasswordDialog dialog(this);
  // RunPasswordDialog, when set, replaces the modal run. Cancel leaves the old password and label
  // untouched.
  if ((RunPasswordDialog ? RunPasswordDialog(dialog) : dialog.exec()) == QDialog::Accepted) {
    // The old text is wiped before the assignment, which might otherwise leave it behind in
    // released memory.
    document::WipeString(m_password);
    m_password = dialog.Password();
    m_passwordLabel = dialog.Purpose();
  }
  UpdatePasswordButton();
}

void CMyFileDialog::ShowPage(int page) {
  // A call from code for another page just switches the tab and leaves; the signal then calls
  // again with the page current, so the work below is done once.
  if (tabs_->currentIndex() != page) {
    tabs_->setCurrentIndex(page);  // comes back here through the signal
    return;
  }
  document::theAppSettings.lastTabPages[kFileDialogPage] = page;
  ShowPageControls();
}

void CMyFileDialog::ShowPageControls() {
  const int page = tabs_->currentIndex();
  if (page == kPicturePage) {
    // Kind 5 is drawn as a border and kind 1 as a picture, so each hides the other's window. Other
    // kinds leave both showing.
    picturePreview_->setVisible(fileKind_ != 5);
    borderPreview_->setVisible(fileKind_ != 1);
  }
  if (page == kOptionsPage && !open_) UpdateStorageControls();
  textPreview_->moveCursor(QTextCursor::Start);
  binaryPreview_->moveCursor(QTextCursor::Start);
  // Files are read on demand: moving through a folder with the search or options tab in front
  // reads none of them.
  if (page >= kPagePage && page <= kPicturePage && !previewLoaded_) FillPreviews();
}

// Empties what is shown but leaves the file, its kind and the loaded flag alone; the callers set
// those afterwards.
void CMyFileDialog::ResetPreviews() {
  textPreview_->setPlainText(Q("不能取文本预览数据."));
  binaryPreview_->setPlainText(Q("不能取二进制预览数据."));
  pagePreview_->Reset();
  // The casts are needed because the preview classes are local to this source and the members have
  // a more general type.
  static_cast<PictureFilePreview*>(picturePreview_)->Set({}, pictureMode_);
  static_cast<BorderFilePreview*>(borderPreview_)->Set({});
}

void CMyFileDialog::FileUnderCursor(const std::string& gbkPath) {
  std::string path = gbkPath;
  if (!path.empty()) {
    // With an error code a missing or unreadable path is reported here instead of thrown.
    std::error_code ec;
    const fs::path host(platform::GbkToUtf8(path));
    const fs::file_status status = fs::status(host, ec);
    const std::string name = host.filename().string();
    // Folders, devices and names starting with a dot count as no file, which clears the previews.
    if (ec || !fs::is_regular_file(status) || (!name.empty() && name[0] == '.')) path.clear();
  }
  // A repeated signal for the same file keeps the previews already loaded.
  if (platform::EqualsNoCase(path, previewFile_) && !(path.empty() && !previewFile_.empty())) return;
  ResetPreviews();
  previewFile_ = path;
  // The kind is -1 without a file; otherwise it is a first guess by extension that FillPreviews
  // may correct from the content.
  fileKind_ = path.empty() ? -1 : textcore::FileTypeByExtension(path);
  previewLoaded_ = false;
  if (tabs_->currentIndex() <= kPicturePage) ShowPageControls();
}

void CMyFileDialog::FillPreviews() {
  // Set before reading, so a file that cannot be read is not tried again each time the tab
  // changes.
  previewLoaded_ = true;
  if (previewFile_.empty()) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // Restores the cursor on each way out of the function, including the early returns below.
  struct Restore {
    ~Restore() { QApplication::restoreOverrideCursor(); }
  } restore;
  std::ifstream in(fs::path(platform::GbkToUtf8(previewFile_)), std::ios::binary);
  if (!in) return;
  // The amount counts thousands of bytes: 3 reads up to 3000. A shorter file is cut to what was
  // really read.
  std::string bytes(static_cast<std::size_t>(amount_) * 1000, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
  if (bytes.empty()) return;
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  binaryPreview_->setPlainText(platform::FromGbk(textcore::FormatHexDump({data, bytes.size()})));

  // These kinds are all tried as text. The bytes then decide between 2, which gets the page and
  // text previews, and 3, which keeps just the hexadecimal one.
  if (fileKind_ == 0 || fileKind_ == 2 || fileKind_ == 4) {
    fileKind_ = 2;
    // Old documents keep a header block before their text.
    std::size_t start = 0;
    // The header is recognised by a first byte of 1 to 4 followed by 0xFF, and 1024 bytes are
    // skipped. The size test makes sure something is left behind it.
    if (bytes.size() > 1024 && data[0] >= 1 && data[0] <= 4 && data[1] == 0xFF) start = 1024;
    std::size_t cut = bytes.size();
    for (std::size_t i = start; i < bytes.size(); ++i) {
      if (data[i] == 26) {
        cut = i;
        break;
      }
      // Remembers the last line end, so that a line broken off by the read limit is not shown:
      // "ab", 13, "cd", 13, "e" keeps everything before the second 13. Byte 26 ends the text at
      // once, and without either the whole piece is used.
      if (data[i] == 13) cut = i;
      // Bytes below 9 are taken as a sign of binary data; tab and line ends lie above that.
      if (data[i] < 9) {
        fileKind_ = 3;
        break;
      }
    }
    if (fileKind_ == 2) {
      // The page preview gets the path, not the bytes read here, and loads the document itself
      // when it is painted.
      pagePreview_->SetPreviewFile(previewFile_);
      pagePreview_->update();
      const std::string text = bytes.substr(start, cut > start ? cut - start : 0);
      document::TextReadOptions& options = document::TheTextReadOptions();
      // The shared read options are copied and put back after the try block, so that they are
      // restored even when the reading throws.
      const document::TextReadOptions idle = options;
      options.previewing = true;
      try {
        // The piece is read by a throwaway document from memory, so the preview goes through the
        // program's own text reader and its line division.
        document::CEFADDoc doc;
        platform::CMemFile file(std::vector<std::uint8_t>(text.begin(), text.end()));
        textcore::Archive ar(file, textcore::Archive::load);
        doc.SerializeText(ar);
        QStringList lines;
        for (int i = 0; i < doc.m_lines.GetSize(); ++i) {
          std::string line(doc.m_lines.Text(i));
          textcore::StripControlCodes(line, true);
          lines << platform::FromGbk(line);
        }
        textPreview_->setPlainText(lines.join(QLatin1Char('\n')));
      } catch (const std::exception&) {
        // the text preview stays as it was
      }
      options = idle;
    }
  }
  // Pictures and borders are just handed their path here; their windows read the file when
  // painted.
  if (fileKind_ == 1) static_cast<PictureFilePreview*>(picturePreview_)->Set(previewFile_, pictureMode_);
  if (fileKind_ == 5) static_cast<BorderFilePreview*>(borderPreview_)->Set(previewFile_);
  if (tabs_->currentIndex() == kPicturePage) {
    picturePreview_->setVisible(fileKind_ != 5);
    borderPreview_->setVisible(fileKind_ != 1);
  }
}

void CMyFileDialog::AmountEdited() {
  // Out of range input is corrected in the field itself: 0 becomes 1 and 9 becomes 5.
  const int value = std::clamp(amountEdit_->GetInt(), 1, 5);
  amountEdit_->SetInt(value);
  // Leaving the field can bring this call more than once, so an unchanged amount must not throw
  // the previews away.
  if (value == amount_) return;
  amount_ = value;
  const std::string same = previewFile_;
  ResetPreviews();
  previewFile_ = same;
  fileKind_ = same.empty() ? -1 : textcore::FileTypeByExtension(same);
  // The same file is read again with the new amount, at once if a preview tab is showing and
  // otherwise when one is opened.
  previewLoaded_ = false;
  if (tabs_->currentIndex() <= kPicturePage) ShowPageControls();
}

// Moves the current text to the given position as the newest entry. The folder list uses position
// 1, since its item 0 is fixed.
void CMyFileDialog::RememberCombo(QComboBox* combo, bool ignoreCase, int position) {
  // Copied before entries are removed, because removing the current one changes the text in the
  // field.
  const QString text = combo->currentText();
  if (text.isEmpty()) return;
  if (combo == searchFolder_ && text == platform::FromGbk(CurrentFolderText())) return;
  // Goes from the end to the start, so a removal does not shift entries still to be compared.
  for (int i = combo->count() - 1; i >= 0; --i) {
    if (combo == searchFolder_ && i == 0) break;
    if (QString::compare(combo->itemText(i), text, ignoreCase ? Qt::CaseInsensitive : Qt::CaseSensitive) == 0)
      combo->removeItem(i);
  }
  // With 20 entries the oldest gives way first, so the list stays at 20 after the insertion.
  if (combo->count() >= kHistoryLimit) combo->removeItem(combo->count() - 1);
  combo->insertItem(position, text);
  combo->setCurrentIndex(position);
}

bool CMyFileDialog::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusOut) {
    // Letter case counts for search texts and patterns, but folders differing just in case are
    // taken as one entry.
    if (searchText_->lineEdit() == watched) RememberCombo(searchText_, false, 0);
    else if (searchPattern_->lineEdit() == watched) RememberCombo(searchPattern_, false, 0);
    else if (searchFolder_->lineEdit() == watched) RememberCombo(searchFolder_, true, 1);
    else if (watched == amountEdit_) AmountEdited();
  }
  // The event is passed on, so the fields still handle the loss of focus themselves.
  return QFileDialog::eventFilter(watched, event);
}

void CMyFileDialog::StartSearch() {
  // An empty search text is let through; the folder and the patterns are required.
  std::string text = ComboText(searchText_);
  std::string folder = ComboText(searchFolder_);
  const std::string patterns = ComboText(searchPattern_);
  if (folder.empty()) {
    platform::AfxMessageBox(G("未输入搜寻目录."), platform::MB_OK | platform::MB_ICONSTOP);
    return;
  }
  if (patterns.empty()) {
    platform::AfxMessageBox(G("未输入搜寻文件."), platform::MB_OK | platform::MB_ICONSTOP);
    return;
  }
  // Remembered before the folder is checked, so the input stays in the lists even if the search
  // cannot start.
  RememberCombo(searchText_, false, 0);
  RememberCombo(searchPattern_, false, 0);
  RememberCombo(searchFolder_, true, 1);
  // The fixed entry is replaced by the folder on show. After that, trailing slashes go, so
  // "/home/" becomes "/home", while a lone "/" is kept.
  if (folder == CurrentFolderText()) folder = GbkOf(directory().absolutePath());
  while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
  std::error_code ec;
  if (!fs::is_directory(fs::path(platform::GbkToUtf8(folder)), ec)) {
    platform::AfxMessageBox(G("指定搜寻目录不存在."), platform::MB_OK | platform::MB_ICONSTOP);
    return;
  }
  FileSearchDialog search(this);
  search.searchText = text;
  search.folder = folder;
  search.patterns = SplitPatterns(patterns);
  const std::time_t now = std::time(nullptr);
  struct tm today {};
  localtime_r(&now, &today);
  // The C library counts years from 1900 and months from 0, so 124 and 0 stand for January 2024.
  search.period = PeriodOfChoice(period_->currentIndex(), today.tm_year + 1900, today.tm_mon + 1, today.tm_mday);
  search.searchSubfolders = subfolders_->isChecked();
  search.matchCase = matchCase_->isChecked();
  // RunSearchDialog, when set, replaces the modal run. Without a chosen file this dialog just
  // stays open.
  if ((RunSearchDialog ? RunSearchDialog(search) : search.DoModal()) != 1 || search.ChosenFile().empty()) return;
  // The chosen file goes into the name field, as if typed, and is taken.
  if (auto* name = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) name->setText(HostQ(search.ChosenFile()));
  else selectFile(HostQ(search.ChosenFile()));
  // Runs the same checks as pressing OK, so a refused file leaves the dialog open.
  accept();
}

// ---------------------------------------------------------------------------
// Callers

std::optional<platform::SaveFileAnswer> FileDialogSaveChooser::ChooseSaveFile(
    const platform::SaveFileRequest& request) {
  // Joins the types into the form ParseFileFilter reads: "text|pattern|" for each and one more bar
  // as the end mark.
  std::string filter;
  for (const platform::SaveFileType& t : request.types) filter += t.text + "|" + t.pattern + "|";
  filter += "|";
  unsigned flags = kOfnHideReadOnly | kOfnPathMustExist | kOfnNoReadOnlyReturn;
  if (request.overwritePrompt) flags |= kOfnOverwritePrompt;
  document::AppSettings& s = document::theAppSettings;
  // The save code's own file type and storage mode for this dialog.
  const int rememberedIndex = s.fileFilterIndex;
  // Both settings must be in place before the dialog is constructed, because its constructor
  // selects the type and storage mode from them.
  s.fileFilterIndex = request.typeIndex;
  s.storageMode = request.storageMode;
  std::optional<platform::SaveFileAnswer> answer;
  {
    // The inner block ends the dialog's life before the storage mode is read below; by then its
    // destructor has stored the options at the latest.
    CMyFileDialog dialog(false, request.defaultExtension, request.initialPath, flags, filter, true,
                         parent_ ? parent_ : platform::DialogParent());
    dialog.SetTitle(request.title);
    dialog.m_password = request.password;
    dialog.m_passwordLabel = request.passwordPurpose;
    // run, when set, replaces the modal run. An accepted dialog without a path is treated as
    // cancelled.
    if ((run ? run(dialog) : dialog.DoModal()) == 1 && !dialog.GetPathName().empty()) {
      platform::SaveFileAnswer a;
      a.path = dialog.GetPathName();
      a.typeIndex = dialog.GetFilterIndex();
      a.password = dialog.m_password;
      a.passwordPurpose = dialog.m_passwordLabel;
      answer = std::move(a);
    }
  }
  // The dialog hands back its storage mode through the settings, not through a getter, so it can
  // be read just after the dialog has stored its options.
  if (answer) answer->storageMode = s.storageMode;
  // The type number belongs to this request's filter, so the former one is put back for the next
  // dialog. This happens after Cancel too.
  s.fileFilterIndex = rememberedIndex;
  return answer;
}

std::optional<std::string> ChooseFileToOpen(std::string_view title, std::string_view defaultExtension,
                                            std::string_view fileName, std::string_view filter, QWidget* parent,
                                            std::string_view folder) {
  // The file must exist to be accepted. A folder passed here overrides both the folder of the name
  // and the remembered one.
  CMyFileDialog dialog(true, defaultExtension, fileName, kOfnHideReadOnly | kOfnFileMustExist, filter, true, parent);
  if (!title.empty()) dialog.SetTitle(title);
  if (!folder.empty()) dialog.SetInitialFolder(folder);
  if (dialog.DoModal() != 1 || dialog.GetPathName().empty()) return std::nullopt;
  return dialog.GetPathName();
}

std::optional<std::string> ChooseFileToSave(std::string_view title, std::string_view defaultExtension,
                                            std::string_view fileName, std::string_view filter, QWidget* parent) {
  // Unlike the form for opening, a new name is accepted and an existing file is confirmed before
  // it is returned. Nothing is written here.
  CMyFileDialog dialog(false, defaultExtension, fileName, kOfnHideReadOnly | kOfnOverwritePrompt | kOfnPathMustExist,
                       filter, true, parent);
  if (!title.empty()) dialog.SetTitle(title);
  if (dialog.DoModal() != 1 || dialog.GetPathName().empty()) return std::nullopt;
  return dialog.GetPathName();
}

}  // namespace dialogs
