// The pages of a PDF file written by Qt, made fit for reading back and
// smaller. Qt's PDF writer places every character with a move of its own
// and names only the character's natural width, so a reader that rebuilds
// the text (pdftotext, a viewer's search and copy) takes the room a
// character has beyond its natural width for a space between words: in a
// line whose Latin letters stand in measured cells, "Report" comes out as
// "Repo rt". The rewrite writes each run of characters as one text string
// in which each glyph's width covers that room and small adjustments put
// every character where it stood before (copies of a glyph, shown by the
// same outline, carry the other widths it often steps by); the runs inside
// one clip go into one text object, clips that cut nothing off are dropped
// so that a page's lines share one text object, and save/restore pairs
// that change nothing go. The objects that are no stream are packed into
// object streams with a cross-reference stream (a file of version 1.5).
// The pages are rewritten on several threads, a few pages ahead of the
// writing.
#pragma once

#include <QString>
#include <string>

namespace platform {

// Rewrites the page contents of a PDF held in memory. False, with the bytes
// unchanged, when the file is not of the form Qt writes.
bool TightenPdfText(std::string& pdf);

// The same for a file, written back in place (the caller's file is still
// unfinished: the job renames it when it is done). False when the file
// could not be read or was left as it was.
bool TightenPdfFile(const QString& path);

}  // namespace platform
