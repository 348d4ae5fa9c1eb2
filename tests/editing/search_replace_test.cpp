#include "editing/search_replace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "editing/user_input.h"
#include "editing_test_support.h"
#include "textcore/codes.h"

namespace {

using editing::FindReplaceRequest;
using editing::SearchCheck;
using editing::SearchList;
using platform::G;

// A two-byte code in its stored form from its class and parameter.
using edittest::Code;
const std::string kBlackText = Code(0x81, 0x80);  // "黑色字", a font colour

// The dialog as the search sees it, without a window.
class FakeDialog : public editing::SearchDialogControls {
 public:
  std::vector<std::string> ListItems(SearchList list) const override {
    auto it = lists.find(list);
    return it == lists.end() ? std::vector<std::string>{} : it->second;
  }
  void SetListItems(SearchList list, const std::vector<std::string>& items) override { lists[list] = items; }
  void SelectItem(SearchList list, int index) override { selected[list] = index; }
  void SetEditText(SearchList list, std::string_view text, bool) override { edits[list] = std::string(text); }
  void SetCheck(SearchCheck box, bool checked) override { checks[box] = checked; }
  void MoveOutOfRange(int top, int height) override { moves.push_back({top, height}); }

  std::map<SearchList, std::vector<std::string>> lists;
  std::map<SearchList, int> selected;
  std::map<SearchList, std::string> edits;
  std::map<SearchCheck, bool> checks;
  std::vector<std::pair<int, int>> moves;
};

// The dialog's options as a request carries them.
struct Options {
  int direction = 1;
  int wrap = 1;
  int complementary = 0;
  int ignoreCase = 1;
};

class SearchReplace : public edittest::EditingFixture {
 protected:
  SearchReplace() {
    editing::TheSearchState() = editing::SearchState{};
    editing::TheSearchWindows().showMatch = [this](document::CEFADDoc&, int line, int column, int& y) {
      shown.push_back({line, column});
      y = 100;
      return 16;
    };
  }
  ~SearchReplace() override {
    editing::TheSearchState() = editing::SearchState{};
    editing::TheSearchWindows() = editing::SearchWindows{};
    editing::TheUserInputHooks() = editing::UserInputHooks{};
  }

  // Sends one request as the dialog does; the callback's result.
  int Send(int kind, const std::string& text = {}, const std::string& replacement = {}, Options o = {}) {
    FindReplaceRequest r;
    r.kind = kind;
    r.dialog = &dialog;
    r.searchText = text;
    r.replacementText = replacement;
    r.direction = o.direction;
    r.wrap = o.wrap;
    r.complementary = o.complementary;
    r.ignoreCase = o.ignoreCase;
    r.codeGroup = group;
    r.specialItem = item;
    return editing::SearchDialogCallback(doc, r);
  }
  // Opens the dialog at the position, as the opener does.
  void Open(int line, int column) {
    dialog.line = line;
    dialog.column = column;
    Send(0);
  }
  std::pair<int, int> Position() const { return {dialog.line, dialog.column}; }
  std::pair<int, int> Match() const {
    const auto& s = editing::TheSearchState();
    return {s.matchStartLine, s.matchStartColumn};
  }
  // The byte column of the n-th (0-based) occurrence of the UTF-8 text in a
  // line of the document.
  int ColumnOf(int line, const char* utf8, int n = 0) const {
    const std::string_view text = doc.m_lines.Text(line);
    const std::string word = G(utf8);
    std::size_t at = text.find(word);
    while (n-- > 0 && at != std::string_view::npos) at = text.find(word, at + 1);
    return at == std::string_view::npos ? -1 : static_cast<int>(at);
  }

