// What the editing tests share: a clean program state (a recording shell,
// no block owner, an empty block clipboard), documents filled from lines or
// from the GBK fixtures of tests/editing/data, commands run inside one undo
// record, and undoing everything.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "document/app_services.h"
#include "document/block_clipboard.h"
#include "document/efad_doc.h"
#include "platform/cp936.h"
#include "textcore/codes.h"
#include "support/test_support.h"

namespace edittest {

// The bold code in its stored form.
inline std::string Bold() {
  const std::uint16_t code = textcore::MakeControlCode(0x83, 0x81);
  return std::string{static_cast<char>(code & 0xFF), static_cast<char>(code >> 8)};
}

// A print-control code in its stored form: the parameter byte, then the
// class byte less 0x60.
inline std::string Code(int codeClass, int parameter) {
  return {static_cast<char>(parameter), static_cast<char>(codeClass - 0x60)};
}

// A two-byte code of the group in its current form (class, parameter
// searched in the code group table).
inline std::string CodeOfGroup(int wanted) {
  for (int cls = 0x81; cls <= 0x9F; ++cls)
    for (int param = 0x80; param <= 0xFF; ++param)
      if (textcore::CodeGroupOf(static_cast<unsigned char>(cls), static_cast<unsigned char>(param)) == wanted)
        return std::string{static_cast<char>(param), static_cast<char>(cls - 0x60)};
  return {};
}

inline std::filesystem::path DataPath(std::string_view name) {
  return std::filesystem::path(EFAD_TEST_DATA) / "data" / std::string(name);
}

// The lines of a GBK text file (CR LF or LF line ends), without line ends.
inline std::vector<std::string> ReadGbkLines(std::string_view name) {
  const std::string bytes = efadtest::ReadFile(DataPath(name));
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < bytes.size()) {
    std::size_t end = bytes.find('\n', at);
    if (end == std::string::npos) end = bytes.size();
    std::string line = bytes.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    at = end + 1;
  }
  return lines;
}

class EditingFixture : public ::testing::Test {
 protected:
  EditingFixture() : shellScope_(shell) {
    document::CommandStatusText() = document::ReadyStatusText();
    document::TheBlockClipboard().Clear();
  }
  ~EditingFixture() override {
    document::TheBlockClipboard().Clear();
    document::TheBlockClipboard().ClearObjects();
    document::BlockOwner = nullptr;
  }

  // Replaces the text without recording; each text gets a hard return.
  static void SetText(document::CEFADDoc& doc, const std::vector<std::string>& texts) {
    doc.m_lines.RemoveAll();
    for (const std::string& t : texts) doc.m_lines.Add("\n" + t);
    doc.m_lines.ResetModifiedRange();
  }
  // Replaces the lines (line-end byte first) without recording.
  static void SetLines(document::CEFADDoc& doc, const std::vector<std::string>& lines) {
    doc.m_lines.RemoveAll();
    for (const std::string& l : lines) doc.m_lines.Add(l);
    doc.m_lines.ResetModifiedRange();
  }
  static void LoadFixture(document::CEFADDoc& doc, std::string_view name) { SetText(doc, ReadGbkLines(name)); }
  // The lines, line-end bytes included.
  static std::vector<std::string> Lines(const document::CEFADDoc& doc) {
    return std::vector<std::string>(doc.m_lines.begin(), doc.m_lines.end());
  }
  static std::vector<std::string> Texts(const document::CEFADDoc& doc) {
    std::vector<std::string> texts;
    for (int i = 0; i < doc.m_lines.GetSize(); ++i) texts.emplace_back(doc.m_lines.Text(i));
    return texts;
  }
  // Runs a command inside one undo record, as the executors do.
  template <typename F>
  static void Recorded(document::CEFADDoc& doc, F&& command, int line = 0, int column = 0) {
    doc.BeginUndoRecord(line, static_cast<std::int16_t>(column));
    command();
    doc.EndUndoRecord(line, column);
  }
  static void UndoAll(document::CEFADDoc& doc) {
    for (int guard = 0; doc.CanUndo() && guard < 10000; ++guard) {
      std::int32_t line = 0, column = 0;
      doc.Undo(line, column);
    }
  }
  static void SetBlock(document::CEFADDoc& doc, int type, int firstLine, int lineCount, int startColumn,
                       int endColumn) {
    doc.m_blockType = static_cast<std::uint8_t>(type);
    doc.m_blockFirstLine = firstLine;
    doc.m_blockLineCount = lineCount;
    doc.m_blockStartColumn = startColumn;
    doc.m_blockEndColumn = endColumn;
  }

  document::RecordingShell shell;

 private:
  document::ScopedShell shellScope_;
};

}  // namespace edittest
