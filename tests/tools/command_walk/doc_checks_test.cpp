#include "tools/command_walk/doc_checks.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "document/doc_test_support.h"
#include "document/efad_doc.h"
#include "platform/cp936.h"

namespace walk {
namespace {

using platform::G;

// A line of Chinese text (UTF-8 here, GBK in the line) with the bytes
// `erased` at `at` replaced by the GBK bytes `put`.
struct ChangedLine {
  const char* what;
  const char* text;
  std::size_t at;
  std::size_t erased;
  std::string put;
  bool fault;
};

const ChangedLine kChangedLines[] = {
    {"a pair's first byte lost before a letter", "中文a", 2, 1, "", true},
    {"a pair's second byte lost before a pair", "中文字ab", 3, 1, "", true},
    {"a letter put inside a pair", "中文ab", 3, 0, "x", true},
    {"a pair's first byte put in front of a pair", "中文ab", 2, 0, "\xb0", true},
    {"a whole character deleted", "中文字", 2, 2, "", false},
    {"a character for one of the same second byte", "中文a", 2, 2, G("耗"), false},
    {"a character for one of the same first byte", "中文a", 2, 2, G("闻"), false},
    {"a letter over a pair, padded with a blank", "a后的", 1, 2, "c ", false},
    {"a character typed over a letter", "abc", 1, 1, G("中"), false},
    {"a line unchanged", "中a", 0, 0, "", false},
    {"a bracket made a masked code ending in its byte", "的a)。", 3, 1, "\xa9\x29", false},
    {"a letter made a masked code before a letter", "的ab", 2, 1, "\xe1\x29", false},
    {"a lead byte put before a character after a new one", "中文ab", 2, 0, "x\xb0", true},
};

TEST(ScanChangedLineTest, FindsAChangeThatCutsAPair) {
  for (const ChangedLine& c : kChangedLines) {
    const std::string before = G(c.text);
    std::string after = before;
    after.replace(c.at, c.erased, c.put);
    EXPECT_EQ(!ScanChangedLine(before, after).empty(), c.fault) << c.what;
  }
}

// Table rows under the line lock, the caret before the character `at`
// (UTF-8 here, GBK in the row): whether the key keeps the borders.
struct LockedKey {
  const char* key;
  const char* row;
  const char* at;
  bool keeps;
};

const LockedKey kLockedKeys[] = {
    {"Del", "│路基│土方│", "基", true},
    {"Del", "│路基│土方│", "土", true},
    {"Del-Rt", "│路基│土方│", "基", true},
    {"Erase-Lt", "│路基│土方│", "方", true},
    // A top rule the user typed into: only horizontal lines follow.
    {"Del", "┌─    ─┬────，表 ━━", "表", false},
    {"Del-Rt", "┌─    ─┬────，表 ━━", "表", false},
    {"Del-Lt", "┌─    ─┬────，表 ━━", "表", false},
    // A vertical line further on keeps them for Del, but the caret is in
    // no cell for the others.
    {"Del", "┌─，表 ─┬──┐", "表", true},
    {"Del-Rt", "┌─，表 ─┬──┐", "表", false},
};

TEST(LineLockKeepsBordersTest, OnlyWhereTheKeyShiftsWithinACell) {
  for (const LockedKey& c : kLockedKeys) {
    const std::string row = G(c.row);
    const std::size_t at = row.find(G(c.at));
    ASSERT_NE(at, std::string::npos) << c.row;
    EXPECT_EQ(LineLockKeepsBorders(c.key, row, at, static_cast<int>(at)), c.keeps) << c.key << " in " << c.row;
  }
}

}  // namespace
}  // namespace walk

namespace walk {
namespace {

class UndoOfStepTest : public doctest::DocFixture {
 protected:
  document::CEFADDoc doc;

