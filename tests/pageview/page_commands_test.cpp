// The page window's own commands: codes refused with the status message
// while their work is still to come (never dropped), go to line with its
// line and column panes, a PCX picture placed at the caret, text links set
// and removed, the code dialogs and the two fixed codes, the display and
// pick modes and the pending modes cancelled, the page status text, the
// command ids of the menus with their states, timer 80, characters outside
// GBK, the view state kept for the next open, and every visible copy of a
// repeated object repainted.
#include <QApplication>
#include <QBuffer>
#include <QEvent>
#include <QImage>
#include <QMouseEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QScrollBar>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "document/links.h"
#include "editing/typing.h"
#include "pageobjects/embedded_item.h"
#include "pageobjects/picture_box.h"
#include "pageobjects/rect_com.h"
#include "pageobjects/text_box.h"
#include "pageview_test_support.h"
#include "platform/clipboard.h"
#include "platform/cp936.h"
#include "platform/prompter.h"
#include "textcore/line_records.h"

namespace pagetest {
namespace {

using pageview::CMainView;
using pageview::CommandCode;
using platform::G;

class PageCommandsTest : public PageWindowFixture {
 protected:
  CMainView& OpenNumbered(int lines, int width = 420, int height = 700) {
    SmallPages();
    NumberedLines(lines);
    return Open(width, height);
  }
  std::string Line(int n) const { return std::string(doc->m_lines.Text(n)); }
  // The status message the last command left.
  static std::string Status() { return document::CommandStatusText(); }

