// The RTF reader on what current word processors write: characters given as
// Unicode numbers, alignment and merged cells in tables, repeated row
// definitions, text after tables and rows wider than a line.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "document/import/rtf_reader.h"
#include "platform/cp936.h"
#include "platform/files.h"
#include "textcore/codes.h"
#include "textcore/gbk_text.h"
#include "textcore/line_store.h"

// This file's helpers and cases in a namespace of their own: the test
// program compiles its files a few together.
namespace rtf_reader_mend_cases {

namespace {

using document::RtfReader;
using textcore::LineStore;

struct Read {
  int error = 0;
  std::vector<std::string> lines;  // line-end byte first, as stored
};

Read ReadRtf(std::string_view rtf, int mode = RtfReader::kKeepHighBytes) {
  LineStore store;
  Read r;
  int longest = 0;
  {
    RtfReader reader(nullptr, nullptr, store, &longest, mode, rtf);
    r.error = reader.Read();
  }
  for (int i = 0; i < store.GetSize(); ++i) r.lines.emplace_back(store.GetAt(i));
  return r;
}

std::string Code(int cls, int parameter) {
  const char decoded[2] = {static_cast<char>(cls), static_cast<char>(parameter)};
  char stored[2];
  textcore::ConvertOldCode(stored, decoded);
  return std::string(stored, 2);
}
std::string Plain(std::string_view line) {
  std::string out;
  textcore::StripControlCodes(out, line.substr(1), true);
  return out;
}
// Whether the line is all table-line characters.
bool IsRule(std::string_view text) {
  if (text.empty()) return false;
  for (std::size_t i = 0; i < text.size(); i += 2) {
    if (i + 1 >= text.size() || !textcore::IsTableLineChar(&text[i])) return false;
  }
  return true;
}
// The lines that are not rules, and how many rules there were.
std::vector<std::string> TextLines(const Read& r, int* rules) {
  std::vector<std::string> out;
  *rules = 0;
  for (const std::string& l : r.lines) {
    const std::string text = Plain(l);
    if (IsRule(text)) {
      ++*rules;
    } else {
      out.push_back(text);
    }
  }
  return out;
}
std::string AllText(const Read& r) {
  std::string all;
  for (const std::string& l : r.lines) all += Plain(l) + "\n";
  return all;
}
std::vector<std::string> GbkLines(std::initializer_list<const char*> utf8) {
  std::vector<std::string> out;
  for (const char* l : utf8) out.push_back(platform::G(l));
  return out;
}
std::string WithoutBlanks(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c != ' ' && c != static_cast<char>(textcore::kSoftSpace)) out.push_back(c);
  }
  return out;
}
std::string Fixture(const char* name) {
  const auto data = platform::ReadWholeFile(std::filesystem::path(EFAD_TEST_DATA) / "data" / "rtf" / name);
  return data ? *data : std::string();
}
bool IsRowLine(const std::string& line) {
  return textcore::ClassifyTableRow(line.substr(1), nullptr) >= textcore::kRowEmpty;
}

TEST(RtfReaderUnicode, CharactersGivenAsNumbersBecomeGbk) {
  struct Case {
    const char* rtf;
    const char* utf8;
  };
  const Case cases[] = {
      // One fallback character each, as hex byte or as it stands.
      {"{\\rtf1 \\u20013\\'3f\\u25991?}", "中文"},
      // Numbers above 32767 written negative, or not.
      {"{\\rtf1 a\\u-244?b\\u65292?c}", "a，b，c"},
      // Two fallback characters; then text again.
      {"{\\rtf1\\uc2 \\u20013\\'d6\\'d0 x}", "中 x"},
      // No fallback at all.
      {"{\\rtf1\\uc0\\u20013 a}", "中a"},
      // The fallback count belongs to its group.
      {"{\\rtf1{\\uc2\\u20013\\'d6\\'d0}\\u25991?}", "中文"},
      // A control word in the fallback counts as one character.
      {"{\\rtf1 \\u20013\\ldblquote x}", "中x"},
      // A group end stops the skipping.
      {"{\\rtf1\\uc3{\\u20013}ab}", "中ab"},
      // Characters the code page cannot hold: the fallback text stands.
      {"{\\rtf1 a\\u3585?b}", "a?b"},
      {"{\\rtf1 a\\u-10179\\'3f\\u-8704\\'3fb}", "a??b"},
      {"{\\rtf1 a\\u8364 Eb}", "aEb"},
      // Plain ASCII given as a number.
      {"{\\rtf1 \\u65 ?x}", "Ax"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rtf);
    const Read r = ReadRtf(c.rtf);
    EXPECT_EQ(r.error, 0);
    ASSERT_EQ(r.lines.size(), 1u);
    EXPECT_EQ(Plain(r.lines[0]), platform::G(c.utf8));
  }
}