  UndoOfStepTest() { SetLines(doc, {"\r"}); }
  void Type(int column, std::string_view text) {
    doc.BeginUndoRecord(0, static_cast<std::int16_t>(column));
    doc.InsertText(0, column, text);
    doc.EndUndoRecord(0, column + static_cast<int>(text.size()));
  }
  void Undo() {
    std::int32_t line = 0, column = 0;
    doc.Undo(line, column);
  }
};

// A step's records undone give the lines before the step only when the
// step wrote them on top of the records it found.
TEST_F(UndoOfStepTest, TellsWhatTheStepsRecordsGiveBack) {
  Type(0, "ab");
  Type(0, "cd");
  {
    const JournalMark mark = MarkJournal(doc);
    Type(0, "ef");
    Type(0, "gh");
    const StepUndo undo = UndoOfStep(mark, doc);
    EXPECT_EQ(undo.gives, StepUndo::kBeforeStep);
    EXPECT_EQ(undo.records, 2);
  }
  {
    // The step undid the newest record and wrote three others: two more
    // than it found, the first of them where the undone one was.
    const JournalMark mark = MarkJournal(doc);
    Undo();
    Type(0, "xy");
    Type(0, "12");
    Type(0, "34");
    EXPECT_EQ(doc.undoDepth_, mark.depth + 2);
    EXPECT_EQ(UndoOfStep(mark, doc).gives, StepUndo::kOnlyRedo);
  }
  {
    // Typing went on in the newest record.
    Type(20, "k");
    const JournalMark mark = MarkJournal(doc);
    Type(21, "l");
    ASSERT_EQ(doc.undoDepth_, mark.depth);
    EXPECT_EQ(UndoOfStep(mark, doc).gives, StepUndo::kRecordStart);
  }
  {
    // The step undid two records and wrote two others.
    const JournalMark mark = MarkJournal(doc);
    Undo();
    Undo();
    Type(0, "mn");
    Type(0, "opq");
    ASSERT_EQ(doc.undoDepth_, mark.depth);
    EXPECT_EQ(UndoOfStep(mark, doc).gives, StepUndo::kOnlyRedo);
  }
  {
    // The step undid the newest record and wrote one just as long in its
    // place: the journal ends where it ended, with other bytes.
    Type(0, "rs");
    const JournalMark mark = MarkJournal(doc);
    Undo();
    Type(0, "tu");
    ASSERT_EQ(doc.undoDepth_, mark.depth);
    ASSERT_EQ(doc.undoWritePos_, mark.writePos);
    const StepUndo undo = UndoOfStep(mark, doc);
    EXPECT_EQ(undo.gives, StepUndo::kRecordStart);
    EXPECT_EQ(undo.records, 1);
  }
}

}  // namespace
}  // namespace walk

#include <cstring>
#include <filesystem>
#include <memory>

#include "document/app_services.h"
#include "document/undo/object_change.h"
#include "textcore/archive.h"
#include "pageobjects/object_anchor.h"
#include "pageobjects/rect_com.h"
#include "pageobjects/text_box.h"
#include "support/test_support.h"

namespace walk {
namespace {

class ObjectUndoCheckTest : public doctest::DocFixture {
 protected:
  document::CEFADDoc doc;
  pageview::CBaseCom* box = nullptr;

