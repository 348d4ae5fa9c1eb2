/*
 * Builds a three-page search window and turns its state into requests for a callback. Each button
 * handler picks a request kind and calls Send, which reads the controls, passes the request on
 * with a pointer to the dialog, and closes the window when a search or replace request is answered
 * with 0. Kind 0 goes out when the window is first shown, kind 1 when it is about to close.
 * Through the pointer the callback can refill lists, change texts and check boxes and move the
 * window while Send still waits for the answer.
 */
#include "dialogs/text/find_replace_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTabBar>
#include <QVBoxLayout>

#include "dialogs/controls/dialog_text.h"
#include "document/efad_doc.h"
#include "platform/cp936.h"
#include "platform/qt/qt_text.h"
#include "textcore/gbk_text.h"
#include "platform/qt/qt_window_util.h"

namespace dialogs {

namespace {

using text::Named;
using text::Text;

// With NoInsert, Enter in an editable box adds no item, so the lists change only through
// SetListItems.
QComboBox* MakeCombo(QWidget* parent, const char* id, bool editable) {
  auto* box = Named(new QComboBox(parent), id);
  box->setEditable(editable);
  box->setInsertPolicy(QComboBox::NoInsert);
  box->setMinimumContentsLength(30);
  return box;
}

}  // namespace

FindReplaceDialog::FindReplaceDialog(document::CEFADDoc&, editing::SearchCallback callback, int line, int column,
                                     QWidget* parent)
    : QDialog(parent), callback_(std::move(callback)) {
  // InstallFindReplaceDialog reads these two members back after the dialog has closed.
  this->line = line;
  this->column = column;
  setWindowTitle(Text("查询替换对话框"));
  auto* layout = new QVBoxLayout(this);

  tabs_ = Named(new QTabBar(this), "1146");
  tabs_->addTab(Text("字符串搜索与替换"));
  tabs_->addTab(Text("控制命令分类查找"));
  tabs_->addTab(Text("特殊项目查询"));
  layout->addWidget(tabs_);

  auto* fields = new QGridLayout;
  searchLabel_ = Named(new QLabel(Text("欲查询字符串:"), this), "1181");
  searchBox_ = MakeCombo(this, "1177", true);
  replacementLabel_ = Named(new QLabel(Text("替换成字符串:"), this), "1183");
  replacementBox_ = MakeCombo(this, "1178", true);
  groupLabel_ = Named(new QLabel(Text("欲查询命令码:"), this), "1187");
  groupBox_ = MakeCombo(this, "1190", false);
  itemLabel_ = Named(new QLabel(Text("欲查询项目:"), this), "1212");
  itemBox_ = MakeCombo(this, "1213", false);
  fields->addWidget(searchLabel_, 0, 0);
  fields->addWidget(searchBox_, 0, 1);
  fields->addWidget(replacementLabel_, 1, 0);
  fields->addWidget(replacementBox_, 1, 1);
  fields->addWidget(groupLabel_, 2, 0);
  fields->addWidget(groupBox_, 2, 1);
  fields->addWidget(itemLabel_, 3, 0);
  fields->addWidget(itemBox_, 3, 1);
  layout->addLayout(fields);

  auto* options = new QHBoxLayout;
  complementary_ = Named(new QCheckBox(Text("按互补方式查询"), this), "1105");
  complementary_->setToolTip(Text("忽略全半角、空格,可查单一控制命令,但不处理被控制码或断行隔开的词."));
  ignoreCase_ = Named(new QCheckBox(Text("忽略半角大小写"), this), "1106");
  wrap_ = Named(new QCheckBox(Text("允许文件尾回绕"), this), "1107");
  options->addWidget(complementary_);
  options->addWidget(ignoreCase_);
  options->addWidget(wrap_);
  layout->addLayout(options);

  // The radio buttons have the group box as their common parent, which makes them exclude each
  // other.
  auto* direction = new QGroupBox(Text("查询方向:"), this);
  up_ = Named(new QRadioButton(Text("向上"), direction), "1117");
  down_ = Named(new QRadioButton(Text("向下"), direction), "1118");
  auto* directionLayout = new QHBoxLayout(direction);
  directionLayout->addWidget(up_);
  directionLayout->addWidget(down_);
  layout->addWidget(direction);

  auto* buttons = new QHBoxLayout;
  find_ = Named(new QPushButton(Text("查找(&F)"), this), "1");
  replace_ = Named(new QPushButton(Text("替换(&R)"), this), "4");
  replaceAll_ = Named(new QPushButton(Text("替换所有(&A)"), this), "3");
  quickReplace_ = Named(new QPushButton(Text("快速替换(&K)"), this), "1211");
  auto* cancel = Named(new QPushButton(Text("取消(&C)"), this), "2");
  for (QPushButton* b : {find_, replace_, replaceAll_, quickReplace_, cancel}) {
    // Without this a focused button would take over Enter; now Enter stays with the find button,
    // the default set below.
    b->setAutoDefault(false);
    buttons->addWidget(b);
  }
  find_->setDefault(true);
  layout->addLayout(buttons);

  // The initial state is set before the signals are connected, so none of the handlers below runs
  // for it. ShowPage touches widgets of all three pages and must come after their creation.
  down_->setChecked(true);
  ignoreCase_->setChecked(true);
  ShowPage(0);

  connect(tabs_, &QTabBar::currentChanged, this, [this](int page) { ShowPage(page); });
  // The user can change the wrap box only while the direction is down. The signal comes for both
  // changes of the button, so going back to down enables the box again.
  connect(up_, &QRadioButton::toggled, this, [this](bool on) { wrap_->setEnabled(!on); });
  connect(find_, &QPushButton::clicked, this, [this] {
    const int page = Page();
    // The string page sends 3 with the complementary box checked and 2 without, the code page 4,
    // the special item page 8.
    Send(page == 0 ? (complementary_->isChecked() ? 3 : 2) : page == 1 ? 4 : 8);
  });
  connect(replace_, &QPushButton::clicked, this, [this] {
    if (Page() == 0) Send(5);
  });
  connect(replaceAll_, &QPushButton::clicked, this, [this] {
    if (Page() == 0) Send(6);
  });
  connect(quickReplace_, &QPushButton::clicked, this, [this] {
    if (Page() == 0) Send(7);
  });
  connect(cancel, &QPushButton::clicked, this, &FindReplaceDialog::reject);
}

int FindReplaceDialog::Page() const { return tabs_->currentIndex(); }

void FindReplaceDialog::ShowPage(int page) {
  // Once the signal is connected, a page change by program runs this method inside setCurrentIndex
  // and then finishes the outer call; both set the same state. A click on a tab arrives with the
  // index already equal and skips the call.
  if (tabs_->currentIndex() != page) tabs_->setCurrentIndex(page);  // comes back here
  const bool strings = page == 0;
  for (QWidget* w : std::initializer_list<QWidget*>{searchLabel_, searchBox_, replacementLabel_, replacementBox_,
                                                    complementary_, ignoreCase_})
    w->setVisible(strings);
  groupLabel_->setVisible(page == 1);
  groupBox_->setVisible(page == 1);
  itemLabel_->setVisible(page == 2);
  itemBox_->setVisible(page == 2);
  // Replacing exists for strings only; the button handlers check the page as well.
  for (QPushButton* b : {replace_, replaceAll_, quickReplace_}) b->setEnabled(strings);
  QWidget* focus = page == 0 ? static_cast<QWidget*>(searchBox_) : page == 1 ? groupBox_ : itemBox_;
  focus->setFocus();
}

void FindReplaceDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // A dialog can be shown more than once, but the opening request goes out only the first time.
  // The flag is set before Send, so a show event raised by the callback cannot send it again.
  if (opened_) return;
  opened_ = true;
  Send(0);
}

