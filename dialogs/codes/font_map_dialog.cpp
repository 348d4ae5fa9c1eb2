/*
 * Lets the user pick a font slot to insert its code, and change which installed face that slot
 * maps to. Both font tables live in the application settings and are edited there directly, so a
 * new face takes effect before the dialog closes. For the Chinese table, slots whose face is not
 * installed are first given a similar installed one, and only then is the list filled. The list
 * row is the slot index throughout: selecting, editing and code building all depend on it.
 * Inserting stores the code in the document and then runs the same closing step as confirming,
 * which passes on whether the mapping changed.
 */
#include "dialogs/codes/font_map_dialog.h"
#include "dialogs/controls/dialog_text.h"

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>
#include <string>

#include "dialogs/codes/code_choice.h"
#include "dialogs/codes/code_previews.h"
#include "dialogs/codes/keyed_list_box.h"
#include "dialogs/controls/control_messages.h"
#include "document/efad_doc.h"
#include "document/files/settings_blobs.h"
#include "platform/cp936.h"
#include "platform/qt/qt_font_faces.h"
#include "platform/qt/qt_text.h"

namespace dialogs {

namespace {

using text::U;

// In GBK a byte of 0x80 or more belongs to a non-ASCII character, so this detects Chinese names.
// The cast matters where char is signed: such bytes would be negative and never pass the
// comparison.
bool HasHighByte(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// Strips spaces only, not tabs. For "  Arial " first is 2 and last is 6, so 5 characters are kept;
// an empty or all-space text gives an empty string.
std::string Trimmed(std::string text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  const std::size_t last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

std::vector<FontNameCombo::Entry> InstalledFaces() {
  std::vector<FontNameCombo::Entry> faces;
  for (const QString& family : QFontDatabase::families()) {
    // On Windows a leading '@' marks the vertical-writing variant of a family that is also listed
    // without it.
    if (family.startsWith(QLatin1Char('@'))) continue;
    const std::string name = platform::ToGbk(family);
    if (name.empty()) continue;
    // A face that writes Chinese is listed under the Chinese script.
    const QList<QFontDatabase::WritingSystem> systems = QFontDatabase::writingSystems(family);
    const bool chinese =
        systems.contains(QFontDatabase::SimplifiedChinese) || systems.contains(QFontDatabase::TraditionalChinese);
    // Fill and InstalledChineseFaces compare the script with this same literal, so a Chinese face
    // with a plain ASCII name still counts as Chinese. Change the three together.
    faces.push_back({name, chinese ? platform::G("CHINESE_GB2312") : std::string("Western")});
  }
  return faces;
}

// The kind of face each of the 26 named Chinese slots stands for, and whether
// it is a traditional one; the numbered slots after them are song.
struct SlotKind {
  platform::ChineseFaceKind kind;
  bool traditional;
};

constexpr platform::ChineseFaceKind kSong = platform::ChineseFaceKind::kSong;
constexpr platform::ChineseFaceKind kFang = platform::ChineseFaceKind::kFangSong;
constexpr platform::ChineseFaceKind kKai = platform::ChineseFaceKind::kKai;
constexpr platform::ChineseFaceKind kHei = platform::ChineseFaceKind::kHei;
constexpr platform::ChineseFaceKind kYuan = platform::ChineseFaceKind::kYuan;

// clang-format off
constexpr SlotKind kSlotKinds[] = {
    {kSong, false},  // S:宋体
    {kFang, false},  // F:仿宋
    {kKai, false},   // K:楷体
    {kHei, false},   // H:黑体
    {kSong, false},  // B:标宋
    {kKai, false},   // L:隶书 (a brush face: kai is the nearest)
    {kKai, false},   // X:行楷
    {kKai, false},   // W:魏碑
    {kYuan, false},  // A:细园
    {kKai, false},   // C:隶变
    {kHei, false},   // D:大黑
    {kSong, false},  // E:姚体
    {kHei, false},   // G:美黑
    {kSong, true},   // I:宋繁
    {kFang, true},   // J:仿繁
    {kKai, true},    // M:楷繁
    {kHei, true},    // N:黑繁
    {kYuan, true},   // O:园繁
    {kHei, false},   // P:综艺
    {kKai, true},    // Q:变繁
    {kHei, true},    // R:大繁
    {kKai, true},    // T:魏繁
    {kKai, false},   // U:粗楷
    {kYuan, false},  // V:琥珀
    {kYuan, false},  // Y:中园
    {kYuan, false},  // Z:粗园
};
// clang-format on

// The Chinese faces of the face source, as the Chinese combo lists them.
QStringList InstalledChineseFaces() {
  QStringList faces;
  // Without a face source the list is empty, and every slot then counts as missing in
  // MapMissingChineseFaces.
  if (!FontNameCombo::TheFaceSource()) return faces;
  for (const FontNameCombo::Entry& e : FontNameCombo::TheFaceSource()())
    if (HasHighByte(e.fullName) || HasHighByte(e.script) || e.script == "CHINESE_GB2312")
      faces << platform::FromGbk(e.fullName);
  return faces;
}

}  // namespace

// Goes through the slots in table order, since the index selects the kind of face, and touches
// only those with no installed match.
bool MapMissingChineseFaces(std::span<textcore::FontSlot> table, document::ChineseFaceStandIns* standIns) {
  const QStringList installed = InstalledChineseFaces();
  // The closest family of each kind, simplified [0] and traditional [1]:
  // the slots of one kind take the same.
  std::optional<std::string> closestOf[5][2];
  bool changed = false;
  for (std::size_t i = 0; i < table.size(); ++i) {
    const QString face = platform::FromGbk(table[i].Face());
    // The slot's face needs only to begin an installed name, so "SimSun" is found when just
    // "SimSun-ExtB" is installed. The empty test comes first because every string starts with an
    // empty one, and an unset slot would pass as found.
    const bool found = !face.isEmpty() && std::any_of(installed.begin(), installed.end(), [&face](const QString& f) {
      return f.startsWith(face, Qt::CaseInsensitive);
    });
    if (found) continue;
    // Slots from index 26 on lie past the kind table and are treated as simplified song.
    const SlotKind kind = i < std::size(kSlotKinds) ? kSlotKinds[i] : SlotKind{kSong, false};
    // The kind's value is used directly as an array index, so the enum must stay within 0 to 4.
    // The optional tells "not looked up yet" from "looked up, nothing found", so the search runs
    // once per kind and form.
    std::optional<std::string>& known = closestOf[static_cast<int>(kind.kind)][kind.traditional ? 1 : 0];
    if (!known) known = platform::ToGbk(platform::ClosestChineseFamily(kind.kind, kind.traditional, installed));
    const std::string& closest = *known;
    // A face name longer than the slot holds is left out.
    if (closest.empty() || closest.size() > 30 || closest == table[i].Face()) continue;
    // With a recorder the face is set through it, so that the program's choice can be told from
    // the user's.
    if (standIns) standIns->StandIn(table, i, closest);
    else table[i].SetFace(closest);
    changed = true;
  }
  return changed;
}

// ---------------------------------------------------------------------------
// FontNameCombo

FontNameCombo::FontNameCombo(QWidget* parent) : QComboBox(parent) {
  // Editable, so a face that is not in the list can be typed; NoInsert keeps typed text from being
  // added as an item.
  setEditable(true);
  setInsertPolicy(QComboBox::NoInsert);
}

// Returns a reference to the one shared pointer, so assigning to it changes the source for every
// later Fill and mapping.
FontNameCombo::FaceSource& FontNameCombo::TheFaceSource() {
  static FaceSource source = &InstalledFaces;
  return source;
}

void FontNameCombo::Fill(int kind) {
  clear();
  // The first call fetches the function pointer and the second runs it. entries_ keeps all faces,
  // including those the Chinese list leaves out below.
  entries_ = TheFaceSource() ? TheFaceSource()() : std::vector<Entry>{};
  QStringList texts;
  for (const Entry& e : entries_) {
    // The Chinese list holds the faces with a Chinese name or script.
    if (kind == 1 && !HasHighByte(e.fullName) && !HasHighByte(e.script) && e.script != "CHINESE_GB2312") continue;
    // Counts over all entries, not only those shown. A face listed as Western and Greek appears as
    // "Arial (Greek)" and "Arial (Western)".
    const bool repeated = std::count_if(entries_.begin(), entries_.end(),
                                        [&](const Entry& other) { return other.fullName == e.fullName; }) > 1;
    std::string text = e.fullName;
    if (repeated) text += " (" + e.script + ")";
    texts << platform::FromGbk(text);
  }
  texts.sort(Qt::CaseInsensitive);
  addItems(texts);
}

// ---------------------------------------------------------------------------
// FontMapDialog

FontMapDialog::FontMapDialog(document::CEFADDoc& doc, int western, QWidget* parent)
    : QDialog(parent), doc_(doc), western_(western) {
  auto* layout = new QHBoxLayout(this);
  auto* left = new QVBoxLayout;
  left->addWidget(new QLabel(U("系统字体映射表"), this));
  list_ = new KeyedListBox(this);
  list_->setObjectName(QStringLiteral("1005"));
  list_->setMinimumSize(220, 300);
  left->addWidget(list_);
  layout->addLayout(left);
  auto* right = new QVBoxLayout;
  auto* change = new QGroupBox(U("修改字体映射"), this);
  auto* changeLayout = new QVBoxLayout(change);
  auto* nameRow = new QHBoxLayout;
  nameRow->addWidget(new QLabel(U("字体名:"), change));
  slotName_ = new QLineEdit(change);
  slotName_->setObjectName(QStringLiteral("1006"));
  nameRow->addWidget(slotName_);
  changeLayout->addLayout(nameRow);
  changeLayout->addWidget(new QLabel(U("对应Windows系统字体:"), change));
  combo_ = new FontNameCombo(change);
  combo_->setObjectName(QStringLiteral("1007"));
  changeLayout->addWidget(combo_);
  auto* restore = new QPushButton(U("恢复到默认值"), change);
  restore->setObjectName(QStringLiteral("1049"));
  changeLayout->addWidget(restore);
  right->addWidget(change);
  auto* previewGroup = new QGroupBox(U("预览"), this);
  auto* previewLayout = new QVBoxLayout(previewGroup);
  preview_ = new CodeSamplePreview(previewGroup);
  preview_->setObjectName(QStringLiteral("1008"));
  preview_->setMinimumSize(240, 70);
  previewLayout->addWidget(preview_);
  right->addWidget(previewGroup);
  auto* buttons = new QHBoxLayout;
  auto* insert = new QPushButton(U("插入(回车)"), this);
  insert->setObjectName(QStringLiteral("1"));
  insert->setDefault(true);
  auto* confirm = new QPushButton(U("确定对应(&M)"), this);
  confirm->setObjectName(QStringLiteral("6"));
  auto* cancel = new QPushButton(U("取消(ESC)"), this);
  cancel->setObjectName(QStringLiteral("2"));
  buttons->addWidget(insert);
  buttons->addWidget(confirm);
  buttons->addWidget(cancel);
  right->addLayout(buttons);
  layout->addLayout(right);
  connect(insert, &QPushButton::clicked, this, &FontMapDialog::accept);
  connect(confirm, &QPushButton::clicked, this, &FontMapDialog::ConfirmMapping);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(restore, &QPushButton::clicked, this, &FontMapDialog::RestoreDefaults);

  if (!western_) {
    combo_->Fill(1);
    setWindowTitle(U("中文字体选择对话框"));
    // A slot whose face is not installed takes the installed face closest
    // to its kind.
    MapMissingChineseFaces(Slots(), &document::theChineseFaceStandIns);
  } else {
    combo_->Fill(2);
    setWindowTitle(U("西文字体选择对话框"));
  }
  FillList();
  slotName_->setMaxLength(30);
  combo_->lineEdit()->setMaxLength(30);
  slotName_->setEnabled(false);
  // Connected only after the list and combo are filled, so filling does not run the handlers.
  connect(list_, &QListWidget::currentRowChanged, this, &FontMapDialog::OnSelectionChanged);
  connect(list_, &QListWidget::itemDoubleClicked, this, &FontMapDialog::accept);
  // textEdited reports the user's typing only, not text set by the program; choosing from the
  // drop-down arrives through textActivated.
  connect(combo_->lineEdit(), &QLineEdit::textEdited, this, &FontMapDialog::OnFaceChanged);
  connect(combo_, &QComboBox::textActivated, this, &FontMapDialog::OnFaceChanged);
  if (list_->count() > 0) {
    list_->setCurrentRow(0);
    OnSelectionChanged();
  }
  list_->setFocus();
}

// A view of the live settings, not a copy: writing through it changes the mapping for the whole
// application.
std::span<textcore::FontSlot> FontMapDialog::Slots() const {
  if (western_) return document::theAppSettings.westernFonts;
  return document::theAppSettings.chineseFonts;
}

// Null without a selection; otherwise a pointer into the settings table, so SetFace on it edits
// the mapping itself.
textcore::FontSlot* FontMapDialog::SelectedSlot() const {
  const int row = list_->currentRow();
  if (row < 0 || row >= static_cast<int>(Slots().size())) return nullptr;
  return &Slots()[static_cast<std::size_t>(row)];
}

namespace {

QString ItemText(const textcore::FontSlot& slot) {
  const std::string face = slot.Face().empty() ? platform::G("空") : std::string(slot.Face());
  return platform::FromGbk(std::string(slot.Display()) + " (" + face + ")");
}

}  // namespace

// Rows must stay in table order, because the row number serves as slot index and as part of the
// font code. Clearing drops the selection, so RestoreDefaults selects row 0 again.
void FontMapDialog::FillList() {
  list_->clear();
  for (const textcore::FontSlot& slot : Slots()) list_->addItem(ItemText(slot));
}

std::uint16_t FontMapDialog::CodeForSelection() const {
  const int row = list_->currentRow();
  if (row < 0) return kNoCode;
  // Chinese row 3 gives class 0x91 and parameter 0x83, together 0x8391. The parameter is one byte,
  // which leaves room for rows 0 to 127.
  return DecodedCode(western_ ? 0x96 : 0x91, static_cast<unsigned char>(0x80 + row));
}

void FontMapDialog::OnSelectionChanged() {
  // While this is set OnFaceChanged returns at once, so showing a slot is not taken for an edit of
  // it.
  updating_ = 1;
  preview_->lines[0].clear();
  const textcore::FontSlot* slot = SelectedSlot();
  if (!slot) {
    slotName_->clear();
    combo_->setEditText(QString());
    combo_->setEnabled(false);
  } else {
    const int i = list_->currentRow();
    slotName_->setText(platform::FromGbk(slot->Display()));
    combo_->setEditText(platform::FromGbk(slot->Face()));
    // These rows can be inserted, but their face cannot be edited here: row 0 of both tables, and
    // Western rows 10 and 21 to 24.
    const bool fixed = i == 0 || (western_ && (i == 10 || (i >= 21 && i <= 24)));
    combo_->setEnabled(!fixed);
    std::string sample = SampleText();
    if (western_) sample = i >= 21 && i <= 24 ? "ABCD" : "$EFAD2000 for Win";
    // The codes come before the text they apply to. The line names the slot by its code, not by
    // its face.
    preview_->lines[0] = CurrentForm(CodeForSelection()) + CurrentForm(0x92, 0x84) + sample;
  }
  updating_ = 0;
  preview_->update();
}

// Runs on each keystroke and each choice from the drop-down, writing the face straight into the
// settings. Clearing the text stores an empty face, which the list shows as 空.
void FontMapDialog::OnFaceChanged(const QString& text) {
  if (updating_) return;
  textcore::FontSlot* slot = SelectedSlot();
  if (!slot) return;
  const std::string face = Trimmed(platform::ToGbk(text));
  // Counts GBK bytes, while the field's limit counts characters: 16 Chinese characters fit the
  // field but take 32 bytes, and the slot then keeps its previous face.
  if (face.size() > 30) return;
  slot->SetFace(face);
  if (!western_) document::theChineseFaceStandIns.UserChose(static_cast<std::size_t>(list_->currentRow()));
  mappingChanged = 1;
  const int row = list_->currentRow();
  updating_ = 1;
  list_->item(row)->setText(ItemText(*slot));
  updating_ = 0;
  // The sample line holds the slot's code, so it stays valid and only a repaint is needed.
  preview_->update();
}

// Resets the whole table, not just the selected slot.
void FontMapDialog::RestoreDefaults() {
  if (western_) document::theAppSettings.westernFonts = document::AppSettings::DefaultWesternFonts();
  else document::theAppSettings.chineseFonts = document::AppSettings::DefaultChineseFonts();
  // The built-in faces are another system's: the installed ones stand in.
  if (!western_) {
    // The old records describe the table just replaced, so they go before the mapping records new
    // ones.
    document::theChineseFaceStandIns.Clear();
    MapMissingChineseFaces(Slots(), &document::theChineseFaceStandIns);
  }
  mappingChanged = 1;
  FillList();
  if (list_->count() > 0) list_->setCurrentRow(0);
  // Called directly, so the fields show the restored face whether or not selecting the row sent a
  // signal.
  OnSelectionChanged();
}

void FontMapDialog::accept() {
  const std::uint16_t code = CodeForSelection();
  // The low byte is the class and the high byte the parameter. Without a selection no code is
  // stored, but the dialog still closes as accepted.
  if (code != kNoCode)
    StoreTwoByteCode(doc_, static_cast<unsigned char>(code & 0xFF), static_cast<unsigned char>(code >> 8));
  ConfirmMapping();
}

void FontMapDialog::ConfirmMapping() {
  if (mappingChanged) doc_.m_controlCodeChoice.m_flags |= document::ControlCodeChoice::kFontMappingChanged;
  // Calls the base class on purpose: this class's accept() would store a code and call back here
  // without end.
  QDialog::accept();
}

bool FontMapDialog::event(QEvent* event) {
  // The message acts like the insert button, using whichever row is current when it arrives.
  if (AsControlMessage(event, kCharChangeSel)) {
    accept();
    return true;
  }
  return QDialog::event(event);
}

bool AskFontCode(document::CEFADDoc& doc, int western, QWidget* parent) {
  FontMapDialog dialog(doc, western, parent);
  // Inserting and confirming both count as accepted, so true alone does not tell whether a code
  // was stored.
  return dialog.exec() == QDialog::Accepted;
}

}  // namespace dialogs
