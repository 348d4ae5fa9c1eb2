// The file search dialog (文件搜寻列表对话框): searches a folder tree for files
// that match name patterns, a modification period and optionally a text
// inside the file, listing what it finds while it searches. The file dialog
// starts it from its search page; the file the user confirms is opened as if
// its name had been typed.
//
// The search runs on the window's own thread, as soon as the dialog is
// shown, and lets the window's events run after every folder entry and
// every piece of a file it reads, so its buttons work during the search.
#pragma once

#include <QDialog>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class QLabel;
class QListWidget;
class QPushButton;

namespace dialogs {

// A period of modification dates; 0 in a component means any value of it
// (the "to" date has its 0 in the same places as the "from" date).
struct SearchPeriod {
  int fromYear = 0, fromMonth = 0, fromDay = 0;
  int toYear = 0, toMonth = 0, toDay = 0;
  // Whether a file changed on that date lies in the period.
  bool Contains(int year, int month, int day) const;
};

// The date range of a period choice of the file dialog (0 "任何时间", 1
// "前天", 2 "昨天", 3 "今天", 4 "上周", 5 "本周", 6 "上月", 7 "本月", 8 "前年",
// 9 "去年", 10 "今年") seen from today's date. Weeks run Monday to Sunday.
SearchPeriod PeriodOfChoice(int choice, int year, int month, int day);

// Searches a file for a text a piece at a time (kSearchPiece bytes, each
// with the end of the piece before it), asking keepGoing after each piece;
// without matchCase the letters A to Z count as a to z.
inline constexpr std::size_t kSearchPiece = std::size_t{1} << 20;
enum class TextSearchResult { kFound, kNotFound, kCannotOpen, kCannotRead, kStopped };
TextSearchResult SearchFileForText(const std::filesystem::path& file, std::string_view text, bool matchCase,
                                   const std::function<bool()>& keepGoing);

class FileSearchDialog : public QDialog {
  Q_OBJECT
 public:
  enum : int {
    kStopOrConfirm = 1,
    kCancel = 2,
    kList = 1013,
    kStatus = 1252,
  };
  explicit FileSearchDialog(QWidget* parent = nullptr);

  // What to search (GBK): the caller fills them before DoModal.
  std::string searchText;  // empty: no text search
  std::string folder;
  std::vector<std::string> patterns;  // wildcards, e.g. "*.TXT"
  SearchPeriod period;
  bool searchSubfolders = true;
  bool matchCase = false;

  // After OK: the chosen file (GBK path).
  const std::string& ChosenFile() const { return chosen_; }
  // The lines found: a path for each file, an empty string for an error
  // line.
  const std::vector<std::string>& FoundPaths() const { return found_; }
  int FoundCount() const { return count_; }
  bool Searching() const { return searching_; }
  QListWidget* List() const { return list_; }

  // Shows the dialog and searches; IDOK (1) with a chosen file or IDCANCEL.
  int DoModal();
  // The search itself (run by the dialog once it is shown).
  void Search();
  // Button 1 (and a double click): stops the search, or confirms the
  // selected line after it.
  void StopOrConfirm();
  void reject() override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void SearchFolder(const std::string& folder);
  void Examine(const std::string& path, std::int64_t size, int year, int month, int day);
  void AddLine(const std::string& text, const std::string& path);
  void LetEventsRun();
  void SelectionChanged();

  std::string chosen_;
  bool stop_ = false;
  bool searching_ = true;
  bool started_ = false;
  std::vector<std::string> found_;
  int count_ = 0;
  QString caption_;
  QLabel* status_ = nullptr;
  QListWidget* list_ = nullptr;
  QPushButton* button1_ = nullptr;
};

}  // namespace dialogs
