/*
 * Collects the settings for packing a list of files, and asks what to do when a file to be written
 * already exists. The pack dialog shows the list with its totals, and its buttons change
 * password_, description_ and preset_ straight away, while the edit fields and radio buttons are
 * read in accept. accept checks the input, asks for the output file and fills settings_ just
 * before it closes; a refused check shows a message and leaves the dialog open. A preset folder of
 * "run" for an installer is a special mode that several methods test for. The same-name dialog
 * stores the pressed button in result_, which answer turns into the reply.
 */
#include "dialogs/packing/pack_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cctype>
#include <ctime>

#include "dialogs/controls/dialog_text.h"
#include "dialogs/files/file_dialog.h"
#include "dialogs/files/password_dialogs.h"
#include "document/files/coded_header.h"
#include "document/files/passwords.h"
#include "platform/cp936.h"
#include "platform/files.h"
#include "platform/prompter.h"
#include "platform/qt/qt_text.h"

namespace dialogs {

using platform::G;

namespace {

using text::Name;
using text::Named;
using text::Q;

// The number at the start of text (after blanks), as the system reads
// numbers from edit fields; 0 without one.
std::int64_t LeadingNumber(std::string_view text) {
  // Parses as far as the digits go: " -5" gives -5, "12abc" gives 12, and "abc" or "- 5" gives 0.
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  std::int64_t value = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    value = value * 10 + (text[i] - '0');
    // Stops long digit strings before they can overflow. The value is at most 99999999999 before
    // the last step, so it stays below 10^12, which fits 64 bits. The cut-off result is still far
    // too large for the range checks of the callers.
    if (value > 99999999999LL) break;
  }
  return negative ? -value : value;
}

std::string EditText(const QLineEdit* edit, std::size_t limit) {
  std::string text = edit->text().toStdString();
  // The limit counts UTF-8 bytes, not characters. The callers parse only digits and ASCII
  // separators, so a character cut in half at the end does no harm.
  return text.substr(0, std::min(limit, text.size()));
}

bool OnFloppyDrive(std::string_view path) {
  return path.size() >= 2 && path[1] == ':' &&
         (std::toupper(static_cast<unsigned char>(path[0])) == 'A' ||
          std::toupper(static_cast<unsigned char>(path[0])) == 'B');
}

std::optional<std::string> DefaultDescriptionFile(std::string_view title, std::string_view start) {
  return ChooseFileToOpen(title, "txt", {}, G("解包说明文件(*.TXT;*.VTD)|*.TXT;*.VTD;*.txt;*.vtd||"), nullptr, start);
}

std::optional<std::string> DefaultOutputFile(int kind, std::string_view proposed) {
  // Both kinds other than VPA, self-extracting and installer, are written as EXE and share one
  // filter.
  const bool vpa = kind == document::kPackageVpa;
  return ChooseFileToSave(G("请给出压缩打包输出文件:"), vpa ? "VPA" : "EXE", proposed,
                          vpa ? G("EFAD2000压缩包(*.VPA)|*.VPA;*.vpa||") : G("EFAD2000压缩包(*.EXE)|*.EXE;*.exe||"),
                          nullptr);
}

}  // namespace

