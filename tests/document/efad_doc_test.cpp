/*
 * Runs CEFADDoc through its life: construction, new and opened documents, path names, deferred
 * closing, an archive round trip and searches over its lines. A test either builds a bare document
 * on the stack or goes through the fixture's DocumentList, which owns its documents, so raw
 * pointers to them end with the list or a close. Wishes for the next document travel through
 * TheAppState: a test sets a field, opens a document and often checks that the field was used up.
 * Work put off for later shows in the main window queue, and the tests carry it out by calling
 * CloseRequestedDocuments.
 */
#include "document/efad_doc.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "doc_test_support.h"
#include "support/test_support.h"
#include "tests/support/qt_app.h"
#include "platform/cp936.h"
#include "textcore/line_store.h"
#include "textcore/output_target.h"

namespace {

using document::CEFADDoc;
using document::DocumentList;
using document::MainWindowMessage;
using platform::G;

// The list is a member of the derived fixture, so it is destroyed before the base destructor
// resets the application state and before the recording shell and scripted prompter are taken
// down.
class EfadDocTest : public doctest::DocFixture {
 protected:
  DocumentList list{[] { return std::make_unique<CEFADDoc>(); }};

  // Binary mode keeps "\r\n" exactly as passed. The stream is a temporary that closes at the end
  // of its statement, so the bytes are on disk before the path is returned. A file of the same
  // name from an earlier run is overwritten.
  std::filesystem::path TempFile(const std::string& name, const std::string& bytes) {
    auto dir = std::filesystem::path(EFAD_TEST_BINARY_DIR) / "efad_doc_test";
    std::filesystem::create_directories(dir);
    auto path = dir / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  // The cast relies on the list's factory making nothing but CEFADDoc; a null result stays null
  // through it, so callers can still test for failure.
  CEFADDoc* NewDoc() { return static_cast<CEFADDoc*>(list.OpenNewDocument()); }
};

// These values are the baseline of other tests: m_busy starts at 1 and drops to 0 once a document
// is created or loaded, and entry 10 of the size table (88) is the default character size.
TEST_F(EfadDocTest, ConstructionGivesEveryMemberItsStartValue) {
  CEFADDoc doc;
  EXPECT_EQ(doc.m_fileCoding, 0u);
  EXPECT_EQ(doc.m_fileKey, (std::array<std::uint8_t, 16>{}));
  EXPECT_EQ(doc.m_password[0], '\0');
  EXPECT_EQ(doc.m_formatMagic, 0xEFADD0C4u);
  EXPECT_EQ(doc.m_saveFormat, 0u);
  EXPECT_TRUE(doc.m_lines.IsEmpty());
  EXPECT_NE(doc.m_attrBlob, 0u);
  EXPECT_EQ(doc.m_lineWidths.GetGrowBy(), 100);
  EXPECT_EQ(doc.m_lineFlags.GetGrowBy(), 100);
  ASSERT_EQ(doc.m_pages.size(), 1u);
  EXPECT_EQ(doc.m_pages[0]->m_firstLine, 0);
  EXPECT_TRUE(doc.m_objects.empty());
  EXPECT_EQ(doc.m_fontSizeTable[10], 88);
  EXPECT_EQ(doc.m_fontSizeTable[0], 352);
  EXPECT_EQ(doc.m_dosTable[0], 304);
  EXPECT_EQ(doc.m_dosTable[15], 122);
  EXPECT_EQ(doc.m_templateInfo, document::TemplateInfo{});
  EXPECT_EQ(doc.m_viewState, document::ViewState{});
  EXPECT_EQ(doc.m_oleExtentX, 6000);
  EXPECT_EQ(doc.m_oleExtentY, 3000);
  EXPECT_EQ(doc.m_zoomX, 0);
  EXPECT_EQ(doc.m_zoomY, 0);
  EXPECT_EQ(doc.m_journal.GetSize(), 0x80000u);
  EXPECT_EQ(doc.m_objectStore.GetSize(), 0x80000u);
  EXPECT_EQ(doc.m_busy, 1);
  EXPECT_EQ(doc.m_readOnly, 0);
  EXPECT_EQ(doc.m_backupPending, 1);
  EXPECT_EQ(doc.m_scrollScale, 20);
  EXPECT_EQ(doc.m_addToRecentList, 1);
  EXPECT_EQ(doc.m_updateLinksPending, 1);
  EXPECT_EQ(doc.m_edited, 0);
  EXPECT_EQ(doc.m_recording, 0);
  EXPECT_EQ(doc.m_rightMargin, 70);
  EXPECT_EQ(doc.m_leftMargin, 1);
  EXPECT_EQ(doc.m_typesetStyle, 1);
  EXPECT_EQ(doc.m_autoCalcDecimals, 2);
  EXPECT_EQ(doc.m_editOption1, 1);
  EXPECT_EQ(doc.m_editOption3, 1);
  EXPECT_EQ(doc.m_longestLine, 10);
  for (int i = 0; i < 30; ++i) EXPECT_EQ(doc.m_tabStops[i], 10 * i);
  EXPECT_EQ(doc.m_blockShown, 1);
  EXPECT_EQ(doc.m_blockType, 0);
  EXPECT_FALSE(doc.CanUndo());
  EXPECT_FALSE(doc.CanRedo());
}

// The flag has to be set before the document is built, because nothing but the constructor runs
// between it and the checks.
TEST_F(EfadDocTest, HelpDocumentIsReadOnly) {
  document::TheAppState().openingHelpDocument = true;
  CEFADDoc doc;
  EXPECT_EQ(doc.m_readOnly, 1);
  EXPECT_EQ(doc.m_isHelpDocument, 1);
}

// The default size is reached by two routes, straight into attributes and into a carried state.
// The state is loaded into fresh attributes so that both results can be compared as width and
// height.
TEST_F(EfadDocTest, DefaultCharSizeIsEntryTen) {
  CEFADDoc doc;
  textcore::CharAttributes attrs;
  doc.SetDefaultCharSize(attrs);
  EXPECT_EQ(attrs.m_width, 88);
  EXPECT_EQ(attrs.m_height, 88);
  textcore::CarriedAttrState state{};
  doc.SetDefaultCharSizeInState(state);
  textcore::CharAttributes loaded;
  loaded.LoadCarried(state);
  EXPECT_EQ(loaded.m_height, 88);
  EXPECT_EQ(loaded.m_width, 88);
}

// One row for each mode: preset expects a filled-in view state, b5 expects paper of 1821 by 2570.
// Both are false for the modes that should leave the defaults alone.
struct NewModeCase {
  int mode;
  std::string firstLine;
  int typeset;  // typeset mode afterwards (starting from 2 to see -1 clear it)
  bool preset;
  bool b5;
};

TEST_F(EfadDocTest, NewDocumentModes) {
  const std::string codes = "\n\x88\x32\x8A\x3B";
  const std::vector<NewModeCase> cases = {
      {0, "\n", 2, false, false},  {-1, "\n", 0, false, false}, {-2, "\n", 1, false, false},
      {-3, codes, 1, true, false}, {-4, codes, 1, true, true},
  };
  for (const NewModeCase& c : cases) {
    SCOPED_TRACE(c.mode);
    // Set again in each round, since OnNewDocument puts the mode back to 0, as checked below.
    document::TheAppState().newDocumentMode = c.mode;
    // The typeset mode is preset, so that modes that leave it can be told apart.
    auto doc = std::make_unique<CEFADDoc>();
    doc->m_typesetMode = 2;
    // Adopting a document made by hand leaves room to preset the typeset mode before OnNewDocument
    // runs; OpenNewDocument would do both at once. Mode 0 then keeps the 2, -1 turns it into 0,
    // and -2 to -4 turn it into 1.
    CEFADDoc* d = static_cast<CEFADDoc*>(list.Adopt(std::move(doc)));
    ASSERT_TRUE(d->OnNewDocument());
    ASSERT_EQ(d->m_lines.GetSize(), 1);
    EXPECT_EQ(d->m_lines[0], c.firstLine);
    // The starting content must not count as an edit, so the line array may hold no modified
    // range.
    EXPECT_FALSE(d->m_lines.HasModifiedRange());
    EXPECT_EQ(d->m_typesetMode, c.typeset);
    EXPECT_EQ(d->m_busy, 0);
    EXPECT_EQ(document::TheAppState().newDocumentMode, 0);
    const document::ViewState& v = d->m_viewState;
    if (c.preset) {
      EXPECT_EQ(v.m_applied, 1);
      EXPECT_EQ(v.m_windowLayout, 1);
      EXPECT_EQ(v.m_pageFitMode, 1);
      EXPECT_EQ(v.m_pageCaretLine, 0);
      EXPECT_EQ(v.m_pageCaretColumn, 0);  // the first cell, behind the two codes
      EXPECT_EQ(v.m_textCaretOffset, -1);
    } else {
      EXPECT_EQ(v, document::ViewState{});
    }
    if (c.b5) {
      EXPECT_EQ(d->m_pageFormat.m_paperWidth, 1821);
      EXPECT_EQ(d->m_pageFormat.m_paperHeight, 2570);
    } else {
      EXPECT_EQ(d->m_pageFormat.m_paperWidth, document::PageFormat().m_paperWidth);
    }
    list.Close(d);
  }
}

TEST_F(EfadDocTest, NewDocumentFromSampleFileTakesItsLines) {
  auto path = TempFile("sample.txt", "first\r\nsecond\r\n");
  document::TheAppState().samplePath = path.string();
  CEFADDoc* doc = NewDoc();
  ASSERT_NE(doc, nullptr);
  // At least two, because the test leaves open whether the last "\r\n" is followed by an empty
  // line of its own.
  ASSERT_GE(doc->m_lines.GetSize(), 2);
  EXPECT_EQ(doc->m_lines.Text(0), "first");
  EXPECT_EQ(doc->m_lines.Text(1), "second");
  // The text comes from the sample but the path does not, so the new document is not tied to the
  // sample file.
  EXPECT_TRUE(doc->GetPathName().empty());
  EXPECT_TRUE(document::TheAppState().samplePath.empty());

  // An empty sample leaves the default content.
  document::TheAppState().samplePath = TempFile("empty.txt", "").string();
  CEFADDoc* empty = NewDoc();
  ASSERT_EQ(empty->m_lines.GetSize(), 1);
  EXPECT_EQ(empty->m_lines[0], "\n");
  // So does a missing one.
  document::TheAppState().samplePath = (path.parent_path() / "missing.txt").string();
  CEFADDoc* missing = NewDoc();
  ASSERT_EQ(missing->m_lines.GetSize(), 1);
}

TEST_F(EfadDocTest, ManyLinesCoarsenTheScrollScale) {
  std::string text;
  // 40000 lines of 6 bytes each. The scale starts at 20 in the constructor, so the 60 expected
  // below can only come from loading.
  for (int i = 0; i < 40000; ++i) text += "line\r\n";
  auto path = TempFile("long.txt", text);
  auto* doc = static_cast<CEFADDoc*>(list.OpenDocumentFile(path.string()));
  ASSERT_NE(doc, nullptr);
  EXPECT_GE(doc->m_lines.GetSize(), 40000);
  EXPECT_EQ(doc->m_scrollScale, 60);
  EXPECT_EQ(doc->m_busy, 0);
  EXPECT_FALSE(doc->IsModified());
  // The title is the full path.
  EXPECT_EQ(doc->GetTitle(), path.string());
  // Opening it again gives the same document.
  EXPECT_EQ(list.OpenDocumentFile(path.string()), doc);
}

// In a process that holds long texts in files (a print job), a text long
// enough to be held in a file of the temporary folder is read into one, and neither the reading nor laying it out keeps it all in
// memory: afterwards at most the lines laid out since the layout last let
// go are. Every line is the text's, and the text saved after an edit is
// the file read with that line changed.
TEST_F(EfadDocTest, ALongTextIsHeldInAFileAndLaidOutWithoutKeepingItAll) {
  efadtest::EnsureQtApp();
  constexpr int kLines = 400000;
  const auto lineText = [](int i) {
    const std::string number = std::to_string(i);
    return number + std::string(96 - number.size(), static_cast<char>('a' + i % 26));
  };
  std::string text;
  text.reserve(static_cast<std::size_t>(kLines) * 98);
  for (int i = 0; i < kLines; ++i) text += lineText(i) + "\r\n";
  // The text is 400000 * 98 = 39,200,000 bytes. If the threshold rose above that, the test would
  // no longer reach the storage it is about, so it stops here.
  ASSERT_GE(text.size(), textcore::LineStore::kInFileFrom);
  const auto path = TempFile("long-in-file.txt", text);
  const auto folder = std::filesystem::path(EFAD_TEST_BINARY_DIR) / "efad_doc_test" / "work";
  std::filesystem::create_directories(folder);
  CEFADDoc* doc = nullptr;
  // Taken before opening, so the later limits measure only the growth this document causes.
  const std::size_t before = efadtest::FilePagesInMemory();
  {
    // Both settings hold for the opening alone. The document has to go on reading its lines from
    // the file after they have ended.
    const efadtest::ScopedTempFolder temp(folder);
    const efadtest::ScopedLongTextsInFiles inFiles;
    doc = static_cast<CEFADDoc*>(list.OpenDocumentFile(path.string()));
  }
  ASSERT_NE(doc, nullptr);
  EXPECT_TRUE(doc->m_lines.HoldsTextInFile());
  // The text is still held in a file at this point, yet the folder shows no entry for it.
  EXPECT_TRUE(std::filesystem::is_empty(folder));
  ASSERT_GE(doc->m_lines.GetSize(), kLines);
  // The allowance is 8 MiB, 8,388,608 bytes. Keeping the whole text of 39,200,000 bytes in memory
  // would go far past it.
  EXPECT_LT(efadtest::FilePagesInMemory(), before + (8u << 20));
  doc->LayOutAll();
  // More than 4000 pages shows that the layout really went through the whole text and did not stop
  // early.
  EXPECT_GT(doc->GetPageCount(), kLines / 100);
  // The layout may still hold the lines since it last let go; 100 bytes a line rounds up the 98 a
  // line takes in the file.
  const std::size_t lastStretch = textcore::LineStore::kLinesBetweenLettingGo * 100;
  EXPECT_LT(efadtest::FilePagesInMemory(), before + lastStretch + (8u << 20));
  for (const int i : {0, 1, kLines / 3, kLines - 1}) EXPECT_EQ(doc->m_lines.Text(i), lineText(i));

  // A stored line carries its line-end byte in front, so "\nchanged" is the text "changed" with a
  // hard return and is saved as "changed\r\n".
  doc->m_lines.SetAt(5, "\nchanged");
  const auto saved = path.parent_path() / "long-in-file-saved.txt";
  ASSERT_TRUE(doc->OnSaveDocument(saved.string()));
  text.replace(5 * 98, 98, "changed\r\n");
  // The text, then only the end marks of the form a long text is saved in.
  const std::string written = efadtest::ReadFile(saved);
  ASSERT_GE(written.size(), text.size());
  // Compared inside EXPECT_TRUE because a failing EXPECT_EQ would print both texts of many
  // megabytes.
  EXPECT_TRUE(written.compare(0, text.size(), text) == 0);
  EXPECT_EQ(written.find_first_not_of('\x1A', text.size()), std::string::npos);
  std::filesystem::remove(path);
  std::filesystem::remove(saved);
}

TEST_F(EfadDocTest, OpeningAnEmptyFileGivesOneHardReturnLine) {
  auto* doc = static_cast<CEFADDoc*>(list.OpenDocumentFile(TempFile("nothing.txt", "").string()));
  ASSERT_NE(doc, nullptr);
  ASSERT_EQ(doc->m_lines.GetSize(), 1);
  EXPECT_EQ(doc->m_lines[0], "\n");
}

TEST_F(EfadDocTest, OpeningAMissingFileFailsWithAMessage) {
  // TempFile is called here for its side effect: it makes the folder, so that the file is the one
  // thing missing from the path.
  EXPECT_EQ(list.OpenDocumentFile(TempFile("x.txt", "").parent_path().string() + "/no-such-file.txt"), nullptr);
  // A document whose reading failed must not stay behind in the list.
  EXPECT_EQ(list.GetCount(), 0);
  ASSERT_EQ(prompter.asked().size(), 1u);
}

// The prepared coding is handed to the next document opened and then dropped; left in place, it
// would also reach the document opened after that.
TEST_F(EfadDocTest, PreparedCodingIsTakenOverAndCleared) {
  document::PreparedCoding coding;
  coding.m_fileCoding = 8;
  coding.m_fileKey[3] = 0x55;
  coding.m_password[0] = '@';
  document::TheAppState().preparedCoding = coding;
  auto* doc = static_cast<CEFADDoc*>(list.OpenDocumentFile(TempFile("coded.txt", "x\r\n").string()));
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->m_fileCoding, 8u);
  EXPECT_EQ(doc->m_fileKey[3], 0x55);
  EXPECT_EQ(doc->m_password[0], '@');
  EXPECT_FALSE(document::TheAppState().preparedCoding.has_value());
}

TEST_F(EfadDocTest, FirstEmptyDocumentClosesOnlyWhenUnedited) {
  for (bool edited : {false, true}) {
    SCOPED_TRACE(edited);
    document::TheMainWindowQueue().Clear();
    // The marker is up only while the first document is made. That document remembers it in
    // m_firstEmptyDocument, and the second one must not get it.
    document::TheAppState().startupMarker = 1;
    CEFADDoc* first = NewDoc();
    document::TheAppState().startupMarker = 0;
    ASSERT_EQ(first->m_firstEmptyDocument, 1);
    if (edited) {
      // The edit goes through an undo record, which makes it a recorded change and keeps the
      // document from being replaced by the second one.
      first->BeginUndoRecord(0, 0);
      first->InsertText(0, 0, "a");
      first->EndUndoRecord(0, 1);
    }
    EXPECT_TRUE(document::TheMainWindowQueue().Pending().empty());
    CEFADDoc* second = NewDoc();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->m_closeRequested, edited ? 0 : 1);
    const bool posted = !document::TheMainWindowQueue().Pending().empty();
    EXPECT_EQ(posted, !edited);
    if (posted) {
      EXPECT_EQ(document::TheMainWindowQueue().Pending().front(),
                (MainWindowMessage{MainWindowMessage::kTimer, document::kTimerCloseFlaggedDocuments}));
    }
    CEFADDoc::CloseRequestedDocuments(list);
    // An unedited first document is already gone here, so its pointer is used only as a key for
    // the list and not followed.
    EXPECT_EQ(list.Contains(first), edited);
    list.CloseAll();
  }
}

