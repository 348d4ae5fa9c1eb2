/*
 * Routes File-Info to a temporary record built from the report's fields, shown modally in the
 * record entry dialog. Both callbacks are null, so edits reach no further than that record, which
 * ends with the call.
 */
#include "dialogs/database/file_info_dialog.h"

#include <QApplication>

#include "database/dbf_table.h"
#include "dialogs/database/record_entry_dialog.h"
#include "document/efad_doc.h"
#include "editing/file_info.h"
#include "platform/cp936.h"
#include "platform/qt/qt_window_util.h"

namespace dialogs {

void InstallFileInfoDialog() {
  editing::TheFileInfoDialog() = [](document::CEFADDoc& doc, const std::vector<editing::FileInfoField>& fields) {
    database::DbfRecord record;
    for (const editing::FileInfoField& f : fields) {
      // std::stoll throws on text without a leading number, so an 'N' field must carry one.
      if (f.type == 'N') record.AddIntegerField(f.name, std::stoll(f.value), f.width, 'N', 0);
      else record.AddTextField(f.name, f.value, f.width, f.type, 0);
    }
    RecordEntryDialog dialog(platform::G("当前文件的资料如下"), &doc, record, doc.m_lines.GetSize(), nullptr, nullptr,
                             platform::DialogParent());
    dialog.SetButton(1, true, platform::G("确定(&O)"));
    dialog.m_minWidth = 16;
    dialog.exec();
  };
}

}  // namespace dialogs
