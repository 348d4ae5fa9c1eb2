#include "tools/command_walk/walk_reach.h"

#include <QApplication>
#include <QByteArray>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <unistd.h>

#include "app/commands/database_commands.h"
#include "app/shell/child_frame.h"
#include "app/shell/efad_app.h"
#include "app/shell/main_frame.h"
#include "app/textview/text_view.h"
#include "database/dbf_table.h"
#include "dialogs/database/record_entry_dialog.h"
#include "document/efad_doc.h"
#include "pageview/main_view.h"
#include "pageview/main_view_print.h"
#include "pageview/main_view_print_job.h"
#include "platform/cfile.h"
#include "platform/cp936.h"
#include "platform/launcher.h"
#include "platform/qt/qt_forms.h"
#include "platform/qt/qt_printer.h"
#include "platform/qt/qt_text.h"
#include "platform/text_converter.h"
#include "textcore/codes.h"
#include "textcore/gbk_text.h"
#include "textcore/gbk_units.h"
#include "textcore/table_lines.h"
#include "tools/command_walk/answerer.h"
#include "tools/command_walk/doc_checks.h"
#include "tools/command_walk/print_checks.h"
#include "tools/command_walk/table_checks.h"
#include "tools/scriptcheck/script_check.h"
#include "zentrix/frontend/import.h"
#include "zentrix/frontend/windows/main_window.h"
#include "zentrix/scripts/windows/cad_window.h"

namespace walk {
namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void CopyIfMissing(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  if (!fs::exists(to, ec)) fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
}

void SendMouse(QWidget* target, QEvent::Type type) {
  const QPointF at(target->width() / 2.0, target->height() / 2.0);
  const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::MouseButtons(Qt::LeftButton) : Qt::NoButton;
  QMouseEvent event(type, at, target->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
  QApplication::sendEvent(target, &event);
}

// A press and a release over the middle of a drawn control.
void ClickFormControl(QWidget* control) {
  QPointer<QWidget> guard(control);
  SendMouse(control, QEvent::MouseButtonPress);
  if (guard) SendMouse(control, QEvent::MouseButtonRelease);
}

std::string Lower(std::string text) {
  for (char& ch : text) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return text;
}

// Whether a document holds only plain text: no codes, no table lines, no
// page objects (its printed text is then its text).
bool IsPlainText(const document::CEFADDoc& doc) {
  if (!doc.m_objects.empty()) return false;
  for (int i = 0; i < doc.m_lines.GetSize(); ++i) {
    const std::string_view text = doc.m_lines.Text(i);
    for (std::size_t k = 0; k < text.size(); k += textcore::UnitLength(text, k)) {
      const auto b = static_cast<unsigned char>(text[k]);
      if (b < 0x20 || b == 0x7F || textcore::IsControlCodeAt(text, k) || textcore::IsTableLineCharAt(text, k))
        return false;
      if (b == 0xA9) return false;  // the table-line row of the code page
    }
  }
  return true;
}

// The display columns of a row's table-line characters.
std::vector<int> BorderColumns(std::string_view text) {
  std::vector<int> columns;
  int column = 0;
  for (std::size_t k = 0; k < text.size();) {
    const std::size_t n = textcore::UnitLength(text, k);
    if (textcore::IsControlCodeAt(text, k)) {
      k += n;
      continue;
    }
    if (textcore::IsTableLineCharAt(text, k)) columns.push_back(column);
    column += static_cast<int>(n);
    k += n;
  }
  return columns;
}

// A row as the log shows it: its text in UTF-8, each code as "{code}".
std::string ShownRow(std::string_view text) {
  std::string shown;
  for (std::size_t k = 0; k < text.size(); k += textcore::UnitLength(text, k))
    shown += textcore::IsControlCodeAt(text, k) ? std::string("{code}")
                                                : std::string(text.substr(k, textcore::UnitLength(text, k)));
  return platform::GbkToUtf8(shown);
}

// A code as a line stores it: its parameter, then its class less 0x60.
std::string StoredCode(int codeClass, int parameter) {
  return std::string{static_cast<char>(parameter), static_cast<char>(codeClass - 0x60)};
}

// The ruled tables of the editing fixtures with bold codes around the text
// of some cells: rows whose bytes are more than their width.
void WriteCodedTables(const fs::path& source, const fs::path& to) {
  document::CEFADDoc d;
  d.m_lines.RemoveAll();
  std::istringstream in(ReadAll(source));
  const std::string on = StoredCode(0x88, 0xFE), off = StoredCode(0x88, 0xFF);
  std::string line;
  int row = 0;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // The cells' texts follow a border "│" (A9 A6) or "┃" (A9 A7): every
    // other row gets codes around the text of its second cell.
    bool text = false;
    for (std::size_t k = 0; k < line.size(); k += textcore::UnitLength(line, k))
      if (line[k] != ' ' && !textcore::IsTableLineCharAt(line, k)) text = true;
    if (text && BorderColumns(line).size() >= 3 && row++ % 2 == 0) {
      std::size_t at = 0;
      for (int border = 0; border < 2 && at != std::string::npos; ++border) {
        at = line.find("\xA9", at == 0 ? 0 : at + 2);
        while (at != std::string::npos && !textcore::IsTableLineCharAt(line, at)) at = line.find("\xA9", at + 1);
      }
      if (at != std::string::npos) {
        std::size_t end = at + 2;
        while (end < line.size() && line[end] != ' ' && !textcore::IsTableLineCharAt(line, end))
          end += textcore::UnitLength(line, end);
        line.insert(end, off);
        line.insert(at + 2, on);
      }
    }
    d.m_lines.Add("\x0A" + line);
  }
  d.m_lines.ResetModifiedRange();
  d.OnSaveDocument(platform::Utf8ToGbk(to.string()));
}

}  // namespace