// The same steps as for an unedited first document, but the second one is opened as a helper, so
// the first must stay.
TEST_F(EfadDocTest, HelperDocumentsDoNotCloseTheFirstEmptyDocument) {
  document::TheAppState().startupMarker = 1;
  CEFADDoc* first = NewDoc();
  document::TheAppState().startupMarker = 0;
  document::TheAppState().openingHelperDocument = true;
  NewDoc();
  EXPECT_EQ(first->m_closeRequested, 0);
}

TEST_F(EfadDocTest, CloseCommandIsDeferredToTheMainFrameTimer) {
  CEFADDoc* doc = NewDoc();
  doc->OnFileClose();
  // The document outlives its own close command; the list drops it only when
  // CloseRequestedDocuments runs.
  EXPECT_TRUE(list.Contains(doc));
  EXPECT_EQ(document::TheMainWindowQueue().TakeAll(),
            (std::vector<MainWindowMessage>{{MainWindowMessage::kTimer, document::kTimerCloseFlaggedDocuments}}));
  CEFADDoc::CloseRequestedDocuments(list);
  EXPECT_EQ(list.GetCount(), 0);
}

TEST_F(EfadDocTest, ClosingADocumentClosesItsTextBoxEditors) {
  CEFADDoc* owner = NewDoc();
  CEFADDoc* editor = NewDoc();
  CEFADDoc* other = NewDoc();
  // Closing the owner must take along each document that points to it here, or the editor would
  // keep a pointer to a deleted document. A document without an owner stays open.
  editor->m_textBoxOwner = owner;
  list.Close(owner);
  EXPECT_FALSE(list.Contains(editor));
  EXPECT_TRUE(list.Contains(other));
}

