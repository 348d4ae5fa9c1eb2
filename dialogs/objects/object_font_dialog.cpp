/*
 * Edits a font and a text colour that belong to the caller. The constructor loads the controls
 * from the two references, UpdatePreview rebuilds the sample's font from the controls after a
 * change, and accept checks the entries and writes them back. Until then the caller's values stay
 * as they were, and both must outlive the dialog. Sizes are whole points; face names are GBK in
 * the font and UTF-8 or QString in the controls.
 */
#include "dialogs/objects/object_font_dialog.h"
#include "dialogs/controls/dialog_text.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cstring>

#include "dialogs/controls/color_combo.h"
#include "platform/cp936.h"
#include "platform/prompter.h"
#include "platform/qt/qt_font_faces.h"
#include "textcore/numbers.h"

namespace dialogs {

using text::U;

namespace {

// Suggestions only: the size box is editable, so other sizes can be typed.
constexpr const char* kSizes[] = {"8",  "9",  "10", "11", "12", "14", "16", "18", "20",
                                  "22", "24", "26", "28", "36", "48", "72", "96", "120"};

// The length is bounded by the array, since a name that fills it has no closing zero.
QString FaceOf(const pageview::LogFont& f) {
  const std::size_t n = strnlen(f.lfFaceName.data(), f.lfFaceName.size());
  return QString::fromStdString(platform::GbkToUtf8(std::string(f.lfFaceName.data(), n)));
}

}  // namespace

ObjectFontDialog::ObjectFontDialog(pageview::LogFont& font, platform::ColorRef& colour, QWidget* parent)
    : QDialog(parent), font_(font), colour_(colour) {
  setWindowTitle(U("字体设置对话框"));
  auto* layout = new QGridLayout(this);
  auto* faceLabel = new QLabel(U("字体:"), this);
  faces_ = new QComboBox(this);
  // Object names are control ids in decimal; Control(id) finds the widgets by them.
  faces_->setObjectName(QStringLiteral("1340"));
  auto* sizeLabel = new QLabel(U("字号:"), this);
  sizes_ = new QComboBox(this);
  sizes_->setObjectName(QStringLiteral("1152"));
  sizes_->setEditable(true);
  layout->addWidget(faceLabel, 0, 0);
  layout->addWidget(faces_, 1, 0);
  layout->addWidget(sizeLabel, 0, 1);
  layout->addWidget(sizes_, 1, 1);
  auto* effects = new QGroupBox(U("效果"), this);
  auto* effectsLayout = new QVBoxLayout(effects);
  underline_ = new QCheckBox(U("下划线"), effects);
  underline_->setObjectName(QStringLiteral("1342"));
  strikeOut_ = new QCheckBox(U("删除线"), effects);
  strikeOut_->setObjectName(QStringLiteral("1343"));
  bold_ = new QCheckBox(U("粗体"), effects);
  bold_->setObjectName(QStringLiteral("1107"));
  italic_ = new QCheckBox(U("斜体"), effects);
  italic_->setObjectName(QStringLiteral("1108"));
  for (QCheckBox* box : {underline_, strikeOut_, bold_, italic_}) effectsLayout->addWidget(box);
  layout->addWidget(effects, 2, 0);
  auto* colourBox = new QVBoxLayout;
  colourBox->addWidget(new QLabel(U("颜色："), this));
  colours_ = new ColorCombo(this);
  colours_->setObjectName(QStringLiteral("1341"));
  colourBox->addWidget(colours_);
  layout->addLayout(colourBox, 2, 1);
  preview_ = new QLabel(U("中文字表EFAD"), this);
  preview_->setObjectName(QStringLiteral("1300"));
  preview_->setMinimumSize(240, 70);
  preview_->setAlignment(Qt::AlignCenter);
  layout->addWidget(preview_, 3, 0, 1, 2);
  auto* buttons = new QHBoxLayout;
  auto* ok = new QPushButton(U("确定(&O)"), this);
  ok->setObjectName(QStringLiteral("1"));
  auto* cancel = new QPushButton(U("取消(&C)"), this);
  cancel->setObjectName(QStringLiteral("2"));
  ok->setDefault(true);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  layout->addLayout(buttons, 4, 0, 1, 2);
  connect(ok, &QPushButton::clicked, this, &ObjectFontDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &ObjectFontDialog::reject);

  // The faces: those the documents name, then the installed families.
  QStringList faces;
  // A family already named by the mappings is not added again, whatever its case.
  for (const platform::FontFaceMapping& m : platform::FontFaceMappings()) faces << QString::fromUtf8(m.face);
  for (const QString& family : QFontDatabase::families())
    if (!faces.contains(family, Qt::CaseInsensitive)) faces << family;
  faces_->addItems(faces);
  for (const char* size : kSizes) sizes_->addItem(QString::fromLatin1(size));
  underline_->setChecked(font_.lfUnderline != 0);
  strikeOut_->setChecked(font_.lfStrikeOut != 0);
  // Bold is a yes or no here: a weight of 600 opens unchecked, and OK writes 700 or 0, not the
  // weight that came in.
  bold_->setChecked(font_.lfWeight >= 700);
  italic_->setChecked(font_.lfItalic != 0);
  colours_->FillColors(colour_);
  // The sign is dropped for display, so a height of -12 shows as 12.
  sizes_->setEditText(QString::number(std::abs(font_.lfHeight)));
  // The match ignores case. A face that is not in the list gives index -1, so nothing is selected,
  // and accept refuses until a face is picked.
  faces_->setCurrentIndex(faces_->findText(FaceOf(font_), Qt::MatchFixedString));
  // The signals are connected only below, so filling the controls has not touched the preview;
  // this call builds it once.
  UpdatePreview(false);

  for (QCheckBox* box : {underline_, strikeOut_, bold_, italic_})
    connect(box, &QCheckBox::clicked, this, [this] { UpdatePreview(false); });
  // A size picked from the list arrives here, a typed one through editingFinished of the line
  // edit.
  connect(sizes_, QOverload<int>::of(&QComboBox::activated), this, [this] { UpdatePreview(true); });
  connect(faces_, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this] { UpdatePreview(false); });
  connect(sizes_->lineEdit(), &QLineEdit::editingFinished, this, [this] { UpdatePreview(false); });
}

