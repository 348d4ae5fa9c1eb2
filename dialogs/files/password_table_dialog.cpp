/*
 * Shows the personal password table and passes the user's actions to a PasswordTableSession, which
 * holds the state and decides when the dialog is finished. Buttons go through RunCommand, which
 * calls the session and then either closes the window or redraws it with Refresh. In unlock mode
 * the session starts in the constructor and may already be closed when that returns, so callers
 * test session().closed before exec; otherwise it starts after the dialog is first shown. The
 * outcome is read with Result(), as the dialog code only tells accepted from rejected.
 */
#include "dialogs/files/password_table_dialog.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "dialogs/controls/dialog_text.h"
#include "platform/cp936.h"
#include "platform/qt/qt_text.h"

namespace dialogs {

namespace {

using text::Q;

// The Windows-style filter "text|*.PWD||" as a Qt filter.
QString QtFilter() { return Q("个人密码表文件 (*.PWD *.pwd)"); }

}  // namespace

PasswordTableDialog::PasswordTableDialog(std::span<const std::uint8_t> header, int kind,
                                         std::array<std::uint8_t, 16>* key, std::vector<std::string>* tried,
                                         QWidget* parent)
    : QDialog(parent), session_(header, kind, key, tried) {
  setWindowTitle(Q("警告: 为了安全起见,即便你暂时离开电脑,也请你注销此密码表!!!"));
  // Both file choosers have to be set before Start(), which may ask for a file. They return
  // nullopt when the user cancels.
  session_.chooseFileToOpen = [this](std::string_view name) -> std::optional<std::string> {
    const QString chosen = QFileDialog::getOpenFileName(this, Q("从文件读入"), platform::FromGbk(name), QtFilter());
    if (chosen.isEmpty()) return std::nullopt;
    return platform::ToGbk(chosen);
  };
  session_.chooseFileToSave = [this](std::string_view name) -> std::optional<std::string> {
    QString chosen = QFileDialog::getSaveFileName(this, Q("保存密码表"), platform::FromGbk(name), QtFilter());
    if (chosen.isEmpty()) return std::nullopt;
    if (!chosen.contains(QLatin1Char('.'))) chosen += QStringLiteral(".PWD");
    return platform::ToGbk(chosen);
  };

  auto* layout = new QVBoxLayout(this);
  list_ = new QTreeWidget(this);
  list_->setObjectName(QStringLiteral("c%1").arg(kList));
  list_->setColumnCount(3);
  list_->setHeaderLabels({Q("密码"), Q("密码用途"), Q("使用状态")});
  list_->setRootIsDecorated(false);
  layout->addWidget(list_, 1);
  auto* grid = new QGridLayout;
  layout->addLayout(grid);
  const std::pair<int, const char*> commands[] = {
      {kLoad, "从文件读入(&R)"},  {kSuper, "设置超级密码"},  {kAdd, "追加密码(&A)"},          {kShow, "查看密码(&V)"},
      {kDefault, "置为默认密码"}, {kSave, "保存密码表(&S)"}, {kUnregister, "注销密码表(&C)"},
  };
  int at = 0;
  // Four buttons to a row: the fifth command has at = 4 and lands in row 1, column 0. The seven
  // commands fill rows 0 and 1, leaving row 2 for the two buttons below.
  for (const auto& [id, text] : commands) grid->addWidget(AddButton(id, text), at / 4, at % 4), ++at;
  ok_ = new QPushButton(Q("加密当前文件"), this);
  ok_->setObjectName(QStringLiteral("c1"));
  auto* cancel = new QPushButton(Q("返回(&R)"), this);
  cancel->setObjectName(QStringLiteral("c2"));
  grid->addWidget(ok_, 2, 0);
  grid->addWidget(cancel, 2, 1);
  connect(ok_, &QPushButton::clicked, this, [this] { RunCommand(1); });
  connect(cancel, &QPushButton::clicked, this, [this] { RunCommand(2); });
  connect(list_, &QTreeWidget::itemDoubleClicked, this, [this] {
    session_.ToggleOpening(SelectedRow());
    Refresh();
  });
  // A session that finishes here can only leave its closed flag set: there is no modal loop to end
  // yet, and a later exec would open the window regardless.
  if (session_.UnlockMode()) {
    ok_->hide();
    // Unlocking needs the table at once: it may open the file by itself.
    session_.Start();
  }
  Refresh();
  resize(640, 400);
}

// The id in the object name is more than a label: Refresh reads it back from there to decide the
// button's state and text.
QPushButton* PasswordTableDialog::AddButton(int id, const char* utf8Text) {
  auto* button = new QPushButton(Q(utf8Text), this);
  button->setObjectName(QStringLiteral("c%1").arg(id));
  connect(button, &QPushButton::clicked, this, [this, id] { RunCommand(id); });
  buttons_.push_back(button);
  return button;
}

// Gives -1 without a current line, and RunCommand passes that on to the session unchanged.
int PasswordTableDialog::SelectedRow() const {
  QTreeWidgetItem* item = list_->currentItem();
  return item ? list_->indexOfTopLevelItem(item) : -1;
}

void PasswordTableDialog::RunCommand(int id) {
  // Taken before the command runs, because Refresh deletes all list items and the selection with
  // them.
  const int row = SelectedRow();
  switch (id) {
    case kLoad: session_.Load(); break;
    case kSuper: session_.SetSuperPassword(); break;
    case kAdd: session_.AddPassword(); break;
    case kShow: session_.ShowOrMask(row); break;
    case kDefault: session_.MakeDefault(row); break;
    case kSave: session_.Save(); break;
    case kUnregister: session_.Unregister(); break;
    case 1: session_.Ok(row); break;
    case 2: session_.Cancel(); break;
    default: return;
  }
  if (session_.closed) {
    // A result of 0 counts as accepted too; it is the value for a file that needs no password.
    done(session_.result >= 0 ? QDialog::Accepted : QDialog::Rejected);
    return;
  }
  Refresh();
  // Restores the selection by position, if the list still has that many lines.
  if (row >= 0 && row < list_->topLevelItemCount()) list_->setCurrentItem(list_->topLevelItem(row));
}

void PasswordTableDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // A window can be shown more than once, but the session must start only once; in unlock mode the
  // constructor has already done it.
  if (started_ || session_.UnlockMode()) return;
  started_ = true;
  // Managing an empty table: the table file is asked for once the dialog
  // is on the screen, so the chooser comes up over the dialog it serves.
  QTimer::singleShot(0, this, [this] {
    session_.Start();
    Refresh();
  });
}