TEST(RtfReaderUnicode, WesternFontsDoNotFoldThemAndFontNamesUseThem) {
  // High bytes in a Western font are folded in mode 1; a character given by
  // its number is GBK already.
  const Read folded =
      ReadRtf("{\\rtf1{\\fonttbl{\\f0 Arial;}{\\f1 Times;}}\\f1\\loch \\u20013?}", RtfReader::kFoldHighBytes);
  ASSERT_EQ(folded.lines.size(), 1u);
  EXPECT_EQ(Plain(folded.lines[0]), platform::G("中"));
  // A Chinese font name given as numbers selects its slot.
  const int slot = textcore::ClassifyChineseFont(platform::G("宋体"));
  ASSERT_LE(slot, 25);
  const Read named = ReadRtf("{\\rtf1{\\fonttbl{\\f0 Arial;}{\\f1 \\u23435?\\u20307?;}}\\plain\\fs21\\f1 \\u20013?}");
  ASSERT_EQ(named.lines.size(), 1u);
  EXPECT_EQ(named.lines[0], "\r" + (slot ? Code(0x91, 0x80 + slot) : "") + Code(0x96, 0x8A) + platform::G("中"));
}

TEST(RtfReaderUnicode, WriterDocumentKeepsItsChineseLine) {
  const std::string rtf = Fixture("lo_formatting.rtf");
  const std::string zh = Fixture("lo_formatting_zh.gbk");
  ASSERT_FALSE(rtf.empty());
  ASSERT_FALSE(zh.empty());
  for (int mode : {RtfReader::kKeepHighBytes, RtfReader::kFoldHighBytes}) {
    SCOPED_TRACE(mode);
    const Read r = ReadRtf(rtf, mode);
    EXPECT_EQ(r.error, 0);
    // The paragraph after "Bold and italic and red", wrapped at the paper
    // width: its bytes are those of the text in GBK.
    std::string paragraph;
    bool in = false;
    for (const std::string& l : r.lines) {
      if (in) paragraph += Plain(l);
      if (Plain(l).find("Bold and italic and red") != std::string::npos) in = true;
    }
    EXPECT_EQ(WithoutBlanks(paragraph), WithoutBlanks(zh));
  }
}

TEST(RtfReaderTables, TextAfterATableStartsALineOfItsOwn) {
  // The cells hold more than the wrap limit in a large size: the text after
  // the table neither breaks after its first word nor takes its line
  // spacing from the cells.
  std::string words;
  for (int i = 0; i < 30; ++i) words += "word ";
  const Read r = ReadRtf("{\\rtf1\\plain\\fs21 Before\\par\\trowd\\trleft0\\cellx20000\\intbl\\fs48 " + words +
                         "\\cell\\row\\pard\\plain\\fs21 After the table\\par}");
  EXPECT_EQ(r.error, 0);
  ASSERT_GE(r.lines.size(), 2u);
  const std::string& after = r.lines.back();
  EXPECT_EQ(after[0], LineStore::kHardReturn);
  EXPECT_EQ(Plain(after), "After the table") << AllText(r);
  // Line spacing for 21 half-points.
  EXPECT_NE(after.find(Code(0x9B, 0x83)), std::string::npos);
  EXPECT_EQ(after.find(Code(0x9B, 0x87)), std::string::npos);
}

TEST(RtfReaderTables, CellsTakeTheirParagraphsAlignment) {
  const Read r = ReadRtf(
      "{\\rtf1\\trowd\\trleft0\\cellx1920\\cellx3840\\cellx5760\\intbl\\qc mid\\cell\\pard\\intbl\\qr right\\cell"
      "\\pard\\intbl left\\cell\\row"
      "\\trowd\\trleft0\\cellx1920\\intbl\\qc a\\par bbb\\par\\ql c\\cell\\row}");
  EXPECT_EQ(r.error, 0);
  int rules = 0;
  EXPECT_EQ(TextLines(r, &rules), GbkLines({"", "┃       mid        │             right│left              ┃",
                                            "┃        a         ┃", "┃       bbb        ┃", "┃c                 ┃"}));
  EXPECT_EQ(rules, 3);
}