// Cancel, Esc and the window's close box all end here. The callback gets its closing request while
// the dialog and its controls still exist.
void FindReplaceDialog::reject() {
  Send(1);
  QDialog::reject();
}

// All fields are filled whatever the kind, so a request of kind 5 also carries the indexes of the
// two hidden lists, which are -1 when nothing is chosen there.
void FindReplaceDialog::Send(int kind) {
  editing::FindReplaceRequest request;
  request.kind = kind;
  request.dialog = this;
  request.searchText = platform::ToGbk(searchBox_->currentText());
  request.replacementText = platform::ToGbk(replacementBox_->currentText());
  request.codeGroup = groupBox_->currentIndex();
  request.specialItem = itemBox_->currentIndex();
  // A combo box without a choice has index -1; a code or item search then sends nothing and the
  // dialog stays open.
  if ((kind == 4 && request.codeGroup < 0) || (kind == 8 && request.specialItem < 0)) return;
  request.direction = up_->isChecked() ? -1 : 1;
  request.wrap = wrap_->isChecked() ? 1 : 0;
  request.complementary = complementary_->isChecked() ? 1 : 0;
  request.ignoreCase = ignoreCase_->isChecked() ? 1 : 0;
  if (!callback_) return;
  // The answers to kinds 0 and 1 are ignored. This also ends the recursion: the Send(1) below
  // returns here. It is needed because accept does not pass through reject, which sends the
  // closing request otherwise.
  if (callback_(request) != 0 || kind <= 1) return;
  Send(1);
  accept();
}

