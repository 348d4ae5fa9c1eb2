// The byte-level pieces of the text part: the DOS settings record, the code
// stream of the separated form, the foreign text readers, the hexadecimal
// view and the writers' status texts.
#include <algorithm>
#include <cstring>
#include <vector>

#include "document/files/coded_file_stream.h"
#include "document/files/doc_text_part.h"
#include "platform/byte_order.h"
#include "platform/cfile.h"
#include "platform/cp936.h"
#include "platform/launcher.h"
#include "textcore/codes.h"
#include "textcore/conversions.h"
#include "textcore/gbk_text.h"
#include "textcore/gbk_units.h"

namespace document {

namespace {

using u8 = std::uint8_t;
using textcore::LineStore;

// The raw readers below leave their loops only at this value, so a 0x1A byte within the text ends
// the reading just as the end of the data does.
constexpr u8 kEnd = 0x1A;

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// The stored line starts with one return byte, but longestLine counts the text without it. The
// text is cleared here, so callers go on filling the same buffer and must take what they need from
// it beforehand.
void StoreLine(LineStore& lines, std::string& text, bool soft, std::int32_t& longestLine) {
  std::string line;
  line.reserve(text.size() + 1);
  line.push_back(soft ? LineStore::kSoftReturn : LineStore::kHardReturn);
  line += text;
  longestLine = std::max<std::int32_t>(longestLine, static_cast<std::int32_t>(text.size()));
  lines.Add(std::move(line));
  text.clear();
}

// Gives -1 for anything that is not a digit, kEnd included, so callers test for the end
// separately.
int HexDigit(u8 c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// A dot before the last slash belongs to a folder name, so "a.doc/readme" has no extension and
// gives kExtensionOther. The comparison ignores ASCII case.
int ExtensionClassOf(std::string_view fileName) {
  const std::size_t slash = fileName.find_last_of("/\\");
  const std::size_t dot = fileName.rfind('.');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return kExtensionOther;
  const std::string ext = Lower(fileName.substr(dot + 1));
  if (ext == "htm" || ext == "html" || ext == "htx" || ext == "asp") return kExtensionHtml;
  if (ext == "rtf") return kExtensionRtf;
  if (ext == "doc") return kExtensionDoc;
  if (ext == "att") return kExtensionAtt;
  return kExtensionOther;
}

// One object serves all callers: a change made through this reference is seen by every later read.
TextReadOptions& TheTextReadOptions() {
  static TextReadOptions options;
  return options;
}

// ---------------------------------------------------------------------------
// The DOS settings record

DosSettingsRecord MakeDosSettingsRecord(std::uint16_t lineCount, std::uint8_t type, std::uint8_t flags,
                                        std::uint32_t following) {
  // clang-format off
  static constexpr u8 kHead[21] = {0x1A, 0xFF, 0x00, 0x01, 0x00, 0x35, 0x01, 0x01, 0xFF, 0xFF, 0x01,
                                   0x01, 0x01, 0x01, 0x00, 0x01, 0x00, 0x01, 0x00, 0x4C, 0x00};
  static constexpr u8 kMiddle[11] = {0x00, 0x08, 0x00, 0x03, 0x00, 0x01, 0x04, 0x01, 0x4E, 0x16, 0xE6};
  static constexpr u8 kSignature[8] = {0xEF, 0xAD, 0x20, 0x00, 0x19, 0x99, 0x00, 0x01};
  // clang-format on
  DosSettingsRecord r{};
  std::memcpy(r.data(), kHead, sizeof kHead);
  // Thirty 16-bit values, 11, 21, 31 up to 301, fill bytes 21 to 80, between the head and the
  // middle part. Bytes 92 to 115 are not written at all and stay zero from the initialization of
  // r.
  for (int i = 0; i < 30; ++i) platform::StoreLe16(r.data() + 21 + 2 * i, static_cast<std::uint16_t>(11 + 10 * i));
  std::memcpy(r.data() + 81, kMiddle, sizeof kMiddle);
  r[116] = flags;
  std::memcpy(r.data() + 117, kSignature, sizeof kSignature);
  // Bytes 3 to 5 lie inside the head, so the line count and the type must be stored after kHead is
  // copied, or the copy would overwrite them.
  platform::StoreLe16(r.data() + 3, lineCount);
  r[5] = type;
  platform::StoreLe32(r.data() + 125, following);
  return r;
}

// The two flags have opposite senses: the first is set when the sizes equal the built-in table,
// the second when the pairs differ from theirs.
std::uint8_t DosRecordFlags(const FontSizeTable& fontSizes, const FontSizeTable& sizePairs) {
  std::uint8_t flags = 0;
  if (fontSizes == kBuiltInFontSizes) flags |= kRecordBuiltInSizes;
  if (sizePairs != kBuiltInDosTable) flags |= kRecordSizePairs;
  return flags;
}

// ---------------------------------------------------------------------------
// The code stream of the separated form

void SeparatedCodeStream::AddLineEnd(bool soft) {
  // The top two bits of a line end byte tell its kind, 00 for hard and 01 for soft, and the low
  // six bits count how many such ends follow each other. Three hard ends in a row are the single
  // byte 0x03; the 64th starts a new byte 0x01.
  const u8 base = soft ? 0x41 : 0x01;
  // Counting up is allowed only while the line end is the newest byte of the stream. Once a header
  // or code bytes follow it, raising the count would move this end in front of them.
  if (lastLineEnd_ != std::string::npos && lastLineEnd_ + 1 == bytes_.size()) {
    const u8 last = static_cast<u8>(bytes_[lastLineEnd_]);
    // The same kind, fewer than 63 so far: counted up.
    if ((last & 0xC0) == (base & 0xC0) && (last & 0x3F) < 0x3F) {
      bytes_[lastLineEnd_] = static_cast<char>(last + 1);
      return;
    }
  }
  lastLineEnd_ = bytes_.size();
  bytes_.push_back(static_cast<char>(base));
}

// Splits a stored line in two: the readable text is returned, while soft spaces and control codes
// are recorded in bytes_ with their positions. Positions count bytes of the original text after
// its return byte, codes included, so they are not offsets into the returned text.
std::string SeparatedCodeStream::AddLine(std::string_view line) {
  const bool soft = !line.empty() && textcore::LineStore::IsSoftReturn(line[0]);
  std::string_view text = line.empty() ? line : line.substr(1);
  std::string plain;
  plain.reserve(text.size());
  auto header = [this](std::uint16_t h) {
    bytes_.push_back(static_cast<char>(h >> 8));
    bytes_.push_back(static_cast<char>(h & 0xFF));
  };
  for (std::size_t k = 0; k < text.size();) {
    const u8 b0 = static_cast<u8>(text[k]);
    // A zero byte ends the text early, but the line end below is still recorded, so the stream
    // keeps one end for each line.
    if (b0 == 0) break;
    if (b0 == textcore::kSoftSpace) {
      std::size_t run = 1;
      while (run < 8 && k + run < text.size() && static_cast<u8>(text[k + run]) == textcore::kSoftSpace) ++run;
      // Bits 10 on top mark soft spaces, eleven bits hold the position and three bits the run
      // length less one, which is why a run stops at 8. Three soft spaces at position 5 give
      // 0x802A, stored high byte first.
      header(static_cast<std::uint16_t>(0x8000 | (k & 0x7FF) << 3 | (run - 1)));
      plain.append(run, ' ');
      k += run;
      continue;
    }
    if (!textcore::IsTextLeadByte(b0)) {
      plain.push_back(static_cast<char>(b0));
      ++k;
      continue;
    }
    if (k + 1 >= text.size()) break;  // a broken unit at the end
    if (!textcore::IsControlCode(&text[k])) {
      plain.append(text.substr(k, 2));
      k += 2;
      continue;
    }
    std::size_t count = 1;
    while (count < 4 && k + 2 * count + 1 < text.size() && textcore::IsControlCode(&text[k + 2 * count])) ++count;
    // Bits 11 on top mark control codes, and the low three bits hold the number of code bytes less
    // one, so at most four codes share a header. Two codes at position 4 give 0xC023, followed by
    // their four decoded bytes.
    header(static_cast<std::uint16_t>(0xC000 | (k & 0x7FF) << 3 | (2 * count - 1)));
    for (std::size_t i = 0; i < count; ++i) {
      char old[2];
      textcore::DecodeControlCode(old, &text[k + 2 * i]);
      bytes_.append(old, 2);
    }
    k += 2 * count;
  }
  // The end comes after the line's own headers, so a line with codes always starts a new line end
  // byte.
  AddLineEnd(soft);
  return plain;
}

// ---------------------------------------------------------------------------
// Foreign text

void ReadRawRtfText(CodedFileStream& stream, LineStore& lines, std::int32_t& longestLine) {
  std::string line;
  int previous = -1;  // -1: no previous byte
  for (;;) {
    const u8 b = stream.ReadRawByte();
    if (b == kEnd) break;
    // Line breaks and other control bytes are dropped, but they count as the previous byte, so a
    // backslash before one no longer escapes what follows it.
    if (b < 32) {
      previous = b;
      continue;
    }
    const bool afterEscape = previous == '\\';
    // A line ends before an opening brace, before a control word once it is longer than 70 bytes,
    // and before any byte once it is longer than 1810. With the end after a closing brace below,
    // "{a{b}}" becomes the lines "{a", "{b}" and "}".
    const bool endBefore = line.size() > 1810 || (b == '\\' && !afterEscape && previous != ' ' && line.size() > 70) ||
                           (b == '{' && !afterEscape && previous != -1);
    if (endBefore && !line.empty()) StoreLine(lines, line, false, longestLine);
    line.push_back(static_cast<char>(b));
    previous = b;
    if (b == '}' && !afterEscape) {
      StoreLine(lines, line, false, longestLine);
      previous = -1;
    }
  }
  if (!line.empty()) StoreLine(lines, line, false, longestLine);
}

void ReadRawHtmlText(CodedFileStream& stream, LineStore& lines, std::int32_t& longestLine, bool convertBig5) {
  textcore::CodeConvTable big5;
  if (convertBig5) big5.Load(platform::ProgramFolder(), textcore::kConversionDataFile, textcore::kBig5Table);
  std::string line;
  auto store = [&](bool soft) {
    // Conversion works on the whole line just before it is stored. If the table could not be
    // loaded, the text is stored unconverted.
    if (convertBig5 && !big5.empty()) textcore::ConvertBig5Text(line, big5, false);
    StoreLine(lines, line, soft, longestLine);
  };
  bool secondByte = false;  // the next byte completes a double-byte character
  bool lastWasClose = false;
  for (;;) {
    const u8 b = stream.ReadRawByte();
    if (b == kEnd) break;
    if (b == '\n') {
      store(false);
      secondByte = lastWasClose = false;
      continue;
    }
    if (b < 32) continue;
    // Whether this byte is a second half must be kept before secondByte is updated: the breaks
    // below may not split a character, and a second half may not be taken for a tag sign.
    const bool isSecond = secondByte;
    secondByte = !isSecond && b >= 0x80;
    if (line.size() > 1810 && !isSecond) {
      // A cut forced by length is stored as a soft return, unlike a line feed in the source or the
      // break between tags.
      store(true);
      lastWasClose = false;
    }
    // Long lines are broken only between two adjoining tags, where "><" meets, and the new line
    // repeats the leading spaces of the old one. They are counted before store, which empties the
    // line.
    if (b == '<' && !isSecond && lastWasClose && line.size() > 70) {
      std::size_t indent = 0;
      while (indent < line.size() && line[indent] == ' ') ++indent;
      // A huge indent is dropped, since repeating it would leave the new line close to the 1810
      // limit from the start.
      if (indent > 1609) indent = 0;
      store(false);
      line.assign(indent, ' ');
    }
    line.push_back(static_cast<char>(b));
    lastWasClose = !isSecond && b == '>';
  }
  if (!line.empty()) store(false);
}

bool ReadRawHtmlBytes(std::string_view gbk, LineStore& lines, std::int32_t& longestLine) {
  std::size_t skip = 0;
  while (skip < gbk.size() && skip < 1000 && static_cast<u8>(gbk[skip]) <= 32) ++skip;
  // The length test comes first and guarantees that gbk[skip] exists. On false, lines and
  // longestLine are unchanged.
  if (gbk.size() - skip <= 12 || gbk[skip] != '<') return false;
  // The whole input is read, including the leading blanks that were skipped only for the test.
  platform::CMemFile file(std::vector<std::uint8_t>(gbk.begin(), gbk.end()));
  CodedFileStream stream(4096, &file);
  ReadRawHtmlText(stream, lines, longestLine, false);
  return true;
}

void ReadFormDataText(CodedFileStream& stream, LineStore& lines, std::int32_t& longestLine) {
  std::string line;
  auto store = [&] {
    if (!line.empty()) {
      const int eq = textcore::FindChar(line, '=');
      // The equals signs are lined up at column 12: "name=x" gets 8 spaces. A piece without one,
      // such as the rest of a long value, gets 13 and so starts below the values.
      if (eq < 0) line.insert(0, 13, ' ');
      else if (eq <= 11) line.insert(0, static_cast<std::size_t>(12 - eq), ' ');
    }
    StoreLine(lines, line, false, longestLine);
  };
  // After a byte was stored: the line ends when it is long.
  auto stored = [&](bool escaped) {
    // An escaped byte does not end a line at 80, so a character written as two escapes is not
    // split there; past 1910 any byte ends it.
    if (line.size() > 1910 || (line.size() > 80 && !escaped)) store();
  };
  for (;;) {
    u8 b = stream.ReadRawByte();
    if (b == kEnd) break;
    if (b == '&') {
      store();
      continue;
    }
    if (b == '%') {
      const u8 h = stream.ReadRawByte();
      if (h == kEnd) {
        line.push_back('%');
        stored(false);
        break;
      }
      const int d1 = HexDigit(h);
      if (d1 < 0) {
        // The byte after the percent sign is read again as ordinary input, so in "a%&b" the
        // ampersand still ends the line "a%".
        stream.UngetByte();
        line.push_back('%');
        stored(false);
        continue;
      }
      const u8 l = stream.ReadRawByte();
      const int d2 = HexDigit(l);
      if (d2 < 0) {
        // The "%" goes with its digit; the character is read again.
        if (l == kEnd) break;
        stream.UngetByte();
        continue;
      }
      const u8 value = static_cast<u8>(d1 << 4 | d2);
      // A decoded byte goes straight into the line, so "%26" gives an ampersand that does not
      // separate fields. Decoded control bytes vanish, as with "%0D%0A".
      if (value >= 0x80 || (value >= 0x20 && value < 0x7F)) {
        line.push_back(static_cast<char>(value));
        stored(true);
      }
      continue;
    }
    if (b < 32 || b == 0x7F) continue;
    if (b >= 0x80) {
      const u8 second = stream.ReadRawByte();
      if (second == kEnd) break;
      if (second < 64) continue;
      line.push_back(static_cast<char>(b));
      line.push_back(static_cast<char>(second));
      stored(false);
      continue;
    }
    line.push_back(static_cast<char>(b));
    stored(false);
  }
  store();
}

// ---------------------------------------------------------------------------
// The hexadecimal view

namespace {

bool IsPrintable(u8 c) { return c >= 32 && c <= 126; }

// The GBK column of the bytes at [at, at + 16); a pair may take the byte
// after the line. Returns how many bytes of the next line it took (0 or 1).
std::size_t GbkColumn(std::span<const u8> bytes, std::size_t at, std::size_t skip, std::string& out) {
  const std::size_t end = std::min(at + 16, bytes.size());
  // Blanks stand in for a byte that the previous line already showed as the second half of its
  // last pair.
  out.assign(skip, ' ');
  std::size_t i = at + skip;
  while (i < end) {
    const u8 b = bytes[i];
    if (i + 1 < bytes.size() && textcore::IsValidGbkChar(b, bytes[i + 1])) {
      out.push_back(static_cast<char>(b));
      out.push_back(static_cast<char>(bytes[i + 1]));
      i += 2;
      continue;
    }
    out.push_back(IsPrintable(b) ? static_cast<char>(b) : ' ');
    ++i;
  }
  // A pair starting at the sixteenth byte leaves i one past the end, giving 1, which the caller
  // passes back as skip for the next line.
  return i > end ? i - end : 0;
}

std::size_t Utf16Column(std::span<const u8> bytes, std::size_t at, std::size_t skip, std::string& out) {
  const std::size_t end = std::min(at + 16, bytes.size());
  out.assign(skip, ' ');
  std::size_t i = at + skip;
  while (i < end) {
    const u8 b = bytes[i];
    if (i + 1 < bytes.size()) {
      const auto unit = static_cast<char16_t>(b | bytes[i + 1] << 8);
      char gbk[2] = {0, 0};
      // Units are read low byte first. A zero unit, or one that gives no valid character, falls
      // through to the single-byte step below, so text starting at an odd offset can still be
      // found.
      const int n = unit == 0 ? 0 : textcore::UnicodeCharToGbk(gbk, unit);
      if (n == 1) {
        out.push_back(IsPrintable(static_cast<u8>(gbk[0])) ? gbk[0] : ' ');
        // The added blank keeps two columns for two bytes: 41 00 shows as "A" and a space.
        out.push_back(' ');
        i += 2;
        continue;
      }
      if (n == 2 && textcore::IsValidGbkChar(static_cast<u8>(gbk[0]), static_cast<u8>(gbk[1]))) {
        out.append(gbk, 2);
        i += 2;
        continue;
      }
    }
    out.push_back(IsPrintable(b) ? static_cast<char>(b) : ' ');
    ++i;
  }
  return i > end ? i - end : 0;
}

void SwappedColumn(std::span<const u8> bytes, std::size_t at, std::string& out) {
  const std::size_t end = std::min(at + 16, bytes.size());
  out.clear();
  std::size_t i = at;
  while (i < end) {
    const u8 b = bytes[i];
    // Pairs stay within the line here, so this column needs no skip and is never wider than 16.
    if (i + 1 < end && textcore::IsValidGbkChar(bytes[i + 1], b)) {
      out.push_back(static_cast<char>(bytes[i + 1]));
      out.push_back(static_cast<char>(b));
      i += 2;
      continue;
    }
    out.push_back(IsPrintable(b) ? static_cast<char>(b) : ' ');
    ++i;
  }
}

void PadTo(std::string& s, std::size_t width) {
  if (s.size() < width) s.append(width - s.size(), ' ');
}

}  // namespace

void ReadHexView(platform::CFile& file, LineStore& lines) {
  std::vector<u8> bytes;
  u8 block[1024];
  try {
    for (std::size_t got; (got = file.Read(block, sizeof block)) > 0;) bytes.insert(bytes.end(), block, block + got);
  } catch (const platform::CFileException&) {
    // What was read is shown.
  }
  static const char kDigits[] = "0123456789ABCDEF";
  const std::string same = platform::G(" 同上");
  std::string lastFull;  // the part after the offset of the last line shown in full
  bool haveFull = false;
  std::size_t gbkSkip = 0, utfSkip = 0;
  std::string gbk, utf, swapped;
  for (std::size_t at = 0; at < bytes.size(); at += 16) {
    char offset[16];
    // Offsets are decimal and start again from zero at 100000000, which keeps them at eight
    // digits.
    std::snprintf(offset, sizeof offset, "%08zu", at % 100000000);
    std::string body = " ";
    const std::size_t end = std::min(at + 16, bytes.size());
    for (std::size_t i = at; i < at + 16; ++i) {
      if (i < end) {
        body.push_back(kDigits[bytes[i] >> 4]);
        body.push_back(kDigits[bytes[i] & 15]);
      } else {
        body += "  ";
      }
      // The dash after the eighth byte appears only when a ninth follows.
      if (i + 1 < at + 16) body.push_back(i - at == 7 && i + 1 < end ? '-' : ' ');
    }
    body.push_back('|');
    const std::size_t nextGbk = GbkColumn(bytes, at, gbkSkip, gbk);
    const std::size_t nextUtf = Utf16Column(bytes, at, utfSkip, utf);
    gbkSkip = nextGbk;
    utfSkip = nextUtf;
    SwappedColumn(bytes, at, swapped);
    // The width is 17 because a pair running over the line end adds one column to the 16.
    PadTo(gbk, 17);
    PadTo(utf, 17);
    body += gbk;
    body.push_back('|');
    body += utf;
    body.push_back('|');
    std::string trimmedSwapped = swapped;
    textcore::CutTrailingBlanks(trimmedSwapped);
    std::string trimmedGbk = gbk;
    textcore::CutTrailingBlanks(trimmedGbk);
    // The swapped column is added only when it differs from the GBK column, so plain ASCII lines
    // do not show the same text twice.
    if (trimmedSwapped != trimmedGbk) body += swapped;
    textcore::CutTrailingBlanks(body);
    if (body.back() == '|' && textcore::TrimmedLength(gbk) == 0 && textcore::TrimmedLength(utf) == 0) {
      // With nothing readable in the columns, the line is cut after the bar that closes the
      // hexadecimal part, the first bar in body.
      body.resize(body.find('|') + 1);
    }
    std::string line(offset);
    // The offset is left out of the comparison, and lastFull changes only with a line shown in
    // full, so a whole run of equal lines is compared with its first.
    if (haveFull && body == lastFull) {
      line += same;
    } else {
      line += body;
      lastFull = body;
      haveFull = true;
    }
    std::int32_t ignored = 0;
    StoreLine(lines, line, false, ignored);
  }
}

// ---------------------------------------------------------------------------
// Status texts

std::string SaveStatusMessage(SavedForm form, bool extensionText, bool hasCodes, bool noPassword) {
  using platform::G;
  // hasCodes matters only for the form with layout, and noPassword only for the two coded forms.
  switch (form) {
    case SavedForm::kOwnWithLayout: {
      std::string s = G("自动保存为") + G("EFAD2000格式文件");
      // Returns here so that the notes on DOS and other software reading the file are not added.
      if (extensionText) return s + G("，因含有GBK扩充字,不适合DOS版EFAD读取");
      s += G("，适合DOS版EFAD读取");
      if (!hasCodes) s += G("，其他软件可读取纯文本");
      return s;
    }
    case SavedForm::kOwnPlain: {
      std::string s = G("自动保存为") + G("纯文本文件");
      if (extensionText) s += G("，其中含有GBK扩充字,不适合DOS下读取");
      return s;
    }
    case SavedForm::kSeparated:
      return G("文件被保存为分离格式") + (extensionText ? G("，因含有GBK扩充字,不适合DOS版EFAD读取")
                                                        : G(",适合DOS版EFAD读取,其他软件可读取纯文本"));
    case SavedForm::kDosCoded:
      return noPassword ? G("文件被保存为:适合DOS版EFAD读取的压缩方式")
                        : G("文件被保存为:适合DOS版EFAD读取的压缩加密方式");
    case SavedForm::kLzhufCoded:
      return noPassword ? G("文件被保存为:只有EFAD2000⑤及以上版能读取的压缩方式")
                        : G("文件被保存为:只有EFAD2000⑤及以上版能读取的压缩加密方式");
  }
  return {};
}

}  // namespace document
