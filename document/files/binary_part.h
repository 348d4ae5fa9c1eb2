// The binary part of a document file: after the text part, a 0x1A marker, the
// format magic and a body of tagged segments (page objects, embedded items,
// page format, print options, view state), and for templates a trailer that
// can be read from the end of the file without reading the document.
//
// Every number is little-endian. A segment is a 32-bit tag, a 32-bit length
// and that many bytes (the end tag has neither length nor data; the older
// layouts, magics 0xEFADD0C1 to 0xEFADD0C3, have no lengths at all).
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "document/files/view_state.h"

namespace platform {
class CFile;
}

namespace document {

// Segment tags.
inline constexpr std::uint32_t kTagSeed = 0x00EFADE0;
inline constexpr std::uint32_t kTagPlainBody = 0x00EFADE1;   // plain-form header
inline constexpr std::uint32_t kTagPackedBody = 0x00EFADE2;  // packed-form header
inline constexpr std::uint32_t kTagPageObject = 0x000EFAD1;
inline constexpr std::uint32_t kTagOleItem = 0x00EFAD31;
inline constexpr std::uint32_t kTagFlatPageFormat = 0x00EFAD61;
inline constexpr std::uint32_t kTagPageFormat = 0x00EFAD62;
inline constexpr std::uint32_t kTagPrintInfo = 0x00EFAD91;
inline constexpr std::uint32_t kTagViewState = 0x00EFADA0;
inline constexpr std::uint32_t kTagTemplateInfo = 0x00EFADC2;
inline constexpr std::uint32_t kTagTemplateEnd = 0x00EFADC1;
inline constexpr std::uint32_t kTagBodyEnd = 0xEFADD0C1;

inline constexpr std::uint8_t kBinaryPartMarker = 0x1A;

// Messages of the reader, shown by the main frame after loading.
inline constexpr int kMsgDocumentDamaged = 158;
inline constexpr int kMsgUnknownSegment = 161;
inline constexpr int kMsgObjectsNotCreated = 162;
inline constexpr int kMsgOleItemsNotCreated = 163;
inline constexpr int kMsgNewerVersion = 164;  // a printf form with the distance
// The text of a reader message (GBK); empty for another id.
std::string BinaryPartMessageText(int id);

// A 32-bit value whose upper 24 bits are 0xEFADD0.
inline bool IsFormatMagic(std::uint32_t v) { return (v >> 8) == 0xEFADD0; }
// The end tag, the page-object tag and every tag whose bits 8 to 23 are 0xEFAD.
inline bool IsValidSegmentTag(std::uint32_t tag) {
  return tag == kTagBodyEnd || tag == kTagPageObject || ((tag >> 8) & 0xFFFF) == 0xEFAD;
}
// 0 when the value is no format magic; else how many versions newer than this
// one the file is (1 or more: a newer version wrote it).
int NewerVersionDistance(std::uint32_t magic);

// The template trailer at the end of a template file.
struct TemplateTrailer {
  TemplateInfo info{};
  std::string pageFormatText;  // the page format's description
  std::string printInfoText;   // the print options' description
  std::string title;
  std::string fileName;
};
// "无名模板": the title of a template that has none (GBK).
std::string UntitledTemplateTitle();

// The trailer's bytes: tag, the 48 bytes, the four strings, the total and
// the end tag.
std::string BuildTemplateTrailer(const TemplateTrailer& trailer);
// Reads the trailer from the end of the file: the last 32-bit value is the
// end tag, the one before it the total (above 0 and within the file), and the
// value at end - total - 8 the trailer tag. None when the file has no trailer
// or it cannot be read. The file position is left where it was.
std::optional<TemplateTrailer> ReadTemplateTrailer(platform::CFile& file);
// Rewrites the strings of the template file's trailer: the file's bytes up
// to the strings, the new strings, a new total and the end tag go whole to a
// temporary file beside it, which then replaces it; a failed write leaves the
// old template as it was. False when the file has no trailer or cannot be
// read or replaced.
bool RewriteTemplateTrailer(const std::filesystem::path& path, const TemplateTrailer& trailer);

}  // namespace document
