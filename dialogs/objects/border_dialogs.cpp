/*
 * Supplies the border settings page, the page body dialog around it, and the loading, choosing and
 * parsing they share. The page holds raw field values and the gradient text, and nothing reaches
 * the PageFormat until PageBodyBorderDialog::accept reads them. Only there is a border file loaded
 * and a gradient text parsed. The choosers and the designer are reached through references to
 * static function objects, so other code can replace them without touching the page.
 */
#include "dialogs/objects/border_dialogs.h"
#include "dialogs/controls/dialog_text.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <exception>

#include "dialogs/controls/color_combo.h"
#include "dialogs/controls/number_edit.h"
#include "dialogs/controls/small_controls.h"
#include "dialogs/files/file_choice.h"
#include "dialogs/files/file_dialog.h"
#include "document/links.h"
#include "document/print/page_format.h"
#include "pageobjects/border_file.h"
#include "platform/cfile.h"
#include "platform/cp936.h"
#include "platform/prompter.h"
#include "textcore/archive.h"
#include "textcore/codes.h"
#include "textcore/units.h"

namespace dialogs {

using text::U;

namespace {

// Steps 1 and 2 of the reading: the kind, then the colours.
ParsedGradient ParseKindAndColours(std::string_view text, bool& kindRead) {
  // kindRead reports only that a number was found, even if no colour follows it; the caller needs
  // this to tell a preset number from unreadable text. Up to eight colours are taken, and the
  // first text that is no colour, or the automatic colour, ends the list.
  ParsedGradient result;
  int kind = 0;
  std::optional<std::size_t> at = textcore::ParseIntegerField(text, 0, kind, true);
  result.kind = kind;
  kindRead = at.has_value();
  if (!at) return result;
  std::size_t position = *at;
  while (result.count < 8) {
    platform::ColorRef colour = 0;
    const std::optional<std::size_t> next = textcore::ParseColorText(text, position, colour);
    if (!next || colour == platform::kAutoColor) break;
    result.colours[static_cast<std::size_t>(result.count++)] = colour;
    position = *next;
  }
  return result;
}

}  // namespace

// A count of 0 in the result means that there is no usable gradient, so callers have to test it
// before they use kind.
ParsedGradient ParseGradientText(std::string_view gbk) {
  bool kindRead = false;
  ParsedGradient result = ParseKindAndColours(gbk, kindRead);
  // A bare number from 0 to 29 picks a row from 96 to 125: "5" reads row 101. The kind and colours
  // then come from that row, so the resulting kind need not be 5. A number followed by even one
  // colour is not treated as a preset.
  if (kindRead && result.count == 0 && result.kind >= 0 && result.kind <= 29) {
    // A preset: the caret equivalent of row 96 + n, "BCC(kind,colours...)".
    const std::string_view caret = textcore::CodeNameTable[static_cast<std::size_t>(96 + result.kind)].caret;
    // Skips the four characters "BCC(". The length test matters because substr throws when the
    // start lies beyond the end of the text.
    if (caret.size() > 4) result = ParseKindAndColours(caret.substr(4), kindRead);
  }
  // A gradient needs two colours to run between, so a single one is discarded.
  if (result.count < 2) result.count = 0;
  return result;
}

BorderFileResult LoadBorderFile(const std::filesystem::path& path, textcore::CBorder& border) {
  std::error_code ec;
  // A missing file, a folder and an empty file are all reported as not opened, without a message
  // from here. The last test of ec catches a size that could not be read; it must come after the
  // call that sets it.
  if (!std::filesystem::is_regular_file(path, ec) || std::filesystem::file_size(path, ec) == 0 || ec)
    return BorderFileResult::kNotOpened;
  // The file is read into a local border first, so a failed read leaves the caller's border
  // unchanged.
  textcore::CBorder read;
  if (!pageview::ReadBorderFile(path, read)) return BorderFileResult::kFailed;
  border = read;
  return BorderFileResult::kLoaded;
}

namespace {

// The border files' chooser: the program's file dialog in the folder
// "BORDER" under the program folder, made the current folder first.
std::optional<std::string> ChooseBorderFile(bool open, QWidget* parent) {
  const std::filesystem::path folder =
      std::filesystem::path(platform::GbkToUtf8(document::TheProgramFolders().programFolder)) / "BORDER";
  // The function is given the program folder, the parent of BORDER, and not BORDER itself.
  EnterBorderFolder(folder.parent_path());
  const std::string start = platform::Utf8ToGbk(folder.string());
  const std::string filter = platform::G("花边文件(*.bd)|*.bd|*.*||");
  FileChoice choice;
  choice.open = open;
  choice.filter = filter;
  choice.folder = start;
  const std::string title = platform::G(open ? "请选择花边文件:" : "请输入花边文件名:");
  choice.title = title;
  if (open) {
    // Opening demands an existing file. Saving demands only an existing folder, since a new name
    // is normal there.
    choice.flags = kOfnHideReadOnly | kOfnPathMustExist | kOfnFileMustExist;
  } else {
    // The designer asks itself before it replaces a file.
    choice.defaultExtension = "BD";
    choice.flags = kOfnPathMustExist;
  }
  return ChooseFile(choice, parent);
}

}  // namespace

// The caller gets a reference to the stored function, so assigning to it changes the chooser for
// BorderDesignDialog::Open and BorderPage::OnBrowse alike. An empty result means that nothing was
// chosen.
BorderFileChooser& TheBorderFileChooser() {
  static BorderFileChooser chooser = [](QWidget* parent) { return ChooseBorderFile(true, parent); };
  return chooser;
}

BorderFileChooser& TheBorderSaveChooser() {
  static BorderFileChooser chooser = [](QWidget* parent) { return ChooseBorderFile(false, parent); };
  return chooser;
}

// The default asks for the gradient as text, in the form ParseGradientText reads: a kind with
// colours, or just the number of a preset.
GradientChooser& TheGradientChooser() {
  static GradientChooser chooser = [](QWidget*) -> std::optional<std::string> {
    return platform::CurrentPrompter().InputBox(platform::G("渐变填充(种类与颜色, 或常用渐变的序号):"),
                                                platform::G("常用渐变填充选择对话框"), "");
  };
  return chooser;
}

// Starts out empty, and calling an empty std::function throws, so callers must test it first, as
// the design button does.
std::function<void(QWidget* parent)>& TheBorderDesigner() {
  static std::function<void(QWidget*)> designer;
  return designer;
}

// ---------------------------------------------------------------------------

BorderPage::BorderPage(QWidget* parent, int width, int distance, int colourMode, std::uint32_t colour) {
  // The parent widget owns root_ and, through it, the controls. The handlers below are tied to
  // root_ but capture this object, so it must stay alive as long as the controls can be clicked.
  root_ = new QWidget(parent);
  auto* grid = new QGridLayout(root_);
  auto label = [&](const char* text, int id, int row, int column) {
    auto* l = new QLabel(U(text), root_);
    l->setObjectName(QString::number(id));
    grid->addWidget(l, row, column);
  };
  auto arrows = [&](NumberEdit* field, int id, int row) {
    auto* up = new QPushButton(QStringLiteral("\u25B2"), root_);
    auto* down = new QPushButton(QStringLiteral("\u25BC"), root_);
    up->setObjectName(QString::number(id) + QStringLiteral("up"));
    down->setObjectName(QString::number(id) + QStringLiteral("down"));
    up->setFixedWidth(24);
    down->setFixedWidth(24);
    // The id passed to Step names the field the arrows belong to: 1036 for the width and 1050 for
    // the distance.
    QObject::connect(up, &QPushButton::clicked, root_, [this, id] { Step(id, true); });
    QObject::connect(down, &QPushButton::clicked, root_, [this, id] { Step(id, false); });
    grid->addWidget(up, row, 2);
    grid->addWidget(down, row, 3);
    (void)field;
  };
  label("边框宽度(0:无边框):", 1399, 0, 0);
  width_ = new NumberEdit(root_);
  width_->setObjectName(QStringLiteral("1049"));
  grid->addWidget(width_, 0, 1);
  arrows(width_, 1036, 0);
  label("边框距内沿:", 1401, 1, 0);
  distance_ = new NumberEdit(root_);
  distance_->setObjectName(QStringLiteral("1055"));
  grid->addWidget(distance_, 1, 1);
  arrows(distance_, 1050, 1);
  single_ = new QRadioButton(U("边框颜色"), root_);
  single_->setObjectName(QStringLiteral("1116"));
  colour_ = new ColorCombo(root_);
  colour_->setObjectName(QStringLiteral("1320"));
  grid->addWidget(single_, 2, 0);
  grid->addWidget(colour_, 2, 1, 1, 3);
  gradient_ = new QRadioButton(U("渐变边框"), root_);
  gradient_->setObjectName(QStringLiteral("1117"));
  gradientButton_ = new QPushButton(U("设置(&S)"), root_);
  gradientButton_->setObjectName(QStringLiteral("1395"));
  grid->addWidget(gradient_, 3, 0);
  grid->addWidget(gradientButton_, 3, 1);
  label("花边文件:", 1398, 4, 0);
  file_ = new QLineEdit(root_);
  file_->setObjectName(QStringLiteral("1037"));
  browse_ = new QPushButton(U("浏览(&V)"), root_);
  browse_->setObjectName(QStringLiteral("1396"));
  grid->addWidget(file_, 4, 1);
  grid->addWidget(browse_, 4, 2, 1, 2);
  design_ = new QPushButton(U("设计花边(&D)"), root_);
  design_->setObjectName(QStringLiteral("1397"));
  grid->addWidget(design_, 5, 0, 1, 4);

  width_->SetInt(width);
  distance_->SetInt(distance);
  colour_->FillColors(colour);
  single_->setChecked(colourMode == 1);
  gradient_->setChecked(colourMode != 1);
  // Setting a radio button from code does not emit clicked, so the controls that depend on it are
  // brought into line by hand.
  OnRadio();
  QObject::connect(single_, &QRadioButton::clicked, root_, [this] { OnRadio(); });
  QObject::connect(gradient_, &QRadioButton::clicked, root_, [this] { OnRadio(); });
  QObject::connect(browse_, &QPushButton::clicked, root_, [this] { OnBrowse(); });
  QObject::connect(gradientButton_, &QPushButton::clicked, root_, [this] { OnGradient(); });
  QObject::connect(design_, &QPushButton::clicked, root_, [this] {
    if (TheBorderDesigner()) TheBorderDesigner()(root_->window());
  });
}

QWidget* BorderPage::Control(int id) const { return root_->findChild<QWidget*>(QString::number(id)); }

int BorderPage::Width() const { return width_->GetInt(); }
int BorderPage::Distance() const { return distance_->GetInt(); }
int BorderPage::ColourMode() const { return single_->isChecked() ? 1 : 0; }
// The automatic and unset markers are not real colours and must not reach the page format; both
// become 0, which is black.
std::uint32_t BorderPage::Colour() const {
  const ColorRef c = colour_->Color();
  return c == ColorAutomatic || c == ColorUnset ? 0 : c;
}
// Spaces around the path are removed, so a field holding only blanks counts as no file.
std::string BorderPage::FilePath() const { return platform::Utf8ToGbk(file_->text().trimmed().toStdString()); }

void BorderPage::OnRadio() {
  // With both radio buttons disabled the whole page is off, and the colour controls must not be
  // switched on again.
  if (!single_->isEnabled() && !gradient_->isEnabled()) return;
  colour_->setEnabled(single_->isChecked());
  gradientButton_->setEnabled(!single_->isChecked());
}

void BorderPage::SetEnabled(bool enabled) {
  for (QWidget* w :
       std::initializer_list<QWidget*>{file_, browse_, width_, single_, colour_, gradient_, gradientButton_})
    w->setEnabled(enabled);
  for (const char* id : {"1036up", "1036down"})
    if (QWidget* w = root_->findChild<QWidget*>(QString::fromLatin1(id))) w->setEnabled(enabled);
  // The loop has enabled both the colour list and the gradient button; this turns off the one that
  // the chosen mode does not use.
  if (enabled) OnRadio();
}

void BorderPage::OnBrowse() {
  const std::optional<std::string> path = TheBorderFileChooser()(root_->window());
  if (!path) return;
  file_->setText(QString::fromStdString(platform::GbkToUtf8(*path)));
  // A width of 0 means no border, and accept would then ignore the chosen file. One is the
  // smallest width that makes it count.
  if (width_->GetInt() == 0) width_->SetInt(1);
}

// The text is kept as entered and parsed only in accept. Leaving the chooser without a result
// keeps the earlier text.
void BorderPage::OnGradient() {
  if (std::optional<std::string> text = TheGradientChooser()(root_->window())) gradientText_ = *text;
}

// A step below zero is ignored, so the down arrow at 0 does nothing.
void BorderPage::Step(int arrowsId, bool up) {
  NumberEdit* field = arrowsId == 1036 ? width_ : distance_;
  const int value = field->GetInt() + (up ? 1 : -1);
  if (value >= 0) field->SetInt(value);
}

// ---------------------------------------------------------------------------

PageBodyBorderDialog::PageBodyBorderDialog(document::PageFormat& format, QWidget* parent)
    : QDialog(parent), format_(format) {
  setWindowTitle(U("版芯边框设置对话框"));
  auto* layout = new QVBoxLayout(this);
  // Here m_borderStyle is the distance, m_borderPlain the colour mode and m_borderParam the
  // colour; accept writes them back the same way. The dialog keeps a reference to the format,
  // which must outlive it.
  page_ = std::make_unique<BorderPage>(this, format.m_borderSize, format.m_borderStyle, format.m_borderPlain,
                                       static_cast<std::uint32_t>(format.m_borderParam));
  layout->addWidget(page_->Root());
  auto* buttons = new QHBoxLayout;
  auto* ok = new QPushButton(U("确定(&O)"), this);
  ok->setObjectName(QStringLiteral("1"));
  auto* cancel = new QPushButton(U("取消(&C)"), this);
  cancel->setObjectName(QStringLiteral("2"));
  ok->setDefault(true);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  connect(ok, &QPushButton::clicked, this, &PageBodyBorderDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &PageBodyBorderDialog::reject);
}

PageBodyBorderDialog::~PageBodyBorderDialog() = default;

void PageBodyBorderDialog::accept() {
  const int w = page_->Width(), d = page_->Distance();
  if (w <= 0) {
    // A width of 0 removes the border: width, distance and glyphs are cleared, while colour and
    // gradient stay. A format that already has no border is left untouched.
    if (format_.m_borderSize != 0) {
      format_.m_borderSize = 0;
      format_.m_borderStyle = 0;
      format_.m_border.Clear();
    }
    QDialog::accept();
    return;
  }
  const std::string path = page_->FilePath();
  const int mode = page_->ColourMode();
  const std::uint32_t colour = page_->Colour();
  // The page does not show the format's present file or gradient, so empty fields mean that these
  // are kept. With the other four values equal as well, there is nothing to write.
  if (path.empty() && page_->GradientText().empty() && mode == format_.m_borderPlain &&
      colour == static_cast<std::uint32_t>(format_.m_borderParam) && w == format_.m_borderSize &&
      d == format_.m_borderStyle) {
    QDialog::accept();
    return;
  }
  format_.m_borderPlain = mode;
  format_.m_borderParam = static_cast<std::int32_t>(colour);
  format_.m_borderSize = static_cast<std::int16_t>(w);
  format_.m_borderStyle = static_cast<std::int16_t>(d);
  // Size and distance are written before the load so that a failure can set them back to 0, which
  // leaves the page without a border. The dialog still closes after the message.
  if (!path.empty() &&
      LoadBorderFile(std::filesystem::path(platform::GbkToUtf8(path)), format_.m_border) != BorderFileResult::kLoaded) {
    platform::AfxMessageBox(pageview::kBorderFileOpenFailed, platform::MB_OK | platform::MB_ICONSTOP);
    format_.m_borderSize = 0;
    format_.m_borderStyle = 0;
  }
  if (!page_->GradientText().empty()) {
    const ParsedGradient g = ParseGradientText(page_->GradientText());
    // Text that gives fewer than two colours leaves the former gradient in place. The gradient is
    // stored whichever colour mode is chosen.
    if (g.count >= 2) {
      format_.m_borderGradient.first = g.kind;
      format_.m_borderGradient.count = g.count;
      format_.m_borderGradient.colors = g.colours;
    }
  }
  QDialog::accept();
}

}  // namespace dialogs