// --- Zentrix ----------------------------------------------------------------------------------

struct Reach::Zentrix {
  fs::path job;
  std::unique_ptr<zentrix::MainWindow> window;
  platform::ModalRunner oldRunner;
  bool runnerInstalled = false;
  // The scripts written, by name, with their sizes and times.
  std::map<fs::path, std::pair<std::uintmax_t, fs::file_time_type>> scripts;
};

Reach::Reach(ReachContext context)
    : c_(std::move(context)), random_(static_cast<std::mt19937::result_type>(c_.seed) * 7477u + 101u) {
  const fs::path folder = c_.folder / "reach";
  std::error_code ec;
  fs::create_directories(folder, ec);
  WriteCodedTables(c_.sourceFolder / "tests/editing/data/ruled_tables.gbk", folder / "coded_tables.vtd");
  for (const char* f : {"addresses.dbf", "plain.dbf", "plain.dbt"})
    fs::copy_file(c_.sourceFolder / "tests/database/data" / f, folder / f, fs::copy_options::overwrite_existing, ec);
}

Reach::~Reach() { Finish(); }

void Reach::Finish() {
  if (!zentrix_) return;
  zentrix_->window.reset();
  if (zentrix_->runnerInstalled) platform::SetModalRunner(zentrix_->oldRunner);
  zentrix_.reset();
}

void Reach::Log(const std::string& text) {
  if (c_.log) c_.log(text);
}

bool Reach::Wants() {
  static const int percent = [] {
    const char* value = std::getenv("EFAD_WALK_REACH");
    return value && *value ? std::clamp(std::atoi(value), 0, 100) : 9;
  }();
  return Pick(100) < percent;
}

std::vector<std::string> Reach::TakeFaults() {
  std::vector<std::string> out;
  out.swap(faults_);
  return out;
}

std::string Reach::Step() {
  const int roll = Pick(100);
  if (roll < 30) return ZentrixStep();
  if (roll < 42) return ForeignImport();
  if (roll < 58) return DatabaseTable();
  if (roll < 76) return PrintToPdf();
  return TableBlanks();
}

std::string Reach::StepOf(const std::string& kind) {
  if (kind == "zentrix") return ZentrixStep();
  if (kind == "import") return ForeignImport();
  if (kind == "database") return DatabaseTable();
  if (kind == "pdf") return PrintToPdf();
  if (kind == "table") return TableBlanks();
  return "no steps of the kind " + kind;
}

