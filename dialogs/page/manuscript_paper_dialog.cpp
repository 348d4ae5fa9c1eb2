/*
 * Lets the user set up manuscript paper: lines and cells per page, grid colour, first page number,
 * correction column and borders. OnInitDialog copies the m_ members into the controls and OnOK
 * copies them back, so edits are dropped unless OnOK runs. The grid colour is the exception, since
 * SetGridColor stores it at once. The constructor ends by calling OnInitDialog; members changed
 * afterwards show when it runs again.
 */
#include "dialogs/page/manuscript_paper_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "database/manuscript.h"
#include "dialogs/controls/dialog_buttons.h"
#include "dialogs/controls/color_combo.h"
#include "dialogs/controls/control_messages.h"
#include "dialogs/controls/dialog_text.h"
#include "dialogs/controls/grid_popups.h"
#include "dialogs/controls/small_controls.h"
#include "platform/cp936.h"
#include "platform/qt/qt_text.h"
#include "textcore/codes.h"

namespace dialogs {

namespace {

using text::Text;

struct Preset {
  int id;
  int lines;
  int cells;
  const char* text;
};
// The order matches presets_[0] to presets_[2], and presets_[3] is the custom choice. The loops
// below count to a literal 3, so another preset means changing them and the custom index too.
// Lines come first: "25 x 24" is 25 lines of 24 cells.
constexpr Preset kPresets[] = {{1116, 20, 20, "20 x 20"}, {1117, 25, 24, "25 x 24"}, {1118, 20, 25, "20 x 25"}};
constexpr int kCustomId = 1119;

QColor GridSwatchColor(int index) {
  // The clamp keeps the index within the 32 colours used here, so a larger stored value shows the
  // last one.
  const textcore::PaletteColor& c = textcore::ColorPalette[static_cast<std::size_t>(std::clamp(index, 0, 31))];
  return QColor(c.red, c.green, c.blue);
}

// Empty text, text that is not a number and a number too big for int all read as 0; " 12 " reads
// as 12.
int ReadNumber(const QLineEdit* edit) { return edit->text().trimmed().toInt(); }

}  // namespace

ManuscriptPaperDialog::ManuscriptPaperDialog(QWidget* parent) : QDialog(parent) {
  setWindowTitle(Text("稿纸生成对话框"));
  auto* layout = new QVBoxLayout(this);

  auto* size = new QGroupBox(Text("尺寸"), this);
  auto* sizeLayout = new QGridLayout(size);
  for (int i = 0; i < 3; ++i) {
    presets_[i] = new QRadioButton(QString::fromLatin1(kPresets[i].text), size);
    presets_[i]->setObjectName(QString::number(kPresets[i].id));
    sizeLayout->addWidget(presets_[i], i, 0, 1, 3);
  }
  presets_[3] = new QRadioButton(Text("自定义:"), size);
  presets_[3]->setObjectName(QString::number(kCustomId));
  sizeLayout->addWidget(presets_[3], 3, 0, 1, 3);
  auto makeEdit = [](QWidget* owner, int id) {
    auto* edit = new QLineEdit(owner);
    edit->setObjectName(QString::number(id));
    return edit;
  };
  auto makeSpin = [this](QWidget* owner, int id, int editId) {
    auto* spin = new StepButtons(owner);
    spin->setObjectName(QString::number(id));
    connect(spin, &QSpinBox::valueChanged, this, [this, spin, editId](int value) {
      // The control serves only as a pair of arrows: each step is passed on to the edit field and
      // the value goes back to 0, ready for the next one. A positive value is sent as -1, which
      // OnSpin turns into an increase. The blocker keeps the reset from raising the signal again.
      if (value == 0) return;
      OnSpin(editId, value > 0 ? -1 : 1);
      const QSignalBlocker block(spin);
      spin->setValue(0);
    });
    return spin;
  };
  sizeLayout->addWidget(new QLabel(Text("每页行数:"), size), 4, 0);
  lines_ = makeEdit(size, 1037);
  sizeLayout->addWidget(lines_, 4, 1);
  spins_[0] = makeSpin(size, 1036, 1037);
  sizeLayout->addWidget(spins_[0], 4, 2);
  sizeLayout->addWidget(new QLabel(Text("每行汉字数:"), size), 5, 0);
  cells_ = makeEdit(size, 1038);
  sizeLayout->addWidget(cells_, 5, 1);
  spins_[1] = makeSpin(size, 1039, 1038);
  sizeLayout->addWidget(spins_[1], 5, 2);
  layout->addWidget(size);

  auto* other = new QGroupBox(Text("其它参数"), this);
  auto* otherLayout = new QGridLayout(other);
  otherLayout->addWidget(new QLabel(Text("表格线颜色:"), other), 0, 0);
  color_ = new QToolButton(other);
  color_->setObjectName(QStringLiteral("1202"));
  connect(color_, &QToolButton::clicked, this, &ManuscriptPaperDialog::OnColorButton);
  otherLayout->addWidget(color_, 0, 1);
  otherLayout->addWidget(new QLabel(Text("文首页号:"), other), 1, 0);
  firstPage_ = makeEdit(other, 1040);
  otherLayout->addWidget(firstPage_, 1, 1);
  spins_[2] = makeSpin(other, 1041, 1040);
  otherLayout->addWidget(spins_[2], 1, 2);
  otherLayout->addWidget(new QLabel(Text("批改栏列宽汉字数:"), other), 2, 0);
  correction_ = makeEdit(other, 1042);
  otherLayout->addWidget(correction_, 2, 1);
  spins_[3] = makeSpin(other, 1043, 1042);
  otherLayout->addWidget(spins_[3], 2, 2);
  auto makeCheck = [other](int id, const char* text) {
    auto* box = new QCheckBox(Text(text), other);
    box->setObjectName(QString::number(id));
    return box;
  };
  sides_ = makeCheck(1106, "要左右边");
  topBottom_ = makeCheck(1105, "要上下边");
  empty_ = makeCheck(1107, "生成空稿纸");
  total_ = makeCheck(1109, "打印总页数");
  otherLayout->addWidget(sides_, 3, 0);
  otherLayout->addWidget(topBottom_, 3, 1);
  otherLayout->addWidget(empty_, 4, 0);
  otherLayout->addWidget(total_, 4, 1);
  layout->addWidget(other);

  const OkCancelButtons buttons = AddOkCancel(this);
  layout->addWidget(buttons.box);

  for (int i = 0; i < 3; ++i) {
    const Preset p = kPresets[i];
    // clicked comes from a press and not from setChecked, so OnInitDialog can check a button
    // without its numbers overwriting the fields.
    connect(presets_[i], &QRadioButton::clicked, this, [this, p] {
      lines_->setText(QString::number(p.lines));
      cells_->setText(QString::number(p.cells));
      UpdateEnabling();
    });
  }
  // The fields keep the numbers of the last preset as a starting point. They must be enabled
  // first, because a disabled field does not accept the focus.
  connect(presets_[3], &QRadioButton::clicked, this, [this] {
    UpdateEnabling();
    lines_->setFocus();
  });
  // The check box for the total follows the page number when editing ends, not at each key.
  connect(firstPage_, &QLineEdit::editingFinished, this, [this] { UpdateEnabling(); });
  // The colour button's popup, made after every control of the dialog; the
  // grid colour is always one of the named colours.
  colorPopup_ = new ColorPalettePopup(this);
  colorPopup_->owner = this;
  colorPopup_->ButtonById(ColorPalettePopup::kOtherColorId)->setEnabled(false);

  // Must stay last, as it writes to the controls created above.
  OnInitDialog();
}

QLineEdit* ManuscriptPaperDialog::Edit(int id) const {
  switch (id) {
    case 1037: return lines_;
    case 1038: return cells_;
    case 1040: return firstPage_;
    // Stands for 1042, the correction column, but also takes any id not listed.
    default: return correction_;
  }
}

void ManuscriptPaperDialog::OnInitDialog() {
  // Custom unless both numbers match a preset: 25 lines of 24 cells check button 1, while 24 lines
  // of 25 cells stay custom.
  int checked = 3;
  for (int i = 0; i < 3; ++i)
    if (m_linesPerPage == kPresets[i].lines && m_cellsPerLine == kPresets[i].cells) checked = i;
  presets_[checked]->setChecked(true);
  lines_->setText(QString::number(m_linesPerPage));
  cells_->setText(QString::number(m_cellsPerLine));
  firstPage_->setText(QString::number(m_firstPageNumber));
  correction_->setText(QString::number(m_correctionColumn));
  sides_->setChecked(m_sideBorders != 0);
  topBottom_->setChecked(m_topBottomBorders != 0);
  empty_->setChecked(m_emptyPaper != 0);
  total_->setChecked(m_printTotal != 0);
  PaintColorButton();
  UpdateEnabling();
}

void ManuscriptPaperDialog::UpdateEnabling() {
  const bool custom = presets_[3]->isChecked();
  // Under a preset the size fields are locked but go on showing its numbers. The first page and
  // correction fields are not touched and stay open to editing.
  for (QWidget* w : std::initializer_list<QWidget*>{lines_, cells_, spins_[0], spins_[1]}) w->setEnabled(custom);
  // The total can be chosen only when numbering starts at page 1. Disabling the box keeps its
  // tick, which is there again when the number returns to 1.
  total_->setEnabled(ReadNumber(firstPage_) == 1);
}

void ManuscriptPaperDialog::OnSpin(int editId, int delta) {
  QLineEdit* edit = Edit(editId);
  // The sign is reversed: with 20 in the field, a delta of -1 gives 21 and a delta of 1 gives 19.
  const int next = ReadNumber(edit) + (delta <= 0 ? 1 : -1);
  // Only the correction column may step down to 0; the other fields stop at 1, where a further
  // step down is ignored. The limit applies to the arrows, not to typed text.
  const bool allowed = editId == 1042 ? next >= 0 : next > 0;
  if (allowed) edit->setText(QString::number(next));
  // Setting the text from code does not raise editingFinished, so the box for the total is updated
  // here.
  if (editId == 1040) UpdateEnabling();
}

void ManuscriptPaperDialog::SetGridColor(int index) {
  // An index outside 0 to 31 is ignored and the present colour stays.
  if (index < 0 || index > 31) return;
  m_gridColor = static_cast<std::uint8_t>(index);
  PaintColorButton();
}

void ManuscriptPaperDialog::OnColorButton() {
  // A second press on the button closes the open popup instead of showing it anew.
  if (colorPopup_->IsOpen()) {
    colorPopup_->DestroyWindow();
    return;
  }
  // The remainder keeps the lookup within the first 32 entries whatever m_gridColor holds.
  colorPopup_->SetSelection(NamedColorTable()[m_gridColor % 32].color);
  colorPopup_->SetTag(1);
  colorPopup_->ShowUnder(color_);
}

bool ManuscriptPaperDialog::event(QEvent* event) {
  // The chosen colour arrives as a colour value in wParam and is turned back into an index, the
  // form in which m_gridColor stores it. Other events go on to QDialog.
  if (const ControlMessageEvent* m = AsControlMessage(event, kColorChanged)) {
    SetGridColor(FindNamedColor(static_cast<ColorRef>(m->wParam)));
    // The reply is written into the event itself; AsControlMessage yields a const pointer, hence
    // the cast.
    const_cast<ControlMessageEvent*>(m)->result = 1;
    return true;
  }
  return QDialog::event(event);
}

void ManuscriptPaperDialog::PaintColorButton() {
  QPixmap face(40, 14);
  face.fill(GridSwatchColor(m_gridColor));
  color_->setIcon(QIcon(face));
  // Without a matching icon size the button would fit the 40 x 14 swatch into its default icon
  // size.
  color_->setIconSize(face.size());
}

void ManuscriptPaperDialog::OnOK() {
  int lines = ReadNumber(lines_);
  int cells = ReadNumber(cells_);
  // A checked preset overrides whatever the two fields contain; with the custom button checked,
  // the typed numbers stand.
  for (int i = 0; i < 3; ++i)
    if (presets_[i]->isChecked()) {
      lines = kPresets[i].lines;
      cells = kPresets[i].cells;
    }
  // Clamped before the narrowing: 70000 is stored as 65535, where a bare cast to 16 bits would
  // give 4464, and a negative number becomes 0.
  m_linesPerPage = static_cast<std::uint16_t>(std::clamp(lines, 0, 0xFFFF));
  m_cellsPerLine = static_cast<std::uint16_t>(std::clamp(cells, 0, 0xFFFF));
  m_firstPageNumber = ReadNumber(firstPage_);
  m_sideBorders = sides_->isChecked() ? 1 : 0;
  m_topBottomBorders = topBottom_->isChecked() ? 1 : 0;
  m_emptyPaper = empty_->isChecked() ? 1 : 0;
  m_printTotal = total_->isChecked() ? 1 : 0;
  m_correctionColumn = static_cast<std::uint16_t>(std::clamp(ReadNumber(correction_), 0, 0xFFFF));
  QDialog::accept();
}

// Works on the document alone and uses none of the dialog's settings.
void ManuscriptPaperDialog::CenterOnPaper(document::CEFADDoc& doc) { database::CenterManuscriptOnPaper(doc); }

}  // namespace dialogs
