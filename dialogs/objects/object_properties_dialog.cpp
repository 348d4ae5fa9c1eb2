/*
 * Shows and changes the properties of one page object or of several at once, and records the
 * change for undo. EditSelectedObjectProperties picks the objects and runs the dialog on the
 * object itself or, for several, on a blank template. The dialog collects choices in its members
 * and fields; accept validates them, and ApplySingle or ApplyMultiple writes them and sets a bit
 * of m_changeMask for each group written. The caller records by that mask and, for several
 * objects, copies the marked groups from the template. Lengths are in tenths of a millimetre, line
 * widths in tenths of a point, angles in tenths of a degree.
 */
#include "dialogs/objects/object_properties_dialog.h"
#include "dialogs/controls/dialog_text.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cstring>

#include "dialogs/objects/border_dialogs.h"
#include "dialogs/controls/color_combo.h"
#include "dialogs/controls/control_messages.h"
#include "dialogs/controls/grid_popups.h"
#include "dialogs/controls/number_edit.h"
#include "dialogs/controls/small_controls.h"
#include "dialogs/files/file_choice.h"
#include "dialogs/files/file_dialog.h"
#include "dialogs/objects/object_font_dialog.h"
#include "document/efad_doc.h"
#include "pageview/main_view.h"
#include "pageobjects/border_file.h"
#include "pageobjects/object_drawing.h"
#include "pageobjects/picture_box.h"
#include "platform/cp936.h"
#include "platform/prompter.h"
#include "textcore/archive.h"
#include "textcore/units.h"

namespace dialogs {

using text::U;

namespace {

std::string GB(const char* utf8) { return platform::G(utf8); }

void Stop(const char* utf8) { platform::AfxMessageBox(platform::G(utf8), platform::MB_OK | platform::MB_ICONSTOP); }

// In these tables the position of a name is the value stored in the object, so the order must not
// change: shadow direction 0 is none, line types 1 and 2 are the solid lines, fill 3 is the
// picture.
const char* const kShadowNames[] = {"无阴影", "左上", "上", "右上", "右", "右下", "下", "左下", "左"};
const char* const kLineNames[] = {"空线", "圆头实线", "方头实线", "虚线", "点线", "点划线", "双点划线"};
const char* const kFillNames[] = {"默认", "颜色", "底纹", "底图", "渐变", "透明"};
const char* const kHAlignNames[] = {"默认", "居左", "居中", "居右"};
const char* const kVAlignNames[] = {"默认", "居上", "居中", "居下"};

// A colour button whose face shows its colour.
class ColourButton : public QPushButton {
 public:
  // The button keeps a pointer to the dialog's colour, not a copy, so after a change a repaint is
  // enough to show it.
  ColourButton(QWidget* parent, platform::ColorRef* colour) : QPushButton(parent), colour_(colour) {
    setMinimumWidth(48);
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    QPushButton::paintEvent(event);
    QPainter painter(this);
    const platform::ColorRef c = *colour_;
    painter.setBrush(QColor(platform::GetRValue(c), platform::GetGValue(c), platform::GetBValue(c)));
    // drawRect covers one pixel more to the right and below than the rectangle's size, hence 6
    // there against 5: of a face 48 wide, 37 + 1 are drawn and 5 stay free on either side.
    painter.drawRect(rect().adjusted(5, 5, -6, -6));
  }