  document::CEFADDoc doc;
  FakeDialog dialog;
  int group = -1;
  int item = -1;
  std::vector<std::pair<int, int>> shown;
};

TEST_F(SearchReplace, FindsDownwardUpwardAndWrapsInGbkText) {
  LoadFixture(doc, "search_text.gbk");
  const std::string road = G("道路");
  struct Case {
    const char* name;
    std::pair<int, int> from;
    Options options;
    bool found;
    std::pair<int, int> match;
    const char* message;
  };
  const int last = doc.m_lines.GetUpperBound();
  const std::vector<Case> cases = {
      {"downward from the top", {0, 0}, {}, true, {0, 4}, nullptr},
      {"downward from inside the text", {2, 0}, {}, true, {3, ColumnOf(3, "道路")}, nullptr},
      {"downward past the last, wrapping", {last, 20}, {}, true, {0, 4}, "搜索至文件尾后又回绕"},
      {"downward past the last, no wrap", {last, 20}, {1, 0}, false, {}, "向下搜索:未找到"},
      {"upward: the last match before the cursor", {3, 0}, {-1, 1}, true, {1, ColumnOf(1, "道路")}, nullptr},
      {"upward: a match at the cursor is not found", {0, 4}, {-1, 1}, false, {}, "向上搜索:未找到"},
      {"upward from the end", {last, 30}, {-1, 0}, true, {last, ColumnOf(last, "道路")}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    editing::TheSearchState() = editing::SearchState{};
    shell.statusText.clear();
    document::CommandStatusText() = document::ReadyStatusText();
    doc.m_messageShown = 0;
    dialog.line = c.from.first;
    dialog.column = c.from.second;
    const int open = Send(2, road, {}, c.options);
    EXPECT_EQ(open, c.found ? 1 : 0);
    if (c.found) {
      EXPECT_EQ(Match(), c.match);
      EXPECT_EQ(Position(), c.match);
      // The match is the temporary block.
      EXPECT_EQ(doc.m_blockType, document::kTemporaryBlock);
      EXPECT_EQ(doc.m_blockFirstLine, c.match.first);
      EXPECT_EQ(doc.m_blockStartColumn, c.match.second);
      EXPECT_EQ(doc.m_blockEndColumn, c.match.second + 4);
    }
    if (c.message) {
      EXPECT_EQ(document::CommandStatusText(), G(c.message));
    }
  }
}

TEST_F(SearchReplace, FindAgainMovesOnAndAChangedTextIncludesThePosition) {
  LoadFixture(doc, "search_text.gbk");
  dialog.line = 0;
  dialog.column = 4;
  // A new text may match at the position itself.
  ASSERT_EQ(Send(2, G("道路")), 1);
  EXPECT_EQ(Match(), std::make_pair(0, 4));
  // The same text again goes on to the next match, and the next.
  ASSERT_EQ(Send(2, G("道路")), 1);
  EXPECT_EQ(Match(), std::make_pair(1, ColumnOf(1, "道路")));
  ASSERT_EQ(Send(2, G("道路")), 1);
  EXPECT_EQ(Match(), std::make_pair(3, ColumnOf(3, "道路")));
  // The dialog moved out of each shown match's rows.
  EXPECT_EQ(dialog.moves.size(), 3u);
  EXPECT_EQ(shown.back(), Match());
  // An empty text does nothing and keeps the dialog open.
  EXPECT_EQ(Send(2, ""), 1);
  EXPECT_EQ(Match(), std::make_pair(3, ColumnOf(3, "道路")));
}

TEST_F(SearchReplace, LettersMatchWithOrWithoutCase) {
  LoadFixture(doc, "search_text.gbk");
  struct Case {
    const char* text;
    int ignoreCase;
    int occurrence;  // which of "Road", "ROAD", "road"
  };
  const char* words[] = {"Road", "ROAD", "road"};
  for (const Case& c : std::vector<Case>{{"road", 1, 0}, {"road", 0, 2}, {"ROAD", 0, 1}, {"rOaD", 1, 0}}) {
    SCOPED_TRACE(std::string(c.text) + " ignore case " + std::to_string(c.ignoreCase));
    editing::TheSearchState() = editing::SearchState{};
    dialog.line = 1;
    dialog.column = 0;
    Options o;
    o.ignoreCase = c.ignoreCase;
    ASSERT_EQ(Send(2, c.text, {}, o), 1);
    EXPECT_EQ(Match(), std::make_pair(2, ColumnOf(2, words[c.occurrence])));
  }
}

TEST_F(SearchReplace, ComplementaryFindsFullWidthLettersAndCodesByName) {
  LoadFixture(doc, "search_text.gbk");
  Options o;
  o.complementary = 1;
  dialog.line = 0;
  dialog.column = 0;
  ASSERT_EQ(Send(3, "abc", {}, o), 1);
  EXPECT_EQ(Match(), std::make_pair(3, ColumnOf(3, "ＡＢＣ")));
  EXPECT_EQ(editing::TheSearchState().matchEndColumn, ColumnOf(3, "ＡＢＣ") + 6);

  // The display name of a code finds that code.
  SetText(doc, {"ab" + kBlackText + "cd", "x" + kBlackText});
  editing::TheSearchState() = editing::SearchState{};
  dialog.line = 0;
  dialog.column = 3;
  ASSERT_EQ(Send(3, textcore::ControlCodeName(kBlackText.data()), {}, o), 1);
  EXPECT_EQ(Match(), std::make_pair(1, 1));
  EXPECT_EQ(editing::TheSearchState().matchEndColumn, 3);
}

TEST_F(SearchReplace, CodeGroupsAndSpecialItemsCloseTheDialogAtTheMatch) {
  const std::string bold = Code(0x88, 0xFE);
  SetText(doc, {"plain", "ab" + kBlackText + "cd", "", "x" + kBlackText});
  doc.m_showCodes = 0;
  const int group = textcore::CodeGroupOf(0x81, 0x80);
  ASSERT_GT(group, 0);
  this->group = group - 1;
  Open(0, 0);
  EXPECT_EQ(dialog.lists[SearchList::kCodeGroups].size(), 48u);
  EXPECT_EQ(dialog.lists[SearchList::kSpecialItems].size(), 12u);
  // Found: the dialog closes with the match selected and codes shown.
  EXPECT_EQ(Send(4), 0);
  EXPECT_EQ(Position(), std::make_pair(1, 2));
  EXPECT_EQ(doc.m_showCodes, 1);
  EXPECT_EQ(doc.m_blockEndColumn, 4);
  // Go-Search repeats the group search from the cursor.
  int line = 1, column = 2;
  ASSERT_EQ(editing::ContinueSearch(doc, line, column), 1);
  EXPECT_EQ(std::make_pair(line, column), std::make_pair(3, 1));
  // The special item "empty line" from the top.
  this->group = -1;
  item = 0;
  dialog.line = 0;
  dialog.column = 0;
  EXPECT_EQ(Send(8), 0);
  EXPECT_EQ(Position(), std::make_pair(2, 0));
}

TEST_F(SearchReplace, OpeningTakesTheWordOrCodeAtTheCursor) {
  LoadFixture(doc, "search_text.gbk");
  // "EFAD" in line 1: the word at the cursor, found first at its own start.
  const int efad = ColumnOf(1, "EFAD");
  Open(1, efad + 2);
  EXPECT_EQ(dialog.edits[SearchList::kSearchText], "EFAD");
  EXPECT_EQ(editing::TheSearchState().prefilled, 1);
  ASSERT_EQ(Send(2, "EFAD"), 1);
  EXPECT_EQ(Match(), std::make_pair(1, efad));
  Send(1);
  EXPECT_EQ(editing::TheSearchState().searchHistory, std::vector<std::string>{"EFAD"});

  // On a code: its name, complementary and ignore case checked.
  SetText(doc, {"ab" + kBlackText + "cd"});
  dialog = FakeDialog{};
  Open(0, 2);
  EXPECT_EQ(dialog.edits[SearchList::kSearchText], textcore::ControlCodeName(kBlackText.data()));
  EXPECT_TRUE(dialog.checks[SearchCheck::kComplementary]);
  EXPECT_TRUE(dialog.checks[SearchCheck::kIgnoreCase]);

  // On a blank: the last search text comes back with its options.
  dialog = FakeDialog{};
  SetText(doc, {"a   b"});
  Open(0, 2);
  EXPECT_EQ(dialog.edits[SearchList::kSearchText], "EFAD");
  EXPECT_FALSE(dialog.checks[SearchCheck::kComplementary]);
  EXPECT_EQ(dialog.lists[SearchList::kSearchText], std::vector<std::string>{"EFAD"});
}

TEST_F(SearchReplace, HistoryPutsTheTextFirstWithoutDoubles) {
  SetText(doc, {"alpha beta gamma"});
  dialog.lists[SearchList::kSearchText] = {"beta", "alphabet", "gamma"};
  dialog.line = 0;
  dialog.column = 0;
  Send(2, "alpha");
  EXPECT_EQ(dialog.lists[SearchList::kSearchText], (std::vector<std::string>{"alpha", "beta", "gamma"}));
  Send(2, "GAMMA");
  EXPECT_EQ(dialog.lists[SearchList::kSearchText], (std::vector<std::string>{"GAMMA", "alpha", "beta"}));
  Send(2, "gamma");  // the first item already begins with it
  EXPECT_EQ(dialog.lists[SearchList::kSearchText], (std::vector<std::string>{"GAMMA", "alpha", "beta"}));
}

TEST_F(SearchReplace, ReplaceSelectsThenReplacesAndEachReplacementUndoesAlone) {
  LoadFixture(doc, "search_text.gbk");
  const std::vector<std::string> before = Lines(doc);
  dialog.line = 0;
  dialog.column = 0;
  // The first press only finds.
  ASSERT_EQ(Send(5, G("道路"), G("公路工程")), 1);
  EXPECT_EQ(Lines(doc), before);
  EXPECT_EQ(Match(), std::make_pair(0, 4));
  // The second replaces and selects the next.
  ASSERT_EQ(Send(5, G("道路"), G("公路工程")), 1);
  EXPECT_EQ(doc.m_lines.Text(0), G("关于公路工程设计文件的通知"));
  EXPECT_EQ(Match(), std::make_pair(1, ColumnOf(1, "道路")));
  ASSERT_EQ(Send(5, G("道路"), G("公路工程")), 1);
  EXPECT_EQ(ColumnOf(1, "道路"), -1);
  // Two replacements, two undo steps, the exact bytes back.
  std::int32_t line = 0, column = 0;
  doc.Undo(line, column);
  EXPECT_EQ(Lines(doc)[1], before[1]);
  EXPECT_NE(Lines(doc)[0], before[0]);
  doc.Undo(line, column);
  EXPECT_EQ(Lines(doc), before);
}

TEST_F(SearchReplace, ReplacingInACellKeepsOrMovesItsRightBorder) {
  LoadFixture(doc, "search_text.gbk");
  const int row = 7;
  const std::string original(doc.m_lines.Text(row));
  struct Case {
    const char* text;
    const char* replacement;
    const char* result;
  };
  const std::vector<Case> cases = {
      // Shorter: spaces before the border keep its column.
      {"道路", "路", "│路甲    │12.5        │"},
      // Longer: the cell's blanks make room.
      {"道路", "道路乙", "│道路乙甲│12.5        │"},
      // Longer than the blanks allow: the border moves right.
      {"道路", "一二三四", "│一二三四甲│12.5        │"},
      // Empty: the cell keeps its width.
      {"道路", "", "│甲      │12.5        │"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.replacement);
    editing::TheSearchState() = editing::SearchState{};
    dialog.line = row;
    dialog.column = 0;
    ASSERT_EQ(Send(5, G(c.text), G(c.replacement)), 1);
    Send(5, G(c.text), G(c.replacement));
    EXPECT_EQ(doc.m_lines.Text(row), G(c.result));
    std::int32_t line = 0, column = 0;
    doc.Undo(line, column);
    EXPECT_EQ(doc.m_lines.Text(row), original);
  }
}

TEST_F(SearchReplace, ReplaceAllCoversTheDocumentAndUndoesToTheExactBytes) {
  LoadFixture(doc, "search_text.gbk");
  const std::vector<std::string> before = Lines(doc);
  struct Case {
    int kind;
    int wrap;
    int expectedLeft;  // "道路" still in the text afterwards
  };
  for (const Case& c : std::vector<Case>{{7, 1, 0}, {6, 1, 0}, {7, 0, 2}}) {
    SCOPED_TRACE(c.kind * 10 + c.wrap);
    editing::TheSearchState() = editing::SearchState{};
    dialog.line = 3;  // from the middle
    dialog.column = 0;
    Options o;
    o.wrap = c.wrap;
    EXPECT_EQ(Send(c.kind, G("道路"), G("公路"), o), 0);
    int left = 0;
    for (int l = 0; l < doc.m_lines.GetSize(); ++l)
      for (int n = 0; ColumnOf(l, "道路", n) >= 0; ++n) ++left;
    EXPECT_EQ(left, c.expectedLeft);
    EXPECT_EQ(doc.m_lines.Text(7), G("│公路甲  │12.5        │"));
    UndoAll(doc);
    EXPECT_EQ(Lines(doc), before);
  }
}

TEST_F(SearchReplace, QuickReplaceUpwardFinishesTheLinesAboveInOnePass) {
  SetText(doc, {"x a x", "a a", "b", "a end"});
  dialog.line = 3;
  dialog.column = 0;
  Options o;
  o.direction = -1;
  EXPECT_EQ(Send(7, "a", "Q", o), 0);
  EXPECT_EQ(Texts(doc), (std::vector<std::string>{"x Q x", "Q Q", "b", "a end"}));
  EXPECT_EQ(document::CommandStatusText(), G("向上替换完毕,共替换了3处"));
}

TEST_F(SearchReplace, ShownReplaceAllStopsAtAKeyOrAClickAndKeepsTheDialog) {
  SetText(doc, {"a a a a a a"});
  std::deque<editing::PendingInput> script(2);
  editing::PendingInput key;
  key.keyPressed = true;
  script.push_back(key);
  std::vector<int> sleeps;
  editing::TheUserInputHooks().sleep = [&](int ms) { sleeps.push_back(ms); };
  editing::TheUserInputHooks().takeInput = [&](bool) {
    editing::PendingInput next = script.empty() ? editing::PendingInput{} : script.front();
    if (!script.empty()) script.pop_front();
    return next;
  };
  dialog.line = 0;
  dialog.column = 0;
  EXPECT_EQ(Send(6, "a", "b"), 1);
  EXPECT_EQ(doc.m_lines.Text(0), "b b a a a a");
  EXPECT_EQ(sleeps, (std::vector<int>{300, 300, 300}));

  // Moving the mouse right speeds up, moving it back resets the pace.
  SetText(doc, {"a a a a a a"});
  editing::TheSearchState() = editing::SearchState{};
  sleeps.clear();
  auto move = [](int x) {
    editing::PendingInput m;
    m.moved = true;
    m.x = x;
    return m;
  };
  script = {move(10), move(20), move(30), move(25), {}, {}};
  EXPECT_EQ(Send(6, "a", "b"), 0);
  EXPECT_EQ(doc.m_lines.Text(0), "b b b b b b");
  EXPECT_EQ(sleeps, (std::vector<int>{300, 300, 262, 229, 300, 300}));
}

TEST_F(SearchReplace, ReplaceAllStopsOnARunawayLineAndAtTheLineLimit) {
  // Over 200 replacements that leave the position on one line.
  SetText(doc, {std::string(300, 'a')});
  dialog.line = 0;
  dialog.column = 0;
  EXPECT_EQ(Send(7, "a", "b"), 0);
  EXPECT_EQ(std::count(doc.m_lines.Text(0).begin(), doc.m_lines.Text(0).end(), 'b'), 202);
  EXPECT_EQ(document::CommandStatusText(), G("在本行上替换次数太多,怀疑有问题而中止!"));

  // A line that would grow past 2010 bytes: the replacement is refused
  // and nothing of the line is lost.
  std::string line = std::string(1000, 'x');
  for (int i = 0; i < 30; ++i) line += " ab";
  SetText(doc, {line});
  editing::TheSearchState() = editing::SearchState{};
  document::CommandStatusText() = document::ReadyStatusText();
  doc.m_messageShown = 0;
  dialog.line = 0;
  dialog.column = 0;
  EXPECT_EQ(Send(7, "ab", std::string(60, 'z')), 0);
  EXPECT_EQ(document::CommandStatusText(), G("替换时候出错"));
  const std::string_view after = doc.m_lines.Text(0);
  EXPECT_LE(after.size(), 2010u);
  EXPECT_EQ(after.substr(0, 1001), line.substr(0, 1001));
  EXPECT_NE(after.find("ab ab"), std::string_view::npos);
  EXPECT_EQ(after.substr(after.size() - 2), "ab");
}

TEST_F(SearchReplace, AMatchOverASoftReturnLosesItsCharactersOnEveryLine) {
  SetLines(doc, {"\rtext ab", "\n    cd more"});
  dialog.line = 0;
  dialog.column = 0;
  ASSERT_EQ(Send(2, "ab cd"), 1);
  EXPECT_EQ(editing::TheSearchState().matchEndLine, 1);
  Send(5, "ab cd", "XY");
  EXPECT_EQ(Texts(doc), (std::vector<std::string>{"text XY", "     more"}));
}

TEST_F(SearchReplace, RefusedReplacementsChangeNothing) {
  SetText(doc, {"abc"});
  int sl = 0, sc = 0, el = 0, ec = 0;
  // No current match.
  EXPECT_EQ(editing::ReplaceMatch(doc, sl, sc, el, ec), -1);
  // A match past the text.
  auto& s = editing::TheSearchState();
  s.found = 1;
  s.matchStartLine = s.matchEndLine = 5;
  EXPECT_EQ(editing::ReplaceMatch(doc, sl, sc, el, ec), -1);
  // A code group chosen.
  s.matchStartLine = s.matchEndLine = 0;
  s.codeGroup = 3;
  EXPECT_EQ(editing::ReplaceMatch(doc, sl, sc, el, ec), -1);
  EXPECT_EQ(doc.m_lines.Text(0), "abc");
  EXPECT_FALSE(doc.CanUndo());
  // Go-Search with nothing to look for does nothing.
  s = editing::SearchState{};
  int line = 0, column = 0;
  EXPECT_EQ(editing::ContinueSearch(doc, line, column), 0);
}

}  // namespace