TEST_F(EfadDocTest, SetPathNameHonoursSkipAndConverterPath) {
  std::vector<std::string> recent;
  list.onAddToRecentList = [&](const std::string& p) { recent.push_back(p); };
  CEFADDoc* doc = NewDoc();
  doc->SetPathName("/data/a.vtd");
  EXPECT_EQ(doc->GetPathName(), "/data/a.vtd");
  EXPECT_EQ(doc->GetTitle(), "/data/a.vtd");
  // The flag covers a single call: the path keeps its old value and the flag falls back to 0.
  doc->m_skipNextSetPathName = 1;
  doc->SetPathName("/data/b.vtd");
  EXPECT_EQ(doc->GetPathName(), "/data/a.vtd");
  EXPECT_EQ(doc->m_skipNextSetPathName, 0);
  // While this is set it wins over the argument, so a converted document keeps the name of the
  // file the user chose and not that of the temporary result.
  document::TheAppState().converterOpenPath = "/data/c.doc";
  doc->SetPathName("/tmp/converted.rtf");
  EXPECT_EQ(doc->GetPathName(), "/data/c.doc");
  document::TheAppState().converterOpenPath.clear();
  doc->m_addToRecentList = 0;
  doc->SetPathName("/data/d.vtd");
  // The skipped "/data/b.vtd" is missing, and so is "/data/d.vtd", which became the path while
  // m_addToRecentList was 0.
  EXPECT_EQ(recent, (std::vector<std::string>{"/data/a.vtd", "/data/c.doc"}));
  // The lookup ignores case: the path was set in lower case.
  EXPECT_EQ(list.FindDocument("/DATA/D.VTD"), doc);
}