PackDialog::PackDialog(document::PackageFileList& list, QWidget* parent) : QDialog(parent), list_(list) {
  setWindowTitle(Q("文件压缩打包对话框"));
  // Both questions go through replaceable function members, so a caller can put its own in place
  // of the file dialogs. chooseFiles gets no default here, and ChangeFiles does nothing until it
  // is set.
  askDescriptionFile = DefaultDescriptionFile;
  askOutputFile = DefaultOutputFile;

  auto* layout = new QVBoxLayout(this);
  auto* change = Named(new QPushButton(Q("更改参与打包的文件(已选文件如下表)"), this), kChangeFiles);
  layout->addWidget(change);
  view_ = Named(new QListWidget(this), kList);
  layout->addWidget(view_, 1);

  auto* kinds = new QHBoxLayout;
  vpa_ = Named(new QRadioButton(Q("生成.VPA压缩包"), this), kVpa);
  exe_ = Named(new QRadioButton(Q("生成.EXE压缩包"), this), kExe);
  installer_ = Named(new QRadioButton(Q("软件产品自运行或自释放安装包"), this), kInstaller);
  kinds->addWidget(vpa_);
  kinds->addWidget(exe_);
  kinds->addWidget(installer_);
  layout->addLayout(kinds);
  noSeparate_ = Named(new QCheckBox(Q("禁止被当做压缩包单独释放"), this), kNoSeparateRelease);
  layout->addWidget(noSeparate_);

  auto* grid = new QGridLayout;
  grid->addWidget(new QLabel(Q("压缩包的切割尺寸:"), this), 0, 0);
  split_ = Named(new QLineEdit(this), kSplitSize);
  grid->addWidget(split_, 0, 1);
  grid->addWidget(new QLabel(Q("附加字节数"), this), 0, 2);
  extra_ = Named(new QLineEdit(this), kExtraBytes);
  grid->addWidget(extra_, 0, 3);
  auto* dates = new QGroupBox(Q("文件日期"), this);
  auto* dateRow = new QHBoxLayout(dates);
  // The parent is the group box, not the dialog. Radio buttons exclude each other within one
  // parent, so with the dialog as parent a date choice would uncheck the package kind.
  keepDate_ = Named(new QRadioButton(Q("保留原有"), dates), kKeepDate);
  setDate_ = Named(new QRadioButton(Q("置为"), dates), kSetDate);
  date_ = Named(new QLineEdit(dates), kDate);
  dateRow->addWidget(keepDate_);
  dateRow->addWidget(setDate_);
  dateRow->addWidget(date_, 1);
  grid->addWidget(dates, 1, 0, 1, 4);
  layout->addLayout(grid);

  auto* passwordRow = new QHBoxLayout;
  passwordButton_ = Named(new QPushButton(Q("设置加密密码"), this), kPasswordButton);
  passwordText_ = Named(new QLabel(this), kPasswordText);
  passwordRow->addWidget(passwordButton_);
  passwordRow->addWidget(passwordText_, 1);
  layout->addLayout(passwordRow);
  auto* descriptionRow = new QHBoxLayout;
  auto* descriptionButton = Named(new QPushButton(Q("设置解包说明文件"), this), kDescriptionButton);
  descriptionText_ = Named(new QLabel(this), kDescriptionText);
  descriptionRow->addWidget(descriptionButton);
  descriptionRow->addWidget(descriptionText_, 1);
  layout->addLayout(descriptionRow);
  auto* presetRow = new QHBoxLayout;
  auto* presetButton = Named(new QPushButton(Q("更改释放时的预置目录"), this), kPresetButton);
  presetText_ = Named(new QLabel(this), kPreset);
  presetRow->addWidget(presetButton);
  presetRow->addWidget(presetText_, 1);
  layout->addLayout(presetRow);

  auto* buttons = new QHBoxLayout;
  auto* ok = Named(new QPushButton(Q("开始打包"), this), 1);
  ok->setDefault(true);
  auto* cancel = Named(new QPushButton(Q("取消"), this), 2);
  buttons->addStretch(1);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);

  // Opening: the list, the defaults, the date now, the preset folder.
  FillList();
  // The defaults are set before the signals are connected, so no handler runs for them;
  // KindChanged is therefore called by hand below.
  exe_->setChecked(true);
  split_->setText(QString::number(splitSize_));
  extra_->setText(QStringLiteral("0"));
  // Kept as well as shown, because ReadDate takes from it the parts that the date field does not
  // give.
  opened_ = static_cast<std::int64_t>(std::time(nullptr));
  date_->setText(QString::fromStdString(document::FormatFileTime(document::FileTimeFromUnix(opened_, 0))));
  keepDate_->setChecked(true);
  KindChanged();
  ResetPresetFolder();

  // A change of kind toggles two buttons and so calls KindChanged twice. It works purely from the
  // current button states, so the repeat changes nothing.
  connect(vpa_, &QRadioButton::toggled, this, [this] { KindChanged(); });
  connect(exe_, &QRadioButton::toggled, this, [this] { KindChanged(); });
  connect(installer_, &QRadioButton::toggled, this, [this] { KindChanged(); });
  connect(change, &QPushButton::clicked, this, &PackDialog::ChangeFiles);
  connect(passwordButton_, &QPushButton::clicked, this, &PackDialog::SetPassword);
  connect(descriptionButton, &QPushButton::clicked, this, &PackDialog::SetDescriptionFile);
  connect(presetButton, &QPushButton::clicked, this, &PackDialog::ChangePresetFolder);
  connect(ok, &QPushButton::clicked, this, &PackDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &PackDialog::reject);
}

