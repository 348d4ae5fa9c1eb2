// What the program sniffs of a foreign file before it converts it, fed
// arbitrary bytes: the character set an HTML page declares (from its bytes,
// and from its file a block at a time), whether the file is UTF-8 (a block
// at a time), whether its head fits the format its extension names, and the
// copy of an HTML page the office converter is given in place of the page.
// What the file readers say agrees with what the readers of the whole
// bytes say, whatever the blocks; the converter's copy is UTF-8 with the
// mark, whatever the page's bytes and the character set it is read in.
//
// The first byte steers: bits 0-2 the block size, bit 3 the character set
// named in another spelling, bit 5 the page far into a long file (so that
// the copy is made over more than one piece), bit 6 the copy made at all.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "check.h"
#include "document/import/utf8_text.h"
#include "platform/files.h"
#include "platform/text_converter.h"
#include "scratch_folder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::uint8_t steer = data[0];
  const std::span<const std::uint8_t> bytes(data + 1, size - 1);
  const std::string_view text = fuzzing::Bytes(data + 1, size - 1);
  static const std::size_t kBlocks[] = {1, 2, 3, 4, 7, 16, 17, 4096};
  const std::size_t block = kBlocks[steer & 7];
  const std::filesystem::path page = fuzzing::PutFile("page.htm", text);

  const std::optional<std::string> declared = document::HtmlDeclaredCharset(bytes);
  fuzzing::Check(document::HtmlFileDeclaredCharset(page, block) == declared);
  fuzzing::Check(document::HtmlDeclaresCharset(bytes) == declared.has_value());
  fuzzing::Check(document::IsUtf8File(page, block) == document::IsUtf8Text(bytes));
  for (std::string_view ext : {"doc", "xls", "wps", "docx", "xlsx", "wri", "htm", "html", "txt"})
    (void)platform::LooksLikeFormat(text, ext);

  if (!(steer & 0x40)) return 0;
  // The page as the office converter gets it, in the set the program
  // finds for it: for a page that names none, the set of its text; for
  // one that declares a set, iconv's reading of that set.
  const bool utf8 = document::IsUtf8Text(bytes);
  std::string characterSet = (steer & 8) ? (utf8 ? "utf8" : "gb18030") : (utf8 ? "UTF-8" : "GBK");
  if (declared) characterSet = document::HtmlPageCharacterSet(page);
  std::filesystem::path source = page;
  if (steer & 0x20) {
    // Far enough in that the copy's pieces cut the page's bytes.
    std::string padded((1u << 20) - 5, ' ');
    padded.append(text);
    source = fuzzing::PutFile("long.htm", padded);
  }
  const std::filesystem::path copied = fuzzing::PutFile("copy.htm", "");
  fuzzing::Check(platform::WriteHtmlAsUtf8(source, characterSet, copied));
  const std::string copy = platform::ReadWholeFile(copied).value_or("-");
  const auto* copiedBytes = reinterpret_cast<const std::uint8_t*>(copy.data());
  fuzzing::Check(document::HasUtf8Mark(std::span<const std::uint8_t>(copiedBytes, copy.size())));
  fuzzing::Check(document::ScanUtf8(std::span<const std::uint8_t>(copiedBytes, copy.size())).validLength ==
                 copy.size());
  return 0;
}
