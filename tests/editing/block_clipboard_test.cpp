/*
 * Checks how a marked block travels from a document to the block clipboard and the system
 * clipboard, and what comes back. CopyBlockToClipboard fills the shared object behind
 * TheBlockClipboard; ExportBlockToClipboard also puts plain text and a four-byte mark on the
 * system clipboard, whose place a recording object takes here. On the way back the mark decides:
 * with it the block clipboard's own lines are used, without it another program's HTML, RTF or text
 * is turned into lines. Entries carry their line-end byte in front, '\n' for a hard end and '\r'
 * for a soft one. The block clipboard is shared by the tests, so a test must not count on finding
 * it empty.
 */
#include "editing/block_clipboard.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "document/block_clipboard.h"
#include "editing/block_model.h"
#include "editing/clipboard_html.h"
#include "platform/files.h"
#include "document/import/rtf_reader.h"
#include "platform/text_converter.h"
#include "editing/table_editing.h"
#include "editing_test_support.h"
#include "pageobjects/object_anchor.h"
#include "platform/byte_order.h"
#include "platform/clipboard.h"
#include "textcore/codes.h"
#include "textcore/gbk_text.h"

namespace {

using document::CEFADDoc;
using platform::G;

// A bold code in its stored two-byte form.
using edittest::Bold;

// The mark is stored low byte first, so Mark(7) gives 07 00 00 00 whatever the byte order of the
// machine. Comparing whole vectors also checks that exactly four bytes were put.
std::vector<std::uint8_t> Mark(std::uint32_t value) {
  std::vector<std::uint8_t> bytes(4);
  platform::StoreLe32(bytes.data(), value);
  return bytes;
}

// The member order matters: system is built before clipboardScope_ takes it and is destroyed after
// that scope has ended, so the installed clipboard stays alive while it is in use. The destructor
// calls ClearObjects and not Clear, so a later test must not expect empty lines or block type 0.
class BlockClipboardTest : public edittest::EditingFixture {
 protected:
  BlockClipboardTest() : clipboardScope_(system) {}
  ~BlockClipboardTest() override { document::TheBlockClipboard().ClearObjects(); }

  // The reference is const and serves the checks; a test that prepares the clipboard goes to
  // TheBlockClipboard directly.
  static const document::BlockClipboard& Clip() { return document::TheBlockClipboard(); }

  CEFADDoc doc;
  platform::RecordingClipboard system;

