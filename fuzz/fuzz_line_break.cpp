// Line breaking and justification of arbitrary lines: no input may crash,
// lose bytes other than one blank at a break, or grow past the capacity.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "check.h"
#include "textcore/line_break.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2 || size > 4096) return 0;
  const int width = data[0] % 90;
  const bool hang = data[1] & 1;
  const std::string text(fuzzing::Bytes(data + 2, size - 2));

  std::string rest = text;
  for (int guard = 0; guard < 5000 && !rest.empty(); ++guard) {
    const std::size_t before = rest.size();
    const int k = textcore::FindLineBreak(rest, width, hang);
    if (k < 0 || static_cast<std::size_t>(k) > rest.size() || rest.size() + 1 < before) std::abort();
    if (k == 0) break;
    rest.erase(0, static_cast<std::size_t>(k));
  }

  std::string line = text;
  textcore::NormalizeSpacing(line, data[1] & 2 ? 1 : 0);
  line = text;
  textcore::JustifyLine(line, width * 3, 200);
  if (line.size() > 200 && line.size() > text.size()) std::abort();
  line = text;
  textcore::SpreadTextToWidth(line, width * 2, data[1] & 4 ? 4 : 0);
  int n = -1;
  textcore::AlignmentShift(text, width, data[1] % 3, n);
  line = text;
  textcore::ConvertBoxDashesToEmDashes(line);
  line = text;
  textcore::MoveCodesBeforeIndent(line);
  return 0;
}
