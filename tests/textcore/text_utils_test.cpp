/*
 * Checks the text helpers with exact expected results, many of them on double-byte text, where the
 * second byte of a character can equal a plain sign or be cut off from its lead byte. The tests
 * share no state, so each can run alone. Double-byte input is spelled as byte escapes, which keeps
 * it independent of the source file's encoding.
 */
#include "textcore/text_utils.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace textcore;

TEST(TextUtils, ZeroPadded) {
  // The width is a minimum: 1234 keeps its four digits at width 3, and width 0 still prints one.
  EXPECT_EQ(FormatZeroPadded(7, 3), "007");
  EXPECT_EQ(FormatZeroPadded(1234, 3), "1234");
  EXPECT_EQ(FormatZeroPadded(0, 0), "0");
  EXPECT_EQ(FormatZeroPaddedHex(0xA, 2), "0A");
  EXPECT_EQ(FormatZeroPaddedHex(0xFF, 1), "FF");
}

TEST(TextUtils, FileKinds) {
  struct Case {
    const char* path;
    int kind;
  };
  // Case doesn't matter in an extension, and a dot before a backslash belongs to the folder, so
  // "dir.d\\name" has none.
  const Case cases[] = {
      {"photo.JPG", kFilePicture},
      {"a.b.bd", kFileBorder},
      {"noextension", kFileUnknown},
      {"x.Vtd", kFileDocument},
      {"EFAD2000.PRO", kFileText},
      {"old.pcx", kFileProgram},
      {"x.doc", kFileUnknown},
      {"dir.d\\name", kFileUnknown},
      {"\xB1\xED.txt", kFileText},
      // A lead byte takes the byte after it: that "." is no extension dot.
      {"\xB1.txt", kFileUnknown},
  };
  for (const auto& c : cases) EXPECT_EQ(FileTypeByExtension(c.path), c.kind) << c.path;
  EXPECT_EQ(FileExtension("a.b.bd"), "bd");
  EXPECT_EQ(FileExtension("abc"), "");
  EXPECT_FALSE(FileExists(""));
  EXPECT_TRUE(FileExists(EFAD_TEST_DATA));
  EXPECT_FALSE(FileExists(std::filesystem::path(EFAD_TEST_DATA) / "no-such-file"));
}

TEST(TextUtils, SearchingSkipsDoubleByteCharacters) {
  // 表 is B1 ED; 俓 is 82 5C: its second byte looks like a backslash.
  std::string text =
      "\x82\x5C"
      "a\\b\xB1\xED\\";
  // Bytes 0 and 1 are one character, so the first real backslash is at 3; B1 ED fills 5 and 6,
  // which puts the last at 7.
  EXPECT_EQ(StringFindChar(text, '\\'), 3);
  EXPECT_EQ(StringReverseFindChar(text, '\\'), 7);
  EXPECT_EQ(StringFindChar(text, 'z'), -1);
  EXPECT_EQ(StringFindText(text, "b\xB1\xED"), 4);
  EXPECT_EQ(StringFindText(text, "zz"), -1);
  EXPECT_EQ(CharIndex("abc", 'b'), 1u);
  // A miss gives the text's length here, not -1.
  EXPECT_EQ(CharIndex("abc", 'z'), 3u);
}

TEST(TextUtils, TrimBothEnds) {
  std::string text = "  \xD6\xD0 x  ";
  EXPECT_EQ(TrimString(text), 0);
  EXPECT_EQ(text, "\xD6\xD0 x");
  // A lead byte left without its second byte is trimmed along with the blanks.
  std::string dangling = " ab\xD6";
  TrimString(dangling);
  EXPECT_EQ(dangling, "ab");
}

TEST(TextUtils, HexDumpLines) {
  std::string text = "Hello, world!";
  std::vector<std::uint8_t> bytes(text.begin(), text.end());
  // Twelve bytes fill a line and offsets are decimal; the short line is padded so its bar stays in
  // column 43.
  EXPECT_EQ(FormatHexDump(bytes),
            "0000  48 65 6C 6C 6F 2C  20 77 6F 72 6C 64 |Hello, world\r\n"
            "0012  21                                   |!\r\n");
  EXPECT_EQ(FormatHexDump({}), "");
}

TEST(TextUtils, HexDumpKeepsGbkCharactersWhole) {
  // 11 letters, then 中 (D6 D0) split by the line end, then control bytes.
  std::vector<std::uint8_t> bytes(11, 'a');
  bytes.push_back(0xD6);
  bytes.push_back(0xD0);
  bytes.push_back(0x01);
  bytes.push_back(0xFF);
  std::string dump = FormatHexDump(bytes);
  std::string first = dump.substr(0, dump.find("\r\n"));
  std::string second = dump.substr(dump.find("\r\n") + 2);
  EXPECT_EQ(first.substr(44), "aaaaaaaaaaa\xD6\xD0");
  EXPECT_EQ(second.substr(0, 4), "0012");
  // D0 was already shown on the line above, so a blank holds its place.
  EXPECT_EQ(second.substr(43), "| ..\r\n");
}

TEST(TextUtils, HexDumpStartsANewLineForEachChunk) {
  std::vector<std::uint8_t> bytes(1030, 'x');
  std::string dump = FormatHexDump(bytes);
  // 85 full lines and one of 4 bytes in the first chunk, then 6 bytes.
  EXPECT_NE(dump.find("\r\n1020  78 78 78 78"), std::string::npos);
  EXPECT_NE(dump.find("\r\n1024  78 78 78 78 78 78 "), std::string::npos);
}

TEST(TextUtils, MeasureWholeTextWhenNoWidthIsGiven) {
  int width = 0;
  EXPECT_EQ(MeasureDisplayWidthAll("ab\xD6\xD0", width), 4);
  EXPECT_EQ(width, 4);
}
