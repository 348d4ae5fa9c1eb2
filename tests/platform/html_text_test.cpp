#include "platform/html_text.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "support/test_support.h"

namespace {

using platform::HtmlAttribute;

// The attributes of a tag as "name=value" ("name" alone without a value),
// read from just after its name, and where the reading stopped.
std::vector<std::string> AttributesOf(std::string_view tag, std::size_t from, std::size_t& stop) {
  std::vector<std::string> out;
  HtmlAttribute a;
  stop = from;
  while (platform::NextHtmlAttribute(tag, stop, a))
    out.push_back(std::string(a.name) + (a.hasValue ? "=" + std::string(a.value) : ""));
  return out;
}

// A quote opens a value only at its start: an apostrophe inside an
// unquoted value or a name is a character of it, and the tag ends at the
// first '>' outside a quoted value.
TEST(HtmlText, TagsEndWhereBrowsersEndThem) {
  struct Case {
    std::string_view text;
    std::size_t end;  // npos: the text ends first
    std::vector<std::string> attributes;
  };
  const std::size_t none = std::string_view::npos;
  const Case cases[] = {
      {"<meta name=author content=Xi'an><meta charset=gbk>", 31, {"name=author", "content=Xi'an"}},
      {"<meta content=it\"s charset=\"gbk\">", 32, {"content=it\"s", "charset=gbk"}},
      {"<meta a='x>y' b=\"p'q\">z", 21, {"a=x>y", "b=p'q"}},
      {"<meta  charset = 'gbk' >", 23, {"charset=gbk"}},
      {"<meta o'clock x=1>", 17, {"o'clock", "x=1"}},
      {"<meta a= >", 9, {"a="}},
      {"<meta =x>", 8, {"=x"}},
      {"<meta/charset=gbk/>", 18, {"charset=gbk/"}},  // "/" ends no unquoted value
      {"<?xml version=\"1.0\" encoding='gbk'?>", 35, {"version=1.0", "encoding=gbk", "?"}},
      {"</p>", 3, {}},
      {"<meta a='never closed>", none, {}},
      {"<meta charset=gbk", none, {"charset=gbk"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::HtmlTagEnd(c.text, 0), c.end) << c.text;
    const std::size_t nameEnd = c.text.find_first_of(" \t/>", 2);
    std::size_t stop = 0;
    EXPECT_EQ(AttributesOf(c.text, nameEnd, stop), c.attributes) << c.text;
    EXPECT_EQ(stop, c.end == none ? c.text.size() : c.end) << c.text;
  }
  // The value's place in the text, for rewriting it there.
  const std::string_view tag = "<meta content='text/html; charset=gbk'>";
  std::size_t at = 5;
  HtmlAttribute a;
  ASSERT_TRUE(platform::NextHtmlAttribute(tag, at, a));
  EXPECT_EQ(tag.substr(a.valueAt, a.value.size()), "text/html; charset=gbk");
}

// Labels read as browsers read them, by iconv's name of the set; none for
// a set iconv does not know or one that does not read markup as ASCII.
TEST(HtmlText, DeclaredLabelsNameTheSetsBrowsersRead) {
  struct Case {
    std::string_view label;
    std::string_view set;
  };
  const Case cases[] = {
      {"big5", "BIG5-HKSCS"},
      {"Big5", "BIG5-HKSCS"},
      {"iso-8859-1", "WINDOWS-1252"},
      {"US-ASCII", "WINDOWS-1252"},
      {"windows-1252", "WINDOWS-1252"},
      {"Shift_JIS", "CP932"},
      {"x-sjis", "CP932"},
      {"euc-kr", "CP949"},
      {"ks_c_5601-1987", "CP949"},
      {"koi8-r", "KOI8-R"},
      {"iso-8859-2", "ISO-8859-2"},
      {"ISO-8859-7", "ISO-8859-7"},
      {"windows-1251", "WINDOWS-1251"},
      {"iso-8859-9", "WINDOWS-1254"},
      {"tis-620", "WINDOWS-874"},
      {"euc-jp", "EUC-JP"},
      {"iso-2022-jp", "ISO-2022-JP"},
      {" koi8-u ", "KOI8-U"},
      {"utf-16", ""},
      {"utf-16le", ""},
      {"utf-32", ""},
      {"utf-7", ""},
      {"ibm037", ""},  // EBCDIC: its markup would be no ASCII
      {"x-no-such-set", ""},
      {"utf-8//translit", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::HtmlLabelCharacterSet(c.label), c.set) << c.label;
}

// Text of a set made UTF-8 a piece at a time: a character a piece cuts off
// waits for the next piece, a byte that is no character becomes U+FFFD,
// and a set that shifts keeps its state from piece to piece.
TEST(HtmlText, TextOfASetBecomesUtf8PieceByPiece) {
  struct Case {
    const char* set;
    std::string utf8;
  };
  const Case cases[] = {
      {"CP932", "道路の土工 カタカナ abc"}, {"BIG5-HKSCS", "公路土方調配 abc"},
      {"CP949", "도로 토공 道路"},          {"KOI8-R", "Дорога 42"},
      {"WINDOWS-1252", "Café € “q”"},       {"ISO-2022-JP", "abc 道路の土工 xyz カタ"},
  };
  for (const Case& c : cases) {
    const std::optional<std::string> bytes = efadtest::ConvertByIconv(c.set, "UTF-8", c.utf8);
    ASSERT_TRUE(bytes.has_value()) << c.set;
    // Every cut of the bytes into two pieces.
    for (std::size_t cut = 0; cut <= bytes->size(); ++cut) {
      platform::Utf8FromCharacterSet decoder(c.set);
      ASSERT_TRUE(decoder.IsOpen()) << c.set;
      std::string out;
      const std::size_t taken = decoder.Append(std::string_view(*bytes).substr(0, cut), false, out);
      ASSERT_LE(taken, cut);
      const std::string rest = bytes->substr(taken);
      EXPECT_EQ(decoder.Append(rest, true, out), rest.size());
      EXPECT_EQ(out, c.utf8) << c.set << " cut at " << cut;
    }
  }
  platform::Utf8FromCharacterSet sjis("CP932");
  std::string out;
  EXPECT_EQ(sjis.Append("a\xFF"
                        "b\x82",
                        true, out),
            4u);
  EXPECT_EQ(out,
            "a\uFFFD"
            "b\uFFFD")
      << "a byte of no character, a character the text cuts off";
  // The C library's UTF-8 takes numbers beyond U+10FFFF for characters;
  // the text made of them is UTF-8 all the same, each one U+FFFD.
  platform::Utf8FromCharacterSet utf8("UTF-8");
  out.clear();
  EXPECT_EQ(utf8.Append("a\xC4\x80\xF4\xA0\x80\x80"
                        "b\xF4\x8F\xBF\xBF\xF8\x88\x80\x80\x80"
                        "c\xF7\xBF\xBF\xBF",
                        true, out),
            22u);
  EXPECT_EQ(out,
            "a\u0100\uFFFD"
            "b\U0010FFFF\uFFFD"
            "c\uFFFD");
  platform::Utf8FromCharacterSet unknown("X-NO-SUCH-SET");
  EXPECT_FALSE(unknown.IsOpen());
  EXPECT_EQ(unknown.Append("abc", true, out), 0u);
}

}  // namespace
