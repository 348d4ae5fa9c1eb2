// The document file's text part: the forms its lines are written in, read
// back, and the foreign text forms the document reads directly.
#include "document/files/doc_text_part.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "document/doc_test_support.h"
#include "document/efad_doc.h"
#include "document/files/block_codecs.h"
#include "document/files/coded_file_stream.h"
#include "document/files/coded_header.h"
#include "document/files/settings_blobs.h"
#include "document/import/legacy_doc_reader.h"
#include "pageobjects/object_text.h"
#include "platform/byte_order.h"
#include "platform/cfile.h"
#include "platform/cp936.h"
#include "textcore/archive.h"
#include "textcore/codes.h"
#include "textcore/conversions.h"

#include <unistd.h>

using namespace document;
using platform::G;
using textcore::LineStore;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Each value is narrowed to a char, so 0x80 to 0xFF keep their bit pattern, and zero bytes go in
// like the others because the string grows by push_back and not from a C string.
std::string B(std::initializer_list<int> bytes) {
  std::string s;
  for (int c : bytes) s.push_back(static_cast<char>(c));
  return s;
}
// A stored line begins with one byte that tells how that same line ends, "\n" for hard and "\r"
// for soft. A line of N text bytes is therefore N + 1 bytes long, which matters wherever a test
// counts sizes.
std::string Hard(std::string_view text) { return "\n" + std::string(text); }
std::string Soft(std::string_view text) { return "\r" + std::string(text); }
// A current-form two-byte code of {class, parameter}.
std::string Code(int codeClass, int parameter) {
  // The code value is laid down low byte first. The old form of the same code is written in these
  // tests as the bare pair {class, parameter}, so Code(0x92, 0x88) and B({0x92, 0x88}) stand for
  // one code in two forms.
  const std::uint16_t c =
      textcore::MakeControlCode(static_cast<unsigned char>(codeClass), static_cast<unsigned char>(parameter));
  return B({c & 0xFF, c >> 8});
}
std::string Le32(std::uint32_t v) {
  char b[4];
  platform::StoreLe32(reinterpret_cast<std::uint8_t*>(b), v);
  return std::string(b, 4);
}
std::string Le16(std::uint16_t v) { return B({v & 0xFF, v >> 8}); }

// Save and Load run a document through SerializeText in memory, and Decode opens a coded file
// without the document's reader. A layout can thus be checked on its own, apart from the round
// trip, which would not notice a writer and a reader that are wrong in the same way.
class TextPartTest : public doctest::DocFixture {
 protected:
  // The read options and the storage mode are shared by the whole process. Tests change them in
  // their bodies, so they are set here before each test and again in the destructor; otherwise a
  // binary view or separated mode would leak into the next test.
  TextPartTest() {
    TheTextReadOptions() = TextReadOptions();
    theAppSettings.storageMode = kStorageNormal;
    WindowsSizeTableFlag = 1;
  }
  ~TextPartTest() override {
    TheTextReadOptions() = TextReadOptions();
    theAppSettings.storageMode = 0;
  }

  static std::string Save(CEFADDoc& doc, int* result = nullptr) {
    platform::CMemFile file;
    textcore::Archive ar(file, textcore::Archive::store);
    const int r = doc.SerializeText(ar);
    if (result) *result = r;
    // The archive is closed before the bytes are taken, so that nothing it may still be holding is
    // lacking from the result.
    ar.Close();
    const Bytes& d = file.Data();
    return std::string(d.begin(), d.end());
  }
  // Loads the bytes into a fresh document with the coding the open routing
  // would prepare.
  static std::unique_ptr<CEFADDoc> Load(const std::string& bytes, int* result = nullptr, unsigned coding = 0,
                                        std::string_view password = {}) {
    auto doc = std::make_unique<CEFADDoc>();
    // The line store is emptied first, so that the lines a test finds afterwards are those the
    // load put there.
    doc->m_lines.RemoveAll();
    doc->m_fileCoding = coding;
    std::copy(password.begin(), password.end(), doc->m_password.begin());
    // Only these two codings get a key here. CheckPassword derives it from the file's own header
    // and the password, and it must be in m_fileKey before SerializeText runs. The oldest coded
    // form does not go through this branch, so its test prepares the document itself.
    if (coding == kCodingLzhuf || coding == kCodingDos) {
      std::array<std::uint8_t, 16> key{};
      const int kind = coding == kCodingLzhuf ? kCodedKindDocument : kCodedKindDos;
      std::span<const std::uint8_t> header(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
      // EXPECT is used because gtest's ASSERT macros return without a value and cannot stand in a
      // function that returns a document. After a failed check the load still goes on, with
      // whatever key is there.
      EXPECT_TRUE(CheckPassword(header, password, kind, key));
      doc->m_fileKey = key;
    }
    platform::CMemFile file(Bytes(bytes.begin(), bytes.end()));
    textcore::Archive ar(file, textcore::Archive::load);
    const int r = doc->SerializeText(ar);
    if (result) *result = r;
    return doc;
  }
  static void SetPassword(CEFADDoc& doc, std::string_view password) {
    // The whole buffer is cleared first, so a shorter password leaves no tail of a longer one
    // behind it.
    doc.m_password.fill(0);
    std::copy(password.begin(), password.end(), doc.m_password.begin());
  }
  // The decoded bytes after a coded file's header.
  static std::string Decode(const std::string& file, unsigned coding, std::string_view password) {
    std::span<const std::uint8_t> header(reinterpret_cast<const std::uint8_t*>(file.data()), file.size());
    std::array<std::uint8_t, 16> key{};
    const int kind = coding == kCodingLzhuf ? kCodedKindDocument : kCodedKindDos;
    EXPECT_TRUE(CheckPassword(header, password, kind, key));
    // The header's length depends on the kind of file and on the password's length. The skip must
    // match it exactly, or decoding would start at the wrong byte and give nothing usable.
    const std::size_t skip = CodedHeaderLength(kind, password.size());
    platform::CMemFile mem(Bytes(file.begin() + static_cast<std::ptrdiff_t>(skip), file.end()));
    CodedFileStream stream(16382, &mem, coding, key);
    std::string out;
    char buffer[4096];
    // Reads until the stream returns 0, so the result takes in what follows the text too, such as
    // the settings record or block.
    for (std::size_t got; (got = stream.Read(buffer, sizeof buffer)) > 0;) out.append(buffer, got);
    return out;
  }

  // Three lines: a code inside the first, two soft spaces in the second
  // (which ends softly), a plain last line.
  static std::vector<std::string> ThreeLines() {
    return {Hard("AB" + Code(0x92, 0x88) + "CD"), Soft("x\x7F\x7Fy"), Hard("end")};
  }
};

// The record of the DOS version, every byte from its template.
Bytes ExpectedRecord(std::uint16_t count, std::uint8_t type, std::uint8_t flags, std::uint32_t following) {
  // Offsets count from the leading 0x1A. The line count lies at 3 and 4, low byte first, and the
  // type at 5; the flags follow at 116 and the length of the following data at 125 to 128. The
  // ApplyDosHeader test counts from the byte after 0x1A, so its offsets are one lower.
  Bytes r = {0x1A,
             0xFF,
             0x00,
             static_cast<std::uint8_t>(count),
             static_cast<std::uint8_t>(count >> 8),
             type,
             0x01,
             0x01,
             0xFF,
             0xFF,
             0x01,
             0x01,
             0x01,
             0x01,
             0x00,
             0x01,
             0x00,
             0x01,
             0x00,
             0x4C,
             0x00};
  // Thirty two-byte values, low byte first, fill offsets 21 to 80. The last one, 301, is stored as
  // 0x2D 0x01.
  for (int v = 11; v <= 301; v += 10) {
    r.push_back(static_cast<std::uint8_t>(v & 0xFF));
    r.push_back(static_cast<std::uint8_t>(v >> 8));
  }
  for (int b : {0x00, 0x08, 0x00, 0x03, 0x00, 0x01, 0x04, 0x01, 0x4E, 0x16, 0xE6})
    r.push_back(static_cast<std::uint8_t>(b));
  // The bytes so far end at offset 91. Filling with zeros up to 116 puts the flags byte at its
  // fixed place.
  r.resize(116, 0);
  r.push_back(flags);
  for (int b : {0xEF, 0xAD, 0x20, 0x00, 0x19, 0x99, 0x00, 0x01}) r.push_back(static_cast<std::uint8_t>(b));
  // Written low byte first, so 0x00400030 becomes 30 00 40 00.
  for (int i = 0; i < 4; ++i) r.push_back(static_cast<std::uint8_t>(following >> (8 * i)));
  return r;
}

std::string AsString(const Bytes& b) { return std::string(b.begin(), b.end()); }

// The copies keep the leading line-end byte, so comparing them checks hard and soft ends along
// with the text.
std::vector<std::string> LinesOf(const CEFADDoc& doc) {
  return std::vector<std::string>(doc.m_lines.begin(), doc.m_lines.end());
}

}  // namespace

