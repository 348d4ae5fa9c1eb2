// The command walk's check of a printed document against the text of the
// PDF file it was printed into: the letters, digits and table lines each
// line shows on paper (codes left out, and the characters a code marks as
// not printed) are in the text of the PDF page its sheet went to, line
// after line in the document's order.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <string>
#include <vector>

namespace document {
class CEFADDoc;
}

namespace walk {

// The letters, digits and table lines of a text, in order: what a PDF's
// text and the document's share whatever the blanks, line breaks and page
// heads (the table lines print as characters of the text).
QString LettersAndDigits(const QString& text);

// The letters, digits and table lines each line of the document shows on
// paper, in the line's order: print-control codes are left out, and so are
// the characters after a "do not print" code up to the next "print" code
// (the setting carries from line to line), and those the layout puts past
// the text area's right edge or the paper's (a table wider than the page),
// with a few millimetres to spare at the paper's edge.
// `paperWidth` is how much of the logical paper's width the printer's paper
// shows (0.1 mm; 0 or less: all of it).
std::vector<QString> PrintedLetters(document::CEFADDoc& doc, int paperWidth = 0);

// The lines each sheet of the print shows: the lines of the laid-out pages
// in its slots, in order (the sheet order as the last print left it).
std::vector<std::vector<int>> LinesOfSheets(const document::CEFADDoc& doc);

// Each PDF page's lines (`linesOfPage`, by the page's index; a page
// without lines is not compared) against the letters of the page's text
// (`pages`): each line's letters found after the line before them.
// `otherOrder` gives the pages' letters in a second order (the order the
// pieces are drawn in) for a page whose lines are not all found in the
// first. The first line missing, as a fault, or empty.
std::string ComparePrintedPages(const std::vector<std::vector<int>>& linesOfPage, const std::vector<QString>& letters,
                                const QStringList& pages, const std::function<QStringList()>& otherOrder);

}  // namespace walk
