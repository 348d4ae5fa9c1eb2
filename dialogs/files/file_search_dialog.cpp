/*
 * Looks through a folder, and its subfolders if asked, for files that match name patterns, a
 * period of modification days and a text, and lists them so that one can be chosen. The dialog
 * starts the search from the event loop once it is shown; each file that passes the name and date
 * tests is examined, and its contents are read in pieces. All of this runs on the window's own
 * thread, which handles pending events between files and pieces, so a button may set stop_ in the
 * middle of the search and every loop has to test it. The list rows and found_ grow together, an
 * empty path marking a row that cannot be chosen.
 */
#include "dialogs/files/file_search_dialog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>
#include <tuple>

#include "dialogs/controls/dialog_text.h"
#include "platform/cp936.h"
#include "platform/files.h"
#include "platform/qt/qt_text.h"
#include "textcore/dates.h"

namespace dialogs {

namespace {

namespace fs = std::filesystem;

// This is 2 to the power 31, the first size beyond a signed 32-bit integer; a file of exactly this
// size is already refused.
constexpr std::int64_t kTooLarge = 2147483648LL;

using text::Q;

fs::path Host(std::string_view gbk) { return fs::path(platform::GbkToUtf8(gbk)); }

// A hidden entry: its name starts with a dot.
bool IsHidden(const fs::path& p) {
  const std::string name = p.filename().string();
  return !name.empty() && name[0] == '.';
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The first place of the text in the bytes, the letters A to Z counting as
// a to z: candidates are found by the text's first byte in either case.
bool ContainsNoCase(std::string_view bytes, std::string_view text) {
  const std::size_t n = text.size();
  // Both tests protect what follows: text[0] needs a byte, and the subtraction for lastStart would
  // wrap round if the text were the longer.
  if (n == 0 || bytes.size() < n) return false;
  const std::size_t lastStart = bytes.size() - n;
  const char lower = Lower(text[0]), upper = Upper(text[0]);
  auto next = [&](char c, std::size_t from) -> std::size_t {
    if (from > lastStart) return std::string_view::npos;
    // Only starts that leave room for the whole text are scanned: with 10 bytes and a text of 3,
    // lastStart is 7 and 8 bytes are looked at from 0. The comparison loop can therefore not run
    // past the end.
    const void* p = std::memchr(bytes.data() + from, c, lastStart + 1 - from);
    return p ? static_cast<std::size_t>(static_cast<const char*>(p) - bytes.data()) : std::string_view::npos;
  };
  std::size_t atLower = next(lower, 0);
  // A first byte without case needs one scan only; npos, the largest value, then drops out of the
  // minimum below.
  std::size_t atUpper = lower == upper ? std::string_view::npos : next(upper, 0);
  for (;;) {
    const std::size_t at = std::min(atLower, atUpper);
    if (at == std::string_view::npos) return false;
    std::size_t k = 1;
    while (k < n && Lower(bytes[at + k]) == Lower(text[k])) ++k;
    if (k == n) return true;
    // Only the scan that gave this candidate moves on. The other one's place still lies ahead and
    // stays valid, so no stretch is scanned twice for the same byte.
    if (atLower == at) atLower = next(lower, at + 1);
    if (atUpper == at) atUpper = next(upper, at + 1);
  }
}

bool ContainsText(std::string_view bytes, std::string_view text, bool matchCase) {
  if (text.empty() || bytes.size() < text.size()) return false;
  if (matchCase) return bytes.find(text) != std::string_view::npos;
  return ContainsNoCase(bytes, text);
}

// Closes a file descriptor when it goes.
struct FileCloser {
  int fd = -1;
  ~FileCloser() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

TextSearchResult SearchFileForText(const std::filesystem::path& file, std::string_view text, bool matchCase,
                                   const std::function<bool()>& keepGoing) {
  FileCloser in{::open(file.c_str(), O_RDONLY | O_CLOEXEC)};
  if (in.fd < 0) return TextSearchResult::kCannotOpen;
  // The file is opened before this test, so one that cannot be opened is reported as such even for
  // an empty text.
  if (text.empty()) return TextSearchResult::kNotFound;
  // Each piece is searched together with the end of the one before it, as
  // much of it as a match across the seam could need.
  const std::size_t overlap = text.size() - 1;
  std::string buffer(overlap + kSearchPiece, '\0');
  std::size_t held = 0;
  for (;;) {
    ssize_t got = 0;
    do {
      got = ::read(in.fd, buffer.data() + held, kSearchPiece);
    } while (got < 0 && errno == EINTR);
    if (got < 0) return TextSearchResult::kCannotRead;
    if (got == 0) return TextSearchResult::kNotFound;
    const std::size_t total = held + static_cast<std::size_t>(got);
    if (ContainsText(std::string_view(buffer.data(), total), text, matchCase)) return TextSearchResult::kFound;
    // For a text of 5 bytes the last 4 are kept, so a match with 2 bytes in one piece and 3 in the
    // next is seen whole. After a short read the total may be less than that, and then everything
    // is kept.
    held = std::min(total, overlap);
    // The tail may overlap its new place when little was read, which memcpy would not allow.
    std::memmove(buffer.data(), buffer.data() + total - held, held);
    if (keepGoing && !keepGoing()) return TextSearchResult::kStopped;
  }
}

// The start date decides how exact the comparison is, and the end date is cut to the same parts.
// With a start of 2024, 3, 0 two parts count, so 17 March 2024 becomes 20240300, equal to the
// start's key, and lies inside.
bool SearchPeriod::Contains(int year, int month, int day) const {
  const int fromParts[] = {fromYear, fromMonth, fromDay};
  const int toParts[] = {toYear, toMonth, toDay};
  const int dateParts[] = {year, month, day};
  // The components compared: from the year down to the first that is 0.
  int compared = 0;
  while (compared < 3 && fromParts[compared] != 0) ++compared;
  if (compared == 0) return true;
  auto key = [compared](const int* parts) {
    std::int64_t k = 0;
    for (int i = 0; i < 3; ++i) k = k * 100 + (i < compared ? parts[i] : 0);
    return k;
  };
  const std::int64_t date = key(dateParts);
  return date >= key(fromParts) && date <= key(toParts);
}

SearchPeriod PeriodOfChoice(int choice, int year, int month, int day) {
  SearchPeriod p;
  const std::int64_t today = textcore::DateToDayNumber(year, month, day);
  // Going through day numbers takes care of month and year ends: two days before 1 March 2024
  // gives 28 February.
  auto single = [&p](std::int64_t n) {
    int y, m, d, w;
    textcore::DayNumberToDate(n, y, m, d, w);
    p.fromYear = p.toYear = y;
    p.fromMonth = p.toMonth = m;
    p.fromDay = p.toDay = d;
  };
  auto range = [&p](std::int64_t from, std::int64_t to) {
    int w;
    textcore::DayNumberToDate(from, p.fromYear, p.fromMonth, p.fromDay, w);
    textcore::DayNumberToDate(to, p.toYear, p.toMonth, p.toDay, w);
  };
  // Monday of the current week (the weekday of a day number is (n + 5) mod 7,
  // 0 Sunday).
  const int weekday = static_cast<int>((today + 5) % 7);
  // The week ends with Sunday: a Sunday (0) goes back 6 days, a Wednesday (3) goes back 2.
  const std::int64_t monday = today - (weekday == 0 ? 6 : weekday - 1);
  switch (choice) {
    case 1: single(today - 2); break;
    case 2: single(today - 1); break;
    case 3: single(today); break;
    case 4: range(monday - 7, monday - 1); break;
    case 5: range(monday, monday + 6); break;
    case 6:
      // In January the previous month is December of the year before, so January 2024 gives 2023
      // and 12.
      p.fromYear = p.toYear = month == 1 ? year - 1 : year;
      p.fromMonth = p.toMonth = month == 1 ? 12 : month - 1;
      break;
    case 7:
      p.fromYear = p.toYear = year;
      p.fromMonth = p.toMonth = month;
      break;
    case 8: p.fromYear = p.toYear = year - 2; break;
    case 9: p.fromYear = p.toYear = year - 1; break;
    case 10: p.fromYear = p.toYear = year; break;
    default: break;
  }
  return p;
}

FileSearchDialog::FileSearchDialog(QWidget* parent) : QDialog(parent) {
  setWindowTitle(Q("文件搜寻列表对话框"));
  auto* layout = new QVBoxLayout(this);
  list_ = new QListWidget(this);
  list_->setObjectName(QStringLiteral("c%1").arg(kList));
  layout->addWidget(list_, 1);
  status_ = new QLabel(this);
  status_->setObjectName(QStringLiteral("c%1").arg(kStatus));
  layout->addWidget(status_);
  auto* buttons = new QHBoxLayout;
  button1_ = new QPushButton(Q("停止搜寻(&S)"), this);
  button1_->setObjectName(QStringLiteral("c1"));
  button1_->setDefault(true);
  auto* cancel = new QPushButton(Q("取消(&C)"), this);
  cancel->setObjectName(QStringLiteral("c2"));
  buttons->addStretch(1);
  buttons->addWidget(button1_);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  connect(button1_, &QPushButton::clicked, this, &FileSearchDialog::StopOrConfirm);
  connect(cancel, &QPushButton::clicked, this, &FileSearchDialog::reject);
  connect(list_, &QListWidget::itemDoubleClicked, this, &FileSearchDialog::StopOrConfirm);
  connect(list_, &QListWidget::currentRowChanged, this, &FileSearchDialog::SelectionChanged);
  resize(640, 400);
}

int FileSearchDialog::DoModal() { return exec() == QDialog::Accepted ? 1 : 2; }

void FileSearchDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // A window can be shown more than once, but the search is to start only the first time.
  if (started_) return;
  started_ = true;
  // The search starts once the window is up.
  QTimer::singleShot(0, this, [this] {
    // The dialog may have been cancelled before the timer fires.
    if (!stop_) Search();
  });
}

// Slots such as StopOrConfirm and reject can run inside this call, so callers must test stop_
// again afterwards.
void FileSearchDialog::LetEventsRun() {
  if (!stop_) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void FileSearchDialog::Search() {
  started_ = true;
  // SearchFolder joins folder and file name directly and relies on the separator at the end.
  if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') folder += '/';
  caption_ = windowTitle();
  setWindowTitle(Q("正在搜寻,请稍候..."));
  searching_ = true;
  SearchFolder(folder);
  // This must be cleared before SelectionChanged below, which otherwise keeps the button enabled
  // whatever the row.
  searching_ = false;
  setWindowTitle(caption_ + Q("(共找到%1个文件)").arg(count_));
  button1_->setText(Q("确认(&O)"));
  status_->clear();
  SelectionChanged();
}

void FileSearchDialog::SearchFolder(const std::string& where) {
  if (stop_) return;
  const fs::path host = Host(where);
  std::error_code ec;
  for (const std::string& pattern : patterns) {
    if (stop_) return;
    std::vector<fs::directory_entry> entries;
    // The entries are collected first because a directory gives them in no fixed order. A folder
    // that cannot be read sets ec and simply yields no entries.
    for (fs::directory_iterator it(host, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(*it);
    std::sort(entries.begin(), entries.end(),
              [](const fs::directory_entry& a, const fs::directory_entry& b) { return a.path() < b.path(); });
    for (const fs::directory_entry& e : entries) {
      if (stop_) return;
      std::error_code ignore;
      const std::string name = platform::Utf8ToGbk(e.path().filename().string());
      if (e.is_directory(ignore) || !e.is_regular_file(ignore) || IsHidden(e.path()) ||
          !platform::WildcardMatchNoCase(pattern, name)) {
        // Events run for skipped files too, so the stop button answers even in a large folder
        // where nothing matches.
        LetEventsRun();
        continue;
      }
      struct stat st {};
      // stat follows symbolic links, so a link to a file is judged by its target's size and time.
      if (::stat(e.path().c_str(), &st) == 0) {
        struct tm local {};
        localtime_r(&st.st_mtime, &local);
        const int year = local.tm_year + 1900, month = local.tm_mon + 1, day = local.tm_mday;
        if (period.Contains(year, month, day))
          Examine(where + name, static_cast<std::int64_t>(st.st_size), year, month, day);
      }
      LetEventsRun();
    }
  }
  if (!searchSubfolders || stop_) return;
  std::vector<fs::path> folders;
  for (fs::directory_iterator it(host, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code ignore;
    // is_directory follows links, hence the separate test: a link back to a parent folder would
    // otherwise make the recursion go round.
    if (it->is_directory(ignore) && !it->is_symlink(ignore) && !IsHidden(it->path())) folders.push_back(it->path());
  }
  std::sort(folders.begin(), folders.end());
  for (const fs::path& f : folders) {
    if (stop_) return;
    SearchFolder(where + platform::Utf8ToGbk(f.filename().string()) + "/");
    LetEventsRun();
  }
}

void FileSearchDialog::Examine(const std::string& path, std::int64_t size, int year, int month, int day) {
  status_->setText(platform::FromGbk(path));
  status_->repaint();
  std::string line = path;
  const std::int64_t dayNumber = textcore::DateToDayNumber(year, month, day);
  if (dayNumber > 0) line += platform::G("  日期:") + textcore::FormatDayNumber(dayNumber, 9);
  // This comes before the test for a search text, so a file this large gets an error row even when
  // only names are searched. Error rows have no path and are not counted.
  if (size >= kTooLarge) {
    AddLine(platform::G("<错误:") + platform::G("文件尺寸太大>  ") + line, {});
    return;
  }
  line += platform::G("  尺寸:") + std::to_string(size) + platform::G("字节");
  if (searchText.empty()) {
    AddLine(line, path);
    ++count_;
    return;
  }
  // The file is read a piece at a time, so that its size never decides the
  // memory taken, and the window's buttons work between the pieces.
  switch (SearchFileForText(Host(path), searchText, matchCase, [this] {
    // Events run first, so that a click handled just now already stops the reading.
    LetEventsRun();
    return !stop_;
  })) {
    case TextSearchResult::kFound:
      AddLine(line, path);
      ++count_;
      break;
    case TextSearchResult::kCannotOpen:
      AddLine(platform::G("<错误:") + platform::G("不能打开文件>  ") + line, {});
      break;
    case TextSearchResult::kCannotRead: AddLine(platform::G("<错误:") + platform::G("不能读文件>  ") + line, {}); break;
    case TextSearchResult::kNotFound:
    case TextSearchResult::kStopped: break;
  }
}

void FileSearchDialog::AddLine(const std::string& text, const std::string& path) {
  // The path goes in before the row, because setCurrentRow signals SelectionChanged, which looks
  // up found_ by row.
  found_.push_back(path);
  list_->addItem(platform::FromGbk(text));
  list_->setCurrentRow(list_->count() - 1);
}

void FileSearchDialog::SelectionChanged() {
  const int row = list_->currentRow();
  button1_->setEnabled(searching_ || (row >= 0 && row < static_cast<int>(found_.size()) &&
                                      !found_[static_cast<std::size_t>(row)].empty()));
}

// One button has two roles. During the search it only sets the flag, and the dialog stays open
// with the rows found so far; afterwards it accepts the current row if that has a path. A double
// click on a row takes the same way.
void FileSearchDialog::StopOrConfirm() {
  if (searching_ && started_) {
    stop_ = true;
    return;
  }
  const int row = list_->currentRow();
  if (row < 0 || row >= static_cast<int>(found_.size()) || found_[static_cast<std::size_t>(row)].empty()) return;
  chosen_ = found_[static_cast<std::size_t>(row)];
  stop_ = true;
  QDialog::accept();
}

void FileSearchDialog::reject() {
  // Cancelling can happen while Search is still running further up the call stack; the flag makes
  // its loops return.
  stop_ = true;
  QDialog::reject();
}

}  // namespace dialogs