TEST_F(EfadDocTest, SetModifiedFlagMarksTheAutomaticBackup) {
  CEFADDoc doc;
  doc.SetModifiedFlag(false);
  EXPECT_EQ(doc.m_autoSavePending, 0);
  doc.SetModifiedFlag(true);
  EXPECT_EQ(doc.m_autoSavePending, 1);
  EXPECT_TRUE(doc.IsModified());
}

TEST_F(EfadDocTest, EmbeddedFormRoundTripsExtentAndLines) {
  CEFADDoc doc;
  SetLines(doc, {"\nabc", "\rdef"});
  doc.m_oleExtentX = 1'000'000;  // clamped to ten times the paper width
  platform::CMemFile file;
  {
    textcore::Archive ar(file, textcore::Archive::store);
    doc.Serialize(ar);
    ar.Close();
  }
  file.SeekToBegin();
  CEFADDoc back;
  textcore::Archive ar(file, textcore::Archive::load);
  back.Serialize(ar);
  EXPECT_EQ(Lines(back), Lines(doc));
  EXPECT_EQ(back.m_oleExtentX, 10 * doc.m_pageFormat.m_paperWidth);
  // The height is within its limit and comes back unchanged, so the clamp touches only the extent
  // that is too large.
  EXPECT_EQ(back.m_oleExtentY, 3000);
  EXPECT_EQ(back.m_busy, 0);
}

