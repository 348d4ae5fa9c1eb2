// The layout of a text box's own lines, the editor document of a text box
// (its lines written back into the box when it closes), and the helper
// documents that commands open for their generated results.
#include <filesystem>

#include "document/app_services.h"
#include "document/efad_doc.h"
#include "document/objects/editor_lines.h"
#include "document/undo/object_change.h"
#include "textcore/archive.h"
#include "platform/cp936.h"
#include "platform/files.h"
#include "platform/launcher.h"
#include "platform/prompter.h"
#include "textcore/units.h"

namespace document {

// Rebuilds the box's layout from its lines, using this document's text width and default character
// size. Without a measuring engine the layout stays reset.
void CEFADDoc::LayOutTextBox(pageview::TextBoxLines& box) {
  ShellServices& shell = CurrentShell();
  const std::string saved = shell.GetStatusText();
  shell.SetStatusText(platform::G("^5正在计算文本框相关数据,请稍候..."));
  box.ResetLayout();
  textcore::LineRenderer* renderer = MeasuringEngine();
  if (renderer) {
    // Shared by all lines: attributes left open at the end of one line carry into the next, so
    // lines must be measured in order from the first.
    textcore::CarriedAttrState state{};
    textcore::CharAttributes::InitCarried(state);
    SetDefaultCharSizeInState(state);
    const int textWidth = textcore::TenthMmToDots(GetTextAreaSize().cx);
    textcore::LineDescriptor d;
    d.m_document = this;
    d.m_inlineItems = &box.m_inlineItems;
    d.m_textWidth = textWidth;
    d.m_attrState = &state;
    int wrap = 0;
    for (std::size_t i = 0; i < box.m_lines.size(); ++i) {
      const std::string& stored = box.m_lines[i];
      const int line = static_cast<int>(i);
      // A soft-return line with more than blanks after a hard return (or
      // first) starts a paragraph.
      const auto kind = [&](std::size_t j) { return box.m_lines[j].empty() ? 0 : box.m_lines[j][0] & 0x0F; };
      // The search starts at 1 to skip the line-end byte. An empty string also counts as blank.
      const bool blank = stored.find_first_not_of(std::string_view("\x20\x7F", 2), 1) == std::string::npos;
      const bool paragraph = kind(i) == 0x0D && !blank && (i == 0 || kind(i - 1) == 0x0A);
      d.m_line = line;
      d.m_paragraphStart = paragraph ? 1 : 0;
      // The first line of a paragraph is measured against the full text width, and the lines after
      // it against the width that this first line turned out to have.
      d.m_lineWidth = paragraph ? textWidth : wrap;
      d.m_wrapWidth = paragraph ? wrap : 0;
      d.m_text = stored;
      renderer->SetLine(d, 1);
      renderer->BuildAttributeDeltas();
      const int height = renderer->LineHeight();
      if (paragraph && height != 0) wrap = renderer->LineWidth();
      std::uint8_t flags = 0;
      if (renderer->HasPageBreak()) flags |= kLinePageBreak;
      if (paragraph && height != 0) flags |= kLineParagraphStart;
      if (renderer->HasSingleByte()) flags |= kLineSingleByte;
      if (renderer->HasDoubleByte()) flags |= kLineDoubleByte;
      if (renderer->HasTableLine()) flags |= kLineTableLine;
      // Exactly one width and one metrics entry is added per line, even at height 0, so both stay
      // parallel to m_lines.
      box.m_lineWidths.Add(static_cast<std::uint32_t>(renderer->LineWidth()));
      box.m_lineMetrics.Add(
          {static_cast<std::uint16_t>(height),
           static_cast<std::uint16_t>(static_cast<std::int16_t>(height ? renderer->LineSpacing() : 0)), flags});
      textcore::theDataManager.Append(box.m_layoutBlock, renderer->AttributeDelta());
      // Comes after the line's results are stored, and hands its closing attributes on to the next
      // line.
      renderer->CarryAttrState();
    }
  }
  shell.SetStatusText(saved);
}

void CEFADDoc::WriteBackTextBox() {
  if (m_modifiedAtClose != 1 || !m_editedTextBox || !m_textBoxOwner) return;
  // Cleared at once, so that a second call does not write the same text or add another undo
  // record.
  m_modifiedAtClose = 0;
  pageview::TextBoxLines& box = *m_editedTextBox;
  CEFADDoc& owner = *m_textBoxOwner;
  // The box's owner can undo the new text: one record, the box before and
  // after.
  pageview::CBaseCom* object = owner.FindObjectById(box.m_ownerId);
  // The copy must be made before the lines are replaced, since it is the "before" side of the undo
  // record. If the owner no longer finds the object, the text is still written but no record is
  // made.
  std::unique_ptr<textcore::CObject> before = object ? textcore::CloneObject(*object) : nullptr;
  box.m_lines.assign(m_lines.begin(), m_lines.end());
  // The owner does the layout, because the width and default size come from the document the box
  // stands in.
  owner.LayOutTextBox(box);
  if (auto* old = dynamic_cast<pageview::CBaseCom*>(before.get()); old && object) {
    // The record begins and ends at the caret place of the owner's last undo state, since the
    // typing took place in another document.
    const int line = owner.undoEndState_.caretLine;
    const int column = owner.undoEndState_.caretColumn;
    owner.BeginUndoRecord(line, static_cast<std::int16_t>(column));
    RecordObjectChange(owner, *object, *old);
    owner.EndUndoRecord(line, column);
  }
  owner.MarkModifiedNoUndo();
  if (PageViewLink* view = owner.GetPageView(0)) view->InvalidateObject(box.m_ownerId);
}

// Writes back while the editor stays open. WriteBackTextBox acts only when m_modifiedAtClose is 1,
// so it is set here. Clearing the modified flag keeps the same changes from being handed back
// twice.
void CEFADDoc::HandBackTextBoxLines() {
  if (!OpenTextBoxOwner() || !IsModified()) return;
  m_modifiedAtClose = 1;
  SetModifiedFlag(false);
  WriteBackTextBox();
}

void CEFADDoc::TakeTextBoxEditorLines() {
  DocumentList* list = GetDocList();
  if (!list) return;
  for (CDocumentBase* d : list->Documents())
    if (auto* editor = dynamic_cast<CEFADDoc*>(d); editor && editor != this && editor->OpenTextBoxOwner() == this)
      editor->HandBackTextBoxLines();
}

// The owner is held as a plain pointer, so it is looked up in the document list before it is
// returned. The result is none once the owner has closed.
CEFADDoc* CEFADDoc::OpenTextBoxOwner() const {
  DocumentList* list = GetDocList();
  if (!m_editedTextBox || !m_textBoxOwner || !list || !list->Contains(m_textBoxOwner)) return nullptr;
  return m_textBoxOwner;
}

std::string CEFADDoc::TextBoxEditorTitle() const { return platform::G("文本框编辑<所处文档:") + GetTitle() + ">"; }

// Closes the editors of this box and drops their changes. With m_editedTextBox cleared,
// WriteBackTextBox returns at its first test.
void CEFADDoc::CloseTextBoxEditors(const pageview::TextBoxLines* box) {
  DocumentList* list = GetDocList();
  if (!list || !box) return;
  for (CDocumentBase* d : list->Documents()) {
    auto* editor = dynamic_cast<CEFADDoc*>(d);
    if (!editor || editor == this || editor->m_editedTextBox != box || !list->Contains(editor)) continue;
    editor->m_editedTextBox = nullptr;  // nothing is written back
    list->Close(editor);
  }
}

// An open owner does not prove that the box still exists, since it may have been removed. The
// addresses are only compared, and m_editedTextBox is not followed.
bool EditsBoxOfOpenOwner(const CEFADDoc& doc) {
  const CEFADDoc* owner = doc.OpenTextBoxOwner();
  if (!owner) return false;
  for (const auto& object : owner->m_objects)
    if (dynamic_cast<const pageview::TextBoxLines*>(object.get()) == doc.m_editedTextBox) return true;
  return false;
}

EditorLinesInBoxes::EditorLinesInBoxes(const CEFADDoc& owner) {
  DocumentList* list = owner.GetDocList();
  if (!list) return;
  for (CDocumentBase* d : list->Documents()) {
    auto* editor = dynamic_cast<CEFADDoc*>(d);
    if (!editor || editor->OpenTextBoxOwner() != &owner || !editor->IsModified() || !EditsBoxOfOpenOwner(*editor))
      continue;
    pageview::TextBoxLines& box = *editor->m_editedTextBox;
    std::vector<std::string> lines(editor->m_lines.begin(), editor->m_lines.end());
    // After the swap the box has the editor's lines and `lines` has the box's own, which are kept
    // for the destructor. The layout is not redone, so it still describes the box's own lines.
    lines.swap(box.m_lines);
    kept_.emplace_back(&box, std::move(lines));
  }
}

EditorLinesInBoxes::~EditorLinesInBoxes() {
  // The boxes are reached by address, so they must outlive this holder.
  for (auto& [box, lines] : kept_) box->m_lines.swap(lines);
}

// Unlike WriteBackTextBox this makes no undo record and does not mark the owner as modified; both
// are left to the caller. True when lines were taken, and the box is then laid out again.
bool CEFADDoc::TakeEditorLinesIntoBox(pageview::TextBoxLines& box) {
  DocumentList* list = GetDocList();
  if (!list) return false;
  bool taken = false;
  for (CDocumentBase* d : list->Documents()) {
    auto* editor = dynamic_cast<CEFADDoc*>(d);
    if (!editor || editor == this || editor->m_editedTextBox != &box || editor->OpenTextBoxOwner() != this ||
        !editor->IsModified())
      continue;
    box.m_lines.assign(editor->m_lines.begin(), editor->m_lines.end());
    editor->SetModifiedFlag(false);
    taken = true;
  }
  if (taken) LayOutTextBox(box);
  return taken;
}

CEFADDoc* CEFADDoc::OpenHelperDocument(std::string_view name, int inTemporaryFolder) {
  DocumentList* list = GetDocList();
  if (!list) return nullptr;
  std::error_code ec;
  const std::filesystem::path folder = inTemporaryFolder ? platform::TempFolder() : platform::ProgramFolder();
  const std::filesystem::path path = folder / platform::GbkToUtf8(name);
  if (!std::filesystem::exists(path, ec)) {
    // A file that cannot be made cannot be opened either: say so and stop.
    if (platform::WriteFileSafely(path, "\r\n")) {
      platform::AfxMessageBox(platform::G("不能创建文件 ") + platform::Utf8ToGbk(path.string()),
                              platform::MB_OK | platform::MB_ICONSTOP);
      return nullptr;
    }
  }
  ApplicationState& app = TheAppState();
  // The earlier value is put back instead of false, so that a helper opened while another is being
  // opened does not end the outer one's state.
  const bool wasOpeningHelper = app.openingHelperDocument;
  app.openingHelperDocument = true;
  auto* doc = dynamic_cast<CEFADDoc*>(list->OpenDocumentFile(platform::Utf8ToGbk(path.string()), false));
  app.openingHelperDocument = wasOpeningHelper;
  if (!doc) return nullptr;
  doc->m_addToRecentList = 0;
  doc->ResetLayout(1);
  CurrentShell().ShowDocument(*doc);
  return doc;
}

}  // namespace document
