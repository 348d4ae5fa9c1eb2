/*
 * Turns fixture bytes into stored lines and drives a document through commands, undo and saving. A
 * stored line is one line-end byte followed by its text: SetTexts adds that byte and Texts gives
 * the lines back without it. Command wraps a callback in an undo record, which UndoAll can take
 * back later.
 */
#include "edit_test_support.h"

#include <filesystem>

#include "document/doc_framework.h"
#include "support/qt_app.h"
#include "support/test_support.h"

namespace edittest {

std::string ReadFixture(const std::string& name) {
  return efadtest::ReadFile(std::filesystem::path(EFAD_TEST_DATA) / "data" / name);
}

std::vector<std::string> SplitFixtureLines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < bytes.size()) {
    std::size_t end = bytes.find("\r\n", at);
    // A last line without CR LF still counts: "a\r\nb" gives two lines, while "a\r\n" gives one,
    // as at then equals the size.
    if (end == std::string::npos) end = bytes.size();
    lines.push_back("\n" + bytes.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

EditFixture::EditFixture() : shellScope_(shell), prompterScope_(prompter) {
  efadtest::EnsureQtApp();  // typeset re-flow measures lines with the line engine
  document::TheAppState().Reset();
  document::TheMainWindowQueue().Clear();
}

EditFixture::~EditFixture() {
  document::TheAppState().Reset();
  document::TheMainWindowQueue().Clear();
}

void EditFixture::SetTexts(const std::vector<std::string>& texts) {
  std::vector<std::string> lines;
  for (const std::string& t : texts) lines.push_back("\n" + t);
  SetStoredLines(lines);
}

void EditFixture::SetStoredLines(const std::vector<std::string>& lines) {
  doc.m_lines.RemoveAll();
  for (const std::string& l : lines) doc.m_lines.Add(l);
  doc.m_lines.ResetModifiedRange();
}

std::vector<std::string> EditFixture::Texts() const {
  std::vector<std::string> out;
  for (int i = 0; i <= doc.m_lines.GetUpperBound(); ++i) out.emplace_back(doc.m_lines.Text(i));
  return out;
}

void EditFixture::Command(const std::function<void()>& command) {
  doc.BeginUndoRecord(line, static_cast<std::int16_t>(column));
  command();
  // Reads line and column again, so the record closes with the caret as the command left it.
  doc.EndUndoRecord(line, column);
}

int EditFixture::UndoAll() {
  int count = 0;
  // The cap ends the loop even if CanUndo stays true after an Undo.
  while (doc.CanUndo() && count < 10000) {
    std::int32_t l = 0, c = 0;
    doc.Undo(l, c);
    ++count;
  }
  return count;
}

std::string EditFixture::SavedBytes() {
  efadtest::TempFolder folder;
  const std::filesystem::path path = folder.path() / "saved.txt";
  EXPECT_TRUE(doc.OnSaveDocument(path.string()));
  return efadtest::ReadFile(path);
}

}  // namespace edittest
