// The database report command and its field-dialog callbacks.
#include "app/commands/database_report_commands.h"

#include <QDialog>
#include <QPushButton>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "database/dbf_table.h"
#include "database/report_generators.h"
#include "database/report_template.h"
#include "database/report_writers.h"
#include "dialogs/database/record_entry_dialog.h"
#include "dialogs/database/report_dialog.h"
#include "dialogs/database/report_field_dialog.h"
#include "dialogs/database/report_type_dialog.h"
#include "document/doc_groups.h"
#include "document/efad_doc.h"
#include "platform/cp936.h"
#include "platform/files.h"
#include "platform/prompter.h"

namespace app {

namespace {

namespace fs = std::filesystem;
using platform::G;

using platform::HostPath;

// Rounds an odd width up, 7 to 8, so that a column holds whole double-byte characters.
int EvenWidth(int width) { return width + (width & 1); }

// The entry of a field in the field list: its name, blanks up to column 13,
// the type letter, two blanks and the width.
std::string FieldEntry(const database::DbfRecord& fields, int field) {
  std::string entry(fields.GetFieldName(field));
  // A name of 13 bytes or more is not cut; it pushes the type and width to the right.
  if (entry.size() < 13) entry.append(13 - entry.size(), ' ');
  entry += fields.GetFieldType(field);
  entry += "  ";
  entry += std::to_string(fields.GetFieldWidth(field));
  return entry;
}

// The number at the start of a width the user entered; -1 when none.
int EnteredNumber(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  // A sign is not a digit, so "-5" gives -1 just as an empty text does.
  if (i >= text.size() || text[i] < '0' || text[i] > '9') return -1;
  // The value is capped at each digit, so a long row of digits can overflow neither the sum nor
  // the int returned. Text after the digits is ignored: "45x" gives 45.
  long long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    value = std::min(value * 10 + (text[i] - '0'), 1LL << 30);
  return static_cast<int>(value);
}

// Runs a modal dialog of the report: true when it ended with OK.
bool Accepted(QDialog& dialog) { return dialog.exec() == QDialog::Accepted; }

// Writes a new template for the chosen fields: 1 when a template was
// written (or at least attempted), 0 when the user cancelled.
int WriteNewTemplate(document::CEFADDoc& doc, const std::string& tablePath, database::DbfTable& table,
                     const fs::path& templatePath, database::ReportSettings& settings, QWidget* parent) {
  const int fieldCount = table.GetFieldCount();
  // Each turn begins again with an empty choice of fields. Cancelling that first dialog is the one
  // way out without a template.
  for (;;) {
    // Index 0 stands for the record number and index i for field i - 1; the widths use the same
    // numbering.
    std::vector<std::uint8_t> chosen(static_cast<std::size_t>(fieldCount) + 2, 0);
    {
      dialogs::ReportFieldDialog dialog(doc, SelectReportFields, table, chosen, parent);
      if (!Accepted(dialog)) return 0;
    }
    std::vector<int> widths = ReportColumnWidths(table);
    // The fields whose width the user may decide: wide character fields and
    // memo fields, each as a three-digit number field.
    database::DbfRecord widthFields;
    // Row k of widthFields belongs to column listed[k]. The mapping is needed because fields with
    // a fixed width get no row.
    std::vector<int> listed;
    for (int i = 1; i <= fieldCount; ++i) {
      if (!chosen[static_cast<std::size_t>(i)]) continue;
      const int f = i - 1;
      if (!IsWideCharacterField(table, f) && table.GetFieldType(f) != 'M') continue;
      const std::string name = G("《") + std::string(table.GetFieldName(f)) + G("》列宽字符数");
      widthFields.AddIntegerField(name, widths[static_cast<std::size_t>(i)], 3, 'N', 0);
      listed.push_back(i);
    }
    // Card reports are written with the plain widths, and so are tables in which no chosen field
    // has a width to decide.
    bool write = listed.empty() || settings.reportType == database::kCardReport;
    if (!write) {
      std::vector<int> tableWidths;
      // Works out the table width for each wrap choice, so the user can compare them before
      // deciding; entry n - 1 belongs to n lines. Memo fields keep their width, since only wide
      // character fields wrap.
      for (int n = 1; n <= 5; ++n) {
        std::vector<int> w = widths;
        for (int i = 1; i <= fieldCount; ++i)
          if (chosen[static_cast<std::size_t>(i)] && IsWideCharacterField(table, i - 1))
            w[static_cast<std::size_t>(i)] = n == 1 ? EvenWidth(w[static_cast<std::size_t>(i)])
                                                    : WrappedFieldWidth(w[static_cast<std::size_t>(i)], n);
        tableWidths.push_back(ReportTableWidth(chosen, w));
      }
      std::vector<std::uint8_t> wrapping(12, 0);
      // Stays 0 when the user picks the first entry and also when the dialog is cancelled; both
      // lead to the dialog for single widths.
      int lines = 0;
      {
        dialogs::ReportFieldDialog dialog(
            doc,
            [&tableWidths](document::CEFADDoc& d, dialogs::ReportFieldDialogStep& step) {
              ChooseFieldWrapping(d, step, tableWidths);
            },
            table, wrapping, parent);
        if (Accepted(dialog)) {
          for (int n = 0; n < 6; ++n) {
            if (wrapping[static_cast<std::size_t>(n)]) {
              lines = n;
              break;
            }
          }
        }
      }
      if (lines >= 1) {
        for (int i = 1; i <= fieldCount; ++i) {
          auto& w = widths[static_cast<std::size_t>(i)];
          // The same formulas as in the preview above, so the template gets the table width the
          // user was shown. The two places have to change together.
          if (chosen[static_cast<std::size_t>(i)] && IsWideCharacterField(table, i - 1))
            w = lines == 1 ? EvenWidth(w) : WrappedFieldWidth(w, lines);
        }
        write = true;
      } else {
        const std::string caption =
            G("报表宽度=") + std::to_string(ReportTableWidth(chosen, widths)) + G("字节 请决定以下字段输出宽度:");
        // The entry dialog edits the in-memory record widthFields, not the table, so it gets no
        // document and no callbacks.
        dialogs::RecordEntryDialog dialog(caption, nullptr, widthFields, 0, nullptr, nullptr, parent);
        dialog.m_minWidth = 26;
        dialog.SetButton(1, true, G("确定(&O)"));
        dialog.SetButton(2, true, G("回退(&B)"));
        if (dialog.exec() == QDialog::Accepted) {
          for (std::size_t k = 0; k < listed.size(); ++k) {
            std::string text;
            widthFields.GetFieldText(static_cast<int>(k), text);
            auto& w = widths[static_cast<std::size_t>(listed[k])];
            const int entered = EnteredNumber(text);
            // For a width of 20, entries from 2 to 118 are taken; anything else, including the -1
            // for no number, keeps the old width.
            if (entered >= 2 && entered <= w + 98) w = entered;
          }
          write = true;
        }
        // Any other end goes back to the choice of fields.
      }
    }
    if (!write) continue;
    database::ReportColumns columns;
    columns.chosen = chosen;
    // The template's columns hold 16-bit widths, so larger values are limited rather than wrapped
    // round.
    for (int w : widths) columns.widths.push_back(static_cast<std::uint16_t>(std::clamp(w, 0, 0xFFFF)));
    if (settings.reportType == database::kCardReport)
      database::WriteCardTemplate(tablePath, templatePath, table, columns, settings);
    else database::WriteTableTemplate(tablePath, templatePath, table, columns, settings);
    // The writers' outcome is not looked at here; MakeDatabaseReport reads the template back and
    // stops if that fails.
    return 1;
  }
}

}  // namespace

bool IsWideCharacterField(const database::DbfRecord& fields, int field) {
  return fields.GetFieldType(field) == 'C' && fields.GetFieldWidth(field) > 3;
}

std::vector<int> ReportColumnWidths(const database::DbfRecord& fields) {
  // Sized like the array of chosen fields, with index 0 for the record number, so one index serves
  // both.
  std::vector<int> widths(static_cast<std::size_t>(fields.GetFieldCount()) + 2, 0);
  widths[0] = 6;
  for (int f = 0; f < fields.GetFieldCount(); ++f) {
    int w = fields.GetFieldWidth(f);
    // The stored width does not fit these two types: a dBASE date is kept as eight digits, and a
    // memo field holds only a reference to its text.
    if (fields.GetFieldType(f) == 'D') w = 10;
    else if (fields.GetFieldType(f) == 'M') w = 40;
    widths[static_cast<std::size_t>(f) + 1] = w;
  }
  return widths;
}

int ReportTableWidth(const std::vector<std::uint8_t>& chosen, const std::vector<int>& widths) {
  // With the record number and fields of 7 and 20 bytes chosen: 10 + (8 + 2) + (20 + 2) = 42. The
  // 10 already includes the record number's own column, so the loop starts at 1.
  int total = !chosen.empty() && chosen[0] ? 10 : 2;
  for (std::size_t i = 1; i < chosen.size() && i < widths.size(); ++i)
    if (chosen[i]) total += EvenWidth(widths[i]) + 2;
  return total;
}

// Starts from an even share of the width and widens by 2 until the lines suffice. For width 40 in
// 5 lines the share is 8, which needs 6 lines, so 10 is returned, which needs 5.
int WrappedFieldWidth(int width, int lines) {
  const int even = EvenWidth(width);
  int perLine = (width + lines - 1) / lines;
  // A width of 0 would otherwise leave a divisor of -1 in linesNeeded; from here perLine is at
  // least 2.
  if (perLine == 0) perLine = 2;
  perLine = EvenWidth(perLine);
  // Counts p - 1 usable bytes a line, because a double-byte character that does not fit at the end
  // of a line moves whole to the next and leaves one byte unused.
  auto linesNeeded = [&](int p) { return p >= even ? 1 : (even + p - 2) / (p - 1); };
  while (linesNeeded(perLine) > lines) perLine += 2;
  return perLine;
}

// Called in two phases: phase 1 fills the list, phase 2 copies the check marks into the dialog's
// buffer. The order of the entries fixes the buffer's meaning, so the record number has to be
// added first.
void SelectReportFields(document::CEFADDoc&, dialogs::ReportFieldDialogStep& step) {
  database::DbfRecord& fields = step.dialog->Fields();
  const int count = fields.GetFieldCount();
  if (step.phase == 1) {
    step.list->AddEntry(G("序号(记录号)    6"), false);
    for (int f = 0; f < count; ++f) step.list->AddEntry(FieldEntry(fields, f), true);
    step.dialog->SetCaption(G("请决定 报表输出 那些字段:"));
  } else if (step.phase == 2) {
    std::vector<std::uint8_t>& chosen = step.dialog->Buffer();
    // Bounded by the buffer as well as the field count, so a shorter buffer is not overrun.
    for (int i = 0; i <= count && static_cast<std::size_t>(i) < chosen.size(); ++i)
      chosen[static_cast<std::size_t>(i)] = step.list->GetCheck(i) ? 1 : 0;
  }
}

// Uses the same two phases as SelectReportFields. An entry's index is the number of lines to wrap
// into, which lets WriteNewTemplate take the checked index directly as its line count.
void ChooseFieldWrapping(document::CEFADDoc&, dialogs::ReportFieldDialogStep& step,
                         const std::vector<int>& tableWidths) {
  step.list->SetSingleChoice(true);
  if (step.phase == 1) {
    step.list->AddEntry(G("我自己决定各列打印宽度"), false);
    for (int n = 1; n <= 5; ++n) {
      // A choice without a computed width is shown with 0 instead of reading past the vector.
      const int width = static_cast<std::size_t>(n - 1) < tableWidths.size() ? tableWidths[n - 1] : 0;
      char text[96];
      if (n == 1) std::snprintf(text, sizeof text, G("不折行打印 表宽=%d字符").c_str(), width);
      else std::snprintf(text, sizeof text, G("折%d行打印 表宽=%d字符").c_str(), n, width);
      step.list->AddEntry(text, false);
    }
    // Printing without wrapping is the choice offered first.
    step.list->SetCheck(1, true);
    step.dialog->SetCaption(G("请决定每记录字符型字段的折行情况:"));
  } else if (step.phase == 2) {
    std::vector<std::uint8_t>& checks = step.dialog->Buffer();
    for (int i = 0; i < 6 && static_cast<std::size_t>(i) < checks.size(); ++i)
      checks[static_cast<std::size_t>(i)] = step.list->GetCheck(i) ? 1 : 0;
  }
}

std::string ProposedSampleName(const std::string& tablePath) {
  // The folder is cut off before the dot is looked for, so a dot in a folder name does no harm:
  // "C:\V1.2\STAFF.DBF" gives "STAFF.SAM".
  const auto cut = tablePath.find_last_of("\\/");
  if (cut == std::string::npos) return {};
  std::string name = tablePath.substr(cut + 1);
  const auto dot = name.rfind('.');
  if (dot != std::string::npos) name.erase(dot);
  return name + ".SAM";
}

// A name counts as taken only while a document has it open. A file left on disk by a closed report
// is used again.
fs::path ReportTempName(const document::CEFADDoc& doc, const fs::path& folder) {
  for (int n = 1; n <= 99; ++n) {
    char name[16];
    std::snprintf(name, sizeof name, "EFADDB%02d.TMP", n);
    fs::path path = folder / name;
    if (!doc.IsPathOpen(platform::Utf8ToGbk(path.string()))) return path;
  }
  return {};
}

int MakeDatabaseReport(document::CEFADDoc& doc, const std::string& tablePath, database::DbfTable& table,
                       const std::string& samplePath, QWidget* parent) {
  database::ReportSettings settings;
  settings.recordCount = static_cast<int>(table.RecordCount());
  std::vector<std::string> lines;
  int bodyStart = 0;

  // The template: an existing sample is read, a new one is written.
  int mode = 0;
  std::string sample = samplePath;
  if (!sample.empty()) {
    // A sample named by the caller that cannot be read counts as the name of a new template,
    // whereas below a failure to read a chosen existing sample is reported and ends the command.
    mode = database::ReadReportOptions(HostPath(sample), lines, bodyStart, settings) ? 1 : 2;
  } else {
    // A negative answer is a cancel, 1 an existing sample and any other value a new one; the
    // chosen name comes back in sample.
    const int found = doc.ChooseSampleFile(ProposedSampleName(tablePath), sample);
    if (found < 0) return -1;
    if (found == 1) {
      if (!database::ReadReportOptions(HostPath(sample), lines, bodyStart, settings)) {
        platform::AfxMessageBox(G("样本表格文件打开失败"), platform::MB_OK | platform::MB_ICONEXCLAMATION);
        return 0;
      }
      mode = 1;
    } else {
      mode = 2;
    }
  }
  // Resolved once the sample name is settled, and used for writing, reading back and copying, so
  // that all three reach the same file.
  const fs::path templatePath = platform::ResolvePathNoCase(HostPath(sample));

  // A sample that carries a valid report type is not asked about.
  if (settings.reportType < 1 || settings.reportType > 3) {
    dialogs::ReportTypeDialog dialog(2, parent);
    if (!Accepted(dialog)) return 0;
    settings.reportType = dialog.Type();
  }
  // Has to follow the choice of type, which decides between a card and a table template.
  if (mode == 2 && !WriteNewTemplate(doc, tablePath, table, templatePath, settings, parent)) return 0;

  // Both modes read the template here, so the generators get the lines and body start of the file
  // as it is now, and a template just written is handled like an existing one.
  lines.clear();
  if (!database::ReadReportOptions(templatePath, lines, bodyStart, settings)) return 0;
  // Only an existing sample brings up the options; for a new one the user has just made the
  // choices.
  if (mode == 1) {
    dialogs::ReportDialog dialog(settings, parent);
    if (!Accepted(dialog)) return 0;
  }

  // With every numbered name taken by an open report, none is emptied for
  // this one: the user closes a report first.
  const fs::path report = ReportTempName(doc, platform::TempFolder());
  if (report.empty()) {
    platform::AfxMessageBox(G("已打开的临时报表文件太多(EFADDB01.TMP至EFADDB99.TMP都在使用),请先关闭一些报表."),
                            platform::MB_OK | platform::MB_ICONEXCLAMATION);
    return 0;
  }
  std::error_code ec;
  // May overwrite a leftover file, since no open document uses this name.
  fs::copy_file(templatePath, report, fs::copy_options::overwrite_existing, ec);
  // The copy takes the template's permissions: the report is the user's alone.
  fs::permissions(report, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace, ec);
  document::CEFADDoc* out = doc.OpenHelperDocument(platform::Utf8ToGbk(report.string()), 1);
  if (!out) {
    doc.ShowCommandMessage(G("临时文件打开失败"));
    return 0;
  }

  out->m_docFlags |= document::DocStateFlags::kTemporaryDocument;
  // Clearing, title and report all fall into this one undo record, which EndUndoRecord closes
  // below.
  out->BeginUndoRecord(0, 0);
  // Deleted from the end, so the indices still to come stay valid.
  for (int line = out->m_lines.GetUpperBound(); line >= 0; --line) out->DeleteLine(line, 0);
  out->InsertLine(0);
  // The mark is 3 bytes long, so the path goes in at offset 3 and the rest of the title right
  // after it; offsets count GBK bytes.
  out->InsertText(0, 0, "^@ ");
  out->InsertText(0, 3, tablePath);
  out->InsertText(0, 3 + static_cast<int>(tablePath.size()), G(" 数据库报表 (此文件为临时的,如需保存请改名存盘)"));

  switch (settings.reportType) {
    case database::kCardReport: database::GenerateCardReport({}, lines, bodyStart, table, settings, out); break;
    case database::kPaySlipReport: database::GeneratePaySlipReport({}, lines, bodyStart, table, settings, out); break;
    default: database::GenerateTwoDimensionalReport({}, lines, bodyStart, table, settings, out); break;
  }

  // Removes the last line once the generator is done; when the title is the only line, last is 0
  // and it stays.
  const int last = out->m_lines.GetUpperBound();
  if (last > 0) out->DeleteLine(last, 0);
  out->EndUndoRecord(0, 0);
  out->m_caretLine = 0;
  out->m_caretOffset = 0;
  out->m_showCodes = 0;
  // Comes after all edits, so that the finished report counts as unmodified.
  out->SetModifiedFlag(false);
  return 0;
}

}  // namespace app
