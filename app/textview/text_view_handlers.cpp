#include "app/textview/text_view_handlers.h"

#include <algorithm>
#include <cstdio>

#include <QApplication>

#include "dialogs/codes/date_time_dialogs.h"
#include "dialogs/tables/table_create_dialog.h"
#include "dialogs/text/typeset_params_dialog.h"
#include "dialogs/program/text_window_font_dialog.h"
#include "platform/cp936.h"
#include "platform/prompter.h"
#include "platform/qt/qt_window_util.h"
#include "textcore/codes.h"

namespace app {

using platform::G;

const HandlerTexts& TheHandlerTexts() {
  static const HandlerTexts texts{
      G("视窗中看不见所定义的块,所以不能删除"),
      G("临时块消失后再继续操作"),
      G("没有长久块"),
      G("当前文档中没有可移动的文字块"),
      G("剪贴板中无内容"),
      G("剪贴板中不是矩形块"),
      G("行块和矩形块不能用来替代临时块"),
      G("当前文档中没有定义矩形块,所以不能产生表格线"),
      G("请输入欲跳到行号(1-%d):"),
      G("表格列号=%d"),
      G("不能取得当前光标位置处的打印修饰信息."),
      G("当前光标位置处打印修饰信息:"),
  };
  return texts;
}

std::string NotAvailableText(CommandCode code) {
  const CommandRow* row = FindCommand(code);
  const std::string word = row ? std::string(row->functionWord) : CommandCodeText(code);
  return G("^1本版本尚不能执行命令 ") + word;
}

int RepeatedPageCount(int lastLine, int page) {
  if (page < 1) page = 1;
  const int n = std::max(lastLine / page, 1) / 32;
  return std::clamp(n, 2, 4);
}

bool ToggleTabStopAt(TabStops& stops, int column) {
  const int count = static_cast<int>(stops.size());
  for (int i = 0; i < count; ++i) {
    const int stop = stops[static_cast<std::size_t>(i)];
    if (std::abs(stop - column) <= 3) {
      if (i == 0) return false;
      const std::uint16_t last = stops[stops.size() - 1];
      for (int k = i; k + 1 < count; ++k) stops[static_cast<std::size_t>(k)] = stops[static_cast<std::size_t>(k + 1)];
      stops[stops.size() - 1] = static_cast<std::uint16_t>(last + 10);
      return true;
    }
    if (stop > column) {
      for (int k = count - 1; k > i; --k) stops[static_cast<std::size_t>(k)] = stops[static_cast<std::size_t>(k - 1)];
      stops[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>(column);
      return true;
    }
  }
  return false;
}

int StepCellFontCode(int code, int step) {
  const int kind = (code >> 8) & 0xFF;
  int size = code & 0xFF;
  if (kind != 3 && kind != 4) return 3 * 256 + 25;
  size += step > 0 ? 1 : -1;
  if (size > 48) size = 12;
  if (size < 12) size = 48;
  return kind * 256 + size;
}

bool IsColorScheme(int scheme) { return (scheme >= 1 && scheme <= 9) || scheme == 15; }

int StepColorScheme(int scheme, int value) {
  if (value > 10) {
    const int chosen = value - 10;
    return IsColorScheme(chosen) ? chosen : 7;
  }
  if (!IsColorScheme(scheme)) return 7;
  if (value > 0) {
    if (scheme == 9) return 15;
    if (scheme == 15) return 1;
    return scheme + 1;
  }
  if (value < 0) {
    if (scheme == 1) return 15;
    if (scheme == 15) return 9;
    return scheme - 1;
  }
  return scheme;
}

int SchemeOfBackgroundChoice(int choice) {
  if (choice == 0) return 9;
  if (choice == 8) return 15;
  return std::clamp(choice, 1, 7);
}

bool TakeTypesetMargins(int newLeft, int newRight, std::int32_t& left, std::int32_t& right) {
  if (newLeft != 0 && newLeft % 2 == 0) --newLeft;
  if (newRight % 2 != 0) ++newRight;
  if (!(newLeft > 0 && newLeft < 120 && newRight - newLeft > 8 && newRight - newLeft <= 180)) return false;
  left = newLeft;
  right = newRight;
  return true;
}

std::string StripTipText(int y, int top, int bottom) {
  static const char* const kTips[8] = {"深蓝色背景", "绿色背景",   "青灰色背景", "红色背景",
                                       "绛红色背景", "深黄色背景", "灰白色背景", "浅蓝色背景"};
  const int height = bottom - top;
  if (height <= 0 || y < top || y >= bottom) return {};
  const int band = static_cast<int>(static_cast<long long>(y - top) * 8 / height);
  return G(kTips[std::clamp(band, 0, 7)]);
}

std::string LinePaneText(unsigned line) { return std::to_string(line) + G("行"); }
std::string ColumnPaneText(unsigned column) { return std::to_string(column) + G("列"); }

namespace {
constexpr CommandCode kDel = MakeCommandCode('5', '5');
constexpr CommandCode kDelBack = MakeCommandCode('5', '6');
}  // namespace

std::uint8_t DeletedTextFlagAfter(std::uint8_t flag, CommandCode code) {
  if (code == kDel) return static_cast<std::uint8_t>((flag | 0x01) & ~0x82);
  if (code == kDelBack) return static_cast<std::uint8_t>((flag | 0x02) & ~0x81);
  return 0;
}

int RepeatVariant(CommandCode code, int repeatCount) {
  const int n = repeatCount < 0 ? 0 : repeatCount;
  switch (code) {
    case MakeCommandCode('0', '9'):
    case MakeCommandCode('1', '0'): return n % 2;
    case MakeCommandCode('3', '1'):
    case MakeCommandCode('4', '6'): return n % 4;
    case MakeCommandCode('4', '1'):
    case MakeCommandCode('4', '7'):
    case MakeCommandCode('A', '9'):
    case MakeCommandCode('A', 'A'): return n % 3;
    case MakeCommandCode('A', '8'): return 3 + n % 2;
    default: return n;
  }
}

TextChooser& DateChooser() {
  static TextChooser chooser = [](document::CEFADDoc& doc) {
    return dialogs::AskDateText(doc, platform::DialogParent());
  };
  return chooser;
}

TextChooser& TimeChooser() {
  static TextChooser chooser = [](document::CEFADDoc& doc) {
    return dialogs::AskTimeText(doc, platform::DialogParent());
  };
  return chooser;
}

std::string CharacterInfoText(std::string_view body, int offset) {
  if (offset < 0 || static_cast<std::size_t>(offset) >= body.size()) return {};
  const auto at = [&](std::size_t i) { return static_cast<unsigned char>(body[i]); };
  const std::size_t i = static_cast<std::size_t>(offset);
  const unsigned b0 = at(i);
  char buffer[160];
  if (b0 < 0x80 || i + 1 >= body.size()) {
    std::snprintf(buffer, sizeof buffer, "\xA1\xB0%c\xA1\xB1\xC4\xDA\xC2\xEB=%X \xCA\xAE\xBD\xF8\xD6\xC6=%d",
                  static_cast<char>(b0), b0, b0);
    return buffer;
  }
  const unsigned b1 = at(i + 1);
  if (textcore::IsControlCode(static_cast<unsigned char>(b0), static_cast<unsigned char>(b1))) {
    char decoded[2];
    textcore::DecodeControlCode(decoded, body.data() + i);
    const std::string name = textcore::ControlCodeName(body.data() + i);
    std::snprintf(buffer, sizeof buffer, "[%s] \xC4\xDA\xC2\xEB=%X%X \xB4\xE6\xB4\xA2\xC2\xEB=%X%X", name.c_str(), b0,
                  b1, static_cast<unsigned char>(decoded[0]), static_cast<unsigned char>(decoded[1]));
    return buffer;
  }
  if (b1 >= 0x80) {
    std::snprintf(buffer, sizeof buffer, "\xA1\xB0%c%c\xA1\xB1\xC4\xDA\xC2\xEB=%X%X \xCA\xAE\xBD\xF8\xD6\xC6=%d,%d",
                  static_cast<char>(b0), static_cast<char>(b1), b0, b1, b0, b1);
  } else {
    std::snprintf(buffer, sizeof buffer, "\xA1\xB0%c%c\xA1\xB1\xC4\xDA\xC2\xEB=%X%X \xCA\xAE\xBD\xF8\xD6\xC6=%d,%d(%c)",
                  static_cast<char>(b0), static_cast<char>(b1), b0, b1, b0, b1, static_cast<char>(b1));
  }
  return buffer;
}

}  // namespace app

// ===========================================================================
// The handlers of the text window.
// ===========================================================================

#include <QApplication>
#include <QDialog>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QWheelEvent>

#include "app/profile/caret.h"
#include "app/textview/text_frame.h"
#include "app/textview/text_shell.h"
#include "app/textview/text_view.h"
#include "app/textview/text_view_executor.h"
#include "dialogs/codes/code_dialogs.h"
#include "dialogs/codes/color_dialogs.h"
#include "dialogs/controls/control_messages.h"
#include "document/app_services.h"
#include "document/block_clipboard.h"
#include "document/efad_doc.h"
#include "document/files/settings_blobs.h"
#include "editing/block_clipboard.h"
#include "editing/block_copy_move.h"
#include "editing/block_delete.h"
#include "editing/block_insert.h"
#include "editing/block_model.h"
#include "editing/line_drawing.h"
#include "editing/table_editing.h"
#include "editing/words_reflow.h"
#include "textcore/gbk_units.h"

namespace app {

using cmd::Code;
using document::CEFADDoc;

int theMouseDragMode = 0;

// --- paging and the line-draw step -------------------------------------------------

int CEFADView::LineDrawStep(int direction) {
  CEFADDoc& doc = *doc_;
  if (doc.m_lineDrawMode == 0) return 0;
  if (m_screen.caretColumn % 2 != 0) ++m_screen.caretColumn;
  const int line = CommandLine();
  const int column = CommandColumn();
  doc.BeginUndoRecord(line, static_cast<std::int16_t>(column));
  editing::DrawLineSegment(doc, line, column, direction);
  RedrawTextPanes(5);
  switch (direction % 4) {
    case 1:
      if (m_screen.caretRow == 0) ScrollTextPane(0, -1);
      else --m_screen.caretRow;
      break;
    case 3:
      if (m_screen.caretRow >= m_screen.visibleRows - 2) ScrollTextPane(0, 1);
      else ++m_screen.caretRow;
      break;
    case 2:
      if (m_screen.caretColumn == 0) ScrollTextPane(-2, 0);
      else m_screen.caretColumn -= 2;
      break;
    default:
      if (m_screen.caretColumn >= m_screen.visibleColumns - 2) ScrollTextPane(2, 0);
      else m_screen.caretColumn += 2;
      break;
  }
  if (m_screen.caretColumn < 0) m_screen.caretColumn = 0;
  doc.EndUndoRecord(CommandLine(), CommandColumn());
  UpdateCaret();
  return 1;
}

void CEFADView::PageUp() {
  if (LineDrawStep(5)) return;
  if (m_screen.topLine == 0) {
    m_screen.caretRow = 0;
    UpdateCaret();
    return;
  }
  const int page = std::max(1, m_screen.visibleRows - 2);
  const int pages = m_freshKey ? 1 : RepeatedPageCount(doc_->m_lines.GetUpperBound(), page);
  ScrollTextPane(0, -page * pages);
}

void CEFADView::PageDown() {
  if (LineDrawStep(7)) return;
  const int last = doc_->m_lines.GetUpperBound();
  const int page = std::max(1, m_screen.visibleRows - 2);
  const int top = m_screen.topLine;
  if (last < top) {
    const int newTop = std::max(0, last - page);
    SetScrollPositions(-1, newTop, true);
    m_screen.topLine = newTop;
    m_screen.caretRow = last - newTop;
    UpdateCaret();
    return;
  }
  if (last < top + page) {
    m_screen.caretRow = last - top;
    UpdateCaret();
    return;
  }
  int pages = 1;
  if (!m_freshKey) {
    pages = RepeatedPageCount(last, page);
    while (pages > 1 && top + pages * page > last) --pages;
  }
  ScrollTextPane(0, page * pages);
}

// --- switches ---------------------------------------------------------------------------

void CEFADView::NextLineDrawMode() {
  CEFADDoc& doc = *doc_;
  doc.m_lineDrawMode = static_cast<std::uint8_t>((doc.m_lineDrawMode + 1) % 3);
  if (doc.m_showCodes) ToggleShowCodes();
}

void CEFADView::ToggleInsertMode() {
  doc_->m_insertMode = doc_->m_insertMode ? 0 : 1;
  // The caret is made anew in the shape of the new mode.
  m_screen.caretState |= 0x0F;
  UpdateCaret();
}

void CEFADView::ToggleLineLock() {
  doc_->m_lineLock = doc_->m_lineLock ? 0 : 1;
  RedrawTextPanes(5);
}

namespace {

// The typeset parameters dialog ("排版参数设置对话框") on the choice.
bool RunTypesetDialog(TypesetChoice& choice, QWidget* parent) {
  dialogs::TypesetParamsDialog dialog(choice.leftMargin, choice.rightMargin, choice.autoReform ? 1 : 0,
                                      choice.autoMargins ? 1 : 0, parent);
  if (dialog.exec() != QDialog::Accepted) return false;
  choice.mode = dialog.mode;
  choice.leftMargin = dialog.leftBound;
  choice.rightMargin = dialog.rightBound;
  choice.autoMargins = dialog.autoBounds != 0;
  choice.autoReform = dialog.autoReform != 0;
  return true;
}

}  // namespace

namespace {

// The table creation dialog: the shape of a new table, or the separator of
// the clipboard rows that become one.
bool RunTableCreateDialog(document::CEFADDoc&, editing::TableShape& shape) {
  dialogs::TableCreateDialog dialog(editing::CanPaste(editing::kPasteOtherPrograms) != 0,
                                    editing::CanPaste(editing::kPasteOwnBlock) != 0, platform::DialogParent());
  if (dialog.exec() != QDialog::Accepted) return false;
  shape.fromClipboard = dialog.useClipboard;
  if (dialog.useClipboard) {
    shape.separator = dialog.separator;
    return true;
  }
  shape.rows = dialog.rows;
  shape.linesPerRow = dialog.linesBetweenRules;
  shape.widths.assign(dialog.widths.begin(), dialog.widths.begin() + dialog.columnCount);
  return true;
}

}  // namespace

void InstallTableCreateDialog() {
  if (!editing::TheTableShapeDialog()) editing::TheTableShapeDialog() = RunTableCreateDialog;
}

TypesetChooser& TheTypesetChooser() {
  static TypesetChooser chooser = RunTypesetDialog;
  return chooser;
}

bool ChooseTypesetMode(CEFADDoc& doc, QWidget* parent) {
  if (!TheTypesetChooser()) return false;
  TypesetChoice choice{doc.m_typesetMode, doc.m_leftMargin, doc.m_rightMargin, doc.m_typesetAutoBounds != 0,
                       doc.m_autoReform != 0};
  if (!TheTypesetChooser()(choice, parent)) return false;
  // Bounds the typesetting cannot work between leave the switch off, and the
  // user is told why; with the automatic bounds the typed ones are not used.
  std::int32_t left = doc.m_leftMargin;
  std::int32_t right = doc.m_rightMargin;
  if (!TakeTypesetMargins(choice.leftMargin, choice.rightMargin, left, right) && !choice.autoMargins) {
    platform::AfxMessageBox(G("排版左界应在1到119之间, 右界与左界之差应在9到180之间; 排版状态未打开."),
                            platform::MB_OK | platform::MB_ICONSTOP);
    return false;
  }
  doc.m_typesetMode = static_cast<std::uint8_t>(std::clamp(choice.mode, 0, 2));
  doc.m_typesetAutoBounds = choice.autoMargins ? 1 : 0;
  doc.m_autoReform = choice.autoReform ? 1 : 0;
  doc.m_leftMargin = left;
  doc.m_rightMargin = right;
  return true;
}

void CEFADView::ToggleTypesetMode() {
  CEFADDoc& doc = *doc_;
  if (doc.m_typesetMode != 0) doc.m_typesetMode = 0;
  else ChooseTypesetMode(doc, this);
  m_paintColumnRuler = 1;
  RedrawTextPanes(7);
}

void CEFADView::ToggleTabStop(int column) {
  if (column < 0) column = m_screen.leftColumn + m_screen.caretColumn;
  ToggleTabStopAt(doc_->m_tabStops, column);
  m_paintColumnRuler = 1;
  RedrawTextPanes(6);
}

void CEFADView::SwitchLineEnd(int line) {
  CEFADDoc& doc = *doc_;
  const int caretLine = CommandLine();
  const int column = CommandColumn();
  if (line < 0) line = caretLine;
  doc.BeginUndoRecord(caretLine, static_cast<std::int16_t>(column));
  if (line < doc.m_lines.GetSize()) doc.SetLineEndKind(line, 127);
  doc.EndUndoRecord(caretLine, column);
  RedrawTextPanes(5);
  SetCaretPosition(column, caretLine);
}

// --- blocks and clipboard ------------------------------------------------------------------

void CEFADView::ShowMessage(std::string_view text) { doc_->ShowCommandMessage(text); }

int CEFADView::IsBlockVisible() const {
  const CEFADDoc& doc = *doc_;
  if (doc.m_blockType == document::kNoBlock || doc.m_blockLineCount <= 0) return 1;
  if (m_blockShown) return 1;
  for (const CEFADView* pane : {Sibling(false), Sibling(true)})
    if (pane && pane->m_blockShown) return 1;
  if (const CEFADView* row = Sibling(false); row && row->Sibling(true) && row->Sibling(true)->m_blockShown) return 1;
  return 0;
}

void CEFADView::CopyToClipboard() {
  CEFADDoc& doc = *doc_;
  if (doc.m_blockType != document::kNoBlock && doc.m_blockLineCount > 0) {
    editing::ExportBlockToClipboard(doc, false);
    return;
  }
  doc.CopyTextAttributes(CommandLine(), CommandColumn());
}

void CEFADView::KillBlock(int mode, int type) {
  CEFADDoc& doc = *doc_;
  if (doc.m_blockLineCount < 1) doc.m_blockType = document::kNoBlock;
  if (doc.m_blockType == document::kNoBlock) return;
  if (!IsBlockVisible()) {
    ShowMessage(TheHandlerTexts().blockNotVisible);
    return;
  }
  if (type != 0) editing::ConvertBlockType(doc, type);
  int line = CommandLine();
  int column = CommandColumn();
  doc.BeginUndoRecord(line, static_cast<std::int16_t>(column));
  switch (doc.m_blockType) {
    case document::kCharBlock:
    case document::kTemporaryBlock: editing::DeleteCharBlock(doc, line, column, 1, 1); break;
    case document::kRectBlock: editing::EraseRectBlock(doc, mode); break;
    case document::kLineBlock:
      if (line > doc.m_blockFirstLine + doc.m_blockLineCount - 1) line -= doc.m_blockLineCount;
      editing::DeleteLineBlock(doc);
      break;
    default: break;
  }
  doc.EndUndoRecord(line, column);
  RedrawTextPanes(5);
  SetCaretPosition(column, line);
}

void CEFADView::CutToClipboard() {
  if (doc_->m_blockLineCount < 1) doc_->m_blockType = document::kNoBlock;
  if (doc_->m_blockType == document::kNoBlock) return;
  editing::ExportBlockToClipboard(*doc_, false);
  KillBlock(0, 0);
}

void CEFADView::PasteClipboard(bool plain, bool big5) {
  CEFADDoc& doc = *doc_;
  const document::BlockClipboard& clip = document::TheBlockClipboard();
  if (!editing::FetchClipboardData(doc, plain, big5) || clip.m_blockType == document::kNoBlock) {
    ShowMessage(TheHandlerTexts().clipboardEmpty);
    return;
  }
  const bool temporary = doc.m_blockType == document::kTemporaryBlock && doc.m_blockLineCount > 0;
  const bool lines = clip.m_blockType == document::kLineBlock || clip.m_blockType == document::kRectBlock;
  if (temporary && lines) {
    ShowMessage(TheHandlerTexts().cannotReplaceTemporary);
    return;
  }
  RunEdit([&](int& line, int& column) {
    if (temporary && clip.m_blockType != document::BlockClipboard::kAttributeBlock)
      editing::DeleteCharBlock(doc, line, column, 0, 1);
    editing::InsertBlock(doc, line, column, true, plain, true, false);
  });
}

namespace {

// The block a copy or overlay takes: the document's own, or the block
// owner's; none when neither has one.
CEFADDoc* CopySource(CEFADDoc& doc) {
  if (editing::BlockTypeOf(doc) != document::kNoBlock) return &doc;
  CEFADDoc* owner = document::BlockOwner;
  return owner && editing::BlockTypeOf(*owner) != document::kNoBlock ? owner : nullptr;
}

}  // namespace

void CEFADView::CopyBlockHere(int type) {
  CEFADDoc& doc = *doc_;
  if (doc.m_blockType == document::kTemporaryBlock && doc.m_blockLineCount > 0) {
    ShowMessage(TheHandlerTexts().temporaryBlockFirst);
    return;
  }
  CEFADDoc* source = CopySource(doc);
  if (!source) {
    ShowMessage(TheHandlerTexts().noLastingBlock);
    return;
  }
  RunEdit([&](int& line, int& column) {
    const int former = type != 0 ? editing::ConvertBlockType(*source, type) : 0;
    editing::CopyBlock(doc, line, column);
    if (source != &doc && type != 0) editing::ConvertBlockType(*source, former);
  });
}

void CEFADView::MoveBlockHere(int type) {
  CEFADDoc& doc = *doc_;
  const int own = editing::BlockTypeOf(doc);
  if (own < document::kLineBlock || own > document::kCharBlock) {
    ShowMessage(TheHandlerTexts().nothingToMove);
    return;
  }
  RunEdit([&](int& line, int& column) {
    if (type == 4) {
      editing::ConvertBlockType(doc, document::kRectBlock);
      editing::MoveBlockOverwrite(doc, line, column);
      return;
    }
    if (type != 0) editing::ConvertBlockType(doc, type);
    editing::MoveBlock(doc, line, column);
  });
}

void CEFADView::OverlayBlockHere() {
  CEFADDoc& doc = *doc_;
  if (doc.m_blockType == document::kTemporaryBlock && doc.m_blockLineCount > 0) {
    ShowMessage(TheHandlerTexts().temporaryBlockFirst);
    return;
  }
  CEFADDoc* source = CopySource(doc);
  const int type = source ? editing::BlockTypeOf(*source) : document::kNoBlock;
  bool rectangle = type == document::kRectBlock;
  // A character block of the document's own on one line counts as a
  // rectangle.
  if (source == &doc && type == document::kCharBlock)
    rectangle = doc.m_blockLineCount == 1 || (document::BlockOwner && document::BlockOwner->m_blockLineCount == 1);
  if (!rectangle) {
    OverwriteWithClipboard();
    return;
  }
  RunEdit([&](int& line, int& column) {
    const int former = editing::ConvertBlockType(*source, document::kRectBlock);
    editing::OverlayBlock(doc, line, column);
    if (source != &doc) editing::ConvertBlockType(*source, former);
  });
}

void CEFADView::OverwriteWithClipboard() {
  CEFADDoc& doc = *doc_;
  if (!editing::FetchClipboardData(doc, false, false)) {
    ShowMessage(TheHandlerTexts().clipboardEmpty);
    return;
  }
  const document::BlockClipboard& clip = document::TheBlockClipboard();
  const bool charText = clip.m_blockType == document::kCharBlock || clip.m_blockType == document::kTemporaryBlock;
  if (!(clip.m_blockType == document::kRectBlock || (charText && clip.m_lines.size() <= 1))) {
    ShowMessage(TheHandlerTexts().clipboardNotRect);
    return;
  }
  if (doc.m_blockType == document::kTemporaryBlock && doc.m_blockLineCount > 0) {
    ShowMessage(TheHandlerTexts().temporaryBlockFirst);
    return;
  }
  RunEdit([&](int& line, int& column) {
    int lastColumn = 0;
    editing::OverwriteWithBlock(doc, line, column, true, lastColumn);
  });
}

void CEFADView::OnShiftReleased() {
  int line = CommandLine();
  int column = CommandColumn();
  if (editing::TempBlockCaretPosition(*doc_, line, column)) SetCaretPosition(column, line);
}

void CEFADView::DropTemporaryBlock() {
  if (doc_->m_blockType != document::kTemporaryBlock) return;
  doc_->m_blockType = document::kNoBlock;
  RedrawTextPanes(5);
}

// --- print-control codes ----------------------------------------------------------------------

int CEFADView::SelectControlCode() {
  CEFADDoc& doc = *doc_;
  int line = CommandLine();
  int column = CommandColumn();
  doc.BeginUndoRecord(line, static_cast<std::int16_t>(column));
  const std::uint32_t before = doc.undoWritePos_;
  const bool inserted = doc.InsertControlCode(line, column);
  doc.m_showCodes = doc.undoWritePos_ != before ? 1 : 0;
  doc.EndUndoRecord(line, column);
  RedrawTextPanes(5);
  SetCaretPosition(column, line);
  return inserted ? 1 : 0;
}

int CEFADView::InsertFixedCode(int codeClass, int parameter) {
  CEFADDoc& doc = *doc_;
  int line = CommandLine();
  int column = CommandColumn();
  doc.BeginUndoRecord(line, static_cast<std::int16_t>(column));
  doc.LayOutTo(line, 1);
  document::ControlCodeChoice& choice = doc.m_controlCodeChoice;
  choice.Clear();
  choice.m_flags = document::ControlCodeChoice::kTwoByteCode;
  choice.m_length = 2;
  choice.m_code = {static_cast<char>(codeClass), static_cast<char>(parameter)};
  const std::optional<std::string> code = doc.GetChosenControlCode();
  if (code) doc.InsertCodeAtCursor(line, column, *code);
  doc.EndUndoRecord(line, column);
  RedrawTextPanes(5);
  SetCaretPosition(column, line);
  return code ? 1 : 0;
}

int CEFADView::ControlCodeDialog(CommandCode code) {
  CEFADDoc& doc = *doc_;
  doc.m_controlCodeChoice.m_flags = 0;
  int line = CommandLine();
  int column = CommandColumn();
  doc.BeginUndoRecord(line, static_cast<std::int16_t>(column));
  const std::uint32_t before = doc.undoWritePos_;
  doc.LayOutTo(line, 1);
  dialogs::RunCodeCommandDialog(doc, static_cast<std::uint16_t>(code), this);
  const std::optional<std::string> chosen = doc.GetChosenControlCode();
  if (chosen) doc.InsertCodeAtCursor(line, column, *chosen);
  doc.EndUndoRecord(line, column);
  doc.m_showCodes = doc.undoWritePos_ != before ? 1 : 0;
  RedrawTextPanes(5);
  SetCaretPosition(column, line);
  return chosen ? 1 : 0;
}

// --- text-window font and colours ----------------------------------------------------------------

bool CEFADView::IsSplit() const {
  if (!frame_) return false;
  int rows = 1, cols = 1, row = 0, col = 0;
  frame_->FindTextPane(this, rows, cols, row, col);
  return rows > 1 || cols > 1;
}

void CEFADView::StepTextFont(int step) {
  if (!frame_ || IsSplit()) return;
  auto& settings = document::theAppSettingsExtra;
  int code = frame_->m_fontCode;
  if (step == 0) {
    code = settings.textFontValue2;
    settings.textFontValue2 = frame_->m_fontCode;
  } else {
    code = StepCellFontCode(code, step);
  }
  frame_->m_fontCode = static_cast<std::uint16_t>(code);
  settings.textFontValue1 = static_cast<std::uint16_t>(code);
  ApplyCellFont();
}

void CEFADView::ApplyCellFont() {
  // The cell font made anew from the frame's code, the rows and columns
  // measured again, the caret made again at its next placing.
  m_screen.CreateCellFont(frame_->m_fontCode);
  m_screen.UpdateVisibleSize(width(), height());
  SetMinimumPaneSizes();
  if (hasFocus()) DestroyCaret();
  RedrawTextPanes(11);
}

void CEFADView::ChooseTextFont() {
  if (!frame_) return;
  if (IsSplit()) {
    document::TheMainWindowQueue().PostCommand(57653);
    return;
  }
  dialogs::TextWindowFontDialog dialog(this);
  dialog.m_setting = frame_->m_fontCode;
  dialog.exec();
  if (dialog.m_changed != 1) return;
  auto& settings = document::theAppSettingsExtra;
  settings.textFontValue2 = frame_->m_fontCode;
  frame_->m_fontCode = dialog.m_setting;
  settings.textFontValue1 = dialog.m_setting;
  ApplyCellFont();
}

void CEFADView::ChangeColorScheme(int value) {
  if (!frame_) return;
  int scheme = 0;
  if (value == 0) {
    // The text background dialog: background 9 of the cell screen's
    // palette, backgrounds 1 to 6, grey and white.
    const auto& palette = m_screen.backgroundPalette;
    std::array<platform::ColorRef, 9> colors{palette[9], palette[1], palette[2], palette[3], palette[4],
                                             palette[5], palette[6], 0xC0C0C0,   0xFFFFFF};
    dialogs::TextBackgroundDialog dialog(colors, this);
    if (dialog.exec() != QDialog::Accepted || dialog.choice < 0) return;
    scheme = SchemeOfBackgroundChoice(dialog.choice);
  } else {
    scheme = StepColorScheme(frame_->m_colorScheme, value);
  }
  frame_->m_colorScheme = static_cast<std::int8_t>(scheme);
  if (value <= 10) document::theAppSettingsExtra.textViewSetting64 = scheme;
  for (CEFADView* pane : Panes())
    if (pane) pane->m_screen.SetColorScheme(pane, scheme);
  RedrawTextPanes(11);
}

// --- date, time and typed texts ----------------------------------------------------------------------

void CEFADView::TypeChosenText(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = static_cast<unsigned char>(text[i]) >= 0x80 ? 2 : 1;
    if (i + length > text.size()) break;  // a lead byte without its second byte
    InsertTextAtCaret(text.substr(i, length));
    i += length;
  }
}

void CEFADView::InsertDate() {
  if (std::optional<std::string> text = DateChooser()(*doc_); text && !text->empty()) TypeChosenText(*text);
}

void CEFADView::InsertTime() {
  if (std::optional<std::string> text = TimeChooser()(*doc_); text && !text->empty()) TypeChosenText(*text);
}

// --- line jumps ------------------------------------------------------------------------------------------

void CEFADView::GoToLine() {
  CEFADDoc& doc = *doc_;
  const int count = doc.m_lines.GetSize();
  char prompt[128];
  std::snprintf(prompt, sizeof prompt, TheHandlerTexts().goToLinePrompt.c_str(), count);
  const int column = CommandColumn();
  std::optional<std::string> answer = platform::CurrentPrompter().InputBox(prompt, platform::G("EFAD2000"), "");
  if (!answer) return;
  long number = std::strtol(answer->c_str(), nullptr, 10);
  const int line = static_cast<int>(std::clamp<long>(number - 1, 0, std::max(0, count - 1)));
  SetCaretPosition(column, line);
}

// --- word blocks --------------------------------------------------------------------------------------------

void CEFADView::BlockWord() {
  CEFADDoc& doc = *doc_;
  const int startLine = CommandLine();
  const int startColumn = CommandColumn();
  if (editing::BlockMatchingBrackets(doc, startLine, startColumn, 3) ||
      editing::BlockTableRegion(doc, startLine, startColumn)) {
    RedrawTextPanes(5);
    return;
  }
  int firstLine = 0;
  int firstColumn = 0;
  if (!editing::BlockWordAt(doc, startLine, startColumn, doc.m_showCodes != 0, firstLine, firstColumn)) return;
  RedrawTextPanes(5);
  SetCaretPosition(firstColumn, firstLine);
}

// --- support routines ---------------------------------------------------------------------------------------

void CEFADView::ShowTableColumn(int number) {
  if (number <= 0) return;
  char text[64];
  std::snprintf(text, sizeof text, TheHandlerTexts().tableColumn.c_str(), number);
  document::CommandStatusText() = text;
}

void CEFADView::ShowCharacterInfo() {
  if (!m_freshKey) return;
  const int line = CommandLine();
  if (line < 0 || line >= doc_->m_lines.GetSize()) return;
  std::string text = CharacterInfoText(doc_->m_lines.Text(line), CommandColumn());
  if (!text.empty()) document::CommandStatusText() = std::move(text);
}

int CEFADView::GetCellWidthAt(int column, int line, int* inside) const {
  if (inside) *inside = 0;
  if (line < 0 || line >= doc_->m_lines.GetSize()) return 1;
  return CellWidthAt(doc_->m_lines.Text(line), column, doc_->m_showCodes != 0, inside);
}

void CEFADView::FollowPosition(int line, int column) {
  if (width() <= 0 || height() <= 0) {
    doc_->m_pendingTextCaret.flag = 1;
    doc_->m_pendingTextCaret.offset = column;
    doc_->m_pendingTextCaret.line = line;
    return;
  }
  SetCaretPosition(column, line);
  RedrawTextPanes(5);
}

// --- the window's framework handlers ------------------------------------------------------------------------

namespace {

// Framework command ids that run one command code.
struct IdCode {
  int id;
  CommandCode code;
};
// clang-format off
constexpr IdCode kIdCodes[] = {
    {57632, Code("55")}, {57634, Code("70")}, {57635, Code("71")}, {57637, Code("72")}, {32796, Code("B6")},
    {32966, Code("JS")}, {32835, Code("32")}, {32852, Code("D4")},
    {32857, Code("JA")}, {32873, Code("JB")}, {32859, Code("JC")}, {32860, Code("JD")}, {32874, Code("JE")},
    {32872, Code("JF")}, {157, Code("JG")},   {32870, Code("JH")}, {32855, Code("JI")}, {32875, Code("JJ")},
    {32863, Code("JK")}, {32865, Code("JL")}, {32866, Code("JM")}, {32876, Code("JN")},
    {32885, Code("JQ")}, {32886, Code("JR")}, {183, Code("A0")},
};
// clang-format on

}  // namespace

CommandCode CommandCodeOfId(int id) {
  for (const IdCode& row : kIdCodes)
    if (row.id == id) return row.code;
  return 0;
}

bool CEFADView::OnExecutorCommand(int id) {
  if (id == 193) {
    GoToLine();
    return true;
  }
  // The format bar's two fixed codes: horizontal positioning, emphasis.
  if (id == 32961 || id == 32963) {
    if (id == 32961) InsertFixedCode(0x97, 0x80);
    else InsertFixedCode(0x88, 0xFE);
    document::CurrentShell().SetStatusText(document::CommandStatusText());
    return true;
  }
  const CommandCode code = CommandCodeOfId(id);
  if (code == 0) return false;
  ExecuteCommand(code);
  document::CurrentShell().SetStatusText(document::CommandStatusText());
  return true;
}

int CEFADView::IsCommandEnabled(int id) const {
  const CEFADDoc& doc = *doc_;
  const bool hasBlock = doc.m_blockType != document::kNoBlock && doc.m_blockLineCount > 0;
  switch (id) {
    // Copy without a block would put the caret's attributes on the system
    // clipboard in place of what another program left there: the bar's
    // button waits for a block, as delete and cut do.
    case 57632:
    case 57634:
    case 57635: return hasBlock ? 1 : 0;
    case 57637:
      if (IsUnavailableCommand(Code("72"))) return 0;
      return editing::CanPaste(editing::kPasteOtherPrograms | editing::kPasteOwnBlock);
    case 32835: return hasBlock ? 1 : 0;
    case 32885:
    case 32886: return doc.m_blockType == document::kTemporaryBlock && doc.m_blockLineCount > 0 ? 1 : 0;
    case 194: return 0;
    case 32961:
    case 32963: return 1;
    default: return -1;
  }
}

std::string CEFADView::StatusPaneText(int id) const {
  if (id == 193) return LinePaneText(static_cast<unsigned>(CommandLine() + 1));
  if (id == 194) return ColumnPaneText(static_cast<unsigned>(m_screen.leftColumn + m_screen.caretColumn + 1));
  return {};
}

void CEFADView::OnLButtonDblClk(QPoint point) {
  m_lastCommandCode = -1;
  m_pendingLeadByte = 0;
  m_keepTemporaryBlock = 0;
  const int x = point.x();
  const int y = point.y();
  if (y < m_screen.topOffset) {
    const int column = std::max(0, (x - m_screen.leftOffset) / std::max(1, m_screen.cellWidth)) + m_screen.leftColumn;
    ToggleTabStop(column);
    return;
  }
  if (ShowsStatusColumn() && x >= width() - m_screen.cellWidth) {
    const int line = (y - m_screen.topOffset) / std::max(1, m_screen.lineHeight) + m_screen.topLine;
    SwitchLineEnd(line);
    return;
  }
  if (x >= m_screen.leftOffset) {
    ExecuteCommand(Code("D3"));
    document::CurrentShell().SetStatusText(document::CommandStatusText());
  }
}

void CEFADView::OnMouseWheel(int delta) {
  wheelRest_ += delta;
  while (wheelRest_ >= 60) {
    wheelRest_ -= 60;
    OnVScroll(kScrollLineUp, 0);
  }
  while (wheelRest_ <= -60) {
    wheelRest_ += 60;
    OnVScroll(kScrollLineDown, 0);
  }
}

void CEFADView::OnKillFocus() {
  m_screen.caretState = 0;
  if (!doc_) return;  // the document closed before its window let the focus go
  CEFADDoc& doc = *doc_;
  if (document::BlockOwner == &doc && (doc.m_blockType == document::kNoBlock || doc.m_blockLineCount <= 0))
    document::BlockOwner = nullptr;
}

std::string CEFADView::TipText(QPoint point) const {
  if (point.x() < 0 || point.x() >= m_screen.leftOffset) return {};
  return StripTipText(point.y(), m_screen.topOffset, height());
}

QMenu* CEFADView::ContextMenu() const {
  TextShell* shell = TheTextShell();
  if (!shell) return nullptr;
  if (QMenu* menu = shell->TextContextMenu(2)) return menu;
  return shell->TextContextMenu(0);
}

void CEFADView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && m_screen.leftColumn >= 0 && m_screen.topLine >= 0)
    OnLButtonDblClk(event->position().toPoint());
  event->accept();
}

void CEFADView::wheelEvent(QWheelEvent* event) {
  OnMouseWheel(event->angleDelta().y());
  event->accept();
}

void CEFADView::focusOutEvent(QFocusEvent* event) {
  // A menu or a dialog takes the keys: a key held down there is theirs.
  m_keyDownHere = 0;
  OnKillFocus();
  QWidget::focusOutEvent(event);
}

void CEFADView::contextMenuEvent(QContextMenuEvent* event) {
  if (QMenu* menu = ContextMenu()) menu->popup(event->globalPos());
  event->accept();
}

bool CEFADView::event(QEvent* event) {
  if (event->type() == dialogs::NeedTipTextEvent::Type()) {
    auto* tip = static_cast<dialogs::NeedTipTextEvent*>(event);
    tip->text = TipText(tip->pos);
    event->accept();
    return true;
  }
  return QWidget::event(event);
}

}  // namespace app
