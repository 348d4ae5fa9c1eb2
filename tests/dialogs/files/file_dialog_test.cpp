// The file dialog: previews of the file under the cursor, the preview
// parameters and search history, the storage options of a save dialog; the
// file search dialog and its periods.
#include "dialogs/files/file_dialog.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QStandardPaths>
#include <QStyle>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <tuple>

#include "dialogs/controls/number_edit.h"
#include "dialogs/files/file_search_dialog.h"
#include "document/files/settings_blobs.h"
#include "platform/cp936.h"
#include "platform/prompter.h"
#include "textcore/dates.h"
#include "tests/support/qt_app.h"
#include "support/qt_widget_checks.h"

namespace {

namespace fs = std::filesystem;
using dialogs::CMyFileDialog;
using dialogs::FileSearchDialog;
using platform::G;

using efadtest::Find;

class FileDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    efadtest::EnsureQtApp();
    std::random_device rd;
    dir_ = fs::temp_directory_path() / ("efad_file_dialog_" + std::to_string(rd()));
    fs::create_directories(dir_);
    document::theAppSettings = document::AppSettings{};
    document::theRecentStrings = document::RecentStringLists{};
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  std::string Write(const std::string& name, const std::string& bytes) {
    const fs::path p = dir_ / name;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
    return platform::Utf8ToGbk(p.string());
  }
  const char* kFilter = "EFAD2000文档 (*.vtd)|*.vtd|EFAD2000模板 (*.vtp)|*.vtp|文本文档 (*.txt)|*.txt||";
  fs::path dir_;
  platform::ScriptedPrompter prompter_;
  platform::ScopedPrompter scope_{prompter_};
};

TEST_F(FileDialogTest, TextPreviewIsCutAtTheLastReturnOrTakenWhole) {
  CMyFileDialog dialog(true, "vtd", {}, dialogs::kOfnFileMustExist, G(kFilter), false);
  dialog.ShowPage(CMyFileDialog::kTextPage);
  auto* text = Find<QPlainTextEdit>(dialog, CMyFileDialog::kTextPreview);
  auto* binary = Find<QPlainTextEdit>(dialog, CMyFileDialog::kBinaryPreview);

  // 1200 bytes without a return: the first 1000 shown.
  dialog.FileUnderCursor(Write("long.txt", std::string(1200, 'a')));
  EXPECT_TRUE(dialog.PreviewLoaded());
  EXPECT_EQ(dialog.FileKind(), 2);
  EXPECT_EQ(text->toPlainText(), QString(1000, 'a'));

  // With returns: cut at the last one.
  dialog.FileUnderCursor(Write("lines.txt", G("第一行\r\n第二行\r\n半行")));
  EXPECT_EQ(text->toPlainText(), QString::fromUtf8("第一行\n第二行"));
  EXPECT_NE(binary->toPlainText(), QString::fromUtf8("不能取二进制预览数据."));

  // A byte below 9: binary, only the binary preview is filled.
  dialog.FileUnderCursor(Write("data.txt", std::string("ab\x01"
                                                       "cd",
                                                       5)));
  EXPECT_EQ(dialog.FileKind(), 3);
  EXPECT_EQ(text->toPlainText(), QString::fromUtf8("不能取文本预览数据."));
  EXPECT_NE(binary->toPlainText(), QString::fromUtf8("不能取二进制预览数据."));

  // A folder or a hidden file clears the previews and remembers nothing.
  fs::create_directories(dir_ / "sub");
  dialog.FileUnderCursor(platform::Utf8ToGbk((dir_ / "sub").string()));
  EXPECT_TRUE(dialog.PreviewFile().empty());
  EXPECT_EQ(binary->toPlainText(), QString::fromUtf8("不能取二进制预览数据."));
  dialog.FileUnderCursor(Write(".hidden.txt", "secret"));
  EXPECT_TRUE(dialog.PreviewFile().empty());

  // On the search page nothing is read until a preview page is shown.
  dialog.ShowPage(CMyFileDialog::kSearchPage);
  dialog.FileUnderCursor(Write("later.txt", "later\r\n"));
  EXPECT_FALSE(dialog.PreviewLoaded());
  dialog.ShowPage(CMyFileDialog::kTextPage);
  EXPECT_TRUE(dialog.PreviewLoaded());
  EXPECT_EQ(text->toPlainText(), QStringLiteral("later"));
}

