/*
 * Shows a PrintPropertiesDialog as a window of four tabs and passes the user's actions on to it.
 * The constructor builds the controls and registers them by number; Run makes sure there is a
 * printer, Initialise fills the controls, and exec waits for the user. Clicks on switches call
 * setters of the dialog; the Show functions read values back from it and EnableDependents greys
 * what does not apply. The settings stay in the dialog's working copy, and the widgets hold only
 * text typed and not yet checked. Confirm has such text checked before the settings are applied.
 */
#include "dialogs/page/print_properties_dialog.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>
#include <algorithm>

#include "dialogs/page/paper_compare_dialog.h"
#include "dialogs/page/print_properties_controls.h"
#include "dialogs/page/tiling_dialog.h"
#include "document/efad_doc.h"
#include "platform/prompter.h"
#include "platform/qt/qt_text.h"
#include "platform/qt/qt_window_util.h"

namespace dialogs {

namespace {

using document::PrintPropertiesDialog;
using Field = PrintPropertiesDialog::Field;

QString Gbk(const std::string& gbk) { return platform::FromGbk(gbk); }

}  // namespace

// The window keeps a reference to the dialog, so the dialog must outlive it. The four tabs are all
// built here, before anything is filled in, because Initialise looks up controls on each of them
// by id.
PrintPropertiesWindow::PrintPropertiesWindow(PrintPropertiesDialog& dialog, QWidget* parent)
    : CheckedTabDialog(parent, PrintPropertiesDialog::RememberedTab(), {1183, 1119, 1040, 1186}), dialog_(dialog) {
  setWindowTitle(DialogText("打印属性设置对话框"));
  auto* layout = new QVBoxLayout(this);
  const std::vector<QWidget*> pages = AddTabs(layout, {"打印机及打印机纸张", "打印范围", "文首页号及打印份数", "选项"});
  layout->addWidget(Pages());
  BuildTab0(pages[0]);
  BuildTab1(pages[1]);
  BuildTab2(pages[2]);
  BuildTab3(pages[3]);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  QPushButton* ok = AddButton(this, "确定参数设置(&O)", "1");
  ok->setDefault(true);
  QPushButton* toFile = AddButton(this, "打印到文件(&F)", "6");
  QPushButton* settingsOnly = AddButton(this, "确定参数设置(&O)", "1501");
  // Cancel takes no focus: pressing it never starts the check of the field
  // being edited.
  QPushButton* cancel = AddButton(this, "取消(&C)", "2");
  cancel->setFocusPolicy(Qt::NoFocus);
  for (QPushButton* b : {ok, toFile, settingsOnly, cancel}) buttons->addWidget(b);
  layout->addLayout(buttons);
  // Both stay hidden unless Initialise finds the dialog in print mode.
  toFile->hide();
  settingsOnly->hide();
  connect(ok, &QPushButton::clicked, this, [this] { Confirm(1); });
  connect(toFile, &QPushButton::clicked, this, [this] { Confirm(PrintPropertiesDialog::kPrintToFile); });
  connect(settingsOnly, &QPushButton::clicked, this, [this] { Confirm(1501); });
  connect(cancel, &QPushButton::clicked, this, [this] { Cancel(); });
}

// The id serves twice: as the object name and, turned into a number, as the key in controls_. It
// must therefore be numeric and unique within the window, or a later control would replace an
// earlier one in the map.
QPushButton* PrintPropertiesWindow::AddButton(QWidget* page, const char* text, const char* id) {
  auto* button = new QPushButton(DialogText(text), page);
  button->setObjectName(QString::fromLatin1(id));
  // Push buttons in a QDialog are auto-default and would take over the Enter key while focused.
  // With this off, Enter keeps meaning the default button, id 1.
  button->setAutoDefault(false);
  controls_[QString::fromLatin1(id).toInt()] = button;
  return button;
}

QCheckBox* PrintPropertiesWindow::AddCheck(QWidget* page, const char* text, const char* id) {
  auto* check = new QCheckBox(DialogText(text), page);
  check->setObjectName(QString::fromLatin1(id));
  controls_[QString::fromLatin1(id).toInt()] = check;
  return check;
}

QRadioButton* PrintPropertiesWindow::AddRadio(QWidget* page, const char* text, const char* id) {
  auto* radio = new QRadioButton(DialogText(text), page);
  radio->setObjectName(QString::fromLatin1(id));
  controls_[QString::fromLatin1(id).toInt()] = radio;
  return radio;
}

// Puts the label, the edit field and its arrows in columns 0 to 2 of one row. The Field value is
// also the field's id, so a control can be looked up directly by Field; fields_ leads back from
// the widget to the Field, which CheckField needs. The arrows get an id of their own so that
// EnableDependents can grey them together with the field.
QLineEdit* PrintPropertiesWindow::AddField(QWidget* page, QGridLayout* grid, int row, const char* label, Field field,
                                           const char* spinId) {
  grid->addWidget(new QLabel(DialogText(label), page), row, 0);
  const QByteArray id = QByteArray::number(static_cast<int>(field));
  QLineEdit* edit = MakeField(page, id.constData());
  controls_[field] = edit;
  fields_[edit] = field;
  WatchField(edit);
  grid->addWidget(edit, row, 1);
  auto* spin = new SpinArrows(page, spinId, [this, field](bool up) { StepSpin(field, up); });
  controls_[QString::fromLatin1(spinId).toInt()] = spin;
  spins_[field] = spin;
  grid->addWidget(spin, row, 2);
  return edit;
}

void PrintPropertiesWindow::BuildTab0(QWidget* page) {
  auto* grid = new QGridLayout(page);
  grid->addWidget(new QLabel(DialogText("当前打印机"), page), 0, 0);
  printers_ = new QComboBox(page);
  printers_->setObjectName(QStringLiteral("1183"));
  controls_[1183] = printers_;
  grid->addWidget(printers_, 0, 1, 1, 3);
  QPushButton* driver = AddButton(page, "设置 打印机纸张 及 打印机属性 (&V)", "3");
  grid->addWidget(driver, 1, 0, 1, 4);

  // Fills two grid rows: caption and paper name in the first, width and height with their captions
  // in the second. Called with row 2, it puts the width in row 3, column 2, and the height in row
  // 3, column 4.
  auto addPaperLine = [this, page, grid](int row, const char* caption, int nameId, int widthId, int heightId) {
    grid->addWidget(new QLabel(DialogText(caption), page), row, 0);
    int column = 1;
    for (int id : {nameId, widthId, heightId}) {
      if (id != nameId) grid->addWidget(new QLabel(DialogText(id == widthId ? "宽" : "高"), page), row + 1, column++);
      auto* label = new QLabel(page);
      label->setObjectName(QString::number(id));
      controls_[id] = label;
      if (id == nameId) {
        grid->addWidget(label, row, 1, 1, 3);
      } else {
        grid->addWidget(label, row + 1, column++);
      }
    }
  };
  addPaperLine(2, "当前逻辑纸", 1195, 1196, 1197);
  addPaperLine(4, "打印机纸张", 1198, 1199, 1200);
  auto* unit = new QLabel(DialogText("纸张大小单位: 毫米"), page);
  unit->setObjectName(QStringLiteral("1502"));
  grid->addWidget(unit, 6, 0, 1, 4);

  auto* placements = new QButtonGroup(page);
  const struct {
    const char* text;
    const char* id;
    PrintPropertiesDialog::Placement placement;
  } radios[] = {{"逻辑纸张居中", "1116", PrintPropertiesDialog::kCentred},
                {"逻辑纸张居左上", "1117", PrintPropertiesDialog::kTopLeft},
                {"平铺逻辑纸张", "1210", PrintPropertiesDialog::kTiled},
                {"拼页", "1106", PrintPropertiesDialog::kJoined}};
  // The four choices take rows 7 to 10, so the tiled one is in row 9, where the tiling button is
  // placed by a fixed number. Reordering the choices or adding a row above them means moving that
  // button too.
  int row = 7;
  for (const auto& r : radios) {
    QRadioButton* radio = AddRadio(page, r.text, r.id);
    placements->addButton(radio);
    grid->addWidget(radio, row++, 0, 1, 2);
    // Copied for the lambda, because the table is local to this function and gone by the time the
    // button is clicked.
    const PrintPropertiesDialog::Placement placement = r.placement;
    // The signal is clicked, not toggled: setChecked does not emit clicked, so ShowSwitches can
    // check a button without calling a setter of the dialog.
    connect(radio, &QRadioButton::clicked, this, [this, placement] {
      dialog_.SetPlacement(placement);
      EnableDependents();
    });
  }
  QPushButton* tiling = AddButton(page, "平铺设置(&T)", "1331");
  grid->addWidget(tiling, 9, 2, 1, 2);
  AddField(page, grid, row++, "拼页时附加边空宽:", PrintPropertiesDialog::kJoinMarginField, "1221");
  QPushButton* compare = AddButton(page, "纸张预示(&V)", "1504");
  grid->addWidget(compare, row, 0, 1, 4);

  connect(driver, &QPushButton::clicked, this, [this] {
    dialog_.EditDriverSettings();
    ShowPrinterPaper();
  });
  connect(printers_, qOverload<int>(&QComboBox::activated), this, [this](int index) {
    if (!filling_) dialog_.SelectPrinter(index);
  });
  // The tiling dialog writes into the working copy itself, and only on its OK, so the result of
  // exec is not needed here.
  connect(tiling, &QPushButton::clicked, this, [this] {
    TileSettingsDialog tile(dialog_.WorkingCopy(), this);
    tile.exec();
  });
  // The chart receives the sizes and the placement as they are at this click. The logical paper is
  // passed as a pointer, so it must stay valid until exec returns.
  connect(compare, &QPushButton::clicked, this, [this] {
    PaperCompareDialog chart(this);
    chart.Chart().printerWidth = dialog_.PrinterPaperWidth();
    chart.Chart().printerHeight = dialog_.PrinterPaperHeight();
    chart.Chart().pageFormat = &dialog_.LogicalPaper();
    chart.Chart().placement = dialog_.GetPlacement();
    chart.exec();
  });
}

void PrintPropertiesWindow::BuildTab1(QWidget* page) {
  auto* grid = new QGridLayout(page);
  auto* ranges = new QButtonGroup(page);
  const struct {
    const char* text;
    const char* id;
    std::uint32_t bit;
  } radios[] = {{"当前页向后所有页", "1119", document::kPrintFromCurrentPage},
                {"全部", "1118", document::kPrintAllPages},
                {"当前所定义块涉及页", "1121", document::kPrintBlockPages},
                {"自定义(页号相对于文首页号):", "1120", document::kPrintPageRange}};
  int row = 0;
  for (const auto& r : radios) {
    QRadioButton* radio = AddRadio(page, r.text, r.id);
    ranges->addButton(radio);
    grid->addWidget(radio, row++, 0, 1, 3);
    const std::uint32_t bit = r.bit;
    // The fields are enabled before the focus is moved, because Qt gives no focus to a disabled
    // widget and the range fields are disabled under the other three choices.
    connect(radio, &QRadioButton::clicked, this, [this, bit] {
      dialog_.SetRange(bit);
      EnableDependents();
      if (bit == document::kPrintPageRange) Control(PrintPropertiesDialog::kRangeFromField)->setFocus();
    });
  }
  AddField(page, grid, row++, "首页页号:", PrintPropertiesDialog::kRangeFromField, "1043");
  AddField(page, grid, row++, "末页页号:", PrintPropertiesDialog::kRangeToField, "1045");
  QCheckBox* toEnd = AddCheck(page, "向后所有页", "1185");
  grid->addWidget(toEnd, row++, 0, 1, 3);
  QCheckBox* printed = AddCheck(page, "自定义页号为打印页号(在打印预览时显示的页号即为打印页号)", "1122");
  grid->addWidget(printed, row++, 0, 1, 3);
  auto* selection = new QGroupBox(DialogText("页选择"), page);
  auto* selectionLayout = new QHBoxLayout(selection);
  // A group of its own keeps the odd and even choice independent of the range choice above.
  auto* selectionGroup = new QButtonGroup(page);
  const struct {
    const char* text;
    const char* id;
    PrintPropertiesDialog::PageSelection selection;
  } pagesRadios[] = {{"所有页", "1209", PrintPropertiesDialog::kAllPages},
                     {"奇数页", "1190", PrintPropertiesDialog::kOddPages},
                     {"偶数页", "1194", PrintPropertiesDialog::kEvenPages}};
  for (const auto& r : pagesRadios) {
    QRadioButton* radio = AddRadio(selection, r.text, r.id);
    selectionGroup->addButton(radio);
    selectionLayout->addWidget(radio);
    const PrintPropertiesDialog::PageSelection s = r.selection;
    connect(radio, &QRadioButton::clicked, this, [this, s] { dialog_.SetPageSelection(s); });
  }
  grid->addWidget(selection, row, 0, 1, 3);

  // Ticking the box makes the end of the range open, so its field is emptied and disabled and the
  // focus goes to the start field. Clearing the box enables the end field again and moves the
  // focus there. EnableDependents has to come before setFocus for the second case to work.
  connect(toEnd, &QCheckBox::clicked, this, [this](bool on) {
    dialog_.SetToEnd(on);
    ShowField(PrintPropertiesDialog::kRangeToField);
    EnableDependents();
    Control(on ? PrintPropertiesDialog::kRangeFromField : PrintPropertiesDialog::kRangeToField)->setFocus();
  });
  connect(printed, &QCheckBox::clicked, this, [this](bool on) {
    dialog_.SetPrintedPageNumbers(on);
    // The dialog may report other numbers once the way of counting pages changes, so the fields
    // are read again.
    ShowFields();
  });
}

void PrintPropertiesWindow::BuildTab2(QWidget* page) {
  auto* grid = new QGridLayout(page);
  AddField(page, grid, 0, "文首页号:", PrintPropertiesDialog::kFirstPageField, "1041");
  AddField(page, grid, 1, "打印份数:", PrintPropertiesDialog::kCopiesField, "1047");
  QCheckBox* byPrinter = AddCheck(page, "使用打印机的多份打印功能", "1339");
  grid->addWidget(byPrinter, 2, 0, 1, 3);
  grid->setRowStretch(3, 1);
  connect(byPrinter, &QCheckBox::clicked, this,
          [this](bool on) { dialog_.SetFlag(document::kPrintCopiesByPrinter, on); });
}

void PrintPropertiesWindow::BuildTab3(QWidget* page) {
  auto* grid = new QGridLayout(page);
  const struct {
    const char* text;
    const char* id;
    std::uint32_t bit;
  } checks[] = {{"打印纸张背景", "1186", document::kPrintBackground},
                {"打印装订线", "1187", document::kPrintBindingLine},
                {"打印纸张轮廓线", "1189", document::kPrintPaperOutline},
                {"打印页号", "1253", document::kPrintNoPageNumbers},
                {"非通栏折页时以小册方式打印", "1192", document::kPrintBooklet}};
  int row = 0;
  for (const auto& c : checks) {
    QCheckBox* check = AddCheck(page, c.text, c.id);
    grid->addWidget(check, row++, 0, 1, 3);
    const std::uint32_t bit = c.bit;
    connect(check, &QCheckBox::clicked, this, [this, bit](bool on) {
      // The bit means the opposite of the caption: the box offers to print page numbers, the flag
      // says there are none. It therefore goes through its own setter, and ShowSwitches ticks the
      // box when the bit is 0.
      if (bit == document::kPrintNoPageNumbers) {
        dialog_.SetPrintPageNumbers(on);
      } else {
        dialog_.SetFlag(bit, on);
      }
      // Among these five boxes only booklet printing has a dependent field, the sheets per
      // booklet. It is enabled first, then given the focus.
      if (bit == document::kPrintBooklet) {
        EnableDependents();
        if (on) Control(PrintPropertiesDialog::kSheetsPerBookletField)->setFocus();
      }
    });
  }
  AddField(page, grid, row++, "单本纸张数:", PrintPropertiesDialog::kSheetsPerBookletField, "2027");
  const struct {
    const char* text;
    const char* id;
    std::uint32_t bit;
  } more[] = {{"彩色文字自动转换成灰度", "1222", document::kPrintColorTextAsGrey},
              {"不使用打印机的硬字库", "1223", document::kPrintPrinterFonts},
              {"采用第二种图像打印方式", "1224", document::kPrintSecondPictureMethod}};
  for (const auto& c : more) {
    QCheckBox* check = AddCheck(page, c.text, c.id);
    grid->addWidget(check, row++, 0, 1, 3);
    const std::uint32_t bit = c.bit;
    connect(check, &QCheckBox::clicked, this, [this, bit](bool on) { dialog_.SetFlag(bit, on); });
  }
  QCheckBox* rotate = AddCheck(page, "旋转", "1336");
  QCheckBox* mirror = AddCheck(page, "镜象", "1337");
  grid->addWidget(rotate, row, 0);
  grid->addWidget(mirror, row++, 1);
  auto* note = new QLabel(DialogText("此两项只能处理黑白两色,耗用内存大且不能预览."), page);
  note->setObjectName(QStringLiteral("1338"));
  grid->addWidget(note, row, 0, 1, 3);
  // Turning the page turns the paper it is printed on.
  connect(rotate, &QCheckBox::clicked, this, [this](bool on) {
    // The boxes are read back after the call, so they show what the dialog stored and not merely
    // what was clicked. The same holds for the mirror box.
    dialog_.SetRotate(on);
    ShowSwitches();
    ShowPrinterPaper();
  });
  connect(mirror, &QCheckBox::clicked, this, [this](bool on) {
    dialog_.SetMirror(on);
    ShowSwitches();
    ShowPrinterPaper();
  });
}

// The printer list has to exist before ChosenPrinter is asked. A negative index ends the run
// before the window opens; otherwise the result is the code the window was closed with, as set in
// Confirm for the confirming buttons.
int PrintPropertiesWindow::Run() {
  if (!dialog_.IsListBuilt()) dialog_.BuildPrinterList();
  if (dialog_.ChosenPrinter() < 0) return platform::IDCANCEL;
  Initialise();
  return exec();
}

// Fills the window from the dialog, with filling_ set so that the printer list's handler does not
// select a printer meanwhile. The dependent controls are enabled last, when the values they depend
// on have been settled.
void PrintPropertiesWindow::Initialise() {
  filling_ = true;
  printers_->clear();
  for (int i = 0; i < dialog_.PrinterCount(); ++i) printers_->addItem(Gbk(dialog_.PrinterComboText(i)));
  printers_->setCurrentIndex(dialog_.ChosenPrinter());
  static_cast<QLabel*>(Control(1195))->setText(Gbk(dialog_.LogicalPaperText()));
  static_cast<QLabel*>(Control(1196))->setText(Gbk(dialog_.LogicalPaperWidthText()));
  static_cast<QLabel*>(Control(1197))->setText(Gbk(dialog_.LogicalPaperHeightText()));
  // Comes before the fields and switches are read, so that they show the working copy as this call
  // leaves it.
  dialog_.PrepareForWindow();
  // These two controls are enabled or disabled only here; EnableDependents does not touch them.
  Control(1121)->setEnabled(dialog_.DocumentHasBlock());
  Control(1192)->setEnabled(dialog_.BookletPossible());
  // When a print job asks, button 1 starts the printing, and button 1501 appears with the caption
  // that button 1 had before. Otherwise 6 and 1501 stay hidden and button 1 just confirms the
  // settings.
  if (dialog_.Mode() == PrintPropertiesDialog::kPrint) {
    setWindowTitle(DialogText("打印对话框"));
    static_cast<QPushButton*>(Control(1))->setText(DialogText("开始打印(&P)"));
    Control(6)->show();
    Control(1501)->show();
  }
  ShowFields();
  ShowSwitches();
  filling_ = false;
  ShowRememberedTab();
  EnableDependents();
  ShowPrinterPaper();
}

void PrintPropertiesWindow::ShowField(Field field) {
  auto* edit = static_cast<QLineEdit*>(Control(field));
  // A value typed and not yet checked stays as typed.
  if (IsTyped(edit)) return;
  const int value = dialog_.FieldValue(field);
  if (field == PrintPropertiesDialog::kJoinMarginField) {
    SetTenthsText(edit, value);
  } else if (field == PrintPropertiesDialog::kRangeToField && value == -1) {
    edit->clear();
  } else {
    SetIntText(edit, value);
  }
}

void PrintPropertiesWindow::ShowFields() {
  for (const auto& [edit, field] : fields_) ShowField(field);
}

// Only the chosen radio button of each set is checked here, and its button group unchecks the
// others. The cast in the helper is not verified at run time, so each id passed to it must belong
// to a button.
void PrintPropertiesWindow::ShowSwitches() {
  const document::CDocPrintInfo& w = dialog_.WorkingCopy();
  auto check = [this](int id, bool on) { static_cast<QAbstractButton*>(Control(id))->setChecked(on); };
  switch (dialog_.GetPlacement()) {
    case PrintPropertiesDialog::kJoined: check(1106, true); break;
    case PrintPropertiesDialog::kTiled: check(1210, true); break;
    case PrintPropertiesDialog::kTopLeft: check(1117, true); break;
    case PrintPropertiesDialog::kCentred: check(1116, true); break;
  }
  switch (dialog_.GetRange()) {
    case document::kPrintAllPages: check(1118, true); break;
    case document::kPrintBlockPages: check(1121, true); break;
    case document::kPrintPageRange: check(1120, true); break;
    // The range from the current page onwards has no case of its own; a value not listed above is
    // shown as that choice.
    default: check(1119, true); break;
  }
  check(1185, w.m_rangeLast == -1);
  check(1122, (w.m_flags & document::kPrintRangeInPageNumbers) != 0);
  switch (dialog_.GetPageSelection()) {
    case PrintPropertiesDialog::kOddPages: check(1190, true); break;
    case PrintPropertiesDialog::kEvenPages: check(1194, true); break;
    case PrintPropertiesDialog::kAllPages: check(1209, true); break;
  }
  check(1339, (w.m_flags & document::kPrintCopiesByPrinter) != 0);
  check(1186, (w.m_flags & document::kPrintBackground) != 0);
  check(1187, (w.m_flags & document::kPrintBindingLine) != 0);
  check(1189, (w.m_flags & document::kPrintPaperOutline) != 0);
  check(1253, (w.m_flags & document::kPrintNoPageNumbers) == 0);
  check(1192, (w.m_flags & document::kPrintBooklet) != 0);
  check(1222, (w.m_flags & document::kPrintColorTextAsGrey) != 0);
  check(1223, (w.m_flags & document::kPrintPrinterFonts) != 0);
  check(1224, (w.m_flags & document::kPrintSecondPictureMethod) != 0);
  check(1336, (w.m_flags & document::kPrintRotate) != 0);
  check(1337, (w.m_flags & document::kPrintMirror) != 0);
}

// Reads the dialog and not the widgets, so it must be called after the setter that changed
// something. Each field is switched together with its arrows, which have separate ids.
void PrintPropertiesWindow::EnableDependents() {
  const document::CDocPrintInfo& w = dialog_.WorkingCopy();
  const bool custom = dialog_.GetRange() == document::kPrintPageRange;
  const bool toEnd = w.m_rangeLast == -1;
  for (int id : {static_cast<int>(PrintPropertiesDialog::kRangeFromField), 1043, 1185, 1122}) {
    Control(id)->setEnabled(custom);
  }
  // The end field needs a custom range and a fixed end. With a custom range from 3 to -1, the
  // start stays editable while the end field and its arrows are grey.
  Control(PrintPropertiesDialog::kRangeToField)->setEnabled(custom && !toEnd);
  Control(1045)->setEnabled(custom && !toEnd);
  const bool join = dialog_.GetPlacement() == PrintPropertiesDialog::kJoined;
  Control(PrintPropertiesDialog::kJoinMarginField)->setEnabled(join);
  Control(1221)->setEnabled(join);
  // The flag alone is not enough: it may be set in the options while a booklet is not possible,
  // and then the sheet count must stay disabled.
  const bool booklet = (w.m_flags & document::kPrintBooklet) != 0 && dialog_.BookletPossible();
  Control(PrintPropertiesDialog::kSheetsPerBookletField)->setEnabled(booklet);
  Control(2027)->setEnabled(booklet);
  Control(1331)->setEnabled(dialog_.GetPlacement() == PrintPropertiesDialog::kTiled);
}

// The dialog's function of the same name runs first, and the three texts are fetched after it.
// Called when the window is filled and after the driver settings, rotation or mirroring were
// changed, as these can alter the paper shown.
void PrintPropertiesWindow::ShowPrinterPaper() {
  dialog_.ShowPrinterPaper();
  static_cast<QLabel*>(Control(1198))->setText(Gbk(dialog_.PrinterPaperText()));
  static_cast<QLabel*>(Control(1199))->setText(Gbk(dialog_.PrinterPaperWidthText()));
  static_cast<QLabel*>(Control(1200))->setText(Gbk(dialog_.PrinterPaperHeightText()));
}

// The join margin is the only length among the fields and is read in 0.1 mm, so "3.5 毫米" is passed
// on as 35; the others are plain integers. An empty field is passed on as no value, and
// AcceptField decides what that means. The edit must have been made by AddField, since at throws
// for an unknown key.
std::optional<std::string> PrintPropertiesWindow::CheckField(QLineEdit* edit) {
  const Field field = fields_.at(edit);
  const std::optional<int> value = field == PrintPropertiesDialog::kJoinMarginField ? TenthsOf(edit) : IntOf(edit);
  return dialog_.AcceptField(field, value);
}

void PrintPropertiesWindow::FieldAccepted() {
  ShowFields();
  ShowSwitches();
  EnableDependents();
}

void PrintPropertiesWindow::StepSpin(Field field, bool up) {
  auto* edit = static_cast<QLineEdit*>(Control(field));
  // The arrows take no focus, so typed text may still be unchecked at this point. It is checked
  // first, and a refusal cancels the step. Without this the step would start from the value stored
  // earlier, and ShowField would leave the typed text standing.
  if (IsTyped(edit) && !LeaveField(edit)) return;
  if (dialog_.Spin(field, up)) {
    ShowFields();
    ShowSwitches();
    EnableDependents();
  }
}

// If a typed field fails its check, nothing is applied and the window stays open. Otherwise the
// settings are applied for all three buttons, and the id decides only the result.
void PrintPropertiesWindow::Confirm(int id) {
  if (!CheckTypedFields()) return;
  dialog_.ApplyPrintInfo();
  if (id == 1) {
    done(platform::IDOK);
  } else if (id == PrintPropertiesDialog::kPrintToFile) {
    done(PrintPropertiesDialog::kPrintToFile);
  } else {
    // Button 1501 has applied the settings but reports IDCANCEL, so a caller that prints on IDOK
    // does not start. A result of IDCANCEL therefore does not prove that the print options are
    // unchanged.
    done(platform::IDCANCEL);
  }
}

// Must run before the dialog is first shown. The callback creates a new window for each run and
// destroys it on return, so nothing of the window's own state carries over to the next run.
void InstallPrintPropertiesWindow() {
  document::SetPrintPropertiesWindow([](PrintPropertiesDialog& dialog) {
    PrintPropertiesWindow window(dialog, platform::DialogParent());
    return window.Run();
  });
}

}  // namespace dialogs
