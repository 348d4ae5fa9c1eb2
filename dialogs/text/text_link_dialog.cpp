/*
 * Edits the number and name of one text link. The constructor fills the controls from the record,
 * the signal handlers keep visibility and the OK button in step with the chosen kind, and accept()
 * alone writes the record back. jumpPath_ is the state they share: empty means this document,
 * anything else the file whose targets are listed, so changing it goes together with a call of
 * FillTargets(). Each list row carries its link number under Qt::UserRole, by which a link's row
 * is found again and its number read on OK.
 */
#include "dialogs/text/text_link_dialog.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <memory>

#include "dialogs/controls/dialog_text.h"
#include "document/app_services.h"
#include "document/efad_doc.h"
#include "document/links.h"
#include "platform/cp936.h"
#include "platform/prompter.h"
#include "platform/qt/qt_text.h"
#include "textcore/gbk_text.h"

namespace dialogs {

namespace {

using text::Named;
using text::Text;

// The entry text of a jump target: the first line from the target's line on
// whose text without codes is not blank (the line itself when none follows).
std::string TargetText(const document::CEFADDoc& doc, int line) {
  const int last = doc.m_lines.GetUpperBound();
  for (int l = line; l <= last; ++l) {
    std::string plain;
    textcore::StripControlCodes(plain, doc.m_lines.Text(l), false);
    if (textcore::TrimmedLength(plain) > 0)
      return plain.substr(0, static_cast<std::size_t>(textcore::TrimmedLength(plain)));
  }
  // Reached only when every line from the target to the end is blank.
  std::string plain;
  textcore::StripControlCodes(plain, doc.m_lines.Text(line), false);
  return plain;
}

}  // namespace

// One static shared by all dialogs and handed out by reference, so the radio buttons assign
// straight to it: the choice holds from the click on, even when the dialog is then cancelled.
int& TextLinkDialog::RecordFullPath() {
  static int choice = 0;
  return choice;
}

// Without a caller's record link_ points at own_, so no later code has to test for null. The order
// matters: controls first, then the link's values, then the connections.
TextLinkDialog::TextLinkDialog(document::CEFADDoc& doc, textcore::LinkItem* link, QWidget* parent)
    : QDialog(parent), doc_(doc), link_(link ? link : &own_) {
  setWindowTitle(Text("文本链接设置对话框"));
  auto* layout = new QVBoxLayout(this);

  auto* kinds = Named(new QGroupBox(Text("链接类型"), this), "1231");
  jump_ = Named(new QRadioButton(Text("跳转式"), kinds), "1228");
  prompt_ = Named(new QRadioButton(Text("提示式"), kinds), "1227");
  internet_ = Named(new QRadioButton(Text("Internet资源"), kinds), "1230");
  auto* kindsLayout = new QHBoxLayout(kinds);
  kindsLayout->addWidget(jump_);
  kindsLayout->addWidget(prompt_);
  kindsLayout->addWidget(internet_);
  layout->addWidget(kinds);

  auto* fileRow = new QHBoxLayout;
  thisDocument_ = Named(new QCheckBox(Text("本文件内跳转"), this), "1229");
  chooseFile_ = Named(new QPushButton(Text("指定跳转文件(&B)"), this), "1225");
  chooseFile_->setAutoDefault(false);
  fileRow->addWidget(thisDocument_);
  fileRow->addWidget(chooseFile_);
  layout->addLayout(fileRow);
  targetLabel_ = Named(new QLabel(Text("跳转地址:"), this), "1226");
  targets_ = Named(new QListWidget(this), "1034");
  layout->addWidget(targetLabel_);
  layout->addWidget(targets_);
  textLabel_ = Named(new QLabel(this), "1223");
  text_ = Named(new QLineEdit(this), "1222");
  layout->addWidget(textLabel_);
  layout->addWidget(text_);

  auto* pathGroup = Named(new QGroupBox(Text("跳转文件记录方式"), this), "1254");
  fullPath_ = Named(new QRadioButton(Text("记录文件全路径"), pathGroup), "1255");
  nameOnly_ = Named(new QRadioButton(Text("只记录文件名"), pathGroup), "1256");
  auto* pathLayout = new QHBoxLayout(pathGroup);
  pathLayout->addWidget(fullPath_);
  pathLayout->addWidget(nameOnly_);
  pathGroup_ = pathGroup;
  layout->addWidget(pathGroup);

  auto* buttons = new QHBoxLayout;
  ok_ = Named(new QPushButton(Text("确定(&O)"), this), "1");
  auto* cancel = Named(new QPushButton(Text("取消(&C)"), this), "2");
  ok_->setDefault(true);
  buttons->addWidget(ok_);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);

