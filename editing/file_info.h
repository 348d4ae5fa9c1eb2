// File-Info ("文件信息") and Read-Text ("阅读文本"): two commands that do not
// change the text. File-Info counts the document's lines, bytes, characters
// by kind, codes, blanks and soft returns and shows them as a record;
// Read-Text moves the caret through the text character by character at a
// pace the mouse changes, until a key or a mouse button stops it.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace document {
class CEFADDoc;
}

namespace editing {

// One field of the report: numbers have type 'N', width 10 and no
// decimals; texts type 'C' and their length + 2.
struct FileInfoField {
  std::string name;  // GBK
  char type = 'N';
  int width = 10;
  std::string value;  // GBK; a number in decimal
};

// The report's fields in their order.
std::vector<FileInfoField> CollectFileInfo(const document::CEFADDoc& doc);

// Shows the report modally ("当前文件的资料如下"); installed by the dialogs.
using FileInfoDialog = std::function<void(document::CEFADDoc&, const std::vector<FileInfoField>&)>;
FileInfoDialog& TheFileInfoDialog();

// CEFADDoc::ShowFileInfo: counts and shows the report.
void ShowFileInfo(document::CEFADDoc& doc);

// CEFADDoc::RunReadingMode: reads from the position to the end of the text;
// the position becomes the place reading stopped at.
void RunReadingMode(document::CEFADDoc& doc, int& line, int& column);

}  // namespace editing
