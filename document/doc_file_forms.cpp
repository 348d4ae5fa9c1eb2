// The document's file forms as far as they are built: the binary part of
// tagged segments is left to its own reader and writer (the text part is in
// doc_text_part.cpp).
#include <algorithm>
#include <vector>

#include "document/coded_file_stream.h"
#include "document/efad_doc.h"
#include "document/legacy_doc_reader.h"
#include "textcore/archive.h"

namespace document {

void CEFADDoc::SerializeBody(textcore::Archive&) {}

}  // namespace document
