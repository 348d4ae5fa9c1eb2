/*
 * Builds the tabbed page setup dialog and keeps its controls in step with a PageSetup working
 * copy. A handler passes the user's change to the copy and, as a rule, calls Refresh, which
 * rewrites the controls and the preview from it, so the copy and not the widgets holds the state.
 * Controls are registered by number while the tabs are built, and later code finds them by those
 * numbers. The document is written only in Confirm, through Apply; the button that was pressed
 * then decides whether the print settings follow.
 */
#include "dialogs/page/page_setup_dialog.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QImage>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>
#include <algorithm>
#include <array>

#include "dialogs/objects/border_dialogs.h"
#include "dialogs/controls/control_messages.h"
#include "dialogs/page/paper_picture_dialog.h"
#include "dialogs/page/paper_compare_dialog.h"
#include "dialogs/page/print_properties_controls.h"
#include "document/efad_doc.h"
#include "document/print/print_properties.h"
#include "platform/cp936.h"
#include "platform/prompter.h"
#include "platform/qt/qt_device_context.h"
#include "platform/qt/qt_text.h"
#include "textcore/units.h"

namespace dialogs {

namespace {

using document::PageFormat;

// clang-format off
constexpr const char* kPageNumberPositions[] = {
    "无页号", "上边左", "上边中", "上边右", "下边左", "下边中", "下边右", "上边奇右偶左", "下边奇右偶左"};
// A document colour missing from this list gets an entry of its own when the paper tab is built.
constexpr platform::ColorRef kBackgroundColors[] = {
    platform::RGB(255, 255, 255), platform::RGB(255, 255, 192), platform::RGB(255, 224, 192),
    platform::RGB(255, 192, 192), platform::RGB(192, 255, 192), platform::RGB(192, 255, 255),
    platform::RGB(192, 224, 255), platform::RGB(224, 192, 255), platform::RGB(224, 224, 224),
    platform::RGB(192, 192, 192), platform::RGB(255, 255, 0),   platform::RGB(0, 255, 255)};
// clang-format on

constexpr QSize kLineSampleSize(96, 14);

// Unpacks the colour into its three channels, because QColor takes red, green and blue separately.
QIcon Swatch(platform::ColorRef c) {
  QPixmap pixmap(16, 12);
  pixmap.fill(QColor(platform::GetRValue(c), platform::GetGValue(c), platform::GetBValue(c)));
  return QIcon(pixmap);
}

QString NoLineText(int tag) { return DialogText(tag == 1 ? "无页眉线" : "无页脚线"); }

// A sample of a line style across a picture of the given size (pixels of a
// screen of 96 dots per inch): its bands centred by its thickness.
QPixmap LineSample(const document::LineStyle& line, QSize size) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(Qt::white);
  // Without a line the sample stays plain white. Otherwise sizes are converted from pixels to the
  // line's own units: 96 pixels at 96 dots per inch are 25.4 mm, about 254 tenths. The drawing
  // context goes out of scope before the image is turned into a pixmap.
  if (line.m_type != 0) {
    platform::QtImageDeviceContext dc(image, 96);
    textcore::SetTenthMmMapping(dc);
    const platform::Size area = dc.DPtoLP(platform::Size{size.width(), size.height()});
    // Four pixels stay free at either end of the line.
    const int margin = dc.DPtoLP(platform::Size{4, 0}).cx;
    line.Draw(dc, margin, (area.cy - line.GetThickness()) / 2, area.cx - margin, 0);
  }
  return QPixmap::fromImage(image);
}

}  // namespace

// ---- the dialog ------------------------------------------------------------------------

