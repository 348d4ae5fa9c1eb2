// Opening: what the first bytes of a file say it is, and real files routed
// to their readers: RTF written by LibreOffice, BIG5 text made by iconv,
// UTF-8 text and HTML, packages and coded documents, help, the recent-file
// list.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <functional>

#include <array>
#include <random>
#include <vector>

#include "app/app_test_support.h"
#include "app/commands/database_report_commands.h"
#include "app/shell/file_sniff.h"
#include "app/shell/main_frame.h"
#include "app/shell/recent_file_list.h"
#include "app/shell/single_instance.h"
#include "document/files/doc_text_part.h"
#include "textcore/line_store.h"
#include "database/dbf_table.h"
#include "dialogs/database/record_entry_dialog.h"
#include "dialogs/database/report_dialog.h"
#include "document/files/coded_header.h"
#include "platform/cp936.h"

namespace apptest {
namespace {

// The result always has exactly the asked length: a start that is too long is cut, one that is too
// short is filled up. Head("MZ", 40) is MZ and 38 times x.
std::vector<std::uint8_t> Head(std::string_view start, std::size_t length, std::uint8_t fill = 'x') {
  std::vector<std::uint8_t> out(length, fill);
  std::copy_n(start.begin(), std::min(start.size(), length), out.begin());
  return out;
}

// SniffKindOf works from the bytes, the name and the tail it is handed, so these cases need no
// file on disk and no running program.
TEST(Sniff, KindsByTheirFirstBytes) {
  const std::string package = "\x07\x07Packed-by-EFAD2000";
  // The fill is zero here because the byte at offset 733 tells the two WPS cases apart. With the
  // usual x in that place the unlocked sample would count as encrypted.
  std::vector<std::uint8_t> wps = Head("\x01\xFF", 1024, 0);
  std::vector<std::uint8_t> wpsLocked = wps;
  wpsLocked[733] = 1;
  struct Case {
    const char* what;
    std::vector<std::uint8_t> head;
    std::string name;
    // The end of the file, which matters for programs: a package may be joined to one, and then
    // its mark stands in the tail and not in the head. It is left empty where a case has none.
    std::vector<std::uint8_t> tail;
    int kind;
  };
  // The package mark is 20 bytes, so the cases of 21 bytes hold all of it and still count as
  // plain: the length decides. Some literals are split after \x07 because E, F, A and D are hex
  // digits, and an unsplit escape would take them in.
  const Case cases[] = {
      {"plain text", Head("hello", 100), "a.txt", {}, app::kSniffPlain},
      {"WPS file", wps, "a.wps", {}, app::kSniffPlain},
      {"encrypted WPS file", wpsLocked, "a.wps", {}, app::kSniffEncryptedWps},
      {"short WPS file", Head("\x04\xFF", 2), "a.wps", {}, app::kSniffPlain},
      {"package", Head(package, 84), "a.vpa", {}, app::kSniffPackage},
      {"package mark in a file of 21 bytes", Head(package, 21), "a.vpa", {}, app::kSniffPlain},
      {"older DOS packed form",
       Head("\x07\x07WARN : Don't modify this file ! ", 40),
       "a.vtd",
       {},
       app::kSniffOldDosPacked},
      {"DOS-compatible packed form",
       Head("\x07\x07"
            "EFAD-Zip-file\x01",
            18),
       "a.vtd",
       {},
       app::kSniffDosPacked},
      {"packed form of this version",
       Head("\x07\x07\x07"
            "EFAD2000-Zip-file",
            84),
       "a.vtd",
       {},
       app::kSniffPacked},
      {"other BEL BEL file", Head("\x07\x07something", 30), "a.dat", {}, app::kSniffBadPackage},
      {"BEL BEL in a program file", Head("\x07\x07something", 30), "A.EXE", {}, app::kSniffPlain},
      {"self-extracting package", Head("MZ", 1024), "setup.exe", Head(package, 84), app::kSniffSelfExtracting},
      {"program with a short tail", Head("MZ", 1024), "setup.EXE", Head(package, 21), app::kSniffPlain},
      {"program shorter than the tail", Head("MZ", 40), "setup.exe", {}, app::kSniffPlain},
  };
  // EXPECT lets the loop go on after a failure, so c.what is needed to tell which case failed.
  for (const Case& c : cases) EXPECT_EQ(app::SniffKindOf(c.head, c.name, c.tail), c.kind) << c.what;

  // The extension counts without regard to case and comes from the last part of the path only.
  // "/x.y/a.Rtf" gives kind 2 by its Rtf, while "/x.rtf/a" gives 0 because its dot belongs to a
  // folder.
  EXPECT_EQ(app::OpenFileKindOf(app::LowerExtension("a.HTML")), 1);
  EXPECT_EQ(app::OpenFileKindOf(app::LowerExtension("/x.y/a.Rtf")), 2);
  EXPECT_EQ(app::OpenFileKindOf(app::LowerExtension("/x.rtf/a")), 0);
  EXPECT_EQ(app::OpenFileKindOf(app::LowerExtension("a.doc")), 3);
  EXPECT_EQ(app::OpenFileKindOf(app::LowerExtension("a.att")), 4);
}

// Each test gets a freshly started program. ZOZAVAV1.OVI is copied after the base SetUp, which
// provides program_, and before Start, so that it is in place when the program comes up. A fatal
// failure here makes GoogleTest skip the test body.
class AppOpen : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    std::filesystem::copy_file(std::filesystem::path(EFAD_SOURCE_DIR) / "textcore" / "data" / "ZOZAVAV1.OVI",
                               program_ / "ZOZAVAV1.OVI");
    ASSERT_TRUE(Start());
  }
  // The program takes its paths in GBK while the tests hold them in UTF-8, so each path is
  // converted on the way in. A null result means that no document came of the open.
  document::CEFADDoc* Open(const std::filesystem::path& p) {
    return app_->OpenDocumentFile(platform::Utf8ToGbk(p.string()));
  }
  // The status text is GBK inside the program and is turned into UTF-8 to be compared with the
  // literals of this source.
  std::string Status() const { return platform::GbkToUtf8(app_->GetStatusText()); }
};

