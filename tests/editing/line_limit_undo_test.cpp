// Commands that make a line longer than the 2010-byte limit: the line is cut
// with the warning, and undo gives back exactly the lines before the command,
// redo exactly the lines it left.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "editing/block_copy_move.h"
#include "editing/block_model.h"
#include "editing/line_commands.h"
#include "editing/typing.h"
#include "editing_test_support.h"
#include "platform/cp936.h"
#include "platform/prompter.h"

namespace {

using document::CEFADDoc;
using platform::G;

class LineLimitUndoTest : public edittest::EditingFixture {
 protected:
  LineLimitUndoTest() : prompterScope_(prompter) {}

  static void UndoOne(CEFADDoc& doc) {
    std::int32_t line = 0, column = 0;
    doc.Undo(line, column);
  }
  static void RedoAll(CEFADDoc& doc) {
    for (int guard = 0; doc.CanRedo() && guard < 10000; ++guard) {
      std::int32_t line = 0, column = 0;
      doc.Redo(line, column);
    }
  }
  int Warnings() const {
    int n = 0;
    for (const auto& asked : prompter.asked()) n += asked.text == G("本操作引起行长超界,丢失文字了,请撤销操作!");
    return n;
  }

  platform::ScriptedPrompter prompter;

 private:
  platform::ScopedPrompter prompterScope_;
};

// A text of n bytes that tells its positions apart (a run of digits with a
// Chinese character now and then, so that a cut may fall inside a pair).
std::string Numbered(char first, int n) {
  std::string out;
  for (int i = 0; static_cast<int>(out.size()) < n; ++i) {
    if (i % 37 == 36 && static_cast<int>(out.size()) + 2 <= n) out += G("中");
    else out += static_cast<char>(first + i % 10);
  }
  return out;
}

// The lengths of the lines, for a short message.
std::string Shape(const std::vector<std::string>& lines) {
  std::string out = std::to_string(lines.size()) + " lines:";
  for (const std::string& l : lines) out += " " + std::to_string(l.size() - 1);
  return out;
}

struct LimitCase {
  const char* name;
  std::vector<std::string> texts;
  // The command, run as the windows run it (one undo record a call of
  // `record`).
  std::function<void(CEFADDoc&, const std::function<void(std::function<void(int&, int&)>, int, int)>&)> command;
};

TEST_F(LineLimitUndoTest, UndoAndRedoOfACommandThatCutALineAreExact) {
  const std::string full = Numbered('0', 2000);
  const LimitCase cases[] = {
      {"Del-back joins a 16-byte line to a 2000-byte line",
       {"first", full, std::string(16, 'b'), "last"},
       [](CEFADDoc& doc, const auto& record) {
         record([&](int& line, int& column) { editing::DeleteBackward(doc, line, column, 0); }, 2, 0);
       }},
      {"Del joins a 16-byte line to a 2000-byte line",
       {full, "bbbbbbbbbbbbbbbb", "last"},
       [](CEFADDoc& doc, const auto& record) {
         record([&](int& line, int& column) { editing::DeleteAtCaret(doc, line, column); }, 0, 2000);
       }},
      {"Del joins a line of Chinese: the cut falls inside a pair",
       {Numbered('0', 1999) + G("文"), G("中文中文中文中文"), ""},
       [](CEFADDoc& doc, const auto& record) {
         record([&](int& line, int& column) { editing::DeleteAtCaret(doc, line, column); }, 0, 2001);
       }},
      {"16 letters typed one by one into the middle of a 2000-byte line",
       {"title", full, "after"},
       [](CEFADDoc& doc, const auto& record) {
         int at = 1000;
         for (char c = 'a'; c < 'a' + 16; ++c)
           record(
               [&, c](int& line, int& column) {
                 std::string typed(1, c);
                 editing::TypeText(doc, typed, line, column);
                 at = column;
               },
               1, at);
       }},
      {"16 letters typed at once into the middle of a 2000-byte line",
       {full},
       [](CEFADDoc& doc, const auto& record) {
         record(
             [&](int& line, int& column) {
               std::string typed(16, 'x');
               editing::TypeText(doc, typed, line, column);
             },
             0, 1000);
       }},
      {"a 2 x 20 rectangle moved (overwrite) onto two 2000-byte lines",
       {full, Numbered('A', 2000), std::string(20, 'r'), std::string(20, 's'), "end"},
       [](CEFADDoc& doc, const auto& record) {
         editing::TakeBlockOwnership(doc);
         doc.m_blockType = document::kRectBlock;
         doc.m_blockFirstLine = 2;
         doc.m_blockLineCount = 2;
         doc.m_blockStartColumn = 0;
         doc.m_blockEndColumn = 19;
         record([&](int& line, int& column) { editing::MoveBlockOverwrite(doc, line, column); }, 0, 1995);
       }},
  };
  for (const LimitCase& c : cases) {
    SCOPED_TRACE(c.name);
    CEFADDoc doc;
    doc.m_typesetMode = 0;
    SetText(doc, c.texts);
    prompter.Clear();
    const std::vector<std::string> before = Lines(doc);
    std::vector<std::vector<std::string>> states{before};
    auto record = [&](std::function<void(int&, int&)> step, int line, int column) {
      doc.BeginUndoRecord(line, static_cast<std::int16_t>(column));
      step(line, column);
      doc.EndUndoRecord(line, column);
      // Typed letters may join the record before.
      if (doc.undoDepth_ + 1 > static_cast<int>(states.size())) states.push_back(Lines(doc));
      else states.back() = Lines(doc);
    };
    c.command(doc, record);
    const std::vector<std::string> after = Lines(doc);
    ASSERT_NE(after, before);
    EXPECT_GE(Warnings(), 1) << "the command did not reach the line limit";
    for (int i = 0; i < doc.m_lines.GetSize(); ++i) EXPECT_LE(doc.m_lines.Text(i).size(), 2010u) << "line " << i;
    // Each undo gives back the lines before that record; the last the lines
    // before the command.
    for (std::size_t k = states.size() - 1; k > 0 && doc.CanUndo(); --k) {
      UndoOne(doc);
      if (Lines(doc) != states[k - 1]) {
        ADD_FAILURE() << "undo of record " << k << ": " << Shape(Lines(doc)) << " for " << Shape(states[k - 1]);
        break;
      }
    }
    EXPECT_EQ(Shape(Lines(doc)), Shape(before));
    EXPECT_EQ(Lines(doc), before);
    RedoAll(doc);
    EXPECT_EQ(Shape(Lines(doc)), Shape(after));
    EXPECT_EQ(Lines(doc), after);
    // And again: undo after a redo is as exact.
    UndoAll(doc);
    EXPECT_EQ(Lines(doc), before);
  }
}

}  // namespace