  ObjectUndoCheckTest() {
    SetLines(doc, {"\n" + G("页面对象")});
    auto o = std::make_unique<pageview::CRectCom>();
    o->m_page = 0;
    o->m_rect = {100, 100, 300, 200};
    box = o.get();
    doc.AddPageObject(std::move(o));
  }
  // A move of the rectangle recorded as going to `recorded`, made to `made`.
  void Move(const platform::Rect& recorded, const platform::Rect& made) {
    doc.BeginUndoRecord(0, 0);
    doc.RecordObjectGeometry(*box, 0, recorded);
    box->m_rect = made;
    doc.EndUndoRecord(0, 0);
  }
};

// The whole-document round trip compares the page objects as they store
// themselves, not the lines alone.
TEST_F(ObjectUndoCheckTest, RedoMustGiveThePageObjectsBack) {
  Move({150, 100, 350, 200}, {150, 100, 350, 200});
  EXPECT_EQ(CheckUndoRedo(doc), std::vector<std::string>{});
  // The move went further than the journal knows: its redo puts the
  // object elsewhere, with the lines as they were.
  Move({200, 120, 400, 220}, {250, 120, 450, 220});
  const std::vector<std::string> faults = CheckUndoRedo(doc);
  ASSERT_EQ(faults.size(), 1u);
  EXPECT_NE(faults[0].find("gives other page objects"), std::string::npos) << faults[0];
}

TEST_F(ObjectUndoCheckTest, TellsWhichObjectDiffers) {
  const ObjectImages before = PageObjectImages(doc);
  EXPECT_EQ(FirstObjectDifference(before, PageObjectImages(doc)), "");
  box->m_rect.left += 1;
  EXPECT_NE(FirstObjectDifference(before, PageObjectImages(doc)).find("stores other bytes"), std::string::npos);
  const ObjectImages moved = PageObjectImages(doc);
  auto other = std::make_unique<pageview::CRectCom>();
  other->m_rect = {10, 10, 20, 20};
  doc.AddPageObject(std::move(other));
  const ObjectImages more = PageObjectImages(doc);
  EXPECT_NE(FirstObjectDifference(more, moved).find("is missing"), std::string::npos);
  EXPECT_NE(FirstObjectDifference(moved, more).find("is there, want none"), std::string::npos);
  // The digests alone compare as the bytes do.
  EXPECT_EQ(FirstObjectDifference(PageObjectImages(doc, false), more), "");
}

// A step's undo against the objects before it: where the step closed an
// editor that held typed lines, the box with or without them is the box
// before the step; where both sides count an editor's lines, only the box
// with them is, unless the state given back counted none (a record begun
// before they were typed): then the box as it was; anything else differs.
TEST(UndoneObjectDifferenceTest, AClosedEditorsLinesMayComeBackWithItsBox) {
  const auto image = [](std::size_t size, std::uint64_t digest) { return ObjectImages{{4, size, digest, {}}}; };
  const ObjectImages plain = image(332, 1), typed = image(340, 2), other = image(336, 3);
  struct Case {
    ObjectImages beforeCounted;
    bool counting;
    ObjectImages now, nowCounted;
    bool differs;
  };
  const Case cases[] = {
      {typed, false, plain, plain, false},  // the step's own record of the lines undone
      {typed, false, typed, typed, false},  // the removed box given back with them
      {typed, false, other, other, true},
      {typed, true, plain, typed, false},
      {typed, true, plain, plain, true},  // the editor's lines gone
      {plain, false, plain, plain, false},
      {plain, false, typed, typed, true},
      {plain, true, plain, typed, false},  // a record begun before the lines were typed
      {plain, true, typed, typed, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(UndoneObjectDifference(plain, c.beforeCounted, c.counting, c.now, c.nowCounted).empty(), !c.differs)
        << c.beforeCounted[0].size << " " << c.counting << " " << c.now[0].size << " " << c.nowCounted[0].size;
}

// A text box's editor left open with typed lines: the round trip counts
// those lines as the box's on both sides, before each undo and after each
// redo, so a box the journal never took away compares equal.
class EditorUndoCheckTest : public doctest::DocFixture {};

TEST_F(EditorUndoCheckTest, AnOpenEditorsLinesCountAsTheBoxsOnBothSides) {
  efadtest::EnsureQtApp();
  document::DocumentList list{[] { return std::make_unique<document::CEFADDoc>(); }};
  auto* owner = static_cast<document::CEFADDoc*>(list.OpenNewDocument());
  auto* editor = static_cast<document::CEFADDoc*>(list.OpenNewDocument());
  ASSERT_TRUE(owner && editor);
  SetLines(*owner, {"\n" + G("页面对象")});
  auto made = std::make_unique<pageview::CTextBox>();
  made->m_page = 0;
  made->m_rect = {100, 100, 600, 400};
  made->m_lines = {"\x0Aold"};
  pageview::CTextBox* box = made.get();
  owner->AddPageObject(std::move(made));
  auto rect = std::make_unique<pageview::CRectCom>();
  rect->m_page = 0;
  rect->m_rect = {100, 500, 300, 600};
  pageview::CRectCom* other = rect.get();
  owner->AddPageObject(std::move(rect));
  // One record, of the other object.
  owner->BeginUndoRecord(0, 0);
  owner->RecordObjectGeometry(*other, 0, {150, 500, 350, 600});
  other->m_rect = {150, 500, 350, 600};
  owner->EndUndoRecord(0, 0);
  editor->m_editedTextBox = box;
  editor->m_textBoxOwner = owner;
  SetLines(*editor, {"\x0Atyped"});
  editor->SetModifiedFlag(true);
  EXPECT_EQ(CheckUndoRedo(*owner), std::vector<std::string>{});
  EXPECT_EQ(box->m_lines, std::vector<std::string>{"\x0Aold"}) << "the box's own lines are its own again";
}

// Typed lines of an editor that an undo took into the box it put back lie
// between two records of the box that neither holds: the redo of the older
// one gives the box without them. Named as typed, such a box is left out of
// the comparison (and counted); every other difference is still a fault.
TEST_F(EditorUndoCheckTest, BoxesWithLinesTypedBetweenRecordsAreNotCompared) {
  efadtest::EnsureQtApp();
  // The box is resized twice, each change recorded whole as the page window
  // records it and checked by an undo and a redo as the walk checks a step;
  // between the two its editor is opened and typed into.
  const auto check = [](const std::set<int>& typed, int* boxId, std::vector<std::string>* skipped) {
    document::DocumentList list{[] { return std::make_unique<document::CEFADDoc>(); }};
    auto* owner = static_cast<document::CEFADDoc*>(list.OpenNewDocument());
    SetLines(*owner, {"\n" + G("页面对象")});
    auto made = std::make_unique<pageview::CTextBox>();
    made->m_page = 0;
    made->m_rect = {100, 100, 600, 400};
    made->m_lines = {"\x0Aold"};
    owner->AddPageObject(std::move(made));
    const int id = owner->m_objects.back()->m_id;
    *boxId = id;
    std::int32_t line = 0, column = 0;
    const auto resize = [&](int right) {
      pageview::CTextBox* now = pageview::AsTextBox(owner->FindObjectById(id));
      std::unique_ptr<textcore::CObject> before = textcore::CloneObject(*now);
      owner->BeginUndoRecord(0, 0);
      now->m_rect.right = right;
      document::RecordObjectChange(*owner, *now, static_cast<pageview::CBaseCom&>(*before));
      owner->EndUndoRecord(0, 0);
      owner->Undo(line, column);
      owner->Redo(line, column);
    };
    resize(700);
    auto* editor = static_cast<document::CEFADDoc*>(list.OpenNewDocument());
    editor->m_editedTextBox = pageview::AsTextBox(owner->FindObjectById(id));
    editor->m_textBoxOwner = owner;
    SetLines(*editor, {"\x0Atyped"});
    editor->SetModifiedFlag(true);
    resize(800);  // its undo took the typed lines into the box it put back
    EXPECT_FALSE(list.Contains(editor));
    return CheckUndoRedo(
        *owner, [&](const std::string& what, int) { skipped->push_back(what); }, typed);
  };
  int id = 0;
  std::vector<std::string> skipped;
  const std::vector<std::string> faults = check({}, &id, &skipped);
  ASSERT_EQ(faults.size(), 1u);
  EXPECT_NE(faults[0].find("page object id " + std::to_string(id)), std::string::npos) << faults[0];
  skipped.clear();
  EXPECT_EQ(check({id}, &id, &skipped), std::vector<std::string>{});
  EXPECT_EQ(skipped.size(), 1u);
  // Another box named leaves the difference a fault.
  EXPECT_EQ(check({id + 1}, &id, &skipped).size(), 1u);
}

// Pairs of neither kind that a file brought in are the file's also where
// the block clipboard carries them; a pair the clipboard does not hold is
// not.
TEST(PairsCarriedByTest, OnlyPairsTheClipboardHolds) {
  const std::string odd = "\xFF\xFE";
  const std::string other = "\xFF\xFD";
  ASSERT_FALSE(ScanPairs(odd).empty());
  ASSERT_FALSE(ScanPairs(other).empty());
  const std::vector<std::string> clipboard = {"\n" + G("从文件来的") + odd + "abc", "\r" + G("中文")};
  EXPECT_TRUE(PairsCarriedBy("xy" + odd + G("字"), clipboard));
  EXPECT_FALSE(PairsCarriedBy("xy" + other, clipboard));
  EXPECT_FALSE(PairsCarriedBy(odd + other, clipboard));
  EXPECT_FALSE(PairsCarriedBy(G("字"), clipboard)) << "a line without such pairs needs no excuse";
}

// The read-back of a saved plain file is a second start's: a coding an
// earlier open of a coded document prepared in the program's state is not
// the reading's, and the program's state is left as it was.
TEST_F(ObjectUndoCheckTest, ReadBackTakesNoCodingTheProgramPrepared) {
  const efadtest::TempFolder folder("walk_readback");
  const std::filesystem::path file = folder / "plain.vtd";
  document::PreparedCoding coding;
  coding.m_fileCoding = 8;
  std::strncpy(coding.m_password.data(), "SECRET", coding.m_password.size() - 1);
  document::TheAppState().preparedCoding = coding;
  int answers = 0;
  SaveCheckHooks hooks;
  hooks.answers = [&answers] { return answers; };
  hooks.log = [](const std::string&) {};
  EXPECT_EQ(CheckSaveAndReadBack(doc, file, hooks), std::vector<std::string>{});
  EXPECT_EQ(doc.m_fileCoding, 0u) << "the document was saved plain";
  ASSERT_TRUE(document::TheAppState().preparedCoding.has_value());
  EXPECT_EQ(document::TheAppState().preparedCoding->m_fileCoding, 8u);
}

// An anchored object is saved while its anchor code is in the text,
// wherever the code stands: with the placeholder before it, without it
// (deleted on its own), or not at all (then it is not saved). The check
// expects what the save writes in each case.
TEST_F(ObjectUndoCheckTest, AnAnchoredObjectIsExpectedWhileItsCodeIsInTheText) {
  const efadtest::TempFolder folder("walk_anchor");
  box->m_flags |= pageview::kObjectAnchored;
  const std::string code = pageview::MakeObjectAnchorCode(box->m_id, 0);
  struct Case {
    const char* name;
    std::string line;
  };
  const Case cases[] = {{"placeholder and code", "\n" + G("前～") + code + "abc"},
                        {"code alone", "\n" + G("前") + code + "abc"},
                        {"no code", "\n" + G("前") + "abc"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetLines(doc, {c.line});
    SaveCheckHooks hooks;
    hooks.answers = [] { return 0; };
    hooks.log = [](const std::string&) {};
    EXPECT_EQ(CheckSaveAndReadBack(doc, folder / "anchored.vtd", hooks), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace walk