TEST_F(AppOpen, SniffingRefusesAndGuards) {
  // A program file shorter than the self-extractor's tail is read safely.
  WriteFile(work_ / "tiny.exe", "MZ tiny");
  // The answer 1 lets an open go on and 0 ends it. The missing file below gives 0, and so does a
  // cancelled password in the test of the coded document.
  EXPECT_EQ(app_->SniffFileType(platform::Utf8ToGbk((work_ / "tiny.exe").string())), 1);
  EXPECT_EQ(app_->SniffFileType(platform::Utf8ToGbk((work_ / "none.txt").string())), 0);

  // Two BEL bytes promise a package or packed form, but no known mark follows them. Such a file is
  // refused with a message and not shown as text, unless its name is that of a program.
  std::string bad = "\x07\x07" + std::string(40, 'q');
  WriteFile(work_ / "bad.dat", bad);
  EXPECT_EQ(Open(work_ / "bad.dat"), nullptr);
  ASSERT_EQ(prompter_.asked().size(), 1u);
  EXPECT_EQ(prompter_.asked()[0].text, platform::G("数据包文件不能读!"));

  // The first byte and the byte at 733 differ from those of the table test, 2 and 5 instead of 1
  // and 1: a lock byte other than 1 is refused as well.
  std::string wps(1024, '\0');
  wps[0] = 2;
  wps[1] = '\xFF';
  wps[733] = 5;
  WriteFile(work_ / "locked.wps", wps);
  EXPECT_EQ(Open(work_ / "locked.wps"), nullptr);
  EXPECT_EQ(prompter_.asked().back().text, platform::G("WPS加密文件暂不能读!"));
  EXPECT_EQ(app_->Documents().GetCount(), 1) << "only the empty document of the start";
}