void PackDialog::FillList() {
  view_->clear();
  // Counted afresh on each fill; accept later tests this total against the limit.
  total_ = 0;
  std::int64_t files = 0;
  // Entry 0 is the root folder and is shown as the heading, so counting starts at 1 and includes
  // the last index.
  for (int i = 1; i <= list_.GetLastIndex(); ++i) {
    const auto& e = list_.GetEntry(i);
    if (e.flags & document::kPkgFolder) continue;
    ++files;
    // Adding stops once the total has passed the limit, which is enough for accept to refuse. With
    // three files of 600000000 bytes the total stays at 1200000000, so beyond the limit the figure
    // shown is a lower bound.
    if (total_ <= 1000000000) total_ += e.size;
  }
  if (list_.Count() == 0) return;
  std::string root = list_.GetEntry(0).name;
  if (root.empty() || root.back() != '/') root += '/';
  view_->addItem(platform::FromGbk(root));
  view_->addItem(QString(26, '=') + Q(" 共 %1 个文件, %2 字节 =========").arg(files).arg(total_));
  // The paths are indexed like the entries, with element 0 for the root, so the same i serves
  // both.
  const std::vector<std::string> paths = list_.GetEntryPaths(true);
  for (int i = 1; i <= list_.GetLastIndex(); ++i) {
    const auto& e = list_.GetEntry(i);
    QString line = platform::FromGbk(paths[static_cast<std::size_t>(i)]);
    line += (e.flags & document::kPkgFolder) ? Q("  <目录>") : Q("  [%1字节]").arg(e.size);
    view_->addItem(line);
  }
}

int PackDialog::CheckedKind() const {
  // VPA is the fallback, so a kind results even if no button is checked.
  if (installer_->isChecked()) return document::kPackageInstaller;
  if (exe_->isChecked()) return document::kPackageSelfExtract;
  return document::kPackageVpa;
}

void PackDialog::KindChanged() {
  // Disabling the box leaves its tick in place, so it is back when the user returns to the
  // installer. accept ignores the tick for the other kinds.
  noSeparate_->setEnabled(installer_->isChecked());
  ShowPresetFolder();
}

void PackDialog::ResetPresetFolder() {
  // Follows the root of the list and replaces whatever folder the user had entered.
  preset_ = list_.Count() > 0 ? list_.GetEntry(0).name : std::string();
  // A bare drive such as "C:" becomes "C:/", the root of that drive.
  if (preset_.size() == 2 && preset_[1] == ':') preset_ += '/';
  ShowPresetFolder();
}

void PackDialog::ShowPresetFolder() {
  QString text = platform::FromGbk(preset_);
  if (installer_->isChecked()) text += Q(" (若为run则产生自运行文件)");
  presetText_->setText(text);
}

void PackDialog::ChangeFiles() {
  // When the choice is cancelled, the list view and an entered preset folder stay as they are.
  if (!chooseFiles || !chooseFiles(list_)) return;
  FillList();
  ResetPresetFolder();
}