TEST(RtfReaderTables, RowLinesWithCodesKeepTheirRightWall) {
  // Cells of 18 columns holding 8 bold codes each: by its width the 55th
  // cell still fits on the line, by its bytes it does not.
  std::string rtf = "{\\rtf1\\trowd\\trleft0";
  for (int k = 1; k <= 60; ++k) rtf += "\\cellx" + std::to_string(k * 1920);
  rtf += "\\intbl";
  for (int k = 1; k <= 60; ++k) rtf += "\\b a\\b0 b\\b c\\b0 d\\b e\\b0 f\\b g\\b0 h\\cell ";
  rtf += "\\row}";
  const Read r = ReadRtf(rtf);
  EXPECT_EQ(r.error, 0);
  int rows = 0;
  for (const std::string& l : r.lines) {
    EXPECT_LE(l.size(), 1u + 2010u);
    if (!IsRowLine(l)) continue;
    ++rows;
    const std::string text = Plain(l);
    ASSERT_GE(text.size(), 2u);
    EXPECT_EQ(text.substr(text.size() - 2), "\xA9\xA7") << "row line without its right wall";
  }
  EXPECT_GE(rows, 1);
}

TEST(RtfReaderTables, RepeatedRowDefinitionBeforeTheRowEnd) {
  // Some writers define each row again just before "row".
  const std::string def = "\\trowd\\trleft0\\cellx960\\cellx1920";
  const Read r = ReadRtf("{\\rtf1" + def + "\\intbl a\\cell b\\cell{" + def + "\\row}" + def +
                         "\\intbl c\\cell d\\cell{" + def + "\\row}\\pard after\\par}");
  EXPECT_EQ(r.error, 0);
  int rules = 0;
  EXPECT_EQ(TextLines(r, &rules), GbkLines({"", "┃a       │b       ┃", "┃c       │d       ┃", "after"})) << AllText(r);
  EXPECT_EQ(rules, 3);
  // A second definition followed by more of the row is still a missing row end.
  for (const char* rtf : {"{\\rtf1\\trowd\\cellx960\\intbl a\\cell\\trowd\\cellx960\\intbl b\\cell\\row}",
                          "{\\rtf1\\trowd\\cellx960\\intbl a\\cell\\trowd\\cellx960\\cell\\row}",
                          "{\\rtf1\\trowd\\cellx960\\intbl a\\cell\\trowd\\cellx960\\par\\row}",
                          "{\\rtf1\\trowd\\cellx960\\intbl a\\cell\\trowd\\trowd\\row}"}) {
    SCOPED_TRACE(rtf);
    const Read bad = ReadRtf(rtf);
    EXPECT_EQ(bad.error, document::ecNoEndTabRow);
    EXPECT_NE(AllText(bad).find('a'), std::string::npos);
  }
}

TEST(RtfReaderFixtures, WriterTableWithMergedCells) {
  // Made from an HTML table with cells spanning rows and columns.
  const std::string rtf = Fixture("lo_merged.rtf");
  ASSERT_FALSE(rtf.empty());
  const Read r = ReadRtf(rtf);
  EXPECT_EQ(r.error, 0);
  const std::string all = AllText(r);
  std::size_t at = 0;
  for (const std::string& word :
       {std::string("Before"), std::string("tall"), std::string("wide"), std::string("b1"), std::string("b2"),
        std::string("c1"), platform::G("中文"), std::string("c3"), std::string("d12"), std::string("After")}) {
    const std::size_t found = all.find(word, at);
    ASSERT_NE(found, std::string::npos) << word << "\n" << all;
    at = found + word.size();
  }
  EXPECT_EQ(all.find("tall", all.find("tall") + 1), std::string::npos);
  EXPECT_EQ(all.find('?'), std::string::npos);
  // Every line between the first and the last rule belongs to the table.
  std::size_t first = r.lines.size(), last = 0;
  for (std::size_t i = 0; i < r.lines.size(); ++i) {
    EXPECT_LE(r.lines[i].size(), 1u + 2010u);
    if (textcore::ClassifyTableRow(r.lines[i].substr(1), nullptr) != 0) {
      first = std::min(first, i);
      last = i;
    }
  }
  ASSERT_LT(first, last);
  for (std::size_t i = first; i <= last; ++i) {
    EXPECT_NE(textcore::ClassifyTableRow(r.lines[i].substr(1), nullptr), 0) << Plain(r.lines[i]);
  }
  EXPECT_EQ(Plain(r.lines.at(last + 1)), "After");
  // "wide" is centred in its cell, "b2" right-aligned.
  for (const std::string& l : r.lines) {
    const std::string text = Plain(l);
    if (const std::size_t w = text.find("wide"); w != std::string::npos) {
      EXPECT_EQ(text.substr(w - 2, 2), "  ") << text;
      EXPECT_EQ(text.substr(w + 4, 2), "  ") << text;
    }
    if (const std::size_t b = text.find("b2"); b != std::string::npos) {
      EXPECT_EQ(text[b - 1], ' ') << text;
      EXPECT_TRUE(textcore::IsTableLineChar(&text[b + 2])) << text;
    }
  }
}

}  // namespace

}  // namespace rtf_reader_mend_cases
