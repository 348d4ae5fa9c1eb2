/*
 * Splits a document's undo journal into records and items so that tests can inspect them.
 * ReadJournal steps from record to record by the size in each header and measures the items with
 * DataSize, since an item does not carry its own length.
 */
#include "doc_test_support.h"

#include "platform/byte_order.h"

namespace doctest {

namespace {

// Unpacks to a null destination, so only the number of packed bytes is wanted; a negative result
// means failure.
int Stored(const std::uint8_t* p, int n, std::size_t room) { return document::UnpackUndoText(nullptr, p, n, room); }

// Keeps the sign, which the text lengths use.
std::int16_t S16(const std::uint8_t* p) { return static_cast<std::int16_t>(platform::LoadLe16(p)); }

// Bytes of an item's data, by its kind; -1 when it cannot be measured.
int DataSize(int kind, const std::uint8_t* d, std::size_t room) {
  switch (kind) {
    case 1: return 16;
    case 2: {
      int s = Stored(d + 12, static_cast<std::int32_t>(platform::LoadLe32(d + 8)), room - 12);
      return s < 0 ? -1 : 12 + s;
    }
    case 3:
    case 10:
    case 23: {
      int s = Stored(d + 8, S16(d + 6), room - 8);
      return s < 0 ? -1 : 8 + s;
    }
    case 4: {
      int a = Stored(d + 12, S16(d + 6), room - 12);
      if (a < 0) return -1;
      // The second text starts right behind the packed first one.
      int b = Stored(d + 12 + a, S16(d + 8), room - 12 - a);
      return b < 0 ? -1 : 12 + a + b;
    }
    case 7: {
      int n = S16(d + 8);
      n = n < 0 ? -n : n;
      // The length comes from offset 8 but its sign from offset 6: -3 and 5 give -5.
      int s = Stored(d + 12, S16(d + 6) < 0 ? -n : n, room - 12);
      return s < 0 ? -1 : 12 + s;
    }
    case 5: return 4;
    case 6:
    case 8:
    case 9:
    case 11:
    case 12: return 8;
    default: return -1;
  }
}

}  // namespace

std::vector<JournalRecord> ReadJournal(const document::CEFADDoc& doc) {
  std::vector<JournalRecord> out;
  auto bytes = doc.JournalBytes();
  std::uint32_t at = 0;
  while (at + document::kUndoHeaderSize <= bytes.size()) {
    const std::uint32_t size = platform::LoadLe32(bytes.data() + at + 24);
    // A size below the header's, such as 0, would keep the loop from advancing.
    if (size < document::kUndoHeaderSize || at + size > bytes.size()) break;
    JournalRecord r;
    r.offset = at;
    r.header.assign(bytes.begin() + at, bytes.begin() + at + document::kUndoHeaderSize);
    std::uint32_t item = at + document::kUndoHeaderSize;
    while (item + 4 <= at + size) {
      const int n = DataSize(bytes[item], bytes.data() + item + 4, bytes.size() - item - 4);
      if (n < 0) break;
      JournalItem it;
      it.kind = bytes[item];
      it.back = static_cast<std::uint32_t>(bytes[item + 1]) << 16 | platform::LoadLe16(bytes.data() + item + 2);
      it.data.assign(bytes.begin() + item + 4, bytes.begin() + item + 4 + n);
      r.items.push_back(std::move(it));
      item += 4 + static_cast<std::uint32_t>(n);
    }
    // False when an item could not be measured or ran past the record's end.
    r.itemsFillRecord = item == at + size;
    out.push_back(std::move(r));
    at += size;
  }
  return out;
}

}  // namespace doctest