TEST_F(TextPartTest, DosSettingsRecordFollowsItsTemplate) {
  // The count and the length have bytes that differ from one another, so a swapped byte order
  // would show in the comparison.
  const DosSettingsRecord r = MakeDosSettingsRecord(0x1234, 0x5A, 3, 0x00400030);
  EXPECT_EQ(Bytes(r.begin(), r.end()), ExpectedRecord(0x1234, 0x5A, 3, 0x00400030));
  ASSERT_EQ(r.size(), 129u);

  // The flags depend on both tables. The built-in font sizes give kRecordBuiltInSizes, the DOS
  // sizes with the built-in pairs give 0, and a single changed pair is enough for
  // kRecordSizePairs.
  FontSizeTable pairs = kBuiltInDosTable;
  EXPECT_EQ(DosRecordFlags(kBuiltInFontSizes, pairs), kRecordBuiltInSizes);
  EXPECT_EQ(DosRecordFlags(kDosFontSizes, pairs), 0);
  pairs[3] = 500;
  EXPECT_EQ(DosRecordFlags(kDosFontSizes, pairs), kRecordSizePairs);
}

TEST_F(TextPartTest, SeparatedFormIsWrittenByteForByteAndReadBack) {
  theAppSettings.storageMode = kStorageSeparated;
  CEFADDoc doc;
  SetLines(doc, ThreeLines());
  int result = 0;
  const std::string file = Save(doc, &result);
  EXPECT_EQ(result, 1);

  // The code at column 2 in its old form, a hard line end, two soft spaces
  // at column 1, a soft line end, a hard line end.
  const std::string codes = B({0xC0, 0x11, 0x92, 0x88, 0x01, 0x80, 0x09, 0x41, 0x01});
  // In this form the text part holds neither codes nor soft marks: the soft spaces are blanks and
  // the soft line ends in CR LF like the others. What was lost is rebuilt from the code stream
  // behind the record. In its entries the byte after the first shows the column as column * 8 + 1,
  // so column 2 is 0x11 and column 1 is 0x09.
  std::string expected = "ABCD\r\nx  y\r\nend\r\n";
  expected += AsString(ExpectedRecord(3, 0x35, kRecordBuiltInSizes, static_cast<std::uint32_t>(codes.size())));
  expected += codes;
  EXPECT_EQ(file, expected);
  EXPECT_EQ(CommandStatusText(), G("文件被保存为分离格式,适合DOS版EFAD读取,其他软件可读取纯文本"));

  int loaded = 0;
  auto back = Load(file, &loaded);
  EXPECT_EQ(LinesOf(*back), ThreeLines());
  // The load reports the bytes it took in, here the whole file: 17 of text, 129 of record and 9 of
  // codes, 155 in all.
  EXPECT_EQ(loaded, static_cast<int>(file.size()));
  EXPECT_EQ(back->m_fontSizeTable, kBuiltInFontSizes);
}

TEST_F(TextPartTest, OwnFormWritesOldFormCodesSoftReturnsAndTheRecord) {
  CEFADDoc doc;
  SetLines(doc, ThreeLines());
  int result = 0;
  const std::string file = Save(doc, &result);
  EXPECT_EQ(result, 1);
  // Codes stay in the text in their old form, soft spaces keep their 0x7F, and a soft end is CR CR
  // where a hard end is CR LF. No code stream is needed, so the record names no following data.
  std::string expected = "AB" + B({0x92, 0x88}) + "CD\r\nx\x7F\x7Fy\r\rend\r\n";
  // The record carries 0x7FFF in place of the real line count, and type 'Z'. Its last four bytes
  // are split off because they give the length of the size pairs behind the record, 0 here and 48
  // in the test with other pairs.
  expected += AsString(ExpectedRecord(0x7FFF, 'Z', kRecordBuiltInSizes, 0)).substr(0, 125);
  expected += Le32(0);
  EXPECT_EQ(file, expected);
  EXPECT_EQ(CommandStatusText(), G("自动保存为EFAD2000格式文件，适合DOS版EFAD读取"));
  EXPECT_EQ(doc.m_messageShown, 1);

  auto back = Load(file);
  EXPECT_EQ(LinesOf(*back), ThreeLines());
}

