/*
 * Stores, loads, compares, copies and describes the print options of a document. Loading sets the
 * defaults first and then reads over them, so the printer name, its settings and, under the older
 * tag, the paper code and offsets end at their defaults. Skipped data is checked against the bytes
 * left before the archive moves on. The storing and loading halves of Serialize must keep the same
 * field order and widths, since the fields carry no marks of their own.
 */
#include "document/print/print_info.h"

#include <algorithm>

#include "platform/cp936.h"

namespace document {
namespace {

// The smallest user paper width the stored form can carry: a width of 100 or
// less after the user paper code marks the older form, in which that value
// is the orientation.
constexpr std::int16_t kSmallestStoredUserWidth = 101;

// Passes over a signed 32-bit length and that many bytes; a length of zero or less means no bytes
// follow. A length of 8 with 5 bytes left throws endOfFile before the skip.
void SkipCounted(textcore::Archive& ar) {
  std::int32_t length = 0;
  ar >> length;
  if (length <= 0) return;
  if (static_cast<std::uint64_t>(length) > ar.BytesLeft()) {
    throw textcore::CArchiveException(textcore::CArchiveException::endOfFile);
  }
  ar.Skip(length);
}

void SkipBytes(textcore::Archive& ar, std::uint64_t count) {
  if (count > ar.BytesLeft()) throw textcore::CArchiveException(textcore::CArchiveException::endOfFile);
  ar.Skip(static_cast<std::int64_t>(count));
}

}  // namespace

CDocPrintInfo::CDocPrintInfo() { SetDefaults(); }

void CDocPrintInfo::SetDefaults() {
  m_flags = kDefaultFlags;
  m_printerName.reset();
  m_printerSettings.reset();
  m_firstPageNumber = 1;
  m_rangeFirst = 1;
  m_rangeLast = -1;
  m_joinMargin = 0;
  m_sheetsPerBooklet = 10;
  m_copies = 1;
  m_paperCode = 0;
  m_orientation = 1;
  m_horizontalOffset = -1;
  m_verticalOffset = -1;
  m_horizontalSpacing = 100;
  m_verticalSpacing = 100;
  m_valueA = -1;
  m_valueB = -1;
  m_reserved.fill(0);
}

void CDocPrintInfo::Serialize(textcore::Archive& ar) {
  if (ar.IsStoring()) {
    ar << kSerialTag;
    ar << m_flags << m_firstPageNumber << m_rangeFirst << m_rangeLast << m_joinMargin << m_sheetsPerBooklet;
    ar << m_paperCode;
    if (m_paperCode == kUserPaperCode) {
      // A width of 90 is written as 101. Written as it is, it would be loaded as the orientation,
      // and the length and orientation behind it would be taken for part of the offsets.
      ar << std::max(m_userPaperWidth, kSmallestStoredUserWidth) << m_userPaperLength;
    }
    ar << m_orientation;
    ar << m_horizontalOffset << m_verticalOffset << m_horizontalSpacing << m_verticalSpacing << m_valueA << m_valueB;
    // The reserved block goes out as zero bytes whatever the object held; loading skips it and
    // keeps the zeros set by SetDefaults.
    m_reserved.fill(0);
    ar.Write(m_reserved.data(), m_reserved.size());
    return;
  }
  std::uint16_t tag = 0;
  ar >> tag;
  if (tag != kSerialTag && tag != kOldSerialTag) {
    throw textcore::CArchiveException(textcore::CArchiveException::generic);
  }
  SetDefaults();
  ar >> m_flags >> m_firstPageNumber >> m_rangeFirst >> m_rangeLast >> m_joinMargin >> m_sheetsPerBooklet;
  if (tag == kOldSerialTag) {
    // These 16 bytes and two counted blocks are not used, but must be passed so that the archive
    // stands at the end of the record.
    SkipBytes(ar, 16);
    SkipCounted(ar);
    SkipCounted(ar);
  } else {
    ar >> m_paperCode;
    if (m_paperCode == kUserPaperCode) {
      ar >> m_userPaperWidth;
      // A value of 2100 is a width, so length and orientation follow; a value of 2 is itself the
      // orientation, and reading more here would eat into the offsets.
      if (m_userPaperWidth > 100) {
        ar >> m_userPaperLength >> m_orientation;
      } else {
        m_orientation = m_userPaperWidth;
      }
    } else {
      ar >> m_orientation;
    }
    ar >> m_horizontalOffset >> m_verticalOffset >> m_horizontalSpacing >> m_verticalSpacing >> m_valueA >> m_valueB;
    SkipBytes(ar, kReservedSize);
  }
  m_copies = 1;
}

int CDocPrintInfo::IsEqual(const CDocPrintInfo& other, int withPrinter) const {
  const bool same =
      m_flags == other.m_flags && m_firstPageNumber == other.m_firstPageNumber && m_rangeFirst == other.m_rangeFirst &&
      m_rangeLast == other.m_rangeLast && m_copies == other.m_copies && m_joinMargin == other.m_joinMargin &&
      m_sheetsPerBooklet == other.m_sheetsPerBooklet && m_paperCode == other.m_paperCode &&
      m_orientation == other.m_orientation && m_horizontalOffset == other.m_horizontalOffset &&
      m_verticalOffset == other.m_verticalOffset && m_horizontalSpacing == other.m_horizontalSpacing &&
      m_verticalSpacing == other.m_verticalSpacing && m_valueA == other.m_valueA && m_valueB == other.m_valueB;
  if (!same) return 0;
  if (withPrinter != 1) return 1;
  if (m_printerName.has_value() != other.m_printerName.has_value()) return 0;
  if (m_printerName && *m_printerName != *other.m_printerName) return 0;
  // No settings and empty settings both count as length 0. Once the lengths agree and are above 0,
  // both sides hold settings, so both can be dereferenced.
  if (SettingsLength() != other.SettingsLength()) return 0;
  // Settings of length 0 on one side only are no difference.
  if (SettingsLength() > 0 && *m_printerSettings != *other.m_printerSettings) return 0;
  return 1;
}

void CDocPrintInfo::CopyFrom(const CDocPrintInfo& other) {
  if (this == &other) return;
  m_flags = other.m_flags;
  m_printerName = other.m_printerName;
  // Empty settings are copied as none; IsEqual treats the two alike.
  if (other.SettingsLength() > 0) {
    m_printerSettings = other.m_printerSettings;
  } else {
    m_printerSettings.reset();
  }
  m_firstPageNumber = other.m_firstPageNumber;
  m_rangeFirst = other.m_rangeFirst;
  m_rangeLast = other.m_rangeLast;
  m_joinMargin = other.m_joinMargin;
  m_sheetsPerBooklet = other.m_sheetsPerBooklet;
  m_copies = other.m_copies;
  m_paperCode = other.m_paperCode;
  m_orientation = other.m_orientation;
  m_userPaperWidth = other.m_userPaperWidth;
  m_userPaperLength = other.m_userPaperLength;
  m_horizontalOffset = other.m_horizontalOffset;
  m_verticalOffset = other.m_verticalOffset;
  m_horizontalSpacing = other.m_horizontalSpacing;
  m_verticalSpacing = other.m_verticalSpacing;
  m_valueA = other.m_valueA;
  m_valueB = other.m_valueB;
  m_reserved = other.m_reserved;
}

void CDocPrintInfo::Describe(std::string& text) const {
  using platform::G;
  text.clear();
  const std::string no = G("不");
  // Writes the phrase for a flag, with the word for "not" in front when the bit is clear.
  auto line = [&](std::uint32_t bit, const char* utf8) {
    if (!(m_flags & bit)) text += no;
    text += G(utf8);
  };
  line(kPrintBackground, "打印纸张的背景颜色和图案.\r\n");
  line(kPrintBindingLine, "打印装订线.\r\n");
  line(kPrintPaperOutline, "打印纸张轮廓线.\r\n");
  // Here the negation stands inside the sentence, so the two wordings are spelled out instead of
  // using the prefix.
  text += (m_flags & kPrintColorTextAsGrey) ? G("彩色文字自动转换为灰度.\r\n") : G("彩色文字不自动转换为灰度.\r\n");
  line(kPrintPrinterFonts, "使用打印机的硬字库.\r\n");
  text += G("如打印机纸张小于逻辑纸张,");
  line(kPrintJoinPages, "允许拼页.\r\n");
  text += G("如打印机纸张大于逻辑纸张,");
  // Tiling wins over top left when both bits are set, and neither bit means centred, the same
  // order GetPlacement uses in the dialog.
  if (m_flags & kPrintTile) {
    text += G("平铺逻辑纸张.\r\n");
  } else if (m_flags & kPrintTopLeft) {
    text += G("逻辑纸张打印在左上角.\r\n");
  } else {
    text += G("逻辑纸张打印在中间.\r\n");
  }
  if (m_flags & kPrintBooklet) text += G("非通栏折页时以小册方式打印.\r\n");
  if (m_flags & kPrintOddPagesOnly) {
    text += G("只打印奇数页.\r\n");
  } else if (m_flags & kPrintEvenPagesOnly) {
    text += G("只打印偶数页.\r\n");
  }
}

}  // namespace document
