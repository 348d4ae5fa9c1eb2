/*
 * Edits the program-wide settings in theAppSettings and picks a profile file from the program
 * folder. The constructor builds two stacked pages under a tab bar, and OnInitDialog fills them
 * from the settings and a scan of the folder. Changes stay in the controls until OnOK parses and
 * stores them, except the tab page, which is stored as soon as it changes. Lengths of time are
 * shown in tenths of a minute but kept in milliseconds. List rows and profileNames_ run in
 * parallel, so a row number leads back to a file name.
 */
#include "dialogs/program/settings_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <utility>

#include "dialogs/controls/dialog_buttons.h"
#include "dialogs/controls/dialog_text.h"
#include "dialogs/controls/small_controls.h"
#include "document/files/settings_blobs.h"
#include "platform/cp936.h"
#include "platform/files.h"
#include "platform/prompter.h"
#include "platform/qt/qt_text.h"

namespace dialogs {

namespace {

using text::Text;

constexpr int kTenthMinuteMs = 6000;  // one tenth of a minute
// Shown when automatic saving is off: 80 tenths, that is 8.0 minutes.
constexpr int kDefaultIntervalTenths = 80;
constexpr int kMostBackupLevels = 10;
// Counted in GBK bytes; a longer description is left out entirely, not shortened.
constexpr std::size_t kLongestDescription = 200;

const std::string& MinuteUnit() {
  static const std::string unit = platform::G("分钟");
  return unit;
}

// A step control that only reports its arrows: +1 for up, -1 for down.
QSpinBox* MakeStepper(QWidget* parent, const char* id) {
  auto* spin = new dialogs::StepButtons(parent);
  spin->setObjectName(QString::fromLatin1(id));
  return spin;
}

void ConnectStepper(QSpinBox* spin, QObject* context, std::function<void(int)> onDelta) {
  // The control rests at 0, so the sign of a new value tells which arrow was clicked. The callback
  // is captured by value because it must outlive this call.
  QObject::connect(spin, &QSpinBox::valueChanged, context, [spin, onDelta](int value) {
    if (value == 0) return;
    // The up arrow reports a change of 0 or less.
    onDelta(value > 0 ? -1 : 1);
    // Going back to 0 lets the next click show its direction again. Signals are blocked so that
    // this reset is not reported as another change.
    const QSignalBlocker block(spin);
    spin->setValue(0);
  });
}

std::filesystem::path HostOf(std::string_view gbk) { return std::filesystem::path(platform::GbkToUtf8(gbk)); }

// The file name of the current profile file: the first entry of list 0.
std::string CurrentProfileName() {
  // An empty result matches no file in the list, so no row is then preselected.
  const auto& names = document::theRecentStrings.lists[0];
  return names.empty() ? std::string() : names.front();
}

// Reads a decimal number with at most one decimal in tenths (fraction
// false: an integer); digits may be full-width.
int ParseNumber(std::string_view gbk, bool fraction) {
  // Reading stops at the first character that does not fit, so a unit may follow the number. With
  // fraction set, "12.5分钟" gives 125, and "12.56" gives 125 too because only one decimal is read;
  // without it both give 12. A text with no digit gives 0.
  std::size_t i = 0;
  auto skipBlanks = [&] {
    while (i < gbk.size() && (gbk[i] == ' ' || gbk[i] == '\t')) ++i;
  };
  // One character: an ASCII byte, or the full-width forms of the digits,
  // the point and the dash.
  auto next = [&](char& c) -> std::size_t {
    // A result of 0 means nothing more can be read, either at the end or at a lone first half of a
    // two-byte character. The callers test it before they look at c.
    if (i >= gbk.size()) return 0;
    const auto b = static_cast<unsigned char>(gbk[i]);
    if (b < 0x80) {
      c = static_cast<char>(b);
      return 1;
    }
    if (i + 1 >= gbk.size()) return 0;
    const auto t = static_cast<unsigned char>(gbk[i + 1]);
    // Full-width digits are the GBK pairs A3 B0 to A3 B9, so A3 B5 becomes '5'.
    if (b == 0xA3 && t >= 0xB0 && t <= 0xB9) c = static_cast<char>('0' + (t - 0xB0));
    else if (b == 0xA3 && t == 0xAE) c = '.';
    else if (b == 0xA1 && t == 0xAA) c = '-';  // "—"
    else if (b == 0xA3 && t == 0xAD) c = '-';
    else c = 0;
    // Other two-byte characters come back as 0 in c, which matches no digit, sign or point and so
    // ends the number.
    return 2;
  };
  skipBlanks();
  bool negative = false;
  char c = 0;
  std::size_t n = next(c);
  if (n && (c == '-' || c == '+')) {
    negative = c == '-';
    i += n;
  }
  long long whole = 0;
  int tenths = 0;
  bool digits = false;
  while ((n = next(c)) && c >= '0' && c <= '9') {
    // The cap keeps a long row of digits from overflowing; the final clamp brings the value into
    // int range.
    whole = std::min<long long>(whole * 10 + (c - '0'), 1LL << 40);
    digits = true;
    i += n;
  }
  // The point is accepted without digits on one side: "12." gives 120 and ".5" gives 5.
  if (fraction && (n = next(c)) && c == '.') {
    i += n;
    if ((n = next(c)) && c >= '0' && c <= '9') {
      tenths = c - '0';
      digits = true;
    }
  }
  if (!digits) return 0;
  long long value = fraction ? whole * 10 + tenths : whole;
  // The limits are symmetric, so the value still fits an int after the sign is applied.
  value = std::clamp<long long>(value, -0x7FFFFFFFLL, 0x7FFFFFFFLL);
  return static_cast<int>(negative ? -value : value);
}

}  // namespace

// These three return references into theAppSettings, so reading and assigning go through the same
// call.
std::int32_t& TextBoxAutoFormatSetting() { return document::theAppSettings.option4820; }
std::int32_t& FontSmoothingSetting() { return document::theAppSettings.startupOption; }
std::int32_t& SettingsPageSetting() { return document::theAppSettings.lastTabPages[4]; }

std::string FormatTenthsWithUnit(int tenths, std::string_view unitGbk) {
  // The sign is written separately, because -5 / 10 is 0 and would lose it: -5 must read "-0.5".
  // ParseTenths reverses the result, stopping at the unit.
  const int magnitude = tenths < 0 ? -tenths : tenths;
  std::string text = tenths < 0 ? "-" : "";
  text += std::to_string(magnitude / 10) + "." + std::to_string(magnitude % 10);
  text += unitGbk;
  return text;
}

int ParseTenths(std::string_view gbk) { return ParseNumber(gbk, true); }
int ParseInteger(std::string_view gbk) { return ParseNumber(gbk, false); }

SystemSettingsDialog::SystemSettingsDialog(std::string programFolder, QWidget* parent)
    : QDialog(parent), programFolder_(std::move(programFolder)) {
  setWindowTitle(Text("系统设置对话框"));
  auto* layout = new QVBoxLayout(this);
  tabs_ = new QTabBar(this);
  tabs_->setObjectName(QStringLiteral("1200"));
  layout->addWidget(tabs_);

  // The two pages share one place of the size of the larger, so switching
  // the tabs never changes the dialog's size.
  pages_ = new QStackedWidget(this);
  auto* options = new QWidget(pages_);
  // Laying the controls out in this grid makes them children of the options page, although they
  // are created with the dialog as parent. They are therefore hidden and shown with that page.
  auto* grid = new QGridLayout(options);
  grid->setContentsMargins(0, 0, 0, 0);
  autoSave_ = new QCheckBox(Text("是否定时自动保存编辑现场"), this);
  autoSave_->setObjectName(QStringLiteral("1309"));
  grid->addWidget(autoSave_, 0, 0, 1, 3);
  intervalLabel_ = new QLabel(Text("自动保存间隔时间:"), this);
  intervalLabel_->setObjectName(QStringLiteral("1153"));
  grid->addWidget(intervalLabel_, 1, 0);
  interval_ = new QLineEdit(this);
  interval_->setObjectName(QStringLiteral("1311"));
  grid->addWidget(interval_, 1, 1);
  intervalSpin_ = MakeStepper(this, "1310");
  grid->addWidget(intervalSpin_, 1, 2);

  backup_ = new QCheckBox(Text("存盘时是否保存备份文件"), this);
  backup_->setObjectName(QStringLiteral("1312"));
  grid->addWidget(backup_, 2, 0, 1, 3);
  levelsLabel_ = new QLabel(Text("备份文件保存级数(1-10):"), this);
  levelsLabel_->setObjectName(QStringLiteral("1154"));
  grid->addWidget(levelsLabel_, 3, 0);
  levels_ = new QLineEdit(this);
  levels_->setObjectName(QStringLiteral("1313"));
  grid->addWidget(levels_, 3, 1);
  levelsSpin_ = MakeStepper(this, "1314");
  grid->addWidget(levelsSpin_, 3, 2);

  backupMode_ = new QGroupBox(Text("备份文件保存方式"), this);
  backupMode_->setObjectName(QStringLiteral("1316"));
  auto* modeLayout = new QVBoxLayout(backupMode_);
  // Sharing the group box as parent is what makes the two radio buttons exclude each other.
  firstSave_ = new QRadioButton(Text("第一次存盘时保存"), backupMode_);
  firstSave_->setObjectName(QStringLiteral("1317"));
  everySave_ = new QRadioButton(Text("每次存盘时都保存"), backupMode_);
  everySave_->setObjectName(QStringLiteral("1318"));
  modeLayout->addWidget(firstSave_);
  modeLayout->addWidget(everySave_);
  grid->addWidget(backupMode_, 4, 0, 1, 3);

  textBoxFormat_ = new QCheckBox(Text("文本框是否自动排版"), this);
  textBoxFormat_->setObjectName(QStringLiteral("1315"));
  grid->addWidget(textBoxFormat_, 5, 0, 1, 3);
  smoothFonts_ = new QCheckBox(Text("进入EFAD后使用Windows平滑字体"), this);
  smoothFonts_->setObjectName(QStringLiteral("1319"));
  grid->addWidget(smoothFonts_, 6, 0, 1, 3);
  grid->setRowStretch(7, 1);
  pages_->addWidget(options);

  profiles_ = new QListWidget(this);
  profiles_->setObjectName(QStringLiteral("1034"));
  pages_->addWidget(profiles_);
  layout->addWidget(pages_);

  const OkCancelButtons buttons = AddOkCancel(this);
  layout->addWidget(buttons.box);

  connect(autoSave_, &QCheckBox::clicked, this, [this] { OnAutoSaveClicked(); });
  connect(backup_, &QCheckBox::clicked, this, [this] { OnBackupClicked(); });
  ConnectStepper(intervalSpin_, this, [this](int delta) { OnIntervalDeltaPos(delta); });
  ConnectStepper(levelsSpin_, this, [this](int delta) { OnLevelsDeltaPos(delta); });

  // Must run before the tab signal is connected. The first addTab makes tab 0 current and emits
  // currentChanged, which would overwrite the remembered page with 0.
  OnInitDialog();
  connect(tabs_, &QTabBar::currentChanged, this, [this](int page) { OnTabChanged(page); });
}

bool SystemSettingsDialog::OnInitDialog() {
  const document::AppSettings& s = document::theAppSettings;
  smoothFonts_->setChecked(FontSmoothingSetting() == 1);
  textBoxFormat_->setChecked(TextBoxAutoFormatSetting() == 1);
  backup_->setChecked(s.backupCount > 0);
  // With backups off the stored count is 0, so the field offers 1 as a starting value.
  levels_->setText(QString::number(s.backupCount > 0 ? s.backupCount : 1));

  autoSave_->setChecked(s.autoSaveIntervalMs != 0);
  // An interval of 480000 ms gives 480000 / 6000 = 80, shown as 8.0 minutes. Zero means off and
  // shows the default instead.
  const int tenths = s.autoSaveIntervalMs == 0 ? kDefaultIntervalTenths : s.autoSaveIntervalMs / kTenthMinuteMs;
  interval_->setText(platform::FromGbk(FormatTenthsWithUnit(tenths, MinuteUnit())));

  // The setChecked calls above do not emit clicked, so the dependent fields are brought into line
  // by hand.
  OnAutoSaveClicked();
  OnBackupClicked();

  // The profile files of the program folder; the hidden ones are left out.
  const std::string& folder = programFolder_;
  std::vector<std::string> names;
  std::error_code ec;
  // The error code forms are used so that a missing or unreadable folder ends the loop with a
  // short or empty list instead of an exception.
  for (std::filesystem::directory_iterator it(HostOf(folder), ec), end; !ec && it != end; it.increment(ec)) {
    // A separate error code, so that a failure on one entry skips that entry without ending the
    // scan.
    std::error_code typeError;
    if (!it->is_regular_file(typeError)) continue;
    const std::string name = platform::Utf8ToGbk(it->path().filename().string());
    if (name.empty() || name.front() == '.') continue;
    if (!platform::WildcardMatchNoCase("*.PRO", name)) continue;
    names.push_back(name);
  }
  // Directory order is unspecified; the names are sorted by their GBK bytes before rows are added.
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) AddProfileEntry(name);

