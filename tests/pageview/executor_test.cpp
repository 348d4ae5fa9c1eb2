// The page window's command executor: editing codes run at the caret inside
// one undo record, the page window's own codes, the codes it passes to the
// frame, typing with GBK pairs, the zoom bar, the display modes, the
// temporary block defined by caret movement and shown inverted, and the page
// objects drawn in the layer passes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QColor>
#include <QMouseEvent>
#include <memory>
#include <string>
#include <vector>

#include "document/doc_framework.h"
#include "pageobjects/object_messages.h"
#include "pageobjects/rect_com.h"
#include "pageview_test_support.h"
#include "platform/cp936.h"
#include "platform/prompter.h"

namespace pagetest {
namespace {

using pageview::CMainView;
using pageview::CommandCode;

class ExecutorTest : public PageWindowFixture {
 protected:
  ExecutorTest() { document::TheMainWindowQueue().Clear(); }
  ~ExecutorTest() override { document::TheMainWindowQueue().Clear(); }

  CMainView& OpenNumbered(int lines) {
    SmallPages();
    NumberedLines(lines);
    CMainView& v = Open(420, 700);
    pageview::PageWindowHost& host = pageview::ThePageWindowHost();
    host.executeFrameCommand = [this](CMainView&, CommandCode code) {
      frameCodes.push_back(code);
      return true;
    };
    host.windowCommand = [this](CMainView&, CommandCode code) {
      windowCodes.push_back(code);
      return true;
    };
    return v;
  }
  std::string Line(int n) const { return std::string(doc->m_lines.Text(n)); }
  void Run(CMainView& v, std::initializer_list<CommandCode> codes) {
    for (CommandCode c : codes) v.ExecuteCommand(c);
  }
  void Type(CMainView& v, std::initializer_list<unsigned> bytes) {
    for (unsigned b : bytes) v.OnChar(b);
  }
  QRgb Pixel(const CMainView& v, int x, int y) const { return v.BackingImage().pixel(x, y); }