TEST_F(TextPartTest, OwnFormLeavesOutBytesNoLineMayHold) {
  // A control byte, a pair whose second byte is below 0x40 and no code,
  // and a lead byte at the end are left out; a soft line that is empty
  // without them counts as an empty soft line for the line before it.
  CEFADDoc dirty;
  // The literal is broken after \x01 on purpose. A hex escape runs on over every hex digit, so
  // "\x01cd" in one piece would be read as a single escape and swallow the two letters.
  SetLines(dirty, {Hard("ab\x01"
                        "cd"),
                   Soft("x" + B({0xB0, 0x1F}) + "y"), Soft("\x02"), Hard(G("文") + B({0xC4})), Hard("end")});
  CEFADDoc clean;
  SetLines(clean, {Hard("abcd"), Soft("xy"), Soft(""), Hard(G("文")), Hard("end")});
  const std::string file = Save(dirty);
  // Between "xy" and the next character stand CR CR LF CR CR, where an ordinary soft end is CR CR
  // alone. The extra bytes come from the empty soft line, which has to survive as a line of its
  // own.
  const std::string text = "abcd\r\nxy\r\r\n\r\r" + G("文") + "\r\nend\r\n";
  EXPECT_EQ(file.substr(0, text.size()), text);
  // Saving the dirty lines must give the same file as saving lines that never held those bytes,
  // including the record at the end.
  EXPECT_EQ(file, Save(clean));
  // The lines themselves keep their bytes.
  EXPECT_EQ(dirty.m_lines.GetAt(2), Soft("\x02"));
}

TEST_F(TextPartTest, OwnFormEndsByWhatTheDocumentNeeds) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    bool dosSizes;     // the DOS font-size table
    bool otherPairs;   // size pairs not the built-in ones
    std::string tail;  // what follows the last line end
    int result;
  };
  const std::string ext = B({0x81, 0x80});  // a GBK extension character
  FontSizeTable pairs = kBuiltInDosTable;
  pairs[0] = 400;
  std::string pairBytes;
  // Each value takes three bytes, low byte first, so 400 (0x190) becomes 90 01 00. Sixteen values
  // make the 48 bytes that the length field in the last case announces.
  for (std::int32_t v : pairs) pairBytes += B({v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF});
  const std::vector<Case> cases = {
      {"plain text", {Hard("abc")}, false, false, "", -2},
      {"plain text with extension characters", {Hard("a" + ext)}, false, false, "\x1A\x1A\x1A\x1A", -2},
      {"layout, DOS sizes, built-in pairs", {Soft("a"), Hard("b")}, true, false, "\x1A", 1},
      {"layout, DOS sizes, other pairs",
       {Soft("a"), Hard("b")},
       true,
       true,
       AsString(ExpectedRecord(0x7FFF, 'Z', kRecordSizePairs, 0)).substr(0, 125) + Le32(48) + pairBytes,
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CEFADDoc doc;
    SetLines(doc, c.lines);
    // With the built-in sizes the file would end in a full settings record. The DOS sizes leave
    // that out, so the single 0x1A and the size pairs can be tested by themselves.
    if (c.dosSizes) doc.m_fontSizeTable = kDosFontSizes;
    if (c.otherPairs) doc.m_dosTable = pairs;
    int result = 0;
    const std::string file = Save(doc, &result);
    EXPECT_EQ(result, c.result);
    std::string body;
    // Rebuilds the expected text from the lines: the leading end byte is dropped and turned into
    // CR CR or CR LF behind the text. This works because the cases hold no codes that would change
    // form.
    for (const std::string& l : c.lines) body += l.substr(1) + (l[0] == '\r' ? "\r\r" : "\r\n");
    EXPECT_EQ(file, body + c.tail);
    auto back = Load(file);
    // Whatever the tail is, it must not come back as a line, and the 0x1A bytes must not be left
    // on the last one.
    EXPECT_EQ(LinesOf(*back), c.lines);
    if (c.otherPairs) {
      EXPECT_EQ(back->m_dosTable, pairs);
    }
  }
}

TEST_F(TextPartTest, ExtensionTextWithLayoutGetsTheMarkerLine) {
  CEFADDoc doc;
  const std::string ext = B({0x81, 0x80});
  const std::vector<std::string> lines = {Hard(ext + "x" + Code(0x92, 0x88)), Hard("y")};
  SetLines(doc, lines);
  // The DOS font-size table: no settings record, so the own form is kept.
  doc.m_fontSizeTable = kDosFontSizes;
  const std::string file = Save(doc);
  const std::string marker = G("\t\t#Warning:EFAD98专用文本,请勿随意修改! Don't Modify.") + "\r\n";
  ASSERT_GT(file.size(), marker.size());
  EXPECT_EQ(file.substr(0, marker.size()), marker);
  // Extension text keeps the codes in their current form.
  EXPECT_EQ(file.substr(marker.size(), 7), ext + "x" + Code(0x92, 0x88) + "\r\n");
  EXPECT_EQ(file.back(), '\x1A');
  EXPECT_EQ(CommandStatusText(), G("自动保存为EFAD2000格式文件，因含有GBK扩充字,不适合DOS版EFAD读取"));
  // The marker line is for the reader alone. It is taken off again on loading, so the document
  // does not gain a line with each save and load.
  EXPECT_EQ(LinesOf(*Load(file)), lines);
}

TEST_F(TextPartTest, LzhufCodedBodyMatchesItsLayout) {
  CEFADDoc doc;
  SetLines(doc, ThreeLines());
  doc.m_fileCoding = kCodingLzhuf;
  SetPassword(doc, "secret");
  const std::string file = Save(doc);
  EXPECT_EQ(file.substr(0, 20), B({7, 7, 7}) + "EFAD2000-Zip-file");
  EXPECT_EQ(CommandStatusText(), G("文件被保存为:只有EFAD2000⑤及以上版能读取的压缩加密方式"));

  // The body starts with the index of the last line, not with the number of lines, so three lines
  // give 2. Each line follows in its stored form, end byte included, behind a two-byte length that
  // counts that byte.
  std::string body = Le32(2);
  for (const std::string& l : ThreeLines()) body += Le16(static_cast<std::uint16_t>(l.size())) + l;
  body += Le32(3) + Le16(1) + B({1});  // the built-in font-size table, built-in pairs
  // The file was saved with "secret" and is opened with "SECRET", so the case of these letters
  // must make no difference to the key.
  EXPECT_EQ(Decode(file, kCodingLzhuf, "SECRET"), body);

  int result = 0;
  auto back = Load(file, &result, kCodingLzhuf, "SECRET");
  EXPECT_EQ(LinesOf(*back), ThreeLines());
  // The result is the size of the coded file with its header, not the length of the decoded body.
  EXPECT_EQ(result, static_cast<int>(file.size()));
  // An empty queue means that no load problem was reported, which the damage test below checks
  // from the other side.
  EXPECT_TRUE(TheMainWindowQueue().Pending().empty());
}