PageFormatDialog::PageFormatDialog(document::CEFADDoc& doc, QWidget* parent)
    : CheckedTabDialog(parent, PageSetup::RememberedTab(),
                       {1130, PageSetup::kTopField, PageSetup::kHeaderHeightField, 0}),
      setup_(doc) {
  setWindowTitle(DialogText("页面设置对话框"));
  auto* layout = new QVBoxLayout(this);
  const std::vector<QWidget*> pages = AddTabs(layout, {"纸张", "页边距", "页眉页脚", "折页与页号位置"});
  auto* body = new QHBoxLayout;
  body->addWidget(Pages(), 1);
  preview_ = new PageLayoutPreview(this);
  preview_->setObjectName(QStringLiteral("1075"));
  preview_->setMinimumSize(120, 150);
  body->addWidget(preview_);
  layout->addLayout(body);
  // Each builder registers its controls, which the calls at the end of the constructor rely on.
  BuildPaperTab(pages[0]);
  BuildMarginsTab(pages[1]);
  BuildHeaderTab(pages[2]);
  BuildFoldingTab(pages[3]);
  // The popups of the header and footer lines' style and colour buttons.
  linePopup_ = new LineStylePopup(this);
  // The two popups are shared by the header and footer lines; the tag set before showing tells
  // which line a choice belongs to.
  linePopup_->owner = this;
  colorPopup_ = new ColorPalettePopup(this);
  colorPopup_->owner = this;

  auto* separator = new QFrame(this);
  separator->setObjectName(QStringLiteral("1204"));
  separator->setFrameShape(QFrame::HLine);
  layout->addWidget(separator);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  const struct {
    const char* text;
    int id;
  } kButtons[] = {{"确定(&S) 并 进行打印设置", 1}, {"确定(&O) 并 退出对话框", 1488}, {"取消(&C)", 2}};
  for (const auto& b : kButtons) {
    auto* button = new QPushButton(DialogText(b.text), this);
    button->setObjectName(QString::number(b.id));
    // Qt would otherwise make a focused button the default one, and Enter would stop meaning the
    // first button.
    button->setAutoDefault(false);
    controls_[b.id] = button;
    buttons->addWidget(button);
    // The number is copied for the lambda, since the table it comes from is gone once the
    // constructor returns.
    const int id = b.id;
    connect(button, &QPushButton::clicked, this, [this, id] { id == 2 ? Cancel() : Confirm(id); });
  }
  static_cast<QPushButton*>(Control(1))->setDefault(true);
  // Cancel takes no focus: a wrong field is left without its message.
  Control(2)->setFocusPolicy(Qt::NoFocus);
  layout->addLayout(buttons);

  // Both calls look up controls from several tabs, and Refresh also writes to the preview, so they
  // come after everything has been built.
  RelabelMargins();
  Refresh();
  ShowRememberedTab();
}

// Only creates and registers the button; the caller puts it into a button group and a layout.
QRadioButton* PageFormatDialog::AddRadio(QWidget* page, const char* text, int id) {
  auto* radio = new QRadioButton(DialogText(text), page);
  radio->setObjectName(QString::number(id));
  controls_[id] = radio;
  return radio;
}

// Fills three neighbouring cells of the grid with caption, edit and arrows. The field's enum value
// doubles as the control number of the edit, so Control can be called with a field directly.
QLineEdit* PageFormatDialog::AddField(QWidget* page, QGridLayout* grid, int row, int column, const char* label,
                                      int labelId, PageSetup::Field field, const char* spinId) {
  auto* caption = new QLabel(DialogText(label), page);
  // A number of 0 means the caption never changes and needs no lookup; the left and right margins
  // pass real ones for RelabelMargins.
  if (labelId) {
    caption->setObjectName(QString::number(labelId));
    controls_[labelId] = caption;
  }
  grid->addWidget(caption, row, column);
  QLineEdit* edit = MakeField(page, QByteArray::number(static_cast<int>(field)).constData());
  caption->setBuddy(edit);  // the label's (&x) moves to its field
  controls_[field] = edit;
  // The way back from edit to field, used by CheckField and by the loop in Refresh.
  fields_[edit] = field;
  WatchField(edit);
  grid->addWidget(edit, row, column + 1);
  auto* spin = new SpinArrows(page, spinId, [this, field](bool up) { StepSpin(field, up); });
  // The arrows are registered under their own number, so they can be disabled together with their
  // field.
  controls_[QString::fromLatin1(spinId).toInt()] = spin;
  grid->addWidget(spin, row, column + 2);
  return edit;
}