// Bytes that are no document and no text, named like a document, open as
// what can be read of them with the loader's warning; a text that holds a
// few tabs and form feeds opens without one.
TEST_F(AppOpen, RandomBytesNamedAsADocumentAreReportedDamaged) {
  // The seed is fixed and the standard lays down the sequence of mt19937, so the same 4096 bytes
  // are written on every run and a failure can be repeated.
  std::mt19937 random(2000);
  std::string bytes(4096, '\0');
  for (char& b : bytes) b = static_cast<char>(random() & 0xFF);
  WriteFile(work_ / "random.vtd", bytes);
  ASSERT_NE(Open(work_ / "random.vtd"), nullptr);
  // Pending events are run before the prompts are looked at. The second half needs this even more,
  // since it claims that no warning came at all.
  Pump();
  ASSERT_FALSE(prompter_.asked().empty());
  EXPECT_EQ(prompter_.asked().back().text, platform::G("文档被损坏或当前EFAD版本不能识别,只能读出部分数据!"));

  // The warning of the first file must go, or the check for an empty list at the end would find
  // it.
  prompter_.Clear();
  WriteFile(work_ / "tabs.vtd", platform::G("路基\t土石方\r\n\f第二页\r\n"));
  ASSERT_NE(Open(work_ / "tabs.vtd"), nullptr);
  Pump();
  EXPECT_TRUE(prompter_.asked().empty());
}

TEST_F(AppOpen, CodedDocumentAsksItsPasswordAndHandsItToTheLoader) {
  std::array<std::uint8_t, 84> header{};
  std::array<std::uint8_t, 16> key{};
  ASSERT_EQ(document::MakeCodedHeader(header, document::kCodedKindDocument, "SECRET", {}, key), 84u);
  // The 200 bytes after the header are no real coded text. They need not be, because this test
  // only sniffs the file and never loads it.
  WriteFile(work_ / "coded.vtd", std::string(header.begin(), header.end()) + std::string(200, 'z'));
  const std::string path = platform::Utf8ToGbk((work_ / "coded.vtd").string());

  // Typed in the password check dialog, in lower case.
  typed_ = {"wrong", "secret"};
  EXPECT_EQ(app_->SniffFileType(path), 1);
  EXPECT_EQ(passwordChecks_, 1);
  // Sniffing leaves the coding in the application state, where the loader picks it up. This is a
  // reference to that state and not a copy, so the next sniff changes what it shows.
  const auto& coding = document::TheAppState().preparedCoding;
  ASSERT_TRUE(coding.has_value());
  EXPECT_EQ(coding->m_fileCoding, 8u);
  // The key worked out from the file and the typed password has to equal the one MakeCodedHeader
  // gave when the header was made.
  EXPECT_EQ(coding->m_fileKey, key);
  EXPECT_EQ(std::string(coding->m_password.data()), "SECRET");

  prompter_.Clear();
  typed_.clear();  // cancelled
  // The coding of the first sniff is still in the state at this point. A cancelled password has to
  // clear it as well as return 0, or the next load would find a key that is not its own.
  EXPECT_EQ(app_->SniffFileType(path), 0);
  EXPECT_FALSE(document::TheAppState().preparedCoding.has_value());
}

