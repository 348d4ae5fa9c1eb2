// The readers of the stored settings fed arbitrary bytes: the recent-string
// lists, both settings records and the text of a profile file. Whatever they
// take must store and read back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "check.h"
#include "document/files/settings_blobs.h"
#include "platform/profile_store.h"

namespace {

template <typename Record>
void CheckRecord(std::span<const std::uint8_t> data) {
  // Made the right length with the magic in place, so the reader takes it.
  std::vector<std::uint8_t> blob(data.begin(), data.end());
  blob.resize(Record::kSize);
  std::size_t magicOffset = std::is_same_v<Record, document::AppSettings> ? 4 : 0;
  std::memcpy(blob.data() + magicOffset, &document::kSettingsMagic, 4);
  Record record;
  fuzzing::Check(record.FromStoredBlob(blob));
  Record again;
  fuzzing::Check(again.FromStoredBlob(record.ToStoredBlob(0x5A5A1234)));
  again.key = record.key;  // the key field holds no meaning after a load
  fuzzing::Check(std::memcmp(&again, &record, sizeof(Record)) == 0);
  if constexpr (std::is_same_v<Record, document::AppSettings>) {
    for (const auto& slot : record.chineseFonts)
      fuzzing::Check(slot.Face().size() <= 30 && slot.Display().size() <= 30);
    for (const auto& slot : record.westernFonts)
      fuzzing::Check(slot.Face().size() <= 30 && slot.Display().size() <= 30);
    fuzzing::Check(record.newDocumentTemplate.back() == '\0');
  } else {
    fuzzing::Check(record.windowPlacement.back() == '\0' && record.passwordDialogText.back() == '\0');
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);

  document::RecentStringLists lists;
  if (lists.FromStoredBlob(bytes)) {
    document::RecentStringLists again;
    fuzzing::Check(again.FromStoredBlob(lists.ToStoredBlob()));
    fuzzing::Check(again.lists == lists.lists);
  }

  CheckRecord<document::AppSettings>(bytes);
  CheckRecord<document::AppSettingsExtra>(bytes);

  // A profile text: whatever is read formats into a text that reads the same.
  platform::IniProfileStore store("/nonexistent-efad-fuzz/profile.ini");
  store.Parse(fuzzing::Bytes(data, size));
  const std::string formatted = store.Format();
  platform::IniProfileStore reread("/nonexistent-efad-fuzz/profile.ini");
  reread.Parse(formatted);
  fuzzing::Check(reread.Format() == formatted);
  return 0;
}