TEST_F(EfadDocTest, PaperColourFollowsTheOutputTarget) {
  CEFADDoc doc;
  EXPECT_EQ(doc.GetPaperColor(), 0xFFFFFFu);  // no background: the window colour
  doc.m_pageFormat.m_backgroundColor = 0x123456;
  EXPECT_EQ(doc.GetPaperColor(), 0x123456u);
  {
    textcore::ScopedOutputTarget printing(textcore::kOutputPrinter);
    // On the printer the lowest flag bit decides: set, the page background is used; clear, the
    // paper is white even though a background colour is set.
    doc.m_printInfo.m_flags |= 1;
    EXPECT_EQ(doc.GetPaperColor(), 0x123456u);
    doc.m_printInfo.m_flags &= ~1u;
    EXPECT_EQ(doc.GetPaperColor(), 0xFFFFFFu);
  }
}

TEST_F(EfadDocTest, LastSignificantLineKeepsLinesOfThePageWithAnObject) {
  CEFADDoc doc;
  SetLines(doc, {"\na", "\n", "\n  ", "\n", "\n"});
  EXPECT_EQ(doc.LastSignificantLine(false), 0);
  EXPECT_EQ(doc.m_lines.GetSize(), 5);
  // A second page starting at line 2 holds an embedded item.
  doc.m_pages.push_back(std::make_unique<textcore::PageRecord>());
  doc.m_pages[1]->m_firstLine = 2;
  doc.m_oleItems.push_back({});
  doc.m_oleItems.back().m_page = 1;
  EXPECT_EQ(doc.LastSignificantLine(true), 2);
  EXPECT_EQ(doc.m_lines.GetSize(), 3);
}