// The key and password asked for a coded document belong to its open: once
// the open ends (here it finds the document open already) none of them is
// left for another document. A report made from a sample afterwards and
// saved is plain text, not coded with the other document's password.
TEST_F(AppOpen, CodedDocumentsKeyEndsWithItsOpen) {
  const auto gbk = [](const std::filesystem::path& p) { return platform::Utf8ToGbk(p.string()); };
  {
    // The document lives in a block of its own so that it is destroyed before the file is opened
    // through the program. What is read later can then come only from the file.
    document::CEFADDoc coded;
    coded.m_lines.RemoveAll();
    // The newline in front is not part of the text: the line reads back as "secret text" after the
    // open.
    coded.m_lines.Add("\nsecret text");
    coded.m_fileCoding = 8;
    // The array is zeroed first so that the six letters copied in are followed by a zero, as
    // reading the password as a C string requires.
    coded.m_password = {};
    std::copy_n("SECRET", 6, coded.m_password.begin());
    ASSERT_TRUE(coded.OnSaveDocument(gbk(work_ / "secret.vtd")));
  }
  // The start of the coded file is kept to be compared with the start of the saved report at the
  // end of the test.
  const std::string codedHead = ReadFile(work_ / "secret.vtd").substr(0, 21);
  typed_ = {"secret"};
  document::CEFADDoc* doc = Open(work_ / "secret.vtd");
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(LinesOf(*doc)[0], "secret text");
  // The password has to be supplied again. Sniffing comes before the program notices that the
  // document is open already, so the second open asks too and the count reaches 2.
  typed_ = {"secret"};
  EXPECT_EQ(Open(work_ / "secret.vtd"), doc) << "the document open already";
  EXPECT_EQ(passwordChecks_, 2);
  EXPECT_FALSE(document::TheAppState().preparedCoding.has_value());

  // A report of a table from its sample, as the report command makes it.
  const std::filesystem::path data = std::filesystem::path(EFAD_SOURCE_DIR) / "tests" / "database" / "data";
  std::filesystem::copy_file(data / "plain.dbf", work_ / "plain.dbf");
  std::filesystem::copy_file(data / "plain.dbt", work_ / "plain.dbt");
  // The path in the first line of the sample is not where the table lies. The call below passes
  // the table and its actual path separately.
  WriteFile(work_ / "plain.sam", "D:\\PLAIN.DBF\r\n/TP=2/PL=60/BL=-1\r\n" + platform::G("┃*1          ┃&field\r\n"));
  platform::CFile file;
  ASSERT_TRUE(file.Open(work_ / "plain.dbf", platform::CFile::modeRead));
  database::DbfTable table(work_ / "plain.dbf");
  ASSERT_EQ(table.ReadHeader(file), 0);
  // MakeDatabaseReport does not return while its dialog is open, so the button must be pressed
  // from a timer. Until the dialog is the active one, the function sets itself again every 10 ms.
  // It refers to itself by reference and so must outlive the call.
  std::function<void()> accept = [&] {
    if (auto* options = dynamic_cast<dialogs::ReportDialog*>(QApplication::activeModalWidget()))
      options->findChild<QPushButton*>(QStringLiteral("1"))->click();
    else QTimer::singleShot(10, accept);
  };
  // This has to be queued before the call, since nothing after the call runs until the dialog is
  // closed.
  QTimer::singleShot(0, accept);
  ASSERT_EQ(app::MakeDatabaseReport(*doc, gbk(work_ / "plain.dbf"), table, gbk(work_ / "plain.sam"), app_->MainFrame()),
            0);
  document::CEFADDoc* report = nullptr;
  // The report is not handed back by the command, so it is looked for among the open documents by
  // being temporary, which sets it apart from the coded document opened from a file.
  for (document::CDocumentBase* d : app_->Documents().Documents())
    if (auto* made = dynamic_cast<document::CEFADDoc*>(d); made && made->IsTemporaryDocument()) report = made;
  ASSERT_NE(report, nullptr);
  EXPECT_EQ(report->m_fileCoding, 0u);
  ASSERT_TRUE(report->OnSaveDocument(gbk(work_ / "report.vtd")));
  const std::string saved = ReadFile(work_ / "report.vtd");
  EXPECT_NE(saved.substr(0, 21), codedHead) << "saved in the coded form";
  EXPECT_NE(saved.find(platform::G(" 数据库报表")), std::string::npos) << "the report's text, plain";
}

TEST_F(AppOpen, PackageIsNeverOpenedAsADocument) {
  // The package of the package tests needs no password; its unpacking finds
  // its data damaged and says so: the file went to the unpacker.
  EXPECT_EQ(Open(DocumentData() / "deep_nesting.vpa"), nullptr);
  // Calling back() on an empty list is undefined, so the test stops here if nothing was asked.
  ASSERT_FALSE(prompter_.asked().empty());
  EXPECT_NE(prompter_.asked().back().text.find(platform::G("原包数据错")), std::string::npos)
      << platform::GbkToUtf8(prompter_.asked().back().text);
  EXPECT_EQ(app_->Documents().GetCount(), 1) << "only the empty document of the start";
}