 private:
  platform::ColorRef* colour_;
};

// How a field's arrows move it: step and limits are in tenths of the field's unit.
struct SpinRule {
  int edit;
  int step;
  int lowest;
  int highest;
  const char* unit;  // null: millimetres
};
// For example the line width 1261 moves by half a point between 0.1 and 500 points, and the
// rotation 1046 by one degree up to 359.9. Width 1042 and height 1044 do not go below 1.5 mm.
constexpr SpinRule kSpins[] = {
    {1282, 10, 0, 28000, nullptr},          {1046, 10, 0, 3599, "°"},       {1261, 5, 1, 5000, "磅"},
    {1044, 10, 15, 28000, nullptr},         {1042, 10, 15, 28000, nullptr}, {1038, 10, -0x7FFFFFFF, 28000, nullptr},
    {1040, 10, -0x7FFFFFFF, 28000, nullptr}};

}  // namespace

// Returns a reference to one shared chooser, so assigning to it replaces the chooser for later
// dialogs. The default ignores its second argument and returns the placement it was given.
ObjectPropertiesDialog::PictureChooser& ObjectPropertiesDialog::ThePictureChooser() {
  // The program's file dialog; the window program puts the image file
  // dialog with its placements here.
  static PictureChooser chooser = [](QWidget* parent, int, int placement) {
    PictureChoice choice;
    choice.placement = placement;
    const std::string title = GB("图像文件");
    FileChoice file;
    file.title = title;
    file.flags = kOfnHideReadOnly | kOfnPathMustExist | kOfnFileMustExist;
    file.filter = PictureFileFilter();
    choice.path = ChooseFile(file, parent);
    return choice;
  };
  return chooser;
}

ObjectPropertiesDialog::ObjectPropertiesDialog(pageview::CRectCom& object, bool multiple, bool direct, QWidget* parent)
    : QDialog(parent), object_(object), multiple_(multiple), direct_(direct) {
  const std::string typeName(object.GetTypeName());
  setWindowTitle(multiple ? U("多对象属性设置对话框")
                          : QString::fromStdString(platform::GbkToUtf8(typeName)) + U("属性设置对话框"));
  // Several objects have no common flags to read, so a fixed set of groups is opened instead of
  // the flags of the template.
  parts_ = multiple ? 0xF1 : object.m_flags;
  // Working copies: the handlers below change these members, and the object gets them only in
  // ApplySingle or ApplyMultiple.
  lineType_ = object.m_lineType;
  lineColour_ = object.m_lineColor;
  shadowDir_ = object.m_shadowDir;
  shadowColour_ = object.m_shadowColor;
  fillKind_ = object.m_fillKind;
  fillColour_ = object.m_fillColor;
  patternBack_ = object.m_patternBackColor;
  pattern_ = object.m_pattern;
  placement_ = object.m_picturePlacement;
  font_ = object.m_font;
  textColour_ = object.m_textColor;
  hAlign_ = object.m_hAlign;
  vAlign_ = object.m_vAlign;
  auto* box = dynamic_cast<pageview::CPictureBox*>(&object);
  // One member serves both pictures: for a picture box it starts from the placement of the box's
  // own picture, not from that of the picture fill.
  if (box) placement_ = box->m_placement;

  auto* layout = new QVBoxLayout(this);
  tabs_ = new QTabBar(this);
  tabs_->setObjectName(QStringLiteral("1146"));
  tabs_->addTab(U("阴影、线条、填充"));
  tabs_->addTab(U("位置、尺寸、旋转、文本"));
  tabs_->addTab(U("边框"));
  layout->addWidget(tabs_);
  pages_ = new QStackedWidget(this);
  layout->addWidget(pages_);

  auto label = [](QWidget* page, QGridLayout* grid, const char* text, int id, int row, int column) {
    auto* l = new QLabel(U(text), page);
    l->setObjectName(QString::number(id));
    grid->addWidget(l, row, column);
  };
  auto combo = [](QWidget* page, int id, std::initializer_list<const char*> names) {
    auto* c = new QComboBox(page);
    c->setObjectName(QString::number(id));
    for (const char* n : names) c->addItem(U(n));
    return c;
  };
  auto edit = [](QWidget* page, int id) {
    auto* e = new NumberEdit(page);
    e->setObjectName(QString::number(id));
    return e;
  };
  auto arrows = [this](QWidget* page, QGridLayout* grid, int editId, int row, int column) {
    auto* holder = new QWidget(page);
    auto* h = new QHBoxLayout(holder);
    h->setContentsMargins(0, 0, 0, 0);
    for (const bool up : {true, false}) {
      auto* b = new QPushButton(up ? QStringLiteral("\u25B2") : QStringLiteral("\u25BC"), holder);
      b->setFixedWidth(22);
      // The names, such as "1282up" and "1282down", are how the enabling and showing code below
      // finds the arrows again.
      b->setObjectName(QString::number(editId) + (up ? QStringLiteral("up") : QStringLiteral("down")));
      connect(b, &QPushButton::clicked, this, [this, editId, up] { Step(editId, up); });
      h->addWidget(b);
    }
    grid->addWidget(holder, row, column);
  };
  // A field's row: its label, the field and the field's arrows from the
  // column on.
  auto fieldRow = [&](QWidget* page, QGridLayout* grid, const char* text, int labelId, int editId, int row,
                      int column) {
    label(page, grid, text, labelId, row, column);
    grid->addWidget(edit(page, editId), row, column + 1);
    arrows(page, grid, editId, row, column + 2);
  };

  // Page 0: shadow, outline, fill.
  auto* page0 = new QWidget(pages_);
  auto* g0 = new QGridLayout(page0);
  label(page0, g0, "阴影方向:", 1277, 0, 0);
  auto* shadow = combo(page0, 1153,
                       {kShadowNames[0], kShadowNames[1], kShadowNames[2], kShadowNames[3], kShadowNames[4],
                        kShadowNames[5], kShadowNames[6], kShadowNames[7], kShadowNames[8]});
  g0->addWidget(shadow, 0, 1);
  label(page0, g0, "颜色:", 1279, 0, 2);
  auto* shadowButton = new ColourButton(page0, &shadowColour_);
  shadowButton->setObjectName(QStringLiteral("1280"));
  g0->addWidget(shadowButton, 0, 3);
  fieldRow(page0, g0, "宽度:", 1281, 1282, 0, 4);
  label(page0, g0, "线条颜色:", 1262, 1, 0);
  auto* lineButton = new ColourButton(page0, &lineColour_);
  lineButton->setObjectName(QStringLiteral("1263"));
  g0->addWidget(lineButton, 1, 1);
  label(page0, g0, "类型:", 1264, 1, 2);
  auto* lineCombo = new LineStyleCombo(page0);
  lineCombo->setObjectName(QStringLiteral("1155"));
  for (const char* n : kLineNames) lineCombo->addItem(U(n));
  g0->addWidget(lineCombo, 1, 3);
  fieldRow(page0, g0, "宽度:", 1266, 1261, 1, 4);
  label(page0, g0, "填充风格:", 1273, 2, 0);
  auto* fill =
      combo(page0, 1152, {kFillNames[0], kFillNames[1], kFillNames[2], kFillNames[3], kFillNames[4], kFillNames[5]});
  g0->addWidget(fill, 2, 1);
  label(page0, g0, "填充颜色:", 1259, 2, 2);
  auto* fillButton = new ColourButton(page0, &fillColour_);
  fillButton->setObjectName(QStringLiteral("1260"));
  g0->addWidget(fillButton, 2, 3);
  label(page0, g0, "前景:", 1265, 3, 0);
  // The pattern's foreground is the same member as the plain fill colour of button 1260, so
  // choosing one changes both.
  auto* foreButton = new ColourButton(page0, &fillColour_);
  foreButton->setObjectName(QStringLiteral("1287"));
  g0->addWidget(foreButton, 3, 1);
  label(page0, g0, "背景:", 1289, 3, 2);
  auto* backButton = new ColourButton(page0, &patternBack_);
  backButton->setObjectName(QStringLiteral("1290"));
  g0->addWidget(backButton, 3, 3);
  label(page0, g0, "类型:", 1274, 3, 4);
  auto* patterns = new FillPatternCombo(page0);
  patterns->setObjectName(QStringLiteral("1275"));
  // A pattern without a name still gets an entry, an empty one, so that the row stays equal to the
  // pattern number.
  for (int i = 0; i < pageview::FillPatternCount(); ++i)
    patterns->addItem(
        QString::fromStdString(platform::GbkToUtf8(std::string(pageview::FillPatternName(i).value_or("")))));
  g0->addWidget(patterns, 3, 5);
  auto* pictureButton = new QPushButton(U("图像设置(&P)"), page0);
  pictureButton->setObjectName(QStringLiteral("1276"));
  g0->addWidget(pictureButton, 4, 1);
  auto* gradientButton = new QPushButton(U("渐变设置(&P)"), page0);
  gradientButton->setObjectName(QStringLiteral("1285"));
  g0->addWidget(gradientButton, 4, 3);
  pages_->addWidget(page0);

  // Page 1: position, size, rotation, text.
  auto* page1 = new QWidget(pages_);
  auto* g1 = new QGridLayout(page1);
  const struct {
    const char* text;
    int label, edit;
  } placeRows[] = {{"水平位置:", 1267, 1038},
                   {"垂直位置:", 1269, 1040},
                   {"宽度:", 1270, 1042},
                   {"高度:", 1271, 1044},
                   {"旋转角度:", 1272, 1046}};
  for (int row = 0; const auto& r : placeRows) fieldRow(page1, g1, r.text, r.label, r.edit, row++, 0);
  label(page1, g1, "文本:", 1292, 5, 0);
  auto* fontButton = new QPushButton(U("字体字号(&T)"), page1);
  fontButton->setObjectName(QStringLiteral("1291"));
  g1->addWidget(fontButton, 5, 1);
  label(page1, g1, "水平对齐:", 1286, 6, 0);
  auto* hAlign = combo(page1, 1298, {kHAlignNames[0], kHAlignNames[1], kHAlignNames[2], kHAlignNames[3]});
  g1->addWidget(hAlign, 6, 1);
  label(page1, g1, "垂直对齐:", 1288, 7, 0);
  auto* vAlign = combo(page1, 1299, {kVAlignNames[0], kVAlignNames[1], kVAlignNames[2], kVAlignNames[3]});
  g1->addWidget(vAlign, 7, 1);
  auto* noPrint = new QCheckBox(U("不打印该对象"), page1);
  noPrint->setObjectName(QStringLiteral("1503"));
  // Hidden, yet it carries m_noPrint through the dialog: it is set from the object below and read
  // in accept.
  noPrint->hide();
  g1->addWidget(noPrint, 8, 0, 1, 2);
  pages_->addWidget(page1);

  // Page 2: the ornamental border.
  border_ = std::make_unique<BorderPage>(pages_, object.m_borderWidth, object.m_borderGap, object.m_borderSingleColor,
                                         object.m_borderColor);
  // BorderPage is no widget itself; border_ keeps it alive while its root widget goes into the
  // stack.
  pages_->addWidget(border_->Root());

  auto* buttons = new QHBoxLayout;
  // Opens the picture of a picture box itself and is shown only for such a box; 1276 on page 0 is
  // for the picture fill.
  auto* pictureOwn = new QPushButton(this);
  pictureOwn->setObjectName(QStringLiteral("1284"));
  pictureOwn->hide();
  auto* ok = new QPushButton(U("确定(&O)"), this);
  ok->setObjectName(QStringLiteral("1"));
  auto* cancel = new QPushButton(U("取消(&C)"), this);
  cancel->setObjectName(QStringLiteral("2"));
  ok->setDefault(true);
  buttons->addWidget(pictureOwn);
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);

