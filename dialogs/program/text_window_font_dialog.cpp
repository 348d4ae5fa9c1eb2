/*
 * Edits a 16-bit font setting through one of four kinds of choice, each with its own control. exec
 * fills the controls from m_setting by way of OnInitDialog, which ends in LayOut; LayOut derives
 * the kind from the checked radio button, rewrites m_setting with that kind and an empty low byte,
 * and shows only the matching controls. The low byte stays empty until OnOK reads the visible
 * control and merges its value in. The two size edits pass through CheckSize both when they lose
 * focus and on OK, and checking_ keeps these two paths from nesting.
 */
#include "dialogs/program/text_window_font_dialog.h"

#include <QEvent>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "dialogs/controls/dialog_text.h"
#include "dialogs/controls/small_controls.h"
#include "platform/cp936.h"
#include "platform/prompter.h"
#include "platform/qt/qt_text.h"

namespace dialogs {

namespace {

using text::Named;
using text::U;

constexpr int kSmallest = 12;
constexpr int kLargest = 48;

// Leading decimal digits of a text, as the size fields and list items are
// read (0 when there are none).
int LeadingNumber(const QString& text) {
  // Text without a leading digit, such as an empty edit or "-5", gives 0, which the callers treat
  // as no usable size; "12.5" gives 12.
  int n = 0;
  for (QChar c : text.trimmed()) {
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) break;
    n = n * 10 + (c.unicode() - '0');
    // Stopping here keeps a long run of digits from overflowing: n is at most 100000 before the
    // last multiplication, so it ends no higher than 1000009.
    if (n > 100000) break;
  }
  return n;
}

}  // namespace

// --- the size list ----------------------------------------------------------------------------

void FontSizeListBox::Fill(const QString& face) {
  clear();
  // Without a primary screen the previous value stays, which is 96 on a new list.
  if (QScreen* s = QGuiApplication::primaryScreen()) pixelsPerInch_ = static_cast<int>(s->logicalDotsPerInchY());
  // The face the system draws for the name asked.
  const QString family = QFontInfo(QFont(face)).family();
  // A family without any listed sizes is treated like a scalable one, so the list is not left
  // empty. These rows carry no twips in Qt::UserRole.
  if (QFontDatabase::isScalable(family) || QFontDatabase::pointSizes(family).isEmpty()) {
    for (int size : {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72, 96}) addItem(QString::number(size));
    return;
  }
  std::vector<int> twips;
  // A point is 20 twips, so 12 points go in as 240.
  for (int points : QFontDatabase::pointSizes(family)) twips.push_back(points * 20);
  AddFixedSizes(twips);
}

void FontSizeListBox::AddFixedSizes(const std::vector<int>& twips) {
  for (int t : twips) {
    // Rounds to whole points, upwards only from 15 twips over: 195 gives 200 / 20 = 10, while 190
    // gives 195 / 20 = 9.
    const QString text = QString::number((t + 5) / 20);
    // The first height that rounds to a size wins; later ones with the same text are dropped even
    // if their twips differ.
    if (!findItems(text, Qt::MatchExactly).isEmpty()) continue;
    // Inserts before the first row with a greater height, or at the end if there is none, so the
    // input needs no sorting.
    int at = count();
    for (int i = 0; i < count(); ++i) {
      if (item(i)->data(Qt::UserRole).toInt() > t) {
        at = i;
        break;
      }
    }
    auto* row = new QListWidgetItem(text);
    row->setData(Qt::UserRole, t);
    insertItem(at, row);
  }
}

// --- the dialog -------------------------------------------------------------------------------