void PageFormatDialog::BuildPaperTab(QWidget* page) {
  auto* grid = new QGridLayout(page);
  auto* papersLabel = new QLabel(DialogText("纸张(&P):"), page);
  grid->addWidget(papersLabel, 0, 0);
  auto* papers = new QComboBox(page);
  papersLabel->setBuddy(papers);
  papers->setObjectName(QStringLiteral("1130"));
  controls_[1130] = papers;
  for (const document::PaperSize& row : document::PaperTable()) {
    // The list stops at the first row without a name and skips none before it, so a list index is
    // also a table row. ChoosePaper and PaperRow depend on that.
    if (row.name.empty()) break;
    papers->addItem(platform::FromGbk(row.name));
  }
  grid->addWidget(papers, 0, 1, 1, 2);
  AddField(page, grid, 1, 0, "宽度(&W):", 0, PageSetup::kPaperWidthField, "1055");
  AddField(page, grid, 2, 0, "高度(&H):", 0, PageSetup::kPaperHeightField, "1057");

  auto* orientation = new QGroupBox(DialogText("纸张方向"), page);
  auto* orientationLayout = new QHBoxLayout(orientation);
  auto* orientationGroup = new QButtonGroup(page);
  QRadioButton* portrait = AddRadio(orientation, "纵向", 1188);
  QRadioButton* landscape = AddRadio(orientation, "横向", 1189);
  for (QRadioButton* r : {portrait, landscape}) {
    orientationGroup->addButton(r);
    orientationLayout->addWidget(r);
  }
  grid->addWidget(orientation, 3, 0, 1, 3);
  auto* border = new QPushButton(DialogText("版芯边框"), page);
  border->setObjectName(QStringLiteral("1401"));
  controls_[1401] = border;
  // The border dialog is given the working copy's format, not the document's. The temporary lives
  // until exec returns.
  connect(border, &QPushButton::clicked, this, [this] { PageBodyBorderDialog(setup_.Format(), this).exec(); });
  grid->addWidget(border, 4, 0);

  auto* background = new QGroupBox(DialogText("纸张背景(&K)"), page);
  auto* backgroundLayout = new QGridLayout(background);
  auto* backgroundGroup = new QButtonGroup(page);
  QRadioButton* colour = AddRadio(background, "颜色:", 1121);
  QRadioButton* image = AddRadio(background, "图像:", 1122);
  backgroundGroup->addButton(colour);
  backgroundGroup->addButton(image);
  auto* colours = new QComboBox(background);
  colours->setObjectName(QStringLiteral("1131"));
  controls_[1131] = colours;
  const platform::ColorRef current = setup_.Format().m_backgroundColor;
  for (platform::ColorRef c : kBackgroundColors) colours->addItem(Swatch(c), QString(), static_cast<uint>(c));
  // Adding the document's own colour lets it be shown as selected, and Confirm then passes it back
  // unchanged.
  if (current != PageFormat::kNoColor && colours->findData(static_cast<uint>(current)) < 0) {
    colours->addItem(Swatch(current), QString(), static_cast<uint>(current));
  }
  // Without a colour nothing is selected, which Confirm reads as no choice.
  colours->setCurrentIndex(current == PageFormat::kNoColor ? -1 : colours->findData(static_cast<uint>(current)));
  auto* set = new QPushButton(DialogText("设定"), background);
  set->setObjectName(QStringLiteral("1133"));
  controls_[1133] = set;
  backgroundLayout->addWidget(colour, 0, 0);
  backgroundLayout->addWidget(colours, 0, 1);
  backgroundLayout->addWidget(image, 1, 0);
  backgroundLayout->addWidget(set, 1, 1);
  grid->addWidget(background, 5, 0, 1, 3);

  // The activated signal comes only from the user, so setting the index in Refresh does not choose
  // the paper again and reset its margins.
  connect(papers, qOverload<int>(&QComboBox::activated), this, [this](int row) {
    setup_.ChoosePaper(row);
    Refresh();
  });
  connect(portrait, &QRadioButton::clicked, this, [this] {
    setup_.SetOrientation(PageFormat::kPortrait);
    Refresh();
  });
  connect(landscape, &QRadioButton::clicked, this, [this] {
    setup_.SetOrientation(PageFormat::kLandscape);
    Refresh();
  });
  connect(colour, &QRadioButton::clicked, this, [this] {
    setup_.SetBackgroundKind(0);
    Refresh();
    // Refresh has to come first: it enables the list, and a disabled control cannot take the
    // focus.
    Control(1131)->setFocus();
  });
  connect(image, &QRadioButton::clicked, this, [this] {
    setup_.SetBackgroundKind(1);
    Refresh();
    // The button is likewise enabled by Refresh before it gets the focus.
    Control(1133)->setFocus();
  });
  connect(set, &QPushButton::clicked, this, [this] { ChooseBackgroundImage(); });
}