TEST_F(TextPartTest, DosCodedBodyMatchesItsLayout) {
  CEFADDoc doc;
  SetLines(doc, ThreeLines());
  doc.m_fileCoding = kCodingDos;
  SetPassword(doc, "@");
  const std::string file = Save(doc);
  EXPECT_EQ(file.substr(0, 15), B({7, 7}) + "EFAD-Zip-file");
  EXPECT_EQ(static_cast<std::uint8_t>(file[15]), 0x80);  // the check byte of "@"
  EXPECT_EQ(CommandStatusText(), G("文件被保存为:适合DOS版EFAD读取的压缩方式"));

  // The soft end is here the pair 0x8D 0x8A, which is CR LF with the high bit set in both bytes.
  // The uncoded form uses CR CR for the same thing.
  std::string body = "AB" + B({0x92, 0x88}) + "CD\r\nx\x7F\x7Fy" + B({0x8D, 0x8A}) + "end\r\n";
  // Unlike the uncoded own form, this record names the real number of lines, 3, though the type is
  // 'Z' in both.
  body += AsString(ExpectedRecord(3, 'Z', kRecordBuiltInSizes, 0));
  EXPECT_EQ(Decode(file, kCodingDos, "@"), body);

  int result = 0;
  auto back = Load(file, &result, kCodingDos, "@");
  EXPECT_EQ(LinesOf(*back), ThreeLines());
  EXPECT_EQ(result, static_cast<int>(file.size()));
}

TEST_F(TextPartTest, DosCodingWithExtensionCharactersSavesInLzhufCoding) {
  CEFADDoc doc;
  SetLines(doc, {Hard("a" + B({0x81, 0x80}))});
  doc.m_fileCoding = kCodingDos;
  SetPassword(doc, "@");
  const std::string file = Save(doc);
  // The change is made in the document itself and not just in the file written, so the document's
  // coding agrees with the file afterwards.
  EXPECT_EQ(doc.m_fileCoding, kCodingLzhuf);
  EXPECT_EQ(file.substr(0, 3), B({7, 7, 7}));
}