  const std::string current = CurrentProfileName();
  // Searches profileNames_, not the row texts, since those may carry a description after the name.
  for (std::size_t i = 0; i < profileNames_.size(); ++i)
    if (platform::EqualsNoCase(profileNames_[i], current)) {
      profiles_->setCurrentRow(static_cast<int>(i));
      break;
    }

  (s.backupEverySave == 1 ? everySave_ : firstSave_)->setChecked(true);

  tabs_->addTab(Text("选项"));
  tabs_->addTab(Text("选择系统配置文件"));
  // The stored page is forced onto one of the two tabs that exist.
  const int page = std::clamp(SettingsPageSetting(), 0, 1);
  tabs_->setCurrentIndex(page);
  // Called directly because the tab signal is not connected yet at this point.
  ShowTabPage();
  return true;
}

void SystemSettingsDialog::AddProfileEntry(std::string_view name) {
  const std::string& folder = programFolder_;
  // Folder and name are simply joined, so the folder has to end with a path separator.
  std::ifstream in(HostOf(folder + std::string(name)), std::ios::binary);
  if (!in) return;
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A file that cannot be read, or is no longer than the 10-byte description mark, gets no row.
  if (in.bad() || bytes.size() <= 10) return;
  std::string line(name);
  if (platform::EqualsNoCase(std::string_view(bytes).substr(0, 10), "Note rem: ")) {
    const std::size_t end = bytes.find('\r', 10);
    // The description runs from after the mark to the first carriage return, or to the end of the
    // file if there is none. A file A.PRO starting with "Note rem: Office" and a line end is
    // listed as "A.PRO (Office)".
    const std::string description = bytes.substr(10, end == std::string::npos ? std::string::npos : end - 10);
    if (description.size() <= kLongestDescription) line += " (" + description + ")";
  }
  profiles_->addItem(platform::FromGbk(line));
  // Added together with the row, and only after all early returns, which keeps both lists at the
  // same index.
  profileNames_.emplace_back(name);
}