// The detail list of an open dialog shows every file's type and date whole:
// once the folder is read, those columns are as wide as their texts, from
// the widths the list starts with when nothing was kept from its last use.
TEST_F(FileDialogTest, DetailListShowsTypesAndDatesWhole) {
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString((dir_ / "config").string()));
  Write("a-rather-long-document-name.vtd", "x");
  Write("b.vtd", "y");
  Write("sub/c.vtd", "z");
  {
    CMyFileDialog dialog(true, "vtd", {}, dialogs::kOfnFileMustExist, G(kFilter), false);
    dialog.SetInitialFolder(platform::Utf8ToGbk(dir_.string()));
    dialog.show();
    auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    ASSERT_NE(view, nullptr);
    auto* model = qobject_cast<QFileSystemModel*>(view->model());
    ASSERT_NE(model, nullptr);
    // Two files and the folder, read by the model's own thread.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->rowCount(view->rootIndex()) == 3; }));
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    ASSERT_TRUE(view->isVisible());
    // The room the list leaves on either side of a text.
    const int margin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
    for (const int column : {2, 3}) {
      SCOPED_TRACE(column);
      const int shown = view->header()->sectionSize(column);
      for (int row = 0; row < 3; ++row) {
        const QString text = view->model()->index(row, column, view->rootIndex()).data().toString();
        EXPECT_FALSE(text.isEmpty());
        EXPECT_LE(view->fontMetrics().horizontalAdvance(text) + 2 * margin, shown) << text.toStdString();
      }
    }
    dialog.reject();
  }
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                     QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
}

TEST_F(FileDialogTest, PreviewAmountIsKeptBetweenOneAndFive) {
  {
    CMyFileDialog dialog(true, "vtd", {}, 0, G(kFilter), false);
    auto* amount = Find<dialogs::NumberEdit>(dialog, CMyFileDialog::kAmount);
    EXPECT_EQ(amount->GetInt(), 1);
    for (const auto& [typed, shown] : {std::pair{"9", 5}, std::pair{"0", 1}, std::pair{"3", 3}}) {
      amount->setText(QString::fromLatin1(typed));
      dialog.AmountEdited();
      EXPECT_EQ(amount->GetInt(), shown) << typed;
    }
    dialog.reject();
  }
  EXPECT_EQ(document::theAppSettings.filePreviewAmount, 3) << "kept for the next dialog";
}

TEST_F(FileDialogTest, SearchTextsKeepTwentyNewestFirst) {
  CMyFileDialog dialog(true, "vtd", {}, 0, G(kFilter), false);
  dialog.ShowPage(CMyFileDialog::kSearchPage);
  auto* texts = Find<QComboBox>(dialog, CMyFileDialog::kSearchText);
  auto* folders = Find<QComboBox>(dialog, CMyFileDialog::kSearchFolder);
  EXPECT_EQ(folders->itemText(0), QString::fromUtf8("当前目录"));
  for (int i = 1; i <= 21; ++i) {
    texts->setEditText(QStringLiteral("text %1").arg(i));
    // Leaving the field keeps its text.
    QEvent out(QEvent::FocusOut);
    QApplication::sendEvent(texts->lineEdit(), &out);
  }
  EXPECT_EQ(texts->count(), 20);
  EXPECT_EQ(texts->itemText(0), QStringLiteral("text 21"));
  EXPECT_EQ(texts->itemText(19), QStringLiteral("text 2"));
  dialog.reject();
  ASSERT_EQ(document::theRecentStrings.lists[1].size(), 20u);
  EXPECT_EQ(document::theRecentStrings.lists[1][0], "text 21");
}

