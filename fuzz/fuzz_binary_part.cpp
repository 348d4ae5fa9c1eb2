// The document's binary-part reader on arbitrary bytes after the text part.
// The last byte steers what the file itself cannot: packed or plain reading,
// the file coding (plain, DOS-compatible, LZHUF) and the Shift key that
// reads past a bad checksum. A document read this way is written again and
// read back, so the writer meets whatever the reader accepted.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "document/app_services.h"
#include "document/doc_framework.h"
#include "document/efad_doc.h"
#include "document/files/binary_part.h"
#include "platform/cfile.h"
#include "platform/key_state.h"
#include "platform/prompter.h"
#include "textcore/archive.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t steer = data[size - 1];
  platform::ScriptedPrompter prompter;
  platform::ScopedPrompter scope(prompter);
  platform::ScopedShiftKey shift((steer & 0x10) != 0);
  static const unsigned codings[] = {0, 6, 8, 0};

  // Two documents for the whole run (making one maps its undo windows),
  // emptied of what the last input left.
  static document::CEFADDoc first, second;
  for (document::CEFADDoc* d : {&first, &second}) {
    d->m_objects.clear();
    d->m_oleItems.clear();
    d->m_pageFormat = document::PageFormat();
    d->m_printInfo = document::CDocPrintInfo();
    d->m_viewState = document::ViewState();
    d->m_saveFormat = 0;
    if (d->m_lines.IsEmpty()) d->m_lines.Add("\n^#obj(00001,0)");
  }
  document::CEFADDoc& doc = first;
  doc.m_fileCoding = codings[(steer >> 1) & 3];
  doc.m_fileKey = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  {
    platform::CMemFile file(std::vector<std::uint8_t>(data, data + size - 1));
    textcore::Archive ar(file, textcore::Archive::load);
    doc.m_packedBody = steer & 1;
    doc.SerializeBody(ar);
    doc.m_packedBody = 0;
  }
  document::TheMainWindowQueue().Clear();
  document::TheAppState().Reset();

  if (doc.m_saveFormat != 0 && doc.m_saveFormat != 2) __builtin_trap();
  platform::CMemFile out;
  {
    textcore::Archive ar(out, textcore::Archive::store);
    doc.m_packedBody = steer & 1;
    doc.SerializeBody(ar);
    ar.Close();
  }
  out.SeekToBegin();
  document::CEFADDoc& back = second;
  back.m_fileCoding = doc.m_fileCoding;
  back.m_fileKey = doc.m_fileKey;
  {
    textcore::Archive ar(out, textcore::Archive::load);
    back.m_packedBody = steer & 1;
    back.SerializeBody(ar);
  }
  // What was written reads back without a problem and with every object
  // that was to be stored (an anchored object only while its code is in the
  // text).
  std::size_t kept = 0;
  for (const auto& object : doc.m_objects)
    if (!object->IsAnchored() || object->m_id == 1) ++kept;
  if (!document::TheMainWindowQueue().Pending().empty()) __builtin_trap();
  if (back.m_objects.size() != kept || back.m_oleItems.size() != doc.m_oleItems.size()) __builtin_trap();
  document::TheAppState().Reset();
  return 0;
}