  platform::ScriptedPrompter prompter_;
  platform::ScopedPrompter scopedPrompter_{prompter_};
};

TEST_F(PageCommandsTest, CodesStillToComeAreRefusedNeverDropped) {
  CMainView& v = OpenNumbered(5);
  pageview::PageWindowHost& host = pageview::ThePageWindowHost();
  host.commandWord = [](CommandCode code) { return code == C("H1") ? std::string("Symbol") : std::string(); };
  struct Case {
    CommandCode code;
    std::string word;
  };
  // Program commands the program does not run (none is installed here) and
  // codes the frame has no command for: each says so with a beep.
  const Case cases[] = {{C("JA"), "JA"}, {C("H1"), "Symbol"}, {C("D4"), "D4"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    shell.beeps.clear();
    document::CommandStatusText() = document::ReadyStatusText();
    v.ExecuteCommand(c.code);
    EXPECT_EQ(Status(), G("^1本版本尚不能执行命令 ") + c.word);
    EXPECT_EQ(shell.beeps.size(), 1u);
  }
  // A frame command that runs is not refused.
  host.executeFrameCommand = [](CMainView&, CommandCode) { return true; };
  document::CommandStatusText() = document::ReadyStatusText();
  v.ExecuteCommand(C("D4"));
  EXPECT_EQ(Status(), document::ReadyStatusText());
  // The routes the program reads.
  EXPECT_EQ(CMainView::RouteOf(C("57")), CMainView::CommandRoute::kEditingRow);
  EXPECT_EQ(CMainView::RouteOf(C("GD")), CMainView::CommandRoute::kEntryPoint);
  EXPECT_EQ(CMainView::RouteOf(C("H1")), CMainView::CommandRoute::kProgram);
  EXPECT_EQ(CMainView::RouteOf(C("LK")), CMainView::CommandRoute::kConsumed);
  EXPECT_EQ(CMainView::RouteOf(C("D4")), CMainView::CommandRoute::kFrame);
}

TEST_F(PageCommandsTest, ObjectsOfOtherProgramsAreRefusedWithTheCreationMessage) {
  CMainView& v = OpenNumbered(5);
  platform::RecordingClipboard clipboard;
  platform::ScopedClipboard scoped(clipboard);
  const std::string refusal = G("建立对象失败。请确认该对象已被注册入系统。");
  // Inserting a new object, linking, and pasting another program's data
  // all need that program.
  clipboard.data.text = "abc";
  for (CommandCode code : {C("FA"), C("E7"), C("E6")}) {
    SCOPED_TRACE(code);
    prompter_.Clear();
    v.ExecuteCommand(code);
    ASSERT_EQ(prompter_.asked().size(), 1u);
    EXPECT_EQ(prompter_.asked()[0].text, refusal);
    EXPECT_TRUE(prompter_.asked()[0].style & platform::MB_ICONSTOP);
  }
  EXPECT_TRUE(doc->m_oleItems.empty());
  // An empty clipboard has nothing to paste.
  clipboard.data = platform::ClipboardData{};
  prompter_.Clear();
  v.ExecuteCommand(C("E6"));
  EXPECT_TRUE(prompter_.asked().empty());
  EXPECT_EQ(Status(), G("剪贴板中无内容"));
  // An item in the private form needs no program: it is pasted.
  pageview::StoredOleItem item;
  item.m_storedBytes = {0xFF, 0xFF, 0, 0, 9, 0, 'C', 'R', 'e', 'c', 't', 'I', 't', 'e', 'm', 0x03, 0x55};
  item.m_storedBytes.resize(item.m_storedBytes.size() + pageview::RectItemStreamSize(0x5503) - 2);
  item.m_extentX = 200;
  item.m_extentY = 100;
  clipboard.data.rectItem = pageview::EmbeddedItemPrivateForm(item);
  const int depth = doc->undoDepth_;
  v.ExecuteCommand(C("E6"));
  EXPECT_TRUE(prompter_.asked().empty());
  ASSERT_EQ(doc->m_oleItems.size(), 1u);
  EXPECT_EQ(doc->m_oleItems[0].m_extentX, 200);
  EXPECT_EQ(doc->m_oleItems[0].m_itemNumber, 1);
  EXPECT_EQ(doc->undoDepth_, depth + 1);
  // A read-only document takes nothing.
  doc->m_readOnly = 1;
  for (CommandCode code : {C("FA"), C("E7"), C("E6")}) v.ExecuteCommand(code);
  EXPECT_TRUE(prompter_.asked().empty());
  EXPECT_EQ(doc->m_oleItems.size(), 1u);
  doc->m_readOnly = 0;
}

TEST_F(PageCommandsTest, GoToLineFindsThePrintedLineNearTheCaretsColumn) {
  CMainView& v = OpenNumbered(60);
  ASSERT_EQ(v.SetCaret(0, 3), 1);
  struct Case {
    std::optional<std::string> answer;
    int line;
  };
  const Case cases[] = {{"30", 29}, {"999", 59}, {"-4", 0}, {"abc", 0}, {std::nullopt, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer.value_or("cancelled"));
    prompter_.AnswerInput(c.answer);
    v.ExecuteCommand(C("GD"));
    EXPECT_EQ(v.m_nCaretLine, c.line);
    EXPECT_EQ(v.m_nCaretCell, 3) << "the caret keeps its place in the line";
  }
  ASSERT_FALSE(prompter_.asked().empty());
  EXPECT_EQ(prompter_.asked().back().text, G("请输入欲跳到行号(1-60):"));
  // The panes: the line from 1, the layout column from 1 (disabled).
  ASSERT_EQ(v.SetCaret(7, 4), 1);
  CMainView::CommandUI ui;
  ASSERT_TRUE(v.UpdateCommandUI(193, ui));
  EXPECT_EQ(ui.text, G("8行"));
  ASSERT_TRUE(v.UpdateCommandUI(194, ui));
  EXPECT_EQ(ui.text, G("5列"));
  EXPECT_FALSE(ui.enabled);
}

TEST_F(PageCommandsTest, PcxPictureGoesToTheCaretInOneUndoStep) {
  CMainView& v = OpenNumbered(5);
  ASSERT_EQ(v.SetCaret(2, 3), 1);
  const std::filesystem::path pcx =
      std::filesystem::path(EFAD_TEST_DATA).parent_path() / "pageobjects" / "data" / "rect48x16.pcx";
  shell.fileAnswers.push_back(platform::Utf8ToGbk(pcx.string()));
  v.ExecuteCommand(C("F9"));
  ASSERT_EQ(doc->m_objects.size(), 1u);
  auto* box = dynamic_cast<pageview::CPCXPictureBox*>(doc->m_objects[0].get());
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->m_page, 0);
  EXPECT_EQ((platform::Point{box->m_rect.left, box->m_rect.top}), v.GetCaretPagePoint());
  EXPECT_GT(box->m_rect.Width(), box->m_rect.Height()) << "48 x 16 pixels";
  EXPECT_EQ(v.GetSelectedCount(), 1);
  v.ExecuteCommand(C("66"));
  EXPECT_EQ(v.GetSelectedCount(), 0);
  EXPECT_TRUE(doc->m_objects.empty()) << "undone";

  // A file that is not a PCX picture: the message and no object; cancelled:
  // nothing at all.
  shell.fileAnswers.push_back(
      platform::Utf8ToGbk((std::filesystem::path(EFAD_TEST_DATA) / "data" / "two_pages.png").string()));
  v.ExecuteCommand(C("F9"));
  EXPECT_TRUE(doc->m_objects.empty());
  ASSERT_EQ(prompter_.asked().size(), 1u);
  EXPECT_EQ(prompter_.asked()[0].text, G("指定PCX文件已损坏或不是以前版本EFAD的输出结果."));
  v.ExecuteCommand(C("F9"));
  EXPECT_TRUE(doc->m_objects.empty());
  EXPECT_EQ(prompter_.asked().size(), 1u);
}

// Deleting pictures whose images the undo store cannot keep (one larger
// than the store, or two that fit only one at a time): the warning comes
// with the Del itself, and no undo record claims to bring them back; undo
// then neither restores nothing with a late message nor undoes an older
// step. Pictures that fit are deleted and brought back as usual.
TEST_F(PageCommandsTest, DeletingPicturesTheUndoStoreCannotKeepWarnsAtOnce) {
  CMainView& v = OpenNumbered(5);
  const auto picture = [](int side) {
    // A BMP of side x side pixels, three bytes each.
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
  };
  struct Case {
    const char* name;
    std::vector<int> sides;
    bool kept;
  };
  const Case cases[] = {{"one larger than the store", {450}, false},
                        {"two that fit one at a time", {300, 300}, false},
                        {"two that fit together", {150, 150}, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    doc->m_objects.clear();
    v.DeselectObjects(nullptr);
    // An older step the undo must not reach instead.
    ASSERT_EQ(v.SetCaret(1, 0), 1);
    v.InsertTextString("q");
    const std::string typed = Line(1);
    ASSERT_NE(typed.find('q'), std::string::npos);
    for (int side : c.sides) {
      auto box = std::make_unique<pageview::CPictureBox>();
      ASSERT_EQ(box->m_picture.LoadFromMemory(picture(side)), 1);
      box->m_page = 0;
      box->m_rect = {200, 200, 400, 400};
      pageview::CBaseCom* raw = box.get();
      doc->AddPageObject(std::move(box));
      v.SelectObject(raw, 1);
    }
    document::CommandStatusText().clear();
    v.ExecuteCommand(C("55"));
    EXPECT_TRUE(doc->m_objects.empty());
    EXPECT_EQ(Status(), c.kept ? std::string() : G("警告:此步操作的数据量太大! 无法恢复!"));
    document::CommandStatusText().clear();
    v.ExecuteCommand(C("66"));
    EXPECT_EQ(doc->m_objects.size(), c.kept ? c.sides.size() : 0u);
    EXPECT_NE(Status(), G("^6由于Undo数据过多,现行Undo对象的Undo信息已被抛弃.")) << "no late message";
    EXPECT_EQ(Line(1), typed) << "an older step was undone";
  }
}

TEST_F(PageCommandsTest, TextLinksAreSetOnABlockAndRemovedAtTheCaret) {
  CMainView& v = OpenNumbered(5);
  pageview::PageWindowHost& host = pageview::ThePageWindowHost();
  int dialogs = 0;
  host.textLinkDialog = [&dialogs](CMainView&, textcore::LinkItem& link, bool isNew) {
    ++dialogs;
    EXPECT_TRUE(isNew);
    link.m_linkNumber = 0;
    link.m_linkName = "note";
    return true;
  };
  // No block and no link at the caret.
  ASSERT_EQ(v.SetCaret(1, 1), 1);
  v.ExecuteCommand(C("IB"));
  ASSERT_EQ(prompter_.asked().size(), 1u);
  EXPECT_EQ(prompter_.asked()[0].text, G("没有临时块，或当前光标位置不存在文本链接."));
  EXPECT_EQ(dialogs, 0);
  // A temporary block over "line" of line 1.
  v.ExecuteCommand(C("07"));
  for (int i = 0; i < 4; ++i) v.ExecuteCommand(C("36"));
  ASSERT_EQ(doc->m_blockType, document::kTemporaryBlock);
  v.ExecuteCommand(C("IB"));
  EXPECT_EQ(dialogs, 1);
  const std::string linked = Line(1);
  EXPECT_NE(linked, "line 1");
  ASSERT_EQ(v.SetCaret(1, 1), 1);
  EXPECT_NE(doc->FindLinkAt(1, v.m_nCaretColumn + 1), nullptr);
  // IC takes it away again.
  v.ExecuteCommand(C("IC"));
  EXPECT_EQ(Line(1), "line 1");
  // Nothing to remove now.
  v.ExecuteCommand(C("IC"));
  EXPECT_EQ(prompter_.asked().back().text, G("当前光标位置不存在文本链接."));
  // A block over two lines is refused.
  v.ExecuteCommand(C("07"));
  v.ExecuteCommand(C("33"));
  v.ExecuteCommand(C("IB"));
  EXPECT_EQ(prompter_.asked().back().text, G("当前所定义块不在一行之内."));
}

TEST_F(PageCommandsTest, CodeDialogsAndFixedCodesInsertAtTheCaret) {
  CMainView& v = OpenNumbered(5);
  ASSERT_EQ(v.SetCaret(1, 2), 1);
  // The fixed codes of the format bar: class then parameter, stored as the
  // parameter byte and the class less 0x60.
  EXPECT_TRUE(v.OnCommand(32961));
  EXPECT_EQ(Line(1), std::string("li\x80\x37ne 1"));
  EXPECT_TRUE(v.OnCommand(32963));
  EXPECT_NE(Line(1).find("\xFE\x28"), std::string::npos);
  v.ExecuteCommand(C("66"));
  v.ExecuteCommand(C("66"));
  EXPECT_EQ(Line(1), "line 1");

  // A code dialog that chooses a code; one that is cancelled.
  pageview::PageWindowHost& host = pageview::ThePageWindowHost();
  std::vector<CommandCode> opened;
  bool choose = true;
  host.codeDialog = [&](CMainView& view, CommandCode code) {
    opened.push_back(code);
    if (!choose) return;
    document::ControlCodeChoice& choice = view.GetDocument()->m_controlCodeChoice;
    choice.m_flags = document::ControlCodeChoice::kTwoByteCode;
    choice.m_length = 2;
    choice.m_code = {static_cast<char>(0x92), static_cast<char>(0x88)};
  };
  ASSERT_EQ(v.SetCaret(2, 0), 1);
  v.ExecuteCommand(C("JC"));
  EXPECT_EQ(opened, (std::vector<CommandCode>{C("JC")}));
  EXPECT_EQ(Line(2), std::string("\x88\x32line 2"));
  choose = false;
  const int undoBefore = doc->CanUndo();
  v.OnCommand(32857);  // the format bar's Chinese font: JA
  EXPECT_EQ(opened.back(), C("JA"));
  EXPECT_EQ(Line(2), std::string("\x88\x32line 2")) << "cancelled: nothing inserted";
  EXPECT_EQ(doc->CanUndo(), undoBefore);
}

TEST_F(PageCommandsTest, DisplayAndPickModesAndPendingModesCancelled) {
  CMainView& v = OpenNumbered(5);
  ASSERT_EQ(doc->m_pageDisplayMode, 0);
  v.ExecuteCommand(C("JZ"));
  EXPECT_EQ(doc->m_pageDisplayMode, 1);
  v.ExecuteCommand(C("JZ"));
  EXPECT_EQ(doc->m_pageDisplayMode, 0);

  EXPECT_FALSE(v.CancelPendingModes()) << "nothing pending";
  v.ExecuteCommand(C("FC"));
  EXPECT_EQ(doc->m_objectPickMode, 1);
  EXPECT_EQ(v.cursor().shape(), Qt::ArrowCursor);
  v.ExecuteCommand(C("FC"));
  EXPECT_EQ(doc->m_objectPickMode, 0);

  doc->m_tableDrawMode = 3;
  doc->m_pendingObject = std::make_unique<pageview::CRectCom>();
  doc->m_alignPickMode = 2;
  EXPECT_TRUE(v.CancelPendingModes());
  EXPECT_EQ(doc->m_tableDrawMode, 0);
  EXPECT_EQ(doc->m_alignPickMode, 0);
  EXPECT_EQ(doc->m_pendingObject, nullptr);
  // Menu cancels the modes before it opens the menu bar.
  doc->m_objectPickMode = 1;
  pageview::PageWindowHost& host = pageview::ThePageWindowHost();
  int menus = 0;
  host.windowCommand = [&menus](CMainView&, CommandCode code) {
    if (code == C("C9")) ++menus;
    return true;
  };
  v.ExecuteCommand(C("C9"));
  EXPECT_EQ(doc->m_objectPickMode, 0);
  EXPECT_EQ(menus, 0);
  v.ExecuteCommand(C("C9"));
  EXPECT_EQ(menus, 1);
}

TEST_F(PageCommandsTest, StatusTextShowsTheRangeOfVisiblePages) {
  // Pages of 1400 units at 96 dpi are about 530 pixels high: a window of
  // 900 shows the first two.
  CMainView& v = OpenNumbered(100, 420, 900);
  doc->LayOutAll();
  const std::string count = std::to_string(doc->GetPageCount());
  EXPECT_EQ(v.GetPageStatusText(), "(1-2)/" + count);
  CMainView& small = Open(420, 300);
  EXPECT_EQ(small.GetPageStatusText(), "1/" + count);
}

TEST_F(PageCommandsTest, MenuIdsRunTheirCodesAndShowTheirState) {
  CMainView& v = OpenNumbered(5);
  CMainView::CommandUI ui;
  EXPECT_FALSE(v.UpdateCommandUI(40001, ui)) << "not the page window's";
  ASSERT_TRUE(v.UpdateCommandUI(32782, ui));
  EXPECT_EQ(ui.check, 1) << "paper display";
  EXPECT_TRUE(v.OnCommand(32781));
  EXPECT_EQ(doc->m_pageDisplayMode, 1);
  ASSERT_TRUE(v.UpdateCommandUI(32781, ui));
  EXPECT_EQ(ui.check, 1);
  // Enlarging the font needs a temporary block; cutting a block or
  // selected objects.
  ASSERT_TRUE(v.UpdateCommandUI(32885, ui));
  EXPECT_FALSE(ui.enabled);
  ASSERT_TRUE(v.UpdateCommandUI(57635, ui));
  EXPECT_FALSE(ui.enabled);
  v.ExecuteCommand(C("CB"));
  ASSERT_TRUE(v.UpdateCommandUI(32885, ui));
  EXPECT_TRUE(ui.enabled);
  ASSERT_TRUE(v.UpdateCommandUI(57635, ui));
  EXPECT_TRUE(ui.enabled);
  // Inserting a text box waits while another object waits.
  ASSERT_TRUE(v.UpdateCommandUI(2026, ui));
  EXPECT_TRUE(ui.enabled);
  doc->m_pendingObject = std::make_unique<pageview::CRectCom>();
  ASSERT_TRUE(v.UpdateCommandUI(2026, ui));
  EXPECT_FALSE(ui.enabled);
  ASSERT_TRUE(v.UpdateCommandUI(32819, ui));
  EXPECT_FALSE(ui.enabled);
}

TEST_F(PageCommandsTest, TimerRunsItsHandlersAndScrollsADraggedSelection) {
  CMainView& v = OpenNumbered(200, 420, 400);
  int ticks = 0;
  const int id = v.AddTimerHandler([&ticks](CMainView&) { ++ticks; });
  v.OnTimer(CMainView::kTimerId);
  v.OnTimer(CMainView::kTimerId);
  EXPECT_EQ(ticks, 2);
  v.RemoveTimerHandler(id);
  v.OnTimer(CMainView::kTimerId);
  EXPECT_EQ(ticks, 2);

  // A selection dragged below the window scrolls one line a tick and the
  // block follows.
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(100, 100), QPointF(100, 100), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(&v, &press);
  ASSERT_EQ(v.m_bMouseDown, 1);
  QMouseEvent move(QEvent::MouseMove, QPointF(100, 450), QPointF(100, 450), Qt::NoButton, Qt::LeftButton,
                   Qt::NoModifier);
  QApplication::sendEvent(&v, &move);
  int top = v.ScrollPosition(1);
  const int caretLine = v.m_nCaretLine;
  for (int tick = 0; tick < 3; ++tick) {
    v.OnTimer(CMainView::kTimerId);
    EXPECT_GT(v.ScrollPosition(1), top) << "tick " << tick;
    top = v.ScrollPosition(1);
  }
  EXPECT_GT(v.m_nCaretLine, caretLine) << "the caret follows into the new lines";
  EXPECT_EQ(doc->m_blockType, document::kTemporaryBlock);
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(100, 450), QPointF(100, 450), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(&v, &release);
  v.OnTimer(CMainView::kTimerId);
  EXPECT_EQ(v.ScrollPosition(1), top) << "released: no more scrolling";
}

// The window's timer steps an animated picture on a visible page: at once,
// then each time the frame's delay (100 ms) has passed; not while a drag
// scrolls, and not when the picture's page is scrolled out of view.
TEST_F(PageCommandsTest, TimerStepsAnimatedPicturesOnVisiblePages) {
  SmallPages();
  NumberedLines(200);
  auto box = std::make_unique<pageview::CPictureBox>();
  std::ifstream in(std::filesystem::path(EFAD_TEST_DATA).parent_path() / "pageobjects" / "data" / "three_frames.gif",
                   std::ios::binary);
  const std::vector<std::uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
  ASSERT_EQ(box->m_picture.LoadFromMemory(bytes), 1);
  box->LoadAnimation();
  box->m_placement = pageview::kPlaceStretch;
  box->m_page = 0;
  box->m_rect = {200, 200, 600, 500};
  pageview::CPictureBox* shown = box.get();
  doc->AddPageObject(std::move(box));
  CMainView& v = Open(420, 400);
  EXPECT_TRUE(v.TimerRunning()) << "every 10 ms from the window's creation";
  std::uint64_t now = 1000;
  v.SetTickSource([&now] { return now; });
  platform::Rect area{};
  ASSERT_TRUE(v.GetObjectAreaOnPage(0, *shown, area));
  const QPoint middle((area.left + area.right) / 2, (area.top + area.bottom) / 2);
  const auto pixel = [&] {
    v.RenderNow();
    return v.BackingImage().pixel(middle) & 0xFFFFFF;
  };
  EXPECT_EQ(pixel(), 0xFF0000u) << "the first image";
  v.OnTimer(CMainView::kTimerId);
  now = 1050;
  v.OnTimer(CMainView::kTimerId);
  EXPECT_EQ(pixel(), 0xFF0000u) << "the delay has not passed";
  now = 1101;
  v.OnTimer(CMainView::kTimerId);
  EXPECT_EQ(pixel(), 0x00FF00u) << "the second frame";

  // While a dragged selection scrolls, the tick scrolls only.
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(100, 100), QPointF(100, 100), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(&v, &press);
  QMouseEvent move(QEvent::MouseMove, QPointF(100, 450), QPointF(100, 450), Qt::NoButton, Qt::LeftButton,
                   Qt::NoModifier);
  QApplication::sendEvent(&v, &move);
  const int top = v.ScrollPosition(1);
  now = 1300;
  v.OnTimer(CMainView::kTimerId);
  EXPECT_GT(v.ScrollPosition(1), top);
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(100, 450), QPointF(100, 450), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(&v, &release);
  v.OnScrollBy(0, -v.ScrollPosition(1), true);
  EXPECT_EQ(pixel(), 0x00FF00u) << "not stepped while the drag scrolled";

  // Scrolled far down: the picture's page is out of view and it pauses.
  v.ScrollToPosition(199, 0);
  ASSERT_FALSE(v.GetObjectAreaOnPage(0, *shown, area));
  now = 2000;
  v.OnTimer(CMainView::kTimerId);
  v.ScrollToPosition(0, 0);
  EXPECT_EQ(pixel(), 0x00FF00u) << "paused out of view";
  now = 2200;
  v.OnTimer(CMainView::kTimerId);
  EXPECT_NE(pixel(), 0x00FF00u) << "in view again: the next frame";
}

TEST_F(PageCommandsTest, CharactersOutsideGbkAreRefusedWithABeep) {
  CMainView& v = OpenNumbered(3);
  ASSERT_EQ(v.SetCaret(0, 0), 1);
  QInputMethodEvent commit;
  commit.setCommitString(QString::fromUtf8("表\xF0\x9F\x98\x80"));  // a GBK character and one GBK lacks
  QApplication::sendEvent(&v, &commit);
  EXPECT_EQ(Line(0), "line 0") << "refused whole, nothing became '?'";
  EXPECT_EQ(shell.beeps.size(), 1u);
  EXPECT_EQ(shell.statusText, G("^2输入的字符不在GBK字符集中,无法录入!"));
  QInputMethodEvent good;
  good.setCommitString(QString::fromUtf8("表格"));
  QApplication::sendEvent(&v, &good);
  EXPECT_EQ(Line(0), G("表格") + "line 0");
  // A key whose character GBK lacks.
  QKeyEvent key(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier,
                QString::fromUtf8("\xED\x95\x9C"));  // a Hangul syllable
  QApplication::sendEvent(&v, &key);
  EXPECT_EQ(Line(0), G("表格") + "line 0");
  EXPECT_EQ(shell.beeps.size(), 2u);
}

TEST_F(PageCommandsTest, ViewStateKeepsFitModeAndCaretForTheNextOpen) {
  CMainView& v = OpenNumbered(120);
  v.m_nFitMode = 1;
  ASSERT_EQ(v.SetCaret(70, 3), 1);
  document::ViewState saved;
  v.GetViewState(saved);
  EXPECT_EQ(saved.m_pageFitMode, 1);
  EXPECT_EQ(saved.m_pageCaretLine, 70);
  EXPECT_EQ(saved.m_pageCaretColumn, 3);
  EXPECT_EQ(v.ViewKind(), document::DocumentView::kPageWindow);

  // Opened again: the fit mode at the first update, the caret at the first
  // paint, once.
  view.reset();
  doc->m_viewState = saved;
  doc->m_viewState.m_applied = 1;
  CMainView& again = Open(420, 700);
  EXPECT_EQ(again.m_nFitMode, 1);
  again.RenderNow();
  EXPECT_EQ(again.m_nCaretLine, 70);
  EXPECT_EQ(again.m_nCaretCell, 3);
  EXPECT_EQ(doc->m_viewState.m_pageCaretColumn, -1);
  ASSERT_EQ(again.SetCaret(2, 0), 1);
  again.RenderNow();
  EXPECT_EQ(again.m_nCaretLine, 2) << "only once";
}

// Records the areas painted.
struct PaintRecorder : QObject {
  QRegion painted;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) painted += static_cast<QPaintEvent*>(e)->region();
    return false;
  }
};

TEST_F(PageCommandsTest, EveryVisibleCopyOfARepeatedObjectIsRepainted) {
  CMainView& v = OpenNumbered(300, 420, 600);
  doc->LayOutAll();
  auto rect = std::make_unique<pageview::CRectCom>();
  rect->m_page = 0;
  rect->m_rect = platform::Rect{200, 200, 400, 300};
  rect->m_flags |= pageview::kObjectRepeatAll;
  pageview::CBaseCom* object = rect.get();
  doc->AddPageObject(std::move(rect));
  // Scroll so that pages 3 and 4 show (page 0 is off the screen).
  const int unit = v.ScrollUnit();
  const int pageHeight = v.GetPageExtent(0).cy;
  v.OnScrollBy(0, 3 * pageHeight / unit * unit, true);
  int first = 0, last = 0;
  v.GetVisiblePageRange(&first, &last, 1);
  ASSERT_GE(first, 2);
  v.show();
  QApplication::processEvents();
  PaintRecorder recorder;
  v.installEventFilter(&recorder);
  v.InvalidateObject(*object);
  QApplication::processEvents();
  v.removeEventFilter(&recorder);
  for (int page = first; page <= last; ++page) {
    platform::Rect area{};
    if (!v.GetObjectAreaOnPage(page, *object, area)) continue;
    SCOPED_TRACE(page);
    EXPECT_TRUE(recorder.painted.intersects(QRect(area.left, area.top, area.Width(), area.Height())));
  }
  v.hide();
}

// An object that records the capture messages it gets.
struct CaptureRecorder : pageview::CBaseCom {
  int OnObjectMessage(int code, void* param, std::intptr_t extra) override {
    messages.push_back({code, param, extra});
    return pageview::ObjResultDone;
  }
  struct Message {
    int code;
    void* view;
    std::intptr_t point;
  };
  std::vector<Message> messages;
};

TEST_F(PageCommandsTest, AnObjectHoldingTheCaptureGetsTheMouseWithItsPoint) {
  CMainView& v = OpenNumbered(5);
  CaptureRecorder object;
  v.m_pCaptureObject = &object;
  QMouseEvent drag(QEvent::MouseMove, QPointF(30, 40), QPointF(30, 40), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&v, &drag);
  ASSERT_EQ(object.messages.size(), 1u);
  EXPECT_EQ(object.messages[0].code, pageview::kObjMsgCaptureMove);
  EXPECT_EQ(object.messages[0].view, &v);
  EXPECT_EQ(object.messages[0].point, (40 << 16) | 30) << "x in the low word, y in the high word";
  QMouseEvent up(QEvent::MouseButtonRelease, QPointF(31, 41), QPointF(31, 41), Qt::LeftButton, Qt::NoButton,
                 Qt::NoModifier);
  QApplication::sendEvent(&v, &up);
  ASSERT_EQ(object.messages.size(), 2u);
  EXPECT_EQ(object.messages[1].code, pageview::kObjMsgButtonUp);
  EXPECT_EQ(object.messages[1].point, (41 << 16) | 31);
  EXPECT_EQ(v.m_pCaptureObject, nullptr) << "forgotten after the button-up";
  // A move without the button: the capture is cancelled.
  v.m_pCaptureObject = &object;
  QMouseEvent loose(QEvent::MouseMove, QPointF(5, 5), QPointF(5, 5), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(&v, &loose);
  ASSERT_EQ(object.messages.size(), 3u);
  EXPECT_EQ(object.messages[2].code, pageview::kObjMsgCaptureCancel);
  EXPECT_EQ(v.m_pCaptureObject, nullptr);
}

TEST_F(PageCommandsTest, TextLinksShowTheirTooltip) {
  CMainView& v = OpenNumbered(5);
  int column = 0;
  textcore::LinkItem link;
  link.m_linkNumber = 0;
  link.m_linkName = "note";
  ASSERT_EQ(doc->SetTextLink(1, 1, 5, &link, 1, column), 1);
  doc->ResetLayout();
  ASSERT_EQ(v.SetCaret(1, 1), 1);
  platform::Rect caret{};
  ASSERT_EQ(v.GetCaretRectInView(caret), 1);
  const QPointF over((caret.left + caret.right) / 2.0 + 2, (caret.top + caret.bottom) / 2.0);
  QMouseEvent move(QEvent::MouseMove, over, over, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(&v, &move);
  EXPECT_EQ(v.m_bTipArmed, 1);
  EXPECT_EQ(v.OnNeedTipText(platform::Point{static_cast<int>(over.x()), static_cast<int>(over.y())}), "note");
  // Away from the link: none.
  QMouseEvent away(QEvent::MouseMove, QPointF(2, 2), QPointF(2, 2), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(&v, &away);
  EXPECT_EQ(v.m_bTipArmed, 0);
  EXPECT_EQ(v.OnNeedTipText(platform::Point{2, 2}), "");
}

TEST_F(PageCommandsTest, FirstUpdatePostsTheReformAndTheStoredArrangement) {
  SmallPages();
  NumberedLines(5);
  document::TheMainWindowQueue().Clear();
  doc->m_autoTypesetAfterLoad = 1;
  doc->m_viewState.m_applied = 1;
  doc->m_viewState.m_windowLayout = 0;  // saved with the text windows alone
  efadtest::ScopedValue<std::int32_t> layout(document::theAppSettings.windowLayout, 1);
  Open(420, 700);
  std::vector<int> posted;
  for (const document::MainWindowMessage& m : document::TheMainWindowQueue().TakeAll()) posted.push_back(m.id);
  EXPECT_EQ(posted, (std::vector<int>{183, 32829}));
  EXPECT_EQ(doc->m_autoTypesetAfterLoad, 0);
}

TEST_F(PageCommandsTest, TheTextBoxBeingEditedIsOutlinedOnTheFirstPage) {
  CMainView& v = OpenNumbered(5);
  document::CEFADDoc owner;
  auto box = std::make_unique<pageview::CTextBox>();
  box->m_rect = platform::Rect{0, 0, 400, 300};
  pageview::CTextBox* edited = box.get();
  owner.AddPageObject(std::move(box));
  doc->m_textBoxOwner = &owner;
  doc->m_editedTextBox = edited;
  v.RenderNow();
  const pageview::VisiblePage* first = v.FindVisiblePage(0);
  ASSERT_NE(first, nullptr);
  platform::Rect area = doc->GetTextAreaRect(0);
  v.PageRectToDevice(area, v.ClientDC(), *first);
  int red = 0;
  for (int y = area.top - 2; y < area.top + 120; ++y)
    for (int x = area.left - 2; x < area.left + 200; ++x)
      if (v.BackingImage().pixel(x, y) == qRgb(255, 0, 0)) ++red;
  EXPECT_GT(red, 20) << "the red outline of the box's text area";
  doc->m_textBoxOwner = nullptr;
  doc->m_editedTextBox = nullptr;
}

TEST_F(PageCommandsTest, ArrowKeysDuringADragMoveThePointer) {
  for (const int key : {Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down}) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    EXPECT_TRUE(CMainView::MovePointerByArrowKey(press));
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    EXPECT_FALSE(CMainView::MovePointerByArrowKey(release));
  }
  QKeyEvent other(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
  EXPECT_FALSE(CMainView::MovePointerByArrowKey(other));
}

// Keys typed while a text box is selected go into the document's text at
// the caret (Enter edits the box); the selection is dropped so that the
// caret, which the window hides while objects are selected, shows where
// they went.
TEST_F(PageCommandsTest, TypingWhileATextBoxIsSelectedGoesToTheCaretWhichShows) {
  CMainView& v = OpenNumbered(5);
  auto made = std::make_unique<pageview::CTextBox>();
  made->m_page = 0;
  made->m_rect = platform::Rect{100, 100, 500, 400};
  made->m_lines = {"\x0Abox"};
  pageview::CTextBox* box = made.get();
  doc->AddPageObject(std::move(made));
  v.SetCaretLineColumn(1, 0);
  v.SelectObject(box, 0);
  ASSERT_EQ(v.GetSelectedCount(), 1);
  v.OnChar('x');
  EXPECT_EQ(Line(1), "xline 1");
  EXPECT_EQ(box->m_lines, std::vector<std::string>{"\x0Abox"});
  EXPECT_EQ(v.GetSelectedCount(), 0) << "the caret shows where the key went";
}

}  // namespace
}  // namespace pagetest
