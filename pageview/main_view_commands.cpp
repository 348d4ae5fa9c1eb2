// The page window's dispatch table: every command code the page window runs
// beyond the editing rows of its executor, in one place. A code goes to an
// entry point of the page window (its own commands: inserting and arranging
// objects, table drawing, links, go to line, display modes, the code
// dialogs), to the program (dialogs and other windows above the page
// window), or is consumed; every other code goes to the frame. A code whose
// work is still to come is refused with the status message, never dropped.
#include <algorithm>
#include <string>

#include "document/app_services.h"
#include "document/efad_doc.h"
#include "editing/block_clipboard.h"
#include "pageview/main_view.h"
#include "platform/cp936.h"

namespace pageview {

namespace {

constexpr CommandCode Code(const char (&s)[3]) {
  return static_cast<CommandCode>(static_cast<unsigned char>(s[0]) << 8 | static_cast<unsigned char>(s[1]));
}

// One entry point: runs the code in the page window, answers 1 when it did
// its work. A row that drops the temporary block only when it did its work
// (the code dialogs) says so.
struct PageCommand {
  CommandCode code;
  int (*run)(CMainView& view, CommandCode code);
  bool dropsOnlyWhenDone = false;
};

// clang-format off
const PageCommand kPageCommands[] = {
    // Objects placed with the mouse.
    {Code("F7"), [](CMainView& v, CommandCode) { return v.OnInsertTextBox(); }},
    {Code("F8"), [](CMainView& v, CommandCode) { return v.OnInsertPictureBox(); }},
    {Code("F9"), [](CMainView& v, CommandCode) { return v.OnInsertPcx(); }},
    {Code("LG"), [](CMainView& v, CommandCode) { return v.ReleaseAnchorAtCaret(0); }},
    {Code("FC"), [](CMainView& v, CommandCode) { return v.OnPickObjectMode(); }},
    // Table drawing with the mouse.
    {Code("FF"), [](CMainView& v, CommandCode) { return v.OnDrawTable(); }},
    {Code("G0"), [](CMainView& v, CommandCode) { return v.OnDrawThinLine(); }},
    {Code("G1"), [](CMainView& v, CommandCode) { return v.OnDrawThickLine(); }},
    {Code("G2"), [](CMainView& v, CommandCode) { return v.OnEraseLine(); }},
    // Embedded items.
    {Code("E6"), [](CMainView& v, CommandCode) { return v.OnPasteSpecial(); }},
    {Code("E7"), [](CMainView& v, CommandCode) { return v.OnPasteLink(); }},
    {Code("FA"), [](CMainView& v, CommandCode) { return v.OnInsertObject(); }},
    // Text, links and display.
    {Code("GD"), [](CMainView& v, CommandCode) { return v.OnGoToLine(); }},
    {Code("IB"), [](CMainView& v, CommandCode) { return v.EditTextLink(); }},
    {Code("IC"), [](CMainView& v, CommandCode) { return v.DeleteTextLink(); }},
    {Code("JZ"), [](CMainView& v, CommandCode) { return v.TogglePageDisplay(); }},
    // The character code dialogs: the temporary block stays when nothing was
    // chosen.
    {Code("JA"), [](CMainView& v, CommandCode c) { return v.OnCodeDialog(c); }, true},
    {Code("JB"), [](CMainView& v, CommandCode c) { return v.OnCodeDialog(c); }, true},
    {Code("JC"), [](CMainView& v, CommandCode c) { return v.OnCodeDialog(c); }, true},
    {Code("JD"), [](CMainView& v, CommandCode c) { return v.OnCodeDialog(c); }, true},
    {Code("JE"), [](CMainView& v, CommandCode c) { return v.OnCodeDialog(c); }, true},
    {Code("JF"), [](CMainView& v, CommandCode c) { return v.OnCodeDialog(c); }, true},
    {Code("JG"), [](CMainView& v, CommandCode c) { return v.OnCodeDialog(c); }, true},
    {Code("JH"), [](CMainView& v, CommandCode c) { return v.OnCodeDialog(c); }, true},
    {Code("JI"), [](CMainView& v, CommandCode c) { return v.OnCodeDialog(c); }, true},
    {Code("JJ"), [](CMainView& v, CommandCode c) { return v.OnCodeDialog(c); }, true},
    {Code("JK"), [](CMainView& v, CommandCode c) { return v.OnCodeDialog(c); }, true},
    {Code("JL"), [](CMainView& v, CommandCode c) { return v.OnCodeDialog(c); }, true},
    {Code("JM"), [](CMainView& v, CommandCode c) { return v.OnCodeDialog(c); }, true},
    {Code("JN"), [](CMainView& v, CommandCode c) { return v.OnCodeDialog(c); }, true},
};

// Codes whose work lies above the page window (dialogs, the application,
// other windows): the program runs them through its window-command hook.
constexpr CommandCode kProgramCommands[] = {
    Code("49"), Code("IE"), Code("IF"), Code("IG"), Code("IH"), Code("JP"), Code("C1"), Code("C6"), Code("C8"),
    Code("CA"), Code("D6"), Code("D9"), Code("DA"), Code("DF"), Code("GF"), Code("H1"), Code("LC"), Code("LI"),
    Code("LJ"), Code("LM"), Code("C9"),
    // The shape library, object properties and the border designer.
    Code("FB"), Code("KA"), Code("LH")};

// Codes the page window takes and does not pass on: picture processing and
// the output to a bitmap, which this version does not have.
constexpr CommandCode kConsumed[] = {Code("LK"), Code("LL")};

// The editing rows of the executor (main_view_executor.cpp).
constexpr CommandCode kEditingRows[] = {
    Code("01"), Code("02"), Code("03"), Code("04"), Code("05"), Code("06"), Code("07"), Code("08"), Code("09"),
    Code("10"), Code("11"), Code("12"), Code("13"), Code("14"), Code("15"), Code("16"), Code("17"), Code("33"),
    Code("34"), Code("35"), Code("36"), Code("37"), Code("38"), Code("39"), Code("40"), Code("41"), Code("42"),
    Code("43"), Code("44"), Code("45"), Code("46"), Code("47"), Code("50"), Code("51"), Code("52"), Code("53"),
    Code("54"), Code("55"), Code("56"), Code("57"), Code("58"), Code("59"), Code("60"), Code("61"), Code("62"),
    Code("63"), Code("64"), Code("66"), Code("67"), Code("68"), Code("69"), Code("70"), Code("71"), Code("72"),
    Code("73"), Code("74"), Code("75"), Code("76"), Code("77"), Code("78"), Code("79"), Code("90"), Code("91"),
    Code("92"), Code("93"), Code("94"), Code("95"), Code("96"), Code("97"), Code("98"), Code("99"), Code("A0"),
    Code("A1"), Code("A2"), Code("A3"), Code("A4"), Code("A5"), Code("A6"), Code("A7"), Code("A8"), Code("A9"),
    Code("AA"), Code("AC"), Code("AD"), Code("AE"), Code("AF"), Code("B0"), Code("B1"), Code("B2"), Code("B3"),
    Code("B4"), Code("B5"), Code("B6"), Code("B7"), Code("B8"), Code("B9"), Code("BA"), Code("BB"), Code("BD"),
    Code("BE"), Code("BF"), Code("C0"), Code("C5"), Code("CB"), Code("CC"), Code("CD"), Code("CE"), Code("D0"),
    Code("D1"), Code("D2"), Code("D3"), Code("D7"), Code("D8"), Code("EE"), Code("EF"), Code("F2"), Code("F3"),
    Code("GE"), Code("I5"), Code("IA"), Code("ID"), Code("JQ"), Code("JR"), Code("JS"), Code("JV"), Code("JW"),
    Code("JX"), Code("JY"), Code("LA"), Code("LB"), Code("LD"), Code("LF"), Code("LN")};
// clang-format on

// The command ids of the page window's menus, bars and status panes: each
// runs a code through the executor or an entry point, and has its rule for
// the menu item's state.
enum class Rule {
  kAlways,
  kNoPendingMode,    // no object waits to be placed and no table is drawn
  kTemporaryBlock,   // a temporary block is defined
  kEditSelection,    // a block, selected objects or a selection rectangle
  kPaste,            // the clipboard holds something to paste
  kCurrentItem,      // an embedded item is current
  kCodesShown,       // check mark: the print-control codes are shown
  kRulersShown,      // check mark: the rulers are shown
  kScrollBarsShown,  // check mark: the scroll bars are shown
  kNormalPage,       // check mark: normal-page display
  kPaperPage,        // check mark: paper display
  kDrawTable,        // check mark: table drawing mode 1 to 4 (by code)
  kLinePane,         // the caret line's pane
  kColumnPane,       // the caret column's pane (disabled)
};
struct PageCommandId {
  int id;
  CommandCode code;  // run through the executor; 0: the handler
  int (*run)(CMainView& view);
  Rule rule;
};

// clang-format off
const PageCommandId kPageCommandIds[] = {
    {32773, Code("F2"), nullptr, Rule::kRulersShown},
    {32776, Code("F3"), nullptr, Rule::kScrollBarsShown},
    {32781, Code("EE"), nullptr, Rule::kNormalPage},
    {32782, Code("EF"), nullptr, Rule::kPaperPage},
    {193,   Code("GD"), nullptr, Rule::kLinePane},
    {194,   0,          nullptr, Rule::kColumnPane},
    {32819, Code("F9"), nullptr, Rule::kNoPendingMode},
    {32821, Code("FF"), nullptr, Rule::kDrawTable},
    {32822, Code("G0"), nullptr, Rule::kDrawTable},
    {32823, Code("G1"), nullptr, Rule::kDrawTable},
    {32824, Code("G2"), nullptr, Rule::kDrawTable},
    // The format bar's text attributes.
    {32857, Code("JA"), nullptr, Rule::kAlways}, {32873, Code("JB"), nullptr, Rule::kAlways},
    {32859, Code("JC"), nullptr, Rule::kAlways}, {32860, Code("JD"), nullptr, Rule::kAlways},
    {32874, Code("JE"), nullptr, Rule::kAlways}, {32872, Code("JF"), nullptr, Rule::kAlways},
    {157,   Code("JG"), nullptr, Rule::kAlways}, {32870, Code("JH"), nullptr, Rule::kAlways},
    {32855, Code("JI"), nullptr, Rule::kAlways}, {32875, Code("JJ"), nullptr, Rule::kAlways},
    {32863, Code("JK"), nullptr, Rule::kAlways}, {32865, Code("JL"), nullptr, Rule::kAlways},
    {32866, Code("JM"), nullptr, Rule::kAlways}, {32876, Code("JN"), nullptr, Rule::kAlways},
    // Embedded items of other programs.
    {57638, Code("E7"), nullptr, Rule::kAlways},
    {57639, Code("E6"), nullptr, Rule::kAlways},
    {57856, Code("FA"), nullptr, Rule::kAlways},
    {57860, 0, [](CMainView& v) { return v.OnOleItemProperties(); }, Rule::kCurrentItem},
    {2009,  0, [](CMainView& v) { return v.OnResetItemSize(); }, Rule::kEditSelection},
    {32768, 0, [](CMainView&) { return 1; }, Rule::kAlways},
    {32769, 0, [](CMainView&) { return 1; }, Rule::kAlways},
    // Objects and the clipboard.
    {2025,  Code("F8"), nullptr, Rule::kNoPendingMode},
    {2026,  Code("F7"), nullptr, Rule::kNoPendingMode},
    {32789, Code("FB"), nullptr, Rule::kAlways},
    {32796, Code("B6"), nullptr, Rule::kAlways},
    {32966, Code("JS"), nullptr, Rule::kAlways},
    {57632, Code("55"), nullptr, Rule::kEditSelection},
    {57634, Code("70"), nullptr, Rule::kEditSelection},
    {57635, Code("71"), nullptr, Rule::kEditSelection},
    {57637, Code("72"), nullptr, Rule::kPaste},
    // Codes, display and the font size of the block.
    {32772, Code("17"), nullptr, Rule::kCodesShown},
    {183,   Code("A0"), nullptr, Rule::kAlways},
    {32885, Code("JQ"), nullptr, Rule::kTemporaryBlock},
    {32886, Code("JR"), nullptr, Rule::kTemporaryBlock},
    {32961, 0, [](CMainView& v) { return v.OnInsertPositioningCode(); }, Rule::kAlways},
    {32963, 0, [](CMainView& v) { return v.OnInsertEmphasisCode(); }, Rule::kAlways},
};
// clang-format on

const PageCommandId* FindPageCommandId(int id) {
  const auto at = std::find_if(std::begin(kPageCommandIds), std::end(kPageCommandIds),
                               [id](const PageCommandId& c) { return c.id == id; });
  return at == std::end(kPageCommandIds) ? nullptr : at;
}

template <typename T, std::size_t N>
bool Contains(const T (&list)[N], CommandCode code) {
  return std::find(std::begin(list), std::end(list), code) != std::end(list);
}

const PageCommand* FindPageCommand(CommandCode code) {
  const auto at = std::find_if(std::begin(kPageCommands), std::end(kPageCommands),
                               [code](const PageCommand& c) { return c.code == code; });
  return at == std::end(kPageCommands) ? nullptr : at;
}

}  // namespace

CMainView::CommandRoute CMainView::RouteOf(CommandCode code) {
  if (Contains(kEditingRows, code)) return CommandRoute::kEditingRow;
  if (FindPageCommand(code)) return CommandRoute::kEntryPoint;
  if (Contains(kProgramCommands, code)) return CommandRoute::kProgram;
  if (Contains(kConsumed, code)) return CommandRoute::kConsumed;
  return CommandRoute::kFrame;
}

bool CMainView::RunPageCommand(CommandCode code, CommandState& state) {
  if (const PageCommand* c = FindPageCommand(code)) {
    const int done = c->run(*this, code);
    if (c->dropsOnlyWhenDone) state.drop = done != 0;
    return true;
  }
  if (Contains(kConsumed, code)) {
    // Not passed on, but not in silence either: this version has no such
    // work.
    RefuseCommand(code);
    return true;
  }
  if (!Contains(kProgramCommands, code)) return false;
  const PageWindowHost& host = ThePageWindowHost();
  if (!(host.windowCommand && host.windowCommand(*this, code))) RefuseCommand(code);
  return true;
}

bool CMainView::OnCommand(int id) {
  const PageCommandId* c = FindPageCommandId(id);
  if (!c || !doc_) return false;
  CommandUI ui;
  UpdateCommandUI(id, ui);
  if (!ui.enabled) return true;
  if (c->code == Code("72") && doc_->m_readOnly) return true;
  if (c->code) ExecuteCommand(c->code);
  else if (c->run) c->run(*this);
  return true;
}

bool CMainView::UpdateCommandUI(int id, CommandUI& ui) {
  const PageCommandId* c = FindPageCommandId(id);
  if (!c || !doc_) return false;
  const document::CEFADDoc& doc = *doc_;
  const bool block = doc.m_blockType != document::kNoBlock && doc.m_blockLineCount > 0;
  ui = CommandUI();
  switch (c->rule) {
    case Rule::kAlways: break;
    case Rule::kNoPendingMode: ui.enabled = !doc.m_pendingObject && doc.m_tableDrawMode == 0; break;
    case Rule::kTemporaryBlock: ui.enabled = block && doc.m_blockType == document::kTemporaryBlock; break;
    case Rule::kEditSelection:
      ui.enabled = block || !m_selection.empty() || GetCurrentItem() || !m_rectSelection.Normalized().IsEmpty();
      break;
    case Rule::kCurrentItem: ui.enabled = GetCurrentItem() != nullptr; break;
    case Rule::kPaste:
      ui.enabled =
          editing::CanPaste(editing::kPasteOtherPrograms | editing::kPasteOwnBlock | editing::kPasteOwnObjects) != 0 ||
          ClipboardHoldsItem();
      break;
    case Rule::kCodesShown: ui.check = doc.m_showCodes == 1 ? 1 : 0; break;
    case Rule::kRulersShown: ui.check = m_bShowRulers ? 1 : 0; break;
    case Rule::kScrollBarsShown: ui.check = m_bShowScrollBars ? 1 : 0; break;
    case Rule::kNormalPage: ui.check = doc.m_pageDisplayMode != 0 ? 1 : 0; break;
    case Rule::kPaperPage: ui.check = doc.m_pageDisplayMode == 0 ? 1 : 0; break;
    case Rule::kDrawTable: {
      const int mode = c->code == Code("FF") ? 1 : c->code == Code("G0") ? 2 : c->code == Code("G1") ? 3 : 4;
      ui.enabled = !doc.m_pendingObject;
      ui.check = doc.m_tableDrawMode == mode ? 1 : 0;
      break;
    }
    case Rule::kLinePane:
      ui.hasText = true;
      ui.text = LineIndicatorText();
      break;
    case Rule::kColumnPane:
      ui.hasText = true;
      ui.text = ColumnIndicatorText();
      ui.enabled = false;
      break;
  }
  return true;
}

void CMainView::RefuseCommand(CommandCode code) {
  const PageWindowHost& host = ThePageWindowHost();
  std::string word = host.commandWord ? host.commandWord(code) : std::string();
  if (word.empty()) word = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
  ShowStatusMessage(platform::G("^1本版本尚不能执行命令 ") + word);
}

}  // namespace pageview