void PageFormatDialog::BuildMarginsTab(QWidget* page) {
  auto* grid = new QGridLayout(page);
  AddField(page, grid, 0, 0, "上(&T):", 0, PageSetup::kTopField, "1036");
  AddField(page, grid, 1, 0, "下(&B):", 0, PageSetup::kBottomField, "1038");
  // These two captions carry numbers because mirrored margins change their text.
  AddField(page, grid, 2, 0, "左(&L):", 1115, PageSetup::kLeftField, "1039");
  AddField(page, grid, 3, 0, "右(&R):", 1114, PageSetup::kRightField, "1040");
  AddField(page, grid, 4, 0, "装订线(&U):", 0, PageSetup::kBindingField, "1045");
  auto* mirror = new QCheckBox(DialogText("对称页边距"), page);
  mirror->setObjectName(QStringLiteral("1106"));
  controls_[1106] = mirror;
  grid->addWidget(mirror, 5, 0, 1, 3);
  auto* binding = new QGroupBox(DialogText("装订位置"), page);
  auto* bindingLayout = new QHBoxLayout(binding);
  auto* bindingGroup = new QButtonGroup(page);
  QRadioButton* edge = AddRadio(binding, "边", 1116);
  QRadioButton* top = AddRadio(binding, "顶", 1117);
  for (QRadioButton* r : {edge, top}) {
    bindingGroup->addButton(r);
    bindingLayout->addWidget(r);
  }
  grid->addWidget(binding, 6, 0, 1, 3);
  connect(mirror, &QCheckBox::clicked, this, [this](bool on) {
    setup_.SetMirrorMargins(on);
    // Refresh does not touch the captions, so they are changed here.
    RelabelMargins();
    Refresh();
  });
  connect(edge, &QRadioButton::clicked, this, [this] {
    setup_.SetBindingAtTop(false);
    // Changing the edge sets the binding width to 0, and this shows it in the field.
    Refresh();
  });
  connect(top, &QRadioButton::clicked, this, [this] {
    setup_.SetBindingAtTop(true);
    Refresh();
  });
}

void PageFormatDialog::BuildHeaderTab(QWidget* page) {
  auto* grid = new QGridLayout(page);
  AddField(page, grid, 0, 0, "页眉高度(&E):", 0, PageSetup::kHeaderHeightField, "1047");
  AddField(page, grid, 1, 0, "页眉距顶边(&I):", 0, PageSetup::kHeaderDistanceField, "1049");
  AddField(page, grid, 2, 0, "页脚高度(&Y):", 0, PageSetup::kFooterHeightField, "1051");
  AddField(page, grid, 3, 0, "页脚距底边(&Z):", 0, PageSetup::kFooterDistanceField, "1053");
  // One row per line, tag 1 for the header and 2 for the footer, with the numbers of its three
  // controls. The same numbers are written out in FillWidths, Refresh and the popup methods and
  // must agree with them.
  const struct {
    const char* label;
    int tag, style, colour, widths;
  } lines[] = {{"页眉线:", 1, 1197, 1201, 1200}, {"页脚线:", 2, 1199, 1203, 1202}};
  int row = 4;
  for (const auto& l : lines) {
    grid->addWidget(new QLabel(DialogText(l.label), page), row, 0);
    auto* style = new QPushButton(page);
    style->setObjectName(QString::number(l.style));
    controls_[l.style] = style;
    auto* colour = new QPushButton(page);
    colour->setObjectName(QString::number(l.colour));
    controls_[l.colour] = colour;
    auto* widths = new QComboBox(page);
    widths->setObjectName(QString::number(l.widths));
    controls_[l.widths] = widths;
    grid->addWidget(style, row, 1);
    grid->addWidget(colour, row, 2);
    grid->addWidget(widths, row, 3);
    const int tag = l.tag;
    connect(style, &QPushButton::clicked, this, [this, tag] { ChooseLineType(tag); });
    connect(colour, &QPushButton::clicked, this, [this, tag] { ChooseLineColor(tag); });
    connect(widths, qOverload<int>(&QComboBox::activated), this, [this, tag, widths](int index) {
      // The item's data is the width in hundredths of a point; its text is only for display.
      setup_.SetLineWidth(tag, widths->itemData(index).toInt());
      Refresh();
    });
    ++row;
  }
  // The lists are filled here and again when a line's type changes, but not by Refresh.
  FillWidths(1);
  FillWidths(2);
}

