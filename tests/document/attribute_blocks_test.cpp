// Attributes carried with blocks: a copied block reproduces its formatting
// where it is pasted without changing the text after it, copied attributes
// paste over ranges and places, and font sizes step within their families.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "doc_test_support.h"
#include "platform/byte_order.h"
#include "platform/cp936.h"
#include "support/qt_app.h"
#include "textcore/codes.h"
#include "textcore/units.h"

namespace {

using document::AttributesAt;
using document::CEFADDoc;

// Builds a two-byte code as it stands in a line: parameter byte first, then the class byte lowered
// by 0x60. Class 0x88 with parameter 0xFE becomes the bytes FE 28.
std::string Stored(int codeClass, int parameter) {
  return std::string{static_cast<char>(parameter), static_cast<char>(codeClass - 0x60)};
}
// Gives a caret code the form it has inside a line, where each ASCII character takes two bytes.
// Column arithmetic below therefore uses size() of the masked string, not the length of the
// readable text.
std::string Masked(std::string caret) {
  textcore::MaskAsciiAsCodes(caret);
  return caret;
}
// The readable order of the same two bytes, class first and unshifted: 88 FE where Stored gives FE
// 28. StepSizeCode and ParseSizeCode are given this form.
std::string Decoded(int codeClass, int parameter) {
  return std::string{static_cast<char>(codeClass), static_cast<char>(parameter)};
}

const std::string kBold = Stored(0x88, 0xFE);
// One step of blue away from (255,0,0), which has a two-byte preset code, so that the colour is a
// caret code of 15 characters and 30 stored bytes.
const std::string kRed = Masked("^#fc((255,0,1))");
const std::string kBlue = Masked("^#fc((0,0,255))");
const std::string kBigSize = Stored(0x92, 0x83);

// Holds two documents so that attributes can be taken from one and compared after pasting into the
// other.
class AttributeBlocksTest : public doctest::DocFixture {
 protected:
  AttributeBlocksTest() { efadtest::EnsureQtApp(); }
  // Side 1 reads behind any codes standing at the column, so the result is what the next character
  // is drawn with. EXPECT is used because an ASSERT cannot stand in a function that returns a
  // value.
  AttributesAt At(CEFADDoc& d, int line, int column) {
    AttributesAt at;
    EXPECT_TRUE(d.ReadAttributes(line, column, 1, at)) << line << ":" << column;
    return at;
  }
  // Compares the character attributes as bytes together with the effect flags. The column and the
  // range parameters are left out; the column naturally differs between two documents.
  static bool Same(const AttributesAt& a, const AttributesAt& b) {
    return a.attrs.ToBytes() == b.attrs.ToBytes() && a.flags == b.flags;
  }
  CEFADDoc source;
  CEFADDoc target;
};

TEST_F(AttributeBlocksTest, APastedBlockKeepsItsFormattingAndLeavesTheRestAlone) {
  // "yz" is red, bold and big; "x" and "w" plain.
  SetLines(source, {"\nx" + kRed + kBold + kBigSize + "yz" + Stored(0x88, 0xFF) + "w"});
  // Column of "y", counted without the line-end byte: 1 for "x", 30 for the colour, 2 for bold and
  // 2 for the size make 35. The block end, first + 2, is exclusive.
  const int first = 1 + static_cast<int>(kRed.size()) + 4;
  const AttributesAt copied = At(source, 0, first);
  std::string leading, trailing;
  ASSERT_TRUE(source.GetBlockAttributeCodes(0, first, 0, first + 2, leading, trailing));
  EXPECT_EQ(trailing, Stored(0x88, 0xFF)) << "only the trailing kinds return to the defaults";
  const std::string pasted = leading + "yz" + trailing;

  struct Case {
    const char* name;
    std::string line;  // after the line-end byte
    int column;        // where the block goes; the next character follows it
  };
  // In these cases the next character is "R". In the second, for example, "P", 30 bytes of blue
  // and "Q" put the insert at column 32.
  const std::vector<Case> cases = {
      {"plain text", "PQRS", 2},
      {"inside another colour", "P" + kBlue + "QRS", 2 + static_cast<int>(kBlue.size())},
      {"inside another size", "P" + Stored(0x92, 0x8A) + "QRS", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetLines(target, {"\n" + c.line});
    // Must be read before the insert, as the pasted codes would otherwise already have changed it.
    const AttributesAt nextBefore = At(target, 0, c.column);
    target.InsertText(0, c.column, pasted);
    const int end = c.column + static_cast<int>(pasted.size());
    // Runs after the insert and takes the pasted range with its exclusive end. The character that
    // followed the insert now stands at that end plus the returned count.
    const int added = target.KeepAttributesAroundInsert(0, c.column, 0, end);
    const int nextColumn = end + added;
    // Guards the substr below, which throws when its start lies beyond the text.
    ASSERT_LT(nextColumn, static_cast<int>(target.m_lines.Text(0).size()));
    const std::string_view text = target.m_lines.Text(0);
    EXPECT_EQ(text.substr(static_cast<std::size_t>(nextColumn), 1),
              c.line.substr(static_cast<std::size_t>(c.column), 1))
        << "the result counts what was added before the block end";
    // Searching for letters is reliable here: a stored code has a parameter byte of 0x80 or more
    // and a class byte in the range of punctuation and digits, so no letter can match inside a
    // code.
    const AttributesAt inside = At(target, 0, static_cast<int>(text.find("yz")));
    EXPECT_TRUE(Same(inside, copied)) << "inside reproduced";
    EXPECT_TRUE(Same(At(target, 0, nextColumn), nextBefore)) << "after unchanged";
    EXPECT_TRUE(Same(At(target, 0, 0), At(source, 0, 0))) << "before unchanged";
  }
}

TEST_F(AttributeBlocksTest, DefaultFormattingCopiesWithoutCodesBesidesFontAndSize) {
  SetLines(source, {"\nabc"});
  std::string leading, trailing;
  ASSERT_TRUE(source.GetBlockAttributeCodes(0, 0, 0, 2, leading, trailing));
  EXPECT_TRUE(trailing.empty());
  // Western font, size and spacing are always written: they have no default.
  EXPECT_EQ(leading.size(), 6u);
  SetLines(source, {"\n    "});
  // The start and end are the same column. The strings still hold the result of the previous call,
  // so this also shows that they are emptied.
  ASSERT_TRUE(source.GetBlockAttributeCodes(0, 0, 0, 0, leading, trailing));
  EXPECT_TRUE(leading.empty()) << "a range without characters carries nothing";
}

TEST_F(AttributeBlocksTest, CopiedAttributesPasteOverARangeAndAtAPlace) {
  SetLines(source, {"\n" + kBold + kRed + "ab"});
  const AttributesAt copied = At(source, 0, 0);
  // Layout of the copied block: a little-endian length at 0 that does not count its own 4 bytes,
  // the attribute bytes from 4, the effect flags at 52 and room for range parameters from 56. The
  // 52 in the length is 48 bytes before the flags plus the 4 of the flags.
  std::vector<std::uint8_t> block(4 + 52 + copied.params.size());
  platform::StoreLe32(block.data(), static_cast<std::uint32_t>(52 + copied.params.size()));
  const auto bytes = copied.attrs.ToBytes();
  std::copy(bytes.begin(), bytes.end(), block.begin() + 4);
  platform::StoreLe32(block.data() + 52, copied.flags);

  SetLines(target, {"\nabcdef", "\nghij"});
  // Column 4 is "e", the first character behind the block.
  const AttributesAt afterBefore = At(target, 0, 4);
  target.m_blockType = document::kTemporaryBlock;
  target.m_blockFirstLine = 0;
  target.m_blockLineCount = 1;
  // Columns 1 to 4 with an exclusive end cover "bcd".
  target.m_blockStartColumn = 1;
  target.m_blockEndColumn = 4;
  int line = 0, column = 0;
  // The place is passed by reference and comes back as the start of the block, column 1, though it
  // went in as 0.
  target.PasteTextAttributes(line, column, block);
  EXPECT_EQ(line, 0);
  EXPECT_EQ(column, 1);
  const std::string_view text = target.m_lines.Text(0);
  const AttributesAt inside = At(target, 0, static_cast<int>(text.find('b')));
  EXPECT_EQ(inside.attrs.m_bold, 1);
  EXPECT_EQ(inside.attrs.m_textColor, copied.attrs.m_textColor);
  EXPECT_TRUE(Same(At(target, 0, static_cast<int>(text.find('e'))), afterBefore));
  EXPECT_EQ(At(target, 1, 0).attrs.m_bold, 0);

  // At a single place the codes standing there are replaced.
  SetLines(target, {"\nab" + kBlue + "cd"});
  target.m_blockType = document::kNoBlock;
  // Column 2 is where the blue code begins, directly in front of "c".
  line = 0, column = 2;
  target.PasteTextAttributes(line, column, block);
  const std::string_view placed = target.m_lines.Text(0);
  // The old colour has to go: standing behind the new codes, it would override the pasted red.
  EXPECT_EQ(placed.find(kBlue), std::string_view::npos);
  const AttributesAt c = At(target, 0, static_cast<int>(placed.find('c')));
  EXPECT_EQ(c.attrs.m_bold, 1);
  EXPECT_EQ(c.attrs.m_textColor, copied.attrs.m_textColor);
}

TEST_F(AttributeBlocksTest, SizeCodesStepWithinTheirFamilies) {
  struct Case {
    int direction;
    std::string code;
    int result;
    std::string stepped;
  };
  // Direction 1 means bigger. In class 0x92 a lower parameter is the bigger size, so 0x85 steps to
  // 0x84, and from 0x80 the step crosses into class 0x82. The result is 1 for a code that can be
  // stepped even when it is already at its end and stays as it was, such as 82 EF; it is 0 for a
  // code outside the families, such as the font code 91 85.
  const std::vector<Case> cases = {
      {1, Decoded(0x92, 0x80), 1, Decoded(0x82, 0xE0)},  {-1, Decoded(0x82, 0xE0), 1, Decoded(0x92, 0x80)},
      {1, Decoded(0x82, 0xEF), 1, Decoded(0x82, 0xEF)},  {1, Decoded(0x92, 0xB0), 0, Decoded(0x92, 0xB0)},
      {1, Decoded(0x92, 0x85), 1, Decoded(0x92, 0x84)},  {-1, Decoded(0x92, 0x8F), 1, Decoded(0x92, 0x8F)},
      {-1, Decoded(0x83, 0xA0), 1, Decoded(0x92, 0xA0)}, {1, Decoded(0x83, 0x85), 1, Decoded(0x83, 0x86)},
      {1, Decoded(0x91, 0x85), 0, Decoded(0x91, 0x85)},
  };
  for (const Case& c : cases) {
    // The code is stepped in place, so the table entry is copied first.
    std::string code = c.code;
    EXPECT_EQ(CEFADDoc::StepSizeCode(c.direction, code), c.result);
    EXPECT_EQ(code, c.stepped);
  }
}

TEST_F(AttributeBlocksTest, SizeCodesReadAsWidthAndHeight) {
  int w = 0, h = 0;
  ASSERT_TRUE(target.ParseSizeCode("^#FTS(11,14)", w, h));
  // The caret parameters are millimetres, so 11 becomes 110 tenths. The upper-case spelling is
  // accepted too.
  EXPECT_EQ(w, textcore::TenthMmToDots(110));
  EXPECT_EQ(h, textcore::TenthMmToDots(140));
  ASSERT_TRUE(target.ParseSizeCode(Decoded(0x82, 0xE0), w, h));
  EXPECT_EQ(w, textcore::TenthMmToDots(140));
  EXPECT_EQ(h, w);
  EXPECT_FALSE(target.ParseSizeCode("^#fc((1,2,3))", w, h));

  std::string out;
  // The result is the length of the readable code, 8 characters from 16 stored bytes. Plain text,
  // or a masked character mixed with a two-byte code, gives -1.
  EXPECT_EQ(CEFADDoc::UnmaskCodeText(out, Masked("^#fts(3)")), 8);
  EXPECT_EQ(out, "^#fts(3)");
  EXPECT_EQ(CEFADDoc::UnmaskCodeText(out, Stored(0x92, 0x83)), 2);
  EXPECT_EQ(out, Decoded(0x92, 0x83));
  EXPECT_EQ(CEFADDoc::UnmaskCodeText(out, "ab"), -1);
  EXPECT_EQ(CEFADDoc::UnmaskCodeText(out, Masked("^") + Stored(0x92, 0x83)), -1);
}

TEST_F(AttributeBlocksTest, SteppingABlockChangesOnlyItsSize) {
  struct Case {
    const char* name;
    int direction;
    std::string line;
    int millimetres;  // the size in the block afterwards, 0: one step of the named sizes
  };
  const std::vector<Case> cases = {
      {"caret size up", 1, Masked("^#fts(100)") + "abc", 120},
      {"limited to 250 mm", 1, Masked("^#fts(240)") + "abc", 250},
      {"1 mm stays", -1, Masked("^#fts(1)") + "abc", 1},
      {"no size code", 1, "abc", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetLines(target, {"\n" + c.line + "def"});
    const AttributesAt before = At(target, 0, 0);
    // Attributes of "d". In the first case the code takes 20 bytes and "abc" 3, so this is column
    // 23, and "d" is still at size 100 because nothing before it ends that size. It must stay at
    // 100 when the block goes to 120.
    const AttributesAt after = At(target, 0, static_cast<int>(c.line.size()));
    target.m_blockType = document::kTemporaryBlock;
    target.m_blockFirstLine = 0;
    target.m_blockLineCount = 1;
    target.m_blockStartColumn = 0;
    target.m_blockEndColumn = static_cast<int>(c.line.size());
    target.InsertFontSizeCodes(c.direction);
    const std::string_view text = target.m_lines.Text(0);
    const AttributesAt inside = At(target, 0, static_cast<int>(text.find('a')));
    if (c.millimetres) {
      // Millimetres times 10 gives the tenths that TenthMmToDots expects: 120 becomes 1200.
      EXPECT_EQ(inside.attrs.m_width, textcore::TenthMmToDots(c.millimetres * 10));
    } else {
      EXPECT_GT(inside.attrs.m_height, before.attrs.m_height) << "a bigger named size";
    }
    EXPECT_TRUE(Same(At(target, 0, static_cast<int>(text.find('d'))), after)) << "the text after keeps its size";
    // The end column has to follow the edit, since the new size code may be longer or shorter than
    // what it replaces. Otherwise a second step would cover the wrong text.
    EXPECT_EQ(target.m_blockEndColumn, static_cast<int>(text.find('c')) + 1) << "the block covers the stepped text";
  }
}

}  // namespace
