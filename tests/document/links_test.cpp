// Text links between documents and the jump history: a link opens its
// document from the folder of the document it stands in, names written on
// Windows find their files whatever their case, and entries of closed
// documents drop out of the history as it is walked.
#include "document/links.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "doc_test_support.h"
#include "platform/cp936.h"
#include "platform/files.h"
#include "textcore/codes.h"

// This file's helpers and cases in a namespace of their own: the test
// program compiles its files a few together.
namespace links_cases {

namespace {

namespace fs = std::filesystem;
using document::CEFADDoc;

// A document with a window that records the lines it was asked to show.
struct ShowingView : document::LineShowingView {
  // Returning true tells the caller the line was shown, so a jump counts as done without a real
  // window.
  bool ShowLine(int line) override {
    shown.push_back(line);
    return true;
  }
  std::vector<int> shown;
};
// The view is a member, so it dies after this destructor's body but before the CEFADDoc base.
// Removing it in the body keeps the base from holding a pointer to a destroyed view.
struct ViewedDoc : CEFADDoc {
  ViewedDoc() { AddView(&view); }
  ~ViewedDoc() override { RemoveView(&view); }
  ShowingView view;
};

std::string Masked(std::string caret) {
  textcore::MaskAsciiAsCodes(caret);
  return caret;
}

class LinksTest : public doctest::DocFixture {
 protected:
  // The process id in the folder name keeps test programs running side by side apart, and
  // remove_all clears what an earlier process with the same id may have left.
  LinksTest()
      : folder_(fs::temp_directory_path() / ("efad_links_" + std::to_string(::getpid()))),
        list_([] { return std::make_unique<ViewedDoc>(); }) {
    fs::remove_all(folder_);
    fs::create_directories(folder_ / "Docs");
    Write("Docs/a.vtd", "a0\r\na1\r\na2\r\na3\r\na4\r\na5\r\n");
    Write("Docs/b.vtd", "b0\r\nb1\r\n^#df(57)b2\r\nb3\r\n");
    // The history and the link bar list outlive a single test, so each test starts and ends with
    // both empty.
    document::TheJumpHistory() = {};
    document::TheLinkBarDocumentList() = {};
  }
  // Documents close first, while their files and the shared lists still exist. The error_code form
  // of remove_all reports failure without throwing, which a destructor must not do.
  ~LinksTest() override {
    list_.CloseAll();
    document::TheJumpHistory() = {};
    document::TheLinkBarDocumentList() = {};
    std::error_code ec;
    fs::remove_all(folder_, ec);
  }
  // The temporary stream closes at the end of the statement, so the bytes are in the file before a
  // test opens it. The parent folder must already exist.
  void Write(const std::string& name, const std::string& bytes) { std::ofstream(folder_ / name) << bytes; }
  // The document code takes GBK paths while the file system here uses UTF-8.
  std::string Path(const std::string& name) const { return platform::Utf8ToGbk((folder_ / name).string()); }
  ViewedDoc* Open(const std::string& name) { return dynamic_cast<ViewedDoc*>(list_.OpenDocumentFile(Path(name))); }

