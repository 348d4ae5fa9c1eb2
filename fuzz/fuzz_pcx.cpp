// The DOS version's monochrome PCX pictures and the stored forms of the
// picture classes, the byte buffer, gradient pictures and the page-object
// head, fed arbitrary bytes: the decoder must read only inside the given
// bytes and write only inside its bit block; damaged stored forms end in the
// archive's exception or an empty object.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "pageobjects/base_com.h"
#include "pageobjects/ctpic.h"
#include "pageobjects/mem.h"
#include "pageobjects/pcxpic.h"
#include "platform/cfile.h"
#include "textcore/archive.h"

namespace {

// The pixels a stored gradient picture would make: its clip rectangle
// clamped to its area.
std::uint64_t StoredGradientPixels(const std::vector<std::uint8_t>& stored) {
  if (stored.size() < 34) return 0;
  auto at = [&stored](std::size_t offset) {
    return static_cast<std::int32_t>(stored[offset] | (stored[offset + 1] << 8) | (stored[offset + 2] << 16) |
                                     (static_cast<std::uint32_t>(stored[offset + 3]) << 24));
  };
  const std::int64_t width = at(6), height = at(10);
  const std::int64_t left = std::max<std::int64_t>(at(18), 0), top = std::max<std::int64_t>(at(22), 0);
  const std::int64_t right = std::min<std::int64_t>(at(26), width), bottom = std::min<std::int64_t>(at(30), height);
  if (right <= left || bottom <= top) return 0;
  return static_cast<std::uint64_t>(right - left) * static_cast<std::uint64_t>(bottom - top);
}

}  // namespace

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
  for (int kind = 0; kind < 4; ++kind) {
    try {
      platform::CMemFile file(copy);
      textcore::Archive ar(file, textcore::Archive::load);
      if (kind == 0) {
        pageview::CPCXPic loaded;
        loaded.Serialize(ar);
        (void)loaded.CreateBitmap();
      } else if (kind == 1) {
        pageview::CMem mem;
        mem.Serialize(ar);
      } else if (kind == 2) {
        // Gradients are made pixel by pixel; a stored one may legitimately
        // hold millions of pixels, which only slows the search down.
        if (StoredGradientPixels(copy) > (1u << 20)) continue;
        pageview::CCtPic gradient;
        gradient.Serialize(ar);
        (void)gradient.CreateBitmap();
      } else {
        pageview::CBaseCom object;
        object.Serialize(ar);
      }
    } catch (const textcore::CArchiveException&) {
    } catch (const platform::CFileException&) {}
  }
  return 0;
}
