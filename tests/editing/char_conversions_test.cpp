// The character conversions at the cursor and over a temporary block: widths
// and cases compared with iconv's encodings of the full-width forms, masked
// codes, value steps, and simplified, traditional and BIG5 text through the
// shipped conversion data file.
#include "editing/char_conversions.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "document/efad_doc.h"
#include "editing_test_support.h"
#include "platform/cp936.h"
#include "support/test_support.h"
#include "textcore/codes.h"

namespace {

using efadtest::GbkByIconv;

class CharConversionsTest : public edittest::EditingFixture {
 protected:
  CharConversionsTest()
      : folder_(editing::ConversionDataFolder(),
                [] { return std::filesystem::path(EFAD_TEST_DATA) / ".." / ".." / "textcore" / "data"; }) {}

  // Converts at the cursor; the result, the line's text and the cursor.
  int Convert(const std::string& gbk, int column, int mode) {
    SetText(doc, {gbk});
    line_ = 0;
    column_ = column;
    int result = 0;
    Recorded(doc, [&] { result = editing::ConvertCharacters(doc, line_, column_, mode); });
    return result;
  }
  std::string Text(int line = 0) const { return std::string(doc.m_lines.Text(line)); }

  document::CEFADDoc doc;
  int line_ = 0;
  int column_ = 0;