TEST_F(FileDialogTest, SearchRefusesWhatItCannotSearch) {
  CMyFileDialog dialog(true, "vtd", {}, 0, G(kFilter), false);
  auto* folders = Find<QComboBox>(dialog, CMyFileDialog::kSearchFolder);
  auto* patterns = Find<QComboBox>(dialog, CMyFileDialog::kSearchPattern);
  int searches = 0;
  dialog.RunSearchDialog = [&](FileSearchDialog&) {
    ++searches;
    return 2;
  };
  folders->setEditText(QString());
  dialog.StartSearch();
  EXPECT_EQ(prompter_.asked().back().text, G("未输入搜寻目录."));
  folders->setEditText(QString::fromStdString((dir_ / "none").string()));
  dialog.StartSearch();
  EXPECT_EQ(prompter_.asked().back().text, G("指定搜寻目录不存在."));
  patterns->setEditText(QString());
  dialog.StartSearch();
  EXPECT_EQ(prompter_.asked().back().text, G("未输入搜寻文件."));
  EXPECT_EQ(searches, 0);

  // A file found and confirmed is opened as if its name had been typed.
  const std::string found = Write("deep/report.txt", "earthwork");
  folders->setEditText(QString::fromStdString(dir_.string()));
  patterns->setEditText(QStringLiteral("*.TXT"));
  dialog.RunSearchDialog = [&](FileSearchDialog& search) {
    ++searches;
    search.Search();
    EXPECT_EQ(search.FoundCount(), 1);
    search.StopOrConfirm();
    return search.result() == QDialog::Accepted ? 1 : 2;
  };
  dialog.StartSearch();
  EXPECT_EQ(searches, 1);
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.GetPathName(), found);
}

TEST_F(FileDialogTest, StorageOptionsOnlyForTheProgramsOwnTypes) {
  document::theAppSettings.storageMode = 3;
  CMyFileDialog dialog(false, "vtd", {}, dialogs::kOfnOverwritePrompt, G(kFilter), false);
  dialog.ShowPage(CMyFileDialog::kOptionsPage);
  auto* coded = Find<QRadioButton>(dialog, CMyFileDialog::kCoded);
  auto* button = Find<QPushButton>(dialog, CMyFileDialog::kPasswordButton);
  EXPECT_TRUE(coded->isChecked());
  EXPECT_TRUE(coded->isEnabled());
  EXPECT_EQ(button->text(), QString::fromUtf8("设置密码"));
  dialog.selectNameFilter(dialog.nameFilters().at(2));
  Q_EMIT dialog.filterSelected(dialog.nameFilters().at(2));
  EXPECT_EQ(dialog.GetFilterIndex(), 3);
  EXPECT_FALSE(coded->isEnabled());
  EXPECT_FALSE(button->isEnabled());
  dialog.selectNameFilter(dialog.nameFilters().at(0));
  Q_EMIT dialog.filterSelected(dialog.nameFilters().at(0));
  EXPECT_TRUE(coded->isEnabled());
  // The normal mode hides the password button and is kept.
  Find<QRadioButton>(dialog, CMyFileDialog::kNormal)->click();
  EXPECT_TRUE(button->isHidden());
  dialog.reject();
  EXPECT_EQ(document::theAppSettings.storageMode, 1);
}