  // The values.
  Edit(1282)->SetTenths(object.m_shadowOffset);
  Edit(1261)->SetTenths(object.m_lineWidth, GB("磅"));
  // With several objects these fields get no value: ApplyMultiple takes only fields that hold
  // text, so one left empty changes nothing.
  if (!multiple_) {
    Edit(1046)->SetTenths(object.m_rotation, GB("°"));
    Edit(1044)->SetTenths(object.m_rect.Height());
    Edit(1042)->SetTenths(object.m_rect.Width());
    Edit(1040)->SetTenths(object.m_rect.top);
    Edit(1038)->SetTenths(object.m_rect.left);
  }
  // Only the displayed row is clamped. The member keeps a value outside the list until the user
  // picks another row, so opening and confirming does not alter it.
  shadow->setCurrentIndex(std::clamp(shadowDir_, 0, 8));
  lineCombo->setCurrentIndex(std::clamp(lineType_, 0, 6));
  fill->setCurrentIndex(std::clamp(fillKind_, 0, 5));
  patterns->setCurrentIndex(std::clamp(pattern_, 0, pageview::FillPatternCount() - 1));
  hAlign->setCurrentIndex(std::clamp<int>(hAlign_, 0, 3));
  vAlign->setCurrentIndex(std::clamp<int>(vAlign_, 0, 3));
  noPrint->setChecked(object.m_noPrint != 0);