  // The link as it stands.
  const int number = link_->m_linkNumber;
  // 0 is a prompt and 3 an Internet link; every other number, the -1 of a new link included, opens
  // as a jump.
  if (number == 0 || number == 3) {
    (number == 0 ? prompt_ : internet_)->setChecked(true);
    text_->setText(platform::FromGbk(link_->m_linkName));
    // Leaves jumpPath_ empty, so switching to the jump kind starts with this document's targets
    // already listed.
    thisDocument_->setChecked(true);
    FillTargets();
  } else {
    jump_->setChecked(true);
    // For a jump the name is the path of the target file. If that file cannot be opened the list
    // stays empty, and with no row to select OK stays disabled in jump mode.
    jumpPath_ = link_->m_linkName;
    thisDocument_->setChecked(jumpPath_.empty());
    FillTargets();
  }
  // The 0 of a prompt and the -1 of a new link skip the search and leave no row selected. The loop
  // runs on after a match, so among rows with the same number the last one wins.
  if (number > 0)
    for (int i = 0; i < targets_->count(); ++i)
      if (targets_->item(i)->data(Qt::UserRole).toInt() == number) targets_->setCurrentRow(i);
  (RecordFullPath() == 1 ? fullPath_ : nameOnly_)->setChecked(true);
  UpdateMode();

