/*
 * Collects the layout of a new table: rows, lines between rules and up to 30 column widths, or a
 * separator when the table is built from clipboard text. The widths array holds the real column
 * data, while the column and width fields are a window onto one entry and the count field follows
 * the number of nonzero entries. ShowWidth copies an entry to the field and StoreWidth copies it
 * back, so the width must be stored before the column number changes. accept checks everything and
 * publishes the results in the members.
 */
#include "dialogs/tables/table_create_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>

#include "platform/cp936.h"
#include "platform/prompter.h"
#include "dialogs/controls/dialog_buttons.h"
#include "dialogs/controls/dialog_text.h"
#include "platform/qt/qt_text.h"
#include "textcore/line_store.h"
#include "textcore/numbers.h"

namespace dialogs {

namespace {

using text::Text;

// Parses in 64 bits and clamps to a billion either way, so the callers can add a spin step without
// overflowing int.
int Read(const QLineEdit* field) {
  return static_cast<int>(
      std::clamp<std::int64_t>(textcore::ParseIntWide(platform::ToGbk(field->text())), -1000000000, 1000000000));
}

// Writes a value (0 an empty field) only when the text changes, then
// selects it all.
void Write(QLineEdit* field, int value) {
  const QString text = value == 0 ? QString() : QString::number(value);
  if (field->text() != text) field->setText(text);
  field->selectAll();
}

// The separators of clipboard data, as the list shows them.
constexpr const char* kSeparatorItems[] = {"Tab  制表符", "|    竖线",      ";    分号",   ",    逗号",
                                           ":    冒号",   "\\\\    反斜杠", "/    斜杠",   "`    点号",
                                           "'    单引号", "\"    双引号",   "~    波纹号", "-    减号",
                                           "_    下划线", "+    加号",      "=    等号",   "Space 空格"};

// A spin control: up adds 1, down subtracts 1.
QWidget* Spin(QWidget* owner, int id, std::function<void(int)> step) {
  auto* box = new QWidget(owner);
  box->setObjectName(QString::number(id));
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  for (int delta : {1, -1}) {
    auto* b = new QToolButton(box);
    b->setArrowType(delta > 0 ? Qt::UpArrow : Qt::DownArrow);
    b->setObjectName(delta > 0 ? QStringLiteral("up") : QStringLiteral("down"));
    b->setFixedSize(16, 10);
    // Each button keeps its own copy of step and its own delta, since the loop variable ends with
    // the pass.
    QObject::connect(b, &QToolButton::clicked, box, [step, delta] { step(delta); });
    layout->addWidget(b);
  }
  return box;
}

}  // namespace

// Works on the first character of the list text alone: "Tab" and "Space" are recognised by their
// letter, and the other items begin with the separator itself. An empty text counts as tab.
char SeparatorOfItem(const QString& item) {
  if (item.isEmpty()) return '\t';
  const char c = item.at(0).toLatin1();
  if (c == 'T') return '\t';
  if (c == 'S') return ' ';
  return c;
}

TableCreateDialog::TableCreateDialog(bool clipboardHasText, bool ownBlock, QWidget* parent) : QDialog(parent) {
  setWindowTitle(Text("表格创建对话框"));
  auto* layout = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  const auto field = [&](int id, const char* label, int row, std::function<void(int)> step, int spinId) {
    auto* edit = new QLineEdit(this);
    edit->setObjectName(QString::number(id));
    // Sends Enter and loss of focus in each field through eventFilter.
    edit->installEventFilter(this);
    grid->addWidget(new QLabel(Text(label), this), row, 0);
    grid->addWidget(edit, row, 1);
    QWidget* spin = Spin(this, spinId, std::move(step));
    grid->addWidget(spin, row, 2);
    return std::make_pair(edit, spin);
  };
  // Spins add 1 for "up" and subtract 1 for "down"; a value outside the
  // field's range leaves it unchanged.
  auto [rowsField, rowsSpin] = field(
      1037, "表格行数:", 0,
      [this](int d) {
        const int v = Read(rows_) + d;
        if (v > 0) Write(rows_, v);
      },
      1036);
  auto [linesField, linesSpin] = field(
      1038, "每两表格线间汉字行数:", 1,
      [this](int d) {
        const int v = Read(lines_) + d;
        if (v > 0) Write(lines_, v);
      },
      1039);
  auto [countField, countSpin] = field(
      1044, "表格列数(1-30):", 2,
      [this](int d) {
        const int v = Read(count_) + d;
        if (v >= 1 && v <= 30) {
          Write(count_, v);
          // Raising or lowering the count also has to create or clear entries in widths, which the
          // field alone does not do.
          ApplyColumnCount(v);
        }
      },
      1045);
  auto [columnField, columnSpin] = field(
      1040, "表格列号(1-30):", 3, [this](int d) { StepColumn(d); }, 1041);
  auto [widthField, widthSpin] = field(
      1042, "表格列宽(汉字数):", 4,
      [this](int d) {
        const int v = Read(width_) + d;
        // Zero is allowed here, unlike for rows and lines: it removes the column from the count.
        if (v >= 0) {
          Write(width_, v);
          StoreWidth();
        }
      },
      1043);
  // The step callbacks read these members only when clicked, so it is enough to set them after the
  // fields are built.
  rows_ = rowsField;
  lines_ = linesField;
  count_ = countField;
  column_ = columnField;
  width_ = widthField;
  spins_ = {rowsSpin, linesSpin, countSpin, columnSpin, widthSpin};
  layout->addLayout(grid);

  clipboard_ = new QCheckBox(Text("是否根据剪裁板中的数据生成表格"), this);
  clipboard_->setObjectName(QStringLiteral("1105"));
  layout->addWidget(clipboard_);
  auto* separatorRow = new QHBoxLayout;
  auto* separatorLabel = new QLabel(Text("请选择单字节列分割符:"), this);
  separatorLabel->setObjectName(QStringLiteral("1489"));
  separatorRow->addWidget(separatorLabel);
  separators_ = new QComboBox(this);
  separators_->setObjectName(QStringLiteral("1491"));
  for (const char* item : kSeparatorItems) separators_->addItem(Text(item));
  separatorRow->addWidget(separators_);
  layout->addLayout(separatorRow);
  separatorLabel->setEnabled(false);
  separators_->setEnabled(false);

  const OkCancelButtons buttons = AddOkCancel(this);
  // Enter belongs to the fields, where ReturnPressed decides what it does; a default or
  // auto-default button would answer to it as well.
  buttons.ok->setDefault(false);
  buttons.ok->setAutoDefault(false);
  buttons.cancel->setAutoDefault(false);
  layout->addWidget(buttons.box);

  // Comes before ApplyColumnCount, which ends in ShowWidth and needs a valid column number to show
  // a width.
  Write(column_, 1);
  Write(lines_, 1);
  Write(rows_, 10);
  Write(count_, 6);
  ApplyColumnCount(6);
  clipboard_->setEnabled(clipboardHasText);
  // Index 1 is the vertical bar, index 0 the tab.
  separators_->setCurrentIndex(ownBlock ? 1 : 0);
  connect(clipboard_, &QCheckBox::clicked, this, &TableCreateDialog::ClipboardToggled);
  rows_->setFocus();
}

void TableCreateDialog::ShowWidth() {
  // Column n lives at widths[n - 1]. A number outside 1 to 30 clears the field, and so does a
  // column of width 0.
  const int n = Read(column_);
  if (n >= 1 && n <= 30) Write(width_, widths[static_cast<std::size_t>(n - 1)]);
  else width_->clear();
}

void TableCreateDialog::StoreWidth() {
  const int n = Read(column_);
  if (n >= 1 && n <= 30)
    widths[static_cast<std::size_t>(n - 1)] = static_cast<unsigned char>(std::clamp(Read(width_), 0, 250));
  // Counts the nonzero entries wherever they stand: giving column 8 a width when only 1 to 6 have
  // one shows 7, and accept later closes the gap.
  Write(count_, static_cast<int>(std::count_if(widths.begin(), widths.end(), [](unsigned char w) { return w != 0; })));
}

// New columns get width 4 and those past c are cleared. Going from 6 to 3 and back to 6 therefore
// gives columns 4 to 6 the width 4, not their former widths. A count of zero or less clears all.
void TableCreateDialog::ApplyColumnCount(int c) {
  c = std::min(c, 30);
  for (int i = 0; i < 30; ++i) {
    unsigned char& w = widths[static_cast<std::size_t>(i)];
    if (i < c && w == 0) w = 4;
    if (i >= c) w = 0;
  }
  ShowWidth();
}

void TableCreateDialog::StepColumn(int d) {
  const int n = Read(column_);
  const int next = std::clamp(n + d, 1, 30);
  // At either end nothing moves, and the typed width stays in the field until it is stored on
  // leaving.
  if (next == n) return;
  // Must run while column_ still holds the old number, or the typed width would land in the next
  // column.
  StoreWidth();
  Write(column_, next);
  ShowWidth();
}

void TableCreateDialog::ClipboardToggled() {
  const bool on = clipboard_->isChecked();
  // The typed layout and the clipboard exclude each other, so just one set of controls is enabled
  // at a time.
  for (QWidget* w : std::initializer_list<QWidget*>{count_, width_, column_, lines_, rows_}) w->setEnabled(!on);
  for (QWidget* s : spins_) s->setEnabled(!on);
  findChild<QLabel*>(QStringLiteral("1489"))->setEnabled(on);
  separators_->setEnabled(on);
}

// Lets the widths be typed in a row: Enter after a positive width moves on to the next column, and
// Enter on an empty width finishes the dialog. With six columns defined, stepping past the sixth
// shows an empty seventh, where Enter accepts.
void TableCreateDialog::ReturnPressed(QLineEdit* field) {
  if (field == width_) {
    if (Read(width_) > 0) {
      StepColumn(1);
    } else {
      StoreWidth();
      accept();
    }
    return;
  }
  focusNextChild();
}

bool TableCreateDialog::eventFilter(QObject* watched, QEvent* event) {
  auto* field = qobject_cast<QLineEdit*>(watched);
  if (!field) return QDialog::eventFilter(watched, event);
  if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      ReturnPressed(field);
      // The key is consumed here, so neither the edit nor the dialog handles Enter a second time.
      return true;
    }
  } else if (event->type() == QEvent::FocusOut) {
    // Leaving a field: the column field shows its width, the width is
    // stored, the column count applied.
    if (field == column_) ShowWidth();
    else if (field == width_) StoreWidth();
    else if (field == count_) ApplyColumnCount(Read(count_));
  }
  return QDialog::eventFilter(watched, event);
}