TEST_F(AppOpen, RtfWrittenByLibreOfficeIsReadByTheRtfReader) {
  document::CEFADDoc* doc = Open(DocumentData() / "rtf" / "lo_formatting.rtf");
  ASSERT_NE(doc, nullptr);
  EXPECT_TRUE(doc->GetPathName().empty()) << "an RTF file gives an untitled document";
  EXPECT_FALSE(doc->GetTitle().empty());
  std::string all;
  for (const std::string& l : LinesOf(*doc)) all += l + "\n";
  EXPECT_NE(all.find("Plain text line"), std::string::npos) << all;
  EXPECT_NE(all.find("Bold"), std::string::npos) << all;
  // An RTF file starts with the control word rtf1. Finding it in the lines would mean that the
  // file had been read as plain text.
  EXPECT_EQ(all.find("rtf1"), std::string::npos) << "no RTF control words in the text";
  // The document itself has no path, yet the recent-file list still remembers the RTF file it came
  // from.
  EXPECT_EQ(platform::GbkToUtf8(app_->RecentFiles()[0].path), (DocumentData() / "rtf" / "lo_formatting.rtf").string());
}

// The first line of the BIG5 text (as iconv made it) and what it reads as.
struct Big5Sample {
  std::string big5, utf8;
};
// Gives the same line in both forms, so a test can put the BIG5 bytes into a file of its own and
// compare the outcome with the UTF-8 text.
Big5Sample FirstBig5Line() {
  const std::string big5 = ReadFile(DocumentData() / "legacy" / "zh_tw_big5.txt");
  const std::string expected = ReadFile(DocumentData() / "legacy" / "zh_tw_big5.expected");
  // Each expected line starts with a mark of two characters, which is cut off and taken from the
  // count too. For "H abc" the newline is at 5, so 3 characters are taken from offset 2. The BIG5
  // file ends its lines with CR LF, the expected file with LF.
  return {big5.substr(0, big5.find("\r\n")), expected.substr(2, expected.find('\n') - 2)};
}

TEST_F(AppOpen, Big5TextIsConvertedWhileRead) {
  app_->m_openConvertBig5 = 1;
  const auto path = DocumentData() / "legacy" / "zh_tw_big5.txt";
  document::CEFADDoc* doc = Open(path);
  ASSERT_NE(doc, nullptr);
  std::vector<std::string> expected;
  {
    std::istringstream in(ReadFile(DocumentData() / "legacy" / "zh_tw_big5.expected"));
    // A line without its mark, even an empty one, would make substr throw, so every line of the
    // expected file must carry it.
    for (std::string l; std::getline(in, l);) expected.push_back(l.substr(2));  // "H " or "S " in front
  }
  EXPECT_EQ(LinesOf(*doc), expected);
  EXPECT_EQ(platform::GbkToUtf8(doc->GetPathName()), path.string());
  // The entry's flags hold other bits too, so only the conversion bit is masked out and compared.
  // It records that the file was opened with the conversion on.
  EXPECT_EQ(app_->RecentFiles()[0].flags & app::kRecentConvertBig5, app::kRecentConvertBig5);
}

TEST_F(AppOpen, Big5HtmlGoesThroughATemporaryCopy) {
  const Big5Sample sample = FirstBig5Line();
  WriteFile(work_ / "big5.htm", "<html><body>\r\n" + sample.big5 + "\r\n</body></html>\r\n");
  app_->m_openConvertBig5 = 1;
  document::CEFADDoc* doc = Open(work_ / "big5.htm");
  ASSERT_NE(doc, nullptr);
  ASSERT_GE(doc->m_lines.GetSize(), 2);
  EXPECT_EQ(LinesOf(*doc)[1], sample.utf8);
  EXPECT_TRUE(doc->GetPathName().empty()) << "a converted file is saved under a new name";
  EXPECT_FALSE(std::filesystem::exists(temp_ / "BIG5CNV.TMP")) << "the copy is gone afterwards";
}

