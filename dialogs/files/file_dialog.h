// CMyFileDialog, the one file dialog of the word processor: the open or save
// dialog with, below its file list, six pages: previews of the file under
// the cursor (页面, 文本, 二进制, 图像/花边), the preview parameters with the
// file search (预览参数和搜寻), and the read options of an open dialog
// (文件读取参数) or the storage mode and password of a save dialog
// (文件保存参数).
//
// The dialog is Qt's own file dialog (never the desktop's), with those pages
// added to it. Its interface speaks GBK, as the model does: file names,
// filters and titles are GBK and are shown as UTF-8. The options the user
// sets are the program's (the settings records and the read options below);
// the dialog writes them back when it closes, with OK or Cancel, so that they
// apply to the next file dialog too.
#pragma once

#include <QFileDialog>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/save_file_chooser.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;

namespace dialogs {

class DocumentPreviewWnd;
class FileSearchDialog;
class SetPasswordDialog;
class NumberEdit;
class NumberSpin;

// The read options of the open dialog, reset each time it opens; the
// application reads them after the dialog.
struct FileReadOptions {
  int rtfMode = 3;  // 1 no Chinese in the file, 2 irregular RTF, 3 recognise
  int asPlainText = 0;
  int asBinary = 0;
  int convertBig5 = 0;
  int convertCode = 0;
};
FileReadOptions& TheFileReadOptions();

// The flags the callers give, with their values of the system's file dialog.
inline constexpr unsigned kOfnReadOnly = 0x1;
inline constexpr unsigned kOfnOverwritePrompt = 0x2;
inline constexpr unsigned kOfnHideReadOnly = 0x4;
inline constexpr unsigned kOfnAllowMultiSelect = 0x200;
inline constexpr unsigned kOfnPathMustExist = 0x800;
inline constexpr unsigned kOfnFileMustExist = 0x1000;
inline constexpr unsigned kOfnNoReadOnlyReturn = 0x8000;

// One file type of a filter text "text|patterns|text|patterns||" (GBK);
// patterns are separated by ';'.
struct FileTypeFilter {
  std::string text;
  std::string patterns;
};
std::vector<FileTypeFilter> ParseFileFilter(std::string_view filter);

class CMyFileDialog : public QFileDialog {
  Q_OBJECT
 public:
  // Control ids (object names "c<id>").
  enum : int {
    kTabs = 1146,
    kPagePreview = 1075,
    kTextPreview = 1232,
    kBinaryPreview = 1233,
    kPicturePreview = 1235,
    kBorderPreview = 1236,
    kAmountLabel = 1237,
    kAmount = 1238,
    kAmountSpin = 1036,
    kPictureModeLabel = 1239,
    kPictureMode = 1240,
    kSeparator = 1242,
    kSearchTextLabel = 1244,
    kSearchPatternLabel = 1245,
    kSubfolders = 1246,
    kPeriodLabel = 1247,
    kMatchCase = 1248,
    kStartSearch = 1250,
    kSearchFolderLabel = 1251,
    kSearchFolder = 1252,
    kSearchText = 1152,
    kSearchPattern = 1153,
    kPeriod = 1154,
    kReadGroup = 1302,
    kRtfNoChinese = 1303,
    kRtfIrregular = 1304,
    kRtfAuto = 1305,
    kAutoLayout = 1306,
    kPlainText = 1307,
    kBinary = 1308,
    kBig5 = 1332,
    kChineseCode = 1333,
    kStorageLabel = 1328,
    kSeparated = 1329,
    kNormal = 1330,
    kDosCoded = 1344,
    kCoded = 1345,
    kPasswordButton = 1351,
    kNote = 1309,
  };
  enum Page : int { kPagePage = 0, kTextPage, kBinaryPage, kPicturePage, kSearchPage, kOptionsPage };

  // An open (open) or save dialog: the default extension without its dot,
  // the starting file name, the flags above, the filter text, and whether
  // to start in the folder remembered from the last file dialog when the
  // file name gives none.
  CMyFileDialog(bool open, std::string_view defaultExtension, std::string_view fileName, unsigned flags,
                std::string_view filter, bool useRememberedFolder, QWidget* parent = nullptr);
  ~CMyFileDialog() override;

  void SetTitle(std::string_view gbk);
  void SetInitialFolder(std::string_view gbk);
  // A line under the pages (GBK), e.g. which formats cannot be read here.
  void SetNote(std::string_view gbk);

  // 1 (IDOK) when a file was chosen, 2 (IDCANCEL) otherwise.
  int DoModal();
  // The chosen file(s), GBK.
  std::string GetPathName() const;
  std::vector<std::string> GetPathNames() const;
  // The chosen file type, 1-based.
  int GetFilterIndex() const;
  bool IsOpenDialog() const { return open_; }