void PackDialog::SetPassword() {
  SetPasswordDialog dialog(this);
  // RunPasswordDialog, when set, runs the dialog in place of exec and reports whether it was
  // confirmed.
  const bool chosen = RunPasswordDialog ? RunPasswordDialog(dialog) : dialog.exec() == QDialog::Accepted;
  if (chosen) {
    password_ = dialog.Password();
    const std::string& purpose = dialog.Purpose();
    // An empty password, or "@", packs without one.
    if (document::ConfirmPasswordUse(
            password_, purpose.empty() ? std::nullopt : std::optional<std::string_view>(purpose), platform::MB_OK) == 5)
      password_ = std::string(document::kNoPassword);
  }
  // Having no password has two forms, the empty string and kNoPassword, and both must count as
  // none for the label and the button.
  const bool real = !password_.empty() && password_ != document::kNoPassword;
  // The row of stars has a fixed length, so it does not show how long the password is. A purpose,
  // when given, is shown instead of the stars.
  if (dialog.Purpose().empty()) passwordText_->setText(real ? QString(32, '*') : QString());
  else passwordText_->setText(QStringLiteral("(") + platform::FromGbk(dialog.Purpose()) + QStringLiteral(")"));
  passwordButton_->setText(real ? Q("更改加密密码") : Q("设置加密密码"));
}

void PackDialog::SetDescriptionFile() {
  std::string folder;
  // The question starts in the folder of the previous file, with its final '/': "/docs/a.txt"
  // gives "/docs/". Without a previous file the folder is empty.
  if (std::size_t slash = description_.find_last_of('/'); slash != std::string::npos)
    folder = description_.substr(0, slash + 1);
  std::optional<std::string> chosen;
  if (askDescriptionFile) chosen = askDescriptionFile(G("请给出解包说明文件:"), folder);
  // Cancel clears the earlier description file, which is the way to remove it.
  description_ = chosen ? *chosen : std::string();
  descriptionText_->setText(platform::FromGbk(description_));
}

void PackDialog::ChangePresetFolder() {
  std::string prompt = G("释放时的预置目录(可不要):");
  if (installer_->isChecked()) prompt += G("  若输入为run则产生自运行文件。");
  // Cancel gives no value and keeps the folder; an empty entry is a value and clears it.
  if (std::optional<std::string> entered = platform::CurrentPrompter().InputBox(prompt, "", preset_))
    preset_ = *entered;
  ShowPresetFolder();
  // The comparison ignores case, so "RUN" counts too. In this mode the password controls are
  // disabled and separate release is forbidden; accept applies both rules again, because the kind
  // may still change after this point.
  const bool run = installer_->isChecked() && platform::EqualsNoCase(preset_, "run");
  passwordButton_->setEnabled(!run);
  passwordText_->setEnabled(!run);
  if (run) noSeparate_->setChecked(true);
}

std::uint64_t PackDialog::ReadDate() const {
  // Starts from the time the dialog was opened. Parts that are absent or out of range keep that
  // value, and the seconds always do.
  time_t t = static_cast<time_t>(opened_);
  struct tm local {};
  localtime_r(&t, &local);
  const std::string text = EditText(date_, 28);
  // Finds the separator from position at, skips blanks and reads the digits, leaving at behind
  // them. If the separator is missing, at becomes npos, so the later searches fail too and those
  // parts keep their defaults.
  auto partAfter = [&text](std::size_t& at, char separator) -> std::optional<std::int64_t> {
    if (separator != 0) {
      at = text.find(separator, at);
      if (at == std::string::npos) return std::nullopt;
      ++at;
    }
    std::size_t start = at;
    while (start < text.size() && text[start] == ' ') ++start;
    if (start >= text.size() || !std::isdigit(static_cast<unsigned char>(text[start]))) return std::nullopt;
    std::size_t end = start;
    while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
    at = end;
    return LeadingNumber(std::string_view(text).substr(start, end - start));
  };
  std::size_t at = 0;
  auto take = [&](char separator, int low, int high, int& field, int offset) {
    std::optional<std::int64_t> v = partAfter(at, separator);
    // The range is tested on the 64-bit value before it is narrowed to int. A part out of range is
    // still passed over: in "2024-13-7" the month stays at its default and the day is read as 7.
    if (v && *v >= low && *v <= high) field = static_cast<int>(*v) - offset;
  };
  // tm counts years from 1900 and months from 0, hence the offsets. "2024-5-7 13:05" gives tm_year
  // 124, tm_mon 4, tm_mday 7, hour 13 and minute 5.
  take(0, 1980, 2050, local.tm_year, 1900);
  take('-', 1, 12, local.tm_mon, 1);
  take('-', 1, 31, local.tm_mday, 0);
  take(' ', 0, 23, local.tm_hour, 0);
  take(':', 0, 59, local.tm_min, 0);
  // Lets mktime work out daylight saving for the entered date; the flag from the opening time may
  // belong to another season. mktime also carries excess days over, so 31 February 2023 becomes 3
  // March.
  local.tm_isdst = -1;
  return document::FileTimeFromUnix(static_cast<std::int64_t>(mktime(&local)), 0);
}