  fs::path folder_;
  document::DocumentList list_;
};

TEST_F(LinksTest, ALinkOpensItsDocumentOnTheTargetLine) {
  const std::string folderName = folder_.filename().string();
  platform::SetWindowsDriveRoot('d', platform::Utf8ToGbk(folder_.string()));
  // Relative names start from Docs, where a.vtd lies. The last one climbs two levels, out of the
  // test folder, and comes back in by its name; the D: name goes through the drive root set above.
  const std::vector<std::string> names = {"b.vtd", "B.VTD", "..\\docs\\b.Vtd", "D:\\Docs\\b.vtd",
                                          "..\\..\\" + folderName + "\\DOCS\\B.vtd"};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    ViewedDoc* a = Open("Docs/a.vtd");
    ASSERT_NE(a, nullptr);
    int line = -1;
    auto* b = dynamic_cast<ViewedDoc*>(document::FollowLink(name, *a, 57, &line));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(line, 2);
    EXPECT_EQ(b->view.shown, std::vector<int>{2});
    EXPECT_TRUE(platform::EqualsNoCase(b->GetPathName(), Path("Docs/b.vtd")));
    EXPECT_EQ(document::TheLinkBarDocumentList().documents, std::vector<std::uint64_t>{a->GetDocumentId()});
    // With everything closed, the next name has to find and open the file itself instead of
    // meeting b.vtd already open.
    list_.CloseAll();
    document::TheLinkBarDocumentList() = {};
  }
}

TEST_F(LinksTest, FailedLinksGiveNoDocument) {
  ViewedDoc* a = Open("Docs/a.vtd");
  ASSERT_NE(a, nullptr);
  int line = -1;
  EXPECT_EQ(document::FollowLink("missing.vtd", *a, 1, &line), nullptr);
  EXPECT_EQ(document::FollowLink("b.vtd", *a, 9, &line), nullptr) << "no such target code";
  EXPECT_EQ(document::FollowLink("b.vtd", *a, 58, &line), nullptr) << "no such jump target";
  EXPECT_EQ(line, -1);
  EXPECT_EQ(document::FollowLink("", *a, 10003, &line), a) << "the current document";
  EXPECT_EQ(line, 3);
}

TEST_F(LinksTest, TargetCodesNameLines) {
  CEFADDoc doc;
  SetLines(doc, {"\nx", "\n" + Masked("^#DF(57)") + "y", "\n^#df(12)z", "\n^#df(10000)", "\nend"});
  const std::vector<std::pair<int, int>> cases = {{1, 0},     {2, 4},  {57, 1},  {12, 2}, {10003, 3},
                                                  {10099, 4}, {9, -1}, {13, -1}, {0, -1}, {10000, 0}};
  for (auto [code, line] : cases) EXPECT_EQ(document::FindLinkTargetLine(doc, code), line) << code;
  EXPECT_EQ(document::JumpTargetOfLine("^#df()x"), 0);
  EXPECT_EQ(document::JumpTargetOfLine("^#df(10000)"), -1);
}

TEST_F(LinksTest, TheHistoryDropsClosedDocumentsAsItIsWalked) {
  ViewedDoc* a = Open("Docs/a.vtd");
  ViewedDoc* b = Open("Docs/b.vtd");
  ASSERT_TRUE(a && b);
  document::JumpHistory& history = document::TheJumpHistory();
  // One jump leaves two entries, the line left and the line reached, with the cursor on the
  // second.
  history.RecordJump(*a, 5, *b, 0);
  EXPECT_EQ(history.cursor, 1);
  EXPECT_TRUE(history.CanGoBack());
  list_.Close(b);

  EXPECT_EQ(document::JumpHistoryPrev(list_), 1);
  EXPECT_EQ(a->view.shown, std::vector<int>{5});
  EXPECT_EQ(history.cursor, 0);
  // The only entry ahead belongs to the closed b, so it is dropped and the cursor has nowhere to
  // go.
  EXPECT_EQ(document::JumpHistoryNext(list_), 0);
  EXPECT_EQ(history.entries.size(), 1u) << "the closed document's entry went";
  // A document opened later never answers for the closed one.
  ViewedDoc* again = Open("Docs/b.vtd");
  ASSERT_NE(again, nullptr);
  history.RecordJump(*a, 1, *again, 3);
  list_.Close(again);
  EXPECT_EQ(document::JumpHistoryEnd(list_), 1);
  EXPECT_EQ(a->view.shown.back(), 1);
  list_.Close(a);
  // No entry has an open document now, so the history empties and the cursor takes its empty
  // value, -1.
  EXPECT_EQ(document::JumpHistoryHome(list_), 0);
  EXPECT_TRUE(history.entries.empty());
  EXPECT_EQ(history.cursor, -1);
}

TEST_F(LinksTest, TheLinkBarForgetsClosingDocuments) {
  ViewedDoc* a = Open("Docs/a.vtd");
  ASSERT_NE(a, nullptr);
  document::StartLinkBar(*a);
  EXPECT_TRUE(document::TheLinkBarDocumentList().visible);
  ViewedDoc* b = Open("Docs/b.vtd");
  ASSERT_NE(b, nullptr);
  document::TheLinkBarDocumentList().documents.push_back(b->GetDocumentId());
  // Closing a document takes its id off the bar without an explicit call; the bar stays visible
  // because b is still listed.
  list_.Close(a);
  EXPECT_EQ(document::TheLinkBarDocumentList().documents, std::vector<std::uint64_t>{b->GetDocumentId()});
  EXPECT_TRUE(document::TheLinkBarDocumentList().visible);
  document::ForgetLinkBarDocument(*b);
  EXPECT_FALSE(document::TheLinkBarDocumentList().visible) << "the bar hides when its list empties";
}

TEST_F(LinksTest, DeletingFilesLeavesFoldersAndHiddenFiles) {
  fs::create_directories(folder_ / "tmp" / "sub");
  Write("tmp/one.txt", "1");
  Write("tmp/.hidden", "2");
  Write("tmp/sub/two.txt", "3");
  // An empty path and the root folder are refused before anything is deleted.
  EXPECT_FALSE(document::DeleteFilesInFolder(""));
  EXPECT_FALSE(document::DeleteFilesInFolder("/"));
  // True does not mean the folder is empty afterwards: hidden files and subfolders with their
  // contents stay.
  EXPECT_TRUE(document::DeleteFilesInFolder(folder_ / "tmp"));
  EXPECT_FALSE(fs::exists(folder_ / "tmp" / "one.txt"));
  EXPECT_TRUE(fs::exists(folder_ / "tmp" / ".hidden"));
  EXPECT_TRUE(fs::exists(folder_ / "tmp" / "sub" / "two.txt"));
}

TEST_F(LinksTest, FolderPathsAndNumberTexts) {
  document::ProgramFolders& folders = document::TheProgramFolders();
  // A copy, not a reference: the folders are shared by the whole program and are put back below.
  const document::ProgramFolders saved = folders;
  // With no temporary folder set, data files fall back to the first folder; once it is set they go
  // there, while templates stay in the first.
  folders = {"/opt/efad/", ""};
  EXPECT_EQ(document::MakeDataFilePath("X.TMP"), "/opt/efad/X.TMP");
  folders.temporaryFolder = "/tmp/efad";
  EXPECT_EQ(document::MakeDataFilePath("X.TMP"), "/tmp/efad/X.TMP");
  EXPECT_EQ(document::TemplateFilePath(42), "/opt/efad/TEMPLATE/00000042.VTP");
  folders = saved;

  struct Case {
    int length, number;
    std::string expected;
  };
  // Length 0 gives "1" even though the number is 0, 3 keeps the text, and 9 and -1 replace it with
  // the number.
  for (const Case& c : std::vector<Case>{{0, 0, "1"}, {3, 7, "keep"}, {9, 7, "7"}, {-1, 12, "12"}}) {
    std::string text = "keep";
    document::SetDefaultNumberText(text, c.length, c.number);
    EXPECT_EQ(text, c.expected) << c.length;
  }
}

TEST_F(LinksTest, AnchorCodesInCopiedLinesTakeTheNewIds) {
  const std::string object12 = Masked("^#OBJ(00012,0)");
  const std::string item10005 = Masked("^#OBJ(10005,1)");
  // The two lists pair up by position: 12 becomes 40 and 10005 becomes 10007.
  const std::vector<std::uint16_t> oldIds = {12, 10005};
  const std::vector<std::uint16_t> newIds = {40, 10007};
  std::vector<std::string> lines = {"\nab" + object12 + "cd" + item10005 + "ef", "\nplain text here", "\n"};
  const std::vector<std::string> original = lines;

  // With false, only the 10005 anchor is renumbered and object 12 keeps its id.
  document::RemapObjectIdsInClipboard(lines, oldIds, newIds, false);
  EXPECT_EQ(lines[0], "\nab" + object12 + "cd" + Masked("^#OBJ(10007,1)") + "ef");
  EXPECT_EQ(lines[1], original[1]);
  EXPECT_EQ(lines[2], original[2]);

  // The remap edits the lines in place, so the second run needs fresh ones. With true, 12 changes
  // as well, padded to five digits as 00040 so the anchor keeps its length.
  lines = original;
  document::RemapObjectIdsInClipboard(lines, oldIds, newIds, true);
  EXPECT_EQ(lines[0], "\nab" + Masked("^#OBJ(00040,0)") + "cd" + Masked("^#OBJ(10007,1)") + "ef");
}

}  // namespace

}  // namespace links_cases