  // Enabling by the object's groups.
  if (!(parts_ & pageview::kObjectRotatable)) Disable({1046, 1047});
  if (!(parts_ & pageview::kObjectHasFill)) Disable({1152, 1260, 1275, 1287, 1290, 1276, 1285});
  if (!(parts_ & pageview::kObjectHasShadow)) Disable({1153, 1280, 1282, 1283});
  if (!(parts_ & pageview::kObjectHasLine)) Disable({1155, 1263, 1261, 1268});
  if (!(parts_ & pageview::kObjectMovable)) Disable({1038, 1039, 1040, 1041});
  if (!(parts_ & pageview::kObjectSizable)) Disable({1044, 1045, 1042, 1043});
  if (!(parts_ & pageview::kObjectHasText)) Disable({1291, 1298, 1299});
  if (!(parts_ & pageview::kObjectHasBorder)) border_->SetEnabled(false);
  // Alignment is not among the values that ApplyMultiple passes on.
  if (multiple_) Disable({1298, 1299});
  // The arrows follow their field, so this loop has to come after all the Disable calls.
  for (int id : {1046, 1038, 1040, 1042, 1044, 1261, 1282}) {
    const bool on = Control(id)->isEnabled();
    for (const char* suffix : {"up", "down"})
      if (QWidget* w = findChild<QWidget*>(QString::number(id) + QString::fromLatin1(suffix))) w->setEnabled(on);
  }
  if (box) {
    pictureOwn->setText(U("图像(&S)"));
    pictureOwn->show();
  }
  // Needs the enabling above to be done, as it leaves a disabled line group as it is.
  ApplyWidthRule();
  // Place and size, the main things several objects can be given together, are on page 1. The page
  // number outlives the dialog, so the next one opens where the last was left.
  if (multiple_) LastPropertiesPage = 1;
  tabs_->setCurrentIndex(LastPropertiesPage);
  // The tab signal is connected only below, so the first page has to be shown by hand.
  ShowPage(LastPropertiesPage);

  connect(tabs_, &QTabBar::currentChanged, this, [this](int index) {
    LastPropertiesPage = index;
    ShowPage(index);
  });
  // The combos use activated, which comes from the user's choice only; setting a row in code never
  // writes back to the members.
  connect(shadow, QOverload<int>::of(&QComboBox::activated), this, [this](int i) {
    if (i < 0) return;
    shadowDir_ = i;
    ApplyShadowRule();
  });
  connect(lineCombo, QOverload<int>::of(&QComboBox::activated), this, [this](int i) {
    if (i < 0) return;
    lineType_ = i;
    ApplyWidthRule();
  });
  connect(fill, QOverload<int>::of(&QComboBox::activated), this, [this](int i) {
    if (i < 0) return;
    fillKind_ = i;
    ApplyFillRule();
  });
  connect(patterns, QOverload<int>::of(&QComboBox::activated), this, [this](int i) {
    if (i >= 0) pattern_ = i;
  });
  connect(hAlign, QOverload<int>::of(&QComboBox::activated), this, [this](int i) {
    if (i >= 0) hAlign_ = static_cast<std::int16_t>(i);
  });
  connect(vAlign, QOverload<int>::of(&QComboBox::activated), this, [this](int i) {
    if (i >= 0) vAlign_ = static_cast<std::int16_t>(i);
  });
  for (int id : {1280, 1260, 1263, 1287, 1290})
    connect(static_cast<QPushButton*>(Control(id)), &QPushButton::clicked, this, [this, id] { OnColourButton(id); });
  connect(fontButton, &QPushButton::clicked, this, &ObjectPropertiesDialog::OnFont);
  connect(pictureButton, &QPushButton::clicked, this, &ObjectPropertiesDialog::OnFillPicture);
  connect(gradientButton, &QPushButton::clicked, this, &ObjectPropertiesDialog::OnFillGradient);
  connect(pictureOwn, &QPushButton::clicked, this, &ObjectPropertiesDialog::OnPictureButton);
  connect(ok, &QPushButton::clicked, this, &ObjectPropertiesDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &ObjectPropertiesDialog::reject);
  // The colour buttons' popup, made after every control of the dialog.
  colorPopup_ = new ColorPalettePopup(this);
  // The popup reports the chosen colour to its owner as a message, which event() below takes.
  colorPopup_->owner = this;
  // Queued, so that the chooser opens once exec runs its event loop. Called directly, its accept
  // would come before exec, which would then show the dialog all the same.
  if (direct_ && box)
    QMetaObject::invokeMethod(
        this, [this] { OnPictureButton(); }, Qt::QueuedConnection);
}

// Defined where BorderPage is a complete type, as the unique_ptr needs to delete it.
ObjectPropertiesDialog::~ObjectPropertiesDialog() = default;

// The search covers all descendants and returns the first match, so an id must be unique over the
// three pages and the buttons. An id without a control gives null.
QWidget* ObjectPropertiesDialog::Control(int id) const { return findChild<QWidget*>(QString::number(id)); }
NumberEdit* ObjectPropertiesDialog::Edit(int id) const { return findChild<NumberEdit*>(QString::number(id)); }

void ObjectPropertiesDialog::Disable(std::initializer_list<int> ids) {
  for (int id : ids)
    if (QWidget* w = Control(id)) w->setEnabled(false);
}

// What is visible on page 0 depends on the fill and the shadow chosen, so both rules run each time
// the page comes up.
void ObjectPropertiesDialog::ShowPage(int page) {
  pages_->setCurrentIndex(std::clamp(page, 0, 2));
  if (page == 0) {
    ApplyFillRule();
    ApplyShadowRule();
  }
}

// Direction 0 means no shadow and hides its colour and width. Hidden is not disabled: Validate
// still checks the width, and ApplySingle still reads it.
void ObjectPropertiesDialog::ApplyShadowRule() {
  for (int id : {1279, 1280, 1281, 1282}) Control(id)->setVisible(shadowDir_ != 0);
  for (const char* s : {"1282up", "1282down"})
    if (QWidget* w = findChild<QWidget*>(QString::fromLatin1(s))) w->setVisible(shadowDir_ != 0);
}

