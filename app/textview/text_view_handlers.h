// The text window's command handlers: the rules they follow that need no
// window (paging steps, tab stops, font and colour steps, the typeset
// margins, the left strip's tips, the status panes, the refusal texts, the
// date and time texts, the character information), and the choosers of
// texts the handlers type (date and time), which a test replaces.
//
// The handlers themselves are members of CEFADView (text_view.h), defined
// in text_view_handlers.cpp.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/profile/command_table.h"

class QWidget;

namespace document {
class CEFADDoc;
}

namespace app {

// --- refusal and status texts (GBK) ------------------------------------------
struct HandlerTexts {
  std::string blockNotVisible;      // a block no pane shows cannot be deleted
  std::string temporaryBlockFirst;  // a temporary block must go first
  std::string noLastingBlock;       // no block to copy
  std::string nothingToMove;        // no block of the document's own
  std::string clipboardEmpty;
  std::string clipboardNotRect;
  std::string cannotReplaceTemporary;  // line and rectangle blocks
  std::string noRectForLines;          // Blk-Draw without a rectangle
  std::string goToLinePrompt;          // "%d": the number of lines
  std::string tableColumn;             // "%d": a table column number
  std::string noPrintInfo;             // Show-Word-Info that cannot read
  std::string printInfoTitle;
};
const HandlerTexts& TheHandlerTexts();

// The status text of a command whose editing operation the program does
// not have yet (GBK).
std::string NotAvailableText(CommandCode code);

// --- paging ----------------------------------------------------------------------
// Pages scrolled per auto-repeat of PgUp/PgDn: (last line index / page, at
// least 1) / 32, kept between 2 and 4.
int RepeatedPageCount(int lastLine, int page);

// --- tab stops -------------------------------------------------------------------
using TabStops = std::array<std::uint16_t, 30>;
// Sets or clears a tab stop at a display column: the first stop within 3
// columns goes (never the first stop, the last place takes the former last
// + 10); otherwise the column goes in before the first stop right of it
// (the last stop is lost). False when nothing changed.
bool ToggleTabStopAt(TabStops& stops, int column);

// --- text-window font and colours -------------------------------------------------
// CellFontCode = kind * 256 + size. Step 1 or -1: kinds 3 and 4 change the
// size by one, wrapping between 48 and 12; any other kind becomes kind 3,
// size 25.
int StepCellFontCode(int code, int step);
// The colour scheme after a step: 1..9 forward (1, 2, .., 9, 15, 1), below 0
// backward; above 10 the scheme value - 10 (7 when that is not a scheme); a
// current scheme outside the cycle becomes 7 without a step.
int StepColorScheme(int scheme, int value);
bool IsColorScheme(int scheme);
// The scheme of a choice of the text background dialog (0 to 8).
int SchemeOfBackgroundChoice(int choice);

// --- typeset margins ----------------------------------------------------------------
// The margins the typeset dialog's answer leaves: an even left margin other
// than 0 goes down by 1, an odd right margin up by 1; they are taken only
// when 0 < left < 120 and 8 < right - left <= 180. True when taken.
bool TakeTypesetMargins(int newLeft, int newRight, std::int32_t& left, std::int32_t& right);

// --- the left strip's tips, the status panes --------------------------------------------
// The tip of the strip left of the text at height y, divided into eight
// bands from top to bottom (top inclusive, bottom exclusive); empty outside.
std::string StripTipText(int y, int top, int bottom);
std::string LinePaneText(unsigned line);      // "%u行", 1-based
std::string ColumnPaneText(unsigned column);  // "%u列", 1-based

// --- per-command state ----------------------------------------------------------------
// The flag byte of the deleted-text buffer after a command: Del sets bit 0
// and clears bits 1 and 7, Del-back sets bit 1 and clears bits 0 and 7,
// every other command makes it 0.
std::uint8_t DeletedTextFlagAfter(std::uint8_t flag, CommandCode code);
// The variant a repeated key passes: 09/10 modulo 2, Def-blk and Deal-|
// modulo 4, Deal--, Data-set, Short-- and Short-| modulo 3, Center-Space
// 3 + modulo 2; others the count itself.
int RepeatVariant(CommandCode code, int repeatCount);

// --- date and time ---------------------------------------------------------------------
// Asks for the text to type; none when cancelled. The default runs the date
// or time dialog; a test puts its own.
using TextChooser = std::function<std::optional<std::string>(document::CEFADDoc&)>;
TextChooser& DateChooser();
TextChooser& TimeChooser();

// --- typeset parameters -------------------------------------------------------------
// What the typeset dialog edits: mode 0 off, 1 soft, 2 hard; the margins;
// break at the page's text width; typing re-flows.
struct TypesetChoice {
  int mode = 0;
  int leftMargin = 1;
  int rightMargin = 70;
  bool autoMargins = true;
  bool autoReform = true;
};
// Asks for the typeset parameters; true on OK. The window program installs
// its dialog; without one, typeset mode cannot be switched on.
using TypesetChooser = std::function<bool(TypesetChoice& choice, QWidget* parent)>;
TypesetChooser& TheTypesetChooser();
// Typeset mode switched on through the typeset dialog: the mode, options
// and margins the user chose; false when cancelled or there is no dialog.
bool ChooseTypesetMode(document::CEFADDoc& doc, QWidget* parent);

// The table creation dialog for Make-table, unless one is installed.
void InstallTableCreateDialog();

// --- the mouse -------------------------------------------------------------------------
// The mouse drag in progress (0 none); block extension by keys does not
// continue a block while the mouse drags one.
extern int theMouseDragMode;

// --- framework ids -----------------------------------------------------------------------
// The command code a framework command id of the text window runs; 0 none.
CommandCode CommandCodeOfId(int id);

// --- character information --------------------------------------------------------------
// What the status line says about the character at a byte offset of a line
// body (GBK); empty when the offset lies at or after the end.
std::string CharacterInfoText(std::string_view body, int offset);

}  // namespace app