std::string Reach::ZentrixStep() {
  if (!zentrix_) {
    zentrix_ = std::make_unique<Zentrix>();
    zentrix_->job = c_.folder / "zentrix_job";
    fs::create_directories(zentrix_->job);
    // The windows of Zentrix are answered here, one choice at a time from
    // the reach's generator; those that do their job on their timer's first
    // tick are let do it first.
    zentrix_->oldRunner = platform::SetModalRunner([this](platform::FormWindow& w) {
      const std::string title = w.windowTitle().toStdString();
      w.setWindowModality(Qt::NonModal);
      w.show();
      QApplication::processEvents();
      auto ticking = [&w] {
        for (platform::FormTimer* t : w.findChildren<platform::FormTimer*>())
          if (t->IsActive()) return true;
        return false;
      };
      // However long a loaded machine takes to get there: the job done or
      // not is the walk's next choice.
      for (int i = 0; i < 120000 && w.isVisible() && ticking(); ++i) {
        ::usleep(500);
        QApplication::processEvents();
      }
      for (int round = 0; round < 6 && w.isVisible(); ++round) {
        std::vector<QWidget*> controls;
        for (platform::FormLabel* l : w.findChildren<platform::FormLabel*>())
          if (l->isVisible() && l->isEnabled()) controls.push_back(l);
        for (QLineEdit* e : w.findChildren<QLineEdit*>())
          if (e->isVisible() && e->isEnabled() && !e->isReadOnly()) controls.push_back(e);
        std::vector<platform::FileListPanel*> panels;
        for (platform::FileListPanel* p : w.findChildren<platform::FileListPanel*>())
          if (!p->FileNames().isEmpty()) panels.push_back(p);
        const int choice = Pick(static_cast<int>(controls.size() + panels.size()) + 1);
        if (choice == 0) {
          Log("    [" + title + "] closed");
          w.reject();
        } else if (choice <= static_cast<int>(panels.size())) {
          platform::FileListPanel* p = panels[static_cast<std::size_t>(choice - 1)];
          const QStringList names = p->FileNames();
          const QString name = names[Pick(static_cast<int>(names.size()))];
          Log("    [" + title + "] file " + name.toStdString());
          p->ActivateFile(name);
        } else {
          QWidget* control = controls[static_cast<std::size_t>(choice - 1 - static_cast<int>(panels.size()))];
          if (auto* edit = qobject_cast<QLineEdit*>(control)) {
            static const char* const kValues[] = {"1.3", "0", "-2", "abc", "1500", "", "99999999", "1.05"};
            const char* v = kValues[Pick(static_cast<int>(std::size(kValues)))];
            Log("    [" + title + "] edit " + edit->objectName().toStdString() + " " + v);
            edit->setText(QString::fromUtf8(v));
          } else {
            Log("    [" + title + "] click " + control->objectName().toStdString());
            ClickFormControl(control);
          }
        }
        QApplication::processEvents();
      }
      if (w.isVisible()) {
        Log("    [" + title + "] given up");
        w.reject();
      }
      return w.result();
    });
    zentrix_->runnerInstalled = true;
  }
  // The job's files, again where a reset took them: the road of the
  // scripts' tests and a 海地 file of one station.
  const fs::path& job = zentrix_->job;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(c_.sourceFolder / "tests/zentrix/scripts/data/road", ec))
    if (e.path().filename() != "expected.txt") CopyIfMissing(e.path(), job / e.path().filename());
  // The per-kilometre table of an earlier run of the distribution program.
  if (!fs::exists(job / "dygltsfb.out", ec)) WriteAll(job / "dygltsfb.out", platform::G("│1│～│") + "\r\n");
  if (!fs::exists(job / "ROAD.TSF", ec)) {
    const std::string tsf =
        "\"K1+100\",1,2" + std::string(33, ',') + "\r\n" + "\"b\",2,3,4" + std::string(32, ',') + "\r\n";
    WriteAll(job / "ROAD.TSF", tsf);
  }
  if (!zentrix_->window || !zentrix_->window->isVisible()) {
    zentrix_->window.reset();
    zentrix_->window = std::make_unique<zentrix::MainWindow>(job);
    zentrix::scripts::ConnectDrawingButtons(*zentrix_->window);
    zentrix_->window->show();
    QApplication::processEvents();
  }
  static const char* const kControls[] = {"Label2",  "Label3",  "Label5",  "Label6",  "Label7", "Label10", "Label11",
                                          "Label12", "Label13", "Label14", "Image3",  "Image4", "Image5",  "Image6",
                                          "Image8",  "Image10", "Image11", "Image12", "Image1", "Label3",  "Label5",
                                          "Label6",  "Label11", "Image8",  "Image12"};
  const char* name = kControls[Pick(static_cast<int>(std::size(kControls)))];
  const std::string action = std::string("Zentrix ") + name;
  if (c_.setPlace) c_.setPlace(action);
  Log(action);
  platform::FormLabel* control = zentrix_->window->Control(name);
  if (!control) {
    Fault(action + ": the main window has no such control");
    return action;
  }
  ClickFormControl(control);
  QApplication::processEvents();
  TakeZentrixOutput(action);
  return action;
}

