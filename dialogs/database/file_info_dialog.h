// The file information report ("当前文件的资料如下"): the document's
// statistics shown as a record in the record entry dialog, read-only in
// effect (nothing is written back), with "确定(&O)" as its first button.
#pragma once

namespace dialogs {

// Makes File-Info show its report in the record entry dialog.
void InstallFileInfoDialog();

}  // namespace dialogs