TextWindowFontDialog::TextWindowFontDialog(QWidget* parent) : QDialog(parent) {
  setWindowTitle(U("字符窗口字体大小设置对话框"));
  auto* grid = new QGridLayout;
  const char* kindTexts[] = {"默认值", "Courier", "宋体", "黑体"};
  const int kindIds[] = {1041, 1042, 1043, 1045};
  for (int i = 0; i < 4; ++i) {
    kinds_[i] = new QRadioButton(U(kindTexts[i]), this);
    Named(kinds_[i], kindIds[i]);
    grid->addWidget(kinds_[i], i, 0);
    // setChecked does not emit clicked, so OnInitDialog can restore the radio buttons without
    // LayOut running halfway through.
    connect(kinds_[i], &QRadioButton::clicked, this, [this] { LayOut(); });
  }
  // The value radios form a group of their own beside the kinds.
  auto* valueBox = new QWidget(this);
  auto* valueLayout = new QHBoxLayout(valueBox);
  const int valueIds[] = {1048, 1052, 1051, 1053};
  for (int i = 0; i < 4; ++i) {
    // Radio buttons exclude each other among siblings, so the separate parent lets a value stay
    // checked together with a kind. Index i stands for value i + 1, although the ids are not in
    // ascending order.
    values_[i] = new QRadioButton(QStringLiteral("值%1").arg(i + 1), valueBox);
    Named(values_[i], valueIds[i]);
    valueLayout->addWidget(values_[i]);
  }
  grid->addWidget(valueBox, 0, 1);
  sizes_ = new FontSizeListBox(this);
  Named(sizes_, 1033);
  connect(sizes_, &QListWidget::itemDoubleClicked, this, [this] { OnOK(); });
  grid->addWidget(sizes_, 1, 1);
  // Builds one edit with its arrows and stores them through the reference parameters into the
  // members. The arrows capture the id by value, since the lambda's parameters are gone when a
  // click arrives.
  auto makeSize = [this, grid](QLineEdit*& edit, QWidget*& upDown, int editId, int upDownId, int row) {
    auto* box = new QWidget(this);
    auto* line = new QHBoxLayout(box);
    line->setContentsMargins(0, 0, 0, 0);
    edit = new QLineEdit(box);
    Named(edit, editId);
    // Sends the edit's focus changes through eventFilter, where the size is checked.
    edit->installEventFilter(this);
    line->addWidget(edit);
    upDown = new QWidget(box);
    Named(upDown, upDownId);
    auto* arrows = new QVBoxLayout(upDown);
    arrows->setContentsMargins(0, 0, 0, 0);
    arrows->setSpacing(0);
    auto* up = new QToolButton(upDown);
    up->setObjectName(QStringLiteral("up"));
    up->setArrowType(Qt::UpArrow);
    auto* down = new QToolButton(upDown);
    down->setObjectName(QStringLiteral("down"));
    down->setArrowType(Qt::DownArrow);
    arrows->addWidget(up);
    arrows->addWidget(down);
    connect(up, &QToolButton::clicked, this, [this, upDownId] { StepSize(upDownId, 0); });
    connect(down, &QToolButton::clicked, this, [this, upDownId] { StepSize(upDownId, 1); });
    line->addWidget(upDown);
    grid->addWidget(box, row, 1);
  };
  makeSize(songEdit_, songUpDown_, 1044, 1047, 2);
  makeSize(heiEdit_, heiUpDown_, 1046, 1037, 3);

  auto* buttons = new QHBoxLayout;
  auto* ok = new QPushButton(U("确定(&O)"), this);
  ok->setObjectName(QStringLiteral("1"));
  ok->setDefault(true);
  auto* cancel = new QPushButton(U("取消(&C)"), this);
  cancel->setObjectName(QStringLiteral("2"));
  connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addLayout(buttons);
  setMinimumWidth(TitleFittingWidth(*this));
}

QWidget* TextWindowFontDialog::Control(int id) const { return findChild<QWidget*>(QStringLiteral("c%1").arg(id)); }

int TextWindowFontDialog::exec() {
  OnInitDialog();
  return QDialog::exec();
}

// Sets defaults for every kind first, then overrides those of the stored kind, so switching to
// another kind finds its controls filled. The default 0x101 splits into kind 1 and value 1.
void TextWindowFontDialog::OnInitDialog() {
  sizes_->Fill(QStringLiteral("Courier"));
  values_[0]->setChecked(true);
  if (sizes_->count() > 0) sizes_->setCurrentRow(0);
  songEdit_->setText(QStringLiteral("16"));
  heiEdit_->setText(QStringLiteral("16"));
  const int kind = m_setting >> 8;
  const int value = m_setting & 0xFF;
  switch (kind) {
    case 1:
      kinds_[0]->setChecked(true);
      if (value >= 1 && value <= 4) values_[value - 1]->setChecked(true);
      break;
    case 2:
      kinds_[1]->setChecked(true);
      // A stored size that is not listed leaves the first row selected.
      for (int i = 0; i < sizes_->count(); ++i) {
        if (LeadingNumber(sizes_->item(i)->text()) == value) {
          sizes_->setCurrentRow(i);
          break;
        }
      }
      break;
    case 3:
    case 4: {
      kinds_[kind == 3 ? 2 : 3]->setChecked(true);
      const int size = std::clamp(value, kSmallest, kLargest);
      (kind == 3 ? songEdit_ : heiEdit_)->setText(QString::number(size));
      m_setting = static_cast<std::uint16_t>((kind << 8) | size);
      break;
    }
    default: break;
  }
  // Must come last, because it reads the radio buttons set above and clears the low byte of
  // m_setting.
  LayOut();
}

