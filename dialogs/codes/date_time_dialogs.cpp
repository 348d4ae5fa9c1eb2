/*
 * Offers dates and times of day as lists of ready-written lines, and builds header, footer and
 * page-number codes from typed text. In the date and time dialogs an edit or a spinner step leads
 * to BuildList, which clamps the parts, formats every form and refills the list. Accepting copies
 * the selected line into the document's m_controlCodeChoice, and the openers read it back after
 * exec. Both constructors zero the length there first, so a zero afterwards means that nothing was
 * chosen. HeaderFooterTextDialog finds its controls by object name and stores a finished code in
 * the document.
 */
#include "dialogs/codes/date_time_dialogs.h"
#include "dialogs/controls/dialog_buttons.h"
#include "dialogs/controls/dialog_text.h"
#include "dialogs/controls/small_controls.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

#include "dialogs/codes/code_choice.h"
#include "dialogs/codes/up_down.h"
#include "document/efad_doc.h"
#include "platform/cp936.h"
#include "platform/qt/qt_text.h"
#include "textcore/dates.h"
#include "textcore/numbers.h"

namespace dialogs {

namespace {

using text::U;

// The clamp works on 64-bit values and only the bounded result is narrowed to int. Text outside
// the range counts as the nearer bound, so a month of "15" is read as 12; the edit itself is not
// changed.
int ReadClamped(const QLineEdit* edit, int low, int high) {
  return static_cast<int>(std::clamp<std::int64_t>(textcore::ParseIntWide(platform::ToGbk(edit->text())), low, high));
}

// A digit-only edit with its up-down control and unit label in a row.
QLineEdit* DigitEdit(QWidget* owner, QHBoxLayout* row, int editId, int spinId, const char* unit,
                     std::function<void(int)> step) {
  auto* edit = new QLineEdit(owner);
  edit->setObjectName(QString::number(editId));
  // The pattern accepts digits and an empty edit but sets no upper limit. The range is applied
  // when the text is read.
  edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
  edit->setMaximumWidth(60);
  row->addWidget(edit);
  // The control receives the callback and not the edit, so the arithmetic and the limits of a step
  // lie in the dialog's Step method.
  auto* spin = new UpDownControl(std::move(step), owner);
  spin->setObjectName(QString::number(spinId));
  row->addWidget(spin);
  row->addWidget(new QLabel(U(unit), owner));
  return edit;
}

// Rebuilds a list keeping its scroll position and caret item when the list
// keeps its length; otherwise the first item is selected.
void Refill(QListWidget* list, const std::vector<std::string>& lines) {
  // Scroll position, length and current row must be read before clear(), which discards them.
  const int top = list->verticalScrollBar()->value();
  const int count = list->count();
  const int caret = list->currentRow();
  list->clear();
  for (const std::string& l : lines) list->addItem(platform::FromGbk(l));
  if (list->count() == 0) return;
  // An equal count means the same forms for another value, so the row numbers still fit. A list
  // that was empty, as on the first fill, takes the other branch.
  if (list->count() == count) {
    list->verticalScrollBar()->setValue(top);
    if (caret >= 0) list->setCurrentRow(caret);
  } else {
    list->setCurrentRow(0);
  }
}

// Stores a line only if the current item is also selected. Otherwise the length stays at the zero
// set by the dialog's constructor, which ChosenText reports as no text. m_length counts GBK bytes,
// not characters.
void StoreChosenLine(document::CEFADDoc& doc, const QListWidget* list) {
  const QListWidgetItem* item = list->currentItem();
  if (!item || !item->isSelected()) return;
  const std::string text = platform::ToGbk(item->text());
  doc.m_controlCodeChoice.m_code = text;
  doc.m_controlCodeChoice.m_length = static_cast<std::uint32_t>(text.size());
}

std::tm Now() {
  const std::time_t t = std::time(nullptr);
  std::tm out{};
  // localtime_r fills the caller's own structure rather than the shared buffer of localtime.
  localtime_r(&t, &out);
  return out;
}

}  // namespace

// Returns a reference to one static object, so assigning to it changes the clock for both dialogs.
// It is asked again on each use, not just when a dialog opens.
ClockSource& TheDialogClock() {
  static ClockSource clock = &Now;
  return clock;
}

// ---------------------------------------------------------------------------
// DateDialog

DateDialog::DateDialog(document::CEFADDoc& doc, QWidget* parent) : QDialog(parent), doc_(doc) {
  // Must happen before the dialog can close: a cancelled dialog then leaves zero and not the
  // length of an earlier choice.
  doc_.m_controlCodeChoice.m_length = 0;
  setWindowTitle(U("日期对话框"));
  auto* layout = new QVBoxLayout(this);
  auto* row = new QHBoxLayout;
  // The first argument to Step is the part number that Step uses to find the edit and its limits.
  year_ = DigitEdit(this, row, 1037, 1036, "年", [this](int d) { Step(0, d); });
  month_ = DigitEdit(this, row, 1039, 1038, "月", [this](int d) { Step(1, d); });
  day_ = DigitEdit(this, row, 1049, 1048, "日", [this](int d) { Step(2, d); });
  layout->addLayout(row);
  list_ = new QListWidget(this);
  list_->setObjectName(QStringLiteral("1034"));
  list_->setMinimumSize(320, 240);
  layout->addWidget(list_);
  auto* daysRow = new QHBoxLayout;
  daysRow->addWidget(new QLabel(U("距离今日的天数"), this));
  days_ = new QLineEdit(this);
  days_->setObjectName(QStringLiteral("1040"));
  days_->setReadOnly(true);
  daysRow->addWidget(days_);
  layout->addLayout(daysRow);
  layout->addWidget(AddOkCancel(this, "插入(&I)", "取消(&C)").box);

  const std::tm now = TheDialogClock()();
  updating = 1;
  // tm_year counts from 1900 and tm_mon from 0, so 124 and 0 become year 2024 and month 1.
  year_->setText(QString::number(now.tm_year + 1900));
  month_->setText(QString::number(now.tm_mon + 1));
  day_->setText(QString::number(now.tm_mday));
  updating = 0;
  // Typing rebuilds without writing back, so the edits are not rewritten while the user is still
  // entering a number.
  for (QLineEdit* e : {year_, month_, day_}) connect(e, &QLineEdit::textChanged, this, [this] { BuildList(false); });
  connect(list_, &QListWidget::itemDoubleClicked, this, &DateDialog::accept);
  BuildList(false);
  list_->setFocus();
}

void DateDialog::BuildList(bool writeBack) {
  // Writing to the edits below emits textChanged, which leads back here. The flag turns that
  // nested call into a no-op.
  if (updating) return;
  updating = 1;
  const int year = ReadClamped(year_, 1, 3000);
  const int month = ReadClamped(month_, 1, 12);
  const int day = ReadClamped(day_, 0, 31);
  const std::int64_t n = textcore::DateToDayNumber(year, month, day);
  std::vector<std::string> lines;
  // No valid day number: the list is emptied, the day distance is cleared, and the edits keep what
  // was typed. OK then has no item to store.
  if (n <= 0) {
    days_->clear();
  } else {
    // A valid date gives 14 lines each time, which lets Refill keep the user's row from one date
    // to the next.
    for (int form = 0; form <= 13; ++form) lines.push_back(textcore::FormatDayNumber(n, form));
    if (writeBack) {
      int y = 0, m = 0, d = 0, weekday = 0;
      textcore::DayNumberToDate(n, y, m, d, weekday);
      year_->setText(QString::number(y));
      month_->setText(QString::number(m));
      day_->setText(QString::number(d));
    }
    // Today is read at every rebuild, so the distance stays right if midnight passes while the
    // dialog is open. It is negative for past dates: yesterday gives -1.
    const std::tm now = TheDialogClock()();
    const std::int64_t today = textcore::DateToDayNumber(now.tm_year + 1900, now.tm_mon + 1, now.tm_mday);
    if (today > 0) days_->setText(QString::number(n - today));
    else days_->clear();
  }
  Refill(list_, lines);
  updating = 0;
}

void DateDialog::Step(int part, int delta) {
  QLineEdit* edit = part == 0 ? year_ : part == 1 ? month_ : day_;
  const int low = part == 2 ? 0 : 1;
  const int high = part == 0 ? 3000 : part == 1 ? 12 : 31;
  // Reads with wide bounds, adds, then clamps to the part's own range. A step does not carry into
  // another part: month 12 plus 1 stays 12 and the year is unchanged.
  const int v = std::clamp(ReadClamped(edit, -1000000, 1000000) + delta, low, high);
  // Holds back the rebuild that textChanged would start, so that the one rebuild for this step is
  // the call below, which also writes the date back.
  updating = 1;
  edit->setText(QString::number(v));
  updating = 0;
  BuildList(true);
}

void DateDialog::accept() {
  // Must run before the base accept, which ends exec(); the opener reads the document right after
  // that.
  StoreChosenLine(doc_, list_);
  QDialog::accept();
}

// ---------------------------------------------------------------------------
// TimeDialog

TimeDialog::TimeDialog(document::CEFADDoc& doc, QWidget* parent) : QDialog(parent), doc_(doc) {
  doc_.m_controlCodeChoice.m_length = 0;
  setWindowTitle(U("时间对话框"));
  auto* layout = new QVBoxLayout(this);
  auto* row = new QHBoxLayout;
  hour_ = DigitEdit(this, row, 1055, 1054, "时", [this](int d) { Step(0, d); });
  minute_ = DigitEdit(this, row, 1057, 1056, "分", [this](int d) { Step(1, d); });
  second_ = DigitEdit(this, row, 1058, 1059, "秒", [this](int d) { Step(2, d); });
  layout->addLayout(row);
  list_ = new QListWidget(this);
  list_->setObjectName(QStringLiteral("1034"));
  list_->setMinimumSize(280, 200);
  layout->addWidget(list_);
  layout->addWidget(AddOkCancel(this, "插入(&I)", "取消(&C)").box);

  const std::tm now = TheDialogClock()();
  updating = 1;
  hour_->setText(QString::number(now.tm_hour));
  minute_->setText(QString::number(now.tm_min));
  second_->setText(QString::number(now.tm_sec));
  updating = 0;
  // BuildList takes no arguments, so the new text carried by the signal is dropped and all three
  // edits are read afresh.
  for (QLineEdit* e : {hour_, minute_, second_}) connect(e, &QLineEdit::textChanged, this, &TimeDialog::BuildList);
  connect(list_, &QListWidget::itemDoubleClicked, this, &TimeDialog::accept);
  BuildList();
  list_->setFocus();
}

void TimeDialog::BuildList() {
  if (updating) return;
  updating = 1;
  // Seconds since midnight, at most 86399 for 23:59:59. For example 14:30:05 gives 50400 + 1800 +
  // 5 = 52205.
  const std::int64_t seconds =
      ReadClamped(hour_, 0, 23) * 3600 + ReadClamped(minute_, 0, 59) * 60 + ReadClamped(second_, 0, 59);
  std::vector<std::string> lines;
  // The clamped parts give nine lines each time, so the list is never left empty and the chosen
  // form survives each change.
  for (int form = 0; form <= 8; ++form) lines.push_back(textcore::FormatDuration(seconds, form));
  Refill(list_, lines);
  updating = 0;
}

// Clamps like the date step, without carry: 59 seconds plus 1 stays 59. The updating flag is not
// set here, because the textChanged signal from setText is what rebuilds the list.
void TimeDialog::Step(int part, int delta) {
  QLineEdit* edit = part == 0 ? hour_ : part == 1 ? minute_ : second_;
  const int v = std::clamp(ReadClamped(edit, -1000000, 1000000) + delta, 0, part == 0 ? 23 : 59);
  edit->setText(QString::number(v));
}

void TimeDialog::accept() {
  StoreChosenLine(doc_, list_);
  QDialog::accept();
}

// ---------------------------------------------------------------------------
// HeaderFooterTextDialog

namespace {

// The longest header, footer or page-number text, in GBK bytes.
constexpr int kLongestPageText = 389;

}  // namespace

HeaderFooterTextDialog::HeaderFooterTextDialog(document::CEFADDoc& doc, QWidget* parent) : QDialog(parent), doc_(doc) {
  setWindowTitle(U("页眉页脚与页号文本设置对话框"));
  auto* layout = new QVBoxLayout(this);
  // The three selectors lie in different group boxes, and Qt makes radio buttons exclusive by
  // themselves only under one parent. This shared group lets just one of the three be checked.
  auto* selectors = new QButtonGroup(this);
  const auto radio = [&](QWidget* owner, QBoxLayout* into, const char* text, int id, QButtonGroup* group) {
    auto* b = new QRadioButton(U(text), owner);
    // The id becomes the object name, by which UpdateEnabling and accept find the control. Ids
    // must therefore be unique within this dialog.
    b->setObjectName(QString::number(id));
    into->addWidget(b);
    group->addButton(b);
    return b;
  };
  const auto edit = [&](QWidget* owner, QBoxLayout* into, int id) {
    auto* e = new QLineEdit(owner);
    e->setObjectName(QString::number(id));
    // The code holds a text shorter than 390 bytes; the edit takes no more,
    // counted in the bytes the text is stored in.
    LimitGbkBytes(e, kLongestPageText);
    into->addWidget(e);
    return e;
  };
  struct Box {
    const char* selector;
    int selectorId;
    const char* kinds[3];
    int kindIds[3];
    int editId;
  };
  // Each row holds the selector, up to three kinds and the edit of one box. The ids appear again
  // as literals in UpdateEnabling and accept, so a change here must be made there too.
  static constexpr Box kBoxes[] = {{"页眉", 1121, {"页眉", "左页眉", "右页眉"}, {1128, 1118, 1119}, 1129},
                                   {"页脚", 1120, {"页脚", "左页脚", "右页脚"}, {21, 1122, 1123}, 1038},
                                   {"页号文本", 1124, {"页号左文本", "页号右文本", nullptr}, {1126, 1127, 0}, 1039}};
  for (const Box& box : kBoxes) {
    auto* group = new QGroupBox(this);
    auto* groupLayout = new QVBoxLayout(group);
    radio(group, groupLayout, box.selector, box.selectorId, selectors);
    auto* kindsRow = new QHBoxLayout;
    // The kinds get a group of their own. They share a parent with the selector, and without
    // separate groups checking a kind would uncheck it.
    auto* kinds = new QButtonGroup(group);
    for (int i = 0; i < 3; ++i)
      if (box.kinds[i]) radio(group, kindsRow, box.kinds[i], box.kindIds[i], kinds);
    groupLayout->addLayout(kindsRow);
    edit(group, groupLayout, box.editId);
    layout->addWidget(group);
    // The clicked signal comes from the user only. The setChecked calls below do not emit it,
    // which is why the constructor calls UpdateEnabling itself.
    connect(group->findChild<QRadioButton*>(QString::number(box.selectorId)), &QRadioButton::clicked, this,
            &HeaderFooterTextDialog::UpdateEnabling);
  }
  layout->addWidget(new QLabel(U("注明: 如欲作详细的格式控制,请直接编辑插入后的命令串."), this));
  layout->addWidget(AddOkCancel(this).box);
  // Checks the header selector and the first kind of each box, so every box already has a kind
  // when its selector is chosen.
  for (int id : {1121, 1128, 21, 1126}) findChild<QRadioButton*>(QString::number(id))->setChecked(true);
  UpdateEnabling();
  findChild<QLineEdit*>(QStringLiteral("1129"))->setFocus();
}

// Enables the kinds and the edit of the selected box and disables those of the other two. The
// selectors stay enabled, so the user can always switch.
void HeaderFooterTextDialog::UpdateEnabling() {
  const auto checked = [this](int id) { return findChild<QRadioButton*>(QString::number(id))->isChecked(); };
  const auto enable = [this](std::initializer_list<int> ids, bool on) {
    for (int id : ids) findChild<QWidget*>(QString::number(id))->setEnabled(on);
  };
  enable({1128, 1118, 1119, 1129}, checked(1121));
  enable({21, 1122, 1123, 1038}, checked(1120));
  enable({1126, 1127, 1039}, checked(1124));
}

// Builds "^@", a mark for the box, a mark for the side and then the text. With the text "A", a
// left header gives "^@%<A", a plain footer "^@$A" and a right page number "^@>A".
void HeaderFooterTextDialog::accept() {
  const auto checked = [this](int id) { return findChild<QRadioButton*>(QString::number(id))->isChecked(); };
  const auto text = [this](int id) { return platform::ToGbk(findChild<QLineEdit*>(QString::number(id))->text()); };
  std::string code = "^@";
  std::string body;
  if (checked(1121)) {
    code += "%";
    if (checked(1118)) code += "<";
    else if (checked(1119)) code += ">";
    body = text(1129);
  } else if (checked(1120)) {
    code += "$";
    if (checked(1122)) code += "<";
    else if (checked(1123)) code += ">";
    body = text(1038);
  } else if (checked(1124)) {
    // Page-number text has no plain form, so whatever is not the left kind is written as right.
    code += checked(1126) ? "<" : ">";
    body = text(1039);
  } else {
    reject();
    return;
  }
  // Counts the typed text alone, without the prefix: 389 bytes pass and 390 end the dialog as
  // cancelled, with nothing stored.
  if (body.size() > static_cast<std::size_t>(kLongestPageText)) {
    reject();
    return;
  }
  StoreTextCode(doc_, code + body, document::ControlCodeChoice::kPageCommand);
  QDialog::accept();
}

// ---------------------------------------------------------------------------
// Openers

namespace {

// Gives no text unless the dialog was accepted with a positive length. The length is compared as a
// signed number, so values with the top bit set also count as none. Only the first m_length bytes
// are returned, even if m_code is longer.
std::optional<std::string> ChosenText(document::CEFADDoc& doc, int result) {
  const document::ControlCodeChoice& choice = doc.m_controlCodeChoice;
  if (result != QDialog::Accepted || static_cast<std::int32_t>(choice.m_length) <= 0) return std::nullopt;
  return choice.m_code.substr(0, choice.m_length);
}

}  // namespace

std::optional<std::string> AskDateText(document::CEFADDoc& doc, QWidget* parent) {
  DateDialog dialog(doc, parent);
  const int result = dialog.exec();
  // The text comes from the document and not from the dialog, which only has to have finished by
  // now.
  return ChosenText(doc, result);
}

std::optional<std::string> AskTimeText(document::CEFADDoc& doc, QWidget* parent) {
  TimeDialog dialog(doc, parent);
  const int result = dialog.exec();
  return ChosenText(doc, result);
}

}  // namespace dialogs