QComboBox* FindReplaceDialog::Combo(editing::SearchList list) const {
  switch (list) {
    case editing::SearchList::kSearchText: return searchBox_;
    case editing::SearchList::kReplacement: return replacementBox_;
    case editing::SearchList::kCodeGroups: return groupBox_;
    case editing::SearchList::kSpecialItems: return itemBox_;
  }
  // Reached only by a value outside the enumerators.
  return searchBox_;
}

std::vector<std::string> FindReplaceDialog::ListItems(editing::SearchList list) const {
  const QComboBox* box = Combo(list);
  std::vector<std::string> items;
  for (int i = 0; i < box->count(); ++i) items.push_back(platform::ToGbk(box->itemText(i)));
  return items;
}

void FindReplaceDialog::SetListItems(editing::SearchList list, const std::vector<std::string>& items) {
  QComboBox* box = Combo(list);
  // Clearing the box empties its edit line, and the first item added becomes current and puts its
  // own text there. What the user has typed is therefore kept and put back at the end.
  const QString text = box->currentText();
  box->clear();
  for (const std::string& item : items) box->addItem(platform::FromGbk(item));
  if (box->isEditable()) box->setEditText(text);
}

// An index of -1 leaves the box without a choice, and Send then refuses a search by that list.
void FindReplaceDialog::SelectItem(editing::SearchList list, int index) { Combo(list)->setCurrentIndex(index); }

void FindReplaceDialog::SetEditText(editing::SearchList list, std::string_view text, bool selected) {
  QComboBox* box = Combo(list);
  // The code and item boxes have no edit line, so a text for them is ignored.
  if (!box->isEditable()) return;
  box->setEditText(platform::FromGbk(text));
  if (selected && box->lineEdit()) box->lineEdit()->selectAll();
}

void FindReplaceDialog::SetCheck(editing::SearchCheck check, bool checked) {
  switch (check) {
    case editing::SearchCheck::kIgnoreCase: ignoreCase_->setChecked(checked); break;
    case editing::SearchCheck::kComplementary: complementary_->setChecked(checked); break;
    case editing::SearchCheck::kWrap: wrap_->setChecked(checked); break;
  }
}

void FindReplaceDialog::MoveOutOfRange(int top, int height) {
  const QRect frame = frameGeometry();
  QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
  // QRect's right and bottom lie inside the rectangle, while the edges passed here are one past
  // it: a frame with top 100 and height 200 has bottom 299 and is passed as 300. Only the new top
  // is used, so the window moves vertically and keeps its left edge.
  const textcore::ScreenRect moved =
      textcore::MoveWindowOutOfRange({frame.left(), frame.top(), frame.right() + 1, frame.bottom() + 1}, top, height,
                                     {area.left(), area.top(), area.right() + 1, area.bottom() + 1});
  if (moved.top != frame.top()) move(frame.left(), moved.top);
}

void InstallFindReplaceDialog() {
  editing::TheSearchWindows().runDialog = [](document::CEFADDoc& doc, const editing::SearchCallback& callback,
                                             int& line, int& column) {
    // The dialog keeps its own copy of the callback. The position is read back whether it closed
    // with OK or Cancel.
    FindReplaceDialog dialog(doc, callback, line, column, platform::DialogParent());
    dialog.exec();
    line = dialog.line;
    column = dialog.column;
  };
}

}  // namespace dialogs
