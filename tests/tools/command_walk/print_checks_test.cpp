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

TEST(ComparePrintedPagesTest, FindsALineThePdfLacks) {
  const std::vector<QString> letters = {QStringLiteral("first"), QStringLiteral("second"), QString(),
                                        QStringLiteral("third"), QStringLiteral("fourth")};
  const std::vector<std::vector<int>> pages = {{0, 1, 2}, {3, 4}};
  auto none = [] { return QStringList(); };
  EXPECT_EQ(ComparePrintedPages(pages, letters, {"headfirstsecond1", "thirdfourth2"}, none), "");
  // A page's last line dropped.
  const std::string dropped = ComparePrintedPages(pages, letters, {"headfirstsecond1", "third2"}, none);
  EXPECT_NE(dropped.find("line 4 \"fourth\""), std::string::npos) << dropped;
  EXPECT_NE(dropped.find("PDF page 2"), std::string::npos) << dropped;
  // A line found only on another page is missing from its own.
  EXPECT_NE(ComparePrintedPages(pages, letters, {"headfirst1", "secondthirdfourth2"}, none), "");
  // Out of order in the page's order, in order as drawn.
  EXPECT_EQ(ComparePrintedPages(pages, letters, {"secondfirst", "thirdfourth"},
                                [] {
                                  return QStringList{"firstsecond", "thirdfourth"};
                                }),
            "");
  // A page not compared (a sheet cut into pieces) and a PDF short of pages.
  EXPECT_EQ(ComparePrintedPages({{}, {3, 4}}, letters, {"", "thirdfourth"}, none), "");
  EXPECT_NE(ComparePrintedPages(pages, letters, {"firstsecond"}, none).find("the PDF has 1 pages"), std::string::npos);
}

}  // namespace
}  // namespace walk
