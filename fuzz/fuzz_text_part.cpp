// The document's text-part readers on arbitrary file contents: the coded
// forms (with a key made from "@"), the oldest scrambled form, raw RTF and
// HTML text, form data, the hexadecimal view and the plain and older texts.
// The first byte of the input chooses the reader and its options.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "document/app_services.h"
#include "document/doc_framework.h"
#include "document/efad_doc.h"
#include "document/files/coded_file_stream.h"
#include "document/files/coded_header.h"
#include "document/files/doc_text_part.h"
#include "platform/cfile.h"
#include "platform/prompter.h"
#include "textcore/archive.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t steer = data[0];
  std::vector<std::uint8_t> bytes(data + 1, data + size);

  platform::ScriptedPrompter prompter;
  platform::ScopedPrompter scope(prompter);
  document::RecordingShell shell;
  document::ScopedShell shellScope(shell);
  document::TheMainWindowQueue().Clear();

  document::TextReadOptions& options = document::TheTextReadOptions();
  options = document::TextReadOptions();
  options.previewing = (steer & 0x80) != 0;
  options.plainText = (steer & 0x40) != 0;
  static const int kClasses[] = {document::kExtensionOther, document::kExtensionHtml, document::kExtensionRtf,
                                 document::kExtensionAtt};
  options.extensionClass = kClasses[(steer >> 4) & 3];
  options.binaryView = (steer & 0x0F) == 0x0F;

  // One document for every run (making one maps its undo windows).
  static document::CEFADDoc& doc = *new document::CEFADDoc;
  doc.m_lines.RemoveAll();
  doc.m_fileCoding = 0;
  doc.m_password.fill(0);
  doc.m_dosTable = document::kBuiltInDosTable;
  switch (steer & 0x03) {
    case 1: doc.m_fileCoding = document::kCodingDos; break;
    case 2: doc.m_fileCoding = document::kCodingLzhuf; break;
    case 3: doc.m_fileCoding = document::kCodedKindOldest; break;
    default: break;
  }
  doc.m_password[0] = '@';
  std::array<std::uint8_t, 84> header{};
  std::array<std::uint8_t, 16> key{};
  document::MakeCodedHeader(
      header, doc.m_fileCoding == document::kCodingDos ? document::kCodedKindDos : document::kCodedKindDocument, "@",
      {}, key);
  doc.m_fileKey = key;

  platform::CMemFile file(std::move(bytes));
  int result = 0;
  try {
    textcore::Archive ar(file, textcore::Archive::load);
    result = doc.SerializeText(ar);
  } catch (const std::exception&) {
    return 0;
  }
  if (result > static_cast<int>(file.GetLength())) __builtin_trap();  // never beyond the file
  for (int i = 0; i < doc.m_lines.GetSize(); ++i) {
    const std::string_view line = doc.m_lines.GetAt(i);
    if (line.empty() || (line[0] != '\n' && line[0] != '\r')) __builtin_trap();
    if (line.size() > 1 + 2010 && !options.binaryView) __builtin_trap();
  }
  options = document::TextReadOptions();
  return 0;
}
