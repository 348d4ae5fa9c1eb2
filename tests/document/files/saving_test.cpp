/*
 * Exercises how a document is saved, through the scripted file dialog or straight to a path, and
 * compares what lands on disk with what was in memory. A test usually fills a document with lines,
 * queues the answers the dialog and the message boxes will give, runs the save, then reads the
 * folder, the queued questions and the document's own fields. Answers have to be queued before the
 * save that consumes them. The application settings and the remembered application state are
 * shared by all documents, so tests set or reset them explicitly. Several tests also change
 * process-wide things such as the umask or the file-size limit, and put them back before they
 * check results.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "document/doc_test_support.h"
#include "document/efad_doc.h"
#include "document/files/binary_part.h"
#include "document/files/coded_header.h"
#include "document/files/settings_blobs.h"
#include "pageobjects/object_anchor.h"
#include "pageobjects/object_classes.h"
#include "platform/cp936.h"
#include "platform/files.h"
#include "platform/save_file_chooser.h"
#include "support/shared_folder.h"
#include "support/test_support.h"
#include "textcore/codes.h"

namespace {

using document::CEFADDoc;
using platform::G;
namespace fs = std::filesystem;

// A file that cannot be read yields the word "<missing>" rather than an empty string, so a
// comparison with expected text fails visibly and an absent file is not mistaken for an empty one.
std::string ReadFile(const fs::path& p) { return platform::ReadWholeFile(p).value_or("<missing>"); }
// Binary mode keeps the bytes as given, so "\r\n" reaches the disk unaltered. An existing file is
// emptied first. A failed write is not reported here; it shows only when the test later reads the
// file.
void WriteFile(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

// Gives each test its own empty folder, a scripted save dialog in place of the real one, and
// application settings that are put back at the end. Tests may therefore change theAppSettings
// freely without affecting the next test.
class SavingTest : public doctest::DocFixture {
 protected:
  SavingTest() : chooserScope_(chooser) {
    // The folder carries the name of the running test, so tests of this fixture do not see each
    // other's files.
    dir = fs::path(EFAD_TEST_BINARY_DIR) / "saving_test" /
          ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // Leftovers of an earlier run would upset the tests that count or list files, so the folder is
    // cleared at the start. It is not removed at the end, which leaves the result of a failed test
    // available to look at.
    fs::remove_all(dir);
    fs::create_directories(dir);
    savedSettings_ = document::theAppSettings;
  }
  ~SavingTest() override { document::theAppSettings = savedSettings_; }

  std::string PathOf(const std::string& name) const { return (dir / name).string(); }

  // The text of the lines as the document's text part writes them.
  static std::string TextOf(const CEFADDoc& doc) {
    std::string out;
    for (const std::string_view l : doc.m_lines) {
      out += l.substr(1);
      out += "\r\n";
    }
    return out;
  }

  // Must be declared before chooserScope_: members are built in this order and destroyed in
  // reverse, so the chooser exists for as long as the scope refers to it.
  platform::ScriptedSaveFileChooser chooser;
  fs::path dir;

 private:
  platform::ScopedSaveFileChooser chooserScope_;
  document::AppSettings savedSettings_;
};

// The one message a failed save shows (the cause the system gave may
// follow it).
bool ReportedSaveFailure(const platform::ScriptedPrompter& prompter, const std::string& path) {
  // Looks through every message asked so far, not just the last, and compares only the beginning
  // of each. A test that saves more than once has to clear the prompter in between, or an earlier
  // failure would satisfy this check.
  for (const auto& a : prompter.asked())
    if (a.text.rfind(path + G(" 存盘出错,文件没有保存!"), 0) == 0) return true;
  return false;
}

TEST_F(SavingTest, TemplateSavedThroughTheDialogReopensEqual) {
  CEFADDoc doc;
  // The first byte of each line tells how the line begins: "\n" for a hard return, "\r" for a soft
  // one. It is a mark and not part of the visible text.
  SetLines(doc, {"\n" + G("第一行"), "\nsecond"});
  doc.m_pageFormat.m_paperWidth = 1821;
  doc.m_pageFormat.m_bottomMargin = 444;
  doc.m_printInfo.m_flags |= document::kPrintMirror;
  doc.m_printInfo.m_copies = 1;
  doc.m_rightMargin = 66;
  doc.m_tabStops[1] = 8;
  auto object = std::make_unique<pageview::CBaseCom>();
  object->m_page = 0;
  object->m_rect = {5, 6, 70, 80};
  doc.m_objects.push_back(std::move(object));
  doc.m_templateTitle = G("通知");
  doc.SetModifiedFlag(true);

  // The type index counts from 1, while the request's list counts from 0: answer 2 picks
  // request.types[1], the "*.vtp" template.
  chooser.Answer(PathOf("notice.vtp"), 2);
  ASSERT_TRUE(doc.DoSave({}, true));
  EXPECT_FALSE(doc.IsModified());
  EXPECT_EQ(doc.GetPathName(), PathOf("notice.vtp"));
  EXPECT_EQ(doc.m_saveFormat, 2u);
  ASSERT_EQ(chooser.requests().size(), 1u);
  const platform::SaveFileRequest& request = chooser.requests()[0];
  EXPECT_EQ(request.title, G("保存为:"));
  EXPECT_EQ(request.defaultExtension, "vtd");
  ASSERT_EQ(request.types.size(), 5u);
  EXPECT_EQ(request.types[1].text, G(" EFAD2000模板 (*.vtp)"));
  EXPECT_EQ(request.types[4].pattern, "*.txt");
  EXPECT_EQ(request.initialPath, G("第一行")) << "an unnamed document is offered a name from its text";
  // A successful save also leaves the document's view state in the application state, here
  // recognised by the margin of 66 set above.
  ASSERT_TRUE(document::TheAppState().rememberedViewState);
  EXPECT_EQ(document::TheAppState().rememberedViewState->m_rightMargin, 66);

  platform::CFile file;
  // CFile::Open is given the path in UTF-8, whereas the document's own methods take it in GBK,
  // hence the conversion.
  ASSERT_TRUE(file.Open(platform::GbkToUtf8(PathOf("notice.vtp")), platform::CFile::modeRead));
  std::optional<document::TemplateTrailer> trailer = document::ReadTemplateTrailer(file);
  file.Close();
  ASSERT_TRUE(trailer);
  EXPECT_EQ(trailer->title, G("通知"));
  // The trailer holds the bare file name, without the folder the template was saved in.
  EXPECT_EQ(trailer->fileName, "notice.vtp");

  // Dropped before reopening, so that the margin of 66 and the tab stops compared below cannot
  // come from the state the save has just remembered.
  document::TheAppState().rememberedViewState.reset();
  CEFADDoc back;
  ASSERT_TRUE(back.OnOpenDocument(PathOf("notice.vtp")));
  EXPECT_EQ(Lines(back), Lines(doc));
  EXPECT_EQ(back.m_saveFormat, 2u);
  EXPECT_EQ(back.m_pageFormat.IsEqual(doc.m_pageFormat), 1);
  EXPECT_EQ(back.m_printInfo.IsEqual(doc.m_printInfo, 0), 1);
  EXPECT_EQ(back.m_rightMargin, 66);
  EXPECT_EQ(back.m_tabStops, doc.m_tabStops);
  ASSERT_EQ(back.m_objects.size(), 1u);
  EXPECT_EQ(back.m_objects[0]->m_rect.right, 70);
  EXPECT_EQ(back.m_templateTitle, G("通知"));
}

// One document with codes, soft returns, a custom page format, print
// options, page objects (one of a class this build cannot make) and a view
// state, saved in the own form in every storage mode and opened again.
TEST_F(SavingTest, OwnDocumentsReopenEqualInEveryStorageMode) {
  // The coding field is what m_fileCoding must be after the save: modes 0 and 1 leave the file
  // uncoded (0), mode 2 gives 6 and mode 3 gives 8, whether or not a password was entered.
  struct Case {
    const char* name;
    int mode;
    std::string password;
    unsigned coding;
  };
  const Case cases[] = {
      {"plain, codes apart", 0, "", 0},           {"plain, codes in the text", 1, "", 0},
      {"DOS-compatible, password", 2, "AB12", 6}, {"DOS-compatible, no password", 2, "", 6},
      {"LZHUF, password", 3, "SECRET", 8},        {"LZHUF, no password", 3, "", 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::uint16_t size = textcore::MakeControlCode(0x92, 0x88);
    // The two bytes of the code go into the text low byte first: size & 0xFF, then size >> 8.
    const std::string code{static_cast<char>(size & 0xFF), static_cast<char>(size >> 8)};
    CEFADDoc doc;
    // Empty soft lines after a soft line and after each other.
    SetLines(doc, {"\n" + G("标题") + code + "Title", "\rsoft and", "\r", "\r", "\r" + G("软"), "\r", "\n",
                   "\nhard " + pageview::MakeObjectAnchorCode(2, 0)});
    doc.m_pageFormat.m_paperWidth = 2970;
    doc.m_pageFormat.m_orientation = 1;
    doc.m_pageFormat.m_footerLine.m_type = 2;
    doc.m_printInfo.m_flags |= document::kPrintTile;
    doc.m_printInfo.m_horizontalSpacing = 35;
    doc.m_leftMargin = 3;
    doc.m_autoCalcDecimals = 0;
    auto object = std::make_unique<pageview::CBaseCom>();
    // The ids matter: the anchor code in the last line was made for object 2, so the object that
    // carries the anchored flag below has to have that id.
    object->m_id = 1;
    object->m_page = 0;
    object->m_rect = {1, 2, 3, 4};
    doc.m_objects.push_back(std::move(object));
    auto anchored = std::make_unique<pageview::CBaseCom>();
    anchored->m_id = 2;
    anchored->m_flags = pageview::kObjectAnchored;
    doc.m_objects.push_back(std::move(anchored));
    // Builds the stored form of an object whose class is not known: the bytes of a plain base
    // object with one more byte behind them, which stands for data only the unknown class would
    // understand.
    pageview::CBaseCom head;
    head.m_id = 3;
    platform::CMemFile headFile;
    {
      // The archive lives in its own block and is closed there, so everything it holds has reached
      // headFile before the bytes are taken from it.
      textcore::Archive ar(headFile, textcore::Archive::store);
      head.Serialize(ar);
      ar.Close();
    }
    std::vector<std::uint8_t> stream = headFile.Data();
    // This extra byte must come back too. If loading kept only the part it understands, the
    // comparison with StoredBytes at the end would fail.
    stream.push_back(0x42);
    doc.m_objects.push_back(std::make_unique<pageview::StoredPageObject>(12, stream));

    platform::SaveFileAnswer answer;
    answer.path = PathOf("all.vtd");
    answer.storageMode = c.mode;
    answer.password = c.password;
    chooser.Answer(answer);
    // Queued for the password warning, so that a mode that shows it can go on with the save.
    prompter.Answer(platform::IDOK);
    ASSERT_TRUE(doc.DoSave({}, true));
    EXPECT_EQ(doc.m_fileCoding, c.coding);

    // Both are cleared between saving and opening: the view state so that margins must be read
    // from the file, and the queue so that what is pending afterwards was put there by the
    // opening.
    document::TheAppState().rememberedViewState.reset();
    document::TheMainWindowQueue().Clear();
    // What the open routing prepares for a coded file.
    if (c.coding != 0) {
      const std::string bytes = ReadFile(dir / "all.vtd");
      // An empty password is represented by "@" in a coded file, so the check has to be made with
      // that character when the case has no password.
      const std::string password = c.password.empty() ? "@" : c.password;
      document::PreparedCoding prepared;
      prepared.m_fileCoding = c.coding;
      std::copy(password.begin(), password.end(), prepared.m_password.begin());
      std::span<const std::uint8_t> header(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
      // Has to run before the prepared coding is stored below, because it works on the file key
      // that is copied along with it.
      ASSERT_TRUE(document::CheckPassword(header, password, static_cast<int>(c.coding), prepared.m_fileKey));
      // OnOpenDocument takes no password, so the coding, password and key have to be waiting in
      // the application state before it is called.
      document::TheAppState().preparedCoding = prepared;
    }
    CEFADDoc back;
    ASSERT_TRUE(back.OnOpenDocument(PathOf("all.vtd")));
    EXPECT_TRUE(document::TheMainWindowQueue().Pending().empty()) << "no load problem reported";
    EXPECT_EQ(Lines(back), Lines(doc));
    EXPECT_EQ(back.m_pageFormat.IsEqual(doc.m_pageFormat), 1);
    EXPECT_EQ(back.m_printInfo.IsEqual(doc.m_printInfo, 0), 1);
    EXPECT_EQ(back.m_leftMargin, 3);
    EXPECT_EQ(back.m_autoCalcDecimals, 0);
    ASSERT_EQ(back.m_objects.size(), 3u);
    EXPECT_EQ(back.m_objects[0]->m_rect.bottom, 4);
    EXPECT_TRUE(back.m_objects[1]->IsAnchored());
    // An object of an unknown class is loaded as a StoredPageObject that carries its raw bytes.
    // The cast proves that it was not turned into a plain object, and the comparison proves that
    // no byte changed, so another save can write it back whole.
    const auto* kept = dynamic_cast<const pageview::StoredPageObject*>(back.m_objects[2].get());
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->StoredBytes(), stream);
  }
}

// One scene for the backup rotation. In the lists, the first string is an extension of "doc" and
// the second the expected content; seeded files contain their own extension as text, which shows
// where each of them came from.
struct RotationCase {
  const char* name;
  int count;
  bool everySave;
  std::vector<std::string> before;  // extensions that exist before the first save
  // After the first and the second save: the content of each extension
  // ("" for a file that must not exist).
  std::vector<std::pair<std::string, std::string>> afterFirst;
  std::vector<std::pair<std::string, std::string>> afterSecond;
};

TEST_F(SavingTest, BackupsRotateByTheCountAndTheEverySaveSwitch) {
  // With count 3 the kept names are BAK, BK1 and BK2, newest first. Starting from vtd, BAK and
  // BK1, the first save moves BK1 to BK2, BAK to BK1 and the old document to BAK. Without the
  // every-save switch the second save leaves them alone; with it, BAK becomes "saved 1" and the
  // rest move down once more, the oldest falling out.
  const std::vector<RotationCase> cases = {
      {"count 3",
       3,
       false,
       {"vtd", "BAK", "BK1"},
       {{"BAK", "vtd"}, {"BK1", "BAK"}, {"BK2", "BK1"}, {"BK3", ""}},
       {{"BAK", "vtd"}, {"BK1", "BAK"}, {"BK2", "BK1"}}},
      {"count 3, every save",
       3,
       true,
       {"vtd", "BAK", "BK1"},
       {{"BAK", "vtd"}, {"BK1", "BAK"}, {"BK2", "BK1"}},
       {{"BAK", "saved 1"}, {"BK1", "vtd"}, {"BK2", "BAK"}, {"BK3", ""}}},
      {"count 15 behaves as 10",
       15,
       false,
       {"vtd", "BAK", "BK1", "BK2", "BK3", "BK4", "BK5", "BK6", "BK7", "BK8", "BK9"},
       {{"BAK", "vtd"}, {"BK1", "BAK"}, {"BK5", "BK4"}, {"BK9", "BK8"}, {"BK10", ""}},
       {{"BAK", "vtd"}, {"BK9", "BK8"}}},
      {"count 0 keeps none", 0, true, {"vtd"}, {{"BAK", ""}}, {{"BAK", ""}}},
  };
  for (const RotationCase& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    document::theAppSettings.backupCount = c.count;
    document::theAppSettings.backupEverySave = c.everySave ? 1 : 0;
    // Each file is filled with its own extension, so after a move the content still names the
    // place it started from: BK2 containing "BK1" was moved down by one.
    for (const std::string& ext : c.before) WriteFile(dir / ("doc." + ext), ext);

    // The same document object makes both saves. Whether backups are still due is kept in the
    // document, so a new object for the second save would rotate again even without the every-save
    // switch.
    CEFADDoc doc;
    const std::string path = PathOf("doc.vtd");
    for (int save = 1; save <= 2; ++save) {
      SetLines(doc, {"\nsaved " + std::to_string(save)});
      ASSERT_TRUE(doc.OnSaveDocument(path));
      EXPECT_EQ(ReadFile(dir / "doc.vtd"), "saved " + std::to_string(save) + "\r\n");
      for (const auto& [ext, content] : save == 1 ? c.afterFirst : c.afterSecond) {
        SCOPED_TRACE("save " + std::to_string(save) + " " + ext);
        if (content.empty()) {
          EXPECT_FALSE(fs::exists(dir / ("doc." + ext)));
        } else {
          // Content that the document wrote ends with a line end, while the seeded files have
          // none. So "saved 1" is compared as "saved 1\r\n", but "BAK" just as it stands.
          const std::string expected = content.rfind("saved", 0) == 0 ? content + "\r\n" : content;
          EXPECT_EQ(ReadFile(dir / ("doc." + ext)), expected);
        }
      }
    }
    // Nothing is due any more after a successful save, even when the count is 0 and no backup was
    // made.
    EXPECT_EQ(doc.m_backupPending, 0);
    EXPECT_TRUE(prompter.asked().empty());
  }
}

// A backup that cannot move down (a folder stands under its next name)
// ends the rotation with its message, which names what the system said;
// the save goes on.
TEST_F(SavingTest, BackupThatCannotMoveSaysWhyAndTheSaveGoesOn) {
  document::theAppSettings.backupCount = 2;
  document::theAppSettings.backupEverySave = 1;
  WriteFile(dir / "doc.vtd", "old\r\n");
  WriteFile(dir / "doc.BAK", "older\r\n");
  fs::create_directories(dir / "doc.BK1");
  // The file inside keeps the folder from being removed the way an empty one could be, so the name
  // doc.BK1 stays taken.
  WriteFile(dir / "doc.BK1" / "kept", "a folder's file");
  CEFADDoc doc;
  SetLines(doc, {"\nnew"});
  ASSERT_TRUE(doc.OnSaveDocument(PathOf("doc.vtd")));
  EXPECT_EQ(ReadFile(dir / "doc.vtd"), "new\r\n");
  // The rotation starts from the oldest name. As doc.BAK could not become doc.BK1, it was not
  // overwritten by the old document either, and still holds the text it had before.
  EXPECT_EQ(ReadFile(dir / "doc.BAK"), "older\r\n");
  const std::string said =
      G("保存备份文件出错.\r\r原因: ") + platform::Utf8ToGbk(std::make_error_code(std::errc::is_a_directory).message());
  ASSERT_EQ(prompter.asked().size(), 1u);
  EXPECT_EQ(prompter.asked().front().text, said);
}

TEST_F(SavingTest, BackupNamesTakeTheExtensionOfTheFileNameOnly) {
  // Index 0 gives BAK and index n gives BKn. Only a dot behind the last separator starts an
  // extension: "/d.x/noext" has none, so its suffix is appended instead of cutting the folder name
  // at "d". The backslash counts as a separator as well.
  EXPECT_EQ(CEFADDoc::BackupPath("/d/a.vtd", 0), "/d/a.BAK");
  EXPECT_EQ(CEFADDoc::BackupPath("/d/a.b.vtd", 3), "/d/a.b.BK3");
  EXPECT_EQ(CEFADDoc::BackupPath("/d.x/noext", 0), "/d.x/noext.BAK");
  EXPECT_EQ(CEFADDoc::BackupPath("C:\\v.1\\doc", 9), "C:\\v.1\\doc.BK9");
}

// A save that cannot be written leaves the old file and its backups as they
// were, reports the failure and keeps the document modified.
TEST_F(SavingTest, AFailedSaveLeavesTheOldFileAndItsBackups) {
  document::theAppSettings.backupCount = 3;
  const std::string path = PathOf("doc.vtd");

  // A full disk: writes beyond a few bytes fail (the file-size limit stands
  // in for the disk).
  {
    WriteFile(dir / "doc.vtd", "old text\r\n");
    WriteFile(dir / "doc.BAK", "old backup");
    CEFADDoc doc;
    std::vector<std::string> lines;
    // Each line takes 60 characters and a line end of two, so 2000 lines make 124000 bytes, far
    // beyond the 4096 allowed below. The failure comes in the middle of writing, not when the file
    // is created.
    for (int i = 0; i < 2000; ++i) lines.push_back("\n" + std::string(60, 'x'));
    SetLines(doc, lines);
    doc.SetModifiedFlag(true);
    // By default the signal sent when a write passes the size limit ends the process. With the
    // signal ignored, the write returns an error instead, which is what a full disk would look
    // like to the save.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    rlimit tiny = saved;
    // Only the soft limit is lowered. The hard limit stays as it was, so the process may raise the
    // soft one again afterwards without special rights.
    tiny.rlim_cur = 4096;
    ::setrlimit(RLIMIT_FSIZE, &tiny);
    // The result is kept and checked only after the limit and the signal handler are back, since
    // the limit holds for the whole process and would also hit anything the test framework writes
    // to a file.
    const bool result = doc.OnSaveDocument(path);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(result);
    EXPECT_TRUE(doc.IsModified());
    EXPECT_EQ(doc.m_backupPending, 1) << "the next save still makes the backups";
    EXPECT_TRUE(ReportedSaveFailure(prompter, path));
    EXPECT_EQ(ReadFile(dir / "doc.vtd"), "old text\r\n");
    EXPECT_EQ(ReadFile(dir / "doc.BAK"), "old backup");
    EXPECT_FALSE(fs::exists(dir / "doc.BK1"));
    // The two entries are doc.vtd and doc.BAK. A temporary begun by the failed save would make it
    // three.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2) << "no temporary file left";
  }
  // A folder that went away.
  {
    // Without this the failure message of the first part would still be in the list.
    prompter.Clear();
    CEFADDoc doc;
    SetLines(doc, {"\nnew"});
    doc.SetModifiedFlag(true);
    const std::string gone = PathOf("gone/doc.vtd");
    EXPECT_FALSE(doc.OnSaveDocument(gone));
    EXPECT_TRUE(doc.IsModified());
    EXPECT_TRUE(ReportedSaveFailure(prompter, gone));
    // Through the dialog, the document keeps its name and stays modified.
    chooser.Answer(gone, 1);
    // The dialog was answered, but the name is taken over only if the writing succeeds. Otherwise
    // the document would claim a path where no file exists.
    EXPECT_FALSE(doc.DoSave({}, true));
    EXPECT_TRUE(doc.GetPathName().empty());
    EXPECT_TRUE(doc.IsModified());
  }
}

// The list of open documents is told of each file one of them wrote whole:
// its own save, a copy under another name; a save that failed is not told.
TEST_F(SavingTest, TheDocumentListIsToldOfEveryFileADocumentWrote) {
  document::DocumentList list([] { return std::make_unique<CEFADDoc>(); });
  std::vector<std::pair<const document::CDocumentBase*, std::string>> written;
  // The path is copied into a string, because the view is promised only for the duration of the
  // call.
  list.onFileWritten = [&written](document::CDocumentBase& doc, std::string_view path) {
    written.emplace_back(&doc, std::string(path));
  };
  auto* doc = dynamic_cast<CEFADDoc*>(list.OpenNewDocument());
  ASSERT_NE(doc, nullptr);
  SetLines(*doc, {"\ntext"});
  const std::string own = PathOf("doc.vtd"), copy = PathOf("copy.vtd");
  ASSERT_TRUE(doc->OnSaveDocument(own));
  // With false as the second argument this writes a copy under the given name.
  ASSERT_TRUE(doc->DoSave(copy, false));
  EXPECT_FALSE(doc->OnSaveDocument(PathOf("gone/doc.vtd")));
  // Comparing the whole list checks the order as well, and that the failed save in the missing
  // folder added nothing.
  EXPECT_EQ(written, (std::vector<std::pair<const document::CDocumentBase*, std::string>>{{doc, own}, {doc, copy}}));
}

// How a save meets the file system around the document: a link is kept and
// the file it names replaced, a new file takes the file-creation mask, an
// existing one keeps its mode, and the temporaries of killed saves go while
// those of a running save stay.
struct SurroundingCase {
  const char* name;
  std::function<void(const fs::path& dir)> before;  // makes the scene
  // Relative to the test's folder and may lead through subfolders, as "home/proj/doc.vtd" does.
  const char* saveAs;                               // name saved through
  // In force only while the document is being saved, not while the scene is made or checked.
  mode_t umask;
  // The value the save must return. When it is false, the failure message is expected too, and
  // when it is true that message must not appear.
  bool saved;
  std::function<void(const fs::path& dir)> check;  // looks at the result
};

// The file names in a folder.
std::vector<std::string> NamesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  // A folder is listed in no particular order, so the names are sorted to make them comparable.
  // The order is by bytes: names starting with a dot come first, and capitals come before small
  // letters. Links, folders and dot files are all included.
  std::sort(names.begin(), names.end());
  return names;
}

// fs::status follows links, so for a link this is the mode of the file it leads to. The type of
// the file is not part of the result.
fs::perms ModeOf(const fs::path& p) { return fs::status(p).permissions() & fs::perms::all; }

TEST_F(SavingTest, SavesKeepLinksFollowTheMaskAndTidyKilledSaves) {
  using P = fs::perms;
  // A temporary held by a save that is still running.
  int heldFd = -1;
  const std::vector<SurroundingCase> cases = {
      {"through a relative link to another folder",
       [](const fs::path& d) {
         fs::create_directories(d / "real");
         // Reached by two links: doc.vtd names alias/doc.vtd, and alias names the folder real.
         // Both links have to remain, with the new text and the backup in real and nothing added
         // beside the links.
         WriteFile(d / "real" / "doc.vtd", "old\r\n");
         fs::create_directory_symlink("real", d / "alias");
         fs::create_symlink("alias/doc.vtd", d / "doc.vtd");
       },
       "doc.vtd", 022, true,
       [](const fs::path& d) {
         EXPECT_TRUE(fs::is_symlink(d / "doc.vtd"));
         EXPECT_EQ(fs::read_symlink(d / "doc.vtd"), "alias/doc.vtd");
         EXPECT_EQ(ReadFile(d / "real" / "doc.vtd"), "new\r\n");
         EXPECT_EQ(ReadFile(d / "real" / "doc.BAK"), "old\r\n") << "the backup beside the file saved";
         EXPECT_EQ(NamesIn(d), (std::vector<std::string>{"alias", "doc.vtd", "real"}));
         EXPECT_EQ(NamesIn(d / "real"), (std::vector<std::string>{"doc.BAK", "doc.vtd"}));
       }},
      {"through a chain of absolute links",
       [](const fs::path& d) {
         fs::create_directories(d / "far");
         WriteFile(d / "far" / "doc.vtd", "old\r\n");
         // Mode 640 together with mask 077 tells the two rules apart: a file newly made under that
         // mask could have at most 600, so finding the group's read right afterwards shows that
         // the old mode was carried over.
         fs::permissions(d / "far" / "doc.vtd", P::owner_read | P::owner_write | P::group_read);
         fs::create_symlink(d / "far" / "doc.vtd", d / "middle.vtd");
         fs::create_symlink(d / "middle.vtd", d / "doc.vtd");
       },
       "doc.vtd", 077, true,
       [](const fs::path& d) {
         EXPECT_TRUE(fs::is_symlink(d / "doc.vtd"));
         EXPECT_TRUE(fs::is_symlink(d / "middle.vtd"));
         EXPECT_EQ(ReadFile(d / "far" / "doc.vtd"), "new\r\n");
         EXPECT_EQ(ModeOf(d / "far" / "doc.vtd"), P::owner_read | P::owner_write | P::group_read);
       }},
      {"through a relative link under a folder link, read from where the folder link leads",
       [](const fs::path& d) {
         fs::create_directories(d / "data" / "projects" / "proj");
         fs::create_directories(d / "data" / "projects" / "shared");
         fs::create_directories(d / "home" / "shared");
         WriteFile(d / "data" / "projects" / "shared" / "doc.vtd", "old\r\n");
         // A decoy at the place a purely textual reading would reach. Taking "../shared/doc.vtd"
         // from home/proj gives home/shared/doc.vtd, but home/proj is itself a link to
         // data/projects/proj, so the system arrives at data/projects/shared/doc.vtd. The decoy
         // must keep its text and get no backup beside it.
         WriteFile(d / "home" / "shared" / "doc.vtd", "another\r\n");
         fs::create_directory_symlink("../data/projects/proj", d / "home" / "proj");
         fs::create_symlink("../shared/doc.vtd", d / "data" / "projects" / "proj" / "doc.vtd");
       },
       "home/proj/doc.vtd", 022, true,
       [](const fs::path& d) {
         EXPECT_EQ(ReadFile(d / "home" / "proj" / "doc.vtd"), "new\r\n") << "reopened, the new text";
         EXPECT_EQ(ReadFile(d / "data" / "projects" / "shared" / "doc.BAK"), "old\r\n");
         EXPECT_EQ(NamesIn(d / "home" / "shared"), std::vector<std::string>{"doc.vtd"});
         EXPECT_EQ(ReadFile(d / "home" / "shared" / "doc.vtd"), "another\r\n");
       }},
      {"through a link to a file not made yet",
       [](const fs::path& d) { fs::create_symlink("later.vtd", d / "doc.vtd"); }, "doc.vtd", 022, true,
       [](const fs::path& d) {
         // The missing target is created and the link stays a link; it is not replaced by the new
         // file.
         EXPECT_TRUE(fs::is_symlink(d / "doc.vtd"));
         EXPECT_EQ(ReadFile(d / "later.vtd"), "new\r\n");
       }},
      {"through links that name each other",
       [](const fs::path& d) {
         // The two links lead to each other and never to a file, so there is nothing to save to.
         // The save has to give up with its message, leaving both links and no temporary.
         fs::create_symlink("b.vtd", d / "doc.vtd");
         fs::create_symlink("doc.vtd", d / "b.vtd");
       },
       "doc.vtd", 022, false,
       [](const fs::path& d) {
         EXPECT_TRUE(fs::is_symlink(d / "doc.vtd"));
         EXPECT_EQ(NamesIn(d), (std::vector<std::string>{"b.vtd", "doc.vtd"}));
       }},
      {"a new file under mask 077", [](const fs::path&) {}, "doc.vtd", 077, true,
       [](const fs::path& d) { EXPECT_EQ(ModeOf(d / "doc.vtd"), P::owner_read | P::owner_write); }},
      {"a new file under mask 002", [](const fs::path&) {}, "doc.vtd", 002, true,
       [](const fs::path& d) {
         // A new file starts from 666 and loses the bits of the mask: 666 without 002 is 664, and
         // without 077, as in the case before, 600.
         EXPECT_EQ(ModeOf(d / "doc.vtd"),
                   P::owner_read | P::owner_write | P::group_read | P::group_write | P::others_read);
       }},
      {"an existing file keeps its mode under mask 077",
       [](const fs::path& d) {
         WriteFile(d / "doc.vtd", "old\r\n");
         // Mode 644 under mask 077: were the file treated as new, it would end up as 600.
         fs::permissions(d / "doc.vtd", P::owner_read | P::owner_write | P::group_read | P::others_read);
       },
       "doc.vtd", 077, true,
       [](const fs::path& d) {
         EXPECT_EQ(ModeOf(d / "doc.vtd"), P::owner_read | P::owner_write | P::group_read | P::others_read);
       }},
      {"temporaries of killed saves go, a running save's and other documents' stay",
       [&heldFd](const fs::path& d) {
         // A temporary is named after its document, with a dot in front and ".saving-" and six
         // characters behind. The name ending in "toolong" has seven, so it does not count as one,
         // and the temporary of other.vtd belongs to another document.
         WriteFile(d / ".doc.vtd.saving-a1B2c3", std::string(5000, 'k'));
         WriteFile(d / ".doc.vtd.saving-ZZZZZZ", "killed");
         WriteFile(d / ".doc.vtd.saving-run123", "running");
         WriteFile(d / ".other.vtd.saving-q1w2e3", "another document");
         WriteFile(d / ".doc.vtd.saving-toolong", "not of a save");
         heldFd = ::open((d / ".doc.vtd.saving-run123").c_str(), O_RDONLY | O_CLOEXEC);
         ASSERT_GE(heldFd, 0);
         // The lock marks the save as still running. It belongs to this opening of the file, so
         // another opening finds it taken even within the same process, which is how one test can
         // play both sides.
         ASSERT_EQ(::flock(heldFd, LOCK_EX), 0);
       },
       "doc.vtd", 022, true,
       [](const fs::path& d) {
         EXPECT_EQ(NamesIn(d), (std::vector<std::string>{".doc.vtd.saving-run123", ".doc.vtd.saving-toolong",
                                                         ".other.vtd.saving-q1w2e3", "doc.vtd"}));
       }},
  };
  document::theAppSettings.backupCount = 1;
  document::theAppSettings.backupEverySave = 0;
  for (const SurroundingCase& c : cases) {
    SCOPED_TRACE(c.name);
    prompter.Clear();
    fs::remove_all(dir);
    fs::create_directories(dir);
    c.before(dir);
    CEFADDoc doc;
    SetLines(doc, {"\nnew"});
    doc.SetModifiedFlag(true);
    // Set after the scene has been made, so the scene's files get the usual modes, and restored
    // before the checks, because the mask belongs to the whole process.
    const mode_t oldMask = ::umask(c.umask);
    const bool saved = doc.OnSaveDocument(PathOf(c.saveAs));
    ::umask(oldMask);
    EXPECT_EQ(saved, c.saved);
    EXPECT_EQ(ReportedSaveFailure(prompter, PathOf(c.saveAs)), !c.saved);
    c.check(dir);
    // Closing the descriptor also gives up the lock, so that it does not last into the next case.
    if (heldFd >= 0) {
      ::close(heldFd);
      heldFd = -1;
    }
  }
}

// Opening a document takes away what killed saves of it left.
TEST_F(SavingTest, OpeningADocumentRemovesItsStaleSaveTemporaries) {
  WriteFile(dir / "doc.vtd", "text\r\n");
  WriteFile(dir / ".doc.vtd.saving-Qx81Lm", "killed");
  WriteFile(dir / ".other.vtd.saving-Qx81Lm", "another document");
  // What killed saves left of the backup: its temporary, and the second
  // name older saves made under a fixed name.
  WriteFile(dir / "doc.BAK", "backup");
  WriteFile(dir / ".doc.BAK.saving-Zp04Rt", "killed");
  WriteFile(dir / "doc.BAK.new", "left by an older save");
  CEFADDoc doc;
  ASSERT_TRUE(doc.OnOpenDocument(PathOf("doc.vtd")));
  // The six-character temporaries of the document and of its backup and the fixed name doc.BAK.new
  // are gone. The backup itself and the other document's temporary are untouched.
  EXPECT_EQ(NamesIn(dir), (std::vector<std::string>{".other.vtd.saving-Qx81Lm", "doc.BAK", "doc.vtd"}));
}

// Saves in a folder everybody may write in (sticky, as /tmp) where another
// user planted links: a link to the user's file, or to a name in her home,
// is refused with a message and nothing is written; the backup's second
// name is never written through a link planted under a name a save could
// be expected to use.
TEST_F(SavingTest, LinksAnotherUserPlantedInASharedFolderRedirectNoSave) {
  // Files have to be owned by two different users and the save has to run as one of them, which
  // needs root.
  if (!efadtest::OtherUser::Available()) GTEST_SKIP() << "only root can act as two users";
  const efadtest::SharedFolderScene scene;
  const fs::path& shared = scene.shared;
  const fs::path& home = scene.home;
  std::string thesis;
  for (int i = 0; i < 500; ++i) thesis += "line " + std::to_string(i) + "\r\n";
  WriteFile(home / "thesis.vtd", thesis);
  WriteFile(home / "precious.vtd", "precious\r\n");
  WriteFile(shared / "doc.vtd", "old\r\n");
  for (const fs::path& p : {home / "thesis.vtd", home / "precious.vtd", shared / "doc.vtd"}) efadtest::kVictim.Own(p);
  auto plant = [&](const fs::path& target, const char* name) { scene.Plant(target, name, efadtest::kIntruder); };
  plant(home / "thesis.vtd", "report.vtd");
  // The target does not exist yet. A save that followed this link would create a file in the other
  // user's home, so it must be refused just like the link to an existing file.
  plant(home / "made.vtd", "fresh.vtd");
  // The name doc.BAK.new is one a save could be expected to use for its backup; precious.vtd would
  // lose its text if anything were written through it.
  plant(home / "precious.vtd", "doc.BAK.new");
  document::theAppSettings.backupCount = 1;
  document::theAppSettings.backupEverySave = 1;

  // 0 saved, 1 refused with the message, 2 anything else.
  auto saveAsVictim = [&](const fs::path& path) {
    // The outcome is reduced to one number because the save runs under the other user's identity,
    // and only the number is needed back here. A refusal with some other message gives 2, so it
    // does not pass for the expected one.
    return efadtest::kVictim.Run([&] {
      prompter.Clear();
      CEFADDoc doc;
      SetLines(doc, {"\none", "\ntwo", "\nthree"});
      doc.SetModifiedFlag(true);
      const std::string name = path.string();
      if (doc.OnSaveDocument(name)) return 0;
      for (const auto& a : prompter.asked())
        if (a.text == name + G(" 是其他用户在公用文件夹中建立的链接,为安全起见,文件没有保存!")) return 1;
      return 2;
    });
  };
  EXPECT_EQ(saveAsVictim(shared / "report.vtd"), 1);
  EXPECT_EQ(saveAsVictim(shared / "fresh.vtd"), 1);
  EXPECT_EQ(ReadFile(home / "thesis.vtd"), thesis);
  EXPECT_FALSE(fs::exists(home / "made.vtd"));
  EXPECT_TRUE(fs::is_symlink(shared / "report.vtd"));

  // doc.vtd itself is an ordinary file of the saving user, so this save succeeds in spite of the
  // link planted beside it. That link is left where it is, as the last listing shows.
  EXPECT_EQ(saveAsVictim(shared / "doc.vtd"), 0);
  EXPECT_EQ(ReadFile(shared / "doc.vtd"), "one\r\ntwo\r\nthree\r\n");
  EXPECT_EQ(ReadFile(shared / "doc.BAK"), "old\r\n");
  EXPECT_EQ(ReadFile(home / "precious.vtd"), "precious\r\n");
  EXPECT_EQ(NamesIn(home), (std::vector<std::string>{"precious.vtd", "thesis.vtd"}));
  EXPECT_EQ(NamesIn(shared),
            (std::vector<std::string>{"doc.BAK", "doc.BAK.new", "doc.vtd", "fresh.vtd", "report.vtd"}));
}

// A group's document in a shared folder where only owners may replace their
// files (sticky): a member of the group saves it with the save command. The
// document keeps its owner, group and mode, its backup holds the old text
// (a copy of its own, not a second name the save would rewrite too), and
// nothing else stays. A document the member may not write is not saved,
// and the message says why.
TEST_F(SavingTest, AGroupMemberSavesAGroupDocumentInASharedFolder) {
  if (!efadtest::OtherUser::Available()) GTEST_SKIP() << "only root can act as two users";
  const efadtest::SharedFolderScene scene;
  const fs::path& shared = scene.shared;
  const fs::path work = scene.home / "work";
  fs::create_directory(work);
  // The member needs a temporary folder of their own to write in. It is watched too: it has to be
  // empty again after the saves.
  efadtest::kVictim.Own(work);
  using P = fs::perms;
  // Mode 664: the group's write right is what lets the member change the document at all.
  const P groupDocument = P::owner_read | P::owner_write | P::group_read | P::group_write | P::others_read;
  document::theAppSettings.backupCount = 2;
  document::theAppSettings.backupEverySave = 1;
  // 0 saved, 1 refused with the cause named, 2 anything else.
  auto saveAsMember = [&](const std::vector<std::string>& lines) {
    return efadtest::kVictim.Run([&] {
      platform::SetTempFolder(work);
      prompter.Clear();
      CEFADDoc doc;
      SetLines(doc, lines);
      doc.SetModifiedFlag(true);
      const std::string name = (shared / "plan.vtd").string();
      if (doc.OnSaveDocument(name)) return 0;
      for (const auto& a : prompter.asked())
        if (a.text.rfind(name + G(" 存盘出错,文件没有保存!\r\r原因: 没有权限 ("), 0) == 0) return 1;
      return 2;
    });
  };
  WriteFile(shared / "plan.vtd", "old\r\n");
  // The owner is the other user and the group is the member's, so the member has access through
  // the group bits alone.
  ASSERT_EQ(::chown((shared / "plan.vtd").c_str(), efadtest::kIntruder.id, efadtest::kVictim.id), 0);
  fs::permissions(shared / "plan.vtd", groupDocument);
  EXPECT_EQ(saveAsMember({"\none", "\ntwo"}), 0);
  // Two saves in a row show the rotation: after the first, BAK holds "old"; after the second,
  // "old" has moved to BK1 and BAK holds "one" and "two". Each save uses a new document, and both
  // make backups because the every-save switch is on.
  EXPECT_EQ(saveAsMember({"\nthree"}), 0);
  EXPECT_EQ(ReadFile(shared / "plan.vtd"), "three\r\n");
  EXPECT_EQ(ReadFile(shared / "plan.BAK"), "one\r\ntwo\r\n");
  EXPECT_EQ(ReadFile(shared / "plan.BK1"), "old\r\n");
  struct stat st {};
  ASSERT_EQ(::stat((shared / "plan.vtd").c_str(), &st), 0);
  // A file put in place under the member's identity would belong to the member, so the unchanged
  // owner shows that the existing file was kept and given new content.
  EXPECT_EQ(st.st_uid, efadtest::kIntruder.id);
  EXPECT_EQ(st.st_gid, efadtest::kVictim.id);
  EXPECT_EQ(ModeOf(shared / "plan.vtd"), groupDocument);
  EXPECT_EQ(NamesIn(shared), (std::vector<std::string>{"plan.BAK", "plan.BK1", "plan.vtd"}));
  EXPECT_TRUE(NamesIn(work).empty());

  // Without the group's write right (mode 640) the member may still read the document but not
  // change it.
  fs::permissions(shared / "plan.vtd", P::owner_read | P::owner_write | P::group_read);
  EXPECT_EQ(saveAsMember({"\nrefused"}), 1);
  EXPECT_EQ(ReadFile(shared / "plan.vtd"), "three\r\n");
}

TEST_F(SavingTest, ReadOnlyFileStaysReadOnlyAfterTheSaveCommand) {
  const fs::path host = dir / "ro.vtd";
  WriteFile(host, "old\r\n");
  // Mode 444 forbids writing even to the owner, yet the save command has to store the new text and
  // leave the mode as it found it.
  fs::permissions(host, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  CEFADDoc doc;
  // Gives the document a path without opening the file, so that the save command has somewhere to
  // save without asking.
  doc.SetPathName(PathOf("ro.vtd"), false);
  SetLines(doc, {"\nnew"});
  doc.SetModifiedFlag(true);
  doc.OnFileSave();
  EXPECT_TRUE(chooser.requests().empty()) << "saved to its own file without the dialog";
  EXPECT_EQ(ReadFile(host), "new\r\n");
  EXPECT_FALSE(doc.IsModified());
  EXPECT_EQ(fs::status(host).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
}

TEST_F(SavingTest, TheDialogsNameLosesADoubledExtensionOfTheFileNameOnly) {
  // The folder name contains a dot on purpose: a search for the extension that went beyond the
  // file name would find it there.
  fs::create_directories(dir / "v.1");
  struct Case {
    std::string answered;
    std::string saved;
  };
  // The last extension is dropped only if the rest still has one: "a.txt.vtd" becomes "a.txt",
  // while "b.vtd" keeps its only extension. In "d..vtd" the rest is "d.", whose bare dot goes as
  // well, leaving "d".
  const std::vector<Case> cases = {
      {"v.1/a.txt.vtd", "v.1/a.txt"},
      {"v.1/b.vtd", "v.1/b.vtd"},
      {"v.1/c", "v.1/c"},
      {"v.1/d..vtd", "v.1/d"},
      {G("v.1/报告.doc.vtd"), G("v.1/报告.doc")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answered);
    CEFADDoc doc;
    SetLines(doc, {"\nx"});
    chooser.Answer(PathOf(c.answered), 1);
    ASSERT_TRUE(doc.DoSave({}, true));
    EXPECT_EQ(doc.GetPathName(), PathOf(c.saved));
    // The document keeps its name in GBK but the file on disk is named in UTF-8, which matters for
    // the case with hanzi.
    EXPECT_TRUE(fs::exists(platform::GbkToUtf8(PathOf(c.saved))));
  }
}

TEST_F(SavingTest, StorageModesAndPasswords) {
  // The dialog starts from the document's coding and password.
  {
    CEFADDoc doc;
    doc.m_fileCoding = 8;
    doc.m_password = {'@'};
    // The setting differs from the document's coding on purpose. The dialog must start with mode
    // 3, which belongs to coding 8, and show the "@" as an empty password.
    document::theAppSettings.storageMode = 1;
    // No answer means that the dialog was cancelled: the save returns false and the stored setting
    // stays at 1.
    chooser.Answer(std::nullopt);
    EXPECT_FALSE(doc.DoSave({}, true));
    ASSERT_EQ(chooser.requests().size(), 1u);
    EXPECT_EQ(chooser.requests()[0].storageMode, 3);
    EXPECT_EQ(chooser.requests()[0].password, "");
    EXPECT_EQ(document::theAppSettings.storageMode, 1);
  }
  // Mode 2 cuts a long password to 11 bytes with a message and saves once
  // in the DOS-compatible coding; the setting keeps its mode.
  {
    CEFADDoc doc;
    SetLines(doc, {"\nx"});
    platform::SaveFileAnswer answer;
    answer.path = PathOf("dos.vtd");
    answer.typeIndex = 1;
    answer.storageMode = 2;
    answer.password = "ABCDEFGHIJKLMNOP";
    chooser.Answer(answer);
    ASSERT_TRUE(doc.DoSave({}, true));
    EXPECT_EQ(doc.m_fileCoding, 6u);
    // The sixteen letters are cut after the eleventh, K. The message does not stop the save, so
    // what the document holds is the password that was really used.
    EXPECT_STREQ(doc.m_password.data(), "ABCDEFGHIJK");
    ASSERT_FALSE(prompter.asked().empty());
    EXPECT_EQ(prompter.asked()[0].text, G("使用此种加密方法,其密码不能超过11字节\r\r超出部分将被截掉了!"));
    EXPECT_EQ(document::theAppSettings.storageMode, 1);
  }
  // Mode 3 warns about the password with its purpose, and after the save the
  // unencrypted backup is offered for deletion.
  {
    prompter.Clear();
    document::theAppSettings.backupCount = 1;
    WriteFile(dir / "lz.vtd", "plain old\r\n");
    CEFADDoc doc;
    SetLines(doc, {"\nsecret"});
    platform::SaveFileAnswer answer;
    answer.path = PathOf("lz.vtd");
    answer.storageMode = 3;
    answer.password = "PW";
    answer.passwordPurpose = G("工资表");
    chooser.Answer(answer);
    // The order of the two answers follows the order of the questions: the warning comes before
    // anything is written, the offer to delete the backup after the save.
    prompter.Answer(platform::IDOK);   // the password warning
    prompter.Answer(platform::IDYES);  // delete the backup
    ASSERT_TRUE(doc.DoSave({}, true));
    EXPECT_EQ(doc.m_fileCoding, 8u);
    EXPECT_STREQ(doc.m_password.data(), "PW");
    ASSERT_EQ(prompter.asked().size(), 2u);
    EXPECT_NE(prompter.asked()[0].text.find(G("工资表")), std::string::npos);
    EXPECT_NE(prompter.asked()[1].text.find(PathOf("lz.BAK")), std::string::npos);
    EXPECT_FALSE(fs::exists(dir / "lz.BAK"));
    // The mark has served its purpose once the backup question was asked, so a later save does not
    // find it still set.
    EXPECT_EQ(doc.m_passwordJustSet, 0);

    // Saving it again without a password asks first; No keeps everything.
    prompter.Clear();
    platform::SaveFileAnswer plain;
    plain.path = PathOf("lz.vtd");
    plain.storageMode = 0;
    chooser.Answer(plain);
    prompter.Answer(platform::IDNO);
    // Read before the refused save, because the coded bytes are not known in advance and can only
    // be compared with themselves.
    const std::string before = ReadFile(dir / "lz.vtd");
    EXPECT_FALSE(doc.DoSave({}, true));
    ASSERT_EQ(prompter.asked().size(), 1u);
    EXPECT_EQ(prompter.asked()[0].text, G("本文件原来是加密的,您确定不再加密了吗?"));
    EXPECT_EQ(ReadFile(dir / "lz.vtd"), before);
    EXPECT_EQ(doc.m_fileCoding, 8u);
  }
}

TEST_F(SavingTest, PlainTextLosesCodesOnlyWhenTheUserAgrees) {
  CEFADDoc doc;
  // The soft return at the start of the first line is enough for the question, since plain text
  // cannot tell it from a hard one.
  SetLines(doc, {"\rsoft", "\nreturn"});
  chooser.Answer(PathOf("a.txt"), 3);
  prompter.Answer(platform::IDNO);
  EXPECT_FALSE(doc.DoSave({}, true));
  EXPECT_EQ(prompter.asked().back().text, G("存为纯文本格式将丢失打印控制等信息，您想继续保存吗?"));
  EXPECT_FALSE(fs::exists(dir / "a.txt"));
  // Refusing leaves the format as it was. The same choice takes effect below, where type 3 of the
  // dialog becomes format 1.
  EXPECT_EQ(doc.m_saveFormat, 0u);

  chooser.Answer(PathOf("a.txt"), 3);
  prompter.Answer(platform::IDYES);
  EXPECT_TRUE(doc.DoSave({}, true));
  EXPECT_EQ(doc.m_saveFormat, 1u);
  EXPECT_EQ(doc.m_fileCoding, 0u);
  EXPECT_TRUE(fs::exists(dir / "a.txt"));

  // A two-byte print-control code asks as well.
  prompter.Clear();
  CEFADDoc coded;
  const std::uint16_t size = textcore::MakeControlCode(0x92, 0x88);
  SetLines(coded, {std::string("\nbig") + static_cast<char>(size & 0xFF) + static_cast<char>(size >> 8)});
  chooser.Answer(PathOf("c.txt"), 4);
  prompter.Answer(platform::IDNO);
  EXPECT_FALSE(coded.DoSave({}, true));
  ASSERT_EQ(prompter.asked().size(), 1u);

  // Text without codes is saved as plain text without a question.
  prompter.Clear();
  CEFADDoc plain;
  SetLines(plain, {"\njust text"});
  chooser.Answer(PathOf("b.txt"), 5);
  EXPECT_TRUE(plain.DoSave({}, true));
  EXPECT_TRUE(prompter.asked().empty());
  // Type 5 of the dialog is stored as format 4. The two numberings are not the same, so an index
  // from the dialog cannot be used as a format directly.
  EXPECT_EQ(plain.m_saveFormat, 4u);
}

TEST_F(SavingTest, ReadOnlyDocumentsAreNotSaved) {
  CEFADDoc doc;
  doc.m_readOnly = 1;
  EXPECT_FALSE(doc.DoSave(PathOf("x.vtd"), true));
  EXPECT_EQ(prompter.asked().at(0).text, G("本文档为只读文档,不能存盘."));
  EXPECT_EQ(prompter.asked()[0].style & platform::MB_ICONMASK, platform::MB_ICONSTOP);
  // The refusal comes first: even with a path given, neither the dialog nor the file system is
  // reached.
  EXPECT_TRUE(chooser.requests().empty());
  EXPECT_FALSE(fs::exists(dir / "x.vtd"));

  // Closing it asks nothing: its changes cannot be saved anyway.
  doc.SetModifiedFlag(true);
  prompter.Clear();
  EXPECT_TRUE(doc.SaveModified());
  EXPECT_TRUE(prompter.asked().empty());
}

TEST_F(SavingTest, SaveModifiedAsksAboutModifiedDocuments) {
  CEFADDoc doc;
  SetLines(doc, {"\nx"});
  // The result says whether the caller may go on, for example with closing. An unmodified document
  // gives true without a question.
  EXPECT_TRUE(doc.SaveModified());
  EXPECT_TRUE(prompter.asked().empty());

  doc.SetPathName(PathOf("m.vtd"), false);
  doc.SetModifiedFlag(true);
  prompter.Answer(platform::IDCANCEL);
  // Cancel is the one answer here that gives false. No gives true without writing anything, and
  // Yes gives true after saving to the document's own path.
  EXPECT_FALSE(doc.SaveModified());
  prompter.Answer(platform::IDNO);
  EXPECT_TRUE(doc.SaveModified());
  EXPECT_FALSE(fs::exists(dir / "m.vtd"));
  prompter.Answer(platform::IDYES);
  EXPECT_TRUE(doc.SaveModified());
  EXPECT_TRUE(fs::exists(dir / "m.vtd"));
  EXPECT_FALSE(doc.IsModified());

  // An unnamed document is asked about by the name every untitled document
  // has, the name its window title shows.
  CEFADDoc unnamed;
  unnamed.SetTitle("Doc7");
  unnamed.SetModifiedFlag(true);
  prompter.Clear();
  prompter.Answer(platform::IDNO);
  EXPECT_TRUE(unnamed.SaveModified());
  EXPECT_NE(prompter.asked().at(0).text.find(G("是否保存对 一未命名文件 的修改?")), std::string::npos);
  // The question uses the common name for untitled documents, but asking must not change the title
  // that was set.
  EXPECT_EQ(unnamed.GetTitle(), "Doc7");
}

TEST_F(SavingTest, SuggestedNamesComeFromTheFirstLineWithLettersOrHanzi) {
  struct Case {
    std::vector<std::string> lines;
    int result;
    std::string name;
  };
  // A line gives a name if letters, digits or hanzi remain after spaces and punctuation are
  // dropped, so "  Road-Plan 7!" becomes "RoadPlan7" and a line of punctuation alone is passed
  // over. The length stops at 31 bytes, but a hanzi begun below that limit is taken whole: fifteen
  // of them make 30 bytes and the sixteenth brings the name to 32.
  const std::vector<Case> cases = {
      {{"\n" + G("，。！"), "\n" + G("公路设计2号")}, 1, G("公路设计2号")},
      {{"\n  Road-Plan 7!"}, 1, "RoadPlan7"},
      {{"\n^@%<" + G("页眉"), "\nAB"}, 1, "AB"},  // a header code ends its line
      {{"\n^#FC(3)Title"}, 1, "Title"},           // other caret codes are skipped whole
      {{"\nx"}, 0, ""},                           // one byte is too little
      {{"\n" + std::string(40, 'a')}, 1, std::string(31, 'a')},
      {{"\n" + G("测试测试测试测试测试测试测试测试测试")}, 1, G("测试测试测试测试测试测试测试测试")},
      {{"\n"}, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines.back());
    CEFADDoc doc;
    SetLines(doc, c.lines);
    std::string name = "unchanged";
    EXPECT_EQ(doc.SuggestFileName(name), c.result);
    // With result 0 there is no suggestion, and the content of the name is not examined.
    if (c.result) {
      EXPECT_EQ(name, c.name);
    }
  }
}

}  // namespace