// HTML read as UTF-8, or converted from BIG5, is read by the line rules of
// HTML read as GBK: control bytes (TAB among them) go, a long line is broken
// before a tag. Both once kept their TAB bytes, which the save then dropped.
TEST_F(AppOpen, HtmlOfEveryEncodingFollowsTheHtmlLineRules) {
  const Big5Sample sample = FirstBig5Line();
  std::string tags;
  // Twelve cells give one line of 206 bytes, or 182 once their 24 TAB bytes are gone, which is
  // long enough to be broken before a tag.
  for (int i = 0; i < 12; ++i) tags += "<td>\tcell " + std::to_string(i) + "\t</td>";
  // The three files share this body and differ only in its encoding and in their first line, so
  // everything after that line can be compared directly.
  auto body = [&](const std::string& chinese) { return "<body>\r\n<p>\t" + chinese + "\t</p>\r\n" + tags + "\r\n"; };
  WriteFile(work_ / "gbk.htm", "<html>\r\n" + body(platform::G(sample.utf8)));
  WriteFile(work_ / "utf8.htm", "<html><meta charset=\"utf-8\">\r\n" + body(sample.utf8));
  WriteFile(work_ / "big5.htm", "<html>\r\n" + body(sample.big5));
  auto linesAfterTheFirst = [&](const char* name, bool big5) {
    // The option belongs to the program and lasts beyond one open, so it is set both ways each
    // time and not only switched on for BIG5.
    app_->m_openConvertBig5 = big5 ? 1 : 0;
    document::CEFADDoc* doc = Open(work_ / name);
    EXPECT_NE(doc, nullptr) << name;
    // ASSERT cannot be used in a lambda that returns a value, so a failed open is reported by
    // EXPECT and answered with an empty list.
    if (!doc) return std::vector<std::string>{};
    std::vector<std::string> lines = LinesOf(*doc);
    // The first line goes because the UTF-8 file names its charset there and the other two do not.
    lines.erase(lines.begin());
    return lines;
  };
  const auto gbk = linesAfterTheFirst("gbk.htm", false);
  // After the first line is dropped, body and paragraph make two lines, and the cells must make at
  // least two more.
  ASSERT_GE(gbk.size(), 4u) << "the long line of cells is broken before a tag";
  EXPECT_EQ(gbk[1], "<p>" + sample.utf8 + "</p>");
  for (const std::string& line : gbk) EXPECT_EQ(line.find('\t'), std::string::npos) << line;
  EXPECT_EQ(linesAfterTheFirst("utf8.htm", false), gbk);
  EXPECT_EQ(linesAfterTheFirst("big5.htm", true), gbk);
}

TEST_F(AppOpen, Big5CopyThatCannotBeMadeFailsTheOpen) {
  // Where the copy would go stands something that is no file: the open
  // fails rather than reading anything that was there before.
  std::filesystem::create_directories(temp_ / "BIG5CNV.TMP" / "stale");
  WriteFile(work_ / "big5.htm", "<html>" + FirstBig5Line().big5 + "</html>\r\n");
  app_->m_openConvertBig5 = 1;
  EXPECT_EQ(Open(work_ / "big5.htm"), nullptr);
  ASSERT_FALSE(prompter_.asked().empty());
  EXPECT_NE(prompter_.asked().back().text.find(platform::G("不能建立BIG5码转换临时文件")), std::string::npos);
  EXPECT_EQ(app_->Documents().GetCount(), 1);
}

TEST_F(AppOpen, Utf8TextReportsTheCharactersGbkCannotHold) {
  // Each of the two symbols takes four bytes in UTF-8 but becomes a single "?". The count is
  // therefore 2, by characters and not by bytes.
  WriteFile(work_ / "smile.txt", "行一 \xF0\x9F\x98\x80 and \xF0\x9F\x98\x81\r\n第二行\r\n");
  document::CEFADDoc* doc = Open(work_ / "smile.txt");
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(LinesOf(*doc)[0], "行一 ? and ?");
  EXPECT_EQ(app_->m_lastReplacedChars, 2);
  EXPECT_NE(Status().find("2个字符不能转换为GBK码"), std::string::npos) << Status();
}

