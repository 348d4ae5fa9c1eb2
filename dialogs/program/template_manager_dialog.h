// The template library dialog: the templates of the program's TEMPLATE
// folder (its sub-folders are template classes) and the four built-in
// templates, with their descriptions, paper and print settings and a look
// at their text. Mode 1 manages the library; mode 2 chooses the template of
// a new document and makes it.
#pragma once

#include <QDialog>
#include <functional>
#include <string>
#include <vector>

class QPlainTextEdit;
class QPushButton;
class QTabBar;
class QTreeWidget;
class QTreeWidgetItem;

namespace document {
class CEFADDoc;
}
namespace dialogs {

class DocumentPreviewWnd;

// What the dialog needs of the application: the program's folder and the
// documents it opens and makes.
struct TemplateLibrary {
  std::string programFolder;  // GBK, ending in "/"
  // Opens a template file (GBK path) for editing, outside the recent-file
  // list; none when it could not be opened.
  std::function<document::CEFADDoc*(const std::string& path)> openForEditing;
  // Makes a new document from the template chosen by its selector (-1 to
  // -4 the built-in templates, 1 and up the template file of the path).
  std::function<document::CEFADDoc*(int mode, const std::string& templatePath)> newDocument;
};

class TemplateManagerDialog : public QDialog {
  Q_OBJECT

 public:
  enum Mode { kManage = 1, kNewFile = 2 };
  // Item data: the root, the class of the built-in templates, the built-in
  // templates -1 to -4, class folders from 0x8001, template files 1 and up.
  static constexpr int kRootData = 0x8000;
  static constexpr int kSystemClassData = 0;
  // Control ids of the buttons.
  enum : int { kOk = 1, kCancel = 2, kNewClass = 3, kDelete = 4, kSetDefault = 8, kInsertDocument = 9 };
  enum Page { kDescriptionPage = 0, kPreviewPage = 1, kPaperPage = 2, kPrintPage = 3 };

  TemplateManagerDialog(TemplateLibrary library, int mode, document::CEFADDoc* activeDocument,
                        QWidget* parent = nullptr);

  int Mode() const { return mode_; }
  document::CEFADDoc* ActiveDocument() const { return document_; }
  QTreeWidget* Tree() const { return tree_; }
  QPushButton* Button(int id) const;
  QPlainTextEdit* PageText() const { return edit_; }
  QTabBar* Tabs() const { return tabs_; }
  // The preview window over the page text, shown on the page "预览".
  DocumentPreviewWnd* Preview() const { return preview_; }
  int CurrentPage() const;
  void ShowPage(int page);
  // The item of the data value, or none.
  QTreeWidgetItem* ItemOfData(int data) const;
  QTreeWidgetItem* DefaultItem() const { return defaultItem_; }
  static int DataOf(const QTreeWidgetItem* item);
  // Selects the item (buttons and pages follow).
  void Select(QTreeWidgetItem* item);
  // Runs a button's command.
  void RunCommand(int id);
  // Stores an edited description of the selected template file.
  void CommitDescription();
  // Renames the template file or class of the item; false (after the
  // message) when refused.
  bool RenameItem(QTreeWidgetItem* item, const QString& name);
  // The path of a template file item (GBK), empty otherwise.
  std::string TemplatePathOf(const QTreeWidgetItem* item) const;
  // The new document made by OK in mode 2, or none.
  document::CEFADDoc* CreatedDocument() const { return createdDocument_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct TemplateFile {
    std::string path;  // GBK
    std::string description, paperText, printText;
    QTreeWidgetItem* item = nullptr;
  };
  struct Folder {
    std::string path;  // GBK, without a final "/"
    QTreeWidgetItem* item = nullptr;
  };

  void ScanFolder(const std::string& folder, QTreeWidgetItem* parent);
  QTreeWidgetItem* AddTemplateFile(const std::string& path, QTreeWidgetItem* parent);
  QTreeWidgetItem* AddClass(const std::string& path, QTreeWidgetItem* parent);
  void MarkDefault(QTreeWidgetItem* item);
  void SelectionChanged();
  void UpdatePageText();
  // The preview window starts again on the selected template file.
  void UpdatePreview();
  // The selected class folder's index in the folder list, or -1.
  int SelectedClass() const;
  bool IsTemplateFile(int data) const { return data >= 1 && data < kRootData; }
  bool IsSystemTemplate(int data) const { return data >= -4 && data <= -1; }
  bool IsClassFolder(int data) const { return data > kRootData; }
  void OnOk();
  void OnSetDefault();
  void OnNewClass();
  void OnDelete();
  void OnInsertDocument();

  TemplateLibrary library_;
  int mode_;
  document::CEFADDoc* document_;
  QTreeWidget* tree_ = nullptr;
  QTabBar* tabs_ = nullptr;
  QPlainTextEdit* edit_ = nullptr;
  DocumentPreviewWnd* preview_ = nullptr;
  std::vector<QPushButton*> buttons_;
  std::vector<TemplateFile> templates_;
  std::vector<Folder> folders_;
  QTreeWidgetItem* defaultItem_ = nullptr;
  bool renaming_ = false;
  document::CEFADDoc* createdDocument_ = nullptr;
};

}  // namespace dialogs