// One document with codes, soft returns and a table through every text form,
// with and without a password.
TEST_F(TextPartTest, EveryTextFormRoundTrips) {
  // The lines put a code at both ends of a line, a soft space within a soft line, box characters
  // in a row, an empty line and a code right after "^". Each form has to bring back the same list.
  const std::vector<std::string> lines = {
      Hard(Code(0x92, 0x88) + G("标题") + Code(0x9B, 0x8A)),
      Soft(G("一段很长的文字") + "\x7F" + G("分两行")),
      Hard(G("第二行")),
      Hard(G("┌──┬──┐")),
      Hard(G("│甲  │乙  │")),
      Hard(G("└──┴──┘")),
      Hard(""),
      Hard("^" + Code(0x89, 0xA3) + "last"),
  };
  struct Case {
    int storage;
    unsigned coding;
    const char* password;
  };
  const std::vector<Case> cases = {
      {kStorageSeparated, 0, ""},          {kStorageNormal, 0, ""},
      {kStorageNormal, kCodingDos, "@"},   {kStorageNormal, kCodingDos, "DOSPW"},
      {kStorageNormal, kCodingLzhuf, "@"}, {kStorageNormal, kCodingLzhuf, "LONGER PASSWORD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.storage) + "/" + std::to_string(c.coding) + "/" + c.password);
    // The storage mode is global and read while saving, so it is set anew for each case before
    // Save.
    theAppSettings.storageMode = c.storage;
    CEFADDoc doc;
    SetLines(doc, lines);
    doc.m_fileCoding = c.coding;
    SetPassword(doc, c.password);
    int stored = 0;
    const std::string file = Save(doc, &stored);
    EXPECT_EQ(stored, 1);
    // Looks for plain text only where the password is longer than one character, which passes over
    // the uncoded forms and "@".
    if (std::string_view(c.password).size() > 1) {
      EXPECT_EQ(file.find("last"), std::string::npos) << "the text of a protected file is not in the clear";
    }
    int result = 0;
    auto back = Load(file, &result, c.coding, c.password);
    EXPECT_EQ(LinesOf(*back), lines);
    // A damaged file loads with -2, so a result below zero would point to trouble even if the
    // lines came out equal.
    EXPECT_GE(result, 0);
  }
}

// A line as long as a line may be (2010 bytes) with its codes at its end:
// the separated form writes the text without them, shorter than a reader
// takes, and its code stream puts them back up to the line's last byte.
// Soft spaces at such a line's end and a masked character just inside it
// come back too.
TEST_F(TextPartTest, SeparatedFormKeepsCodesUpToTheLineLimit) {
  // The text has 1000 + 2 + 1000 bytes, with a two-byte character in the middle. Each case adds 8
  // more bytes of text, spaces and codes to reach 2010.
  const std::string text2002 = std::string(1000, 'a') + G("文") + std::string(1000, 'b');
  ASSERT_EQ(text2002.size(), 2002u);
  const std::vector<std::string> lines = {
      Hard(text2002 + "xyzw" + Code(0x88, 0xFE) + Code(0x88, 0xFF)),
      Hard(text2002 + "abcd" + Code(0x88, 0xFE) + "12"),
      Hard(text2002 + "ab" + Code(0x88, 0xFE) + "\x7F\x7F" + Code(0x92, 0x88)),
      Hard(text2002 + "abcdef" + Code(0x89, 0xA3)),
      Hard("end"),
  };
  // Subtracts the line-end byte. The assertion guards the test itself: lines that fell short of
  // 2010 bytes would pass without reaching the limit.
  for (std::size_t i = 0; i < 4; ++i) ASSERT_EQ(lines[i].size() - 1, 2010u) << i;
  theAppSettings.storageMode = kStorageSeparated;
  CEFADDoc doc;
  SetLines(doc, lines);
  const std::string file = Save(doc);
  int result = 0;
  auto back = Load(file, &result);
  EXPECT_EQ(LinesOf(*back), lines);
  EXPECT_GE(result, 0);
}

// Lines as long as the readers take (2008 bytes) and as a line may be
// (2010): every text form gives them back as they were, neither cut into a
// piece and the rest nor followed by an empty line, with their codes, in
// the middle of the document and at its end.
TEST_F(TextPartTest, LinesUpToTheLineLimitRoundTripInEveryForm) {
  const std::string a2000(2000, 'a');
  // The lengths run from 2008 to 2010 around the point where a reader's piece ends. In the third
  // line the character takes bytes 2008 and 2009, so a cut after 2008 would split it. In the sixth
  // line one code ends at 2008 and another fills the last two bytes.
  const std::vector<std::string> lines = {
      Hard(a2000 + "12345678"),
      Soft(a2000 + "123456789"),
      Hard(a2000 + "1234567" + G("长")),
      Hard(a2000 + "12345" + G("长") + "90"),
      Hard(a2000 + "abcd" + Code(0x88, 0xFE) + "1234"),
      Hard(a2000 + "123456" + Code(0x88, 0xFE) + Code(0x88, 0xFF)),
      Hard(G("短行")),
      Hard(a2000 + "1234567890"),
  };
  struct Case {
    int storage;
    unsigned coding;
    const char* password;
  };
  const Case cases[] = {{kStorageSeparated, 0, ""},
                        {kStorageNormal, 0, ""},
                        {kStorageNormal, kCodingDos, "@"},
                        {kStorageNormal, kCodingLzhuf, "@"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.storage) + "/" + std::to_string(c.coding));
    theAppSettings.storageMode = c.storage;
    CEFADDoc doc;
    SetLines(doc, lines);
    doc.m_fileCoding = c.coding;
    SetPassword(doc, c.password);
    const std::string file = Save(doc);
    int result = 0;
    auto back = Load(file, &result, c.coding, c.password);
    const std::vector<std::string> got = LinesOf(*back);
    // The number is asserted before the lines are indexed, because a line cut in two would shift
    // those after it. Comparing one by one then names the line that differs, which helps with
    // texts of 2000 bytes.
    ASSERT_EQ(got.size(), lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(got[i], lines[i]) << "line " << i;
    EXPECT_GE(result, 0);
  }
}

// Soft spaces that stand before a code at a line's end: the separated form
// writes them as blanks its reader cuts from the line's end, and the code
// stream puts them back as soft spaces, not as blanks.
TEST_F(TextPartTest, SoftSpacesBeforeACodeAtTheLineEndRoundTrip) {
  // The second line has a true blank before its soft spaces, so the blanks put back must be told
  // apart one by one. The fourth is nothing but a soft space and a code, which leaves an empty
  // text once its blanks are cut.
  const std::vector<std::string> lines = {
      Hard("abc\x7F" + Code(0x92, 0x88)),
      Hard("ab \x7F\x7F" + Code(0x92, 0x88) + Code(0x9B, 0x8A)),
      Soft(G("文字") + "\x7F" + Code(0x92, 0x88)),
      Hard("\x7F" + Code(0x92, 0x88)),
      Hard("end"),
  };
  for (int storage : {kStorageSeparated, kStorageNormal}) {
    SCOPED_TRACE(storage);
    theAppSettings.storageMode = storage;
    CEFADDoc doc;
    SetLines(doc, lines);
    const std::string file = Save(doc);
    int result = 0;
    auto back = Load(file, &result);
    EXPECT_EQ(LinesOf(*back), lines);
    EXPECT_GE(result, 0);
  }
}

TEST_F(TextPartTest, LzhufReaderClampsLongLinesAndReportsDamage) {
  std::array<std::uint8_t, 16> key{};
  std::array<std::uint8_t, 84> header{};
  ASSERT_EQ(MakeCodedHeader(header, kCodedKindDocument, "@", {}, key), 84u);
  // Joins the one header made above, written as it is, to a body coded with the same key. The
  // stream is flushed before the bytes are copied out, or the end of the coded data could be
  // lacking.
  auto build = [&](const std::string& body) {
    platform::CMemFile mem;
    mem.Write(header.data(), header.size());
    CodedFileStream stream(16382, &mem, kCodingLzhuf, key);
    stream.Write(body);
    EXPECT_TRUE(stream.Flush());
    return std::string(mem.Data().begin(), mem.Data().end());
  };
  // A settings block of length 0, which is accepted and ends the body properly.
  const std::string settings = Le32(0);
  // A stored line of 2026 bytes whose text bytes 2009 and 2010 form a
  // character: the line keeps 2009 bytes.
  std::string longText(2009, 'a');
  longText += G("中中");
  // 2009 letters, two characters and filling make 2025 bytes, or 2026 with the end byte. A line
  // may hold 2010 text bytes, but the 2010th is the first half of a character, so the cut falls
  // back to 2009 and leaves no lone lead byte.
  longText.resize(2025, 'b');
  struct Case {
    const char* name;
    std::string body;
    std::vector<std::string> lines;
    bool damaged;
  };
  // A stored length of 2026 is cut to fit, while 2027 counts as damage. In the damaged cases the
  // lines read before the fault are kept. The counts are last indexes, so Le32(1) announces two
  // lines and Le32(5) six, and 0xFFFFFFF0 is -16 as a signed number.
  const std::vector<Case> cases = {
      {"a line of 2026 bytes",
       Le32(1) + Le16(3) + Hard("ab") + Le16(2026) + Hard(longText) + settings,
       {Hard("ab"), Hard(longText.substr(0, 2009))},
       false},
      {"a length of 2027",
       Le32(1) + Le16(3) + Hard("ab") + Le16(2027) + Hard(longText + "c") + settings,
       {Hard("ab")},
       true},
      {"a bad line-end byte", Le32(1) + Le16(3) + Hard("ab") + Le16(2) + "xy" + settings, {Hard("ab")}, true},
      {"fewer lines than announced", Le32(5) + Le16(3) + Hard("ab"), {Hard("ab")}, true},
      {"a last index below -1", Le32(0xFFFFFFF0u), {}, true},
      {"a settings block longer than the file", Le32(0) + Le16(3) + Hard("ab") + Le32(0x7FFFFFFF), {Hard("ab")}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The queue is shared between cases, and the check below wants exactly one message from this
    // load.
    TheMainWindowQueue().Clear();
    int result = 0;
    auto doc = Load(build(c.body), &result, kCodingLzhuf, "@");
    std::vector<std::string> expected = c.lines;
    // A load that yields no line still leaves one empty hard line in the document.
    if (expected.empty()) expected.push_back(Hard(""));
    EXPECT_EQ(LinesOf(*doc), expected);
    if (c.damaged) {
      // Damage shows in three places: the result is -2, a command is posted to the main window's
      // queue, and the application state holds the number of the message to show.
      EXPECT_EQ(result, -2);
      ASSERT_EQ(TheMainWindowQueue().Pending().size(), 1u);
      EXPECT_EQ(TheMainWindowQueue().Pending().front().id, kCommandReportLoadProblem);
      EXPECT_EQ(TheAppState().loadProblemMessageId, 158);
    } else {
      EXPECT_GT(result, 0);
      EXPECT_TRUE(TheMainWindowQueue().Pending().empty());
    }
  }
}

TEST_F(TextPartTest, LzhufSettingsBlockChoosesTheSizeTables) {
  CEFADDoc doc;
  SetLines(doc, {Hard("a")});
  doc.m_fileCoding = kCodingLzhuf;
  SetPassword(doc, "@");
  doc.m_fontSizeTable = kDosFontSizes;
  FontSizeTable pairs = kBuiltInDosTable;
  // Changes the last of the sixteen pairs, so a block that is written or read short would not
  // bring it back.
  pairs[15] = 999;
  doc.m_dosTable = pairs;
  auto back = Load(Save(doc), nullptr, kCodingLzhuf, "@");
  EXPECT_EQ(back->m_fontSizeTable, kDosFontSizes);
  EXPECT_EQ(back->m_dosTable, pairs);
}

// The header is taken value by value. After one is refused, the values already taken stay and the
// rest keep their defaults: with byte 6 out of range option 4 is set, but the right margin remains
// 70 and not the template's 76. A wrong marker or line count refuses the whole header with -1. The
// signature lets the header name more lines than the document has, 9 against 2.
TEST_F(TextPartTest, ApplyDosHeaderTakesValuesUntilOneFails) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> bytes;  // header offset, value
    bool signature;
    int result;
    int option4, option3, option1, typeset, left, right;
  };
  // The template header (record offsets 1..128) with the line count 2.
  const std::vector<Case> cases = {
      {"the template", {}, false, 0x35, 1, 1, 1, 0, 1, 76},
      {"typeset mode 1", {{9, 0x80}, {87, 1}}, false, 0x35, 1, 1, 1, 1, 1, 76},
      {"typeset mode 2", {{9, 0x80}, {87, 4}}, false, 0x35, 1, 1, 1, 2, 1, 76},
      {"options off", {{5, 0xFF}, {7, 0x01}, {8, 0x01}}, false, 0x35, 0, 0, 0, 0, 1, 76},
      {"margins", {{16, 5}, {18, 90}}, false, 0x35, 1, 1, 1, 0, 5, 90},
      {"a right margin not beyond the left", {{16, 50}, {18, 50}}, false, 0x35, 1, 1, 1, 0, 50, 70},
      {"byte 6 out of range stops early", {{6, 4}, {7, 0x01}}, false, 0x35, 1, 1, 1, 0, 1, 70},
      {"another line count", {{2, 3}}, false, -1, 0, 1, 1, 0, 1, 70},
      {"more lines with the signature", {{2, 9}}, true, 0x35, 1, 1, 1, 0, 1, 76},
      {"no marker", {{0, 0xFE}}, false, -1, 0, 1, 1, 0, 1, 70},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CEFADDoc doc;
    SetLines(doc, {Hard("a"), Hard("b")});
    const DosSettingsRecord record = MakeDosSettingsRecord(2, 0x35, 0, 0);
    std::array<std::uint8_t, 128> header{};
    // The copy leaves out the record's leading 0x1A, so the 129-byte record gives a 128-byte
    // header that starts with 0xFF.
    std::copy(record.begin() + 1, record.end(), header.begin());
    // Offset 87 already holds 1 in the template, so in the first typeset case it is the 0x80 at
    // offset 9 that brings about mode 1. A right margin equal to the left one, 50 and 50, is
    // refused and leaves 70.
    for (auto [at, value] : c.bytes) header[static_cast<std::size_t>(at)] = static_cast<std::uint8_t>(value);
    EXPECT_EQ(doc.ApplyDosHeader(header, c.signature), c.result);
    EXPECT_EQ(doc.m_editOption4, c.option4);
    EXPECT_EQ(doc.m_editOption3, c.option3);
    EXPECT_EQ(doc.m_editOption1, c.option1);
    EXPECT_EQ(doc.m_typesetMode, c.typeset);
    EXPECT_EQ(doc.m_leftMargin, c.left);
    EXPECT_EQ(doc.m_rightMargin, c.right);
  }
}