// A tree: two text files (one in a sub-folder, one in a hidden one), a file
// holding a text, one too short for it.
TEST_F(FileDialogTest, FileSearchWalksTheTreeByPatternAndText) {
  Write("a.txt", "Cut and FILL volumes");
  Write("b.vtd", G("土方调配"));
  Write("sub/c.txt", "nothing here");
  Write(".hidden/d.txt", "FILL");
  Write("short.txt", "FI");
  struct Case {
    std::vector<std::string> patterns;
    std::string text;
    bool subfolders, matchCase;
    std::vector<std::string> found;  // names relative to the folder
  };
  const Case cases[] = {
      {{"*.txt"}, "", true, false, {"a.txt", "short.txt", "sub/c.txt"}},
      {{"*.txt"}, "", false, false, {"a.txt", "short.txt"}},
      {{"*.TXT", "a.*"}, "", false, false, {"a.txt", "short.txt", "a.txt"}},  // twice: two patterns
      {{"*.*"}, "fill", true, false, {"a.txt"}},
      {{"*.*"}, "fill", true, true, {}},
      {{"*.*"}, G("调配"), true, false, {"b.vtd"}},
      {{}, "", true, false, {}},
  };
  for (const Case& c : cases) {
    FileSearchDialog search;
    search.folder = platform::Utf8ToGbk(dir_.string());
    search.patterns = c.patterns;
    search.searchText = c.text;
    search.searchSubfolders = c.subfolders;
    search.matchCase = c.matchCase;
    search.Search();
    std::vector<std::string> found;
    for (const std::string& p : search.FoundPaths())
      found.push_back(platform::GbkToUtf8(p).substr(dir_.string().size() + 1));
    EXPECT_EQ(found, c.found) << c.text << " " << c.patterns.size();
    EXPECT_EQ(search.FoundCount(), static_cast<int>(c.found.size()));
    EXPECT_TRUE(search.windowTitle().contains(QStringLiteral("(共找到%1个文件)").arg(c.found.size())));
    EXPECT_EQ(Find<QPushButton>(search, 1)->text(), QString::fromUtf8("确认(&O)"));
  }
}

// Writes the bytes at the offset of a file (made sparse up to it).
void WriteAt(const fs::path& file, std::int64_t offset, std::string_view bytes) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(::pwrite(fd, bytes.data(), bytes.size(), offset), static_cast<ssize_t>(bytes.size()));
  ::close(fd);
}

// The peak resident memory of this process (kB) since the last reset.
long PeakResidentKb() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}
void ResetPeakResident() { std::ofstream("/proc/self/clear_refs") << "5"; }

// A text found wherever it lies in a file read a piece at a time: at the
// start, across the seam of two pieces, at the end, in either case.
TEST_F(FileDialogTest, TextIsFoundAcrossTheSeamsOfThePiecesRead) {
  const std::int64_t seam = static_cast<std::int64_t>(dialogs::kSearchPiece);
  struct Case {
    std::int64_t at;
    const char* stored;
    const char* sought;
    bool matchCase;
    dialogs::TextSearchResult result;
  };
  using R = dialogs::TextSearchResult;
  const Case cases[] = {
      {0, "Cut and Fill", "cut and fill", false, R::kFound},
      {seam - 4, "Cut and Fill", "cut and fill", false, R::kFound},
      {seam - 4, "Cut and Fill", "Cut and Fill", true, R::kFound},
      {seam - 4, "Cut and Fill", "cut and fill", true, R::kNotFound},
      {seam - 1, "xy", "xy", true, R::kFound},
      {2 * seam - 6, "Cut and Fill", "AND FILL", false, R::kFound},
      {3 * seam - 5, "CcUT", "cut", false, R::kFound},
      {seam - 4, "Cut and Fil", "cut and fill", false, R::kNotFound},
  };
  int n = 0;
  for (const Case& c : cases) {
    const fs::path file = dir_ / ("seam" + std::to_string(n++) + ".dat");
    WriteAt(file, c.at, c.stored);
    WriteAt(file, 3 * seam, "\n");
    int pieces = 0;
    EXPECT_EQ(dialogs::SearchFileForText(file, c.sought, c.matchCase, [&pieces] { return ++pieces > 0; }), c.result)
        << c.at << " " << c.sought;
    EXPECT_LE(pieces, 4);
  }
  EXPECT_EQ(dialogs::SearchFileForText(dir_ / "none.dat", "x", true, {}), R::kCannotOpen);
}