 private:
  platform::ScopedClipboard clipboardScope_;
};

// --- copying a block ---

struct CopyCase {
  const char* name;
  // Columns are byte offsets that leave out the line-end byte, and either may be the larger. In a
  // character block the end is exclusive: 8 and 2 take bytes 2 to 7. In a rectangle both columns
  // belong to the block: 4 and 2 take the three columns 2, 3 and 4.
  int type, first, count, start, end;
  std::vector<std::string> lines;  // expected entries, line-end byte first
  // Kept apart from type because a temporary block arrives on the clipboard as a character block.
  int clipType;
};

TEST_F(BlockClipboardTest, EachBlockTypeIsCopiedWithItsExactBytes) {
  const std::string text0 = "ab" + Bold() + G("中文") + "cd";
  SetLines(doc, {"\n" + text0, "\rsoft " + Bold() + "mid  ", "\n" + G("末行") + "xyz", "\nlast"});
  const CopyCase cases[] = {
      {"line block keeps codes, soft end and trailing blanks",
       document::kLineBlock,
       0,
       2,
       5,
       1,
       {"\n" + text0, "\rsoft " + Bold() + "mid  "},
       document::kLineBlock},
      {"line block past the end gives empty hard lines",
       document::kLineBlock,
       3,
       2,
       0,
       0,
       {"\nlast", "\n"},
       document::kLineBlock},
      {"character block: first part, whole middle, last part",
       document::kCharBlock,
       0,
       3,
       4,
       6,
       {"\n" + G("中文") + "cd", "\rsoft " + Bold() + "mid  ", "\n" + G("末行") + "xy"},
       document::kCharBlock},
      {"one-line character block in either direction",
       document::kCharBlock,
       0,
       1,
       8,
       2,
       {"\n" + Bold() + G("中文")},
       document::kCharBlock},
      {"temporary block is copied as character text",
       document::kTemporaryBlock,
       2,
       1,
       0,
       4,
       {"\n" + G("末行")},
       document::kCharBlock},
      {"one-line rectangle uses byte columns",
       document::kRectBlock,
       0,
       1,
       4,
       6,
       {"\n" + G("中文")},
       document::kRectBlock},
      {"rectangle rows are padded to its width",
       document::kRectBlock,
       2,
       2,
       4,
       2,
       {"\n" + G("行") + "x", "\nst "},
       document::kRectBlock},
  };
  for (const CopyCase& c : cases) {
    SCOPED_TRACE(c.name);
    SetBlock(doc, c.type, c.first, c.count, c.start, c.end);
    // Nothing clears the block clipboard between the rows, so the copy must replace what the row
    // before left there.
    ASSERT_EQ(editing::CopyBlockToClipboard(doc, false), 1);
    EXPECT_EQ(Clip().m_lines, c.lines);
    EXPECT_EQ(Clip().m_blockType, c.clipType);
  }
}

// A copy that finds nothing has to leave type 0 and no lines, and the export must stop before it
// touches the system clipboard: zero writes means that data already there stays.
TEST_F(BlockClipboardTest, NothingToCopyLeavesTheClipboardEmpty) {
  SetText(doc, {"abc", "def"});
  SetBlock(doc, document::kCharBlock, 0, 1, 2, 2);  // empty
  EXPECT_EQ(editing::CopyBlockToClipboard(doc, false), 0);
  EXPECT_EQ(Clip().m_blockType, 0);
  EXPECT_TRUE(Clip().m_lines.empty());
  EXPECT_EQ(editing::ExportBlockToClipboard(doc, false), 0);
  EXPECT_EQ(system.writes, 0);

  SetBlock(doc, document::kLineBlock, 0, 0, 0, 0);  // a count of 0 is no block
  EXPECT_EQ(editing::CopyBlockToClipboard(doc, false), 0);
  // A block type with a count of 0 does not last; the document reads as having no block
  // afterwards.
  EXPECT_EQ(doc.m_blockType, document::kNoBlock);
}

TEST_F(BlockClipboardTest, ATableColumnIsCopiedAsParagraphText) {
  LoadFixture(doc, "ruled_tables.gbk");
  // The cell texts of rows 12 to 14 fill their cells: the lines continue
  // softly, and the copy ends hard.
  SetBlock(doc, document::kCharBlock, 12, 3, 10, 30);
  // Text taken out of a cell arrives as a temporary block, not a character block, and without the
  // table lines around it. The three rows form one run of text: two entries with '\r' and a last
  // one with '\n'.
  ASSERT_EQ(editing::CopyBlockToClipboard(doc, false), 1);
  EXPECT_EQ(Clip().m_blockType, document::kTemporaryBlock);
  const std::vector<std::string> expected{"\r" + G("表格单元里的文字也是"), "\r" + G("一段话，排版时按单元"),
                                          "\n" + G("的宽度重新折行，不再")};
  EXPECT_EQ(Clip().m_lines, expected);
  // The cell of row 16 leaves blanks at its end: a hard end there.
  SetBlock(doc, document::kCharBlock, 14, 2, 10, 20);
  // The blanks in front of the second entry are kept as part of the text, while those that fill
  // the cell behind it are dropped.
  ASSERT_EQ(editing::CopyBlockToClipboard(doc, false), 1);
  ASSERT_EQ(Clip().m_lines.size(), 2u);
  EXPECT_EQ(Clip().m_lines[0][0], '\r');
  EXPECT_EQ(Clip().m_lines[1], "\n" + G("  第二段"));
}

// --- the plain text and the mark ---

TEST_F(BlockClipboardTest, ThePlainTextFollowsTheLineEnds) {
  // The byte in front of an entry tells how that same line ends. "\rab" and "\rcd" run on, so a
  // blank joins each to the next line; "\nef" gives CR LF; the last entry of character text gets
  // no break. A line block ends both its lines with CR LF, the soft one too.
  struct Case {
    const char* name;
    int type;
    std::vector<std::string> lines;
    std::string text;
  } cases[] = {
      {"soft ends join, hard ones break",
       document::kCharBlock,
       {"\rab" + Bold(), "\rcd", "\nef", "\ngh"},
       "ab cd ef\r\ngh"},
      {"a line block ends every line", document::kLineBlock, {"\nab", "\rcd"}, "ab\r\ncd\r\n"},
      {"Chinese text joins without a blank", document::kCharBlock, {"\r" + G("中"), "\n" + G("文")}, G("中文")},
      {"an attribute block has no text", document::BlockClipboard::kAttributeBlock, {"\n"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The fields are set by hand, so the conversion is tested without a copy before it.
    // GetBlockClipboardText is called without a document: it works on the shared block clipboard.
    document::TheBlockClipboard().m_blockType = static_cast<std::uint8_t>(c.type);
    document::TheBlockClipboard().m_lines = c.lines;
    EXPECT_EQ(CEFADDoc::GetBlockClipboardText(), c.text);
  }
}

TEST_F(BlockClipboardTest, ARectangleFromARuledTableGivesTabSeparatedRows) {
  LoadFixture(doc, "ruled_tables.gbk");
  // Three rows are marked but two come out, since the middle one is the rule. The vertical lines
  // become tabs between the cells and vanish at the outer edges, and no line break follows the
  // last row.
  SetBlock(doc, document::kRectBlock, 2, 3, 0, 30);  // rows 3..5 of the first table
  ASSERT_EQ(editing::ExportBlockToClipboard(doc, false), 1);
  ASSERT_TRUE(system.data.text);
  // The cells keep their blanks; the rule row is left out.
  EXPECT_EQ(*system.data.text, G("名称\t数量        \t单价    \r\n苹果\t12          \t3.50    "));
  // The mark goes out beside the text, so that this program recognises its own data while other
  // programs read the text.
  ASSERT_TRUE(system.data.own);
  EXPECT_EQ(*system.data.own, Mark(document::kMarkBlockData));
}

// The flags act as bits in these rows: 1 admits other programs' formats, 2 this program's block
// data, 4 its page objects. For block data the mark alone is not enough, as the block clipboard
// must still hold it. Once that is emptied, flags 2 give 0, while flags 3 still give 1 through the
// plain text.
TEST_F(BlockClipboardTest, CanPasteReadsTheMarkAndTheOtherFormats) {
  struct Case {
    const char* name;
    platform::ClipboardData data;
    bool blockData;
    bool objects;
    int flags;
    int expected;
  };
  platform::ClipboardData own;
  own.own = Mark(document::kMarkBlockData);
  own.text = "abc";
  platform::ClipboardData ownObjects;
  ownObjects.own = Mark(document::kMarkPageObjects);
  platform::ClipboardData strange;
  // A mark of an unknown value stops the paste: its row expects 0 although there is text, block
  // data and both flag bits 1 and 2.
  strange.own = Mark(7);
  strange.text = "abc";
  platform::ClipboardData other;
  other.unicodeText = u"text";
  platform::ClipboardData html;
  html.html = "<p>x</p>";
  const Case cases[] = {
      {"own block data", own, true, false, 3, 1},
      {"own block data, other programs only", own, true, false, 1, 1},  // its plain text
      {"own block data, block clipboard emptied", own, false, false, 2, 0},
      {"own mark, block clipboard emptied, text", own, false, false, 3, 1},
      {"own objects", ownObjects, false, true, 4, 1},
      {"own objects asked as block", ownObjects, false, true, 2, 0},
      {"a mark of another value", strange, true, false, 3, 0},
      {"another program's text", other, false, false, 3, 1},
      {"another program's text, own data only", other, false, false, 2, 0},
      {"html", html, false, false, 1, 1},
      {"nothing", platform::ClipboardData{}, false, false, 7, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    system.data = c.data;
    document::BlockClipboard& clip = document::TheBlockClipboard();
    // The rows share one block clipboard, so lines and objects are both emptied first; leftovers
    // of the row before could otherwise decide the answer.
    clip.Clear();
    clip.ClearObjects();
    if (c.blockData) {
      clip.m_blockType = document::kCharBlock;
      clip.m_lines = {"\nabc"};
    }
    if (c.objects) clip.m_objects.push_back(std::make_unique<pageview::CBaseCom>());
    EXPECT_EQ(editing::CanPaste(c.flags), c.expected);
  }
  // With the system clipboard unavailable, all three entry points have to return their value for
  // nothing.
  system.unavailable = true;
  EXPECT_EQ(editing::CanPaste(7), 0);
  EXPECT_EQ(editing::ReadClipboard(doc, -1, false, false), editing::kClipboardNothing);
  EXPECT_EQ(editing::FetchClipboardData(doc, false, false), 0);
}

TEST_F(BlockClipboardTest, AttributesCopiedAtTheCursorPutTheMark) {
  SetText(doc, {"abc"});
  doc.CopyTextAttributes(0, 1);
  // The attribute copy needs the measuring engine. Where the block type shows that it did not take
  // place, the test is skipped instead of failing.
  if (Clip().m_blockType != document::BlockClipboard::kAttributeBlock) GTEST_SKIP() << "no measuring engine";
  ASSERT_TRUE(system.data.own);
  EXPECT_EQ(*system.data.own, Mark(document::kMarkBlockData));
  // An attribute block gives no plain text, yet the mark still makes it read back as this
  // program's own block.
  EXPECT_EQ(editing::ReadClipboard(doc, -1, false, false), editing::kClipboardOwnBlock);
}

// --- page objects copied with a block ---

TEST_F(BlockClipboardTest, ExportingClonesTheAnchoredPageObjects) {
  // The left edges 0, 10 and 20 differ, so a clone can be traced to its source by its place as
  // well as its id.
  for (int i = 0; i < 3; ++i) {
    auto object = std::make_unique<pageview::CBaseCom>();
    object->m_rect = platform::Rect{10 * i, 20, 10 * i + 100, 220};
    doc.AddPageObject(std::move(object));  // ids 1, 2, 3
  }
  // The anchors stand in the order 3, 1, 2, unlike the ids, and the third line lies outside the
  // block. The clones must therefore be 3 and then 1, in the order of the anchors, without 2.
  SetText(doc, {"a" + pageview::MakeObjectAnchorCode(3, 0) + "b", "c" + pageview::MakeObjectAnchorCode(1, 1),
                "d" + pageview::MakeObjectAnchorCode(2, 0)});
  // A stale object of an earlier copy does not stay.
  document::TheBlockClipboard().m_objects.push_back(std::make_unique<pageview::CBaseCom>());
  SetBlock(doc, document::kLineBlock, 0, 2, 0, 0);
  ASSERT_EQ(editing::ExportBlockToClipboard(doc, false), 1);
  const auto& objects = Clip().m_objects;
  ASSERT_EQ(objects.size(), 2u);
  EXPECT_EQ(objects[0]->m_id, 3);
  EXPECT_EQ(objects[0]->m_rect.left, 20);
  EXPECT_EQ(objects[1]->m_id, 1);
  // m_objects[2] is the document's object with id 3. The clipboard must hold a separate object, or
  // later changes in the document would reach the copy.
  EXPECT_NE(objects[0].get(), doc.m_objects[2].get());
  EXPECT_FALSE(Clip().m_holdsOleItems);
  // The pasting finds its own data while the mark stays.
  EXPECT_EQ(editing::ReadClipboard(doc, -1, false, false), editing::kClipboardOwnBlock);
  EXPECT_EQ(editing::FetchClipboardData(doc, false, false), 1);
  EXPECT_EQ(Clip().m_lines.size(), 2u);
}

// --- importing other programs' data ---

struct ImportCase {
  const char* name;
  platform::ClipboardData data;
  bool textOnly;
  // The format ReadClipboard reports is the one it chose: RTF that turns out to be plain text is
  // still reported as RTF.
  int kind;
  std::vector<std::string> lines;
};

TEST_F(BlockClipboardTest, OtherProgramsTextBecomesCharacterText) {
  auto text = [](std::string s) {
    platform::ClipboardData d;
    d.text = std::move(s);
    return d;
  };
  auto unicode = [](std::u16string s) {
    platform::ClipboardData d;
    d.unicodeText = std::move(s);
    return d;
  };
  // With textOnly the RTF is passed over and Unicode comes before the plain text. The formats hold
  // different words, so a wrong choice shows in the lines.
  platform::ClipboardData both = unicode(u"\u4e2d\u6587");
  both.text = "ansi";
  both.rtf = "{\\rtf1 x}";
  platform::ClipboardData fakeRtf = text("plain");
  fakeRtf.rtf = "not rtf";
  // A tab goes to the next multiple of 8, so "a\tb" becomes a, seven blanks and b. A CR LF at the
  // very end adds no empty entry. The byte 0x7f turns into a blank, while the bold code vanishes
  // without one. The literal is split after \x7f because a C++ hex escape would otherwise take the
  // following c as one more digit.
  const ImportCase cases[] = {
      {"GBK text: CR LF, LF and a lone CR end lines",
       text("ab\r\ncd\nef\rgh"),
       false,
       editing::kClipboardText,
       {"\nab", "\ncd", "\nef", "\ngh"}},
      {"GBK text: CR CR is a soft end", text("ab\r\rcd"), false, editing::kClipboardText, {"\rab", "\ncd"}},
      {"tabs expand, trailing blanks go", text("a\tb   \r\n"), false, editing::kClipboardText, {"\na       b"}},
      {"codes and soft spaces go",
       text("a" + Bold() +
            "b\x7f"
            "c"),
       false,
       editing::kClipboardText,
       {"\nab c"}},
      {"Unicode text to GBK",
       unicode(u"\u4e2d\u6587 ok\r\nx"),
       false,
       editing::kClipboardUnicodeText,
       {"\n" + G("中文 ok"), "\nx"}},
      {"text only takes Unicode before plain text", both, true, editing::kClipboardUnicodeText, {"\n" + G("中文")}},
      {"RTF that is no RTF is read as text", fakeRtf, false, editing::kClipboardRtf, {"\nnot rtf"}},
  };
  for (const ImportCase& c : cases) {
    SCOPED_TRACE(c.name);
    system.data = c.data;
    EXPECT_EQ(editing::ReadClipboard(doc, -1, c.textOnly, false), c.kind);
    EXPECT_EQ(Clip().m_lines, c.lines);
    EXPECT_EQ(Clip().m_blockType, document::kCharBlock);
  }
}

TEST_F(BlockClipboardTest, CharactersGbkCannotHoldBecomeQuestionMarksWithAMessage) {
  // U+0E01 and U+1F600 have no GBK form here. The second is a surrogate pair, two UTF-16 units,
  // but must give a single question mark and count once, so the status text holds a 2.
  system.data.unicodeText = u"a\u0e01\u4e2d\U0001F600b";
  doc.m_messageShown = 0;
  ASSERT_EQ(editing::FetchClipboardData(doc, true, false), 1);
  ASSERT_EQ(Clip().m_lines.size(), 1u);
  EXPECT_EQ(Clip().m_lines[0], "\na?" + G("中") + "?b");
  EXPECT_NE(document::CommandStatusText().find(G("已用\"?\"代替")), std::string::npos);
  EXPECT_NE(document::CommandStatusText().find("2"), std::string::npos);
}

// A result of 1 means that a readable format was found, not that there are lines to insert: empty
// text gives 1 with block type 0, and no format at all gives 0.
TEST_F(BlockClipboardTest, EmptyTextLeavesNothingToPaste) {
  system.data.unicodeText = u"";
  EXPECT_EQ(editing::FetchClipboardData(doc, false, false), 1);
  EXPECT_EQ(Clip().m_blockType, 0);
  system.data = platform::ClipboardData{};
  EXPECT_EQ(editing::FetchClipboardData(doc, false, false), 0);
}

TEST_F(BlockClipboardTest, HtmlIsReadAsTextWithItsParagraphsAndCells) {
  // The page packs several cases together. Title, style and comment must vanish, the line break
  // with blanks inside a paragraph shrinks to one blank, and &#25991; is 文 given by its number. A
  // br tag starts a new line. Cells of a row are parted by a tab, which then expands to column 8
  // as in plain text.
  const std::string page =
      "<html><head><title>T</title><style>p{}</style></head><body>"
      "<p>One &amp; <b>two</b>\n  words</p><p>\xe4\xb8\xad&#25991;&nbsp;x</p>"
      "<table><tr><td>a</td><td>b</td></tr><tr><td>c</td><td>d</td></tr></table>"
      "line<br>break<!-- gone --></body></html>";
  // The Windows form: a header of byte offsets before the page.
  constexpr int kHeaderSize = 55;
  // The header takes 13 + 22 + 20 = 55 bytes. The ten-digit padding keeps that size whatever the
  // offsets are, which is why it can be written into the header itself. The buffer has room for
  // the final null, and the result of snprintf would show a wrong count.
  char header[kHeaderSize + 8];
  ASSERT_EQ(std::snprintf(header, sizeof header, "Version:0.9\r\nStartHTML:%010d\r\nEndHTML:%010d\r\n", kHeaderSize,
                          kHeaderSize + static_cast<int>(page.size())),
            kHeaderSize);
  const std::string windows = std::string(header) + page + "trailing garbage";
  // EndHTML is 55 plus the page size, so what follows the page is cut off. A page without a header
  // comes back whole.
  EXPECT_EQ(editing::HtmlClipboardFragment(windows), page);
  EXPECT_EQ(editing::HtmlClipboardFragment(page), page);

  // Both forms must give the same lines, and the HTML must win over the Unicode text beside it.
  for (const std::string& entry : {page, windows}) {
    system.data = platform::ClipboardData{};
    system.data.html = entry;
    system.data.unicodeText = u"not used";
    EXPECT_EQ(editing::ReadClipboard(doc, -1, false, false), editing::kClipboardHtml);
    const std::vector<std::string> expected{"\nOne & two words", "\n" + G("中文 x"), "\na       b",
                                            "\nc       d",       "\nline",           "\nbreak"};
    EXPECT_EQ(Clip().m_lines, expected);
    EXPECT_EQ(Clip().m_blockType, document::kCharBlock);
  }
  // HTML without text falls back to the Unicode text.
  system.data.html = "<html><body><p> </p></body></html>";
  // The Unicode text is still there from the last pass of the loop. The reported kind changes with
  // this fallback, unlike the RTF case, where it stays RTF.
  EXPECT_EQ(editing::ReadClipboard(doc, -1, false, false), editing::kClipboardUnicodeText);
  EXPECT_EQ(Clip().m_lines, std::vector<std::string>{"\nnot used"});
}

// A converter that reads HTML: it keeps the file it was given and answers
// with the RTF that LibreOffice made of a page, or fails when told to.
class HtmlConverter : public platform::TextConverter {
 public:
  std::string rtf;
  bool fail = false;
  std::string given;
  int calls = 0;
  std::vector<platform::ConverterFormat> Formats() override { return {{"HTML", "html htm htx asp"}}; }
  std::string Missing() override { return {}; }
  // Judges by the extension argument alone and accepts nothing but "htm", so it says nothing about
  // the contents of the file.
  bool IsFormatCorrect(const std::filesystem::path&, std::string_view extension) override { return extension == "htm"; }
  bool ToRtf(const std::filesystem::path& file, std::string& out, std::string& message) override {
    // Counted before the failure branch, so failed calls count too. The file is read during the
    // call because it is gone once ReadClipboard returns.
    ++calls;
    given = efadtest::ReadFile(file);
    if (fail) {
      message = "failed";
      return false;
    }
    out = rtf;
    return true;
  }
};

// With a converter that reads HTML the clipboard's HTML fragment goes
// through it (its title replaced), and the RTF it gives fills the block
// clipboard; without usable offsets, or when the converter fails, the page's
// text is read as our own reader takes it.
TEST_F(BlockClipboardTest, HtmlGoesThroughTheConverterThatReadsIt) {
  HtmlConverter converter;
  converter.rtf = efadtest::ReadFile(edittest::DataPath("clipboard/lo_paste.rtf"));
  // The converter is declared before the scope that installs it and so outlives it.
  platform::ScopedTextConverter scoped(converter);
  const std::string page = "<html><head><TITLE>Old title</TITLE></head><body><p>page text</p></body></html>";
  constexpr int kHeaderSize = 55;
  char header[kHeaderSize + 8];
  ASSERT_EQ(std::snprintf(header, sizeof header, "Version:0.9\r\nStartHTML:%010d\r\nEndHTML:%010d\r\n", kHeaderSize,
                          kHeaderSize + static_cast<int>(page.size())),
            kHeaderSize);
  const std::string windows = std::string(header) + page + "trailing";

  textcore::LineStore converted;
  // The expected lines come from running the same RTF straight through RtfReader. The test thus
  // checks that the converter's output gives what that reader makes of it, without fixing the
  // reader's own results.
  document::RtfReader reader(nullptr, nullptr, converted, nullptr, document::RtfReader::kKeepHighBytes, converter.rtf);
  reader.Read();
  std::vector<std::string> expected(converted.begin(), converted.end());
  ASSERT_FALSE(expected.empty());

  system.data.html = windows;
  system.data.unicodeText = u"not used";
  EXPECT_EQ(editing::ReadClipboard(doc, -1, false, false), editing::kClipboardHtml);
  EXPECT_EQ(converter.calls, 1);
  // The converter gets the page without the header and the trailing text. The title's text is
  // replaced by the three UTF-8 bytes of 分, while the tags keep their capitals.
  EXPECT_EQ(converter.given, "<html><head><TITLE>\xE5\x88\x86</TITLE></head><body><p>page text</p></body></html>");
  EXPECT_EQ(Clip().m_lines, expected);
  EXPECT_EQ(Clip().m_blockType, document::kCharBlock);
  EXPECT_FALSE(std::filesystem::exists(platform::TempFolder() / "HTMLCTF.TMP")) << "the fragment's file is removed";

  const std::vector<std::string> plain{"\npage text"};
  // Without the header's offsets the converter is not asked.
  system.data.html = page;
  EXPECT_EQ(editing::ReadClipboard(doc, -1, false, false), editing::kClipboardHtml);
  EXPECT_EQ(converter.calls, 1);
  EXPECT_EQ(Clip().m_lines, plain);
  // A failing converter leaves the page to our reader.
  converter.fail = true;
  system.data.html = windows;
  EXPECT_EQ(editing::ReadClipboard(doc, -1, false, false), editing::kClipboardHtml);
  // The count of 2 shows that the converter was tried before the fallback, and the reported kind
  // is still HTML.
  EXPECT_EQ(converter.calls, 2);
  EXPECT_EQ(Clip().m_lines, plain);
}

TEST_F(BlockClipboardTest, RtfFromAWordProcessorKeepsItsTextAndCodes) {
  // Made by LibreOffice Writer (tools/make_clipboard_fixtures.sh).
  system.data.rtf = efadtest::ReadFile(edittest::DataPath("clipboard/lo_paste.rtf"));
  system.data.unicodeText = u"not used";
  ASSERT_EQ(editing::FetchClipboardData(doc, false, false), 1);
  EXPECT_EQ(Clip().m_blockType, document::kCharBlock);
  std::string all;
  std::vector<std::string> plain;
  for (const std::string& line : Clip().m_lines) {
    // The first byte is the line end and no part of the text. Lines left empty without their codes
    // are skipped, so the indexes below count lines with text and do not depend on empty
    // paragraphs.
    std::string text = line.substr(1);
    textcore::StripControlCodes(text, true);
    if (!text.empty()) plain.push_back(text);
    all += line;
  }
  const std::string zh = efadtest::ReadFile(edittest::DataPath("clipboard/lo_paste_zh.gbk"));
  ASSERT_GE(plain.size(), 3u);
  EXPECT_EQ(plain[0], "First line");
  EXPECT_EQ(plain[1], "Bold words");
  EXPECT_EQ(plain[2], zh);
  // The bold word carries codes around it.
  const auto bold = std::find_if(Clip().m_lines.begin(), Clip().m_lines.end(),
                                 [](const std::string& line) { return line.find("Bold") != std::string::npos; });
  ASSERT_NE(bold, Clip().m_lines.end());
  // The stripped text of this line was found equal to "Bold words" above, so extra length here can
  // come just from codes.
  EXPECT_GT(bold->size(), std::string("\nBold words").size());
  // Text only ignores the RTF.
  ASSERT_EQ(editing::FetchClipboardData(doc, true, false), 1);
  EXPECT_EQ(Clip().m_lines, std::vector<std::string>{"\nnot used"});
}

// --- table rows ---

TEST_F(BlockClipboardTest, ClipboardRowsBecomeRuledTableRows) {
  // The separator is a shared setting; the scoped value puts the old one back when the test ends.
  efadtest::ScopedValue<char> tab(editing::ClipboardTableSeparator(), '\t');
  SetText(doc, {"before", "after"});
  system.data.text = "a\t12\r\nbb\t3\r\n\t\r\n  x\tlong text";
  // The mark of our own data does not stop the table import.
  system.data.own = Mark(document::kMarkBlockData);
  document::TheBlockClipboard().m_blockType = document::kCharBlock;
  document::TheBlockClipboard().m_lines = {"\nown"};
  const int rows = editing::ReadClipboardTableRows(doc, 1);
  EXPECT_EQ(rows, 3);  // the line with no text gives no row
  const std::vector<std::string> expected{
      "before", G("┃a │        12┃"), G("┃bb│         3┃"), G("┃x │long text ┃"), "after",
  };
  // Column widths: 2 (the widest cell "bb"), and 9 of "long text" raised
  // to 10; numbers go right, the blank before "x" centres it in the room
  // there is (none).
  EXPECT_EQ(Texts(doc), expected);
}

TEST_F(BlockClipboardTest, ATableCellWiderThan254InsertsNothing) {
  SetText(doc, {"x"});
  // A single cell of 255 bytes refuses the whole import: 0 comes back, and the narrow cell beside
  // it is not inserted either.
  system.data.text = "a\t" + std::string(255, 'w');
  EXPECT_EQ(editing::ReadClipboardTableRows(doc, 1), 0);
  EXPECT_EQ(Texts(doc), std::vector<std::string>{"x"});
}

TEST_F(BlockClipboardTest, TheTableCreationCommandReadsThroughTheInstalledReader) {
  // The pointer is set to null first, so an earlier installation cannot make the check pass; the
  // old value returns at the end.
  efadtest::ScopedValue<editing::ClipboardRowReader> keep(editing::TheClipboardRowReader(), nullptr);
  editing::InstallClipboardExchange();
  EXPECT_EQ(editing::TheClipboardRowReader(), &editing::ReadClipboardTableRows);
}

}  // namespace