void Reach::TakeZentrixOutput(const std::string& what) {
  const fs::path& job = zentrix_->job;
  std::error_code ec;
  // The distribution program, as its stand-in: the result tables of the
  // road appear in the job folder.
  const auto& started = c_.launcher->started();
  for (; launched_ < started.size(); ++launched_) {
    const platform::RecordingLauncher::Started& s = started[launched_];
    const std::string program = Lower(s.program);
    Log("    started " + s.program + (s.args.empty() ? "" : " " + s.args[0]));
    if (program.find("morvex") != std::string::npos) {
      for (const char* f : {"DPGC.OUT", "DP12.OUT", "DP13.OUT"})
        fs::copy_file(c_.sourceFolder / "tests/zentrix/scripts/data/road" / f, job / f,
                      fs::copy_options::overwrite_existing, ec);
      WriteAll(job / "dygltsfb.out", platform::G("│1│～│") + "\r\n");
    } else if (program.find("efad2000") != std::string::npos && !s.args.empty()) {
      // The document Zentrix wrote opens in EFAD2000 as the user would
      // open it, and reads as GBK text.
      app::CEFADApp* app = c_.app();
      const std::string path = s.args[0];
      const std::string name = fs::path(path).filename().string();
      // A document of that name open already stays as it was (a second
      // start of the program leaves the first alone): the file is read as
      // that start would read it, in a document of its own.
      const bool wasOpen = app && app->Documents().FindDocument(platform::Utf8ToGbk(path)) != nullptr;
      document::CEFADDoc* doc = app ? app->OpenDocumentFile(platform::Utf8ToGbk(path)) : nullptr;
      if (c_.settle) c_.settle();
      document::CEFADDoc own;
      if (doc && wasOpen) {
        Log("    " + name + " is open already: read on its own");
        int problem = 0;
        if (!ReadOnItsOwn(own, path, nullptr, &problem)) doc = nullptr;
        else doc = &own;
        if (problem != 0)
          Fault(what + ": reading " + name + " reports a problem (main window message " + std::to_string(problem) +
                ")");
      }
      if (!doc) {
        Fault(what + ": the document Zentrix wrote does not open: " + name);
        continue;
      }
      for (int i = 0; i < doc->m_lines.GetSize(); ++i)
        if (std::string pairs = ScanPairs(doc->m_lines.Text(i)); !pairs.empty()) {
          Fault(what + ": " + name + " line " + std::to_string(i) + ": " + pairs);
          break;
        }
    }
  }
  // The drawing scripts: GBK text, every line whole.
  for (const auto& e : fs::directory_iterator(job, ec)) {
    const std::string extension = Lower(e.path().extension().string());
    if (extension != ".scr") continue;
    const auto size = fs::file_size(e.path(), ec);
    const auto time = fs::last_write_time(e.path(), ec);
    auto& known = zentrix_->scripts[e.path()];
    if (known.first == size && known.second == time) continue;
    known = {size, time};
    const std::string name = e.path().filename().string();
    Log("    script " + name + " " + std::to_string(size) + " bytes");
    if (size == 0) {
      Fault(what + ": the script " + name + " is empty");
      continue;
    }
    const std::string bytes = ReadAll(e.path());
    std::istringstream in(bytes);
    std::string line;
    for (int n = 1; std::getline(in, line); ++n) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (std::string pairs = ScanPairs(line); !pairs.empty()) {
        Fault(what + ": the script " + name + " line " + std::to_string(n) + ": " + pairs);
        break;
      }
    }
    // Read as AutoCAD takes a script's inputs: every command answered.
    const scriptcheck::CheckedScript checked = scriptcheck::CheckWholeScript(bytes);
    if (!checked.ok()) Fault(what + ": the script " + name + ": " + checked.ProblemsText());
  }
}

// --- foreign formats ----------------------------------------------------------------------

std::string Reach::ForeignImport() {
  static const char* const kFiles[] = {
      "tests/app/shell/data/foreign/source.doc", "tests/app/shell/data/foreign/source.docx",
      "tests/document/data/rtf/lo_formatting.rtf", "tests/app/shell/data/html/gb18030.htm"};
  fs::path from = c_.sourceFolder / kFiles[Pick(static_cast<int>(std::size(kFiles)))];
  // The office suite takes seconds to start: one conversion a seed, the
  // RTF reader for the rest.
  // EFAD_WALK_OFFICE=N keeps it to every Nth seed.
  static const int every = [] {
    const char* value = std::getenv("EFAD_WALK_OFFICE");
    return value && *value ? std::max(1, std::atoi(value)) : 1;
  }();
  if (from.extension() != ".rtf" && (conversions_ > 0 || c_.seed % every != 0)) from = c_.sourceFolder / kFiles[2];
  const std::string action = "import " + from.filename().string();
  app::CEFADApp* app = c_.app();
  platform::OfficeTextConverter office;
  const bool rtf = from.extension() == ".rtf";
  if (!app || (!rtf && office.Program().empty())) return action + ": no converter";
  if (!rtf) ++conversions_;
  if (c_.setPlace) c_.setPlace(action);
  Log(action);
  // A copy of its own: the program never writes beside the fixtures.
  const fs::path copy = c_.folder / "reach" / from.filename();
  std::error_code ec;
  fs::copy_file(from, copy, fs::copy_options::overwrite_existing, ec);
  platform::ScopedTextConverter scoped(office);
  app->ScanTextConverters();
  const int answers = c_.answerer->AnswersThisStep();
  document::CEFADDoc* doc = app->OpenDocumentFile(platform::Utf8ToGbk(copy.string()));
  const bool answered = c_.answerer->AnswersThisStep() != answers;
  app->ResetOpenOptions();
  if (c_.settle) c_.settle();
  app->ScanTextConverters();
  // A question answered on the way (a cancel among them) may leave less.
  if (answered) return action;
  if (!doc) {
    Fault(action + ": the file does not open");
    return action;
  }
  // Every import against the office suite's own text of the file (made
  // once and kept beside the walk's tests): paragraph by paragraph, the
  // lines a paragraph was broken into joined, codes left out. Blanks are
  // left out (an indent, the soft spaces and the blank that start a line
  // broken by the reader, a blank cut from the end of the line before),
  // and so are the empty lines that stand for the space between
  // paragraphs, and the question marks the reader writes for a character
  // GBK does not hold (the converter's text may hold it or leave it out).
  std::vector<std::string> want;
  {
    std::string text = ReadAll(c_.sourceFolder / "tests/tools/command_walk/data" / (from.filename().string() + ".txt"));
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      want.push_back(platform::GbkToUtf8(platform::Utf8ToGbk(line)));
    }
  }
  std::vector<std::string> got;
  bool joining = false;
  for (int i = 0; i < doc->m_lines.GetSize(); ++i) {
    std::string t(doc->m_lines.Text(i));
    textcore::StripControlCodes(t, true);
    if (joining) got.back() += platform::GbkToUtf8(t);
    else got.push_back(platform::GbkToUtf8(t));
    joining = doc->m_lines.LineEnd(i) == textcore::LineStore::kSoftReturn;
  }
  auto trim = [](std::vector<std::string>& lines) {
    for (std::string& l : lines) std::erase_if(l, [](char c) { return c == ' ' || c == '\t' || c == '?'; });
    std::erase(lines, std::string());
  };
  trim(want);
  trim(got);
  if (got != want) {
    Fault(action + ": the lines read are not the converter's text of the file: " + FirstDifference(want, got));
  } else {
    Log("    the converter's " + std::to_string(want.size()) + " lines read");
    ++reached["imports compared with the converter's text"];
  }
  return action;
}