 private:
  efadtest::ScopedValue<std::function<std::filesystem::path()>> folder_;
};

// Full-width forms as GBK holds them: the dollar and the tilde have the yuan
// sign and the overline in their places.
std::string FullWidthByIconv(unsigned char ascii) {
  if (ascii == '$') return GbkByIconv("￥");
  if (ascii == '~') return GbkByIconv("￣");
  const char32_t wide = 0xFF01 + (ascii - 0x21);
  std::string utf8;
  utf8 += static_cast<char>(0xE0 | (wide >> 12));
  utf8 += static_cast<char>(0x80 | ((wide >> 6) & 0x3F));
  utf8 += static_cast<char>(0x80 | (wide & 0x3F));
  return GbkByIconv(utf8);
}

TEST_F(CharConversionsTest, WidthsOfEveryPrintableAsciiCharacter) {
  for (int c = 0x21; c <= 0x7E; ++c) {
    const std::string ascii(1, static_cast<char>(c));
    const std::string wide = FullWidthByIconv(static_cast<unsigned char>(c));
    EXPECT_EQ(Convert("a" + ascii + "b", 1, editing::kToFullWidth), editing::kConverted) << ascii;
    EXPECT_EQ(Text(), "a" + wide + "b") << ascii;
    EXPECT_EQ(column_, 3);
    EXPECT_EQ(Convert("a" + wide + "b", 1, editing::kToHalfWidth), editing::kConverted) << ascii;
    EXPECT_EQ(Text(), "a" + ascii + "b") << ascii;
    EXPECT_EQ(column_, 2);
  }
  // What has no other width: the cursor only moves on.
  EXPECT_EQ(Convert(GbkByIconv("中a"), 0, editing::kToHalfWidth), editing::kCursorMoved);
  EXPECT_EQ(column_, 2);
  EXPECT_EQ(Convert("a b", 1, editing::kToFullWidth), editing::kCursorMoved);
  EXPECT_EQ(Text(), "a b");
  // At or past the line's end the cursor goes to the next line.
  EXPECT_EQ(Convert("ab", 2, editing::kToFullWidth), editing::kCursorMoved);
  EXPECT_EQ(line_, 1);
  EXPECT_EQ(column_, 0);
}

TEST_F(CharConversionsTest, CasesOfAsciiAndFullWidthLetters) {
  struct Case {
    std::string from;
    int mode;
    std::string to;
    int column;  // after the conversion
  };
  const Case cases[] = {
      {"Q", editing::kToLower, "q", 1},
      {"q", editing::kToUpper, "Q", 1},
      {GbkByIconv("Ｇ"), editing::kToLower, GbkByIconv("ｇ"), 2},
      {GbkByIconv("ｚ"), editing::kToUpper, GbkByIconv("Ｚ"), 2},
      {GbkByIconv("叁"), editing::kToLower, GbkByIconv("三"), 2},
      {GbkByIconv("九"), editing::kToUpper, GbkByIconv("玖"), 2},
      // The value steps stay on the character.
      {"~", editing::kValueUp, "!", 0},
      {"!", editing::kValueDown, "~", 0},
      {GbkByIconv("甲"), editing::kValueUp, GbkByIconv("乙"), 0},
      {GbkByIconv("丑"), editing::kValueDown, GbkByIconv("子"), 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Convert(c.from + "x", 0, c.mode), editing::kConverted) << c.from;
    EXPECT_EQ(Text(), c.to + "x") << c.from;
    EXPECT_EQ(column_, c.column) << c.from;
  }
  EXPECT_EQ(Convert("7", 0, editing::kToUpper), editing::kCursorMoved);
  EXPECT_EQ(column_, 1);
}

TEST_F(CharConversionsTest, MaskedCodesAndSoftSpaces) {
  EXPECT_EQ(Convert("a b", 1, editing::kToCode), editing::kConverted);
  EXPECT_EQ(Text(),
            "a\x7F"
            "b");
  EXPECT_EQ(Convert("abc", 1, editing::kToCode), editing::kConvertedToCode);
  EXPECT_EQ(Text(),
            "a\xE2\x29"
            "c");
  EXPECT_EQ(column_, 3);
  EXPECT_EQ(Convert("a\xE2\x29"
                    "c",
                    1, editing::kUnCode),
            editing::kConverted);
  EXPECT_EQ(Text(), "abc");
  EXPECT_EQ(column_, 2);
  EXPECT_EQ(Convert("a\x7F"
                    "b",
                    1, editing::kUnCode),
            editing::kConverted);
  EXPECT_EQ(Text(), "a b");
  std::int32_t undoLine = 0, undoColumn = 0;
  doc.Undo(undoLine, undoColumn);
  EXPECT_EQ(Text(),
            "a\x7F"
            "b");
}

// A value step at the cursor takes a code to the next or previous code that
// a group holds: a pair of the code's form that no group holds is saved in
// the old form and read back as two stray bytes.
TEST_F(CharConversionsTest, ValueStepsOnACodeGiveACodeOfAGroup) {
  auto groupOf = [](const std::string& code) {
    const auto b0 = static_cast<unsigned char>(code[0]);
    const auto codeClass = static_cast<unsigned char>(static_cast<unsigned char>(code[1]) + 0x60);
    return codeClass == textcore::kMaskedClass ? -1 : textcore::CodeGroupOf(codeClass, b0);
  };
  int steps = 0;
  for (int codeClass = 0x81; codeClass <= 0x9F; ++codeClass) {
    for (int parameter = 0x80; parameter <= 0xFF; ++parameter) {
      const std::string code = {static_cast<char>(parameter), static_cast<char>(codeClass - 0x60)};
      if (groupOf(code) == 0) continue;
      for (int mode : {editing::kValueUp, editing::kValueDown}) {
        const int result = Convert("a" + code + "b", 1, mode);
        const std::string text = Text();
        ASSERT_EQ(text.size(), 4u) << std::hex << codeClass << " " << parameter;
        const std::string now = text.substr(1, 2);
        if (result == editing::kConverted) ++steps;
        EXPECT_NE(groupOf(now), 0) << std::hex << "class " << codeClass << " parameter " << parameter << " mode "
                                   << std::dec << mode << " gave " << std::hex
                                   << static_cast<int>(static_cast<unsigned char>(now[0])) << " "
                                   << static_cast<int>(static_cast<unsigned char>(now[1]));
      }
    }
  }
  EXPECT_GT(steps, 0);
  // The neighbours in a group are still one step apart: class 0x91's font
  // numbers.
  EXPECT_EQ(Convert("\x80\x31", 0, editing::kValueUp), editing::kConverted);
  EXPECT_EQ(Text(), "\x81\x31");
  EXPECT_EQ(column_, 0);
}

TEST_F(CharConversionsTest, SimplifiedAndTraditionalCharacters) {
  EXPECT_EQ(Convert(GbkByIconv("简体"), 0, editing::kToTraditional), editing::kConverted);
  EXPECT_EQ(Text(), GbkByIconv("簡体"));
  EXPECT_EQ(column_, 2);
  EXPECT_EQ(Convert(GbkByIconv("簡體"), 2, editing::kToSimplified), editing::kConverted);
  EXPECT_EQ(Text(), GbkByIconv("簡体"));
  EXPECT_EQ(Convert("ab", 0, editing::kToTraditional), editing::kCursorMoved);
  EXPECT_EQ(column_, 1);
  // Without the data file nothing converts.
  efadtest::TempFolder empty;
  efadtest::ScopedValue<std::function<std::filesystem::path()>> folder(editing::ConversionDataFolder(),
                                                                       [&] { return empty.path(); });
  EXPECT_EQ(Convert(GbkByIconv("简"), 0, editing::kToTraditional), editing::kCursorMoved);
  EXPECT_EQ(Text(), GbkByIconv("简"));
}

TEST_F(CharConversionsTest, ATemporaryBlockIsConvertedRowByRowAndDropped) {
  SetText(doc, {"abc def", "ghi", "jkl mno"});
  SetBlock(doc, document::kTemporaryBlock, 0, 3, 4, 3);
  int line = 0, column = 0;
  Recorded(doc, [&] { EXPECT_EQ(editing::ConvertCharacters(doc, line, column, editing::kToUpper), 2); });
  EXPECT_EQ(Texts(doc), (std::vector<std::string>{"abc DEF", "GHI", "JKL mno"}));
  EXPECT_EQ(doc.m_blockType, document::kNoBlock);
  // Width changes over a block only drop it.
  SetBlock(doc, document::kTemporaryBlock, 0, 1, 0, 3);
  EXPECT_EQ(editing::ConvertCharacters(doc, line, column, editing::kToFullWidth), 0);
  EXPECT_EQ(Text(), "abc DEF");
  EXPECT_EQ(doc.m_blockType, document::kNoBlock);
  // More than ten rows show their progress.
  std::vector<std::string> many(20, "x");
  SetText(doc, many);
  SetBlock(doc, document::kTemporaryBlock, 0, 20, 0, 1);
  shell.progress.clear();
  Recorded(doc, [&] { editing::ConvertCharacters(doc, line, column, editing::kToUpper); });
  EXPECT_EQ(Text(19), "X");
  ASSERT_EQ(shell.progress.size(), 20u);
  EXPECT_EQ(shell.progress.back(), 100);
  EXPECT_EQ(shell.progressDepth, 0);
}

TEST_F(CharConversionsTest, Big5TextBecomesGbk) {
  const std::string traditional = "繁體中文，測試資料";
  const std::optional<std::string> big5 = efadtest::ConvertByIconv("BIG5", "UTF-8", traditional);
  ASSERT_TRUE(big5);
  // Without a block the whole text, its last line included.
  SetText(doc, {*big5, "abc", *big5});
  int line = 1, column = 0;
  Recorded(doc, [&] { EXPECT_EQ(editing::ConvertCharacters(doc, line, column, editing::kBig5ToGbk), 2); });
  EXPECT_EQ(Texts(doc), (std::vector<std::string>{GbkByIconv(traditional), "abc", GbkByIconv(traditional)}));
  EXPECT_EQ(doc.m_blockType, document::kNoBlock);
  // A block of another type refuses.
  SetText(doc, {*big5});
  SetBlock(doc, document::kLineBlock, 0, 1, 0, 0);
  line = 0;
  Recorded(doc, [&] { EXPECT_EQ(editing::ConvertCharacters(doc, line, column, editing::kBig5ToGbk), 0); });
  EXPECT_EQ(Text(), *big5);
  EXPECT_EQ(document::CommandStatusText(), platform::G("此功能不适合长久块。"));
}

}  // namespace
