// The print-control code operations of a document: the generator's codes,
// their stored forms, the differences between two states, single codes that
// vanish when they change nothing, and a code over a range that leaves the
// text around it as it was.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "doc_test_support.h"
#include "platform/cp936.h"
#include "support/qt_app.h"
#include "textcore/codes.h"
#include "textcore/line_records.h"
#include "textcore/units.h"

// This file's helpers and cases in a namespace of their own: the test
// program compiles its files a few together.
namespace code_operations_cases {

namespace {

using document::AttributeKind;
using document::AttributesAt;
using document::CEFADDoc;
using document::MakeAttributeKind;
using platform::G;
using textcore::CharAttributes;

// The readable form, class byte first. The generator writes this form, and GetCodeLength turns it
// into the stored one.
std::string Decoded(int codeClass, int parameter) {
  return std::string{static_cast<char>(codeClass), static_cast<char>(parameter)};
}
// The form inside a document line: the bytes are swapped and the class is lowered by 0x60, so 88
// FE becomes FE 28.
std::string Stored(int codeClass, int parameter) {
  return std::string{static_cast<char>(parameter), static_cast<char>(codeClass - 0x60)};
}

class CodeOperationsTest : public doctest::DocFixture {
 protected:
  CodeOperationsTest() { efadtest::EnsureQtApp(); }
  // The size comes from the document, not from the constructor, so states built by hand agree with
  // what the document treats as its default.
  CharAttributes Defaults() const {
    CharAttributes a;
    doc.SetDefaultCharSize(a);
    return a;
  }
  // Side -1 reads in front of the codes at the column, side 1 behind them. A failed read is
  // reported but does not stop the test, because the function returns a value.
  AttributesAt At(int line, int column, int side) {
    AttributesAt at;
    EXPECT_TRUE(doc.ReadAttributes(line, column, side, at)) << line << ":" << column;
    return at;
  }
  CEFADDoc doc;
};

// One row of the generator table: set changes a default state, flags gives its effect bits, and
// code is what must come out for that kind and sub-kind.
struct GenerateCase {
  const char* name;
  int kind, sub;
  std::function<void(CharAttributes&)> set;
  textcore::EffectFlags flags;
  std::string code;  // decoded two-byte form, a caret code, or empty for none
  int skipResult;    // the result with skip-defaults 1
};

TEST_F(CodeOperationsTest, GeneratorWritesTheCodeOfEachKind) {
  // The rows pair values that have a short code with neighbours that do not. Chinese font 3 gives
  // parameter 128 + 3 = 131. Outline 0x0403 with grey has a two-byte code, while the same outline
  // in red is spelled out as "^#fs(4,3,(255,0,0))", 4 and 3 being its high and low byte. Rotation
  // 90 has a code, but 45 has none, so the result is 0 and the text empty.
  const std::vector<GenerateCase> cases = {
      {"chinese font", 1, 0, [](CharAttributes& a) { a.m_chineseFont = 3; }, 0, Decoded(0x91, 131), 1},
      {"western font", 3, 0, [](CharAttributes& a) { a.m_westernFont = 17; }, 0, Decoded(0x96, 145), 1},
      {"line spacing 20", 5, 0, [](CharAttributes& a) { a.m_lineSpacing = 20; }, 0, Decoded(0x9B, 132), 1},
      {"line spacing -5", 5, 0, [](CharAttributes& a) { a.m_lineSpacing = -5; }, 0, Decoded(0x88, 128), 1},
      {"char spacing", 6, 0, [](CharAttributes& a) { a.m_charSpacing = 10; }, 0, Decoded(0x99, 194), 1},
      {"shadow grey", 13, 0, [](CharAttributes& a) { a.m_outline = 0x0403, a.m_outlineColor = 0xC0C0C0; }, 0,
       Decoded(0x95, 137), 1},
      {"shadow red", 13, 0, [](CharAttributes& a) { a.m_outline = 0x0403, a.m_outlineColor = 0x0000FF; }, 0,
       "^#fs(4,3,(255,0,0))", 1},
      {"no shadow", 13, 0, [](CharAttributes&) {}, 0, Decoded(0x95, 0x8F), 0},
      {"rotation 90", 21, 0, [](CharAttributes& a) { a.m_rotation = 90; }, 0, Decoded(0x94, 0x8A), 1},
      {"rotation 45", 21, 0, [](CharAttributes& a) { a.m_rotation = 45; }, 0, "", 0},
      {"slant 3", 23, 0, [](CharAttributes& a) { a.m_slant = 3; }, 0, "", 0},
      {"own colour", 10, 0, [](CharAttributes& a) { a.m_textColor = platform::RGB(1, 2, 3); }, 0, "^#fc((1,2,3))", 1},
      {"preset red", 10, 0, [](CharAttributes& a) { a.m_textColor = platform::RGB(255, 0, 0); }, 0, Decoded(0x81, 0x8C),
       1},
      {"black is the default", 10, 0, [](CharAttributes&) {}, 0, Decoded(0x81, 0x80), 0},
      {"size of a caret row", 4, 0,
       [](CharAttributes& a) { a.m_width = a.m_height = static_cast<std::uint16_t>(textcore::TenthMmToDots(140)); }, 0,
       Decoded(0x82, 0xE0), 1},
      {"size without a row", 4, 0,
       [](CharAttributes& a) {
         // No two-byte code stands for 13 by 37 mm, so the generator falls back to the caret form,
         // with the tenths turned back into millimetres.
         a.m_width = static_cast<std::uint16_t>(textcore::TenthMmToDots(130));
         a.m_height = static_cast<std::uint16_t>(textcore::TenthMmToDots(370));
       },
       0, "^#fts(13,37)", 1},
      {"background off", 9, 1, [](CharAttributes&) {}, 0, Decoded(0x81, 0xBF), 0},
      {"dotted background", 9, 0, [](CharAttributes&) {}, 1u << 2, Decoded(0x95, 128), 1},
      {"thick underline", 12, 1, [](CharAttributes&) {}, 1u << 19, Decoded(0x94, 0x94), 1},
      {"box", 28, 0, [](CharAttributes&) {}, 1u << 1, Decoded(0x94, 0x82), 1},
      {"bold", 29, 0, [](CharAttributes& a) { a.m_bold = 1; }, 0, Decoded(0x88, 0xFE), 1},
      {"not bold", 29, 0, [](CharAttributes&) {}, 0, Decoded(0x88, 0xFF), 0},
      {"hollow", 20, 0, [](CharAttributes& a) { a.m_outline = 1, a.m_outlineColor = textcore::kNoColor; }, 0,
       Decoded(0x94, 0x80), 1},
      {"no print", 48, 0, [](CharAttributes& a) { a.m_print = 0; }, 0, Decoded(0x94, 0xA4), 1},
      {"unknown kind", 8, 0, [](CharAttributes&) {}, 0, "", 0},
  };
  for (const GenerateCase& c : cases) {
    SCOPED_TRACE(c.name);
    CharAttributes a = Defaults();
    c.set(a);
    std::string code;
    // With skip-defaults 0 a default value is written as well: "not bold" gives 88 FF and the
    // result 1.
    EXPECT_EQ(doc.GenerateAttributeCode(code, c.kind, c.sub, a, c.flags, {}, 0), c.code.empty() ? 0 : 1);
    EXPECT_EQ(code, c.code);
    // With skip-defaults 1 the same call returns 0 for a default. The result therefore decides
    // whether a code is needed, not whether the buffer is empty.
    EXPECT_EQ(doc.GenerateAttributeCode(code, c.kind, c.sub, a, c.flags, {}, 1), c.skipResult);
    EXPECT_EQ(code, c.code) << "the code stays in the buffer";
  }
}

TEST_F(CodeOperationsTest, RangeCodesTakeTheirParametersFromTheLastRecordOfTheKind) {
  std::vector<std::uint8_t> params;
  textcore::AppendRangeParamColor(params, 1, 0, platform::RGB(1, 1, 1));
  // A later colour record than the one above; the background code must be built from this one,
  // (0,0,128), and not from (1,1,1).
  textcore::AppendRangeParamColor(params, 3, 1, platform::RGB(0, 0, 128));
  const std::uint32_t colours[] = {platform::RGB(1, 2, 3), platform::RGB(4, 5, 6)};
  // Appending a gradient can fail, and the checks below would then have no record to read.
  ASSERT_TRUE(textcore::AppendRangeParamGradient(params, 4, 1, textcore::kRangeForeGradient, 2, colours));
  std::string code;
  const CharAttributes a = Defaults();
  EXPECT_EQ(doc.GenerateAttributeCode(code, 9, 1, a, textcore::effect::kBackColor, params, 1), 1);
  EXPECT_EQ(code, Decoded(0x81, 0xA1)) << "bc((0,0,128)) is a preset";
  EXPECT_EQ(doc.GenerateAttributeCode(code, 11, 2, a, textcore::effect::kForeGradient, params, 1), 1);
  EXPECT_EQ(code, "^#fcc(2,(1,2,3),(4,5,6))");
  // Without the effect bit the range is off whatever the records say.
  EXPECT_EQ(doc.GenerateAttributeCode(code, 11, 2, a, 0, params, 1), 0);
  // The off code is still written although the result is 0; its class byte alone is checked.
  EXPECT_EQ(code.substr(0, 1), std::string(1, '\x81'));
}

TEST_F(CodeOperationsTest, CodeLengthGivesTheStoredForm) {
  std::string two = Decoded(0x88, 0xFE);
  // The argument is rewritten in place and the result is its stored length.
  EXPECT_EQ(CEFADDoc::GetCodeLength(two), 2);
  EXPECT_EQ(two, Stored(0x88, 0xFE));
  std::string caret = "^#fc((1,2,3))";
  // 13 characters become 26 bytes. The first pair stands for "^", with 0x80 added to the character
  // and 0x89 as its class.
  EXPECT_EQ(CEFADDoc::GetCodeLength(caret), 26);
  EXPECT_EQ(caret.substr(0, 2), Stored(0x89, 0x80 + '^'));
  // A parameter of 0x7F lacks the high bit, so the pair is not a code and the length is 0, as for
  // an empty string.
  std::string noCode = Decoded(0x88, 0x7F);
  EXPECT_EQ(CEFADDoc::GetCodeLength(noCode), 0);
  std::string empty;
  EXPECT_EQ(CEFADDoc::GetCodeLength(empty), 0);
}

TEST_F(CodeOperationsTest, DifferencesNameEveryChangedAttribute) {
  struct Case {
    const char* name;
    std::function<void(CharAttributes&)> set;
    textcore::EffectFlags flagsB;
    std::vector<AttributeKind> kinds;
  };
  // Width and height share kind 4, so a change of either gives one entry. The list has an order of
  // its own: fonts come before bold and print although the row sets bold first. The low byte of
  // the outline alone reads as hollow, while 0x0402 with its high byte set reads as a shadow.
  const std::vector<Case> cases = {
      {"same", [](CharAttributes&) {}, 0, {}},
      {"width only", [](CharAttributes& a) { a.m_width = 100; }, 0, {MakeAttributeKind(4, 0)}},
      {"height only", [](CharAttributes& a) { a.m_height = 100; }, 0, {MakeAttributeKind(4, 0)}},
      {"fill dotted body", [](CharAttributes& a) { a.m_fillType = 8; }, 0, {MakeAttributeKind(11, 0)}},
      {"fill dots", [](CharAttributes& a) { a.m_fillType = 1; }, 0, {MakeAttributeKind(11, 1)}},
      {"hollow", [](CharAttributes& a) { a.m_outline = 1; }, 0, {MakeAttributeKind(20, 0)}},
      {"shadow", [](CharAttributes& a) { a.m_outline = 0x0402; }, 0, {MakeAttributeKind(13, 0)}},
      {"fonts then bold then print",
       [](CharAttributes& a) { a.m_bold = 1, a.m_print = 0, a.m_chineseFont = 2, a.m_westernFont = 3; },
       0,
       {MakeAttributeKind(1, 0), MakeAttributeKind(3, 0), MakeAttributeKind(29, 0), MakeAttributeKind(48, 0)}},
      {"effects",
       [](CharAttributes&) {},
       (1u << 1) | (1u << 5) | (1u << 9) | (1u << 13) | (1u << 20),
       {MakeAttributeKind(28, 0), MakeAttributeKind(9, 0), MakeAttributeKind(12, 0), MakeAttributeKind(9, 1),
        MakeAttributeKind(12, 1)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CharAttributes a = Defaults();
    CharAttributes b = a;
    c.set(b);
    // The list starts with a kind that no row expects, so a call that appended without clearing
    // would fail.
    std::vector<AttributeKind> out{MakeAttributeKind(99, 0)};
    // The first state has no effect flags, so each bit in flagsB counts as a change.
    EXPECT_EQ(CEFADDoc::ListAttributeDifferences(out, a, 0, b, c.flagsB), static_cast<int>(c.kinds.size()));
    EXPECT_EQ(out, c.kinds);
  }
}

TEST_F(CodeOperationsTest, ACodeOverARangeChangesOnlyTheRange) {
  SetLines(doc, {"\nabcdefgh", "\nxyz"});
  int line = -1, column = -1;
  // The arguments after the kind and sub-kind are first line, last line, start column and
  // exclusive end column: 2 to 5 is "cde". The place returned is the start of the range.
  doc.ApplyCodeToRange(29, 0, 0, 0, 2, 5, line, column, Stored(0x88, 0xFE));
  EXPECT_EQ(line, 0);
  EXPECT_EQ(column, 2);
  // Copied into a string so that the text survives the next edit of the line.
  const std::string once(doc.m_lines[0]);
  EXPECT_EQ(once, "\nab" + Stored(0x88, 0xFE) + "cde" + Stored(0x88, 0xFF) + "fgh");
  EXPECT_EQ(At(0, 1, 1).attrs.m_bold, 0) << "before";
  EXPECT_EQ(At(0, 4, 1).attrs.m_bold, 1) << "inside";
  // The two codes add 4 bytes, which moves "f" from column 5 to column 9.
  EXPECT_EQ(At(0, 9, 1).attrs.m_bold, 0) << "after";
  EXPECT_EQ(At(1, 0, 1).attrs.m_bold, 0) << "the next line";

  // The same code again over the same text changes nothing.
  doc.ApplyCodeToRange(29, 0, 0, 0, 2, 9, line, column, Stored(0x88, 0xFE));
  // The second range, 2 to 9, takes in both codes as well as "cde". They are replaced by the same
  // pair instead of being doubled.
  EXPECT_EQ(doc.m_lines[0], once);
}

TEST_F(CodeOperationsTest, ACodeOverLinesReplacesTheGroupsCodesInside) {
  SetLines(doc, {"\nab" + Stored(0x88, 0xFE) + "cd", "\nef" + Stored(0x88, 0xFF) + "gh"});
  int line = 0, column = 0;
  // The range runs from "b" on the first line to just before "h" on the second, where column 5
  // counts the 2 bytes of the old code.
  doc.ApplyCodeToRange(29, 0, 0, 1, 1, 5, line, column, Stored(0x88, 0xFE));
  // The code that stood before "c" is gone, since the new one before "b" already covers it.
  EXPECT_EQ(doc.m_lines[0], "\na" + Stored(0x88, 0xFE) + "bcd");
  // The old bold-off inside the range would have ended the effect too early, so it is removed. A
  // new one goes in before "h", which was not bold before.
  EXPECT_EQ(doc.m_lines[1], "\nefg" + Stored(0x88, 0xFF) + "h");
  EXPECT_EQ(At(1, 0, 1).attrs.m_bold, 1);
  EXPECT_EQ(At(1, 3, 1).attrs.m_bold, 0);
}

TEST_F(CodeOperationsTest, AnAttributeCodeThatChangesNothingIsDropped) {
  SetLines(doc, {"\n" + Stored(0x91, 131) + "ab"});
  CharAttributes wanted = Defaults();
  wanted.m_chineseFont = 3;
  // Column 3 lies between "a" and "b", where font 3 is already in force from the code at the
  // start. Nothing is inserted and the result is 0.
  EXPECT_EQ(doc.InsertAttributeCode(0, 3, 1, 0, wanted, 0, {}), 0);
  EXPECT_EQ(doc.m_lines[0], "\n" + Stored(0x91, 131) + "ab");
  wanted.m_chineseFont = 4;
  // The result is the number of bytes inserted, here one two-byte code with parameter 128 + 4 =
  // 132.
  EXPECT_EQ(doc.InsertAttributeCode(0, 3, 1, 0, wanted, 0, {}), 2);
  EXPECT_EQ(doc.m_lines[0], "\n" + Stored(0x91, 131) + "a" + Stored(0x91, 132) + "b");
  EXPECT_EQ(At(0, 3, 1).attrs.m_chineseFont, 4);
}

TEST_F(CodeOperationsTest, AttributesAreReadOnTheirSideOfTheCodes) {
  SetLines(doc, {"\nab" + Stored(0x88, 0xFE) + "c"});
  const AttributesAt before = At(0, 2, -1);
  // The same column gives two answers because the bold code stands right at it, in columns 2 and
  // 3. In front of it the text is not bold and the column stays 2; behind it the text is bold and
  // the column becomes 4.
  EXPECT_EQ(before.attrs.m_bold, 0);
  EXPECT_EQ(before.column, 2);
  const AttributesAt after = At(0, 2, 1);
  EXPECT_EQ(after.attrs.m_bold, 1);
  EXPECT_EQ(after.column, 4);
  EXPECT_EQ(At(0, 0, -1).column, 0);
  EXPECT_EQ(At(0, 9, 1).column, 5) << "past the last cell: the end of the line";
  AttributesAt none;
  // Reading fails for a line that does not exist and for side 0, which names neither side of the
  // codes.
  EXPECT_FALSE(doc.ReadAttributes(1, 0, 1, none));
  EXPECT_FALSE(doc.ReadAttributes(0, 0, 0, none));
}

TEST_F(CodeOperationsTest, TheChosenControlCodeIsGivenInItsStoredForm) {
  using document::ControlCodeChoice;
  struct Case {
    const char* name;
    std::uint32_t flags;
    std::string code;
    std::optional<std::string> result;
  };
  std::string masked = "^#fc((1,2,3))";
  textcore::MaskAsciiAsCodes(masked);
  // The flag decides how the text is read, so "ab" is refused as a two-byte code. A page command
  // passes through unmasked, and a flag value of no known kind gives no result.
  const std::vector<Case> cases = {
      {"two-byte", ControlCodeChoice::kTwoByteCode, Decoded(0x88, 0xFE), Stored(0x88, 0xFE)},
      {"no two-byte code", ControlCodeChoice::kTwoByteCode, "ab", std::nullopt},
      {"caret", ControlCodeChoice::kCaretCode, "^#fc((1,2,3))", masked},
      {"page command", ControlCodeChoice::kPageCommand, "^@%<abc", "^@%<abc"},
      {"no kind", 0x4, "^#fc((1,2,3))", std::nullopt},
      {"empty", ControlCodeChoice::kCaretCode, "", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    doc.m_controlCodeChoice.m_flags = c.flags;
    doc.m_controlCodeChoice.m_code = c.code;
    // The choice keeps the length beside the text, so the two have to be set together.
    doc.m_controlCodeChoice.m_length = static_cast<std::uint32_t>(c.code.size());
    EXPECT_EQ(doc.GetChosenControlCode(), c.result);
    if (c.result) {
      // The conversion must not alter the choice itself: if the stored form were written back, a
      // second read would no longer find a readable code.
      EXPECT_EQ(doc.GetChosenControlCode(), c.result) << "read again";
    }
  }
}

TEST_F(CodeOperationsTest, ACodeOverATemporaryBlockIsRestoredAfterIt) {
  SetLines(doc, {"\nabcd", "\nefgh", "\nijkl"});
  doc.m_blockType = document::kTemporaryBlock;
  doc.m_blockFirstLine = 0;
  doc.m_blockLineCount = 3;
  // The block runs from column 1 of the first line, over the whole second line, to column 2 of the
  // third.
  doc.m_blockStartColumn = 1;
  doc.m_blockEndColumn = 2;
  int line = 0, column = 0;
  doc.InsertCodeOverBlock(line, column, Stored(0x94, 0x91));  // overline, drawn line by line
  // Unlike bold, which runs on across a line end, this code is closed at the end of its line and
  // opened again on the next.
  EXPECT_EQ(doc.m_lines[0], "\na" + Stored(0x94, 0x91) + "bcd" + Stored(0x94, 0x92));
  EXPECT_EQ(doc.m_lines[1], "\n" + Stored(0x94, 0x91) + "efgh" + Stored(0x94, 0x92));
  // The block ends after "j", so the closing code goes there and "kl" stays without the line.
  EXPECT_EQ(doc.m_lines[2], "\n" + Stored(0x94, 0x91) + "ij" + Stored(0x94, 0x92) + "kl");
  EXPECT_EQ(At(2, 5, 1).flags & textcore::effect::kOverline, 0u);

  // Without a temporary block the code goes in at the cursor.
  doc.m_blockType = document::kNoBlock;
  line = 1, column = 0;
  doc.InsertCodeOverBlock(line, column, Stored(0x88, 0xFE));
  // The cursor moves behind the two inserted bytes.
  EXPECT_EQ(column, 2);
  EXPECT_EQ(doc.m_lines[1].substr(0, 3), "\n" + Stored(0x88, 0xFE));
}

TEST_F(CodeOperationsTest, APageCommandGetsALineOfItsOwn) {
  SetLines(doc, {"\nabc", "\ndef", "\nghi"});
  doc.m_controlCodeChoice.m_flags = document::ControlCodeChoice::kPageCommand;
  doc.m_controlCodeChoice.m_code = "^@%<head";
  doc.m_controlCodeChoice.m_length = 8;
  const std::optional<std::string> code = doc.GetChosenControlCode();
  // Stops before the empty optional would be dereferenced below.
  ASSERT_TRUE(code);
  int line = 1, column = 2;
  doc.InsertCodeAtCursor(line, column, *code);
  // The command became a line of its own in front of the cursor's line; "def" was not split at
  // column 2.
  ASSERT_EQ(doc.m_lines.GetSize(), 4);
  // The line index now names the new control line. Text() leaves out the line-end byte that
  // operator[] includes.
  EXPECT_EQ(doc.m_lines.Text(line), "^@%<head");
  EXPECT_EQ(column, 0);
  EXPECT_EQ(doc.m_lines.Text(line + 1), "def") << "the cursor's line follows the control line";
  // Inserting the command must not have asked the user anything.
  EXPECT_TRUE(prompter.asked().empty());
}

TEST_F(CodeOperationsTest, DescriptionPadsItsLabels) {
  SetLines(doc, {"\n" + Stored(0x88, 0xFE) + Stored(0x94, 0x82) + "ab"});
  std::string text;
  ASSERT_TRUE(doc.DescribeAttributes(0, 0, text));
  // Labels are filled with spaces to 14 bytes, a Chinese character counting as two: three
  // characters and the colon make 7, so 7 spaces follow. The other labels work out the same way,
  // for example 11 + 3 and 5 + 9.
  EXPECT_NE(text.find(G("上下标:") + std::string(7, ' ') + G("无") + "\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find(G("笔画加重:") + std::string(5, ' ') + G("加重") + "\r\n"), std::string::npos);
  EXPECT_NE(text.find(G("字旋转角度:") + std::string(3, ' ') + "0" + G("°") + "\r\n"), std::string::npos);
  EXPECT_NE(text.find(G("其它:") + std::string(9, ' ') + G("加框背景") + "\r\n"), std::string::npos);
  EXPECT_FALSE(doc.DescribeAttributes(5, 0, text));
  // A line that does not exist gives false and also empties the text left by the call before.
  EXPECT_TRUE(text.empty());
}

}  // namespace

}  // namespace code_operations_cases