void SystemSettingsDialog::ShowTabPage() { pages_->setCurrentIndex(tabs_->currentIndex() == 0 ? 0 : 1); }

void SystemSettingsDialog::OnAutoSaveClicked() {
  // Disabling leaves the text in the field, so ticking the box again brings back the same
  // interval.
  const bool on = autoSave_->isChecked();
  interval_->setEnabled(on);
  intervalSpin_->setEnabled(on);
}

void SystemSettingsDialog::OnBackupClicked() {
  const bool on = backup_->isChecked();
  for (QWidget* w : std::initializer_list<QWidget*>{levels_, backupMode_, firstSave_, everySave_, levelsSpin_})
    w->setEnabled(on);
}

void SystemSettingsDialog::OnIntervalDeltaPos(int delta) {
  // A click moves the interval by a whole minute, 10 tenths, and the up arrow arrives as -1. From
  // "8.5" up gives 95, shown as 9.5; from "0.5" down gives -5, which is dropped and leaves the
  // text alone.
  const int next = ParseTenths(platform::ToGbk(interval_->text())) + (delta <= 0 ? 10 : -10);
  if (next >= 0) interval_->setText(platform::FromGbk(FormatTenthsWithUnit(next, MinuteUnit())));
}

void SystemSettingsDialog::OnLevelsDeltaPos(int delta) {
  const int next = ParseInteger(platform::ToGbk(levels_->text())) + (delta <= 0 ? 1 : -1);
  // A step that would leave the range 0 to 10 is ignored. Typed text is not limited here but
  // clamped in OnOK.
  if (next >= 0 && next <= kMostBackupLevels) levels_->setText(QString::number(next));
}