void PageFormatDialog::BuildFoldingTab(QWidget* page) {
  auto* grid = new QGridLayout(page);
  auto* folding = new QGroupBox(DialogText("折页方式"), page);
  auto* foldingLayout = new QVBoxLayout(folding);
  auto* foldingGroup = new QButtonGroup(page);
  // The button numbers rise in the order of the Folding values, and Refresh finds the button to
  // check by adding the value to 1214.
  const struct {
    const char* text;
    int id;
    PageSetup::Folding folding;
  } radios[] = {{"不折页", 1214, PageSetup::kNoFolding},
                {"自动折页", 1215, PageSetup::kFoldAutomatic},
                {"通栏", 1216, PageSetup::kFoldFullWidth},
                {"不通栏", 1217, PageSetup::kFoldHalfPages}};
  for (const auto& r : radios) {
    QRadioButton* radio = AddRadio(folding, r.text, r.id);
    foldingGroup->addButton(radio);
    foldingLayout->addWidget(radio);
    const PageSetup::Folding f = r.folding;
    connect(radio, &QRadioButton::clicked, this, [this, f] {
      setup_.SetFolding(f);
      Refresh();
      // The gap field is disabled while folding is off, so it can take the focus only after
      // Refresh.
      if (f == PageSetup::kFoldFullWidth) Control(PageSetup::kMiddleGapField)->setFocus();
    });
  }
  grid->addWidget(folding, 0, 0, 1, 3);
  AddField(page, grid, 1, 0, "通栏时中缝宽(&S):", 0, PageSetup::kMiddleGapField, "1059");
  auto* positionsLabel = new QLabel(DialogText("页号位置(&N):"), page);
  grid->addWidget(positionsLabel, 2, 0);
  auto* positions = new QComboBox(page);
  positionsLabel->setBuddy(positions);
  positions->setObjectName(QStringLiteral("1132"));
  controls_[1132] = positions;
  // The index in this list is stored as the page number position, so reordering the texts would
  // change what the stored values mean.
  for (const char* p : kPageNumberPositions) positions->addItem(DialogText(p));
  grid->addWidget(positions, 2, 1, 1, 2);
  connect(positions, qOverload<int>(&QComboBox::activated), this, [this](int index) {
    setup_.SetPageNumberPosition(index);
    Refresh();
  });
}

void PageFormatDialog::RelabelMargins() {
  const bool mirrored = setup_.Format().m_mirrorMargins != 0;
  // Both texts keep the same shortcut letter, so Alt+L and Alt+R reach the same fields either way.
  static_cast<QLabel*>(Control(1115))->setText(DialogText(mirrored ? "内(&L):" : "左(&L):"));
  static_cast<QLabel*>(Control(1114))->setText(DialogText(mirrored ? "外(&R):" : "右(&R):"));
}

// Rebuilds the list for the line's current type and selects its current width. A line of type 0
// leaves the list empty.
void PageFormatDialog::FillWidths(int tag) {
  auto* combo = static_cast<QComboBox*>(Control(tag == 1 ? 1200 : 1202));
  const document::LineStyle& line = setup_.Line(tag);
  combo->clear();
  int defaultWidth = 0;
  std::array<int, 8> widths{};
  const int count = line.m_type == 0 ? 0 : line.GetWidthChoices(defaultWidth, widths);
  // The list works in hundredths of a point, so a width of 0.75 is looked up as 75.
  const int current = static_cast<int>(line.m_width * 100);
  for (int i = 0; i < count; ++i) {
    combo->addItem(platform::FromGbk(WidthChoiceText(widths[static_cast<std::size_t>(i)])),
                   widths[static_cast<std::size_t>(i)]);
    // Qt selects the first item added to an empty list, so a width that matches no choice shows
    // the first one.
    if (widths[static_cast<std::size_t>(i)] == current) combo->setCurrentIndex(i);
  }
}

