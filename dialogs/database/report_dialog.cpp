/*
 * Lets the user adjust a ReportSettings object held by reference, through controls kept in maps by
 * numeric id. The constructor builds the grid, then Fill copies the settings into the controls,
 * shows those that suit the report type and ends in UpdateEnabled, which greys the fields that a
 * ticked box overrides. On OK, accept runs WriteBack first and then tests the settings rather than
 * the controls. Fill and WriteBack must therefore stay mirror images, including the special values
 * that stand for ticked boxes.
 */
#include "dialogs/database/report_dialog.h"

#include <QCheckBox>
#include <QDate>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <climits>
#include <cstdio>
#include <string>

#include "database/report_template.h"
#include "dialogs/controls/dialog_buttons.h"
#include "dialogs/controls/number_edit.h"
#include "dialogs/controls/dialog_text.h"
#include "platform/cp936.h"
#include "platform/prompter.h"

namespace dialogs {

namespace {

// The linesPerPage value that means no paging at all; it is shown as a ticked box 1208 beside an
// empty edit.
constexpr int kNoPages = database::kReportWithoutPages;

using text::U;

}  // namespace

ReportDialog::ReportDialog(database::ReportSettings& settings, QWidget* parent) : QDialog(parent), settings_(settings) {
  setWindowTitle(U("报表生成对话框"));
  auto* layout = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  layout->addLayout(grid);
  int row = 0;
  // At least 1, so that the record spins keep a valid range of 1 to 1 for an empty table; accept
  // still tests against the real count.
  const int records = std::max(1, settings.recordCount);
  // A labelled number field with its spin.
  auto field = [&](const char* labelUtf8, int labelId, int editId, int spinId, int lowest, int highest, int column) {
    auto* label = new QLabel(U(labelUtf8), this);
    // Only labels that Fill has to show or hide get an id; 0 leaves the label out of labels_.
    if (labelId) {
      label->setObjectName(QString::number(labelId));
      labels_[labelId] = label;
    }
    auto* edit = new NumberEdit(this);
    edit->setObjectName(QString::number(editId));
    auto* spin = new NumberSpin(edit, lowest, highest, this);
    spin->setObjectName(QString::number(spinId));
    edits_[editId] = edit;
    spins_[spinId] = spin;
    // Takes three columns starting at the given one. The row is captured by reference, so callers
    // advance it themselves between lines.
    grid->addWidget(label, row, column);
    grid->addWidget(edit, row, column + 1);
    grid->addWidget(spin, row, column + 2);
  };
  auto check = [&](const char* utf8, int id, int column) {
    auto* box = new QCheckBox(U(utf8), this);
    box->setObjectName(QString::number(id));
    checks_[id] = box;
    grid->addWidget(box, row, column, 1, 3);
    return box;
  };
  field("起始记录号:", 0, 1037, 1036, 1, records, 0);
  check("零值是否处理为空", 1105, 3);
  ++row;
  field("终止记录号:", 0, 1038, 1039, 1, records, 0);
  check("向后所有记录", 1209, 3);
  ++row;
  field("起始页号:", 0, 1040, 1041, 1, INT_MAX, 0);
  check("是否处理日期型字段", 1106, 3);
  ++row;
  field("左边空白列数:", 0, 1042, 1043, 0, 200, 0);
  check("是否压缩", 1108, 3);
  ++row;
  field("制表日期:", 0, 1044, 1050, 1980, INT_MAX, 0);
  check("自动使用现行日期", 1216, 3);
  ++row;
  field("月", 0, 1046, 1051, 1, 12, 0);
  check("记录是否允许过页", 1109, 3);
  ++row;
  field("日", 0, 1210, 1052, 1, 31, 0);
  ++row;
  // The page-length set and the card set share one place: only one shows.
  const int pageRow = row;
  field("每页行数:", 1211, 1053, 1054, 20, INT_MAX, 0);
  check("不分页", 1208, 3);
  ++row;
  field("页间空白行数:", 1212, 1055, 1056, 0, INT_MAX, 0);
  check("插入硬分页", 1207, 3);
  // Back to the first page-length row: the card fields go into the same two rows, but in columns 6
  // to 8.
  row = pageRow;
  field("记录跳转步长:", 1213, 1057, 1058, 1, 6, 6);
  ++row;
  field("每页记录数:", 1214, 1059, 1060, 1, INT_MAX, 6);
  // The first row below both sets, whichever of them is visible.
  row = pageRow + 2;

  pageEndGroup_ = new QGroupBox(U("页尾空白"), this);
  pageEndGroup_->setObjectName(QStringLiteral("1215"));
  auto* groupLayout = new QHBoxLayout(pageEndGroup_);
  auto radio = [&](const char* utf8, const char* id) {
    auto* r = new QRadioButton(U(utf8), pageEndGroup_);
    r->setObjectName(QString::fromLatin1(id));
    groupLayout->addWidget(r);
    return r;
  };
  byCompress_ = radio("根据是否压缩", "1116");
  wanted_ = radio("要", "1117");
  notWanted_ = radio("不要", "1118");
  grid->addWidget(pageEndGroup_, row, 0, 1, 6);

  const OkCancelButtons buttons = AddOkCancel(this);
  layout->addWidget(buttons.box);

  Fill();
  // clicked is emitted for the user's clicks but not for setChecked, so Fill can set these boxes
  // freely and calls UpdateEnabled itself.
  for (int id : {1209, 1208, 1207, 1216}) connect(checks_[id], &QCheckBox::clicked, this, [this] { UpdateEnabled(); });
}

NumberEdit* ReportDialog::Edit(int id) const {
  auto it = edits_.find(id);
  return it == edits_.end() ? nullptr : it->second;
}

NumberSpin* ReportDialog::Spin(int id) const {
  auto it = spins_.find(id);
  return it == spins_.end() ? nullptr : it->second;
}

QCheckBox* ReportDialog::Check(int id) const {
  auto it = checks_.find(id);
  return it == checks_.end() ? nullptr : it->second;
}

// Types 1 and 2 show the page-length controls, type 2 also the page-crossing box and the page-end
// group, type 3 the card fields. Hidden controls are filled as well, because WriteBack reads every
// control whatever the type.
void ReportDialog::Fill() {
  const database::ReportSettings& s = settings_;
  const bool table = s.reportType == 1 || s.reportType == 2;
  for (QWidget* w : std::initializer_list<QWidget*>{labels_[1211], Edit(1053), Spin(1054), Check(1208), labels_[1212],
                                                    Edit(1055), Spin(1056), Check(1207), Check(1108)})
    w->setVisible(table);
  for (QWidget* w : std::initializer_list<QWidget*>{Check(1109), pageEndGroup_}) w->setVisible(s.reportType == 2);
  for (QWidget* w :
       std::initializer_list<QWidget*>{labels_[1213], Edit(1057), Spin(1058), labels_[1214], Edit(1059), Spin(1060)})
    w->setVisible(s.reportType == 3);

  Edit(1037)->SetInt(s.firstRecord);
  Edit(1040)->SetInt(s.firstPage);
  Edit(1042)->SetInt(s.leftBlank);
  // A last record of 0 means up to the end of the table, so the edit stays empty and the box
  // carries the meaning.
  if (s.lastRecord == 0) {
    Edit(1038)->clear();
    Check(1209)->setChecked(true);
  } else {
    Edit(1038)->SetInt(s.lastRecord);
    Check(1209)->setChecked(false);
  }
  Check(1105)->setChecked(s.zeroAsBlank != 0);
  Check(1106)->setChecked(s.dateFields != 0);
  Check(1108)->setChecked(s.compress != 0);
  Check(1109)->setChecked(s.crossPages != 0);
  // An all-zero date stands for the current date. Today is only displayed here: while the box
  // stays ticked, WriteBack stores zeros again, so the settings keep following the calendar.
  if (s.year == 0 && s.month == 0 && s.day == 0) {
    Check(1216)->setChecked(true);
    const QDate today = QDate::currentDate();
    Edit(1044)->SetInt(today.year());
    Edit(1046)->SetInt(today.month());
    Edit(1210)->SetInt(today.day());
  } else {
    Check(1216)->setChecked(false);
    Edit(1044)->SetInt(s.year);
    Edit(1046)->SetInt(s.month);
    Edit(1210)->SetInt(s.day);
  }
  if (s.linesPerPage == kNoPages) {
    Edit(1053)->clear();
    Check(1208)->setChecked(true);
  } else {
    Edit(1053)->SetInt(s.linesPerPage);
    Check(1208)->setChecked(false);
  }
  // -1 is the value for hard page breaks; 0 is an ordinary count of no blank lines.
  if (s.pageBlankLines == -1) {
    Edit(1055)->clear();
    Check(1207)->setChecked(true);
  } else {
    Edit(1055)->SetInt(s.pageBlankLines);
    Check(1207)->setChecked(false);
  }
  byCompress_->setChecked(s.pageEndBlank == 0);
  notWanted_->setChecked(s.pageEndBlank == 1);
  // Any value other than 0 and 1 selects this button, and WriteBack then stores it as 2.
  wanted_->setChecked(s.pageEndBlank != 0 && s.pageEndBlank != 1);
  Edit(1057)->SetInt(s.recordStep);
  Edit(1059)->SetInt(s.recordsPerPage);
  UpdateEnabled();
}

// Only enables and disables, leaving the texts alone: a number typed before a box was ticked is
// there again once the box is unticked.
void ReportDialog::UpdateEnabled() {
  const bool allRecords = Check(1209)->isChecked();
  Edit(1038)->setEnabled(!allRecords);
  Spin(1039)->setEnabled(!allRecords);
  const bool noPages = Check(1208)->isChecked();
  Edit(1053)->setEnabled(!noPages);
  Spin(1054)->setEnabled(!noPages);
  const bool hardBreaks = Check(1207)->isChecked();
  Edit(1055)->setEnabled(!hardBreaks);
  Spin(1056)->setEnabled(!hardBreaks);
  const bool today = Check(1216)->isChecked();
  for (int id : {1044, 1046, 1210}) Edit(id)->setEnabled(!today);
  for (int id : {1050, 1051, 1052}) Spin(id)->setEnabled(!today);
}

void ReportDialog::WriteBack() {
  database::ReportSettings& s = settings_;
  s.firstRecord = Edit(1037)->GetInt();
  // The box wins over whatever text the disabled edit still holds; the date, page length and gap
  // below work the same way.
  s.lastRecord = Check(1209)->isChecked() ? 0 : Edit(1038)->GetInt();
  s.firstPage = Edit(1040)->GetInt();
  s.zeroAsBlank = Check(1105)->isChecked() ? 1 : 0;
  s.dateFields = Check(1106)->isChecked() ? 1 : 0;
  s.leftBlank = Edit(1042)->GetInt();
  if (Check(1216)->isChecked()) {
    s.year = s.month = s.day = 0;
  } else {
    s.year = Edit(1044)->GetInt();
    s.month = Edit(1046)->GetInt();
    s.day = Edit(1210)->GetInt();
  }
  s.linesPerPage = Check(1208)->isChecked() ? kNoPages : Edit(1053)->GetInt();
  s.pageBlankLines = Check(1207)->isChecked() ? -1 : Edit(1055)->GetInt();
  s.compress = Check(1108)->isChecked() ? 1 : 0;
  s.crossPages = Check(1109)->isChecked() ? 1 : 0;
  s.pageEndBlank = byCompress_->isChecked() ? 0 : notWanted_->isChecked() ? 1 : 2;
  s.recordStep = Edit(1057)->GetInt();
  s.recordsPerPage = Edit(1059)->GetInt();
}

// The focus moves to the offending field after the message. The dialog stays open because accept
// returns right after this call without reaching QDialog::accept.
bool ReportDialog::Refuse(const std::string& gbk, int focusId) {
  platform::AfxMessageBox(gbk, platform::MB_OK | platform::MB_ICONSTOP);
  Edit(focusId)->setFocus();
  return true;
}

void ReportDialog::accept() {
  WriteBack();
  database::ReportSettings& s = settings_;
  const int count = s.recordCount;
  char text[160];
  // With 50 records, 1 to 50 pass; with none, every number is refused.
  if (s.firstRecord < 1 || s.firstRecord > count) {
    std::snprintf(text, sizeof text, "%s%d.", platform::G("起始记录必须大于等于1并且小于等于").c_str(), count);
    Refuse(text, 1037);
    return;
  }
  // The first record is known to be valid here, so it can serve as the lower bound. With 50
  // records and a first record of 10, a last record of 5 or 60 is refused, 10 to 50 pass, and 0
  // passes as the end of the table.
  if (s.lastRecord != 0 && (s.lastRecord < s.firstRecord || s.lastRecord > count)) {
    std::snprintf(text, sizeof text, "%s%d%s%d.", platform::G("终止记录必须大于等于").c_str(), s.firstRecord,
                  platform::G("并且小于等于").c_str(), count);
    Refuse(text, 1038);
    return;
  }
  if (s.firstPage < 1) {
    Refuse(platform::G("起始页号必须大于等于1."), 1040);
    return;
  }
  // Zero has to pass here and in the day test, since a ticked box 1216 has just stored the whole
  // date as zeros.
  if (s.month < 0 || s.month > 12) {
    Refuse(platform::G("月份必须在1-12之间."), 1046);
    return;
  }
  if (s.day < 0 || s.day > 31) {
    Refuse(platform::G("日必须在1-31之间."), 1210);
    return;
  }
  // Tested only for the types that show these fields; otherwise the user would be sent to a hidden
  // edit.
  if (s.reportType == 1 || s.reportType == 2) {
    // The no-paging value is exempt from the minimum, so it is compared first.
    if (s.linesPerPage != kNoPages && s.linesPerPage < 20) {
      Refuse(platform::G("每页行数必须大于等于20."), 1053);
      return;
    }
    // Lower values are folded into -1, the hard page break setting, instead of being refused.
    if (s.pageBlankLines < -1) s.pageBlankLines = -1;
  }
  if (s.reportType == 3 && (s.recordStep < 1 || s.recordStep > 36)) {
    Refuse(platform::G("记录跳转步长必须在1-36之间."), 1057);
    return;
  }
  QDialog::accept();
}

}  // namespace dialogs