// --- a dBASE table ------------------------------------------------------------------------

std::string Reach::DatabaseTable() {
  app::CEFADApp* app = c_.app();
  document::CEFADDoc* doc = app && app->MainFrame() ? app->MainFrame()->ActiveDocument() : nullptr;
  if (!doc) return "table: no document";
  const fs::path table = c_.folder / "reach" / (Chance(50) ? "addresses.dbf" : "plain.dbf");
  const std::string action = "database table " + table.filename().string();
  if (c_.setPlace) c_.setPlace(action);
  Log(action);
  // The table as the walk's own reader had it after the last write: each
  // write the record entry dialog asks for is read back as it happens
  // (whether an answer pressed the write button, or a key the dialog's box
  // posted to be handled later moved to another record and wrote this one
  // on the way), and held against what the dialog's boxes held then.
  TableImage last = ReadTableImage(table);
  // Numbers and dates the dialog was given Chinese text in: the record
  // keeps them as characters once it has stored the text.
  std::set<int> asText;
  const auto noteText = [&](const dialogs::RecordEntryDialog& dialog) {
    for (int i = 0; dialog.Box(i); ++i) {
      const std::size_t f = static_cast<std::size_t>(i);
      if (f >= last.fields.size() || (last.fields[f].type != 'N' && last.fields[f].type != 'D')) continue;
      for (unsigned char ch : platform::ToGbk(dialog.Box(i)->currentText()))
        if (ch >= 0x80) asText.insert(i);
    }
  };
  c_.answerer->afterAnswer = [&](QWidget* window) {
    if (auto* dialog = dynamic_cast<dialogs::RecordEntryDialog*>(window)) noteText(*dialog);
  };
  int writes = 0;
  app::TheRecordWriteWatcher() = [&](const database::DbfTable& written, const dialogs::RecordEntryRequest& request) {
    ++writes;
    if (!last.error.empty() || !faults_.empty()) return;
    TableImage now = ReadTableImage(table);
    if (!now.error.empty()) {
      Fault(action + ": after a write the table does not read: " + now.error);
      last = std::move(now);
      return;
    }
    const int r = request.currentRecord;
    const bool extended = written.IsExtended();
    // Only the record written changed (or was appended), and only when the
    // table may be written and the write did not fail.
    const std::size_t grown = !extended && request.writeFailed == 0 && r == static_cast<int>(last.records.size());
    if (now.records.size() != last.records.size() + grown) {
      Fault(action + ": writing record " + std::to_string(r) + " left " + std::to_string(now.records.size()) +
            " records, there were " + std::to_string(last.records.size()));
    } else {
      for (std::size_t k = 0; k < last.records.size(); ++k) {
        const bool own = static_cast<int>(k) == r && !extended && request.writeFailed == 0;
        if (!own && now.records[k] != last.records[k]) {
          Fault(action + ": writing record " + std::to_string(r) + " changed record " + std::to_string(k));
          break;
        }
      }
    }
    if (faults_.empty() && !extended && request.writeFailed == 0 && r >= 0 &&
        static_cast<std::size_t>(r) < now.records.size()) {
      if (std::string f = CheckStoredRecord(now, static_cast<std::size_t>(r), asText); !f.empty()) {
        Fault(action + ": " + f);
      } else if (request.dialog) {
        noteText(*request.dialog);
        ShownRecord shown;
        shown.record = r;
        for (int i = 0; request.dialog->Box(i); ++i)
          shown.texts.push_back(platform::ToGbk(request.dialog->Box(i)->currentText()));
        // The values before: the record's own, or for a new one those of the
        // record the dialog showed before it (the fields keep them).
        const auto k = static_cast<std::size_t>(r);
        const std::string* base = k < last.records.size()                ? &last.records[k]
                                  : k > 0 && k - 1 < last.records.size() ? &last.records[k - 1]
                                                                         : nullptr;
        if (base) {
          if (std::string f = CheckWrittenRecord(now, k, *base, shown, asText); !f.empty()) {
            Fault(action + ": " + f);
          } else {
            Log("    record " + std::to_string(r) + " read back as the dialog wrote it");
            ++reached["table records written and read back"];
          }
        }
      }
    }
    last = std::move(now);
  };
  app::OpenDatabaseTable(*doc, platform::Utf8ToGbk(table.string()), "", app->MainFrame());
  c_.answerer->afterAnswer = nullptr;
  app::TheRecordWriteWatcher() = nullptr;
  if (writes > 0) Log("    " + std::to_string(writes) + " write(s) asked for");
  if (c_.settle) c_.settle();
  // Whatever was written, the table reads whole, by the program's reader
  // and the walk's: its header, every record it counts, and a file as long
  // as they are.
  platform::CFile file;
  if (!file.Open(table, platform::CFile::modeRead)) {
    Fault(action + ": the table is gone");
    return action;
  }
  database::DbfTable back(table);
  if (back.ReadHeader(file) != database::kDbfOk) {
    Fault(action + ": the table's header no longer reads");
    return action;
  }
  for (std::uint32_t r = 0; r < back.RecordCount(); ++r)
    if (back.ReadRecord(static_cast<int>(r)) != database::kDbfOk) {
      Fault(action + ": record " + std::to_string(r) + " of " + std::to_string(back.RecordCount()) + " does not read");
      break;
    }
  if (const TableImage image = ReadTableImage(table); !image.error.empty()) Fault(action + ": " + image.error);
  Log("    " + std::to_string(back.RecordCount()) + " records");
  return action;
}