  // The password of the coded save modes and the purpose of the personal
  // table entry it was taken from (empty when typed); the caller may preset
  // them.
  std::string m_password;
  std::string m_passwordLabel;
  // Runs the password setting dialog of the password button in place of its
  // own modal loop when set (its result).
  std::function<int(SetPasswordDialog&)> RunPasswordDialog;
  // Runs the file search dialog of the search button in place of its own
  // modal loop when set (1 for OK, 2 for Cancel).
  std::function<int(FileSearchDialog&)> RunSearchDialog;

  // The state of the previews.
  int FileKind() const { return fileKind_; }
  const std::string& PreviewFile() const { return previewFile_; }
  bool PreviewLoaded() const { return previewLoaded_; }
  QTabWidget* Tabs() const { return tabs_; }
  DocumentPreviewWnd* PagePreview() const { return pagePreview_; }

  // What the window does, callable from scripts: show a page, take a file
  // as the one under the cursor (GBK path; empty: none), the password
  // button, the search button, the preview amount's field left.
  void ShowPage(int page);
  void FileUnderCursor(const std::string& gbkPath);
  void ChangePassword();
  void StartSearch();
  void AmountEdited();

 protected:
  // A name typed with double quotes is one name, as typed (the framework's
  // dialog would read it as a list of quoted names and take another file),
  // unless several files may be chosen.
  void accept() override;
  void done(int result) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

  // Widens the detail list's size, type and date columns to what they show.
  void FitDetailColumns();

 private:
  void BuildPages();
  QWidget* BuildSearchPage();
  QWidget* BuildOptionsPage();
  void LoadOptions();
  void StoreOptions();
  void ApplyReadRules();
  void UpdateStorageControls();
  void UpdatePasswordButton();
  void ShowPageControls();
  void ResetPreviews();
  void FillPreviews();
  void RememberCombo(QComboBox* combo, bool ignoreCase, int position);
  void TypeChanged();
  int ComboIndex() const;

  // Takes the name typed as one file of the current folder, or refuses it
  // with a message: false when the dialog stays.
  bool TakeTypedName(const QString& typed);

  bool open_;
  bool useRememberedFolder_;
  QString typedPath_;  // the file taken from a name typed with quotes
  bool optionsStored_ = false;
  std::string defaultExtension_;
  std::vector<FileTypeFilter> filters_;
  QStringList qtFilters_;

  int fileKind_ = -1;
  std::string previewFile_;
  bool previewLoaded_ = false;
  int amount_ = 1;
  int pictureMode_ = 12;

  QTabWidget* tabs_ = nullptr;
  DocumentPreviewWnd* pagePreview_ = nullptr;
  QPlainTextEdit* textPreview_ = nullptr;
  QPlainTextEdit* binaryPreview_ = nullptr;
  QWidget* picturePreview_ = nullptr;
  QWidget* borderPreview_ = nullptr;
  NumberEdit* amountEdit_ = nullptr;
  NumberSpin* amountSpin_ = nullptr;
  QComboBox* pictureModeCombo_ = nullptr;
  QComboBox* searchText_ = nullptr;
  QComboBox* searchFolder_ = nullptr;
  QComboBox* searchPattern_ = nullptr;
  QComboBox* period_ = nullptr;
  QCheckBox* subfolders_ = nullptr;
  QCheckBox* matchCase_ = nullptr;
  QRadioButton* rtfModes_[3] = {};
  QCheckBox* autoLayout_ = nullptr;
  QCheckBox* plainText_ = nullptr;
  QCheckBox* binary_ = nullptr;
  QCheckBox* big5_ = nullptr;
  QCheckBox* chineseCode_ = nullptr;
  QRadioButton* storage_[4] = {};
  QPushButton* passwordButton_ = nullptr;
  QLabel* note_ = nullptr;
};

// The model's save dialog: CMyFileDialog in save mode with the requested
// file types, storage mode and password.
class FileDialogSaveChooser : public platform::SaveFileChooser {
 public:
  std::optional<platform::SaveFileAnswer> ChooseSaveFile(const platform::SaveFileRequest& request) override;
  void SetParent(QWidget* parent) { parent_ = parent; }
  // Runs the dialog in place of a person (1 for OK, 2 for Cancel); empty:
  // its own modal loop.
  std::function<int(CMyFileDialog&)> run;

 private:
  QWidget* parent_ = nullptr;
};

// A file to open or to save through CMyFileDialog (GBK texts; filter as
// above): the chosen path, or none after Cancel. Titles and folders may be
// empty.
std::optional<std::string> ChooseFileToOpen(std::string_view title, std::string_view defaultExtension,
                                            std::string_view fileName, std::string_view filter, QWidget* parent,
                                            std::string_view folder = {});
std::optional<std::string> ChooseFileToSave(std::string_view title, std::string_view defaultExtension,
                                            std::string_view fileName, std::string_view filter, QWidget* parent);

}  // namespace dialogs