  std::vector<CommandCode> frameCodes;
  std::vector<CommandCode> windowCodes;
};

TEST_F(ExecutorTest, TypedTextGoesInAtTheCaretAndUndoesCharacterByCharacter) {
  CMainView& v = OpenNumbered(30);
  ASSERT_EQ(v.SetCaret(2, 5), 1);
  Type(v, {'X', 'Y'});
  EXPECT_EQ(Line(2), "line XY2");
  // The caret follows the text after the re-layout.
  EXPECT_EQ(v.m_nCaretLine, 2);
  EXPECT_EQ(v.m_nCaretColumn, 7);
  EXPECT_EQ(v.m_nCaretCell, 7);
  // The typing of one run is one step of the history.
  Run(v, {C("66")});
  EXPECT_EQ(Line(2), "line 2");
  EXPECT_EQ(v.m_nCaretColumn, 5);
  Run(v, {C("67")});
  EXPECT_EQ(Line(2), "line XY2");
}

TEST_F(ExecutorTest, DoubleByteCharactersWaitForTheirSecondByte) {
  struct Case {
    std::vector<unsigned> bytes;
    std::string line;  // line 0 afterwards
    int lines;         // lines in the document afterwards
  };
  const Case cases[] = {
      {{0xB0, 0xA1}, "\xB0\xA1line 0", 5},
      {{0xB0, 'a'},
       "\xB0"
       "aline 0",
       5},                              // 0x61 lies in the second-byte range
      {{0xB0, 0x7F}, "\x7Fline 0", 5},  // 0x7F is never a second byte
      {{0xB0, 0x0D}, "line 0", 6},      // Enter runs, the first byte goes
      {{0x01, 'z'}, "zline 0", 5},      // control characters are ignored
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    CMainView& v = OpenNumbered(5);
    for (unsigned b : c.bytes) v.OnChar(b);
    EXPECT_EQ(v.m_chFirstByte, 0);
    if (c.lines == 6) EXPECT_EQ(Line(1), "line 0");
    else EXPECT_EQ(Line(0), c.line);
    EXPECT_EQ(doc->m_lines.GetSize(), c.lines);
  }
}

TEST_F(ExecutorTest, LineCommandsRunInOneUndoRecordEach) {
  CMainView& v = OpenNumbered(10);
  ASSERT_EQ(v.SetCaret(3, 2), 1);
  Run(v, {C("57")});  // Kill-line
  EXPECT_EQ(doc->m_lines.GetSize(), 9);
  EXPECT_EQ(Line(3), "line 4");
  EXPECT_EQ(v.m_nCaretLine, 3);
  EXPECT_EQ(v.m_nCaretColumn, 0);
  Run(v, {C("51")});  // Enter at column 0: an empty line before
  EXPECT_EQ(doc->m_lines.GetSize(), 10);
  EXPECT_EQ(Line(4), "line 4");
  EXPECT_EQ(v.m_nCaretLine, 4);
  ASSERT_EQ(v.SetCaret(4, 4), 1);
  Run(v, {C("60")});  // Del-Rt: the rest of the line
  EXPECT_EQ(Line(4), "line");
  Run(v, {C("66"), C("66"), C("66")});
  EXPECT_EQ(doc->m_lines.GetSize(), 10);
  EXPECT_EQ(Line(3), "line 3");
  EXPECT_EQ(Line(4), "line 4");
  EXPECT_EQ(v.m_nCaretLine, 3);
}

TEST_F(ExecutorTest, DelAndDelBackCollectTheirRun) {
  CMainView& v = OpenNumbered(5);
  ASSERT_EQ(v.SetCaret(1, 0), 1);
  Run(v, {C("55"), C("55")});
  EXPECT_EQ(Line(1), "ne 1");
  EXPECT_EQ(doc->m_deletedText.flags & 3, 1);
  // Back-char types the run back.
  Run(v, {C("B5")});
  EXPECT_EQ(Line(1), "line 1");
  EXPECT_EQ(doc->m_deletedText.flags, 0);
}

TEST_F(ExecutorTest, RepeatedCodesCountAndAnyOtherCodeRestarts) {
  CMainView& v = OpenNumbered(5);
  const struct {
    CommandCode code;
    int count;
  } steps[] = {{C("52"), 0}, {C("52"), 1}, {C("52"), 2}, {C("52"), 3}, {C("53"), 0}, {C("52"), 0}, {C("52"), 1}};
  for (const auto& s : steps) {
    v.ExecuteCommand(s.code);
    EXPECT_EQ(v.m_nRepeatCount, s.count);
    EXPECT_EQ(v.m_nLastCommand, s.code);
  }
  // Ins-tog ran six times, FxL-tog once.
  EXPECT_EQ(doc->m_insertMode, 1);
  EXPECT_EQ(doc->m_lineLock, 0);
  EXPECT_EQ(v.m_nSavedCursorMode, 2);
}

TEST_F(ExecutorTest, UnknownCodesReachTheFrameAndOwnCodesDoNot) {
  CMainView& v = OpenNumbered(5);
  Run(v, {C("DB"), C("G9"), C("ZZ"), C("F6"), C("E8"), C("LK"), C("LL"), C("01"), C("52"), C("49"), C("IE")});
  EXPECT_EQ(frameCodes, (std::vector<CommandCode>{C("DB"), C("G9"), C("ZZ"), C("F6"), C("E8")}));
  EXPECT_EQ(windowCodes, (std::vector<CommandCode>{C("49"), C("IE")}));
}

TEST_F(ExecutorTest, ATextWindowBlockIsDroppedByTheFirstCommand) {
  CMainView& v = OpenNumbered(5);
  doc->m_blockType = document::kLineBlock;
  doc->m_blockFirstLine = 1;
  doc->m_blockLineCount = 2;
  Run(v, {C("52")});
  EXPECT_EQ(doc->m_blockType, document::kNoBlock);
  EXPECT_EQ(doc->m_blockFirstLine, 1) << "its extent stays";
}

TEST_F(ExecutorTest, TheCaretStopsAtTheLastCell) {
  CMainView& v = OpenNumbered(5);
  ASSERT_EQ(v.SetCaret(1, 3), 1);
  v.m_nCaretCell = 2010;
  Run(v, {C("04")});
  // No step to the next cell or line; the caret is pulled back into its
  // line's cells.
  EXPECT_EQ(v.m_nCaretLine, 1);
  EXPECT_LT(v.m_nCaretCell, 2010);
  // Within the text Rt and Lt step by cells and wrap over line ends.
  ASSERT_EQ(v.SetCaret(1, 0), 1);
  Run(v, {C("04"), C("04")});
  EXPECT_EQ(v.m_nCaretCell, 2);
  Run(v, {C("03"), C("03"), C("03")});
  EXPECT_EQ(v.m_nCaretLine, 0);
  Run(v, {C("08")});
  EXPECT_EQ(v.m_nCaretColumn, 6);
  Run(v, {C("07")});
  EXPECT_EQ(v.m_nCaretColumn, 0);
  Run(v, {C("14")});
  EXPECT_EQ(v.m_nCaretLine, 4);
  Run(v, {C("13")});
  EXPECT_EQ(v.m_nCaretLine, 0);
}

TEST_F(ExecutorTest, CodeToggleShowsTheTextWindowWithoutTheExitSteps) {
  CMainView& v = OpenNumbered(5);
  doc->m_showCodes = 0;
  Run(v, {C("17")});
  const std::vector<document::MainWindowMessage> posted = document::TheMainWindowQueue().TakeAll();
  ASSERT_EQ(posted.size(), 2u);
  EXPECT_EQ(posted[0].id, 32829);
  EXPECT_EQ(posted[1].id, 32772);
  EXPECT_EQ(v.m_nSavedCursorMode, 0);
  doc->m_showCodes = 1;
  Run(v, {C("17")});
  EXPECT_EQ(document::TheMainWindowQueue().TakeAll().size(), 1u);
  EXPECT_EQ(doc->m_showCodes, 1);
}

TEST_F(ExecutorTest, SelectAllSpansEveryLineAndUndoKeepsNoBlock) {
  CMainView& v = OpenNumbered(7);
  Run(v, {C("CB")});
  EXPECT_EQ(doc->m_blockType, document::kTemporaryBlock);
  EXPECT_EQ(doc->m_blockFirstLine, 0);
  EXPECT_EQ(doc->m_blockStartColumn, 0);
  EXPECT_EQ(doc->m_blockEndColumn, 0);
  EXPECT_EQ(doc->m_blockLineCount, 8);
  // Typing replaces the block.
  Type(v, {'Q'});
  EXPECT_EQ(doc->m_lines.GetSize(), 1);
  EXPECT_EQ(Line(0), "Q");
  EXPECT_EQ(doc->m_blockType, document::kNoBlock);
  Run(v, {C("66")});
  EXPECT_EQ(doc->m_lines.GetSize(), 7);
  EXPECT_EQ(Line(6), "line 6");
}

TEST_F(ExecutorTest, CaretMovementDefinesTheTemporaryBlock) {
  CMainView& v = OpenNumbered(10);
  ASSERT_EQ(v.SetCaret(3, 1), 1);
  Run(v, {C("36"), C("36")});  // Blk-Def-Rt twice
  EXPECT_EQ(doc->m_blockType, document::kTemporaryBlock);
  EXPECT_EQ(doc->m_blockFirstLine, 3);
  EXPECT_EQ(doc->m_blockLineCount, 1);
  EXPECT_EQ(doc->m_blockStartColumn, 1);
  EXPECT_EQ(doc->m_blockEndColumn, 3);
  // Up over the anchor line: the block starts at the caret and ends at the
  // anchor's column.
  Run(v, {C("34"), C("34")});
  EXPECT_EQ(v.m_nCaretLine, 1);
  EXPECT_EQ(doc->m_blockFirstLine, 1);
  EXPECT_EQ(doc->m_blockLineCount, 3);
  EXPECT_EQ(doc->m_blockStartColumn, 3);
  EXPECT_EQ(doc->m_blockEndColumn, 1);
  // Insert mode switches keep it; a plain movement drops it.
  Run(v, {C("52")});
  EXPECT_EQ(doc->m_blockType, document::kTemporaryBlock);
  Run(v, {C("01")});
  EXPECT_EQ(doc->m_blockType, document::kNoBlock);
}

TEST_F(ExecutorTest, TheBlockIsShownByInversion) {
  CMainView& v = OpenNumbered(10);
  ASSERT_EQ(v.SetCaret(2, 0), 1);
  v.RenderNow();
  const QImage before = v.BackingImage().copy();
  Run(v, {C("36"), C("36"), C("36"), C("36")});
  ASSERT_EQ(doc->m_blockEndColumn, 4);
  const std::vector<platform::Rect> rects = v.GetBlockRectsForLine(2);
  ASSERT_EQ(rects.size(), 1u);
  const platform::Rect r = rects[0];
  EXPECT_GT(r.Width(), 4);
  v.RenderNow();
  const QImage& after = v.BackingImage();
  int inverted = 0, checked = 0;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) {
      ++checked;
      const QRgb a = before.pixel(x, y), b = after.pixel(x, y);
      if (qRed(a) + qRed(b) == 255 && qGreen(a) + qGreen(b) == 255 && qBlue(a) + qBlue(b) == 255) ++inverted;
    }
  EXPECT_EQ(inverted, checked);
  // Beside the block nothing changed.
  EXPECT_EQ(before.pixel(r.right + 2, (r.top + r.bottom) / 2), after.pixel(r.right + 2, (r.top + r.bottom) / 2));
  EXPECT_TRUE(v.GetBlockRectsForLine(3).empty());
  // A one-line block of no width shows nothing.
  Run(v, {C("35"), C("35"), C("35"), C("35")});
  EXPECT_EQ(doc->m_blockStartColumn, doc->m_blockEndColumn);
  EXPECT_TRUE(v.GetBlockRectsForLine(2).empty());
}

TEST_F(ExecutorTest, DraggingTheMouseOverTextDefinesTheBlock) {
  CMainView& v = OpenNumbered(10);
  const auto pointAt = [&v](int line, int cell) {
    EXPECT_EQ(v.SetCaret(line, cell), 1);
    platform::Rect r{};
    EXPECT_EQ(v.GetCaretRectInView(r), 1);
    return QPointF(r.left + 1, (r.top + r.bottom) / 2);
  };
  const QPointF from = pointAt(2, 1);
  const QPointF to = pointAt(4, 3);
  ASSERT_EQ(v.SetCaret(0, 0), 1);
  QMouseEvent press(QEvent::MouseButtonPress, from, from, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&v, &press);
  EXPECT_EQ(v.m_nCaretLine, 2);
  EXPECT_EQ(doc->m_blockType, document::kNoBlock);
  QMouseEvent move(QEvent::MouseMove, to, to, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&v, &move);
  EXPECT_EQ(v.m_nCaretLine, 4);
  EXPECT_EQ(doc->m_blockType, document::kTemporaryBlock);
  EXPECT_EQ(doc->m_blockFirstLine, 2);
  EXPECT_EQ(doc->m_blockLineCount, 3);
  EXPECT_EQ(doc->m_blockStartColumn, 1);
  EXPECT_EQ(doc->m_blockEndColumn, 3);
  QMouseEvent release(QEvent::MouseButtonRelease, to, to, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(&v, &release);
  EXPECT_EQ(v.m_bMouseDown, 0);
  // Further moves without the button change nothing.
  QMouseEvent away(QEvent::MouseMove, from, from, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(&v, &away);
  EXPECT_EQ(doc->m_blockLineCount, 3);
  // Typing replaces the dragged block.
  Type(v, {'#'});
  EXPECT_EQ(Line(2), "l#e 4");
}

TEST_F(ExecutorTest, AnEmptyLineInsideTheBlockShowsAMark) {
  SmallPages();
  NumberedLines(6);
  doc->m_lines.SetAt(2, "\x0A");
  doc->m_lines.ResetModifiedRange();
  doc->ResetLayout();
  CMainView& v = Open(420, 700);
  ASSERT_EQ(v.SetCaret(1, 2), 1);
  Run(v, {C("33"), C("33")});  // down to line 3
  EXPECT_EQ(doc->m_blockLineCount, 3);
  const std::vector<platform::Rect> mark = v.GetBlockRectsForLine(2);
  ASSERT_EQ(mark.size(), 1u);
  // 2 mm at 100% zoom on a 96 dpi screen: about 7 pixels.
  EXPECT_NEAR(mark[0].Width(), 8, 1);
}

TEST_F(ExecutorTest, BlockCommandsDeleteTheBlockInOneRecord) {
  CMainView& v = OpenNumbered(6);
  ASSERT_EQ(v.SetCaret(1, 2), 1);
  Run(v, {C("33"), C("36")});
  ASSERT_EQ(doc->m_blockLineCount, 2);
  Run(v, {C("97")});  // Kill-blk
  EXPECT_EQ(Line(1), "lie 2");
  EXPECT_EQ(doc->m_lines.GetSize(), 5);
  EXPECT_EQ(doc->m_blockType, document::kNoBlock);
  Run(v, {C("66")});
  EXPECT_EQ(Line(1), "line 1");
  EXPECT_EQ(Line(2), "line 2");
}

TEST_F(ExecutorTest, RefusalsGoToTheStatusLineWithABeep) {
  CMainView& v = OpenNumbered(6);
  Run(v, {C("CB"), C("95")});  // Copy-blk with a temporary block
  EXPECT_EQ(document::CommandStatusText(), platform::G("临时块消失后再继续操作"));
  ASSERT_FALSE(shell.beeps.empty());
  EXPECT_EQ(shell.beeps.back().frequency, 2000);
  EXPECT_EQ(shell.beeps.back().durationMs, 200);
  Run(v, {C("96")});  // Move-blk without a block of this document
  EXPECT_EQ(document::CommandStatusText(), platform::G("当前文档中没有可移动的文字块"));
}

TEST_F(ExecutorTest, TheZoomBarSetsTheZoomFromText) {
  CMainView& v = OpenNumbered(5);
  platform::ScriptedPrompter prompter;
  platform::ScopedPrompter scope(prompter);
  const struct {
    const char* text;
    int result, x, y;
  } cases[] = {{"150", 119, 1500, 1500}, {"150/80", 119, 1500, 800}, {"99.99", 119, 999, 999},
               {"5", 116, 999, 999},     {"250", 116, 999, 999},     {"100/201", 116, 999, 999}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    prompter.Clear();
    EXPECT_EQ(v.HandleZoomBarMessage(115, const_cast<char*>(c.text)), c.result);
    EXPECT_EQ(v.m_nZoomX, c.x);
    EXPECT_EQ(v.m_nZoomY, c.y);
    EXPECT_EQ(prompter.asked().size(), c.result == 116 ? 1u : 0u);
  }
  int zoom[2] = {};
  EXPECT_EQ(v.HandleZoomBarMessage(114, zoom), 119);
  EXPECT_EQ(zoom[0], 999);
  EXPECT_EQ(zoom[1], 999);
  EXPECT_EQ(v.HandleZoomBarMessage(112, nullptr), 119);
  EXPECT_EQ(v.m_bZoomBarEditing, 1);
  EXPECT_EQ(v.HandleZoomBarMessage(113, nullptr), 119);
  EXPECT_EQ(v.m_bZoomBarEditing, 0);
  EXPECT_EQ(v.HandleZoomBarMessage(999, nullptr), 117);
}

TEST_F(ExecutorTest, NormalPageDisplayLaysTheDocumentOutFirst) {
  CMainView& v = OpenNumbered(400);
  ASSERT_FALSE(doc->IsLayoutComplete());
  Run(v, {C("EF")});  // paper display: already on
  EXPECT_FALSE(doc->IsLayoutComplete());
  Run(v, {C("EE")});
  EXPECT_EQ(doc->m_pageDisplayMode, 1);
  EXPECT_TRUE(doc->IsLayoutComplete());
  Run(v, {C("EF")});
  EXPECT_EQ(doc->m_pageDisplayMode, 0);
}

// A page object that records the messages it is sent, and fills its
// rectangle green when asked to draw.
class RecordingObject : public pageview::CRectCom {
 public:
  struct Sent {
    int code;
    bool window;
    platform::Rect rect;
    int zoomX;
  };
  int OnObjectMessage(int code, void* param, std::intptr_t extra) override {
    if (code == pageview::kObjMsgDraw || code == pageview::kObjMsgDrawHandles) {
      const auto* p = static_cast<const textcore::ObjectDrawParams*>(param);
      sent->push_back({code, p->m_window != nullptr, p->m_rect, p->m_zoomX});
      if (code == pageview::kObjMsgDraw) p->m_dc->FillSolidRect(p->m_rect.Normalized(), 0x00FF00);
      return pageview::ObjResultDone;
    }
    return CRectCom::OnObjectMessage(code, param, extra);
  }
  std::vector<Sent>* sent = nullptr;
};

TEST_F(ExecutorTest, PageObjectsAreDrawnThroughTheirMessagesAndDeletedWithUndo) {
  CMainView& v = OpenNumbered(5);
  std::vector<RecordingObject::Sent> sent;
  auto rect = std::make_unique<RecordingObject>();
  rect->sent = &sent;
  rect->m_page = 0;
  rect->m_rect = platform::Rect{300, 300, 600, 500};
  rect->m_layer = 1;
  pageview::CBaseCom* object = rect.get();
  doc->AddPageObject(std::move(rect));
  v.RenderNow();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].code, pageview::kObjMsgDraw);
  EXPECT_TRUE(sent[0].window);
  EXPECT_EQ(sent[0].zoomX, v.m_nZoomX);
  const pageview::VisiblePage* page = v.FindVisiblePage(0);
  ASSERT_NE(page, nullptr);
  platform::Rect middle{450, 400, 451, 401};
  doc->OffsetRectToPaper(middle);
  v.PageRectToDevice(middle, v.ClientDC(), *page);
  EXPECT_EQ(Pixel(v, middle.left, middle.top), qRgb(0, 255, 0));
  // Selected: drawn, then its handles.
  sent.clear();
  v.SelectObject(object, 0);
  v.RenderNow();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1].code, pageview::kObjMsgDrawHandles);
  // Del deletes the selected objects; UnDo brings them back.
  Run(v, {C("55")});
  EXPECT_TRUE(doc->m_objects.empty());
  EXPECT_TRUE(v.m_selection.empty());
  v.RenderNow();
  EXPECT_NE(Pixel(v, middle.left, middle.top), qRgb(0, 255, 0));
  Run(v, {C("66")});
  ASSERT_EQ(doc->m_objects.size(), 1u);
  // The object comes back selected; the selection names it by its id, so a
  // redo that frees it again leaves nothing behind in the selection.
  ASSERT_EQ(v.GetSelectedCount(), 1);
  EXPECT_EQ(v.GetSelectedObject(0), doc->m_objects[0].get());
  Run(v, {C("67")});
  EXPECT_TRUE(doc->m_objects.empty());
  EXPECT_EQ(v.GetSelectedCount(), 0);
  EXPECT_TRUE(v.SelectedObjects().empty());
  Run(v, {C("66")});
  ASSERT_EQ(doc->m_objects.size(), 1u);
  EXPECT_TRUE(v.IsSelected(*doc->m_objects[0]));
}

}  // namespace
}  // namespace pagetest
