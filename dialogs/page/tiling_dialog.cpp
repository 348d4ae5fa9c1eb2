/*
 * Edits the tiling part of a set of print options: offsets, number of copies across and down, gaps
 * and separator lines. The constructor copies the options into the widgets, and Confirm writes
 * them back into the caller's structure, which is not touched on cancel. Lengths are held in 0.1
 * mm. Offsets and counts can each be automatic, stored as -1 in both values of the pair, and
 * EnableFields greys the fields of a pair that is automatic.
 */
#include "dialogs/page/tiling_dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>

#include "dialogs/page/print_properties_controls.h"
#include "platform/prompter.h"

namespace dialogs {

namespace {

constexpr int kLengthLimit = 5000;  // 500 mm

QRadioButton* Radio(QWidget* parent, const char* text, const char* id) {
  auto* radio = new QRadioButton(DialogText(text), parent);
  radio->setObjectName(QString::fromLatin1(id));
  return radio;
}

}  // namespace

// Keeps a reference to the options, so they must outlive the dialog.
TileSettingsDialog::TileSettingsDialog(document::CDocPrintInfo& info, QWidget* parent) : QDialog(parent), info_(info) {
  setWindowTitle(DialogText("逻辑纸张平铺参数设置"));
  auto* layout = new QVBoxLayout(this);

  // A field with its label and arrows in a grid row.
  auto addField = [this](QGridLayout* grid, int row, const char* label, const char* id, const char* spinId,
                         QLineEdit*& field, SpinArrows** spin) {
    grid->addWidget(new QLabel(DialogText(label), this), row, 0);
    field = MakeField(this, id);
    grid->addWidget(field, row, 1);
    // The lambda keeps the pointer spinId and not a copy of the text, so addField must be given
    // string literals.
    auto* arrows =
        new SpinArrows(this, spinId, [this, spinId](bool up) { StepSpin(QString::fromLatin1(spinId).toInt(), up); });
    grid->addWidget(arrows, row, 2);
    // The two gap fields pass nullptr here: no choice disables them, so their arrows need not be
    // remembered.
    if (spin) *spin = arrows;
  };

  auto* offsets = new QGroupBox(DialogText("左边空与上边空"), this);
  auto* offsetsGrid = new QGridLayout(offsets);
  offsetsAuto_ = Radio(offsets, "根据当前可打印区域自动计算", "1116");
  offsetsGiven_ = Radio(offsets, "用户指定", "1117");
  offsetsGrid->addWidget(offsetsAuto_, 0, 0, 1, 3);
  offsetsGrid->addWidget(offsetsGiven_, 1, 0, 1, 3);
  addField(offsetsGrid, 2, "上边空:", "1038", "1039", top_, &topSpin_);
  addField(offsetsGrid, 3, "左边空:", "1037", "1036", left_, &leftSpin_);
  layout->addWidget(offsets);

  auto* counts = new QGroupBox(DialogText("横向与纵向平铺数目"), this);
  auto* countsGrid = new QGridLayout(counts);
  countsAuto_ = Radio(counts, "自动计算", "1118");
  countsGiven_ = Radio(counts, "用户指定", "1119");
  countsGrid->addWidget(countsAuto_, 0, 0, 1, 3);
  countsGrid->addWidget(countsGiven_, 1, 0, 1, 3);
  addField(countsGrid, 2, "横向:", "1042", "1043", columns_, &columnsSpin_);
  addField(countsGrid, 3, "纵向:", "1046", "1047", rows_, &rowsSpin_);
  layout->addWidget(counts);

  auto* gaps = new QGroupBox(DialogText("横向与纵向间隔空白"), this);
  auto* gapsGrid = new QGridLayout(gaps);
  addField(gapsGrid, 0, "横向:", "1040", "1041", gapAcross_, nullptr);
  addField(gapsGrid, 1, "纵向:", "1044", "1045", gapDown_, nullptr);
  layout->addWidget(gaps);

  separators_ = new QCheckBox(DialogText("打印间隔线"), this);
  separators_->setObjectName(QStringLiteral("1105"));
  layout->addWidget(separators_);

  auto* buttons = new QHBoxLayout;
  auto* ok = new QPushButton(DialogText("确定(&O)"), this);
  ok->setObjectName(QStringLiteral("1"));
  ok->setDefault(true);
  auto* cancel = new QPushButton(DialogText("取消(&C)"), this);
  cancel->setObjectName(QStringLiteral("2"));
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  connect(ok, &QPushButton::clicked, this, [this] { Confirm(); });
  connect(cancel, &QPushButton::clicked, this, [this] { done(platform::IDCANCEL); });

  auto* offsetGroup = new QButtonGroup(this);
  offsetGroup->addButton(offsetsAuto_);
  offsetGroup->addButton(offsetsGiven_);
  auto* countGroup = new QButtonGroup(this);
  countGroup->addButton(countsAuto_);
  countGroup->addButton(countsGiven_);

  // The print options as they stand.
  if (info_.m_horizontalOffset < 0 || info_.m_verticalOffset < 0) {
    // One negative offset is enough to make the pair automatic. The fields then show 0.0 as a
    // starting point in case the user switches to given offsets.
    offsetsAuto_->setChecked(true);
    SetTenthsText(left_, 0);
    SetTenthsText(top_, 0);
  } else {
    offsetsGiven_->setChecked(true);
    SetTenthsText(left_, info_.m_horizontalOffset);
    SetTenthsText(top_, info_.m_verticalOffset);
  }
  if (info_.m_valueA < 0 || info_.m_valueB < 0) {
    // The same rule for the counts, with 1 by 1 as the starting point.
    countsAuto_->setChecked(true);
    SetIntText(columns_, 1);
    SetIntText(rows_, 1);
  } else {
    countsGiven_->setChecked(true);
    SetIntText(columns_, info_.m_valueA);
    SetIntText(rows_, info_.m_valueB);
  }
  SetTenthsText(gapAcross_, info_.m_horizontalSpacing);
  SetTenthsText(gapDown_, info_.m_verticalSpacing);
  separators_->setChecked((info_.m_flags & document::kPrintTileSeparators) != 0);
  // Connected only after the buttons got their first state, so the setup does not run the handler;
  // the call below the loop does that work once.
  for (QRadioButton* radio : {offsetsAuto_, offsetsGiven_, countsAuto_, countsGiven_}) {
    connect(radio, &QRadioButton::toggled, this, [this] { EnableFields(); });
  }
  EnableFields();
}

void TileSettingsDialog::EnableFields() {
  const bool offsets = offsetsGiven_->isChecked();
  for (QWidget* w : {static_cast<QWidget*>(top_), static_cast<QWidget*>(left_), static_cast<QWidget*>(topSpin_),
                     static_cast<QWidget*>(leftSpin_)}) {
    w->setEnabled(offsets);
  }
  const bool counts = countsGiven_->isChecked();
  for (QWidget* w : {static_cast<QWidget*>(columns_), static_cast<QWidget*>(rows_), static_cast<QWidget*>(columnsSpin_),
                     static_cast<QWidget*>(rowsSpin_)}) {
    w->setEnabled(counts);
  }
}

// Called with the arrow's id, not the field's. Only the two counts step by 1; the other four
// fields are lengths.
void TileSettingsDialog::StepSpin(int spinId, bool up) {
  QLineEdit* field = nullptr;
  bool count = false;
  switch (spinId) {
    case 1039: field = top_; break;
    case 1036: field = left_; break;
    case 1041: field = gapAcross_; break;
    case 1045: field = gapDown_; break;
    case 1043:
      field = columns_;
      count = true;
      break;
    case 1047:
      field = rows_;
      count = true;
      break;
    default: return;
  }
  if (count) {
    // An empty field counts as 0, so the up arrow gives 1. A step below 1 is ignored and the text
    // stays.
    const int v = IntOf(field).value_or(0) + (up ? 1 : -1);
    if (v >= 1) SetIntText(field, v);
    return;
  }
  // One step is 10 tenths, that is 1 mm. A step that would leave 0 to 500 mm is dropped, not cut
  // to the limit: at 499.5 mm, up would give 5005 and the field keeps 499.5; at 0.5 mm, down
  // changes nothing.
  const int v = TenthsOf(field).value_or(0) + (up ? 10 : -10);
  if (v >= 0 && v <= kLengthLimit) SetTenthsText(field, v);
}

// Typed values are not refused but brought into range: an empty or negative length becomes 0, and
// 612.0 mm is stored as 5000. Since a given offset is thus at least 0, it cannot be mistaken for
// the automatic -1 when the dialog opens again.
void TileSettingsDialog::Confirm() {
  auto length = [](const QLineEdit* field) { return std::clamp(TenthsOf(field).value_or(0), 0, kLengthLimit); };
  if (offsetsAuto_->isChecked()) {
    info_.m_horizontalOffset = -1;
    info_.m_verticalOffset = -1;
  } else {
    info_.m_horizontalOffset = length(left_);
    info_.m_verticalOffset = length(top_);
  }
  if (countsAuto_->isChecked()) {
    info_.m_valueA = -1;
    info_.m_valueB = -1;
  } else {
    // Counts have a lower bound only: an empty field, 0 or a negative number is stored as 1.
    info_.m_valueA = std::max(1, IntOf(columns_).value_or(0));
    info_.m_valueB = std::max(1, IntOf(rows_).value_or(0));
  }
  info_.m_horizontalSpacing = length(gapAcross_);
  info_.m_verticalSpacing = length(gapDown_);
  // Only this one bit changes; the other print flags in the same word are kept.
  if (separators_->isChecked()) {
    info_.m_flags |= document::kPrintTileSeparators;
  } else {
    info_.m_flags &= ~static_cast<std::uint32_t>(document::kPrintTileSeparators);
  }
  done(platform::IDOK);
}

}  // namespace dialogs
