// The checks the command walk makes of a document after every step: the
// line store (every line has its line-end byte and fits), the double-byte
// pairs (no pair cut by a control byte or the line's end), the page objects
// (no null entry, each id once, text boxes with whole pairs) and the undo
// journal (the depth not negative, every object the
// journal counts as present is in the document). And the round trips made
// at the walk's end and as a document closes: undoing everything and
// redoing it again, saving and reading back.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace document {
class CEFADDoc;
}

namespace walk {

// The faults found, one line each; empty when the document is sound.
std::vector<std::string> CheckDocument(const document::CEFADDoc& doc);

// The first pair of the text that is neither a GBK character nor a code the
// readers take back (a lead byte at the end included); empty when there is
// none.
std::string ScanPairs(std::string_view text);

// The pairs of the text that are neither a GBK character nor a code the
// readers take back, each as its lead byte times 256 plus its second byte.
std::set<std::uint16_t> PairsOfNeitherKind(std::string_view text);

// Whether the text holds pairs of neither kind and every one of them is
// also in the stored lines (each a line-end byte and its text): pairs a
// file brought into one document that the block clipboard carried into
// another.
bool PairsCarriedBy(std::string_view text, const std::vector<std::string>& lines);

// A line the step changed: its pairs (ScanPairs), and where the unchanged
// end of the line meets the changed middle a character starts in the text
// before the step and in the text after it alike (a change that cuts a pair
// leaves the rest of the line read as other pairs, valid-looking ones
// included). The fault found, or empty.
std::string ScanChangedLine(std::string_view before, std::string_view after);

// The stored lines of a document, line-end bytes included.
std::vector<std::string> StoredLines(const document::CEFADDoc& doc);

// A page object as it stores itself: its id, the length and a digest of
// its stored bytes, and the bytes themselves unless only the digest is
// kept.
struct ObjectImage {
  std::int32_t id = 0;
  std::size_t size = 0;
  std::uint64_t digest = 0;
  std::vector<std::uint8_t> bytes;
  bool operator==(const ObjectImage& o) const { return id == o.id && size == o.size && digest == o.digest; }
};
// The page objects of a document in the order of their ids (an undone
// removal puts an object back at the end of the list).
using ObjectImages = std::vector<ObjectImage>;
ObjectImages PageObjectImages(const document::CEFADDoc& doc, bool keepBytes = true);
// The same with the changed lines of each open editor of a text box counted
// as its box's (as a backup writes them), digests only.
ObjectImages ObjectImagesCountingEditors(const document::CEFADDoc& doc);

// Where two sets of page objects differ first (for a fault report); empty
// when they are equal.
std::string FirstObjectDifference(const ObjectImages& want, const ObjectImages& got);

// The page objects a step's undo gave (`now`, and `nowCounted` with open
// editors' typed lines counted) against those it should give back: with
// the typed lines counted where both sides count them (`counting`, and the
// state given back counted some: a record begun before they were typed
// gives its boxes back as they were), else as they are, or with the typed
// lines of an editor the step closed counted after all. Those went into
// their box as the step began, either by a record of the step's own, which
// its undo takes out again, or with a box the step removed (a cut, a
// delete), which its undo gives back whole. The first difference, empty
// when one of them holds.
std::string UndoneObjectDifference(const ObjectImages& before, const ObjectImages& beforeCounted, bool counting,
                                   const ObjectImages& now, const ObjectImages& nowCounted);

// Whether the last undo or redo found an image of a page object dropped
// from the journal's store (it says so on the status line): the objects
// then rightly differ.
bool ObjectImageLost();

// Where two states of the lines differ first (for a fault report); empty
// when they are equal.
std::string FirstDifference(const std::vector<std::string>& want, const std::vector<std::string>& got);

// The lines a save keeps: blank lines at the end go (those before the page
// of the last page object excepted), the last line ends hard.
std::vector<std::string> SavedLines(document::CEFADDoc& doc);

// What the save check needs of the walk.
struct SaveCheckHooks {
  // How many questions and messages of the program were answered so far: a
  // save that fails must say why.
  std::function<int()> answers;
  std::function<void(const std::string&)> log;
  // What the read-back leaves uncompared, counted by kind.
  std::function<void(const std::string&, int)> skip;
};

// Saves the document in the program's own form to `path` and reads the file
// back (CheckReadBack). The faults found.
std::vector<std::string> CheckSaveAndReadBack(document::CEFADDoc& doc, const std::filesystem::path& path,
                                              const SaveCheckHooks& hooks);

// Reads a document file into a document of its own, as a second start of
// the program would, with the coding and password of `codingOf` when given;
// the program's own state is left as it was. Whether it opened; `problem`
// is the main window message of a problem the reading reported, or 0.
bool ReadOnItsOwn(document::CEFADDoc& into, const std::filesystem::path& path, const document::CEFADDoc* codingOf,
                  int* problem);

// Reads the document file the document was just saved to back into a
// document of its own: the lines as they were saved and each page object's
// stored bytes must come back, and the reading must report no problem. The
// program's own state is left as it was. The faults found.
std::vector<std::string> CheckReadBack(document::CEFADDoc& doc, const std::filesystem::path& path,
                                       const SaveCheckHooks& hooks);

// The undo journal of a document as a step found it.
struct JournalMark {
  std::int32_t depth = 0;
  std::uint32_t writePos = 0;
  // Where the newest record starts.
  std::uint32_t currentRecord = 0;
  bool incomplete = false;
  // The bytes of the records that can be undone.
  std::vector<std::uint8_t> records;
};
JournalMark MarkJournal(const document::CEFADDoc& doc);

// How many bytes at the journal's start the step left as they were.
std::uint32_t UnchangedJournal(const JournalMark& before, const document::CEFADDoc& doc);

// What undoing the records a step wrote gives back.
struct StepUndo {
  enum Gives {
    kNothing,      // the step wrote no record
    kBeforeStep,   // the lines before the step
    kRecordStart,  // the step grew the newest record: the lines before it began
    kOnlyRedo,     // no lines the walk knows: only their redo can be compared
  };
  Gives gives = kNothing;
  int records = 0;
};
StepUndo UndoOfStep(const JournalMark& before, const document::CEFADDoc& doc);

// Undoes every record, then redoes every one: each redo must give the
// stored lines and page objects the matching undo started from, and the
// end the bytes of the start. The faults found.
// `skip` counts the redos whose page objects are not compared (an image the
// journal's store dropped). `typedBoxes` names text boxes whose editors held
// typed lines during the walk: an undo that put such a box back took those
// lines into it, a change between two records that neither record holds,
// so a redo that differs from its undo's start in those boxes alone is
// counted by `skip`, not reported.
std::vector<std::string> CheckUndoRedo(document::CEFADDoc& doc,
                                       const std::function<void(const std::string&, int)>& skip = {},
                                       const std::set<int>& typedBoxes = {});

// Whether a line-lock key ("Del", "Del-Rt", "Del-Lt", "Erase-Lt") with the
// caret at this byte and 0-based display column of a table row keeps the
// row's table-line characters in their columns.
bool LineLockKeepsBorders(std::string_view key, std::string_view row, std::size_t caretByte, int caretColumn);

}  // namespace walk