// Each fill kind shows its own settings: 1 the colour, 2 the pattern with its two colours, 3 the
// picture button, 4 the gradient button. Kinds 0 and 5 have none.
void ObjectPropertiesDialog::ApplyFillRule() {
  const auto show = [this](std::initializer_list<int> ids, bool on) {
    for (int id : ids) Control(id)->setVisible(on);
  };
  show({1259, 1260}, fillKind_ == 1);
  show({1265, 1289, 1287, 1290, 1274, 1275}, fillKind_ == 2);
  show({1276}, fillKind_ == 3);
  show({1285}, fillKind_ == 4);
}

// Only the two solid lines, 1 and 2, have a width to set. For other types the field is greyed but
// keeps its number, which ApplySingle still compares and stores.
void ObjectPropertiesDialog::ApplyWidthRule() {
  if (!Control(1155)->isEnabled()) return;
  const bool on = lineType_ == 1 || lineType_ == 2;
  Control(1261)->setEnabled(on);
  for (const char* s : {"1261up", "1261down"})
    if (QWidget* w = findChild<QWidget*>(QString::fromLatin1(s))) w->setEnabled(on);
}

// Moves a field by one step of its rule; an id without a rule does nothing.
void ObjectPropertiesDialog::Step(int editId, bool up) {
  for (const SpinRule& rule : kSpins) {
    if (rule.edit != editId) continue;
    NumberEdit* field = Edit(editId);
    int value = field->GetTenths() + (up ? rule.step : -rule.step);
    // Positions stop at 0 instead of refusing the step: 5 - 10 gives 0. A negative position also
    // jumps there on either arrow unless the step up takes it past 0.
    if (editId == 1038 || editId == 1040) value = std::max(value, 0);
    // A step that would leave the range is dropped, not cut to the limit: a width of 20 stays 20,
    // since 10 is below 15, and 27995 does not move up to 28000.
    if (value < rule.lowest || value > rule.highest) return;
    if (rule.unit) field->SetTenths(value, GB(rule.unit));
    else field->SetTenths(value);
    return;
  }
}

// Returns the member behind a colour button, so that a change lands where the button's face reads
// it; null for other ids.
platform::ColorRef* ObjectPropertiesDialog::ColourOfButton(int id) {
  switch (id) {
    case 1260:
    case 1287: return &fillColour_;
    case 1280: return &shadowColour_;
    case 1263: return &lineColour_;
    case 1290: return &patternBack_;
    default: return nullptr;
  }
}

void ObjectPropertiesDialog::OnColourButton(int id) {
  // A second click closes the popup; otherwise it opens under the button
  // with the button's colour marked and the button's id as its tag.
  if (colorPopup_->IsOpen()) {
    colorPopup_->DestroyWindow();
    return;
  }
  const platform::ColorRef* colour = ColourOfButton(id);
  if (!colour) return;
  colorPopup_->SetSelection(*colour);
  colorPopup_->SetTag(id);
  colorPopup_->ShowUnder(Control(id));
}

// Takes the popup's answer: lParam is the tag set in OnColourButton, that is the button's id, and
// wParam the colour. Other events go on to QDialog.
bool ObjectPropertiesDialog::event(QEvent* event) {
  if (const ControlMessageEvent* m = AsControlMessage(event, kColorChanged)) {
    const int id = static_cast<int>(m->lParam);
    if (platform::ColorRef* colour = ColourOfButton(id)) {
      *colour = static_cast<platform::ColorRef>(m->wParam);
      // All five faces are repainted, because 1260 and 1287 show the same member.
      for (int button : {1280, 1260, 1263, 1287, 1290}) Control(button)->update();
    }
    const_cast<ControlMessageEvent*>(m)->result = 1;
    return true;
  }
  return QDialog::event(event);
}

void ObjectPropertiesDialog::OnFont() {
  const std::int32_t remembered = font_.lfHeight;
  pageview::LogFont points = font_;
  // The font dialog works in points while font_ is in tenths of a millimetre, so a converted copy
  // is edited: a height of -42 opens as about 12 points. On OK it is converted back.
  points.lfHeight =
      static_cast<std::int32_t>(textcore::ConvertUnits(font_.lfHeight, textcore::kUnitTenthMm, textcore::kUnitPoint));
  platform::ColorRef colour = textColour_;
  ObjectFontDialog dialog(points, colour, this);
  if (dialog.exec() == QDialog::Accepted) {
    font_ = points;
    font_.lfHeight = static_cast<std::int32_t>(
        textcore::ConvertUnits(points.lfHeight, textcore::kUnitPoint, textcore::kUnitTenthMm));
    textColour_ = colour;
    // Set on every OK, even if the font came back the same. ApplyMultiple relies on it, having no
    // single old font to compare with; ApplySingle compares instead.
    fontChanged_ = true;
  } else {
    font_.lfHeight = remembered;
  }
}

void ObjectPropertiesDialog::OnFillPicture() {
  const PictureChoice choice = ThePictureChooser()(this, 5, placement_);
  // Without a path an earlier choice stays; the file is loaded only in ApplySingle.
  if (choice.path) picturePath_ = *choice.path;
  placement_ = choice.placement;
}

void ObjectPropertiesDialog::OnFillGradient() {
  // Only the text is kept here; it is parsed when the dialog is accepted, and cancelling keeps an
  // earlier one.
  if (std::optional<std::string> text = TheGradientChooser()(this)) fillGradientText_ = *text;
}