// --- print into a PDF file ----------------------------------------------------------------

std::string Reach::PrintToPdf() {
  app::CEFADApp* app = c_.app();
  app::CMainFrame* frame = app ? app->MainFrame() : nullptr;
  document::CEFADDoc* doc = frame ? frame->ActiveDocument() : nullptr;
  if (!doc) return "print: no document";
  // The active document, or when it is long (the layout of a long table
  // takes seconds) another one that is short.
  constexpr int kShort = 200;
  if (doc->m_lines.GetSize() > kShort) {
    std::vector<document::CEFADDoc*> shorter;
    for (document::CDocumentBase* d : app->Documents().Documents())
      if (auto* e = dynamic_cast<document::CEFADDoc*>(d); e && e->m_lines.GetSize() <= kShort && frame->WindowOf(e))
        shorter.push_back(e);
    if (shorter.empty()) return "print: no short document";
    doc = shorter[static_cast<std::size_t>(Pick(static_cast<int>(shorter.size())))];
  }
  app::CChildFrame* child = frame->WindowOf(doc);
  if (!child) return "print: no window";
  const std::string title = platform::GbkToUtf8(doc->GetTitle());
  const std::string action = "print " + title + " to PDF";
  if (c_.setPlace) c_.setPlace(action);
  Log(action);
  const bool plain = IsPlainText(*doc);
  platform::QtPrinterAccess printers;
  std::unique_ptr<platform::PrinterDC> pdf = printers.CreateDC("Qt", "PDF", "FILE:", nullptr);
  if (!pdf) {
    Fault(action + ": the PDF printer gives no device");
    return action;
  }
  const fs::path file = c_.folder / "reach" / ("print" + std::to_string(++pdfs_) + ".pdf");
  const int answers = c_.answerer->AnswersThisStep();
  const bool printed = pageview::PrintFromTextView(*doc, child->FirstTextView(), 0, true, std::move(pdf),
                                                   platform::Utf8ToGbk(file.string()));
  if (c_.settle) c_.settle();
  // A question on the way (short of memory, a stop) may end the job early.
  if (c_.answerer->AnswersThisStep() != answers) return action;
  if (!printed) {
    Fault(action + ": the job did not run to its end, and said nothing");
    return action;
  }
  const std::string bytes = ReadAll(file);
  if (bytes.rfind("%PDF-", 0) != 0 || bytes.find("%%EOF") == std::string::npos) {
    Fault(action + ": the file is no whole PDF (" + std::to_string(bytes.size()) + " bytes)");
    return action;
  }
  const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
  if (pdftotext.isEmpty()) return action;
  // The PDF's text, page by page, in one of two orders: the order of the
  // page, line by line (a line's pieces may be drawn in another order), or
  // the order the pieces are drawn in (the page's order takes a piece of a
  // line in another font, a little higher or lower, out of its line). Empty
  // when pdftotext fails.
  auto textOf = [&](const QString& order, std::string* error) {
    QProcess tool;
    tool.start(pdftotext, {order, QStringLiteral("-enc"), QStringLiteral("UTF-8"),
                           QString::fromStdString(file.string()), QStringLiteral("-")});
    if (!tool.waitForFinished(60000) || tool.exitCode() != 0) {
      *error = tool.readAllStandardError().toStdString();
      return std::optional<QStringList>();
    }
    QStringList pages = QString::fromUtf8(tool.readAllStandardOutput()).split(QLatin1Char('\f'));
    for (QString& page : pages) page = LettersAndDigits(page);
    return std::optional<QStringList>(pages);
  };
  std::string error;
  const std::optional<QStringList> pageOrder = textOf(QStringLiteral("-layout"), &error);
  if (!pageOrder) {
    Fault(action + ": pdftotext cannot read the file: " + error);
    return action;
  }
  // The PDF's pages: the sheets of the first copy. A sheet joined from
  // pieces of several printer pages is cut through its lines and is not
  // compared; tiles of several sheets on one printer page show them in
  // order.
  pageview::CMainView* view = child->PageView();
  if (!view) return action;
  const std::vector<std::vector<int>> sheets = LinesOfSheets(*doc);
  std::vector<std::vector<int>> linesOfPage;
  int joined = 0;
  for (std::size_t s = 0; s < sheets.size(); ++s) {
    int first = 0, last = 0;
    view->SheetToPrinterPages(static_cast<int>(s), first, last);
    if (first < 1 || last < first) continue;
    if (last > first) {
      ++joined;
      continue;
    }
    if (linesOfPage.size() < static_cast<std::size_t>(first)) linesOfPage.resize(static_cast<std::size_t>(first));
    std::vector<int>& lines = linesOfPage[static_cast<std::size_t>(first - 1)];
    lines.insert(lines.end(), sheets[s].begin(), sheets[s].end());
  }
  if (joined > 0) {
    Log("    " + std::to_string(joined) + " sheet(s) joined from pieces of printer pages: not compared");
    skipped["printed sheets joined from pieces of printer pages (not compared)"] += joined;
  }
  // A logical paper wider than the printer's is cut at the printer
  // paper's printable edge.
  const pageview::PrinterPageGeometry& g = view->m_printGeometry;
  const PrintedText text = TextToPrint(*doc, g.paperWidth - g.hardLeft - g.hardRight);
  const std::string fault = ComparePrintedPages(linesOfPage, text, *pageOrder, [&] {
    std::string ignored;
    return textOf(QStringLiteral("-raw"), &ignored).value_or(QStringList());
  });
  if (!fault.empty()) {
    Fault(action + ": " + fault);
    // The PDF and the document's lines kept for a look.
    if (const char* keep = std::getenv("EFAD_WALK_KEEP")) {
      std::error_code ec;
      fs::copy_file(file, std::string(keep) + ".pdf", fs::copy_options::overwrite_existing, ec);
      std::ofstream lines(std::string(keep) + ".txt", std::ios::binary);
      for (int k = 0; k < doc->m_lines.GetSize(); ++k) lines << platform::GbkToUtf8(doc->m_lines.Text(k)) << '\n';
    }
    return action;
  }
  std::size_t compared = 0;
  for (const std::vector<int>& lines : linesOfPage) compared += lines.size();
  Log("    the PDF's text holds the " + std::to_string(compared) + " printed lines of " +
      std::to_string(doc->m_lines.GetSize()) + (plain ? "" : ", codes, tables or objects among them"));
  ++reached[plain ? "prints compared: plain text" : "prints compared: codes, tables or objects"];
  return action;
}