TEST_F(AppOpen, HtmlThatSaysUtf8IsReadAsUtf8) {
  document::CEFADDoc* doc = Open(DocumentData() / "utf8" / "catalogue.html");
  ASSERT_NE(doc, nullptr);
  // The lines are those of the GBK text iconv made of the catalogue, read by
  // the line rules of HTML.
  textcore::LineStore expected;
  // ReadRawHtmlBytes needs somewhere to put this value, but the test does not look at it.
  std::int32_t longest = 0;
  ASSERT_TRUE(document::ReadRawHtmlBytes(ReadFile(DocumentData() / "utf8" / "catalogue_html.gbk"), expected, longest));
  std::vector<std::string> want;
  for (int i = 0; i < expected.GetSize(); ++i) want.push_back(platform::GbkToUtf8(expected.Text(i)));
  EXPECT_EQ(LinesOf(*doc), want);
  std::string all;
  for (const std::string& l : want) all += l;
  // The byte E4 leads the UTF-8 form of U+4000 to U+4FFF, where many common Chinese characters
  // lie. Finding it also shows that the comparison above was not between two empty lists.
  EXPECT_NE(all.find("\xE4"), std::string::npos) << "the catalogue holds Chinese text";
  EXPECT_FALSE(doc->GetPathName().empty()) << "HTML read as text keeps its path";

  // A stray byte that is no UTF-8 becomes "?", and the text stays UTF-8.
  WriteFile(work_ / "page.htm", "<meta charset=\"utf-8\">\r\n中文 \xFF end\r\n");
  doc = Open(work_ / "page.htm");
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(LinesOf(*doc)[1], "中文 ? end");
  EXPECT_EQ(app_->m_lastReplacedChars, 1);
}

TEST_F(AppOpen, HelpDocumentOpensReadOnlyAndStaysOutOfTheRecentFiles) {
  document::CEFADDoc* doc = app_->OnHelp();
  EXPECT_EQ(doc, nullptr);
  ASSERT_EQ(prompter_.asked().size(), 1u);
  EXPECT_EQ(prompter_.asked()[0].text, platform::G("无法在EFAD2000运行目录中找到EFAD2HLP.VTD帮助文件!"));

  std::filesystem::copy_file(std::filesystem::path(EFAD_SOURCE_DIR) / "app" / "shipped" / "EFAD2HLP.VTD",
                             program_ / "EFAD2HLP.VTD");
  // The same command now succeeds in the running program: the help file is looked for at each
  // call, so no restart is needed after it is copied in.
  doc = app_->OnHelp();
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->m_readOnly, 1);
  EXPECT_EQ(LinesOf(*doc)[0], "EFAD2000 使用帮助");
  EXPECT_EQ(app_->RecentFiles().Count(), 0);
}

TEST_F(AppOpen, DbaseTableIsBrowsedWithoutADocumentWindow) {
  // A damaged table is passed over without a word.
  WriteFile(work_ / "t.dbf", std::string(64, '\x03'));
  EXPECT_EQ(Open(work_ / "t.dbf"), nullptr);
  EXPECT_TRUE(prompter_.asked().empty());
  // A real one shows its first record once; then the command ends.
  std::filesystem::copy_file(std::filesystem::path(EFAD_SOURCE_DIR) / "tests" / "database" / "data" / "plain.dbf",
                             work_ / "plain.dbf");
  int shown = 0;
  // Open shows the table in a modal dialog and waits for it, so a timer closes it. The timer is
  // set again only while no such dialog is found; once it has cancelled one it stops, so it would
  // not close a second.
  std::function<void()> close = [&] {
    if (auto* d = dynamic_cast<dialogs::RecordEntryDialog*>(QApplication::activeModalWidget())) {
      ++shown;
      d->OnCancel();
    } else {
      QTimer::singleShot(10, close);
    }
  };
  QTimer::singleShot(0, close);
  // Null is the normal result here as well, since browsing makes no document. Only the dialog
  // count tells this from the damaged table above.
  EXPECT_EQ(Open(work_ / "plain.dbf"), nullptr);
  EXPECT_EQ(shown, 1);
}

TEST_F(AppOpen, HandedOverFileIsOpenedByTheRunningProgram) {
  WriteFile(work_ / "handed.txt", "one\r\ntwo\r\n");
  app::CMainFrame* frame = app_->MainFrame();
  // An empty path is answered with 0. The agreed answer comes back only for a real request, so the
  // sender can tell that its file was taken.
  EXPECT_EQ(frame->OnOpenFileMessage(""), 0u);
  EXPECT_EQ(frame->OnOpenFileMessage((work_ / "handed.txt").string()), app::kOpenFileAnswer);
  document::CEFADDoc* doc = frame->ActiveDocument();
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(LinesOf(*doc), (std::vector<std::string>{"one", "two"}));
  EXPECT_NE(frame->windowTitle().toStdString().find((work_ / "handed.txt").string()), std::string::npos);
}

