// The command EFADGZ (生成稿纸文件): the text of the document, or of its
// line block, as manuscript paper in the temporary document "EFADGZ.TMP",
// or empty manuscript paper, in the format the manuscript paper dialog asks
// for.
#pragma once

#include <functional>
#include <string>

class QWidget;

namespace document {
class CEFADDoc;
}

namespace dialogs {
class ManuscriptPaperDialog;
}

namespace app {

// 1 when the temporary document was filled, 0 otherwise. The proof file
// goes to the program's temporary folder (GBK; the system's when empty).
int MakeManuscriptPaper(document::CEFADDoc& doc, QWidget* parent, const std::string& tempFolder = {});

// Runs the dialog in place of a person when set (tests); its result.
std::function<int(dialogs::ManuscriptPaperDialog&)>& ManuscriptDialogRunner();

}  // namespace app