// A file of 1.8 GB, sparse but for a text at its end: found with a peak
// resident memory far below the file's size, and Stop ends the search in
// the middle of the file.
TEST_F(FileDialogTest, LargeFileIsSearchedInPiecesAndStopsWhenAsked) {
  const fs::path big = dir_ / "big.dat";
  constexpr std::int64_t kSize = 1800LL * 1024 * 1024;
  const std::string text = "Earthwork";
  WriteAt(big, kSize - static_cast<std::int64_t>(text.size()), text);
  ASSERT_EQ(fs::file_size(big), static_cast<std::uintmax_t>(kSize));

  auto prepare = [&](FileSearchDialog& search) {
    search.folder = platform::Utf8ToGbk(dir_.string());
    search.patterns = {"*.dat"};
    search.searchText = "EARTHWORK";
  };
  {
    FileSearchDialog search;
    prepare(search);
    ResetPeakResident();
    const long before = PeakResidentKb();
    ASSERT_GT(before, 0);
    search.Search();
    EXPECT_LT(PeakResidentKb() - before, 50 * 1024) << "kB more at the peak than before";
    ASSERT_EQ(search.FoundCount(), 1);
    EXPECT_EQ(platform::GbkToUtf8(search.FoundPaths()[0]), big.string());
  }
  {
    // Stop pressed once the search is inside the big file.
    FileSearchDialog search;
    prepare(search);
    auto* status = Find<QLabel>(search, FileSearchDialog::kStatus);
    int ticks = 0, ticksWhenStopped = -1;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
      ++ticks;
      if (ticksWhenStopped < 0 && status->text().endsWith(QStringLiteral("big.dat"))) {
        ticksWhenStopped = ticks;
        QTest::mouseClick(Find<QPushButton>(search, 1), Qt::LeftButton);
      }
    });
    watch.start(0);
    search.show();
    search.Search();
    watch.stop();
    EXPECT_GT(ticksWhenStopped, 0);
    EXPECT_EQ(search.FoundCount(), 0) << "stopped before the text at the end";
    EXPECT_TRUE(search.FoundPaths().empty());
    EXPECT_LT(ticks - ticksWhenStopped, 10) << "the search ends soon after Stop";
    EXPECT_TRUE(search.windowTitle().contains(QStringLiteral("(共找到0个文件)")));
  }
}

TEST_F(FileDialogTest, PeriodsSeenFromToday) {
  using dialogs::PeriodOfChoice;
  // 2026-12-14 is a Monday, 2026-12-13 a Sunday.
  const dialogs::SearchPeriod lastWeek = PeriodOfChoice(4, 2026, 12, 14);
  EXPECT_EQ(std::tuple(lastWeek.fromYear, lastWeek.fromMonth, lastWeek.fromDay), std::tuple(2026, 12, 7));
  EXPECT_EQ(std::tuple(lastWeek.toYear, lastWeek.toMonth, lastWeek.toDay), std::tuple(2026, 12, 13));
  const dialogs::SearchPeriod thisWeek = PeriodOfChoice(5, 2026, 12, 13);
  EXPECT_EQ(std::tuple(thisWeek.fromMonth, thisWeek.fromDay), std::tuple(12, 7));
  EXPECT_EQ(std::tuple(thisWeek.toMonth, thisWeek.toDay), std::tuple(12, 13));
  // The week before 2026-12-03 (Thursday) began in November.
  const dialogs::SearchPeriod across = PeriodOfChoice(4, 2026, 12, 3);
  EXPECT_TRUE(across.Contains(2026, 11, 29)) << "the last Sunday of the month before";
  EXPECT_FALSE(across.Contains(2026, 11, 22));
  const dialogs::SearchPeriod lastMonth = PeriodOfChoice(6, 2027, 1, 15);
  EXPECT_TRUE(lastMonth.Contains(2026, 12, 31));
  EXPECT_FALSE(lastMonth.Contains(2027, 1, 1));
  EXPECT_TRUE(PeriodOfChoice(8, 2026, 6, 1).Contains(2024, 2, 29));
  EXPECT_TRUE(PeriodOfChoice(0, 2026, 6, 1).Contains(1990, 1, 1));
  const dialogs::SearchPeriod yesterday = PeriodOfChoice(2, 2027, 1, 1);
  EXPECT_TRUE(yesterday.Contains(2026, 12, 31));
  EXPECT_FALSE(yesterday.Contains(2027, 1, 1));
}

}  // namespace
