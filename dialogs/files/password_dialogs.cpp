/*
 * Asks for the password of a coded file, and separately lets the user choose a password for coding
 * one. The check dialog tries the personal table while it is being constructed, then takes typed
 * entries or a choice from the table window; each way ends in Accept(), which stores the password
 * next to the key_ handed to the checks. RunPasswordCheckDialog turns that state into an optional,
 * and InstallPasswordCheckDialog registers it with the document code. The setting dialog switches
 * between two typed fields and a list of table purposes. Both dialogs read the shared
 * thePasswordTable, which may have changed whenever the table window has run.
 */
#include "dialogs/files/password_dialogs.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>

#include "dialogs/files/password_table_dialog.h"
#include "document/files/coded_header.h"
#include "document/files/passwords.h"
#include "dialogs/controls/dialog_text.h"
#include "platform/cp936.h"
#include "platform/files.h"
#include "platform/prompter.h"
#include "platform/random.h"
#include "platform/qt/qt_text.h"
#include "textcore/gbk_text.h"

namespace dialogs {

namespace {

using platform::G;

// Counted in GBK bytes by FieldText, but in characters where it is the length limit of an input
// field.
constexpr int kMaxPassword = 32;
constexpr int kRetries = 4;  // wrong entries before the last one

using text::Named;
using text::Q;

// Changes only the bytes a to z, whatever the locale: "ab1" becomes "AB1".
std::string Upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

// The text of a password field as GBK, at most 32 bytes.
std::string FieldText(const QLineEdit* edit) {
  std::string text = platform::ToGbk(edit->text());
  // The field limits characters, not bytes, so the GBK text can be longer: 20 Chinese characters
  // make 40 bytes, of which the last 8 are cut. They are wiped first because resize alone would
  // leave them in the buffer.
  if (text.size() > static_cast<std::size_t>(kMaxPassword)) {
    platform::SecureWipe(text.data() + kMaxPassword, text.size() - kMaxPassword);
    text.resize(kMaxPassword);
  }
  return text;
}

// Empties a field so that its text does not stay in the window.
void WipeField(QLineEdit* edit) {
  QString text = edit->text();
  text.fill(QChar(0));
  edit->setText(text);
  edit->clear();
}

QPushButton* Button(QWidget* parent, int id, const char* text) { return Named(new QPushButton(Q(text), parent), id); }

}  // namespace

// ---------------------------------------------------------------------------
// Password check

PasswordCheckDialog::PasswordCheckDialog(int kind, std::string_view fileName, std::span<const std::uint8_t> header,
                                         std::optional<std::string_view> prompt, bool tryTable, QWidget* parent)
    : QDialog(parent), kind_(kind), header_(header.begin(), header.end()) {
  setWindowTitle(Q("密码校验对话框"));
  if (tryTable) {
    // The result has three cases: 1 or more is the table index of the password that fits, 0 means
    // the file needs none, and a negative value leaves the question to the user. The window is
    // still built when a password was found, because the destructor uses edit_ in every case.
    const int index = document::FindTablePassword(header_, kind_, key_, &tried_);
    if (index >= 1) Accept(document::thePasswordTable.At(index));
    else if (index == 0) Accept(std::string(document::kNoPassword));
  }

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Named(new QLabel(prompt ? platform::FromGbk(*prompt) : Q("请输入下列文件的密码:"), this), kPrompt));
  auto* name = Named(new QLabel(platform::FromGbk(fileName), this), kFileName);
  name->setWordWrap(true);
  layout->addWidget(name);
  edit_ = Named(new QLineEdit(this), kEdit);
  edit_->setEchoMode(QLineEdit::Password);
  edit_->setMaxLength(kMaxPassword);
  layout->addWidget(edit_);
  auto* buttons = new QHBoxLayout;
  auto* table = Button(this, kTable, "个人密码表");
  auto* ok = Button(this, 1, "确 定 (&O)");
  auto* cancel = Button(this, 2, "取 消 (&C)");
  ok->setDefault(true);
  buttons->addWidget(table);
  buttons->addStretch(1);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  table->setVisible(tryTable);
  connect(table, &QPushButton::clicked, this, &PasswordCheckDialog::OpenTable);
  connect(ok, &QPushButton::clicked, this, &PasswordCheckDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &PasswordCheckDialog::reject);
  edit_->setFocus();
}