QWidget* ObjectFontDialog::Control(int id) const { return findChild<QWidget*>(QString::number(id)); }

void ObjectFontDialog::UpdatePreview(bool fromSelection) {
  const QString text = fromSelection && sizes_->currentIndex() >= 0 ? sizes_->currentText() : sizes_->currentText();
  const std::int64_t size = textcore::ParseIntWide(platform::Utf8ToGbk(text.toStdString()));
  QFont preview;
  // A point size must be above zero for QFont, so the sample falls back to 9 points while the
  // entry is not.
  preview.setPointSizeF(size > 0 ? static_cast<double>(size) : 9.0);
  // With no face selected the sample is drawn in 宋体, though accept would not take that state.
  const QString face = faces_->currentIndex() >= 0 ? faces_->currentText() : U("宋体");
  preview.setFamilies(platform::FontFamiliesForFace(face));
  preview.setUnderline(underline_->isChecked());
  preview.setStrikeOut(strikeOut_->isChecked());
  preview.setBold(bold_->isChecked());
  preview.setItalic(italic_->isChecked());
  previewFont_ = preview;
  preview_->setFont(preview);
  preview_->update();
}

// Both checks come before the first write, so a refused entry leaves the caller's font and colour
// untouched and the dialog open.
void ObjectFontDialog::accept() {
  const std::int64_t size = textcore::ParseIntWide(platform::Utf8ToGbk(sizes_->currentText().toStdString()));
  if (size <= 0) {
    platform::AfxMessageBox(platform::G("字号必须大于零！"), platform::MB_OK | platform::MB_ICONSTOP);
    return;
  }
  if (faces_->currentIndex() < 0) {
    platform::AfxMessageBox(platform::G("字体设置错误！"), platform::MB_OK | platform::MB_ICONSTOP);
    return;
  }
  // The height is stored negative, which means character height: 12 points become -12. The cap
  // keeps a huge typed number within 32 bits before the cast.
  font_.lfHeight = -static_cast<std::int32_t>(std::min<std::int64_t>(size, 0x7FFFFFFF));
  const std::string face = platform::Utf8ToGbk(faces_->currentText().toStdString());
  // The array is cleared first and at most 31 bytes are copied, so nothing of a longer old name
  // remains behind a shorter new one.
  font_.lfFaceName.fill(0);
  std::copy_n(face.begin(), std::min<std::size_t>(face.size(), 31), font_.lfFaceName.begin());
  font_.lfUnderline = underline_->isChecked() ? 1 : 0;
  font_.lfStrikeOut = strikeOut_->isChecked() ? 1 : 0;
  font_.lfItalic = italic_->isChecked() ? 1 : 0;
  font_.lfWeight = bold_->isChecked() ? 700 : 0;
  const platform::ColorRef chosen = colours_->Color();
  // Automatic and unset are markers of the colour list, not colours; the object gets 0, black, for
  // them.
  colour_ = chosen == ColorAutomatic || chosen == ColorUnset ? 0 : chosen;
  QDialog::accept();
}

}  // namespace dialogs