// Writes the whole working copy into the controls. Setting them from code does not emit the
// clicked and activated signals the handlers listen to, so this cannot start another change.
void PageFormatDialog::Refresh() {
  // Stays set until the last line, so a return added in between would have to clear it.
  filling_ = true;
  const PageFormat& p = setup_.Format();
  // A value typed and not yet checked stays as typed.
  int shownWidth = p.m_paperWidth;
  int shownHeight = p.m_paperHeight;
  // Works on local copies: the size shown may differ from the stored one, which stays as it is.
  document::ShownPaperSize(shownWidth, shownHeight);
  for (const auto& [edit, field] : fields_) {
    if (IsTyped(edit)) continue;
    if (field == PageSetup::kPaperWidthField) SetTenthsText(edit, shownWidth);
    else if (field == PageSetup::kPaperHeightField) SetTenthsText(edit, shownHeight);
    else SetTenthsText(edit, setup_.FieldValue(field));
  }
  auto check = [this](int id, bool on) { static_cast<QAbstractButton*>(Control(id))->setChecked(on); };
  check(1106, p.m_mirrorMargins != 0);
  // Checking one button is enough, because its exclusive group releases the other.
  check(p.m_bindingAtTop ? 1117 : 1116, true);
  check(p.m_orientation == PageFormat::kLandscape ? 1189 : 1188, true);
  check(p.m_backgroundMode == 0 ? 1121 : 1122, true);
  // For example, kFoldFullWidth is 2 and gives button 1216.
  check(1214 + static_cast<int>(setup_.GetFolding()), true);
  // Of the colour list and the picture button, only the one that fits the background kind can be
  // used.
  Control(1131)->setEnabled(p.m_backgroundMode == 0);
  Control(1133)->setEnabled(p.m_backgroundMode != 0);
  static_cast<QComboBox*>(Control(1130))->setCurrentIndex(setup_.PaperRow());
  const bool gap = p.m_folding != 0;
  // The gap field and its arrows are enabled and disabled together, and for any kind of folding.
  Control(PageSetup::kMiddleGapField)->setEnabled(gap);
  Control(1059)->setEnabled(gap);
  // The list has nine entries, so a stored position outside 0 to 8 is shown as the nearest end.
  // The format itself is not corrected.
  static_cast<QComboBox*>(Control(1132))->setCurrentIndex(std::clamp(p.m_pageNumberPosition, 0, 8));
  for (int tag : {1, 2}) {
    const document::LineStyle& line = setup_.Line(tag);
    // The style button's face: the line's sample, or the text without one.
    auto* style = static_cast<QPushButton*>(Control(tag == 1 ? 1197 : 1199));
    if (line.m_type == 0) {
      // Icon and text replace each other; one left from the previous type would show beside the
      // new one.
      style->setIcon(QIcon());
      style->setText(NoLineText(tag));
    } else {
      style->setText(QString());
      style->setIconSize(kLineSampleSize);
      style->setIcon(QIcon(LineSample(line, kLineSampleSize)));
    }
    static_cast<QPushButton*>(Control(tag == 1 ? 1201 : 1203))->setIcon(Swatch(line.m_color));
  }
  // The preview draws from a copy of its own, so each change has to be copied over before the
  // repaint is asked for.
  preview_->Format.CopyFrom(p);
  preview_->HasFormat = 1;
  preview_->update();
  filling_ = false;
}

// Text that yields no number counts as 0. A paper size refuses that with its message, while a
// margin takes it as long as its upper limit is not negative. The edit must have been made by
// AddField, or the lookup throws.
std::optional<std::string> PageFormatDialog::CheckField(QLineEdit* edit) {
  return setup_.AcceptField(fields_.at(edit), TenthsOf(edit).value_or(0));
}

void PageFormatDialog::StepSpin(PageSetup::Field field, bool up) {
  auto* edit = static_cast<QLineEdit*>(Control(field));
  // A typed value is settled first, so the step starts from it: 250 typed and stepped up gives
  // 260. If it is refused, no step is taken.
  if (IsTyped(edit) && !LeaveField(edit)) return;
  if (setup_.Spin(field, up)) Refresh();
}

void PageFormatDialog::ChooseLineType(int tag) {
  // A second click on the button closes the open popup instead of opening it again.
  if (linePopup_->IsOpen()) {
    linePopup_->DestroyWindow();
    return;
  }
  // Selection and tag are set before showing, as the popup may last have served the other line.
  linePopup_->SetSelection(setup_.Line(tag).m_type);
  linePopup_->SetTag(tag);
  linePopup_->SetNoneCaption(tag == 1 ? "无页眉线^81" : "无页脚线^81");
  linePopup_->ShowUnder(Control(tag == 1 ? 1197 : 1199));
}