void TableCreateDialog::accept() {
  // The field in focus first does what leaving it does.
  if (QWidget* focus = QApplication::focusWidget(); focus && isAncestorOf(focus)) {
    // Text typed in the field that still has the focus may not have reached widths yet, and the
    // checks below read widths.
    if (focus == column_) ShowWidth();
    else if (focus == width_) StoreWidth();
    else if (focus == count_) ApplyColumnCount(Read(count_));
  }
  useClipboard = clipboard_->isChecked();
  // This path returns before the checks, so rows, linesBetweenRules and columnCount keep their
  // earlier values.
  if (useClipboard) {
    separator = SeparatorOfItem(separators_->currentText());
    QDialog::accept();
    return;
  }
  // Returning through refuse skips QDialog::accept, so the dialog stays open for a correction.
  const auto refuse = [](const char* message) {
    platform::AfxMessageBox(platform::G(message), platform::MB_OK | platform::MB_ICONSTOP);
  };
  rows = Read(rows_);
  if (rows <= 0) return refuse("表格行数必须大于零.");
  linesBetweenRules = Read(lines_);
  if (linesBetweenRules <= 0) return refuse("两表格行间汉字行数必须大于零.");
  // The columns with a width move to the front and the entries behind them
  // are cleared, so that a second OK after a refusal counts the columns the
  // user defined and no leftover width.
  int total = 0;
  std::size_t k = 0;
  for (std::size_t i = 0; i < widths.size(); ++i) {
    if (widths[i] == 0) continue;
    // Packing in place works because k never runs ahead of i: 4, 0, 6 becomes 4, 6 with k = 2.
    widths[k++] = widths[i];
    // A width counts characters of two bytes each, with two more bytes per column and two at the
    // end: widths 4 and 6 give 10 + 14 + 2 = 26.
    total += 2 * widths[i] + 2;
  }
  std::fill(widths.begin() + static_cast<std::ptrdiff_t>(k), widths.end(), 0);
  total += 2;
  // The packing may have moved columns, so count and width are shown anew in case a refusal keeps
  // the dialog open.
  Write(count_, static_cast<int>(k));
  ShowWidth();
  if (k == 0) return refuse("未定义有效表格列.");
  // A total equal to the limit is refused too.
  if (total >= textcore::LineStore::kMaxTextBytes) return refuse("所定义表格太宽.");
  columnCount = static_cast<int>(k);
  QDialog::accept();
}

}  // namespace dialogs
