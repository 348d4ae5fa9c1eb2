// The command walk's check of a printed document against the text of the
// pages it was printed on (a PDF file's, the pages the walk's printer
// recorded, the print preview's pages): the letters, digits and table lines
// each line shows on paper (codes left out, and the characters a code marks
// as not printed) are in the text of the page its sheet went to, line after
// line in the document's order; and the page shows no text the document
// holds nowhere.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/metafile.h"

namespace document {
class CEFADDoc;
}

namespace walk {

// The letters, digits and table lines of a text, in order: what a PDF's
// text and the document's share whatever the blanks, line breaks and page
// heads (the table lines print as characters of the text).
QString LettersAndDigits(const QString& text);
// Whether a character is one of the box-drawing characters table lines are
// made of.
inline bool IsTableLineCharacter(QChar ch) { return ch.unicode() >= 0x2500 && ch.unicode() <= 0x257F; }

// The letters, digits and table lines each line of the document shows on
// paper, in the line's order: print-control codes are left out, and so are
// the characters after a "do not print" code up to the next "print" code
// (the setting carries from line to line), and those the layout puts past
// the text area's right edge or the paper's (a table wider than the page),
// with a few millimetres to spare at the paper's edge.
// `paperWidth` is how much of the logical paper's width the printer's paper
// shows (0.1 mm; 0 or less: all of it).
// `squeezed`, when given, gets each line's flag: the layout narrowed its
// characters so far (a line much wider than the page) that they overlap,
// and a reader of the page's text may give them in another order.
// `movedBack`, when given, gets each line's flag: codes put printed
// characters back over ones before them (a backspace, a return to the grid),
// and a reader may give those anywhere among the page's text.
std::vector<QString> PrintedLetters(document::CEFADDoc& doc, int paperWidth = 0, std::vector<bool>* squeezed = nullptr,
                                    std::vector<bool>* movedBack = nullptr);

// The lines each sheet of the print shows: the lines of the laid-out pages
// in its slots, in order (the sheet order as the last print left it).
std::vector<std::vector<int>> LinesOfSheets(const document::CEFADDoc& doc);

// What the pages of a print are held against.
struct PrintedText {
  // Each line's letters as it shows on paper (PrintedLetters).
  std::vector<QString> lines;
  // Lines whose characters overlap on paper: their letters are looked for
  // as a whole, not in order.
  std::vector<bool> squeezed;
  // Lines whose characters are printed back over earlier ones: their
  // letters are looked for anywhere on the page, each once.
  std::vector<bool> movedBack;
  // Every letter the document may put on a page from anywhere: its lines
  // whole (headers and footers come from them), its text boxes and shapes,
  // the label of embedded items. Digits are always allowed (page numbers,
  // dates, sums).
  std::set<char16_t> anywhere;
};
PrintedText TextToPrint(document::CEFADDoc& doc, int paperWidth = 0);

// One page against its lines (indices into `text.lines`): the first line
// whose letters are not found after the line before them, or else the first
// letter the page shows, outside its lines, that the document holds
// nowhere; empty when the page is sound. `where` names the page.
std::string ComparePrintedPage(const std::vector<int>& lines, const PrintedText& text, const QString& page,
                               const std::string& where);

// Each PDF page's lines (`linesOfPage`, by the page's index; a page
// without lines is not compared) against the letters of the page's text
// (`pages`). `otherOrder` gives the pages' letters in a second order (the
// order the pieces are drawn in) for a page whose lines are not all found
// in the first. The first fault, or empty.
std::string ComparePrintedPages(const std::vector<std::vector<int>>& linesOfPage, const PrintedText& text,
                                const QStringList& pages, const std::function<QStringList()>& otherOrder);

// The letters a recorded page drew: its text records in drawing order, or
// by place (top to bottom, then left to right).
QString RecordedLetters(const std::vector<platform::MetaRecord>& records, bool byPlace);

// A recorded page (its letters in drawing order and by place) against the
// sheets of the print (each sheet's lines): the sheet whose lines it shows
// whole in either order is `matched`; the fault when no sheet is (naming the
// nearest one's first missing line), or the text it shows that the document
// holds nowhere; empty when sound.
std::string CompareRecordedPage(const std::vector<std::vector<int>>& sheets, const PrintedText& text,
                                const QString& drawn, const QString& byPlace, const std::string& where, int* matched);

}  // namespace walk