void PageFormatDialog::ChooseLineColor(int tag) {
  // Works like the style popup: a click while it is open only closes it.
  if (colorPopup_->IsOpen()) {
    colorPopup_->DestroyWindow();
    return;
  }
  colorPopup_->SetSelection(setup_.Line(tag).m_color);
  colorPopup_->SetTag(tag);
  colorPopup_->ShowUnder(Control(tag == 1 ? 1201 : 1203));
}

void PageFormatDialog::OnLineChanged(int type, int tag) {
  // Line takes any tag other than 2 for the header, so a stray tag has to be stopped here.
  if (tag != 1 && tag != 2) return;
  // A type without a width of its own keeps the old type.
  if (setup_.SetLineType(tag, type)) FillWidths(tag);
  // Refreshes after a refusal too, so the button shows the type that was kept.
  Refresh();
}

void PageFormatDialog::OnColorChanged(platform::ColorRef color, int tag) {
  // The same guard as for the line type, since a stray tag would recolour the header line.
  if (tag != 1 && tag != 2) return;
  setup_.SetLineColor(tag, color);
  Refresh();
}

// Turns the two messages about a chosen line type or colour into calls, with the choice in wParam
// and the tag in lParam. All other events go on to the base class, which the dialog needs to work
// at all.
bool PageFormatDialog::event(QEvent* event) {
  if (const ControlMessageEvent* m = AsControlMessage(event, kLineChanged)) {
    OnLineChanged(static_cast<int>(m->wParam), static_cast<int>(m->lParam));
    // The message is reached through a const pointer, so the cast is needed to set the answer in
    // it.
    const_cast<ControlMessageEvent*>(m)->result = 1;
    return true;
  }
  if (const ControlMessageEvent* m = AsControlMessage(event, kColorChanged)) {
    OnColorChanged(static_cast<platform::ColorRef>(m->wParam), static_cast<int>(m->lParam));
    const_cast<ControlMessageEvent*>(m)->result = 1;
    return true;
  }
  return CheckedTabDialog::event(event);
}

void PageFormatDialog::ChooseBackgroundImage() {
  // The picture and its placement; the placement is taken back whatever the
  // answer, the picture only after OK.
  PaperPictureDialog dialog(3, this);
  PageFormat& format = setup_.Format();
  // The current placement must be handed in, because it is read back even after a cancel and would
  // otherwise be overwritten by the dialog's initial value.
  dialog.placement = format.m_picturePlacement;
  const int result = dialog.exec();
  format.m_picturePlacement = dialog.placement;
  if (result == QDialog::Accepted) format.SetPictureFile(dialog.codeText);
  Refresh();
}

void PageFormatDialog::Confirm(int id) {
  // A value still being typed is not yet in the working copy, so it is checked and stored before
  // anything is applied.
  if (!CheckTypedFields()) return;
  auto* colours = static_cast<QComboBox*>(Control(1131));
  // Stays empty when no colour is selected, and Apply then leaves the background colour as it is.
  std::optional<std::uint32_t> colour;
  if (colours->currentIndex() >= 0) colour = colours->currentData().toUInt();
  // A paper the document cannot take was refused with its message: the
  // dialog stays, so that the size can be put right.
  if (setup_.Apply(colour) == PageSetup::Applied::kInvalidPaper) return;
  // Both buttons have applied the format by now. The result only says whether the print settings
  // come next: button 1 gives IDOK and button 1488 gives IDCANCEL. IDCANCEL therefore does not
  // mean that the document is unchanged.
  done(id == 1 ? platform::IDOK : platform::IDCANCEL);
}

// Runs modally and returns the print dialog's own result, which RunPageSetup does not use.
int RunPrintSettings(document::CEFADDoc& doc) {
  document::PrintPropertiesDialog dialog(doc, document::PrintPropertiesDialog::kPrintSettings);
  return dialog.DoModal();
}

int RunPageSetup(document::CEFADDoc& doc, QWidget* parent) {
  PageFormatDialog dialog(doc, parent);
  const int result = dialog.exec();
  // The print settings open after the page format has been applied, so they start from the new
  // paper.
  if (result == platform::IDOK) RunPrintSettings(doc);
  // The caller gets the answer of the page setup, whatever happened in the print settings.
  return result;
}

}  // namespace dialogs