// Password() and Key() return references into the dialog, so a caller has to copy both before it
// is destroyed. tried_ is cleared here too, since it holds password texts gathered by the table
// search, the typed checks and the table window.
PasswordCheckDialog::~PasswordCheckDialog() {
  WipeField(edit_);
  for (std::string& t : tried_) document::WipeString(t);
  document::WipeString(password_);
  platform::SecureWipe(key_.data(), key_.size());
}

// Only records the result and does not close the dialog, so the constructor can call it before
// there is a modal loop to end. Callers that are already running follow it with QDialog::accept().
void PasswordCheckDialog::Accept(std::string password) {
  document::WipeString(password_);
  password_ = Upper(std::move(password));
  accepted_ = true;
}

void PasswordCheckDialog::accept() {
  std::string text = FieldText(edit_);
  text.erase(0, static_cast<std::size_t>(textcore::TrimBlanks(text)));  // blanks at both ends go
  std::string upper = Upper(text);
  document::WipeString(text);
  // An empty entry is not checked at all, but still counts as a wrong one below.
  if (!upper.empty() && document::CheckPassword(header_, upper, kind_, key_, &tried_)) {
    Accept(std::move(upper));
    WipeField(edit_);
    QDialog::accept();
    return;
  }
  document::WipeString(upper);
  // With kRetries at 4, the entries that find wrong_ at 0, 1, 2 and 3 get another try; the fifth
  // finds it at 4 and closes the dialog.
  if (wrong_ < kRetries) {
    platform::AfxMessageBox(G("密码输入错,请重新输入!"), platform::MB_OK | platform::MB_ICONEXCLAMATION);
    WipeField(edit_);
    edit_->setFocus();
    ++wrong_;
    return;
  }
  ++wrong_;
  platform::AfxMessageBox(G("密码不正确,您不能如愿进行!"), platform::MB_OK | platform::MB_ICONSTOP);
  WipeField(edit_);
  QDialog::accept();  // closes with OK, nothing accepted
}

// The table window works directly on this dialog's key_ and tried_, so a password chosen there
// leaves its key here without a second check.
void PasswordCheckDialog::OpenTable() {
  PasswordTableDialog table(header_, kind_, &key_, &tried_, this);
  // The table window may have finished inside its constructor, and exec would then show a window
  // that has nothing left to ask.
  if (!table.session().closed) table.exec();
  const int index = table.Result();
  if (index < 0) return;
  Accept(index == 0 ? std::string(document::kNoPassword) : document::thePasswordTable.At(index));
  // The base version is called on purpose: this class's accept() would check the typing field and
  // count a wrong entry.
  QDialog::accept();
}

std::optional<std::string> RunPasswordCheckDialog(std::span<const std::uint8_t> header, int kind,
                                                  std::string_view fileName, std::string_view prompt, bool tryTable,
                                                  std::span<std::uint8_t, 16> key, QWidget* parent,
                                                  const RunPasswordCheck& run) {
  // An empty prompt becomes nullopt, which makes the dialog show its standard request text.
  PasswordCheckDialog dialog(kind, fileName, header,
                             prompt.empty() ? std::nullopt : std::optional<std::string_view>(prompt), tryTable, parent);
  // A dialog accepted during construction is not run at all, so a custom run function is not
  // called for it either.
  if (!dialog.Accepted() && (run ? run(dialog) : dialog.exec()) != QDialog::Accepted) return std::nullopt;
  // The OK result alone proves nothing, because the dialog also closes with OK after the last
  // wrong entry. The caller's key is written only past this test and stays untouched on failure.
  if (!dialog.Accepted()) return std::nullopt;
  std::copy(dialog.Key().begin(), dialog.Key().end(), key.begin());
  return dialog.Password();
}

// The parent is kept as a plain pointer inside the installed callback, so it must outlive every
// later password request.
void InstallPasswordCheckDialog(QWidget* parent, RunPasswordCheck run) {
  document::SetFilePasswordDialog([parent, run = std::move(run)](std::span<const std::uint8_t> header, int kind,
                                                                 std::string_view fileName, std::string_view prompt,
                                                                 bool tryTable, std::span<std::uint8_t, 16> key) {
    return RunPasswordCheckDialog(header, kind, fileName, prompt, tryTable, key, parent, run);
  });
}