TEST_F(EfadDocTest, TableLineSpanAndCodeLineSearch) {
  CEFADDoc doc;
  const std::string top = G("┌──┬──┐"), row = G("│ab│cd│"), mid = G("├──┼──┤"), bottom = G("└──┴──┘");
  SetLines(doc, {"\ntext", "\n" + top, "\n" + row, "\n" + mid, "\n" + row, "\n" + bottom, "\nafter"});
  int first = -9, last = -9;
  EXPECT_EQ(doc.GetTableLineSpan(0, true, first, last), 0);
  EXPECT_EQ(doc.GetTableLineSpan(1, true, first, last), 3);
  EXPECT_EQ(doc.GetTableLineSpan(1, false, first, last), 0);
  EXPECT_EQ(doc.GetTableLineSpan(3, true, first, last), 1);
  EXPECT_EQ(doc.GetTableLineSpan(5, false, first, last), 3);
  EXPECT_EQ(doc.GetTableLineSpan(5, true, first, last), 0);
  EXPECT_EQ(doc.GetTableLineSpan(2, true, first, last), 2);
  // Positions are bytes of the text without the line-end byte. A frame character takes two bytes
  // in CP936, so the row has 10 bytes and its last vertical starts at 8.
  EXPECT_EQ(first, 0);
  EXPECT_EQ(last, static_cast<int>(row.size()) - 2);  // where the last vertical starts
  EXPECT_EQ(doc.GetTableLineSpan(99, true, first, last), 0);

  // Inside a table the nearest place for a control line is above the table
  // or below its bottom rule.
  EXPECT_EQ(doc.FindCodeLineNear(3, 0, 6), 1);
  EXPECT_EQ(doc.FindCodeLineNear(3, 3, 6), 6);
  EXPECT_EQ(doc.FindCodeLineNear(3, 3, 5), -1);
  EXPECT_EQ(doc.FindCodeLineNear(0, 0, 6), 0);
  EXPECT_EQ(doc.FindCodeLineNear(20, 0, 30), 20);
  // A line after a soft return is inside its paragraph.
  SetLines(doc, {"\npara", "\rcont", "\rinued", "\nnext"});
  EXPECT_EQ(doc.FindCodeLineNear(2, 0, 9), 1);
  EXPECT_EQ(doc.FindCodeLineNear(2, 2, 9), 4);
}

TEST_F(EfadDocTest, SampleFileChooser) {
  CEFADDoc doc;
  std::string chosen;
  // The shell has no scripted answer yet, which counts as a cancelled dialog. Below, an existing
  // file gives 1 and a chosen path that does not exist gives 2.
  EXPECT_EQ(doc.ChooseSampleFile("", chosen), -1);
  auto path = TempFile("sam.sam", "x");
  shell.fileAnswers = {path.string(), path.string() + ".gone"};
  EXPECT_EQ(doc.ChooseSampleFile("", chosen), 1);
  EXPECT_EQ(chosen, path.string());
  EXPECT_EQ(doc.ChooseSampleFile("", chosen), 2);
  EXPECT_EQ(shell.fileDialogTitles.front(), G("请选择样本文件:"));
}

}  // namespace
