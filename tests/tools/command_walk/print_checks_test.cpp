// The walk's check of a print against its PDF's text: the letters a line
// shows on paper, and each PDF page holding its lines in order.
#include "tools/command_walk/print_checks.h"

#include <gtest/gtest.h>

#include "document/doc_test_support.h"
#include "document/efad_doc.h"
#include "platform/cp936.h"
#include "support/qt_app.h"

namespace walk {
namespace {

using platform::G;

// The code that switches printing off or on, as a line stores it: the
// parameter, then the class less 0x60.
const std::string kNoPrintCode{static_cast<char>(0xA4), static_cast<char>(0x94 - 0x60)};
const std::string kPrintCode{static_cast<char>(0xA5), static_cast<char>(0x94 - 0x60)};
const std::string kBoldOn{static_cast<char>(0xFE), 0x28};

class PrintedLettersTest : public doctest::DocFixture {
 protected:
  // The layout measures with the screen's faces.
  void SetUp() override {
    efadtest::EnsureQtApp();
    doctest::DocFixture::SetUp();
  }
};

TEST_F(PrintedLettersTest, LeavesOutCodesAndWhatIsNotPrinted) {
  document::CEFADDoc doc;
  SetLines(doc, {"\nab c,1", "\n" + G("中") + kBoldOn + G("文。") + "2", "\nx" + kNoPrintCode + "hidden",
                 "\nstill" + kPrintCode + G("印出"), "\n" + G("│表│")});
  const std::vector<QString> letters = PrintedLetters(doc);
  ASSERT_EQ(letters.size(), 5u);
  EXPECT_EQ(letters[0], QStringLiteral("abc1"));
  EXPECT_EQ(letters[1], QString::fromUtf8("中文2"));
  EXPECT_EQ(letters[2], QStringLiteral("x")) << "not printed from the code on";
  EXPECT_EQ(letters[3], QString::fromUtf8("印出")) << "the setting carries to the next line";
  EXPECT_EQ(letters[4], QString::fromUtf8("│表│")) << "table lines print as characters";
}

TEST_F(PrintedLettersTest, APairNoCharacterStandsForStaysOneUnit) {
  // A table line with one pair changed to one that stands for nothing: the
  // pairs after it are still the line's own, as the program draws them (a
  // converter of the whole line reads them a byte late, as other letters).
  document::CEFADDoc doc;
  const std::string undefined{static_cast<char>(0xA9), static_cast<char>(0xA3)};
  SetLines(doc, {"\n" + G("├──┼─") + undefined + G("────┼────┤")});
  EXPECT_EQ(PrintedLetters(doc)[0], QString::fromUtf8("├──┼─────┼────┤"));
}

TEST_F(PrintedLettersTest, ALinePrintedBackOverItselfIsLookedForAnywhere) {
  // A backspace code puts "XYZ" over "def": a reader may give those letters
  // before, among or after the others, and the next line still follows the
  // one before. A letter missing from the page is still found missing.
  document::CEFADDoc doc;
  const std::string backThree{static_cast<char>(0x83), static_cast<char>(0x97 - 0x60)};
  SetLines(doc, {"\nfirst", "\nabcdef" + backThree + "XYZ", "\nlast"});
  std::vector<bool> moved;
  PrintedText text;
  text.lines = PrintedLetters(doc, 0, &text.squeezed, &moved);
  EXPECT_EQ(moved, (std::vector<bool>{false, true, false}));
  text.movedBack = moved;
  for (const QString& l : text.lines)
    for (QChar ch : l) text.anywhere.insert(ch.unicode());
  const std::vector<int> lines{0, 1, 2};
  for (const char* page : {"firstabcdefXYZlast", "firstabcXdYeZflast", "XYZfirstabcdeflast"})
    EXPECT_EQ(ComparePrintedPage(lines, text, QString::fromUtf8(page), "page 1"), "") << page;
  EXPECT_NE(ComparePrintedPage(lines, text, QStringLiteral("firstabcdefXYlast"), "page 1"), "");
}

TEST_F(PrintedLettersTest, LeavesOutWhatLiesPastThePapersEdge) {
  document::CEFADDoc doc;
  std::string wide = G("│起点");
  for (int i = 0; i < 60; ++i) wide += G("│") + std::to_string(1000 + i);
  SetLines(doc, {"\n" + wide});
  doc.LayOutAll();
  const QString letters = PrintedLetters(doc)[0];
  EXPECT_TRUE(letters.startsWith(QString::fromUtf8("│起点│1000│1001"))) << letters.toStdString();
  EXPECT_FALSE(letters.endsWith(QStringLiteral("1059"))) << letters.toStdString();
}

// A print's text of the lines given, the document holding their letters
// and those of `elsewhere`.
PrintedText Text(const std::vector<QString>& lines, const QString& elsewhere = {}) {
  PrintedText text;
  text.lines = lines;
  for (const QString& l : lines)
    for (QChar ch : l) text.anywhere.insert(ch.unicode());
  for (QChar ch : elsewhere) text.anywhere.insert(ch.unicode());
  return text;
}

// A line much wider than the page is squeezed into it, its characters
// overlapping: every one of them is printed, and a page that gives them in
// another order still holds the line; one that lacks a letter does not.
TEST_F(PrintedLettersTest, ALineSqueezedIntoThePageKeepsItsLetters) {
  document::CEFADDoc doc;
  std::string wide;
  while (wide.size() < 1990) wide += G("汉字文本") + "abc 12 " + G("长行，");
  wide += G("末尾") + "yyyy";
  SetLines(doc, {"\nshort", "\n" + wide, "\nend"});
  doc.LayOutAll();
  std::vector<bool> squeezed;
  const std::vector<QString> letters = PrintedLetters(doc, 0, &squeezed);
  ASSERT_EQ(squeezed, (std::vector<bool>{false, true, false}));
  EXPECT_TRUE(letters[1].endsWith(QString::fromUtf8("长行末尾yyyy"))) << letters[1].right(20).toStdString();
  const PrintedText text = TextToPrint(doc);
  QString jumbled = letters[1];
  std::swap(jumbled[3], jumbled[4]);
  EXPECT_EQ(ComparePrintedPage({0, 1, 2}, text, "short" + jumbled + "end", "page 1"), "");
  EXPECT_NE(ComparePrintedPage({0, 1, 2}, text, "short" + jumbled.chopped(1) + "end", "page 1"), "");
}

TEST(ComparePrintedPagesTest, FindsALineThePdfLacks) {
  const PrintedText text = Text(
      {QStringLiteral("first"), QStringLiteral("second"), QString(), QStringLiteral("third"), QStringLiteral("fourth")},
      QStringLiteral("head"));
  const std::vector<std::vector<int>> pages = {{0, 1, 2}, {3, 4}};
  auto none = [] { return QStringList(); };
  EXPECT_EQ(ComparePrintedPages(pages, text, {"headfirstsecond1", "thirdfourth2"}, none), "");
  // A page's last line dropped.
  const std::string dropped = ComparePrintedPages(pages, text, {"headfirstsecond1", "third2"}, none);
  EXPECT_NE(dropped.find("line 4 \"fourth\""), std::string::npos) << dropped;
  EXPECT_NE(dropped.find("PDF page 2"), std::string::npos) << dropped;
  // A line found only on another page is missing from its own.
  EXPECT_NE(ComparePrintedPages(pages, text, {"headfirst1", "secondthirdfourth2"}, none), "");
  // Out of order in the page's order, in order as drawn.
  EXPECT_EQ(ComparePrintedPages(pages, text, {"secondfirst", "thirdfourth"},
                                [] {
                                  return QStringList{"firstsecond", "thirdfourth"};
                                }),
            "");
  // A page not compared (a sheet cut into pieces) and a PDF short of pages.
  EXPECT_EQ(ComparePrintedPages({{}, {3, 4}}, text, {"", "thirdfourth"}, none), "");
  EXPECT_NE(ComparePrintedPages(pages, text, {"firstsecond"}, none).find("the PDF has 1 pages"), std::string::npos);
}

// Text a page shows that the document holds nowhere is found between its
// lines, before and after them; digits (page numbers, dates) and letters
// the document has elsewhere (a header line) are not.
TEST(ComparePrintedPagesTest, FindsTextTheDocumentHoldsNowhere) {
  const PrintedText text = Text({QString::fromUtf8("第一行"), QString::fromUtf8("第二行")}, QString::fromUtf8("页眉"));
  auto none = [] { return QStringList(); };
  EXPECT_EQ(ComparePrintedPages({{0, 1}}, text, {QString::fromUtf8("页眉第一行第二行12")}, none), "");
  const std::string between = ComparePrintedPages({{0, 1}}, text, {QString::fromUtf8("第一行鼍第二行")}, none);
  EXPECT_NE(between.find("PDF page 1 shows"), std::string::npos) << between;
  EXPECT_NE(between.find("[鼍]"), std::string::npos) << between;
  EXPECT_NE(ComparePrintedPages({{0, 1}}, text, {QString::fromUtf8("第一行第二行x")}, none), "");
  EXPECT_NE(ComparePrintedPages({{0, 1}}, text, {QString::fromUtf8("Q第一行第二行")}, none), "");
}

// A page a printer recorded: its text records in drawing order and by
// place, held against the sheets of the print.
TEST(ComparePrintedPagesTest, ARecordedPageShowsOneSheetWhole) {
  auto record = [](int x, int y, const char* utf8) {
    platform::MetaRecord r;
    r.op = platform::MetaOp::kTextOut;
    r.points = {platform::Point{x, y}};
    r.text = G(utf8);
    return r;
  };
  // Drawn second line first.
  const std::vector<platform::MetaRecord> page = {record(10, 200, "beta"), record(10, 100, "alpha")};
  EXPECT_EQ(RecordedLetters(page, false), QStringLiteral("betaalpha"));
  EXPECT_EQ(RecordedLetters(page, true), QStringLiteral("alphabeta"));
  const PrintedText text = Text({QStringLiteral("alpha"), QStringLiteral("beta"), QStringLiteral("gamma")});
  const std::vector<std::vector<int>> sheets = {{0, 1}, {2}};
  int matched = -1;
  EXPECT_EQ(
      CompareRecordedPage(sheets, text, RecordedLetters(page, false), RecordedLetters(page, true), "page 1", &matched),
      "");
  EXPECT_EQ(matched, 0);
  const std::string none =
      CompareRecordedPage(sheets, text, QStringLiteral("alpha"), QStringLiteral("alpha"), "printed page 1", &matched);
  EXPECT_EQ(matched, -1);
  EXPECT_NE(none.find("line 1 \"beta\""), std::string::npos) << none;
  EXPECT_NE(
      CompareRecordedPage(sheets, text, QStringLiteral("gammaomega"), QStringLiteral("gammaomega"), "p", &matched), "");
  // The copy that thickens a bold character is drawn as shapes: no
  // character; the same character a cell further on is another.
  std::vector<platform::MetaRecord> bold = {record(100, 50, "粗"), record(101, 50, "粗"), record(102, 50, "粗")};
  bold[1].asShapes = true;
  EXPECT_EQ(RecordedLetters(bold, false), QString::fromUtf8("粗粗"));
  // A character drawn as an outline or a mask is written unseen: a letter
  // of the page; the characters of table lines, drawn as rules and written
  // unseen too, are left out as the lines compared leave them out.
  std::vector<platform::MetaRecord> hollow = {record(10, 50, "第"), record(20, 50, "59"), record(30, 50, "行"),
                                              record(0, 50, "┃"), record(40, 50, "┃x")};
  hollow[0].unseen = hollow[2].unseen = hollow[3].unseen = true;
  EXPECT_EQ(RecordedLetters(hollow, false), QString::fromUtf8("第59行┃x"));
  EXPECT_EQ(RecordedLetters(hollow, true), QString::fromUtf8("第59行┃x"));
}

}  // namespace
}  // namespace walk