TEST(RecentFiles, ListKeepsOptionsAndViewStatesThroughTheProfile) {
  platform::MemoryProfileStore profile;
  // The section, the pattern of the entry names, the number of entries and the longest path to
  // show, in that order. The second list below needs the same section and pattern to find what
  // this one wrote.
  app::RecentFileList list("Recent File List", "File%d", 4, 30);
  document::ViewState vs;
  vs.m_textCaretLine = 77;
  list.Add("/a.vtd", "", 3, nullptr);
  list.Add("/b.rtf", "Word 97", app::kRecentAsPlainText | 2, &vs);
  list.Add("/c.txt", "", app::kRecentConvertBig5 | 3, nullptr);
  // The newest entry stands first, so the list was c, b, a. Paths are compared without regard to
  // case: the old entry goes, and the new spelling is kept in front, giving A, c, b.
  list.Add("/A.VTD", "", 3, nullptr);  // the same file: moves to the front
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list[0].path, "/A.VTD");
  EXPECT_EQ(list[1].path, "/c.txt");
  EXPECT_EQ(list[2].path, "/b.rtf");
  list.WriteList(profile);
  // Profile names count from 1, so File3 is list[2]. The converter, flags and view state of an
  // entry go under the same name with c, s or v in front.
  EXPECT_EQ(profile.GetProfileString("Recent File List", "File3"), "/b.rtf");
  EXPECT_EQ(profile.GetProfileString("Recent File List", "cFile3"), "Word 97");
  EXPECT_EQ(profile.GetProfileInt("Recent File List", "sFile3", 0), app::kRecentAsPlainText | 2);
  EXPECT_FALSE(profile.GetBinary("Recent File List", "vFile1").has_value()) << "a zero view state is not written";

  app::RecentFileList read("Recent File List", "File%d", 4, 30);
  read.ReadList(profile);
  ASSERT_EQ(read.Count(), 3);
  EXPECT_EQ(read[2].converterName, "Word 97");
  EXPECT_EQ(read[2].flags, app::kRecentAsPlainText | 2);
  EXPECT_EQ(read[2].viewState.m_textCaretLine, 77);
  read.Remove(0);
  EXPECT_EQ(read[0].path, "/c.txt");
  EXPECT_EQ(read[1].viewState.m_textCaretLine, 77);
  EXPECT_TRUE(read[3].path.empty());
}

TEST(RecentFiles, MenuShowsLongPathsShortened) {
  struct Case {
    const char* path;
    const char* shown;
  };
  // With a limit of 30, the second path is shown in 27 characters, and adding "/road" would make
  // 32. For the third even "/home/.../" and the name need 36, so the name of 26 stands alone. A
  // name that is itself too long, 45 here, is shown whole and not cut.
  const Case cases[] = {
      {"/home/a.vtd", "/home/a.vtd"},                                                 // fits
      {"/home/user/projects/road/2024/tables/a.vtd", "/home/.../2024/tables/a.vtd"},  // last folders that fit
      {"/home/user/projects/road/2024/a-very-long-table-name.vtd", "a-very-long-table-name.vtd"},
      {"/a-document-name-far-too-long-for-the-menu.vtd", "a-document-name-far-too-long-for-the-menu.vtd"},
  };
  for (const Case& c : cases) EXPECT_EQ(app::RecentFileList::AbbreviatePath(c.path, 30), c.shown) << c.path;
}

TEST_F(AppOpen, RecentFileThatIsGoneLeavesTheList) {
  WriteFile(work_ / "kept.txt", "x\r\n");
  ASSERT_NE(Open(work_ / "kept.txt"), nullptr);
  ASSERT_EQ(app_->RecentFiles().Count(), 1);
  std::filesystem::remove(work_ / "kept.txt");
  // The document is closed first, or the command could find it open already and never notice that
  // its file is gone.
  app_->Documents().CloseAll();
  // The command counts as handled even though nothing could be opened; the missing file shows only
  // in the entry being dropped.
  EXPECT_TRUE(app_->OnOpenRecentFile(57616));
  EXPECT_EQ(app_->RecentFiles().Count(), 0);
}

}  // namespace
}  // namespace apptest