  for (QRadioButton* r : {jump_, prompt_, internet_})
    connect(r, &QRadioButton::clicked, this, [this] { UpdateMode(); });
  // currentRowChanged and textChanged also fire on changes made by code, so they are connected
  // only after the fields are filled; clicked fires for the user's clicks alone.
  connect(targets_, &QListWidget::currentRowChanged, this, [this] { UpdateOk(); });
  connect(targets_, &QListWidget::itemDoubleClicked, this, [this] {
    if (ok_->isEnabled()) accept();
  });
  connect(text_, &QLineEdit::textChanged, this, [this] { UpdateOk(); });
  // Ticking the box drops the other file and lists this document again. Clearing it only enables
  // the file button: jumpPath_ stays empty, and the list as it is, until a file is chosen.
  connect(thisDocument_, &QCheckBox::clicked, this, [this](bool checked) {
    if (checked && !jumpPath_.empty()) {
      jumpPath_.clear();
      FillTargets();
      targets_->setFocus();
    }
    UpdateOk();
  });
  connect(chooseFile_, &QPushButton::clicked, this, [this] {
    std::optional<std::string> path =
        document::CurrentShell().ChooseFileToOpen(platform::G("请输入欲跳转到文档:"), {}, jumpPath_);
    if (!path) return;
    SetJumpDocument(*path);
  });
  connect(fullPath_, &QRadioButton::clicked, this, [] { RecordFullPath() = 1; });
  connect(nameOnly_, &QRadioButton::clicked, this, [] { RecordFullPath() = 0; });
  connect(ok_, &QPushButton::clicked, this, &TextLinkDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TextLinkDialog::SetJumpDocument(const std::string& path) {
  // FillTargets() reads jumpPath_, so the new path must be set before the attempt. On failure the
  // list is still the old one, and restoring the old path keeps the two in agreement.
  const std::string old = jumpPath_;
  jumpPath_ = path;
  if (!FillTargets()) {
    jumpPath_ = old;
    return;
  }
  thisDocument_->setChecked(jumpPath_.empty());
  targets_->setFocus();
  UpdateOk();
}

bool TextLinkDialog::FillTargets() {
  // Owns the other document while its lines are read and frees it on return; the rows keep only
  // text and numbers, so nothing points into it afterwards.
  std::unique_ptr<document::CEFADDoc> loaded;
  const document::CEFADDoc* target = &doc_;
  if (!jumpPath_.empty()) {
    // Loading comes before the list is cleared, so a failure leaves the old rows in place.
    loaded = document::LoadDocumentForPreview(jumpPath_, 0, 0);
    if (!loaded) {
      platform::AfxMessageBox(platform::G("不能打开指定的文档!"), platform::MB_OK | platform::MB_ICONSTOP);
      return false;
    }
    target = loaded.get();
  }
  targets_->clear();
  auto add = [this](const QString& text, int number) {
    auto* item = new QListWidgetItem(text, targets_);
    item->setData(Qt::UserRole, number);
  };
  // Numbers 1 and 2 stand for the start and end of the file and are offered even when the document
  // has no targets of its own.
  add(Text("<文件首>"), 1);
  add(Text("<文件尾>"), 2);
  for (int l = 0; l < target->m_lines.GetSize(); ++l) {
    // -1 marks a line without a jump target.
    const int n = target->GetJumpTarget(l);
    if (n != -1) add(platform::FromGbk(TargetText(*target, l)), n);
  }
  return true;
}

// Jump controls and the text field exclude each other. Prompt and Internet links share that field,
// so text typed for one is kept when switching to the other.
void TextLinkDialog::UpdateMode() {
  const bool jump = jump_->isChecked();
  for (QWidget* w : std::initializer_list<QWidget*>{targets_, targetLabel_, thisDocument_, chooseFile_, pathGroup_})
    w->setVisible(jump);
  text_->setVisible(!jump);
  textLabel_->setVisible(!jump);
  textLabel_->setText(internet_->isChecked() ? Text("请输入Internet统一资源定位符或Email信箱地址：")
                                             : Text("请输入提示信息："));
  (jump ? static_cast<QWidget*>(targets_) : text_)->setFocus();
  UpdateOk();
}

void TextLinkDialog::UpdateOk() {
  const bool inThis = thisDocument_->isChecked();
  chooseFile_->setEnabled(!inThis);
  fullPath_->setEnabled(!inThis);
  nameOnly_->setEnabled(!inThis);
  // The list's current row is -1 when nothing is selected, as after a refill, so a jump needs a
  // chosen row and the other kinds a text that is not empty.
  ok_->setEnabled(jump_->isChecked() ? targets_->currentRow() >= 0 : !text_->text().isEmpty());
}

void TextLinkDialog::accept() {
  int number = 0;
  std::string name;
  if (jump_->isChecked()) {
    QListWidgetItem* item = targets_->currentItem();
    // Nothing to store: the dialog closes as cancelled and the record keeps its values.
    if (!item || targets_->currentRow() < 0) {
      reject();
      return;
    }
    number = item->data(Qt::UserRole).toInt();
    name = jumpPath_;
    if (RecordFullPath() == 0) {
      const std::size_t cut = name.find_last_of("\\/");
      if (cut != std::string::npos) name = name.substr(cut + 1);
    }
  } else {
    if (text_->text().isEmpty()) {
      reject();
      return;
    }
    // The same two numbers by which the constructor recognises these kinds.
    number = internet_->isChecked() ? 3 : 0;
    name = platform::ToGbk(text_->text());
  }
  // A bracket without its partner would end the link's code early (the rest
  // of the name spilling into the text) or never (a link that cannot be
  // removed): refused, the dialog stays open.
  if (!document::CEFADDoc::IsBalancedLinkName(name)) {
    platform::AfxMessageBox(platform::G("链接名或提示文本中的括号必须成对出现,请修改!"),
                            platform::MB_OK | platform::MB_ICONSTOP);
    return;
  }
  // Written only after every check has passed, so a refused or cancelled dialog leaves the
  // caller's record untouched.
  link_->m_linkNumber = number;
  link_->m_linkName = name;
  QDialog::accept();
}

}  // namespace dialogs
