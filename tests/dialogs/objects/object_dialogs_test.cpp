/*
 * Drives the dialogs for page objects and borders without a user, and checks what they leave in
 * the edited object, format or file. Most tests build a dialog, act on its controls by number or
 * through its methods, accept or reject it, and compare the target with its earlier state. Where a
 * call runs a dialog of its own and blocks, a timer armed beforehand finds the active modal widget
 * and answers it. Messages and file choices pass through process-wide hooks, which the tests
 * replace and put back. The animation tests hand made-up tick values to the stepping function, so
 * no real time has to pass.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFileDialog>
#include <QTimer>
#include <QApplication>
#include <QLabel>
#include <QCursor>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTest>
#include <QTreeWidget>
#include <QWindow>
#include <filesystem>
#include <memory>
#include <functional>
#include <fstream>
#include <iterator>

#include "pageview/pageview_test_support.h"
#include "stored_form.h"
#include "dialogs/objects/border_design_dialog.h"
#include "dialogs/objects/border_dialogs.h"
#include "dialogs/controls/number_edit.h"
#include "dialogs/files/file_choice.h"
#include "dialogs/files/file_dialog.h"
#include "dialogs/objects/object_font_dialog.h"
#include "dialogs/objects/object_properties_dialog.h"
#include "pageview/animated_pictures.h"
#include "pageobjects/picture_box.h"
#include "dialogs/controls/color_combo.h"
#include "dialogs/controls/grid_popups.h"
#include "dialogs/objects/object_text_dialogs.h"
#include "dialogs/objects/shape_library_dialog.h"
#include "document/links.h"
#include "document/print/page_format.h"
#include "pageobjects/border_file.h"
#include "pageobjects/line_objects.h"
#include "pageobjects/object_drawing.h"
#include "pageobjects/rich_graph.h"
#include "platform/cp936.h"
#include "platform/prompter.h"
#include "support/test_support.h"

namespace {

using dialogs::LineEndDialog;

TEST(LineEndDialog, ChoosesKindAndSizes) {
  efadtest::EnsureQtApp();
  {
    // The sizes 2 and 3 are passed in with kind 0, no line end. They are not kept: the size box
    // shows no selection, and accepting gives back the smallest size, 1 by 1.
    LineEndDialog dialog(0, 2, 3, std::nullopt);
    EXPECT_FALSE(dialog.SizeCombo()->isEnabled()) << "no sizes for no end";
    EXPECT_EQ(dialog.SizeCombo()->currentIndex(), -1);
    EXPECT_EQ(dialog.KindCombo()->count(), 12);
    EXPECT_EQ(dialog.SizeCombo()->count(), 9);
    dialog.accept();
    EXPECT_EQ(dialog.m_lengthClass, 1);
    EXPECT_EQ(dialog.m_widthClass, 1);
  }
  {
    LineEndDialog dialog(0, 1, 1, std::nullopt);
    dialog.OnKindSelected(4);
    EXPECT_TRUE(dialog.SizeCombo()->isEnabled());
    EXPECT_EQ(dialog.SizeCombo()->currentIndex(), 0) << "the smallest size";
    EXPECT_EQ(dialog.SizeCombo()->UserValue, 4);
    // The nine sizes run through the lengths first: index = (length - 1) + 3 * (width - 1). Index
    // 7 is 1 + 3 * 2, so length 2 and width 3.
    dialog.SizeCombo()->setCurrentIndex(7);  // length 2, width 3
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.m_kind, 4);
    EXPECT_EQ(dialog.m_lengthClass, 2);
    EXPECT_EQ(dialog.m_widthClass, 3);
  }
  {
    LineEndDialog dialog(3, 3, 2, std::nullopt);
    // Length 3 and width 2 select index (3 - 1) + 3 * (2 - 1) = 5, the inverse of the reading done
    // on OK.
    EXPECT_EQ(dialog.SizeCombo()->currentIndex(), 2 + 3);
    dialog.OnKindSelected(-1);
    EXPECT_EQ(dialog.m_kind, 3) << "no selection is ignored";
    dialog.reject();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
  }
}

// The line object takes the dialog's answer for the end it was clicked at.
TEST(LineEndDialog, ALinesButtonEditsItsEnd) {
  efadtest::EnsureQtApp();
  dialogs::InstallPageObjectDialogs();
  pageview::CRichLine line;
  line.m_lineKind = 3;
  line.m_startKind = line.m_endKind = pageview::kArrowTriangle;
  line.SetEndpoints(platform::Point{0, 0}, platform::Point{1000, 0});
  // Has to be queued before EditLineEnd is called, since that call returns only when its dialog
  // has closed. The zero timer fires in the dialog's own event loop, where the dialog is the
  // active modal widget. An ASSERT in here leaves only the lambda, not the test.
  QTimer::singleShot(0, [] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    auto* d = static_cast<LineEndDialog*>(dialog);
    d->OnKindSelected(6);
    d->SizeCombo()->setCurrentIndex(8);
    d->accept();
  });
  // EditLineEnd is a function hook in pageview that InstallPageObjectDialogs fills, so the line
  // code can ask for the dialog without naming it. The test calls the hook directly.
  ASSERT_NE(pageview::EditLineEnd, nullptr);
  // The three values go in by reference and come back changed. Index 8 chosen in the dialog is 2 +
  // 3 * 2, hence length 3 and width 3.
  int kind = line.m_startKind, length = 1, width = 1;
  ASSERT_TRUE(pageview::EditLineEnd(platform::Point{}, kind, length, width));
  EXPECT_EQ(kind, 6);
  EXPECT_EQ(length, 3);
  EXPECT_EQ(width, 3);
}

TEST(ObjectTextDialog, HandsEveryChangeToItsCallback) {
  efadtest::EnsureQtApp();
  // Collects each call as the full text in the GBK bytes of platform::G, with the flag that tells
  // whether the number of lines changed.
  std::vector<std::pair<std::string, bool>> calls;
  dialogs::ObjectTextDialog dialog(
      QPoint(10, 10), platform::G("甲"),
      [&](dialogs::ObjectTextDialog&, const std::string& text, bool lines) { calls.emplace_back(text, lines); });
  EXPECT_EQ(dialog.Edit()->toPlainText(), QString::fromUtf8("甲"));
  QTest::keyClick(dialog.Edit(), Qt::Key_A);
  QTest::keyClick(dialog.Edit(), Qt::Key_Return);
  QTest::keyClick(dialog.Edit(), Qt::Key_B);
  // Three keys give exactly three calls, so putting the starting text into the edit did not count
  // as a change. Line breaks arrive as "\r\n", whatever the edit control uses inside.
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0], std::make_pair(platform::G("甲") + "a", false));
  EXPECT_EQ(calls[1], std::make_pair(platform::G("甲") + "a\r\n", true)) << "a line break changes the count";
  EXPECT_EQ(calls[2], std::make_pair(platform::G("甲") + "a\r\nb", false));

  dialogs::ObjectTextDialog silent(QPoint(0, 0), "x", nullptr);
  QTest::keyClick(silent.Edit(), Qt::Key_C);
  EXPECT_EQ(silent.Text(), "x") << "without a callback it edits nothing outside itself";
}

// A border file as the designer writes it: a corner glyph of one line.
std::filesystem::path WriteBorder(const std::filesystem::path& dir, bool good) {
  const std::filesystem::path path = dir / (good ? "good.bd" : "bad.bd");
  textcore::CBorder border;
  const std::uint8_t glyph[] = {3, 0, 0, 0, 0, 4, 0xFF, 0x1F, 0, 0};
  textcore::theDataManager.Append(border.m_cornerGlyph, glyph, sizeof glyph);
  // EXPECT and not ASSERT: a failing ASSERT returns without a value, which does not compile in a
  // function that returns a path.
  EXPECT_TRUE(pageview::WriteBorderFile(path, border));
  if (!good) {
    // The bad file is a good one with its first byte overwritten. Opening for reading as well as
    // writing keeps the contents; opening for writing alone would cut the file to nothing, which
    // is a different failure.
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    f.put('X');
  }
  return path;
}

// Gives a test its own folder for border files and guards the hooks it may replace. The choosers
// are reached through functions that return a reference to shared state, so an assignment would
// last into later tests if TearDown did not undo it.
class PageBodyBorderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    efadtest::EnsureQtApp();
    // The process number keeps test processes that run at the same time out of each other's
    // folder.
    dir_ = std::filesystem::temp_directory_path() / ("efad_border_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    savedChooser_ = dialogs::TheBorderFileChooser();
    savedGradient_ = dialogs::TheGradientChooser();
    // SetPrompter returns the prompter it replaces; TearDown hands that one back before prompter_
    // is destroyed with the fixture.
    oldPrompter_ = platform::SetPrompter(&prompter_);
  }
  void TearDown() override {
    dialogs::TheBorderFileChooser() = savedChooser_;
    dialogs::TheGradientChooser() = savedGradient_;
    platform::SetPrompter(oldPrompter_);
    std::filesystem::remove_all(dir_);
  }
  std::filesystem::path dir_;
  dialogs::BorderFileChooser savedChooser_;
  dialogs::GradientChooser savedGradient_;
  platform::ScriptedPrompter prompter_;
  platform::Prompter* oldPrompter_ = nullptr;
};

TEST_F(PageBodyBorderTest, OkWritesTheFormatAndCancelChangesNothing) {
  document::PageFormat format;
  format.m_borderSize = 2;
  format.m_borderStyle = 1;
  format.m_borderPlain = 1;
  format.m_borderParam = 0x0000FF;
  const std::filesystem::path good = WriteBorder(dir_, true);
  // The lambda holds the path by reference, so the path must live as long as the chooser may be
  // called. The later blocks install a new lambda for the bad file.
  dialogs::TheBorderFileChooser() = [&](QWidget*) { return std::optional<std::string>(good.string()); };
  dialogs::TheGradientChooser() = [](QWidget*) { return std::optional<std::string>("3,(255,0,0),(0,0,255)"); };
  {
    document::PageFormat before;
    before.CopyFrom(format);
    dialogs::PageBodyBorderDialog dialog(format);
    static_cast<QLineEdit*>(dialog.Page().Control(1049))->setText("5");
    dialog.Page().OnBrowse();
    dialog.reject();
    // The width edit was set to 5 and a file was chosen before the reject. The format still equals
    // the copy taken beforehand, so the page works on its own values and only OK writes them.
    EXPECT_EQ(format.IsEqual(before), 1);
    EXPECT_EQ(format.m_borderSize, 2);
  }
  {
    dialogs::PageBodyBorderDialog dialog(format);
    EXPECT_TRUE(static_cast<QRadioButton*>(dialog.Page().Control(1116))->isChecked());
    EXPECT_FALSE(dialog.Page().Control(1395)->isEnabled());
    // The two radio buttons switch between the plain border and the ornament. Choosing 1117
    // enables 1395 and disables 1320, and after OK the format holds style 2 with m_borderPlain 0.
    static_cast<QRadioButton*>(dialog.Page().Control(1117))->click();
    EXPECT_TRUE(dialog.Page().Control(1395)->isEnabled());
    EXPECT_FALSE(dialog.Page().Control(1320)->isEnabled());
    dialog.Page().Step(1050, true);
    dialog.Page().OnBrowse();
    dialog.Page().OnGradient();
    dialog.accept();
  }
  EXPECT_EQ(format.m_borderSize, 2);
  EXPECT_EQ(format.m_borderStyle, 2);
  EXPECT_EQ(format.m_borderPlain, 0);
  // The text "3,(255,0,0),(0,0,255)" splits into its leading number, 3, and two colours. The
  // second is pure blue, stored as 0xFF0000 because a ColorRef keeps red in the lowest byte and
  // blue in the third.
  EXPECT_EQ(format.m_borderGradient.first, 3);
  EXPECT_EQ(format.m_borderGradient.count, 2);
  EXPECT_EQ(format.m_borderGradient.colors[1], 0xFF0000u);
  EXPECT_FALSE(format.m_border.IsPlain()) << "the ornament was loaded";
  EXPECT_TRUE(prompter_.asked().empty());

  // A file that is no border: the message, and no border.
  const std::filesystem::path bad = WriteBorder(dir_, false);
  dialogs::TheBorderFileChooser() = [&](QWidget*) { return std::optional<std::string>(bad.string()); };
  {
    dialogs::PageBodyBorderDialog dialog(format);
    dialog.Page().OnBrowse();
    dialog.accept();
  }
  // One message covers both the choice of the file and the OK after it. asked() gathers messages
  // over the whole test and was empty until here, so the count is exact.
  ASSERT_EQ(prompter_.asked().size(), 1u);
  EXPECT_EQ(prompter_.asked()[0].text, pageview::kBorderFileOpenFailed);
  // The format came in with width 2 and style 2 from the block before. A failed load does not fall
  // back to that border but clears it.
  EXPECT_EQ(format.m_borderSize, 0);
  EXPECT_EQ(format.m_borderStyle, 0);

  // Width 0 removes the border and its ornament.
  format.m_borderSize = 3;
  {
    // The failed load left the width at 0, so it was raised to 3 first; otherwise typing "0" would
    // change nothing and prove nothing.
    dialogs::PageBodyBorderDialog dialog(format);
    static_cast<QLineEdit*>(dialog.Page().Control(1049))->setText("0");
    dialog.accept();
  }
  EXPECT_EQ(format.m_borderSize, 0);
  EXPECT_TRUE(format.m_border.IsPlain());
}

TEST_F(PageBodyBorderTest, ChoosingAFileWhileTheWidthIsZeroSetsItToOne) {
  document::PageFormat format;
  const std::filesystem::path good = WriteBorder(dir_, true);
  dialogs::TheBorderFileChooser() = [&](QWidget*) { return std::optional<std::string>(good.string()); };
  dialogs::PageBodyBorderDialog dialog(format);
  EXPECT_EQ(static_cast<QLineEdit*>(dialog.Page().Control(1049))->text(), "0");
  // Accepting with width 0 drops the ornament, as the test above shows. Raising the width to 1
  // when a file is chosen keeps that choice from being lost on OK.
  dialog.Page().OnBrowse();
  EXPECT_EQ(static_cast<QLineEdit*>(dialog.Page().Control(1049))->text(), "1");
}

// Runs the action on the program's file dialog once it shows; a dialog
// that never shows ends the wait.
void WhenFileDialog(std::function<void(dialogs::CMyFileDialog&)> action) {
  // The timer and the counter outlive this function, which returns before the dialog is there. The
  // timer therefore sits on the heap and deletes itself, and the counter is shared: the lambda
  // holds its captures by copy and could not change a plain int.
  auto* timer = new QTimer;
  auto turns = std::make_shared<int>(0);
  QObject::connect(timer, &QTimer::timeout, [timer, action, turns] {
    if (auto* d = qobject_cast<dialogs::CMyFileDialog*>(QApplication::activeModalWidget())) {
      // Stopped before the action runs, so that the action is carried out once even if it lets
      // events through. deleteLater is used because the timer is still in the middle of its own
      // signal.
      timer->stop();
      timer->deleteLater();
      action(*d);
      return;
    }
    // An interval of 0 gives one try per turn of the event loop. The 2001st try without a dialog
    // fails the test and ends the polling.
    if (++*turns > 2000) {
      timer->stop();
      timer->deleteLater();
      ADD_FAILURE() << "the file dialog never showed";
    }
  });
  timer->start(0);
}

// The border files are chosen and saved through the program's file dialog
// in the folder BORDER under the program folder: the page-body border's
// "浏览(&V)" opens one, the designer's "保存(&S)" saves one there.
TEST_F(PageBodyBorderTest, BorderFilesThroughTheProgramsFileDialog) {
  // This test wants the chooser that was installed before any test replaced it, since that one
  // opens the program's file dialog.
  dialogs::TheBorderFileChooser() = savedChooser_;
  const std::filesystem::path cwd = std::filesystem::current_path();
  document::ProgramFolders& folders = document::TheProgramFolders();
  const std::string savedProgram = folders.programFolder;
  // Appending an empty name to a path adds the closing separator, and the folder is kept in GBK.
  // Both this and the current folder belong to the whole process, so they are put back at the end.
  folders.programFolder = platform::Utf8ToGbk((dir_ / "").string());
  const std::filesystem::path borders = dir_ / "BORDER";
  std::filesystem::create_directories(borders);
  const std::filesystem::path good = WriteBorder(borders, true);
  // Filled from inside the file dialog while it is open, because its title, folder and mode can no
  // longer be asked for after the click returns.
  struct Seen {
    QString title, folder;
    bool open = false;
    QString suffix;
  } seen;
  auto pick = [&seen](const std::filesystem::path& file) {
    // The path is captured by copy: the action runs after pick has returned, and the argument may
    // be a temporary such as borders / "mine". Only seen, which outlives the dialogs, is held by
    // reference.
    WhenFileDialog([&seen, file](dialogs::CMyFileDialog& d) {
      seen = {d.windowTitle(), d.directory().absolutePath(), d.acceptMode() == QFileDialog::AcceptOpen,
              d.defaultSuffix()};
      d.selectFile(QString::fromStdString(file.string()));
      // accept is protected in QFileDialog but public in QDialog, so the call goes through the
      // base. It is virtual, so the file dialog's own version still runs.
      static_cast<QDialog&>(d).accept();
    });
  };
  document::PageFormat format;
  {
    dialogs::PageBodyBorderDialog dialog(format);
    // Armed before the click, because click returns only after the file dialog has closed.
    pick(good);
    static_cast<QPushButton*>(dialog.Page().Control(1396))->click();
    EXPECT_EQ(seen.title, QString::fromUtf8("请选择花边文件:"));
    EXPECT_EQ(seen.folder, QString::fromStdString(borders.string()));
    EXPECT_TRUE(seen.open);
    EXPECT_EQ(static_cast<QLineEdit*>(dialog.Page().Control(1037))->text(), QString::fromStdString(good.string()));
    // The format started with width 0, and the choice raised it to 1, here through the real button
    // as well.
    EXPECT_EQ(static_cast<QLineEdit*>(dialog.Page().Control(1049))->text(), "1");
    dialog.accept();
  }
  EXPECT_FALSE(format.m_border.IsPlain()) << "the chosen ornament was loaded";

  dialogs::BorderDesignDialog designer;
  designer.ChooseTool(dialogs::BorderDesignDialog::kRectTool);
  // With the rectangle tool two clicks on opposite corners make a finished outline; no closing
  // step is needed.
  designer.Click(QPoint(100, 100));
  designer.Click(QPoint(8000, 4000));
  ASSERT_TRUE(dialogs::BorderDesignDialog::IsComplete(designer.Glyph()));
  // The name is given without an ending, so the file on disk shows whether the dialog added its
  // default suffix.
  pick(borders / "mine");
  static_cast<QPushButton*>(designer.Control(1))->click();
  EXPECT_EQ(seen.title, QString::fromUtf8("请输入花边文件名:"));
  EXPECT_EQ(seen.folder, QString::fromStdString(borders.string()));
  EXPECT_FALSE(seen.open);
  EXPECT_EQ(seen.suffix.toLower(), QStringLiteral("bd"));
  textcore::CBorder back;
  // The suffix is used exactly as the dialog reported it. The check above ignores its case, but a
  // file system may not, so a fixed "bd" here could miss the file.
  EXPECT_EQ(dialogs::LoadBorderFile(borders / ("mine." + seen.suffix.toStdString()), back),
            dialogs::BorderFileResult::kLoaded);
  EXPECT_EQ(back.IsEqual(designer.Border()), 1);
  folders.programFolder = savedProgram;
  std::filesystem::current_path(cwd);
}

TEST(GradientText, ColoursAndPresets) {
  dialogs::ParsedGradient g = dialogs::ParseGradientText("2,(1,2,3),(4,5,6),(7,8,9)");
  EXPECT_EQ(g.kind, 2);
  EXPECT_EQ(g.count, 3);
  EXPECT_EQ(g.colours[2], platform::RGB(7, 8, 9));
  // One colour cannot make a gradient, and the parser reports this as a count of 0 rather than 1.
  // A caller has to test the count before it uses the colours.
  EXPECT_EQ(dialogs::ParseGradientText("2,(1,2,3)").count, 0) << "fewer than two colours do not count";
  // A lone number is not a kind but the index of a preset. Index 0 therefore yields kind 1 with
  // three colours, while the leading 2 of the text above was the kind itself.
  g = dialogs::ParseGradientText("0");
  EXPECT_EQ(g.kind, 1) << "preset 0: BCC(1,(168,168,0),(255,255,0),(116,116,0))";
  EXPECT_EQ(g.count, 3);
  EXPECT_EQ(g.colours[0], platform::RGB(168, 168, 0));
}

class ShapeLibraryTest : public pagetest::PageWindowFixture {};

TEST_F(ShapeLibraryTest, TheTreeArmsThePageWindow) {
  SmallPages();
  NumberedLines(3);
  pageview::CMainView& window = Open(400, 300);
  // LastChoice is static and keeps the value an earlier test left. Setting it to 0 makes the first
  // opening arm a known shape.
  dialogs::ShapeLibraryDialog::LastChoice = 0;
  window.show();
  // Opened while another window is active (the menu its command came from).
  QWidget menu;
  menu.show();
  menu.activateWindow();
  QApplication::processEvents();
  dialogs::ShapeLibraryDialog::Open(window);
  menu.close();
  dialogs::ShapeLibraryDialog* library = dialogs::ShapeLibraryDialog::Current();
  ASSERT_NE(library, nullptr);
  EXPECT_EQ(library->windowTitle(), QString::fromUtf8("图形对象插入"));
  QTreeWidgetItem* root = library->Tree()->topLevelItem(0);
  ASSERT_EQ(root->childCount(), 6);
  EXPECT_EQ(root->child(0)->childCount(), 6) << "lines and arrows";
  const char* categories[] = {"基本图形", "标注", "箭头总汇", "流程图", "星"};
  int shapes = 0;
  // Category 0, the lines and arrows, was checked above, so the five names belong to children 1 to
  // 5. Their shapes are summed over the categories to reach 78.
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(root->child(i + 1)->text(0), QString::fromUtf8(categories[i]));
    shapes += root->child(i + 1)->childCount();
  }
  EXPECT_EQ(shapes, 78);
  // It stays above the window that opened it, and shows every name whole.
  ASSERT_NE(library->windowHandle(), nullptr);
  ASSERT_NE(window.windowHandle(), nullptr);
  EXPECT_EQ(library->windowHandle()->transientParent(), window.windowHandle()) << "it can go behind the window";
  QApplication::processEvents();
  QTreeWidget* tree = library->Tree();
  // sizeHintForColumn is public in QAbstractItemView but protected in QTreeView, hence the pointer
  // to the base. The two checks bound the column from both sides: at least the widest name, at
  // most the viewport.
  const QAbstractItemView* names = tree;  // the widest name, indentation and icon included
  EXPECT_GE(tree->columnWidth(0), names->sizeHintForColumn(0)) << "a name is cut";
  EXPECT_LE(tree->columnWidth(0), tree->viewport()->width()) << "the names need a horizontal scroll";

  // The first opening arms the window with the shape chosen last.
  auto* armed = dynamic_cast<pageview::CRichGraph*>(doc->m_pendingObject.get());
  ASSERT_NE(armed, nullptr);
  EXPECT_EQ(armed->m_shapeIndex, 0);

  // 圆柱形, then 双向箭头.
  for (QTreeWidgetItemIterator it(library->Tree()); *it; ++it)
    if ((*it)->text(0) == QString::fromUtf8("圆柱形")) library->Tree()->setCurrentItem(*it);
  // Fetched from the document again, because each choice puts a new object in m_pendingObject and
  // the old pointer must not be used any more. The cast checks the type too: this entry makes a
  // CRichGraph, the double arrow a CRichLine.
  armed = dynamic_cast<pageview::CRichGraph*>(doc->m_pendingObject.get());
  ASSERT_NE(armed, nullptr);
  EXPECT_EQ(armed->m_shapeIndex, 14);
  for (QTreeWidgetItemIterator it(library->Tree()); *it; ++it)
    if ((*it)->text(0) == QString::fromUtf8("双向箭头")) library->Tree()->setCurrentItem(*it);
  auto* line = dynamic_cast<pageview::CRichLine*>(doc->m_pendingObject.get());
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->m_lineKind, 3);
  EXPECT_EQ(line->m_startKind, pageview::kArrowTriangle);
  EXPECT_EQ(line->m_endKind, pageview::kArrowTriangle);
  // The choice is remembered in the static, from where the next opening would arm the window.
  EXPECT_EQ(dialogs::ShapeLibraryDialog::LastChoice, dialogs::ShapeLibraryDialog::kDoubleArrow);

  // Opening it again while it is open changes nothing; Esc drops the
  // waiting object.
  dialogs::ShapeLibraryDialog::Open(window);
  EXPECT_EQ(dialogs::ShapeLibraryDialog::Current(), library);
  QTest::keyClick(library, Qt::Key_Escape);
  EXPECT_EQ(doc->m_pendingObject, nullptr);
  // A deferred deletion waits for an event loop to come round, and the test runs none. Sending
  // those events by hand lets the closed library go, after which Current() is null.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(dialogs::ShapeLibraryDialog::Current(), nullptr);
}

TEST_F(ShapeLibraryTest, ClosesWithTheWindowThatOpenedIt) {
  SmallPages();
  NumberedLines(3);
  dialogs::ShapeLibraryDialog::Open(Open(400, 300));
  ASSERT_NE(dialogs::ShapeLibraryDialog::Current(), nullptr);
  // Destroys the page window while the library is still open. The library has to follow it, or it
  // would arm a window that is gone.
  view.reset();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(dialogs::ShapeLibraryDialog::Current(), nullptr) << "the library outlives its document";
}

TEST(ShapeLibrary, PolylineEntries) {
  auto closed = dialogs::ShapeLibraryDialog::MakeObject(dialogs::ShapeLibraryDialog::kClosedPolyline);
  auto* c = dynamic_cast<pageview::CLineGraph*>(closed.get());
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->m_closed, 1);
  auto open = dialogs::ShapeLibraryDialog::MakeObject(dialogs::ShapeLibraryDialog::kOpenPolyline);
  auto* o = dynamic_cast<pageview::CLineGraph*>(open.get());
  ASSERT_NE(o, nullptr);
  // Both entries make the same class and differ in m_closed. The open one is also given a
  // transparent fill, as it encloses no area.
  EXPECT_EQ(o->m_closed, 0);
  EXPECT_EQ(o->m_fillKind, pageview::kFillTransparent);
  // An index that names no shape yields null, so a caller has to check the result before using it.
  EXPECT_EQ(dialogs::ShapeLibraryDialog::MakeObject(-1), nullptr);
}

}  // namespace

// ---------------------------------------------------------------------------
// The object font, object properties and border designer dialogs.

namespace {

using dialogtest::StoredForm;

// Puts a scripted prompter in place, so a dialog's messages are recorded instead of waiting for a
// click. The fixture is built anew for each test, so asked() starts out empty.
class ObjectDialogsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    efadtest::EnsureQtApp();
    old_ = platform::SetPrompter(&prompter_);
  }
  void TearDown() override { platform::SetPrompter(old_); }
  platform::ScriptedPrompter prompter_;
  platform::Prompter* old_ = nullptr;
};

TEST_F(ObjectDialogsTest, FontDialogWritesOnlyOnOk) {
  pageview::LogFont font;
  font.lfHeight = -12;
  font.lfWeight = 600;
  platform::ColorRef colour = platform::RGB(1, 2, 3);
  {
    dialogs::ObjectFontDialog dialog(font, colour);
    EXPECT_FALSE(static_cast<QCheckBox*>(dialog.Control(1107))->isChecked()) << "600 is not bold";
    // The size box shows the height without its sign: -12 appears as 12, and on OK the size is
    // written back as a negative height.
    EXPECT_EQ(dialog.Sizes()->currentText(), "12");
    EXPECT_EQ(dialog.Faces()->currentText(), QString::fromUtf8("宋体"));
    dialog.Sizes()->setEditText("0");
    dialog.UpdatePreview(false);
    EXPECT_EQ(dialog.PreviewFont().pointSize(), 9) << "no size shows 9 points";
    dialog.accept();
    // The preview falls back to 9 points for a size of 0, but OK does not: it gives the message
    // and leaves the dialog open, so the fallback never reaches the font.
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    ASSERT_EQ(prompter_.asked().size(), 1u);
    EXPECT_EQ(prompter_.asked()[0].text, platform::G("字号必须大于零！"));
    dialog.reject();
  }
  EXPECT_EQ(font.lfHeight, -12) << "cancel changes nothing";
  EXPECT_EQ(font.lfWeight, 600);
  {
    dialogs::ObjectFontDialog dialog(font, colour);
    dialog.Sizes()->setEditText(QString::fromUtf8("１４"));
    static_cast<QCheckBox*>(dialog.Control(1342))->setChecked(true);
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
  }
  EXPECT_EQ(font.lfHeight, -14) << "full-width digits are read";
  // Weight 600 showed the bold box unchecked, and OK writes what the box says: 0 in place of 600.
  // Only cancelling keeps a weight between the two states of the box.
  EXPECT_EQ(font.lfWeight, 0);
  EXPECT_EQ(font.lfUnderline, 1);
  EXPECT_EQ(colour, platform::RGB(1, 2, 3));
}

TEST_F(ObjectDialogsTest, PropertiesOfOneObject) {
  pageview::CRectCom object;
  object.m_rect = {100, 200, 600, 500};
  object.m_flags |= pageview::kObjectRotatable;
  // The comparison uses the object's stored bytes rather than single fields, so a change to a
  // field that nobody thought of shows up too.
  const std::vector<std::uint8_t> before = StoredForm(object);
  {
    dialogs::ObjectPropertiesDialog dialog(object, false, false);
    EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8("矩形对象属性设置对话框"));
    dialog.Edit(1261)->SetTenths(25);
    dialog.Edit(1042)->SetTenths(700);
    dialog.reject();
  }
  EXPECT_EQ(StoredForm(object), before) << "cancel changes nothing";

  dialogs::ObjectPropertiesDialog dialog(object, false, false);
  dialog.Edit(1261)->SetTenths(25);
  dialog.Edit(1042)->SetTenths(700);
  // The edits count in tenths: 3600 is 360.0 degrees, the first value outside the range, and is
  // refused. The 900 set afterwards is 90.0 degrees.
  dialog.Edit(1046)->SetTenths(3600);
  dialog.accept();
  EXPECT_NE(dialog.result(), QDialog::Accepted);
  ASSERT_EQ(prompter_.asked().size(), 1u);
  EXPECT_EQ(prompter_.asked()[0].text, platform::G("旋转角度必须大于等于0且小于360度!"));
  dialog.Edit(1046)->SetTenths(900);
  dialog.accept();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  // One bit for each group that was changed: line, size and rotation, together 0x49. Groups that
  // were not touched stay out of the mask.
  EXPECT_EQ(dialog.m_changeMask, 0x1u | 0x8 | 0x40);

  pageview::CRectCom expected;
  expected.m_flags |= pageview::kObjectRotatable;
  // The width of 70.0 typed as 700 tenths moves only the right edge: 100 + 700 = 800. The left
  // edge and the height stay. The flag is set here as well, so that the stored forms can match.
  expected.m_rect = {100, 200, 800, 500};
  expected.m_lineWidth = 25;
  expected.m_rotation = 900;
  EXPECT_EQ(StoredForm(object), StoredForm(expected));
}

// Each colour button opens the colour popup under it with its colour
// marked; the colour chosen there is the object's after OK, in the group of
// the change mask that it belongs to.
TEST_F(ObjectDialogsTest, PropertiesColoursThroughThePopup) {
  struct Case {
    int button;
    int row;  // of the named colours
    std::uint32_t mask;
    // A pointer to a member lets one loop set and check a different colour field in each case.
    platform::ColorRef pageview::CRectCom::*colour;
  };
  const Case cases[] = {{1263, 12, 0x1, &pageview::CRectCom::m_lineColor},
                        {1280, 9, 0x2, &pageview::CRectCom::m_shadowColor},
                        {1260, 10, 0x4, &pageview::CRectCom::m_fillColor}};
  const auto& table = dialogs::NamedColorTable();
  for (const Case& c : cases) {
    // A new object for each case, so the change mask and the colours of one case cannot leak into
    // the next.
    pageview::CRectCom object;
    object.m_rect = {100, 200, 600, 500};
    object.m_shadowDir = 4;
    object.m_fillKind = pageview::kFillColour;
    object.*c.colour = table[1].color;  // 藏青
    dialogs::ObjectPropertiesDialog dialog(object, false, false);
    dialog.show();
    auto* button = static_cast<QPushButton*>(dialog.Control(c.button));
    ASSERT_NE(button, nullptr);
    dialogs::ColorPalettePopup& popup = dialog.ColorPopup();
    button->click();
    ASSERT_TRUE(popup.IsOpen()) << c.button;
    EXPECT_EQ(popup.Tag(), c.button);
    // The buttons of the named colours are numbered from 1108 by their row in the table. The
    // object was given the colour of row 1, so button 1109 has to be the marked one; row 12 is
    // chosen through button 1120.
    EXPECT_EQ(popup.ButtonById(1109)->GetCheck(), 1) << c.button;
    // Under the button, moved left as far as the screen asks.
    const QPoint corner = button->mapToGlobal(QPoint(0, button->height()));
    // The vertical place is exact, while the horizontal one may only lie further left, since a
    // popup near the right edge is pushed back onto the screen.
    EXPECT_EQ(popup.y(), corner.y());
    EXPECT_LE(popup.x(), corner.x());
    EXPECT_TRUE(popup.screen()->geometry().contains(popup.frameGeometry())) << c.button;
    popup.ButtonById(1108 + c.row)->click();
    EXPECT_FALSE(popup.IsOpen());
    // Reads the middle of the painted button to see that the new colour shows at once, before OK
    // has written it to the object.
    const QImage face = button->grab().toImage();
    EXPECT_EQ(face.pixelColor(face.width() / 2, face.height() / 2),
              QColor(platform::GetRValue(table[static_cast<std::size_t>(c.row)].color),
                     platform::GetGValue(table[static_cast<std::size_t>(c.row)].color),
                     platform::GetBValue(table[static_cast<std::size_t>(c.row)].color)))
        << c.button;
    dialog.accept();
    ASSERT_EQ(dialog.result(), QDialog::Accepted) << c.button;
    EXPECT_EQ(dialog.m_changeMask, c.mask) << c.button;
    EXPECT_EQ(object.*c.colour, table[static_cast<std::size_t>(c.row)].color) << c.button;
  }
}

TEST_F(ObjectDialogsTest, PropertiesOfSeveralObjects) {
  pageview::CRectCom tmpl;
  dialogs::ObjectPropertiesDialog dialog(tmpl, true, false);
  EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8("多对象属性设置对话框"));
  EXPECT_EQ(dialogs::LastPropertiesPage, 1);
  // With several objects an empty edit means "leave this as it is in each". The edits therefore
  // start empty instead of showing the template's values, and accepting them untouched gives a
  // mask of 0.
  EXPECT_TRUE(dialog.Edit(1038)->text().isEmpty());
  EXPECT_FALSE(dialog.Control(1298)->isEnabled());
  EXPECT_FALSE(dialog.Control(1155)->isEnabled());
  dialog.accept();
  EXPECT_EQ(dialog.m_changeMask, 0u) << "all edits empty: nothing changes";
}

TEST_F(ObjectDialogsTest, BorderDesignerDrawsAndSavesGlyphs) {
  dialogs::BorderDesignDialog designer;
  // A closed triangle in the corner area.
  designer.Click(QPoint(0, 0));
  // State 1 means an outline has been begun and is waiting for its next point. The coordinates are
  // on the designer's own grid from 0 to 8191, not pixels.
  EXPECT_EQ(designer.State(), 1);
  designer.Move(QPoint(8191, 0));
  designer.Click(QPoint(8191, 0));
  designer.Click(QPoint(0, 8191));
  // Three corners are set, but the side back to the first one is missing. DrawToStart adds it and
  // completes the glyph.
  EXPECT_FALSE(dialogs::BorderDesignDialog::IsComplete(designer.Glyph()));
  EXPECT_FALSE(designer.Control(1121)->isEnabled()) << "no shapes while an outline is open";
  designer.DrawToStart();
  ASSERT_TRUE(dialogs::BorderDesignDialog::IsComplete(designer.Glyph()));
  EXPECT_EQ(designer.Glyph().back().code, 25);
  designer.Back();
  EXPECT_EQ(designer.State(), 1) << "back reopens the outline";
  designer.DrawToStart();

  // Four clicks make a curve, and the fourth starts a line from its end.
  designer.ChooseMode(true);
  designer.ChooseTool(dialogs::BorderDesignDialog::kCurveTool);
  // The first two clicks give the ends of the curve, the last two its control points, in reverse
  // order: the fourth click becomes points[0] and the third points[1].
  for (QPoint p : {QPoint(0, 0), QPoint(8191, 0), QPoint(4000, 3000), QPoint(2000, 1000)}) designer.Click(p);
  EXPECT_EQ(designer.CurrentTool(), dialogs::BorderDesignDialog::kLineTool);
  EXPECT_EQ(designer.State(), 1);
  ASSERT_GE(designer.Glyph().size(), 3u);
  EXPECT_EQ(designer.Glyph()[1].code, 5);
  EXPECT_EQ(designer.Glyph()[1].points[0], QPoint(2000, 1000));
  EXPECT_EQ(designer.Glyph()[1].points[1], QPoint(4000, 3000));
  // The line begun by the fourth click is still open, so OK refuses with a message instead of
  // saving. A chooser is not needed until the accept further down.
  designer.accept();
  ASSERT_FALSE(prompter_.asked().empty());
  EXPECT_EQ(prompter_.asked().back().text, platform::G("花边轮廓尚未设计完毕!"));
  designer.Back();
  designer.Back();
  designer.ChooseTool(dialogs::BorderDesignDialog::kRectTool);

  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("efad_design_" + std::to_string(::getpid()) + ".bd");
  const dialogs::BorderFileChooser saved = dialogs::TheBorderSaveChooser();
  dialogs::TheBorderSaveChooser() = [&](QWidget*) { return std::optional<std::string>(file.string()); };
  // Clears away what is left of the curve, so that the saved border holds just the rectangle drawn
  // next.
  designer.ClearGlyph();
  designer.Click(QPoint(100, 100));
  designer.Click(QPoint(8000, 4000));
  ASSERT_TRUE(dialogs::BorderDesignDialog::IsComplete(designer.Glyph()));
  designer.accept();
  dialogs::TheBorderSaveChooser() = saved;
  textcore::CBorder back;
  ASSERT_EQ(dialogs::LoadBorderFile(file, back), dialogs::BorderFileResult::kLoaded);
  // The file is read back and compared with the border in the designer, which covers both writing
  // and loading.
  EXPECT_EQ(back.IsEqual(designer.Border()), 1);
  std::filesystem::remove(file);
}

// The designer's keys: an arrow moves the mouse pointer one pixel within
// the window under it, whichever control has the focus; releasing Page
// Down clicks there; without a window of the program under the pointer the
// keys go to the controls as usual.
TEST_F(ObjectDialogsTest, BorderDesignerNudgesThePointerWithKeys) {
  dialogs::BorderDesignDialog designer;
  designer.show();
  // widgetAt and the pointer moves below depend on the window really being on the screen, which
  // show() alone does not promise.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&designer));
  QWidget* corner = designer.Area(0);
  auto* position = static_cast<QLabel*>(designer.Control(1392));
  // Converts pixels of the corner area to the designer's grid. In an area 100 pixels wide, pixel
  // 10 would become 8191 * 10 / 100, about 819.
  auto grid = [&](QPoint p) {
    return QPoint(platform::MulDiv(8191, p.x(), corner->width()), platform::MulDiv(8191, p.y(), corner->height()));
  };
  QCursor::setPos(corner->mapToGlobal(QPoint(10, 20)));
  QApplication::processEvents();
  // Checks that the platform lets the test place the pointer; without that the steps below would
  // say nothing about the keys.
  ASSERT_EQ(QApplication::widgetAt(QCursor::pos()), corner);
  struct Step {
    QWidget* to;  // the window that gets the key
    Qt::Key key;
    QPoint at;  // in the corner area, after the key
  };
  QWidget* lineTool = designer.Control(1380);
  lineTool->setFocus();
  // The four steps go round a square and end at the starting pixel (10, 20), where Page Down
  // clicks next. Three of the keys go to the focused radio button, which would otherwise take the
  // arrows to change the tool.
  const Step steps[] = {{&designer, Qt::Key_Right, {11, 20}},
                        {lineTool, Qt::Key_Down, {11, 21}},
                        {lineTool, Qt::Key_Left, {10, 21}},
                        {lineTool, Qt::Key_Up, {10, 20}}};
  for (const Step& s : steps) {
    QTest::keyClick(s.to, s.key);
    EXPECT_EQ(QCursor::pos(), corner->mapToGlobal(s.at)) << s.key;
    EXPECT_EQ(position->text(), QStringLiteral("X:%1; Y:%2").arg(s.at.x()).arg(s.at.y())) << s.key;
  }
  EXPECT_EQ(designer.CurrentTool(), dialogs::BorderDesignDialog::kLineTool) << "the tool radios kept their keys";
  EXPECT_TRUE(designer.Glyph().empty());
  // Page Down clicks: a line starts there and its end follows the keys.
  QTest::keyClick(&designer, Qt::Key_PageDown);
  // One click makes two elements: the starting point, and a line whose end follows the pointer
  // until the next click. That is why element 1 moves with the three keys, from x 10 to x 13.
  ASSERT_EQ(designer.Glyph().size(), 2u);
  EXPECT_EQ(designer.Glyph()[0].points[0], grid(QPoint(10, 20)));
  EXPECT_EQ(designer.State(), 1);
  for (int i = 0; i < 3; ++i) QTest::keyClick(&designer, Qt::Key_Right);
  EXPECT_EQ(designer.Glyph()[1].points[0], grid(QPoint(13, 20)));
  // Never beyond the window under the pointer.
  const QPoint last(corner->width() - 1, corner->height() - 1);
  // The last pixel of the area is at width - 1 and height - 1, so one more step right or down
  // would leave it. The pointer has to stay.
  QCursor::setPos(corner->mapToGlobal(last));
  QApplication::processEvents();
  QTest::keyClick(&designer, Qt::Key_Right);
  QTest::keyClick(&designer, Qt::Key_Down);
  EXPECT_EQ(QCursor::pos(), corner->mapToGlobal(last));
  // Without a window under the pointer nothing moves and nothing clicks.
  const QPoint outside = designer.frameGeometry().bottomRight() + QPoint(40, 40);
  QCursor::setPos(outside);
  QApplication::processEvents();
  // If a widget of the program happens to lie at that point, the keys would rightly act on it, so
  // the check is made only where there is none.
  if (QApplication::widgetAt(outside) == nullptr) {
    const std::size_t elements = designer.Glyph().size();
    QTest::keyClick(&designer, Qt::Key_Left);
    QTest::keyClick(&designer, Qt::Key_PageDown);
    EXPECT_EQ(QCursor::pos(), outside);
    EXPECT_EQ(designer.Glyph().size(), elements);
  }
}

class AnimatedWindowTest : public pagetest::PageWindowFixture {};

TEST_F(AnimatedWindowTest, BoxesStepOnTheTimerAndPrintTheirFirstImage) {
  SmallPages();
  NumberedLines(3);
  auto box = std::make_unique<pageview::CPictureBox>();
  std::ifstream in(std::filesystem::path(EFAD_TEST_DATA).parent_path() / "pageobjects" / "data" / "three_frames.gif",
                   std::ios::binary);
  const std::vector<std::uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
  ASSERT_EQ(box->m_picture.LoadFromMemory(bytes), 1);
  box->LoadAnimation();
  box->m_placement = pageview::kPlaceStretch;
  box->m_page = 0;
  box->m_rect = {200, 200, 600, 500};
  // AddPageObject takes over the box, so a plain pointer is kept for the calls that follow. The
  // document owns the box from there on.
  pageview::CPictureBox* shown = box.get();
  doc->AddPageObject(std::move(box));
  pageview::CMainView& window = Open(500, 700);
  platform::Rect area{};
  ASSERT_TRUE(window.GetObjectAreaOnPage(0, *shown, area));
  const QPoint middle((area.left + area.right) / 2, (area.top + area.bottom) / 2);
  // Paints first and then reads the middle of the box from the window's image. The mask drops the
  // alpha byte and leaves the colour as 0xRRGGBB.
  auto pixel = [&] {
    window.RenderNow();
    return window.BackingImage().pixel(middle) & 0xFFFFFF;
  };
  EXPECT_EQ(pixel(), 0xFF0000u) << "the first image";
  // The first step only starts the clock: it counts as a change, but the box still shows its first
  // image. From 1000 on, 1050 is too early for a delay of 100 ms and 1101 is past it.
  EXPECT_EQ(pageview::StepAnimatedPictures(window, 1000), 1);
  EXPECT_EQ(pixel(), 0xFF0000u);
  EXPECT_EQ(pageview::StepAnimatedPictures(window, 1050), 0) << "its delay of 100 ms has not passed";
  EXPECT_EQ(pageview::StepAnimatedPictures(window, 1101), 1);
  EXPECT_EQ(pixel(), 0x00FF00u) << "the second frame after the next tick";
}

}  // namespace

namespace {

std::vector<std::uint8_t> PlayerFixture(const char* name) {
  std::ifstream in(std::filesystem::path(EFAD_TEST_DATA).parent_path() / "pageobjects" / "data" / name,
                   std::ios::binary);
  // A file that cannot be opened gives an empty vector and no error here, so the callers check the
  // size or the result of loading.
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

// Two boxes in the page window: one showing a 66-byte GIF with an
// 8000 x 8000 screen, one showing a 43-byte GIF whose 8192 x 8192 image
// keeps its area (disposal 3) every 10 ms. Each shows its first image and
// then its frames on a canvas of the player's bound, no larger than the box
// shows it, together within the animations' budget. A box whose memory is
// refused stops and shows its picture; the other goes on.
TEST_F(AnimatedWindowTest, LargeScreensStayWithinTheBudget) {
  SmallPages();
  NumberedLines(3);
  const std::vector<std::uint8_t> wide = PlayerFixture("screen_8000.gif");
  const std::vector<std::uint8_t> busy = PlayerFixture("screen_8192.gif");
  ASSERT_EQ(wide.size(), 66u);
  ASSERT_EQ(busy.size(), 43u);
  std::vector<pageview::CPictureBox*> boxes;
  for (int i = 0; i < 2; ++i) {
    auto box = std::make_unique<pageview::CPictureBox>();
    ASSERT_EQ(box->m_picture.LoadFromMemory(i == 0 ? wide : busy), 1);
    box->LoadAnimation();
    EXPECT_EQ(box->m_animated, 1);
    box->m_placement = pageview::kPlaceStretch;
    box->m_page = 0;
    // Puts the boxes side by side, from 110 to 360 and from 410 to 660, so that neither covers the
    // middle of the other.
    box->m_rect = {110 + i * 300, 110, 360 + i * 300, 360};
    boxes.push_back(box.get());
    doc->AddPageObject(std::move(box));
  }
  pageview::CMainView& window = Open(500, 700);
  // Does not paint by itself, so RenderNow has to be called before it whenever the boxes have
  // changed.
  const auto middle = [&](pageview::CPictureBox& box) {
    platform::Rect area{};
    EXPECT_TRUE(window.GetObjectAreaOnPage(0, box, area));
    return window.BackingImage().pixel((area.left + area.right) / 2, (area.top + area.bottom) / 2) & 0xFFFFFF;
  };
  // The first images as the picture loader draws them: neither the page's
  // white nor the canvas's red (the loader leaves undecoded pixels black).
  window.RenderNow();
  std::vector<std::uint32_t> firsts;
  for (pageview::CPictureBox* box : boxes) {
    firsts.push_back(middle(*box));
    EXPECT_NE(firsts.back(), 0xFFFFFFu) << "the first image shows";
  }

  const auto held = [&] { return boxes[0]->m_animation.FrameBytes() + boxes[1]->m_animation.FrameBytes(); };
  std::size_t firstHolds = 0;  // what the first box holds after one step
  for (std::uint64_t tick : {1000u, 1101u}) {
    SCOPED_TRACE(tick);
    // Both boxes step at both ticks. The ticks lie 101 ms apart, more than the 10 ms of the second
    // GIF.
    EXPECT_EQ(pageview::StepAnimatedPictures(window, tick), 2);
    for (pageview::CPictureBox* box : boxes) {
      ASSERT_TRUE(box->m_animation.HasCanvas());
      platform::Rect area{};
      ASSERT_TRUE(window.GetObjectAreaOnPage(0, *box, area));
      EXPECT_LE(box->m_animation.Canvas().width, area.Width());
      EXPECT_LE(box->m_animation.Canvas().height, area.Height());
      EXPECT_LE(box->m_animation.FrameBytes(), pageview::AnimatedGif::kMaxFrameBytes);
    }
    EXPECT_LE(held(), pageview::kAnimationBudgetBytes);
    // Taken at the first tick only; it serves below as a budget with room for this box and no
    // other.
    if (firstHolds == 0) firstHolds = boxes[0]->m_animation.FrameBytes();
  }
  EXPECT_EQ(boxes[0]->m_animation.Canvas().At(0, 0) & 0xFFFFFF, 0x00FF00u) << "the second frame";
  window.RenderNow();
  // Red is a colour the picture loader did not produce for these files, so it shows that the
  // window now paints the player's canvas and no longer the first image.
  for (pageview::CPictureBox* box : boxes) EXPECT_EQ(middle(*box), 0xFF0000u);

  // Started again with room for one: the second box's memory is refused.
  for (pageview::CPictureBox* box : boxes) box->LoadAnimation();
  window.RenderNow();
  const std::size_t budget = firstHolds;
  // The return value counts the refused box as well, because it changes from its animation back to
  // its picture. The next call returns 1, as a stopped box is not stepped again.
  EXPECT_EQ(pageview::StepAnimatedPictures(window, 5000, budget), 2);
  EXPECT_FALSE(boxes[0]->m_animation.IsStopped());
  EXPECT_TRUE(boxes[1]->m_animation.IsStopped());
  EXPECT_FALSE(boxes[1]->m_animation.HasCanvas());
  EXPECT_LE(held(), budget);
  window.RenderNow();
  EXPECT_EQ(middle(*boxes[1]), firsts[1]) << "the stopped box shows its picture";
  EXPECT_EQ(pageview::StepAnimatedPictures(window, 6000, budget), 1) << "the other goes on";
}

// Twelve boxes of the 66-byte GIF with an 8000 x 8000 screen and one of the
// 43-byte 8192 x 8192 GIF: each picture is decoded once, at the player's
// bounded resolution, when the document's boxes load (the twelve share
// it); painting and stepping decode nothing more, and the decoded
// pictures stay within the cache's bound. Every box shows its first image.
TEST_F(AnimatedWindowTest, LargeScreenBoxesDecodeOnceAndShowTheirFirstImages) {
  SmallPages();
  NumberedLines(3);
  const std::vector<std::uint8_t> wide = PlayerFixture("screen_8000.gif");
  const std::vector<std::uint8_t> busy = PlayerFixture("screen_8192.gif");
  // The counter runs for the whole process, so only differences from this value mean anything.
  const std::uint64_t before = pageview::PictureDecodeCount();
  std::vector<pageview::CPictureBox*> boxes;
  for (int i = 0; i < 13; ++i) {
    auto box = std::make_unique<pageview::CPictureBox>();
    ASSERT_EQ(box->m_picture.LoadFromMemory(i < 12 ? wide : busy), 1);
    box->LoadAnimation();
    EXPECT_EQ(box->m_animated, 1);
    box->m_placement = pageview::kPlaceStretch;
    box->m_page = 0;
    // Lays the boxes out four to a row, 200 apart and 180 wide. Box 5 is in column 1 and row 1 and
    // spans 310 to 490 both ways; box 12 stands alone in the fourth row.
    box->m_rect = {110 + (i % 4) * 200, 110 + (i / 4) * 200, 290 + (i % 4) * 200, 290 + (i / 4) * 200};
    boxes.push_back(box.get());
    doc->AddPageObject(std::move(box));
  }
  // Thirteen boxes hold only two different pictures. The check is an upper limit, as a picture
  // still in the cache from before needs no decoding.
  EXPECT_LE(pageview::PictureDecodeCount() - before, 2u);
  pageview::CMainView& window = Open(700, 900);
  // Read after the window is open but before the first painting, so a decode caused by painting or
  // stepping would show in the comparison at the end.
  const std::uint64_t loaded = pageview::PictureDecodeCount();
  window.RenderNow();
  for (pageview::CPictureBox* box : boxes) {
    platform::Rect area{};
    ASSERT_TRUE(window.GetObjectAreaOnPage(0, *box, area));
    const QPoint middle((area.left + area.right) / 2, (area.top + area.bottom) / 2);
    EXPECT_NE(window.BackingImage().pixel(middle) & 0xFFFFFF, 0xFFFFFFu) << "the first image shows";
  }
  for (std::uint64_t tick : {1000u, 1101u, 1202u}) {
    pageview::StepAnimatedPictures(window, tick);
    window.RenderNow();
  }
  EXPECT_EQ(pageview::PictureDecodeCount(), loaded) << "painting decodes nothing";
  EXPECT_LE(pageview::DecodedPictureBytes(), pageview::kDecodedPictureBytes);
}

// The picture box's own file dialog lists the picture types the program
// reads everywhere else.
TEST_F(ObjectDialogsTest, ThePictureBoxChoosesAmongThePictureTypes) {
  QStringList types;
  // Queued before the chooser is called, since that call blocks until its dialog closes. The
  // filters are copied out while the dialog still exists, and it is then rejected, which is why
  // the choice comes back without a path.
  QTimer::singleShot(0, [&types] {
    auto* d = qobject_cast<dialogs::CMyFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(d, nullptr) << "the program's own file dialog";
    types = d->nameFilters();
    static_cast<QDialog*>(d)->reject();
  });
  const dialogs::ObjectPropertiesDialog::PictureChoice choice =
      dialogs::ObjectPropertiesDialog::ThePictureChooser()(nullptr, 5, 12);
  EXPECT_FALSE(choice.path);
  ASSERT_FALSE(types.isEmpty());
  for (const char* ending : {"*.bmp", "*.dib", "*.jpg", "*.jpeg", "*.gif", "*.png", "*.ico", "*.cur"})
    EXPECT_TRUE(types.front().contains(QString::fromLatin1(ending))) << ending << " in " << types.front().toStdString();
  dialogs::CMyFileDialog shared(true, "", "", 0, dialogs::PictureFileFilter(), false, nullptr);
  // Builds a second dialog from the shared filter text and compares the parsed lists, so the
  // picture box cannot drift away from the types offered elsewhere.
  EXPECT_EQ(types, shared.nameFilters());
}