// ---------------------------------------------------------------------------
// Password setting

SetPasswordDialog::SetPasswordDialog(QWidget* parent) : QDialog(parent) {
  setWindowTitle(Q("密码设置/修改对话框"));
  auto* layout = new QVBoxLayout(this);
  manual_ = Named(new QRadioButton(Q("使用下面手工输入的密码"), this), kManualRadio);
  layout->addWidget(manual_);
  auto* grid = new QGridLayout;
  firstLabel_ = Named(new QLabel(Q("请输入密码:"), this), kPasswordLabel);
  secondLabel_ = Named(new QLabel(Q("请确认密码:"), this), kConfirmLabel);
  first_ = Named(new QLineEdit(this), kPassword);
  second_ = Named(new QLineEdit(this), kConfirm);
  for (QLineEdit* e : {first_, second_}) {
    e->setEchoMode(QLineEdit::Password);
    e->setMaxLength(kMaxPassword);
  }
  grid->addWidget(firstLabel_, 0, 0);
  grid->addWidget(first_, 0, 1);
  grid->addWidget(secondLabel_, 1, 0);
  grid->addWidget(second_, 1, 1);
  layout->addLayout(grid);
  table_ = Named(new QRadioButton(Q("使用个人密码表中的密码"), this), kTableRadio);
  layout->addWidget(table_);
  tableLabel_ = Named(new QLabel(Q("(请根据用途从下面选择密码)"), this), kTableLabel);
  layout->addWidget(tableLabel_);
  list_ = Named(new QComboBox(this), kTableList);
  layout->addWidget(list_);
  auto* note = Named(new QLabel(Q("如果只压缩不加密,请选手工输入,并保持域空白(不要密码)"), this), kNote);
  note->setWordWrap(true);
  layout->addWidget(note);
  auto* buttons = new QHBoxLayout;
  auto* manage = Button(this, kManage, "管理密码表");
  auto* ok = Button(this, 1, "确 定 密 码");
  auto* cancel = Button(this, 2, "放弃密码");
  ok->setDefault(true);
  buttons->addWidget(manage);
  buttons->addStretch(1);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);

  // The first entry is checked as soon as the focus reaches the second field, before the user
  // repeats a password that cannot be used.
  second_->installEventFilter(this);
  connect(manual_, &QRadioButton::clicked, this, &SetPasswordDialog::ChooseManual);
  connect(table_, &QRadioButton::clicked, this, &SetPasswordDialog::ChooseTable);
  connect(manage, &QPushButton::clicked, this, &SetPasswordDialog::ManageTable);
  connect(ok, &QPushButton::clicked, this, &SetPasswordDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &SetPasswordDialog::reject);
  // Must come last: it fills the list and sets the starting mode, which touches nearly all the
  // controls created above.
  RefreshTable();
}

SetPasswordDialog::~SetPasswordDialog() {
  // The filter goes first so that a focus change during teardown cannot start another check of the
  // first field.
  second_->removeEventFilter(this);
  WipeField(first_);
  WipeField(second_);
  document::WipeString(password_);
}

bool SetPasswordDialog::TableMode() const { return table_->isChecked(); }

// The two radio buttons exclude each other, and Qt ignores unchecking the one that is checked.
// Setting both works in either direction, because checking one unchecks the other. setChecked does
// not emit clicked, so this does not lead back into ChooseManual or ChooseTable.
void SetPasswordDialog::SetMode(bool table) {
  table_->setChecked(table);
  manual_->setChecked(!table);
  list_->setEnabled(table);
  tableLabel_->setEnabled(table);
  for (QWidget* w : {static_cast<QWidget*>(firstLabel_), static_cast<QWidget*>(secondLabel_),
                     static_cast<QWidget*>(first_), static_cast<QWidget*>(second_)})
    w->setEnabled(!table);
  // Stays usable with an empty table, since clicking it is a way to open the table management.
  table_->setEnabled(true);
  if (table) list_->setFocus();
  else first_->setFocus();
}