void PackDialog::accept() {
  splitSize_ = LeadingNumber(EditText(split_, 28));
  // Out-of-range input is adjusted silently: -3 becomes 0 and 300 becomes 255. The split size, in
  // contrast, is refused with a message.
  const int extraBytes = static_cast<int>(std::clamp<std::int64_t>(LeadingNumber(EditText(extra_, 26)), 0, 255));
  kind_ = CheckedKind();
  const bool installer = kind_ == document::kPackageInstaller;
  int noSeparate = installer && noSeparate_->isChecked() ? 1 : 0;
  const bool run = installer && platform::EqualsNoCase(preset_, "run");
  // Run mode sets this whatever the box says. It also skips the description and preset folder
  // checks below.
  if (run) noSeparate = 1;
  if (total_ > 1000000000) {
    platform::AfxMessageBox(G("所选内容超过1000兆"));
    return;
  }
  if (installer && description_.empty() && !run) {
    platform::AfxMessageBox(G("没有解包说明文件名"));
    return;
  }
  // At least four characters are needed, so a bare drive root such as "C:/" is refused and "C:/A"
  // passes.
  if (installer && preset_.size() < 4 && !run) {
    platform::AfxMessageBox(G("没有正确预置安装路径"));
    return;
  }
  if (splitSize_ < document::kMinVolumeSize || splitSize_ > document::kDefaultVolumeSize) {
    platform::AfxMessageBox(G("压缩包的切割尺寸应在 100000 至 2000000000 之内"));
    return;
  }
  // From here on kNoPassword is the one form for no password. Run mode discards a password entered
  // earlier.
  if (password_.empty() || run) password_ = std::string(document::kNoPassword);
  std::string proposed;
  // A root of up to three characters, such as "/" or "C:/", gives no usable file name and so no
  // proposal. "/home/src" proposes "/home/src.VPA" or "/home/src.EXE".
  if (list_.Count() > 0 && list_.GetEntry(0).name.size() > 3)
    proposed = list_.GetEntry(0).name + (kind_ == document::kPackageVpa ? ".VPA" : ".EXE");
  std::optional<std::string> output;
  if (askOutputFile) output = askOutputFile(kind_, proposed);
  if (!output || output->empty()) {
    platform::AfxMessageBox(G("没有输出文件名"));
    return;
  }
  // Done after the range check, as the target is known only now. 2000000000 drops to 1457664,
  // while a smaller size such as 500000 is kept.
  if (OnFloppyDrive(*output)) splitSize_ = std::min<std::int64_t>(splitSize_, 1457664);

  // Built up locally and stored once the output is known, so a refused attempt leaves settings_
  // unchanged.
  document::PackSettings s;
  s.kind = kind_;
  s.volumeSize = splitSize_;
  s.fixedDate = setDate_->isChecked();
  if (s.fixedDate) s.givenTime = ReadDate();
  s.extraBytes = extraBytes;
  s.selfExtractorOnly = noSeparate;
  s.runMode = run;
  s.output = *output;
  s.instructionFile = description_;
  s.password = password_;
  s.presetFolder = preset_;
  settings_ = s;
  QDialog::accept();
}