// Choosing a picture for a picture box confirms the whole dialog at once. Opened directly for the
// picture, the dialog also ends when no file was chosen, and a changed placement is still applied.
void ObjectPropertiesDialog::OnPictureButton() {
  if (!dynamic_cast<pageview::CPictureBox*>(&object_)) return;
  const PictureChoice choice = ThePictureChooser()(this, 4, placement_);
  placement_ = choice.placement;
  if (choice.path) {
    picturePath_ = *choice.path;
    accept();
  } else if (direct_) {
    accept();
  }
}

// Checks the fields in turn and stops at the first wrong one with a message. Nothing is written
// here.
bool ObjectPropertiesDialog::Validate() {
  const int x = Edit(1038)->GetTenths(), y = Edit(1040)->GetTenths();
  const int w = Edit(1042)->GetTenths(), h = Edit(1044)->GetTenths();
  // Positions have only an upper limit here, 28000 tenths or 2.8 metres.
  if (x > 28000 || y > 28000) {
    Stop("对象的位置设置错误!");
    return false;
  }
  if (Edit(1042)->isEnabled() && Edit(1044)->isEnabled()) {
    // The right edge counts too: at x 27000 a width of 1500 ends at 28500 and is refused. For
    // several objects an empty width means unchanged and is passed over; the height below works
    // alike.
    if (!(multiple_ && IsWindowTextEmpty(*Edit(1042))) && (w < 15 || x + w > 28000)) {
      Stop("对象的宽度设置错误!");
      return false;
    }
    if (!(multiple_ && IsWindowTextEmpty(*Edit(1044))) && (h < 15 || y + h > 28000)) {
      Stop("对象的高度设置错误!");
      return false;
    }
  }
  const int shadow = Edit(1282)->GetTenths();
  if (shadow < 0 || shadow > 28000) {
    Stop("阴影的宽度设置错误!");
    return false;
  }
  const int line = Edit(1261)->GetTenths();
  // In tenths of a point, so 1 to 5000 is 0.1 to 500 points. Checked for every line type,
  // including those whose width field is greyed.
  if (line <= 0 || line > 5000) {
    Stop("线条的宽度必须大于0且小于等于500磅!");
    return false;
  }
  const int rotation = Edit(1046)->GetTenths();
  if (rotation < 0 || rotation > 3599) {
    Stop("旋转角度必须大于等于0且小于360度!");
    return false;
  }
  return true;
}

void ObjectPropertiesDialog::accept() {
  object_.m_noPrint = static_cast<QCheckBox*>(Control(1503))->isChecked() ? 1 : 0;
  // A refused value returns before QDialog::accept, so the dialog stays open for correction.
  if (!Validate()) return;
  if (multiple_) ApplyMultiple();
  else ApplySingle();
  QDialog::accept();
}

// Fills the template with what was entered for all the objects. Only rotation, place, size, font
// and text colour are passed on; line, shadow, fill, alignment and border are not.
void ObjectPropertiesDialog::ApplyMultiple() {
  pageview::CRectCom& t = object_;
  // Empty means "leave each object's own value", which is why emptiness is tested and not the
  // number 0.
  auto filled = [this](int id) { return Edit(id)->isEnabled() && !IsWindowTextEmpty(*Edit(id)); };
  if (filled(1046)) {
    t.m_rotation = Edit(1046)->GetTenths();
    m_changeMask |= 0x8;
  }
  if (filled(1038)) {
    t.m_rect.left = Edit(1038)->GetTenths();
    m_changeMask |= 0x10;
  }
  if (filled(1040)) {
    t.m_rect.top = Edit(1040)->GetTenths();
    m_changeMask |= 0x20;
  }
  if (filled(1042)) {
    // In the template, right and bottom hold the width and height, not edges: a width of 500 is
    // stored as right = 500 whatever left is. EditSelectedObjectProperties adds it to each
    // object's own left.
    t.m_rect.right = Edit(1042)->GetTenths();
    m_changeMask |= 0x40;
  }
  if (filled(1044)) {
    t.m_rect.bottom = Edit(1044)->GetTenths();
    m_changeMask |= 0x80;
  }
  if (Control(1291)->isEnabled() && fontChanged_) {
    t.m_textColor = textColour_;
    t.m_font = font_;
    m_changeMask |= 0x200;
  }
}