void SetPasswordDialog::RefreshTable() {
  const document::PasswordTable& table = document::thePasswordTable;
  const bool has = table.LastIndex() >= 2;
  list_->clear();
  itemEntries_.clear();
  if (has) {
    int selected = -1;
    for (int j = 3; j <= table.LastIndex(); j += 2) {
      const std::string& entry = table.At(j);
      // An entry without a purpose has no line; the others keep theirs.
      if (entry.size() <= 1) continue;
      if (selected < 0 && (static_cast<std::uint8_t>(entry[0]) & document::PasswordTable::kDefault))
        selected = static_cast<int>(itemEntries_.size());
      list_->addItem(platform::FromGbk(std::string_view(entry).substr(1)));
      itemEntries_.push_back(j);
    }
    if (list_->count() > 0) list_->setCurrentIndex(selected >= 0 ? selected : 0);
  }
  SetMode(has);
}

void SetPasswordDialog::ChooseManual() { SetMode(false); }

// The click has already checked the table button, so if the table is still empty after the
// management window, the mode has to be set back to manual.
void SetPasswordDialog::ChooseTable() {
  if (document::thePasswordTable.LastIndex() < 2) {
    ManageTable();
    if (document::thePasswordTable.LastIndex() < 2) {
      SetMode(false);
      return;
    }
  }
  SetMode(true);
}

// The inner block ends the table dialog before the list is rebuilt. RefreshTable then also picks
// the mode again from whether the table has passwords, whatever mode was set before.
void SetPasswordDialog::ManageTable() {
  {
    PasswordTableDialog dialog({}, 8, nullptr, nullptr, this);
    if (!dialog.session().closed) dialog.exec();
  }
  RefreshTable();
}

// The guard covers the validation and the focus move: a FocusIn on the second field arriving
// meanwhile, for example when a message box closes, must not start a nested check.
void SetPasswordDialog::CheckFirstEntry() {
  if (focusGuard_) return;
  focusGuard_ = true;
  std::string text = FieldText(first_);
  if (!document::ValidatePassword(text, 0, kMaxPassword)) {
    WipeField(first_);
    WipeField(second_);
    first_->setFocus();
  }
  document::WipeString(text);
  focusGuard_ = false;
}

bool SetPasswordDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == second_ && event->type() == QEvent::FocusIn && !focusGuard_) CheckFirstEntry();
  // The event is passed on in any case, so the second field still handles its own focus change.
  return QDialog::eventFilter(watched, event);
}

void SetPasswordDialog::accept() {
  if (!TableMode()) {
    std::string first = FieldText(first_);
    std::string second = FieldText(second_);
    // Keeps the event filter from checking the same entry again if the focus moves during
    // validation.
    focusGuard_ = true;
    const bool valid = document::ValidatePassword(first, 0, kMaxPassword);
    focusGuard_ = false;
    if (!valid) {
      document::WipeString(first);
      document::WipeString(second);
      return;
    }
    // Case is ignored and the first entry is stored as typed: "Abc1" and "ABC1" match, and
    // password_ becomes "Abc1".
    if (!platform::EqualsNoCase(first, second)) {
      document::WipeString(first);
      document::WipeString(second);
      platform::AfxMessageBox(G("密码复核错！"), platform::MB_OK | platform::MB_ICONSTOP);
      return;
    }
    document::WipeString(second);
    document::WipeString(password_);
    password_ = std::move(first);
    purpose_.clear();
    WipeField(first_);
    WipeField(second_);
    QDialog::accept();
    return;
  }
  const document::PasswordTable& table = document::thePasswordTable;
  // The table may have been emptied since the mode was chosen; the dialog then stays open for
  // typing.
  if (table.LastIndex() < 2) {
    SetMode(false);
    return;
  }
  const int item = list_->currentIndex();
  // Nothing is selected when no entry has a purpose, since such entries get no line; OK then does
  // nothing.
  if (item < 0 || item >= static_cast<int>(itemEntries_.size())) return;
  const int entry = itemEntries_[static_cast<std::size_t>(item)];
  document::SetDefaultTablePassword(entry);
  // Skips the flags byte in front of the purpose. The password itself is the element just before,
  // so entry 7 takes its password from 6.
  purpose_ = table.At(entry).substr(1);
  document::WipeString(password_);
  password_ = table.At(entry - 1);
  QDialog::accept();
}

}  // namespace dialogs
