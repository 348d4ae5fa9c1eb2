// The block store's readers fed arbitrary bytes: one-block records (as page
// objects and borders read them from document files), with and without an
// archive, the whole-store form, and keyed reads over whatever was loaded.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/cfile.h"
#include "textcore/archive.h"
#include "textcore/data_manager.h"

namespace {

// Runs keyed reads, then edits, then sequential reads on one block, so the last reads meet a block
// the edits have already changed. Handle 0 stands for no block and is skipped.
void Exercise(textcore::CDataManger& store, textcore::BlockHandle h) {
  if (h == 0) return;
  store.AddFlags(h, textcore::BlockFlags::kKeyed);
  std::uint8_t buffer[16];
  std::string text;
  for (std::uint16_t key = 0; key < 8; ++key) {
    const std::uint8_t* data = nullptr;
    const int length = store.GetEntry(h, key, &data);
    // Touching the last byte shows that the reported length really is readable behind the pointer;
    // volatile keeps the compiler from dropping the load.
    if (data && length > 0 && length <= 0xFFFC) {
      volatile std::uint8_t last = data[length - 1];
      (void)last;
    }
    store.GetEntryBytes(h, key, buffer);
    store.GetEntryString(h, key, text);
  }
  store.SetEntry(h, 3, "abc", 3, true);
  store.SetEntry(h, 4, nullptr, 1, true);
  store.DeleteEntry(h, 1);
  // The two reads after this take no handle: they go on from the block and place that BeginRead
  // set in the store.
  store.BeginRead(h);
  store.ReadString(text);
  store.ReadBytes(buffer, 4);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  {
    textcore::CDataManger store;
    std::size_t position = 0;
    // Declared outside the loop, so from the second record on the load receives the handle left by
    // the previous one, unlike the archive pass below, which starts each record from 0.
    textcore::BlockHandle held = 0;
    for (int i = 0; i < 64; ++i) {
      const long long next = store.LoadHandleBytes(held, bytes, position);
      if (next < 0) break;
      Exercise(store, held);
      // The next record starts where this one ended.
      position = static_cast<std::size_t>(next);
    }
  }
  {
    textcore::CDataManger store;
    platform::CMemFile file(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    textcore::Archive ar(file, textcore::Archive::load);
    try {
      for (int i = 0; i < 64; ++i) {
        textcore::BlockHandle h = 0;
        if (!store.SerializeHandle(h, ar)) break;
        Exercise(store, h);
      }
    } catch (const textcore::CArchiveException&) {
    } catch (const platform::CFileException&) {}
  }
  {
    textcore::CDataManger store;
    platform::CMemFile file(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    textcore::Archive ar(file, textcore::Archive::load);
    try {
      store.Serialize(ar);
      // The handles are tried whether or not the load produced them, so unknown ones are exercised
      // too; a load that throws skips this loop.
      for (textcore::BlockHandle h = 1; h <= 8; ++h) Exercise(store, h);
    } catch (const textcore::CArchiveException&) {
    } catch (const platform::CFileException&) {}
  }
  return 0;
}