// Writes each group only if its controls are enabled and something differs, and sets its bit then.
// An OK without changes leaves the mask 0, and the caller records nothing.
void ObjectPropertiesDialog::ApplySingle() {
  pageview::CRectCom& o = object_;
  const int lineWidth = Edit(1261)->GetTenths();
  // If the line was none and stays none, a new colour or width makes no difference and is dropped.
  // The shadow test below follows the same rule.
  if (Control(1155)->isEnabled() && (lineType_ != 0 || o.m_lineType != 0) &&
      (lineType_ != o.m_lineType || lineWidth != o.m_lineWidth || lineColour_ != o.m_lineColor)) {
    o.m_lineType = lineType_;
    o.m_lineWidth = lineWidth;
    o.m_lineColor = lineColour_;
    m_changeMask |= 0x1;
  }
  const int shadowWidth = Edit(1282)->GetTenths();
  if (Control(1153)->isEnabled() && (shadowDir_ != 0 || o.m_shadowDir != 0) &&
      (shadowDir_ != o.m_shadowDir || shadowWidth != o.m_shadowOffset || shadowColour_ != o.m_shadowColor)) {
    o.m_shadowDir = shadowDir_;
    o.m_shadowOffset = shadowWidth;
    o.m_shadowColor = shadowColour_;
    m_changeMask |= 0x2;
  }
  if (Control(1291)->isEnabled() && (textColour_ != o.m_textColor || !(font_ == o.m_font))) {
    o.m_textColor = textColour_;
    o.m_font = font_;
    m_changeMask |= 0x200;
  }
  if (Control(1298)->isEnabled() && Control(1299)->isEnabled() && (hAlign_ != o.m_hAlign || vAlign_ != o.m_vAlign)) {
    o.m_hAlign = hAlign_;
    o.m_vAlign = vAlign_;
    m_changeMask |= 0x400;
  }
  if (Control(1152)->isEnabled()) {
    bool changed = fillKind_ != o.m_fillKind;
    // With the kind unchanged, only the settings that this kind uses are compared: a new pattern
    // does not count while the fill is a plain colour.
    if (!changed) {
      switch (fillKind_) {
        case 1: changed = fillColour_ != o.m_fillColor; break;
        case 2:
          changed = fillColour_ != o.m_fillColor || patternBack_ != o.m_patternBackColor || pattern_ != o.m_pattern;
          break;
        // A newly chosen file counts as a change without being compared with the present picture;
        // the gradient text is treated the same way.
        case 3: changed = placement_ != o.m_picturePlacement || !picturePath_.empty(); break;
        case 4: changed = !fillGradientText_.empty(); break;
        default: break;
      }
    }
    if (changed) {
      // The old picture is dropped except when the fill is a picture and no new file was chosen.
      // Then only the placement changed, and the loaded picture is still needed.
      if (!(fillKind_ == 3 && picturePath_.empty())) o.m_fillPicture.FreeData();
      // Cleared for every changed fill; only a gradient text that parses sets it again below.
      o.m_gradientKind = 0;
      o.m_fillKind = fillKind_;
      o.m_fillColor = fillColour_;
      o.m_patternBackColor = patternBack_;
      o.m_pattern = pattern_;
      o.m_picturePlacement = placement_;
      if (fillKind_ == 3 && !picturePath_.empty()) o.m_fillPicture.LoadFromFile(picturePath_);
      if (fillKind_ == 4 && !fillGradientText_.empty()) {
        const ParsedGradient g = ParseGradientText(fillGradientText_);
        // Fewer than 2 colours make no gradient, and the kind then stays 0.
        if (g.count >= 2) {
          o.m_gradientKind = g.kind;
          o.m_gradientCount = g.count;
          std::copy(g.colours.begin(), g.colours.end(), o.m_gradientStops.begin());
        }
      }
      m_changeMask |= 0x4;
    }
  }
  if (Edit(1046)->isEnabled() && Edit(1046)->GetTenths() != o.m_rotation) {
    o.m_rotation = Edit(1046)->GetTenths();
    m_changeMask |= 0x8;
  }
  if (Edit(1038)->isEnabled()) {
    const int x = Edit(1038)->GetTenths();
    if (x != o.m_rect.left) {
      // The width is taken before left changes, so that the object moves without being resized:
      // 100 to 400 moved to 250 becomes 250 to 550. The vertical move below keeps the height
      // likewise.
      const int w = o.m_rect.Width();
      o.m_rect.left = x;
      o.m_rect.right = x + w;
      m_changeMask |= 0x10;
    }
    const int y = Edit(1040)->GetTenths();
    if (y != o.m_rect.top) {
      const int h = o.m_rect.Height();
      o.m_rect.top = y;
      o.m_rect.bottom = y + h;
      m_changeMask |= 0x20;
    }
  }
  if (Edit(1042)->isEnabled()) {
    // Width and height are enabled and disabled together, so the state of 1042 stands for both.
    // The left and top edges stay where they are.
    const int w = Edit(1042)->GetTenths(), h = Edit(1044)->GetTenths();
    if (w != o.m_rect.Width()) {
      o.m_rect.right = o.m_rect.left + w;
      m_changeMask |= 0x40;
    }
    if (h != o.m_rect.Height()) {
      o.m_rect.bottom = o.m_rect.top + h;
      m_changeMask |= 0x80;
    }
  }
  if (auto* box = dynamic_cast<pageview::CPictureBox*>(&o)) {
    if (!picturePath_.empty()) {
      // The animation is set up from the picture, so the load comes first.
      box->m_picture.LoadFromFile(picturePath_);
      box->LoadAnimation();
      box->m_placement = placement_;
      m_changeMask |= 0x100;
    } else if (placement_ != box->m_placement) {
      // A new placement alone needs no reloading of the picture.
      box->m_placement = placement_;
      m_changeMask |= 0x100;
    }
  }
  // The border.
  const int w = border_->Width(), d = border_->Distance();
  // A width of 0 removes the border, and its file, colour and gradient settings are not looked at
  // any more. The bit is set only if there was a border to remove.
  if (w <= 0) {
    if (o.m_borderWidth != 0) {
      m_changeMask |= 0x1000;
      o.m_borderWidth = 0;
      o.m_borderGap = 0;
      o.m_border.Clear();
    }
    return;
  }
  const std::string path = border_->FilePath();
  const int mode = border_->ColourMode();
  const platform::ColorRef colour = border_->Colour();
  // File path and gradient text are filled only by a choice made in this dialog, so both empty and
  // the numbers equal means that the border was left alone.
  if (path.empty() && border_->GradientText().empty() && mode == o.m_borderSingleColor && colour == o.m_borderColor &&
      w == o.m_borderWidth && d == o.m_borderGap)
    return;
  m_changeMask |= 0x1000;
  o.m_borderSingleColor = mode;
  o.m_borderColor = colour;
  o.m_borderWidth = static_cast<std::int16_t>(w);
  o.m_borderGap = static_cast<std::int16_t>(d);
  if (!path.empty() &&
      LoadBorderFile(std::filesystem::path(platform::GbkToUtf8(path)), o.m_border) != BorderFileResult::kLoaded) {
    // When the file cannot be loaded the object ends up without a border rather than with half of
    // one; the bit is already set, so this too is recorded for undo.
    platform::AfxMessageBox(pageview::kBorderFileOpenFailed, platform::MB_OK | platform::MB_ICONSTOP);
    o.m_borderWidth = 0;
    o.m_borderGap = 0;
  }
  if (!border_->GradientText().empty()) {
    const ParsedGradient g = ParseGradientText(border_->GradientText());
    // With fewer than 2 colours the border keeps the gradient it has.
    if (g.count >= 2) {
      o.m_borderGradient.kind = g.kind;
      o.m_borderGradient.count = g.count;
      std::copy(g.colours.begin(), g.colours.end(), std::begin(o.m_borderGradient.stops));
    }
  }
}

