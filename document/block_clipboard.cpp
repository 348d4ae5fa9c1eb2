// The block clipboard's plain text and the mark of ours on the system
// clipboard.
#include "document/block_clipboard.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>

#include "document/efad_doc.h"
#include "document/links.h"
#include "pageobjects/object_anchor.h"
#include "platform/cp936.h"
#include "platform/files.h"
#include "platform/byte_order.h"
#include "platform/clipboard.h"
#include "textcore/gbk_text.h"
#include "textcore/line_store.h"
#include "textcore/table_lines.h"

namespace document {

std::string CEFADDoc::GetBlockClipboardText() {
  const BlockClipboard& clipboard = TheBlockClipboard();
  std::string out;
  const int type = clipboard.m_blockType;
  if (type < 1 || type > 4) return out;
  const std::size_t count = clipboard.m_lines.size();
  if (type == 2) {
    for (std::size_t i = 0; i < count; ++i) {
      const std::string& stored = clipboard.m_lines[i];
      const std::string_view text = stored.empty() ? std::string_view() : std::string_view(stored).substr(1);
      std::string row;
      if (textcore::TableRowToTabText(text, &row) < 0) continue;  // a rule row
      if (!out.empty()) out += "\r\n";
      out += row;
    }
    return out;
  }
  // Where a soft line end joins two lines, a blank keeps a word that ends
  // one line apart from a word that starts the next.
  unsigned char lastByte = ' ';
  bool joined = false;
  for (std::size_t i = 0; i < count; ++i) {
    const std::string& stored = clipboard.m_lines[i];
    const std::string_view text = stored.empty() ? std::string_view() : std::string_view(stored).substr(1);
    if (joined && textcore::IsAsciiAlnum(lastByte) && textcore::IsAsciiAlnum(textcore::FirstVisibleChar(text)))
      out += ' ';
    std::string visible;
    unsigned char last = ' ';
    textcore::CopyVisibleText(text, &last, &visible);
    if (!visible.empty()) lastByte = last;
    out += visible;
    const int kind = stored.empty() ? 0x0A : static_cast<unsigned char>(stored[0]) & 0x0F;
    const bool soft = kind == textcore::LineStore::kSoftReturn;
    const bool lastLine = i + 1 == count;
    joined = false;
    if (type == 1 ? (!soft || lastLine) : (!soft && !lastLine)) {
      out += "\r\n";
      lastByte = ' ';
    } else if (!lastLine) {
      joined = true;
    }
  }
  return out;
}

int CEFADDoc::PutClipboardMark(std::uint32_t mark) {
  platform::ClipboardData data;
  std::vector<std::uint8_t> value(4);
  platform::StoreLe32(value.data(), mark);
  data.own = std::move(value);
  if (mark == kMarkBlockData) data.text = GetBlockClipboardText();
  return platform::CurrentClipboard().Write(data) ? 1 : 0;
}

}  // namespace document

namespace document {

void CEFADDoc::PasteItemsFromCopyFile(std::vector<std::uint16_t>& storedIds, std::vector<std::uint16_t>& newIds) {
  if (!TheBlockClipboard().m_holdsOleItems) return;
  const std::optional<std::string> file =
      platform::ReadWholeFile(std::filesystem::path(platform::GbkToUtf8(MakeDataFilePath(kClipboardItemFileName))));
  if (!file) return;
  const std::vector<std::uint8_t> bytes(file->begin(), file->end());
  // Each item: its number, the length of its stored form, the stored form.
  std::size_t at = 0;
  while (bytes.size() - at >= 8) {
    const std::int32_t number = static_cast<std::int32_t>(platform::LoadLe32(bytes.data() + at));
    const std::uint32_t length = platform::LoadLe32(bytes.data() + at + 4);
    if (length > bytes.size() - at - 8) break;  // a damaged entry ends the reading
    pageview::StoredOleItem item;
    item.m_itemNumber = number;
    item.m_storedBytes.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at + 8),
                              bytes.begin() + static_cast<std::ptrdiff_t>(at + 8 + length));
    at += 8 + length;
    // The number is the file's: any value, so the id is worked out without
    // overflow (an id keeps the low 16 bits either way).
    storedIds.push_back(static_cast<std::uint16_t>(static_cast<std::uint32_t>(number) +
                                                   static_cast<std::uint32_t>(pageview::kOleItemIdBase)));
    // An item here already whose stored form equals the copy's is the same
    // item: its anchor codes name it.
    const pageview::StoredOleItem* same = nullptr;
    for (const pageview::StoredOleItem& existing : m_oleItems)
      if (existing.m_extentX == item.m_extentX && existing.m_extentY == item.m_extentY &&
          existing.m_storedBytes == item.m_storedBytes) {
        same = &existing;
        break;
      }
    if (same) {
      newIds.push_back(static_cast<std::uint16_t>(same->m_itemNumber + pageview::kOleItemIdBase));
      continue;
    }
    item.m_itemNumber = NextItemNumber();
    item.m_layer = 0;
    AssignItemLayer(&item);
    m_oleItems.push_back(std::move(item));
    RecordOleItemInsertion(m_oleItems.back());
    newIds.push_back(static_cast<std::uint16_t>(m_oleItems.back().m_itemNumber + pageview::kOleItemIdBase));
  }
}

}  // namespace document