TEST_F(TextPartTest, LayoutDataFollowsEveryDefault) {
  struct Case {
    const char* name;
    // A plain function pointer is enough, since the lambdas capture nothing. Each one moves a
    // single value off its default in a new document, so a value that HasLayoutData does not look
    // at fails under its own name.
    void (*change)(CEFADDoc&);
  };
  const std::vector<Case> cases = {
      {"right margin", [](CEFADDoc& d) { d.m_rightMargin = 71; }},
      {"typeset mode", [](CEFADDoc& d) { d.m_typesetMode = 1; }},
      {"edit option 5", [](CEFADDoc& d) { d.m_editOption5 = 1; }},
      {"a tab stop", [](CEFADDoc& d) { d.m_tabStops[3] = 33; }},
      {"paper width", [](CEFADDoc& d) { d.m_pageFormat.m_paperWidth += 10; }},
      {"print flags", [](CEFADDoc& d) { d.m_printInfo.m_flags ^= 1; }},
      {"a page object", [](CEFADDoc& d) { d.m_objects.push_back(std::make_unique<pageview::CBaseCom>()); }},
      {"an embedded item", [](CEFADDoc& d) { d.m_oleItems.emplace_back(); }},
  };
  CEFADDoc plain;
  // The counterpart to the cases: an untouched document must report 0, or a constant 1 would pass
  // them all.
  EXPECT_EQ(plain.HasLayoutData(), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CEFADDoc doc;
    c.change(doc);
    EXPECT_EQ(doc.HasLayoutData(), 1);
  }
}

namespace {

std::filesystem::path TempFile(const std::string& name, const std::string& bytes) {
  // The directory name holds the process id, so test programs running at the same time do not
  // overwrite each other's files. Calls within one run share the directory, which is why callers
  // pass different file names.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() /
      ("efad_text_part_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
       std::to_string(static_cast<long>(::getpid())));
  std::filesystem::create_directories(dir);
  const std::filesystem::path p = dir / name;
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // the path is handed to another reader. Binary mode keeps the line ends as they are.
  std::ofstream(p, std::ios::binary) << bytes;
  return p;
}

std::string RunCommand(const std::string& command) {
  std::string out;
  // Only the command's standard output is collected. When the pipe cannot be opened the result is
  // empty, and a tool that cannot run shows up in the caller's comparison as text that differs.
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, got);
  ::pclose(pipe);
  return out;
}

}  // namespace

