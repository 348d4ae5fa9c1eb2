/*
 * Turns a document's text, or a block of its lines, into manuscript paper in a separate temporary
 * document. The dialog's values are checked and copied into a layout, the lines are written to a
 * proof file, and the proof is read back to fill the temporary document. The proof therefore has
 * to be completely written and closed before it is opened for reading. Every early end returns 0,
 * and the temporary document is touched only once the proof exists.
 */
#include "app/commands/manuscript_command.h"

#include <QDialog>
#include <algorithm>
#include <filesystem>

#include "database/manuscript.h"
#include "dialogs/page/manuscript_paper_dialog.h"
#include "document/efad_doc.h"
#include "document/files/coded_file_stream.h"
#include "platform/cfile.h"
#include "platform/cp936.h"
#include "platform/files.h"
#include "platform/prompter.h"

namespace app {

namespace {

constexpr std::string_view kInTemporaryFile = "不可在临时文件中操作此功能";

// The folder arrives in GBK and has to become UTF-8 before a path is made of it.
std::filesystem::path TemporaryFolder(const std::string& tempFolder) {
  if (!tempFolder.empty()) return std::filesystem::path(platform::GbkToUtf8(tempFolder));
  return platform::TempFolder();
}

}  // namespace

// While the runner is empty, MakeManuscriptPaper shows the dialog itself.
std::function<int(dialogs::ManuscriptPaperDialog&)>& ManuscriptDialogRunner() {
  static std::function<int(dialogs::ManuscriptPaperDialog&)> runner;
  return runner;
}

int MakeManuscriptPaper(document::CEFADDoc& doc, QWidget* parent, const std::string& tempFolder) {
  // A temporary document cannot be the source, because it may be the very one the command empties
  // and fills.
  if (doc.IsTemporaryDocument()) {
    doc.ShowCommandMessage(platform::G(kInTemporaryFile));
    return 0;
  }
  database::ManuscriptLayout layout;
  dialogs::ManuscriptPaperDialog dialog(parent);
  const int answer = ManuscriptDialogRunner() ? ManuscriptDialogRunner()(dialog) : dialog.exec();
  if (answer != QDialog::Accepted) return 0;
  if (dialog.m_linesPerPage < 6 || dialog.m_linesPerPage > 40) {
    platform::AfxMessageBox(platform::G("6≤每页行数≤40"), platform::MB_OK | platform::MB_ICONSTOP);
    return 0;
  }
  if (dialog.m_cellsPerLine < 12 || dialog.m_cellsPerLine > 36) {
    platform::AfxMessageBox(platform::G("12≤每行字数≤36"), platform::MB_OK | platform::MB_ICONSTOP);
    return 0;
  }
  layout.m_linesPerPage = dialog.m_linesPerPage;
  layout.m_cellsPerLine = dialog.m_cellsPerLine;
  layout.m_gridColor = dialog.m_gridColor;
  layout.m_firstPageNumber = dialog.m_firstPageNumber;
  layout.m_sideBorders = dialog.m_sideBorders;
  layout.m_topBottomBorders = dialog.m_topBottomBorders;
  layout.m_correctionColumn = dialog.m_correctionColumn;
  layout.m_emptyPaper = dialog.m_emptyPaper;
  layout.m_printTotal = dialog.m_printTotal;
  layout.m_indent = 0;
  layout.m_topBlankLines = 0;

  // The range: a block of more than two lines, else the whole text.
  const int lastLine = doc.m_lines.GetUpperBound();
  int first = 0;
  int last = lastLine;
  if (doc.m_blockType != 0 && doc.m_blockLineCount > 1) {
    first = std::min(doc.m_blockFirstLine, lastLine);
    last = std::min(doc.m_blockFirstLine + doc.m_blockLineCount - 1, lastLine);
    if (first + 1 >= last) {
      first = 0;
      last = lastLine;
    }
  }
  // A document without lines has an upper bound of -1 and ends here.
  if (first > last) return 0;

  // The proof file.
  const std::filesystem::path proofPath = TemporaryFolder(tempFolder) / std::string(database::kManuscriptProofFile);
  {
    platform::CFile file;
    if (!file.Open(proofPath,
                   platform::CFile::modeCreate | platform::CFile::modeWrite | platform::CFile::shareExclusive)) {
      doc.ShowCommandMessage(platform::G("临时文件创建失败"));
      return 0;
    }
    // Declared after the file and so destroyed before it, while the file is still open. Write
    // errors are asked for while the stream exists.
    document::CodedFileStream stream(8192, &file);
    if (database::WriteManuscriptProof(doc, layout, first, last, stream) == 0 || stream.HasWriteError()) {
      doc.ShowCommandMessage(platform::G("小样文件生成失败"));
      return 0;
    }
  }
  platform::CFile proof;
  if (!proof.Open(proofPath, platform::CFile::modeRead)) {
    doc.ShowCommandMessage(platform::G("临时文件打开失败"));
    return 0;
  }

  // The temporary document.
  document::CEFADDoc* target = doc.OpenHelperDocument(database::kManuscriptDocumentFile, 1);
  // The document opened can be the source itself. It is then only marked as temporary, so the
  // check at the top stops the next attempt.
  if (target == &doc) {
    doc.m_docFlags = document::DocStateFlags::kTemporaryDocument;
    doc.ShowCommandMessage(platform::G(kInTemporaryFile));
    return 0;
  }
  if (!target) {
    doc.ShowCommandMessage(platform::G("临时文件打开失败"));
    return 0;
  }
  // Assigned, not added: the other document flags are cleared.
  target->m_docFlags = document::DocStateFlags::kTemporaryDocument;
  target->BeginUndoRecord(0, 0);
  for (int i = target->m_lines.GetUpperBound(); i >= 0; --i) target->DeleteLine(i, 1);
  {
    document::CodedFileStream stream(8192, &proof);
    database::FillManuscriptDocument(layout, stream, *target);
  }
  // The last line is removed only when another remains, so the document keeps at least one.
  if (target->m_lines.GetSize() > 1) target->DeleteLine(target->m_lines.GetUpperBound(), 0);
  target->EndUndoRecord(0, 0);
  target->m_caretLine = 0;
  target->m_caretOffset = 0;
  target->SetModifiedFlag(false);
  if (target->m_lines.GetSize() > 4) dialogs::ManuscriptPaperDialog::CenterOnPaper(*target);
  return 1;
}

}  // namespace app