// ---------------------------------------------------------------------------

void EditSelectedObjectProperties(pageview::CMainView& view, bool direct) {
  document::CEFADDoc* doc = view.GetDocument();
  if (!doc) return;
  std::vector<pageview::CRectCom*> targets;
  // Selected objects that are no CRectCom, or whose flags do not allow this dialog, are passed
  // over; if none remains, no dialog opens.
  for (pageview::CBaseCom* o : view.SelectedObjects())
    if (auto* r = dynamic_cast<pageview::CRectCom*>(o); r && (r->m_flags & pageview::kObjectPropertiesDialog))
      targets.push_back(r);
  if (targets.empty()) return;
  // Taken before the dialog runs, so the undo record opens and closes with the same caret
  // position.
  const int line = view.m_nCaretLine, column = view.m_nCaretColumn;
  if (targets.size() == 1) {
    pageview::CRectCom& object = *targets[0];
    // The dialog writes straight into the object, so the old state has to be copied beforehand;
    // undo is recorded from this copy.
    std::unique_ptr<textcore::CObject> copy = textcore::CloneObject(object);
    auto* old = dynamic_cast<pageview::CBaseCom*>(copy.get());
    if (!old) return;
    ObjectPropertiesDialog dialog(object, false, direct, &view);
    if (dialog.exec() != QDialog::Accepted || dialog.m_changeMask == 0) return;
    const platform::Rect newRect = object.m_rect;
    view.InvalidateObject(object);
    doc->BeginUndoRecord(line, static_cast<std::int16_t>(column));
    // 0xF0 joins the bits of left, top, width and height, 0x10 to 0x80. The geometry is recorded
    // with the old rectangle in the object and the new one as argument, so the old one is put back
    // for the call and the new one set again after it.
    if (dialog.m_changeMask & 0xF0) {
      object.m_rect = old->m_rect;
      doc->RecordObjectGeometry(object, object.m_page, newRect);
      object.m_rect = newRect;
    }
    pageview::CBaseCom* const only[] = {&object};
    doc->RecordObjectProperties(only, dialog.m_changeMask, object, old);
    doc->EndUndoRecord(line, column);
    view.InvalidateObject(object);
    return;
  }
  // A blank object that only carries the entered values; the mask tells which of its fields mean
  // anything.
  pageview::CRectCom tmpl;
  ObjectPropertiesDialog dialog(tmpl, true, false, &view);
  if (dialog.exec() != QDialog::Accepted || dialog.m_changeMask == 0) return;
  const std::uint32_t mask = dialog.m_changeMask;
  doc->BeginUndoRecord(line, static_cast<std::int16_t>(column));
  const std::vector<pageview::CBaseCom*> selection = view.SelectedObjects();
  // Recorded before the loop, while the objects still hold their old values; no copies are made
  // here, so the last argument is null.
  doc->RecordObjectProperties(selection, mask, tmpl, nullptr);
  for (pageview::CRectCom* o : targets) {
    // Invalidated at the old place here and once more at the new place at the end of the loop.
    view.InvalidateObject(*o);
    // The objects can be of different sorts, so rotation and font go only to those whose flags
    // have them.
    if ((mask & 0x8) && (o->m_flags & pageview::kObjectRotatable)) o->m_rotation = tmpl.m_rotation;
    if ((mask & 0x200) && (o->m_flags & pageview::kObjectHasText)) {
      o->m_font = tmpl.m_font;
      o->m_textColor = tmpl.m_textColor;
    }
    platform::Rect r = o->m_rect;
    // The new left or top moves the object and keeps its size: with 250 entered, an object from
    // 100 to 400 goes to 250 to 550, and one 50 wide ends at 300.
    if (mask & 0x10) r = platform::Rect{tmpl.m_rect.left, r.top, tmpl.m_rect.left + r.Width(), r.bottom};
    if (mask & 0x20) r = platform::Rect{r.left, tmpl.m_rect.top, r.right, tmpl.m_rect.top + r.Height()};
    // The template's right is a width here: with left 250 and 500 entered, the right edge becomes
    // 750.
    if (mask & 0x40) r.right = r.left + tmpl.m_rect.right;
    if (mask & 0x80) r.bottom = r.top + tmpl.m_rect.bottom;
    // Recorded before the assignment, so the object still has its old rectangle. One that already
    // lies as entered gets no geometry record.
    if (!(r == o->m_rect)) {
      doc->RecordObjectGeometry(*o, o->m_page, r);
      o->m_rect = r;
    }
    view.InvalidateObject(*o);
  }
  doc->EndUndoRecord(line, column);
}

}  // namespace dialogs