TEST_F(TextPartTest, PlainExportsReadBackWithOutsideTools) {
  CEFADDoc doc;
  SetLines(doc,
           {Hard(Code(0x92, 0x88) + G("第一段")), Soft(G("续一") + "\x7F" + "x"), Hard(G("续二")), Hard(G("表格│"))});
  // Python decodes formats 1 and 3 as GBK, iconv format 4 as UTF-16LE
  // after its byte-order mark; both show what they read as UTF-8 or GBK.
  const std::string interpreter = std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
  // The script writes to stdout.buffer, which takes raw bytes, so Python neither recodes the text
  // for the terminal nor touches the CR LF pairs.
  const std::string python =
      interpreter +
      " -c \"import sys;sys.stdout.buffer.write(open(sys.argv[1],'rb').read().decode('gbk').encode('utf-8'))\" ";
  struct Case {
    int format;
    std::string command;  // followed by the file's path
    std::string expected;
  };
  // Formats 1 and 4 join a soft line to the next one, giving one line per paragraph, while format
  // 3 ends every line where the document does. In all three the code is gone and the soft space is
  // a blank. For format 4, "tail -c +3" starts at the third byte and so skips the byte-order mark.
  const std::vector<Case> cases = {
      {1, python, "第一段\r\n续一 x续二\r\n表格│\r\n"},
      {3, python, "第一段\r\n续一 x\r\n续二\r\n表格│\r\n"},
      {4, "tail -c +3 ", G("第一段\r\n续一 x续二\r\n表格│\r\n")},
  };
  // The same document is saved once per format, so an export must leave its lines unchanged for
  // the next case.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    doc.m_saveFormat = static_cast<std::uint32_t>(c.format);
    int result = 0;
    const std::string file = Save(doc, &result);
    EXPECT_EQ(result, -2);
    const std::filesystem::path p = TempFile("export" + std::to_string(c.format), file);
    std::string command = c.command + "'" + p.string() + "'";
    if (c.format == 4) command += " | iconv -f UTF-16LE -t CP936";
    EXPECT_EQ(RunCommand(command), c.expected);
    if (c.format == 4) {
      EXPECT_EQ(file.substr(0, 2), "\xFF\xFE");
    }
  }
}

TEST_F(TextPartTest, HexViewAgreesWithXxd) {
  // The 48 letters fill rows 0 to 2 and the 256 byte values rows 3 to 18. The Chinese text thus
  // begins exactly at row 19, offset 304, and the last row is short with 15 bytes.
  std::string bytes(48, 'A');  // three equal rows
  for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<char>(i));
  bytes += G("汉字GBK文本");
  bytes += "tail";
  const std::filesystem::path p = TempFile("hexview.bin", bytes);

  TheTextReadOptions().binaryView = true;
  CEFADDoc doc;
  doc.m_lines.RemoveAll();
  platform::CFile file;
  ASSERT_TRUE(file.Open(p, platform::CFile::modeRead));
  textcore::Archive ar(file, textcore::Archive::load);
  EXPECT_EQ(doc.SerializeText(ar), -2);
  EXPECT_EQ(doc.m_longestLine, 120);

  // One byte per group, sixteen per row and capital letters bring the xxd output close enough to
  // compare column by column.
  std::istringstream xxd(RunCommand("xxd -u -c16 -g1 '" + p.string() + "'"));
  std::string reference;
  int row = 0;
  int same = 0;
  std::string previousHex;
  while (std::getline(xxd, reference)) {
    ASSERT_LT(row, doc.m_lines.GetSize());
    const std::string line(doc.m_lines.Text(row));
    // xxd: "00000010: 10 11 ...  text"; ours: "00000016 10 11 ...-18 ...|".
    const std::string hex = reference.substr(10, 47);
    char offset[16];
    // Offsets are decimal in the document's view and hexadecimal in xxd's, so the expected one is
    // worked out from the row: row 1 is 00000016 here and 00000010 there.
    std::snprintf(offset, sizeof offset, "%08d", row * 16);
    EXPECT_EQ(line.substr(0, 8), offset);
    if (line.substr(8) == G(" 同上")) {
      // Only a row equal to the one before can be shown as the same.
      EXPECT_EQ(hex, previousHex) << row;
      ++same;
    } else {
      std::string ours = line.substr(9, 47);
      // Eight bytes take 8 * 3 - 1 = 23 columns, so column 23 is the gap in the middle of the row,
      // where this view has a dash and xxd a blank.
      if (ours.size() > 23 && ours[23] == '-') ours[23] = ' ';
      std::string theirs = hex;
      // Brings the reference to the length of this view's column, as the last row has fewer than
      // sixteen bytes.
      theirs.resize(ours.size(), ' ');
      EXPECT_EQ(ours, theirs) << row;
      // Set only by rows shown in full. A row shown as the same equals the one before it, so the
      // value stays right through a run of them.
      previousHex = hex;
    }
    ++row;
  }
  EXPECT_EQ(row, doc.m_lines.GetSize());
  EXPECT_GE(same, 1);
  EXPECT_EQ(std::string(doc.m_lines.Text(2)).substr(8), G(" 同上"));
  // The GBK column shows the characters.
  EXPECT_NE(std::string(doc.m_lines.Text(19)).find(G("汉字")), std::string::npos);
}

