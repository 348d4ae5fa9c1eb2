// The DOS version's monochrome PCX pictures and the stored forms of the
// picture classes, fed arbitrary bytes: the decoder must read only inside the
// given bytes and write only inside its bit block.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "pageview/ctpic.h"
#include "pageview/mem.h"
#include "pageview/pcxpic.h"
#include "platform/cfile.h"
#include "textcore/archive.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::span<const std::uint8_t> bytes(data, size);
  pageview::CPCXPic pic;
  if (pic.LoadFromMemory(bytes)) {
    if (static_cast<std::size_t>(pic.Stride()) * static_cast<std::size_t>(pic.height()) != pic.Bits().size())
      std::abort();
    (void)pic.CreateBitmap();
  }

  // The stored forms of the PCX picture and the byte buffer.
  std::vector<std::uint8_t> copy(data, data + size);
  for (int kind = 0; kind < 2; ++kind) {
    try {
      platform::CMemFile file(copy);
      textcore::Archive ar(file, textcore::Archive::load);
      if (kind == 0) {
        pageview::CPCXPic loaded;
        loaded.Serialize(ar);
        (void)loaded.CreateBitmap();
      } else {
        pageview::CMem mem;
        mem.Serialize(ar);
      }
    } catch (const textcore::CArchiveException&) {
    } catch (const platform::CFileException&) {
    }
  }
  return 0;
}