void TextWindowFontDialog::LayOut() {
  // The last branch also covers the state in which no kind is checked.
  const int kind = kinds_[0]->isChecked() ? 1 : kinds_[1]->isChecked() ? 2 : kinds_[2]->isChecked() ? 3 : 4;
  m_setting = static_cast<std::uint16_t>(kind << 8);
  for (QRadioButton* v : values_) v->setVisible(kind == 1);
  sizes_->setVisible(kind == 2);
  songEdit_->setVisible(kind == 3);
  songUpDown_->setVisible(kind == 3);
  heiEdit_->setVisible(kind == 4);
  heiUpDown_->setVisible(kind == 4);
  switch (kind) {
    case 1: values_[0]->setFocus(); break;
    case 2: sizes_->setFocus(); break;
    default: {
      QLineEdit* edit = kind == 3 ? songEdit_ : heiEdit_;
      // With the old size selected, typing replaces it.
      edit->selectAll();
      edit->setFocus();
      break;
    }
  }
}

void TextWindowFontDialog::StepSize(int upDownId, int delta) {
  QLineEdit* edit = upDownId == 1047 ? songEdit_ : heiEdit_;
  // The arrows pass 0 for up and 1 for down. An empty edit counts as 0, so either arrow brings it
  // to 12 after clamping.
  const int n = LeadingNumber(edit->text()) + (delta < 1 ? 1 : -1);
  edit->setText(QString::number(std::clamp(n, kSmallest, kLargest)));
  edit->setFocus();
}

int TextWindowFontDialog::CheckSize(QLineEdit* edit) {
  const int n = LeadingNumber(edit->text());
  if (n >= kSmallest && n <= kLargest) return n;
  // The message box takes the focus while the bad text is still in the edit; without this flag the
  // resulting FocusOut would start a second check and a second message.
  checking_ = true;
  platform::AfxMessageBox(platform::G("字体尺寸必须在12到48之间"), platform::MB_OK | platform::MB_ICONSTOP);
  edit->setText(QString::number(std::clamp(n, kSmallest, kLargest)));
  checking_ = false;
  return 0;
}

bool TextWindowFontDialog::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusOut && !checking_ && (watched == songEdit_ || watched == heiEdit_)) {
    auto* edit = static_cast<QLineEdit*>(watched);
    // LayOut hides the edits of the other kinds, and a hidden edit must not raise the size
    // message.
    if (edit->isVisible()) CheckSize(edit);
  }
  return QDialog::eventFilter(watched, event);
}

void TextWindowFontDialog::OnOK() {
  const int kind = m_setting >> 8;
  int value = 0;
  switch (kind) {
    // Tests from the highest value down, so 1 is also the answer when no value button is checked.
    case 1: value = values_[3]->isChecked() ? 4 : values_[2]->isChecked() ? 3 : values_[1]->isChecked() ? 2 : 1; break;
    case 2:
      if (QListWidgetItem* item = sizes_->currentItem()) value = LeadingNumber(item->text());
      break;
    case 3: value = CheckSize(songEdit_); break;
    case 4: value = CheckSize(heiEdit_); break;
    default: break;
  }
  // Zero means no usable value, from a list without a current row or a size that CheckSize
  // refused, so m_changed is raised only together with a real value byte.
  if (value != 0) {
    m_changed = 1;
    // Keeps the kind that LayOut stored: 0x0300 with size 16 becomes 0x0310.
    m_setting = static_cast<std::uint16_t>((m_setting & 0xFF00) | (value & 0xFF));
  }
  accept();
}

}  // namespace dialogs