void SystemSettingsDialog::OnTabChanged(int page) {
  // Stored at once, so the page is remembered even when the dialog is cancelled.
  SettingsPageSetting() = page;
  ShowTabPage();
}

void SystemSettingsDialog::OnOK() {
  document::AppSettings& s = document::theAppSettings;
  if (!autoSave_->isChecked()) {
    s.autoSaveIntervalMs = 0;
  } else {
    const long long tenths = std::max(0, ParseTenths(platform::ToGbk(interval_->text())));
    // Tenths times 6000 gives milliseconds: 8.5 minutes is 85 and becomes 510000. The product is
    // formed in long long and capped, because large typed numbers would overflow 32 bits.
    s.autoSaveIntervalMs = static_cast<std::int32_t>(std::min<long long>(tenths * 100 * 60, 0x7FFFFFFF));
  }
  // Unticked is stored as a count of 0, the same value OnInitDialog reads as backups off. A typed
  // 25 is stored as 10.
  s.backupCount =
      backup_->isChecked() ? std::clamp(ParseInteger(platform::ToGbk(levels_->text())), 0, kMostBackupLevels) : 0;
  s.backupEverySave = firstSave_->isChecked() ? 0 : 1;
  TextBoxAutoFormatSetting() = textBoxFormat_->isChecked() ? 1 : 0;
  FontSmoothingSetting() = smoothFonts_->isChecked() ? 1 : 0;

  // A list can have a current row that is not selected, so both are checked before the row counts
  // as a choice.
  const int row = profiles_->currentRow();
  if (row >= 0 && row < static_cast<int>(profileNames_.size()) && profiles_->currentItem() &&
      profiles_->currentItem()->isSelected()) {
    const std::string& chosen = profileNames_[static_cast<std::size_t>(row)];
    // Choosing the profile already in use changes nothing and shows no restart message.
    if (!platform::EqualsNoCase(chosen, CurrentProfileName())) {
      auto& names = document::theRecentStrings.lists[0];
      // Only the first entry names the current profile; the other entries of the list stay as they
      // are.
      if (names.empty()) names.push_back(chosen);
      else names.front() = chosen;
      platform::AfxMessageBox(platform::G("说明:要使所选择的PRO文件有效,必须重启动EFAD2000."),
                              platform::MB_OK | platform::MB_ICONINFORMATION);
    }
  }
  QDialog::accept();
}

// The result of exec() is not needed, since OnOK has already stored the settings by the time it
// returns.
void RunSystemSettingsDialog(QWidget* parent, const std::string& programFolder) {
  SystemSettingsDialog dialog(programFolder, parent);
  dialog.exec();
}

}  // namespace dialogs
