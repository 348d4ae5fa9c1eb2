// The print options of a document: which extras are printed, how a logical
// page is placed on the printer's sheet, which pages are printed and how
// they are numbered, booklet printing, copies, offsets and tiling spacing,
// and the chosen printer with its driver settings. They travel with the
// document: stored in its file after the tag 0x4550 (an older form carries
// the tag 0x4450), compared, copied into and out of the print properties
// dialog and described as text.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "textcore/archive.h"

namespace document {

// Bits of CDocPrintInfo::m_flags.
enum PrintFlags : std::uint32_t {
  kPrintBackground = 0x1,  // the paper's background colour and picture
  kPrintBindingLine = 0x2,
  kPrintPaperOutline = 0x4,
  kPrintColorTextAsGrey = 0x8,
  kPrintPrinterFonts = 0x10,  // the printer's own fonts
  kPrintNoPageNumbers = 0x20,
  kPrintTileSeparators = 0x40,  // separators between tiled pages
  kPrintRotate = 0x80,
  kPrintMirror = 0x100,
  kPrintJoinPages = 0x400,  // printer paper smaller than the logical paper
  kPrintTopLeft = 0x800,    // printer paper larger: logical paper at the top left
  kPrintTile = 0x1000,      // printer paper larger: tile logical pages
  kPrintBooklet = 0x10000,  // booklets of separately folded pages
  kPrintOddPagesOnly = 0x20000,
  kPrintEvenPagesOnly = 0x40000,
  kPrintCopiesByPrinter = 0x80000,
  kPrintFromCurrentPage = 0x2000000,
  kPrintAllPages = 0x4000000,
  kPrintBlockPages = 0x8000000,  // the pages of the current block
  kPrintPageRange = 0x10000000,
  kPrintRangeInPageNumbers = 0x20000000,
  kPrintSecondPictureMethod = 0x80000000,
};

class CDocPrintInfo : public textcore::CObject {
 public:
  static constexpr std::uint16_t kSerialTag = 0x4550;
  static constexpr std::uint16_t kOldSerialTag = 0x4450;
  static constexpr int kSchema = 1;
  static constexpr std::uint32_t kDefaultFlags = kPrintBackground | kPrintTopLeft | kPrintFromCurrentPage;
  static constexpr std::int16_t kUserPaperCode = 256;
  static constexpr std::size_t kReservedSize = 120;

  CDocPrintInfo();
  ~CDocPrintInfo() override = default;
  CDocPrintInfo(const CDocPrintInfo& other) { CopyFrom(other); }
  CDocPrintInfo& operator=(const CDocPrintInfo& other) {
    CopyFrom(other);
    return *this;
  }

  // Every field but the user paper width and length to its default, the
  // printer name and settings dropped.
  void SetDefaults();
  // Storing: tag 0x4550 and the stored fields (not the printer name,
  // settings or copies). Loading: tags 0x4550 and 0x4450; another tag throws
  // CArchiveException(generic) before anything changes; then the defaults
  // are set, the fields read, and the copies set to 1.
  void Serialize(textcore::Archive& ar) override;
  std::unique_ptr<textcore::CObject> CreateObject() const override { return std::make_unique<CDocPrintInfo>(); }
  // 1 when the options agree (the user paper size not compared); with
  // withPrinter 1 the printer name (case counts) and settings as well.
  int IsEqual(const CDocPrintInfo& other, int withPrinter) const;
  // Every field, the printer name and settings included.
  void CopyFrom(const CDocPrintInfo& other);
  // The options as GBK lines ending in "\r\n".
  void Describe(std::string& text) const;

  // Bytes in the printer settings (0 when none).
  std::uint32_t SettingsLength() const {
    return m_printerSettings ? static_cast<std::uint32_t>(m_printerSettings->size()) : 0;
  }

  std::uint32_t m_flags = kDefaultFlags;
  std::optional<std::string> m_printerName;                    // GBK
  std::optional<std::vector<std::uint8_t>> m_printerSettings;  // the driver's own record
  std::int32_t m_firstPageNumber = 1;                          // 文首页号
  std::int32_t m_rangeFirst = 1;                               // 首页页号
  std::int32_t m_rangeLast = -1;                               // 末页页号; -1 to the end
  std::int32_t m_joinMargin = 0;                               // 拼页时附加边空宽
  std::int32_t m_sheetsPerBooklet = 10;                        // 单本纸张数; below 1 the whole document
  std::int32_t m_copies = 1;
  std::int16_t m_paperCode = 0;          // 0 none, 256 user-defined size
  std::int16_t m_orientation = 1;        // 1 portrait
  std::int16_t m_userPaperWidth = 0;     // 0.1 mm, with paper code 256
  std::int16_t m_userPaperLength = 0;    // 0.1 mm, with paper code 256
  std::int32_t m_horizontalOffset = -1;  // 0.1 mm; negative: none
  std::int32_t m_verticalOffset = -1;
  std::int32_t m_horizontalSpacing = 100;  // between tiled logical pages
  std::int32_t m_verticalSpacing = 100;
  std::int32_t m_valueA = -1;
  std::int32_t m_valueB = -1;
  std::array<std::uint8_t, kReservedSize> m_reserved{};
};

}  // namespace document