// Reached by Esc or the window's close button, which bypass RunCommand. The session is cancelled
// here so that it is closed as well, but not a second time if it has already ended.
void PasswordTableDialog::reject() {
  if (!session_.closed) session_.Cancel();
  QDialog::reject();
}

// Lines must keep the order of Rows(), because their position is the row number handed back to the
// session.
void PasswordTableDialog::Refresh() {
  list_->clear();
  for (const document::PasswordTableSession::Row& row : session_.Rows()) {
    auto* item = new QTreeWidgetItem(list_);
    item->setText(0, platform::FromGbk(row.password));
    item->setText(1, platform::FromGbk(row.purpose));
    item->setText(2, platform::FromGbk(row.state));
  }
  const int w = list_->viewport()->width() - list_->viewport()->width() / 16;
  list_->setColumnWidth(0, 2 * w / 5);
  list_->setColumnWidth(1, 2 * w / 5);
  list_->setColumnWidth(2, 3 * w / 5);
  const bool hasPasswords = document::thePasswordTable.HasPasswords();
  for (QPushButton* b : buttons_) {
    const int id = b->objectName().mid(1).toInt();
    if (id == kShow || id == kDefault || id == kSave || id == kUnregister) b->setEnabled(hasPasswords);
    if (id == kShow) b->setText(session_.shownRow >= 0 ? Q("屏蔽密码(&M)") : Q("查看密码(&V)"));
    if (id == kSuper) {
      // Element 0 of the table is the super password, empty when none is set. The size test keeps
      // At(0) from being asked of an empty table.
      const bool hasSuper = document::thePasswordTable.Size() > 0 && !document::thePasswordTable.At(0).empty();
      b->setText(hasSuper ? Q("更改超级密码") : Q("设置超级密码"));
    }
  }
  // ok_ is not in buttons_, so the loop above does not reach it.
  ok_->setEnabled(hasPasswords);
}

// Each request gets its own dialog, with no file header or key to work on. The parent is kept as a
// plain pointer and must outlive the installed callback.
void InstallPasswordTableDialog(QWidget* parent) {
  document::SetPasswordTableDialog([parent](int kind) {
    PasswordTableDialog dialog({}, kind, nullptr, nullptr, parent);
    if (dialog.session().closed) return dialog.Result();
    dialog.exec();
    return dialog.Result();
  });
}

}  // namespace dialogs
