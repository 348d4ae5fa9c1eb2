// Search and replace (Search "搜索替换", Go-Search "继续搜索"): the find and
// replace dialog hands every button to the document's callback, which finds
// the next text, code of a code group or special item, makes it the
// temporary block and shows it in a text pane, replaces it, or replaces all
// matches. One program-wide SearchState keeps the texts, the options, the
// histories and the current match between commands and documents.
//
// Positions are a line index and a byte column of the line's text; end
// columns are exclusive.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace document {
class CEFADDoc;
}

namespace editing {

// The combo boxes of the dialog that the search fills and reads.
enum class SearchList {
  kSearchText,    // 1177 "欲查询字符串:"
  kReplacement,   // 1178 "替换成字符串:"
  kCodeGroups,    // 1190 "欲查询命令码:"
  kSpecialItems,  // 1213 "欲查询项目:"
};

// Its check boxes.
enum class SearchCheck {
  kIgnoreCase,     // 1106 "忽略半角大小写"
  kComplementary,  // 1105 "按互补方式查询"
  kWrap,           // 1107 "允许文件尾回绕"
};

// The dialog as the search sees it: its lists (GBK texts), check boxes and
// position. The position starts as the opener's cursor, follows the matches
// and replacements and goes back to the opener when the dialog closes.
class SearchDialogControls {
 public:
  virtual ~SearchDialogControls() = default;
  virtual std::vector<std::string> ListItems(SearchList list) const = 0;
  // Replaces the items; the text in the box's edit part stays.
  virtual void SetListItems(SearchList list, const std::vector<std::string>& items) = 0;
  virtual void SelectItem(SearchList list, int index) = 0;
  // Sets the text of the box's edit part, all of it selected when asked.
  virtual void SetEditText(SearchList list, std::string_view text, bool selected) = 0;
  virtual void SetCheck(SearchCheck box, bool checked) = 0;
  // Moves the dialog out of the vertical screen range [top, top + height).
  virtual void MoveOutOfRange(int top, int height) = 0;

  int line = 0;
  int column = 0;
};

// FindReplaceRequest: what the dialog sends for one button.
struct FindReplaceRequest {
  // 0 opening, 1 closing, 2 find, 3 find complementary, 4 find a code of
  // the chosen group, 5 replace, 6 replace all shown, 7 quick replace, 8 find
  // the chosen special item.
  int kind = 0;
  SearchDialogControls* dialog = nullptr;
  std::string searchText;       // as typed (GBK)
  std::string replacementText;  // as typed (GBK)
  int codeGroup = -1;           // selection of the code-group list, -1 none
  int direction = 1;            // -1 "向上", else 1
  int wrap = 0;
  int complementary = 0;
  int ignoreCase = 0;
  int specialItem = -1;  // selection of the special-item list, -1 none
};

// The callback the dialog calls: nonzero keeps it open.
using SearchCallback = std::function<int(FindReplaceRequest&)>;

// The program's search state (nothing of it is saved).
struct SearchState {
  std::vector<std::string> searchHistory;
  std::vector<std::string> replacementHistory;
  std::string searchText;       // normalised
  std::string replacementText;  // normalised
  int codeGroup = -1;           // 0-based group index, -1 none
  int specialItem = -1;         // 0-based item index, -1 none
  // The dialog's search text is the text taken at the cursor on opening.
  int prefilled = 0;
  int prefillLine = 0;
  int prefillColumn = 0;
  std::string prefillText;
  int ignoreCase = 1;
  int forward = 1;
  int wrap = 0;
  int complementary = 0;
  // The match fields hold a match that Replace may replace.
  int found = 0;
  int matchStartLine = 0;
  int matchStartColumn = 0;
  int matchEndLine = 0;
  int matchEndColumn = 0;

  // Finds the next match of the current kind from the position (downward
  // with wrap, or the last match before it upward) and stores it.
  bool Find(document::CEFADDoc& doc, int line, int column, int include);
  // Makes the current match the document's temporary block.
  void SelectMatch(document::CEFADDoc& doc);
};

SearchState& TheSearchState();

// What the search needs of the windows, installed by the window program.
struct SearchWindows {
  // Runs the find and replace dialog modally for the document with the
  // callback, starting at the position; the position the dialog ended at.
  std::function<void(document::CEFADDoc&, const SearchCallback&, int& line, int& column)> runDialog;
  // Shows the position in the document's first text window that has a size
  // (codes shown when it lies on a code, caret placed, panes repainted);
  // returns the pane's cell height with the screen y of the caret row's
  // top, or 0 when no text window has a size.
  std::function<int(document::CEFADDoc&, int line, int column, int& screenY)> showMatch;
};
SearchWindows& TheSearchWindows();

// CEFADDoc::SearchReplace: runs the dialog; the position becomes the
// dialog's; the found flag of the search state.
int SearchReplace(document::CEFADDoc& doc, int& line, int& column);
// CEFADDoc::ContinueSearch: the last search from the position, excluding the
// character there; 1 with the position at the selected match, else 0.
int ContinueSearch(document::CEFADDoc& doc, int& line, int& column);
// CEFADDoc::SearchDialogCallback.
int SearchDialogCallback(document::CEFADDoc& doc, FindReplaceRequest& request);

// The steps of the callback.
void InitSearchDialog(document::CEFADDoc& doc, FindReplaceRequest& request);
void SaveSearchHistory(FindReplaceRequest& request);
// Takes the texts and options of the request; true when a text changed.
int StoreSearchTexts(document::CEFADDoc& doc, FindReplaceRequest& request);
int FindAndShow(document::CEFADDoc& doc, FindReplaceRequest& request, int include, int show);
int FindCodeOrItem(document::CEFADDoc& doc, FindReplaceRequest& request);
int ReplaceOnce(document::CEFADDoc& doc, FindReplaceRequest& request);
// shown: replace all one by one (request 6), else quick replace (7).
int ReplaceAll(document::CEFADDoc& doc, FindReplaceRequest& request, bool shown);

// CEFADDoc::ReplaceMatch: replaces the current match as one undo record. 0
// with the replacement's line and columns, or -1 when refused (nothing
// changed): a code group or special item chosen, no current match, the match
// past the last line, or a line that would grow past the line limit.
int ReplaceMatch(document::CEFADDoc& doc, int& startLine, int& startColumn, int& endLine, int& endColumn);
// CEFADDoc::SelectRange: the range becomes the temporary block of the
// document, which takes the block ownership.
void SelectRange(document::CEFADDoc& doc, int startLine, int startColumn, int endLine, int endColumn);
// CEFADDoc::ShowMatchInTextPane: see SearchWindows::showMatch.
int ShowMatchInTextPane(document::CEFADDoc& doc, int line, int column, int& screenY);
// CEFADDoc::RevealCodeAt: codes are shown when the position holds a code.
int RevealCodeAt(document::CEFADDoc& doc, int line, int column);
// CEFADDoc::ReportNotFound.
void ReportNotFound(document::CEFADDoc& doc);

}  // namespace editing