SameNameDialog::SameNameDialog(std::string_view fileName, std::string_view renameText, std::int64_t existingSize,
                               std::int64_t newSize, std::uint64_t existingDate, std::uint64_t newDate, QWidget* parent)
    : QDialog(parent) {
  setWindowTitle(Q("下列同名文件已存在, 且不相同, 请选择:"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Named(new QLabel(platform::FromGbk(fileName), this), kFileName));
  auto* grid = new QGridLayout;
  grid->addWidget(new QLabel(Q("原有文件:"), this), 0, 0);
  grid->addWidget(Named(new QLabel(QString::number(existingSize), this), kExistingSize), 0, 1);
  grid->addWidget(
      Named(new QLabel(QString::fromStdString(document::FormatFileTime(existingDate)), this), kExistingDate), 0, 2);
  auto* newSizeLabel = Named(new QLabel(Q("新文件:"), this), kNewSizeLabel);
  auto* newDateLabel = Named(new QLabel(Q("日期:"), this), kNewDateLabel);
  auto* newSizeText = Named(new QLabel(this), kNewSize);
  auto* newDateText = Named(new QLabel(this), kNewDate);
  grid->addWidget(newSizeLabel, 1, 0);
  grid->addWidget(newSizeText, 1, 1);
  grid->addWidget(newDateLabel, 1, 2);
  grid->addWidget(newDateText, 1, 3);
  layout->addLayout(grid);
  // add is used only within the constructor and may capture by reference. The click handler
  // outlives it and therefore takes id by value.
  auto add = [&](const char* text, int id) {
    auto* b = Named(new QPushButton(Q(text), this), id);
    connect(b, &QPushButton::clicked, this, [this, id] { Press(id); });
    layout->addWidget(b);
    return b;
  };
  auto* rename = add("将原文件更名为 (&R)", kRename);
  rename->setDefault(true);
  rename->setAutoDefault(true);
  layout->addWidget(Named(new QLabel(platform::FromGbk(renameText), this), kRenameText));
  add("覆 盖 此 文 件 (&O)", kOverwrite);
  add("覆 盖 原 有 的 所 有 文 件 (&A)", kOverwriteAll);
  QPushButton* skip = add("跳过(放弃产生)这个文件 (&S)", kSkip);
  add("原 文 件 全 部 自 动 更 名 (&N)", kRenameAll);
  add("中 止 操 作 (&C)", kStop);
  // A new size of 0 means that nothing is known about the new file: its labels disappear, and so
  // does the button for skipping it.
  if (newSize != 0) {
    newSizeText->setText(QString::number(newSize));
    newDateText->setText(QString::fromStdString(document::FormatFileTime(newDate)));
  } else {
    newSizeLabel->hide();
    newDateLabel->hide();
    skip->hide();
  }
}

SameNameDialog::SameNameDialog(const document::SameNameQuestion& q, QWidget* parent)
    : SameNameDialog(q.path, q.newName, q.existingSize, q.entrySize > 0 ? q.entrySize : 0, q.existingTime, q.entryTime,
                     parent) {}

void SameNameDialog::showEvent(QShowEvent* event) {
  QApplication::beep();
  QDialog::showEvent(event);
}

void SameNameDialog::Press(int id) {
  // Stored before the dialog closes, because its accepted or rejected state cannot tell the other
  // five answers apart.
  result_ = id;
  if (id == kRename) QDialog::accept();
  else QDialog::reject();  // the other answers close as Cancel does
}

document::SameNameAnswer SameNameDialog::answer() const {
  using A = document::SameNameAnswer;
  switch (result_) {
    case kRename: return A::Rename;
    case kOverwrite: return A::OverwriteThis;
    case kOverwriteAll: return A::OverwriteAll;
    case kSkip: return A::Skip;
    case kRenameAll: return A::RenameAll;
    // kStop lands here together with any value that belongs to no button, so an unclear answer
    // ends the operation and overwrites nothing.
    default: return A::Stop;
  }
}

document::SameNameAnswer AskSameName(const document::SameNameQuestion& question, QWidget* parent) {
  SameNameDialog dialog(question, parent);
  // The result of exec is ignored, since overwriting and skipping also close as rejected; the
  // reply comes from the stored button.
  dialog.exec();
  return dialog.answer();
}

}  // namespace dialogs