// --- the table editing keys in line-lock mode ---------------------------------------------

std::string Reach::TableBlanks() {
  app::CEFADApp* app = c_.app();
  if (!app || !app->MainFrame()) return "table: no program";
  const fs::path tables = c_.folder / "reach" / "coded_tables.vtd";
  document::CEFADDoc* doc = app->OpenDocumentFile(platform::Utf8ToGbk(tables.string()));
  if (c_.settle) c_.settle();
  app::CChildFrame* child = doc ? app->MainFrame()->WindowOf(doc) : nullptr;
  app::CEFADView* view = child ? child->FirstTextView() : nullptr;
  if (!doc || !view) return "table: the tables do not open";
  child->SetActiveView(view);
  // Line lock on, through its command.
  if (!doc->m_lineLock) view->ExecuteCommand(app::MakeCommandCode('5', '3'));
  struct Key {
    char a, b;
    const char* name;
  };
  // Besides the line-lock keys: a block inside a cell, a code in it,
  // deleted (the cell keeps its width by blanks at its end).
  static const Key kKeys[] = {{'6', '1', "Del-Lt"},    {'6', '1', "Del-Lt"},   {'6', '2', "Erase-Lt"},
                              {'6', '0', "Del-Rt"},    {'5', '5', "Del"},      {'5', '5', "block Del"},
                              {'5', '5', "block Del"}, {'5', '5', "block Del"}};
  const Key& key = kKeys[Pick(static_cast<int>(std::size(kKeys)))];
  bool block = std::string_view(key.name) == "block Del";
  // A table row (one with a code for the block), and a place in it.
  auto hasCode = [](std::string_view text) {
    for (std::size_t k = 0; k < text.size(); k += textcore::UnitLength(text, k))
      if (textcore::IsControlCodeAt(text, k)) return true;
    return false;
  };
  std::vector<int> rows, coded;
  for (int i = 0; i < doc->m_lines.GetSize(); ++i) {
    const std::string_view text = doc->m_lines.Text(i);
    if (BorderColumns(text).size() < 2) continue;
    rows.push_back(i);
    if (hasCode(text)) coded.push_back(i);
  }
  if (coded.empty()) block = false;
  const std::vector<int>& from = block ? coded : rows;
  if (from.empty()) return "table: no rows";
  const int line = from[static_cast<std::size_t>(Pick(static_cast<int>(from.size())))];
  const std::string before(doc->m_lines.Text(line));
  const std::vector<int> borders = BorderColumns(before);
  int column = Pick(static_cast<int>(before.size()) + 1);
  int marks = 0;
  if (block) {
    // From the start of the cell that holds the code.
    std::size_t cellStart = 0;
    for (std::size_t k = 0; k < before.size() && !textcore::IsControlCodeAt(before, k);
         k += textcore::UnitLength(before, k))
      if (textcore::IsTableLineCharAt(before, k)) cellStart = k + 2;
    column = static_cast<int>(cellStart);
    // Mostly the code and the character after it: the cell's text goes on
    // behind the block, and the blanks that keep its width go at its end.
    marks = Chance(75) ? 2 : 1 + Pick(4);
    Log("    row " + ShownRow(before));
  }
  const std::string action = "table row " + std::to_string(line) + " byte " + std::to_string(column) + " " + key.name +
                             (block ? " of " + std::to_string(marks) : "") + " with the line locked";
  if (c_.setPlace) c_.setPlace(action);
  Log(action);
  // The caret is placed as the user places it, after a key of its own: a
  // block that Shift-arrows were extending in this window ends there, and
  // the Shift-arrows below start one at the caret (not one from the old
  // block's anchor, on another row).
  QPointer<QWidget> guard(view);
  {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
    QApplication::sendEvent(view, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Left, Qt::NoModifier);
    if (guard) QApplication::sendEvent(view, &release);
  }
  if (!guard) return action;
  // With the arrow keys drawing table lines (Draw-tog), the Shift-arrows
  // below draw lines in the row instead of marking a block: the row rightly
  // changes, and only the document checks after the step apply.
  const bool drawing = doc->m_lineDrawMode != 0;
  view->SetCaretPosition(column, line);
  for (int i = 0; i < marks && guard; ++i) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Right, Qt::ShiftModifier);
    QApplication::sendEvent(view, &press);
    if (!guard) break;
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Right, Qt::ShiftModifier);
    QApplication::sendEvent(view, &release);
  }
  if (!guard) return action;
  if (block)
    Log("    block type " + std::to_string(doc->m_blockType) + " lines " + std::to_string(doc->m_blockFirstLine) + "+" +
        std::to_string(doc->m_blockLineCount) + " columns " + std::to_string(doc->m_blockStartColumn) + "-" +
        std::to_string(doc->m_blockEndColumn));
  // A one-line block is blanked, so that the borders keep their columns,
  // only when a column separator (a table-line character without a left
  // arm) follows it on the line; before a horizontal rule, or with no
  // table-line character after it, the block is deleted and what follows
  // moves left, as it should.
  bool blanks = true;
  if (block && doc->m_blockType != 0) {
    const int end = std::max(doc->m_blockStartColumn, doc->m_blockEndColumn);
    const int length = static_cast<int>(before.size());
    const int found = end < length ? textcore::FindTableLineChar(before, end, length - end, textcore::kArmAny) : -1;
    blanks = doc->m_blockLineCount == 1 && found >= 0 &&
             textcore::TableLineArmAt(before, end + found, textcore::kArmLeft) == 0;
  }
  view->ExecuteCommand(app::MakeCommandCode(key.a, key.b));
  if (c_.settle) c_.settle();
  if (drawing || !app->Documents().Contains(doc) || line > doc->m_lines.GetUpperBound() || !doc->m_lineLock || !blanks)
    return action;
  // In line-lock mode a row of cells keeps its borders where they were
  // when the caret stood inside a cell (a rule row, or the caret on a
  // border, may change).
  bool text = false;
  for (std::size_t k = 0; k < before.size(); k += textcore::UnitLength(before, k))
    if (before[k] != ' ' && !textcore::IsTableLineCharAt(before, k) && !textcore::IsControlCodeAt(before, k))
      text = true;
  int caretColumn = 0;
  std::size_t caretByte = 0;
  for (; caretByte < before.size() && caretByte < static_cast<std::size_t>(column);
       caretByte += textcore::UnitLength(before, caretByte))
    if (!textcore::IsControlCodeAt(before, caretByte))
      caretColumn += static_cast<int>(textcore::UnitLength(before, caretByte));
  const bool inside = !borders.empty() && caretColumn > borders.front() + 1 && caretColumn <= borders.back() &&
                      std::find(borders.begin(), borders.end(), caretColumn) == borders.end();
  if (!text || !inside || !LineLockKeepsBorders(key.name, before, caretByte, caretColumn)) return action;
  const std::vector<int> after = BorderColumns(doc->m_lines.Text(line));
  if (after != borders) {
    auto list = [](const std::vector<int>& v) {
      std::string s;
      for (int c : v) s += std::to_string(c) + " ";
      return s;
    };
    Log("    row before " + ShownRow(before));
    Log("    row after  " + ShownRow(doc->m_lines.Text(line)));
    Fault(action + ": the row's borders moved from columns " + list(borders) + "to " + list(after));
  }
  return action;
}

}  // namespace walk
