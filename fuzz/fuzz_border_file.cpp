// Border files (".bd", one stored ornamental border each) fed arbitrary
// bytes: the border read from the file, then its two glyph programs drawn
// around a rectangle as the designer's preview and the page draw them, both
// with corner turning and as a pinwheel, turned and not. A file that cannot
// be read leaves the border as it was.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "check.h"
#include "pageobjects/border_draw.h"
#include "pageobjects/border_file.h"
#include "platform/metafile.h"
#include "scratch_folder.h"
#include "textcore/border.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::filesystem::path file = fuzzing::PutFile("border.bd", fuzzing::Bytes(data, size));
  textcore::CBorder border;
  border.m_cornerTurning = 77;
  if (!pageview::ReadBorderFile(file, border)) {
    fuzzing::Check(border.m_cornerTurning == 77 && border.IsPlain());
    return 0;
  }
  textcore::CBorder copy(border);
  fuzzing::Check(copy.IsEqual(border) == 1);

  platform::RecordingDeviceContext dc;
  const platform::Rect rect{100, 100, 700, 420};
  pageview::Draw(border, dc, rect, 2, 40, 0x336699, nullptr, 0, nullptr, 1);
  pageview::Draw(border, dc, rect, 0, 25, 0x000000, nullptr, 900, nullptr, 0);
  border.m_cornerTurning = 1 - (border.m_cornerTurning & 1);
  const platform::Rect clip{0, 0, 300, 300};
  pageview::Draw(border, dc, rect, 1, 60, 0xFF0000, nullptr, 0, &clip, 1);
  return 0;
}