TEST_F(TextPartTest, ForeignTextForms) {
  struct Case {
    const char* name;
    const char* fileName;
    std::string bytes;
    std::vector<std::string> lines;
  };
  const std::string longValue(100, 'v');
  // In form data the names end at column 12 before the "=", and values start at column 13: "name"
  // gets 8 blanks and "key" 9. The long value is broken after 77 characters, at column 90, and
  // goes on below its start. Escapes that are not two hex digits stay as they are, as in "%zz". In
  // the HTML case the piece broken off keeps its line's indent of two blanks.
  const std::vector<Case> cases = {
      {"form data",
       "form.att",
       "name=%D5%C5%C8%FD&abcd=x%41y&&plain%zz&%4",
       {Hard("        name=" + G("张三")), Hard("        abcd=xAy"), Hard(""), Hard(std::string(13, ' ') + "plain%zz"),
        Hard("")}},
      {"form data, a long line",
       "long.att",
       "key=" + longValue,
       {Hard(std::string(9, ' ') + "key=" + longValue.substr(0, 77)),
        Hard(std::string(13, ' ') + longValue.substr(77))}},
      {"raw HTML",
       "page.htm",
       "<html>\n  <p>" + std::string(70, 'x') + "</p><b>bold</b>\r\n\n<i>x</i>",
       {Hard("<html>"), Hard("  <p>" + std::string(70, 'x') + "</p>"), Hard("  <b>bold</b>"), Hard(""),
        Hard("<i>x</i>")}},
      {"raw RTF",
       "doc.rtf",
       "{\\rtf1\\ansi{\\fonttbl{\\f0 Song;}}\\pard text\\par }",
       {Hard("{\\rtf1\\ansi"), Hard("{\\fonttbl"), Hard("{\\f0 Song;}"), Hard("}"), Hard("\\pard text\\par }")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Set on every pass, both on and off, because the option is global and would otherwise carry
    // over from case to case.
    TheTextReadOptions().plainText = std::string_view(c.name) == "raw RTF";
    const std::filesystem::path p = TempFile(c.fileName, c.bytes);
    CEFADDoc doc;
    doc.m_lines.RemoveAll();
    platform::CFile file;
    ASSERT_TRUE(file.Open(p, platform::CFile::modeRead));
    textcore::Archive ar(file, textcore::Archive::load);
    EXPECT_EQ(doc.SerializeText(ar), -2);
    EXPECT_EQ(LinesOf(doc), c.lines);
  }
}

TEST_F(TextPartTest, TextBoxAppendixFollowsTheLinesAndIsDroppedOnReading) {
  // The box has to be two things at once: a page object with the type code of a text box, and a
  // source of lines through ObjectText.
  struct Box : pageview::CBaseCom, pageview::ObjectText {
    std::uint16_t GetTypeCode() const override { return pageview::kObjectTextBox; }
    const std::vector<std::string>* TextBoxLines() const override { return &lines; }
    std::vector<std::string> lines;
  };
  CEFADDoc doc;
  SetLines(doc, {Hard("body"), Hard("")});
  auto box = std::make_unique<Box>();
  box->lines = {Soft("in"), Soft("box")};
  doc.m_objects.push_back(std::move(box));
  doc.m_objects.push_back(std::make_unique<Box>());  // no lines: passed over

  CEFADDoc::SavedLineState state;
  std::vector<std::string> saved;
  std::string line;
  // The state is carried from call to call, so the lines are asked for in order from 0 until the
  // call returns false. Two body lines, three lines of heading and two box lines make 7.
  for (int i = 0; doc.GetSavedLine(line, i, state, 0); ++i) saved.push_back(line);
  const std::string separator = "^@" + std::string(76, '=');
  ASSERT_EQ(saved.size(), 7u);
  EXPECT_EQ(saved[0], Hard("body"));
  EXPECT_EQ(saved[1], Hard(""));
  EXPECT_EQ(saved[2], Hard(separator));
  // One end byte and 78 columns, the same width as the separator with its "^@" and 76 signs.
  EXPECT_EQ(saved[3].size(), 79u);
  EXPECT_EQ(saved[3].substr(1, TextBoxNoteMarker().size()), TextBoxNoteMarker());
  EXPECT_EQ(saved[4], Hard(separator));
  EXPECT_EQ(saved[5], Soft(textcore::MakeFontControlCodes(-32, 0, 0, 0) + "in"));
  // The box's last line was stored as soft but is saved as hard, so the appendix ends with a
  // closed paragraph. Only the box's first line gets the font codes in front.
  EXPECT_EQ(saved[6], Hard("box"));

  // Coded in the DOS-compatible form, the appendix is dropped when read.
  doc.m_fileCoding = kCodingDos;
  SetPassword(doc, "@");
  auto back = Load(Save(doc), nullptr, kCodingDos, "@");
  // The empty line that stood before the appendix goes with it, and just "body" is left.
  EXPECT_EQ(LinesOf(*back), std::vector<std::string>{Hard("body")});
}

TEST_F(TextPartTest, SeparatedFormOfMoreLinesThanItsCountNames) {
  // The record's line count is 16 bits; a longer text still gets its codes
  // back.
  theAppSettings.storageMode = kStorageSeparated;
  CEFADDoc doc;
  std::vector<std::string> lines;
  for (int i = 0; i < 70000; ++i) lines.push_back(i % 1000 == 0 ? Hard("a" + Code(0x92, 0x88) + "b") : Hard("t"));
  SetLines(doc, lines);
  const std::string file = Save(doc);
  auto back = Load(file);
  ASSERT_EQ(back->m_lines.GetSize(), 70000);
  // Looks first at one line with a code beyond the 16-bit range, which gives a short message
  // before the comparison of all lines.
  EXPECT_EQ(back->m_lines.GetAt(69000), lines[69000]);
  EXPECT_EQ(LinesOf(*back), lines);
}

TEST_F(TextPartTest, OldestCodedFormIsUnscrambledLineByLine) {
  std::array<std::uint8_t, 16> key{};
  std::vector<std::uint8_t> header(64);
  // The header's length is known only once it is made, so the buffer starts larger and is cut to
  // the length returned.
  header.resize(MakeCodedHeader(header, kCodedKindOldest, "OLDPW", {}, key));
  std::string file(header.begin(), header.end());
  // Each line is scrambled by itself with the first key byte, and its CR LF is added afterwards in
  // the clear, so line ends can be found before anything is unscrambled.
  for (std::string line : {std::string("abc"), "x" + B({0x92, 0x88})}) {
    ScrambleText(line, key[0]);
    file += line + "\r\n";
  }
  // The settings header names two lines and a correction list that puts a
  // code in front of the first line.
  const DosSettingsRecord record = MakeDosSettingsRecord(2, 0x35, 0, 4);
  file += AsString(Bytes(record.begin(), record.end()));
  // Four bytes, as the record's length field says. The 0x01 stands for column 0 by the same rule
  // as in the separated form, which puts the code in front of "abc".
  file += B({0xC0, 0x01, 0x9B, 0x8A});

  CEFADDoc doc;
  doc.m_lines.RemoveAll();
  doc.m_fileCoding = kCodedKindOldest;
  SetPassword(doc, "OLDPW");
  // The key comes straight from MakeCodedHeader and not from a password check, and it must be set
  // before the archive is read.
  doc.m_fileKey = key;
  platform::CMemFile mem(Bytes(file.begin(), file.end()));
  textcore::Archive ar(mem, textcore::Archive::load);
  EXPECT_EQ(doc.SerializeText(ar), -2);
  EXPECT_EQ(LinesOf(doc), (std::vector<std::string>{Hard(Code(0x9B, 0x8A) + "abc"), Hard("x" + Code(0x92, 0x88))}));
  // The 76 comes from the template's 0x4C, which shows that the settings header was applied, since
  // a new document has 70.
  EXPECT_EQ(doc.m_rightMargin, 76);
  EXPECT_EQ(doc.m_fontSizeTable, kDosFontSizes);  // the correction list changed the text
}
