// The print-control code operations of a document: the code generator, the
// insertion of single codes that are dropped again when they change
// nothing, codes over ranges and blocks, the Ctl-code command and the
// description of the attributes at the cursor.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "document/app_services.h"
#include "document/efad_doc.h"
#include "document/files/settings_blobs.h"
#include "platform/cp936.h"
#include "platform/device_context.h"
#include "platform/prompter.h"
#include "textcore/codes.h"
#include "textcore/line_records.h"
#include "textcore/units.h"

namespace document {

using textcore::CharAttributes;
using textcore::EffectFlags;

namespace {

// Builds the decoded form of a code. It must pass through GetCodeLength before it goes into a
// line.
std::string TwoByte(int codeClass, int parameter) {
  return std::string{static_cast<char>(codeClass), static_cast<char>(parameter)};
}

// The lowest set bit among first..last, or -1.
int LowestBit(EffectFlags flags, int first, int last) {
  // One code can name just one effect of a group, so with several bits set the lowest is the one
  // written.
  for (int b = first; b <= last; ++b)
    if (flags & (1u << b)) return b;
  return -1;
}

// The last range-parameter record of a kind, or none.
std::optional<textcore::RangeParamRecord> LastRecordOfKind(std::span<const std::uint8_t> params, int kind) {
  std::optional<textcore::RangeParamRecord> found;
  if (params.empty()) return found;
  for (textcore::RangeParamRecord& r : textcore::ReadRangeParams(params))
    if (r.m_head.m_kind == kind) found = std::move(r);
  return found;
}

std::string ColorText(std::uint32_t color) {
  std::string t;
  textcore::AppendRgbText(t, color);
  return t;
}

// Lists the gradient kind and then the colours: kind 3 with two colours gives
// "^#bcc(3,colour,colour)".
std::string GradientCode(std::string_view name, const textcore::RangeParamRecord& r) {
  std::string code = "^#";
  code.append(name).append("(").append(std::to_string(r.m_gradientKind));
  for (std::uint32_t c : r.m_colors) code.append(",").append(ColorText(c));
  code += ')';
  return code;
}

std::string PictureCode(std::string_view name, const textcore::RangeParamRecord& r) {
  return "^#" + std::string(name) + "(" + std::to_string(r.m_pictureIndex) + "," + r.m_pictureName + ")";
}

// Folds just A to Z and does not depend on the locale, unlike SameLetters, which goes through
// std::tolower.
bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The display name of a decoded two-byte code, empty when it has none.
std::string CodeDisplayName(const std::string& code) {
  if (code.size() < 2 || code[0] == '^') return {};
  return textcore::ControlCodeName(code.data());
}

// Pads the label to 14 bytes so that the values line up; a longer label gets no blank.
void PadLabel(std::string& text, std::string_view label, std::string_view value) {
  text += label;
  for (std::size_t n = label.size(); n < 14; ++n) text += ' ';
  text += value;
  text += "\r\n";
}

}  // namespace

// A name's index is its bit number, and bits without a name are passed over. Bits 1 and 18
// together give the two names joined by a slash.
std::string DescribeEffectFlags(EffectFlags flags) {
  static const char* const kNames[25] = {
      nullptr,  "加框背景", "网点背景", "网格背景", "左斜线背景", "右斜线背景", "交叉线背景", "删除线背景", "反视",
      "上划线", "前景渐变", "前景图像", "背景渐变", "背景色",     "背景图像",   nullptr,      nullptr,      nullptr,
      "细下线", "粗下线",   "点下线",   "虚下线",   "粗点下线",   "波纹下线",   "点划下线"};
  std::string out;
  for (int b = 1; b <= 24; ++b) {
    if (!kNames[b] || !(flags & (1u << b))) continue;
    if (!out.empty()) out += '/';
    out += platform::G(kNames[b]);
  }
  return out;
}

// ---------------------------------------------------------------------------
// Reading the attributes at a place

bool CEFADDoc::ReadAttributes(int line, int column, int side, AttributesAt& out) {
  // The reads must see the codes just written: the page window lays the
  // changed lines out again, and without one the document does so itself.
  if (GetPageView(0)) RelayoutPageView(0);
  else RelayoutChangedLines();
  // The result starts from the document's defaults with no flags or parameters, so nothing is left
  // over from an earlier read. Use it only after true.
  out.attrs = CharAttributes();
  SetDefaultCharSize(out.attrs);
  out.flags = 0;
  out.params.clear();
  return GetAttributesAt(line, column, side, out.flags, out.attrs, out.column, &out.params) == 1;
}

// ---------------------------------------------------------------------------
// The code generator

int CEFADDoc::GenerateAttributeCode(std::string& code, int kind, int sub, const CharAttributes& a, EffectFlags flags,
                                    std::span<const std::uint8_t> params, int skipDefaults) const {
  // Makes the code for one kind in decoded or plain caret form, which GetCodeLength must then
  // convert. Returns 0 with an empty code when the value has none. With skipDefaults at 1 it also
  // returns 0 for a default value, but code is filled then, so callers that skip must test the
  // result.
  code.clear();
  bool isDefault = false;
  switch (kind) {
    case 1: code = TwoByte(0x91, a.m_chineseFont + 128); break;
    case 3: code = TwoByte(0x96, a.m_westernFont + 128); break;
    case 4: {
      const textcore::FontSizeTable& table = GetSizeTable();
      // Looks for a parameter whose size in this document's table matches in both dimensions; the
      // first match ends the loop.
      for (int k = 128; k <= 175 && code.empty(); ++k) {
        int w = 0, h = 0;
        if (textcore::GetCodeCharSize(0x92, k, w, h, table) && w == a.m_width && h == a.m_height)
          code = TwoByte(0x92, k);
      }
      if (code.empty()) {
        // Without a match the size is written in whole millimetres: 43 tenths become 4.3 and are
        // rounded to 4, so reading the code back may not give the same number of dots.
        const int w = textcore::RoundHalfUp(textcore::DotsToTenthMmExact(a.m_width) / 10);
        const int h = textcore::RoundHalfUp(textcore::DotsToTenthMmExact(a.m_height) / 10);
        code =
            w == h ? "^#fts(" + std::to_string(w) + ")" : "^#fts(" + std::to_string(w) + "," + std::to_string(h) + ")";
      }
      break;
    }
    case 5:
      // Steps of 5 units, in separate classes for the two signs: 50 gives 10 + 128 = 138 in class
      // 0x9B, -50 gives 10 + 127 = 137 in class 0x88.
      code =
          a.m_lineSpacing >= 0 ? TwoByte(0x9B, a.m_lineSpacing / 5 + 128) : TwoByte(0x88, -a.m_lineSpacing / 5 + 127);
      // A spacing of 640 would give 256, which does not fit a byte, so no code is made.
      if (a.m_lineSpacing / 5 + 128 > 255 || -a.m_lineSpacing / 5 + 127 > 255) code.clear();
      break;
    case 6:
    case 7: {
      // Three tenths of the value around a middle of 191: 100 gives 30 + 191 = 221 and -100 gives
      // 161. A value outside a byte leaves the code empty.
      const int v = platform::MulDiv(kind == 6 ? a.m_charSpacing : a.m_raise, 3, 10) + 191;
      if (v >= 0 && v <= 255) code = TwoByte(kind == 6 ? 0x99 : 0x98, v);
      break;
    }
    case 9:
      if (sub == 0) {
        // Bits 2 to 8 become parameters 128 to 134, and 135 switches the pattern off.
        const int b = LowestBit(flags, 2, 8);
        code = TwoByte(0x95, b < 0 ? 135 : b + 126);
        isDefault = b < 0;
      } else if (sub == 1 || sub == 4 || sub == 7) {
        // The flag and a record are both needed. With either missing, the switching-off form is
        // written and counts as the default; the gradient and picture cases below work alike.
        const auto r =
            (flags & textcore::effect::kBackColor) ? LastRecordOfKind(params, textcore::kRangeBackColor) : std::nullopt;
        code = r ? "^#bc(" + ColorText(r->m_color) + ")" : "^#-bc()";
        isDefault = !r;
      } else if (sub == 2 || sub == 5 || sub == 8) {
        const auto r = (flags & textcore::effect::kBackGradient)
                           ? LastRecordOfKind(params, textcore::kRangeBackGradient)
                           : std::nullopt;
        code = r ? GradientCode("bcc", *r) : "^#-bcc()";
        isDefault = !r;
      } else if (sub == 3 || sub == 6 || sub == 9) {
        const auto r = (flags & textcore::effect::kBackPicture) ? LastRecordOfKind(params, textcore::kRangeBackPicture)
                                                                : std::nullopt;
        code = r ? PictureCode("bp", *r) : "^#-bp()";
        isDefault = !r;
      }
      break;
    case 10:
      code = "^#fc(" + ColorText(a.m_textColor) + ")";
      isDefault = a.m_textColor == 0;
      break;
    case 11:
      if (sub == 0) {
        // Fill type 8 has an on and off pair of its own. The other types go through sub 1, and
        // ListAttributeDifferences picks the sub to match.
        code = TwoByte(0x94, a.m_fillType == 8 ? 0x84 : 0x85);
        isDefault = a.m_fillType != 8;
      } else if (sub == 1) {
        // Types 1 to 7 become 144 to 150, and 0 becomes 151. Type 8 also comes to 8 + 143 = 151,
        // the parameter of no fill, since sub 0 is what carries it.
        if (a.m_fillType <= 8) code = TwoByte(0x95, a.m_fillType == 0 ? 151 : a.m_fillType + 143);
        isDefault = a.m_fillType == 0;
      } else if (sub == 2 || sub == 4 || sub == 5) {
        const auto r = (flags & textcore::effect::kForeGradient)
                           ? LastRecordOfKind(params, textcore::kRangeForeGradient)
                           : std::nullopt;
        code = r ? GradientCode("fcc", *r) : "^#-fcc()";
        isDefault = !r;
      } else if (sub == 3 || sub == 6 || sub == 7) {
        const auto r = (flags & textcore::effect::kForePicture) ? LastRecordOfKind(params, textcore::kRangeForePicture)
                                                                : std::nullopt;
        code = r ? PictureCode("fp", *r) : "^#-fp()";
        isDefault = !r;
      }
      break;
    case 12:
      if (sub == 0) {
        code = TwoByte(0x94, (flags & textcore::effect::kOverline) ? 0x91 : 0x92);
        isDefault = !(flags & textcore::effect::kOverline);
      } else {
        // Bits 18 to 24 become 147 to 153; with none set, 0x9A, which is 154, switches them off.
        const int b = LowestBit(flags, 18, 24);
        code = TwoByte(0x94, b < 0 ? 0x9A : b + 129);
        isDefault = b < 0;
      }
      break;
    case 13: {
      // The low byte holds the outline type and the high byte a direction. Type 1 is written by
      // case 20, so here anything below 2 gives the switching-off code.
      const int t = a.m_outline & 0xFF;
      const int direction = a.m_outline >> 8;
      if (t >= 2) {
        // Direction 4 in the colour 0xC0C0C0 has short codes, so type 2 is 136. Other directions
        // or colours need the caret form, which leaves the colour out when it is 0xC0C0C0.
        if (direction == 4 && a.m_outlineColor == 0xC0C0C0) {
          code = TwoByte(0x95, t + 134);
        } else {
          code = "^#fs(" + std::to_string(direction) + "," + std::to_string(t);
          if (a.m_outlineColor != 0xC0C0C0) code += "," + ColorText(a.m_outlineColor);
          code += ")";
        }
      } else {
        code = TwoByte(0x95, 0x8F);
        isDefault = true;
      }
      break;
    }
    case 14:
      code = "^#tc(" + ColorText(a.m_ruleColor) + ")";
      isDefault = a.m_ruleColor == 0;
      break;
    case 20:
      if ((a.m_outline & 0xFF) == 1)
        code =
            a.m_outlineColor == textcore::kNoColor ? TwoByte(0x94, 0x80) : "^#fo(" + ColorText(a.m_outlineColor) + ")";
      else code = TwoByte(0x94, 0x81);
      isDefault = (a.m_outline & 0xFF) != 1;
      break;
    case 21:
      // An angle other than these four has no code, so the function returns 0 for it.
      switch (a.m_rotation) {
        case 0: code = TwoByte(0x94, 0x8D); break;
        case 90: code = TwoByte(0x94, 0x8A); break;
        case 180: code = TwoByte(0x94, 0x8C); break;
        case 270: code = TwoByte(0x94, 0x8B); break;
        default: break;
      }
      isDefault = a.m_rotation == 0;
      break;
    case 22: code = TwoByte(0x94, a.m_topAlign == 1 ? 0x9B : 0x9C); break;
    case 23:
      if (a.m_slant <= 2) code = TwoByte(0x94, a.m_slant == 0 ? 0x90 : a.m_slant == 1 ? 0x8E : 0x8F);
      isDefault = a.m_slant == 0;
      break;
    case 24:
      if (a.m_script <= 2) code = TwoByte(0x94, a.m_script == 0 ? 0x89 : a.m_script == 1 ? 0x86 : 0x88);
      isDefault = a.m_script == 0;
      break;
    case 25: code = TwoByte(0x94, a.m_openTable == 1 ? 0xA0 : 0xA1); break;
    case 26: code = TwoByte(0x94, a.m_tableAutoBreak == 1 ? 0xA2 : 0xA3); break;
    case 28:
      code = TwoByte(0x94, (flags & textcore::effect::kBox) ? 0x82 : 0x83);
      isDefault = !(flags & textcore::effect::kBox);
      break;
    case 29:
      code = TwoByte(0x88, a.m_bold == 1 ? 0xFE : 0xFF);
      isDefault = a.m_bold != 1;
      break;
    case 30: code = TwoByte(0x88, a.m_justify == 1 ? 0xFC : 0xFD); break;
    case 48:
      // Here 1 is the default, unlike the other on and off kinds: the code to skip is the one that
      // turns printing on.
      code = TwoByte(0x94, a.m_print == 1 ? 0xA5 : 0xA4);
      isDefault = a.m_print == 1;
      break;
    default: break;
  }
  if (code.empty()) return 0;
  if (code[0] == '^') {
    // A caret code that a row of the code name table stands for becomes
    // that row's two-byte code.
    const std::string_view body = std::string_view(code).substr(2);
    // Row 133 becomes 0x81 + 1 and 0x80 + 5, that is 0x82 0x85. ParseSizeCode reverses this
    // numbering, so both must change together.
    for (int r = 0; r < textcore::kCodeNameTableSize; ++r) {
      const std::string_view caret = textcore::CodeNameTable[static_cast<std::size_t>(r)].caret;
      if (!caret.empty() && EqualNoCase(caret, body)) {
        code = TwoByte(0x81 + r / 128, 0x80 + r % 128);
        break;
      }
    }
  }
  // The code is not cleared when a default is skipped; the result alone says to leave it out.
  return skipDefaults == 1 && isDefault ? 0 : 1;
}

int CEFADDoc::MakeCodeFromAttributes(std::string& code, int kind, int sub, const textcore::CarriedAttrState& state,
                                     EffectFlags flags, std::span<const std::uint8_t> params, int skipDefaults) const {
  // Defaults go in first and the carried state last, so carried values win over them.
  CharAttributes attrs;
  SetDefaultCharSize(attrs);
  attrs.m_topAlign = attrs.m_script = 0;
  attrs.m_raise = 0;
  attrs.LoadCarried(state);
  return GenerateAttributeCode(code, kind, sub, attrs, flags, params, skipDefaults);
}

// Converts a generated code in place into the form kept in lines and returns its length in bytes.
// It must run before the insertion, since callers insert the converted bytes. 0 means there is
// nothing to insert.
int CEFADDoc::GetCodeLength(std::string& code) {
  if (code.empty()) return 0;
  if (code[0] != '^') {
    // A two-byte code outside the decoded form cannot be converted and is refused.
    if (code.size() < 2 || !textcore::IsOldFormCode(code.data())) return 0;
    code.resize(2);
    textcore::ConvertOldCode(code.data(), code.data());
    return 2;
  }
  const int length = textcore::MaskAsciiAsCodes(code);
  return length > 0 ? length : 0;
}

// Lists the kinds whose codes would lead from a to b. Where a kind has several subs or groups, the
// target b decides, because the caller generates the code from b. An earlier list in out is
// dropped.
int CEFADDoc::ListAttributeDifferences(std::vector<AttributeKind>& out, const CharAttributes& a, EffectFlags fa,
                                       const CharAttributes& b, EffectFlags fb) {
  out.clear();
  auto add = [&](bool differs, int group, int sub) {
    if (differs) out.push_back(MakeAttributeKind(group, sub));
  };
  add(a.m_chineseFont != b.m_chineseFont, 1, 0);
  add(a.m_westernFont != b.m_westernFont, 3, 0);
  // Either dimension alone is a different size.
  add(a.m_width != b.m_width || a.m_height != b.m_height, 4, 0);
  add(a.m_lineSpacing != b.m_lineSpacing, 5, 0);
  add(a.m_charSpacing != b.m_charSpacing, 6, 0);
  add(a.m_raise != b.m_raise, 7, 0);
  add(a.m_textColor != b.m_textColor, 10, 0);
  // A change to type 8 needs sub 0 and a change to another type sub 1, as the generator divides
  // them.
  add(a.m_fillType != b.m_fillType, 11, b.m_fillType != 8 ? 1 : 0);
  // The target's type decides here too: type 1 is written by group 20; the rest, including a
  // return to none, by group 13.
  add(a.m_outline != b.m_outline || a.m_outlineColor != b.m_outlineColor, (b.m_outline & 0xFF) == 1 ? 20 : 13, 0);
  add(a.m_ruleColor != b.m_ruleColor, 14, 0);
  add(a.m_rotation != b.m_rotation, 21, 0);
  add(a.m_topAlign != b.m_topAlign, 22, 0);
  add(a.m_slant != b.m_slant, 23, 0);
  add(a.m_script != b.m_script, 24, 0);
  add(a.m_openTable != b.m_openTable, 25, 0);
  add(a.m_tableAutoBreak != b.m_tableAutoBreak, 26, 0);
  add(a.m_bold != b.m_bold, 29, 0);
  add(a.m_print != b.m_print, 48, 0);
  add(a.m_justify != b.m_justify, 30, 0);
  // The exclusive or leaves just the flags that differ, so the block is passed over when the two
  // sets are equal.
  const EffectFlags d = fa ^ fb;
  if (d) {
    add(d & textcore::effect::kBox, 28, 0);
    add(d & textcore::effect::kBackgroundMask, 9, 0);
    add(d & textcore::effect::kOverline, 12, 0);
    add(d & textcore::effect::kForeGradient, 11, 2);
    add(d & textcore::effect::kForePicture, 11, 3);
    add(d & textcore::effect::kBackGradient, 9, 2);
    add(d & textcore::effect::kBackColor, 9, 1);
    add(d & textcore::effect::kBackPicture, 9, 3);
    // Covers bits 18 to 24, the same range that the generator searches for this kind.
    add(d & (0x7Fu << 18), 12, 1);
  }
  return static_cast<int>(out.size());
}

// ---------------------------------------------------------------------------
// Single codes and ranges

int CEFADDoc::InsertAttributeCode(int line, int column, int kind, int sub, const CharAttributes& wanted,
                                  EffectFlags flags, std::span<const std::uint8_t> params) {
  // Writes the code and takes it out again if the attributes behind it did not change. The
  // temporary letter gives the reads before and after the code a character to stop at, so codes
  // that follow the place do not hide the effect. Returns the bytes that stayed, which callers add
  // to their columns.
  InsertText(line, column, "A", 1);
  AttributesAt before;
  const bool read = ReadAttributes(line, column, 1, before);
  std::string code;
  if (kind == 7) {
    // The raise is written relative to the one in force, so it needs the read: from 40 to 100 is a
    // difference of 60, giving 18 + 191 = 209. Without a successful read no code is made.
    if (read) code = TwoByte(0x98, platform::MulDiv(wanted.m_raise - before.attrs.m_raise, 3, 10) + 191);
    // A parameter below 0x80 is not used, so too large a step down inserts nothing.
    if (!code.empty() && static_cast<unsigned char>(code[1]) < 0x80) code.clear();
  } else {
    GenerateAttributeCode(code, kind, sub, wanted, flags, params, 0);
  }
  int stayed = 0;
  const int length = GetCodeLength(code);
  if (length > 0) {
    InsertText(line, column, code.data(), length);
    stayed = length;
    AttributesAt after;
    // If either read failed, the effect is unknown and the code stays.
    if (read && ReadAttributes(line, column + length, 1, after) && after.SameState(before)) {
      DeleteText(line, column, length);
      stayed = 0;
    }
  }
  // Runs on each path, so the letter goes whether or not a code stayed in front of it.
  DeleteText(line, column + stayed, 1);
  return stayed;
}

// Puts the ends in order and cuts the range at the document's end. Both lines come before both
// columns in the arguments. An l2 or c2 of -1 means no range and passes unchanged, so the caller
// must check l1 itself. False means the range starts behind the last line.
bool CEFADDoc::NormalizeRange(int& l1, int& l2, int& c1, int& c2) const {
  if (l2 == -1 || c2 == -1) return true;
  if (l2 < l1 || (l2 == l1 && c2 < c1)) {
    std::swap(l1, l2);
    std::swap(c1, c2);
  }
  const int last = m_lines.GetUpperBound();
  if (l1 > last) return false;
  if (l2 > last) {
    l2 = last;
    c2 = static_cast<int>(m_lines.Text(last).size());
  }
  return true;
}

namespace {

// The character a unit stands for in a caret code: an ASCII byte, or the
// character of a masked ASCII code; -1 for anything else.
int CaretCharAt(std::string_view text, std::size_t at) {
  // Lets FindSpecialItem read a caret code alike whether its characters are plain or masked: a
  // plain "f" and its masked form both give 0x66.
  const auto b0 = static_cast<unsigned char>(text[at]);
  if (b0 < 0x80) return b0;
  if (textcore::IsControlCodeAt(text, at)) {
    char decoded[2];
    textcore::DecodeControlCode(decoded, text.data() + at);
    if (static_cast<unsigned char>(decoded[0]) == textcore::kMaskedClass)
      return static_cast<unsigned char>(decoded[1]) & 0x7F;
  }
  return -1;
}

// The caret codes' names are read without regard to case, so a prefix is
// compared that way too.
bool SameLetters(std::string_view a, std::string_view b) {
  // The unsigned cast is needed because std::tolower is undefined for negative values, which bytes
  // from 0x80 up can be as plain char.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}

// Bytes of the unit at `at` as the searches step: a pair for a byte of 0x80 or
// above followed by a nonzero byte, else one.
std::size_t SearchStep(std::string_view text, std::size_t at) {
  return static_cast<unsigned char>(text[at]) >= 0x80 && at + 1 < text.size() && text[at + 1] != 0 ? 2 : 1;
}

}  // namespace

// Finds the next code of a group from the given place, either by its two-byte ranges or by the
// beginning of a caret code. line, column and endColumn are changed on success only, so a caller
// can delete the item and search on from the same place.
bool CEFADDoc::FindSpecialItem(int& line, int& column, int& endColumn, int group, int includeStart,
                               int lastLine) const {
  if (group < 1 || group > textcore::kCodeGroupCount || line < 0) return false;
  const textcore::CodeGroup& g = textcore::CodeGroupTable[static_cast<std::size_t>(group - 1)];
  std::size_t longest = 0, shortest = 0;
  for (std::string_view p : g.prefixes) {
    // The longest prefix, cut at 48, bounds how many characters are collected; the shortest says
    // when a comparison is worth making.
    longest = std::max(longest, std::min<std::size_t>(p.size(), 48));
    shortest = shortest == 0 ? p.size() : std::min(shortest, p.size());
  }
  const int upper = m_lines.GetUpperBound();
  // A last line before the start, such as -1, means the search runs to the end of the document.
  int last = lastLine < line ? upper : std::min(lastLine, upper);
  int l = line;
  std::size_t c = static_cast<std::size_t>(std::max(column, 0));
  bool skipFirst = !includeStart;
  // A start at or past the line's last byte goes on at the next line.
  if (l <= upper && c + 1 >= m_lines.Text(l).size()) {
    ++l;
    c = 0;
  }
  for (; l <= last; ++l, c = 0) {
    const std::string_view text = m_lines.Text(l);
    if (c >= text.size()) {
      skipFirst = false;
      continue;
    }
    if (skipFirst) {
      c += SearchStep(text, c);
      skipFirst = false;
    }
    // Starts empty on each line, so a caret code split over two lines is not found.
    std::string collected;  // a caret code being collected
    std::size_t collectedAt = 0;
    for (std::size_t at = c; at < text.size();) {
      const std::size_t step = textcore::IsControlCodeAt(text, at) ? 2 : SearchStep(text, at);
      if (textcore::IsControlCodeAt(text, at)) {
        char decoded[2];
        textcore::DecodeControlCode(decoded, text.data() + at);
        const auto cls = static_cast<unsigned char>(decoded[0]);
        const auto param = static_cast<unsigned char>(decoded[1]);
        // A two-byte code ends the search at once, and its end is fixed at two bytes.
        for (const textcore::CodeRange& r : g.ranges) {
          if (r.codeClass == cls && param >= r.first && param <= r.last) {
            line = l;
            column = static_cast<int>(at);
            endColumn = static_cast<int>(at + 2);
            return true;
          }
        }
      }
      if (longest > 0) {
        const int ch = CaretCharAt(text, at);
        // A caret starts a new collection, even in the middle of another one. A second caret right
        // after the first is collected as a character instead.
        if (ch == '^' && collected != "^") {
          collected = "^";
          collectedAt = at;
        } else if (ch >= 0 && !collected.empty() && collected.size() < longest) {
          collected += static_cast<char>(ch);
        } else {
          // Anything that cannot belong to a caret code, or a text that has reached the longest
          // prefix without a match, ends the collection until the next caret.
          collected.clear();
        }
        if (!collected.empty() && collected.size() >= shortest) {
          for (std::string_view p : g.prefixes) {
            if (p.size() > collected.size() || !SameLetters(std::string_view(collected).substr(0, p.size()), p))
              continue;
            std::size_t end = at + step;
            int length = 0;
            // The match may cover just the code's name, so the parser gives the full length from
            // the caret on. The end is at least the unit just read and at most the end of the
            // line.
            textcore::ParseControlCode(text.substr(collectedAt), &length);
            end = std::max(end, collectedAt + static_cast<std::size_t>(std::max(length, 0)));
            line = l;
            column = static_cast<int>(collectedAt);
            endColumn = static_cast<int>(std::min(end, text.size()));
            return true;
          }
        }
      }
      at += step;
    }
  }
  return false;
}

// Sets one code over a range: removes the group's codes inside it, writes the new code at the
// start if it changes anything, and brings back the former state at the end. code must already be
// in its stored form. outLine and outColumn are set just when the work was done.
void CEFADDoc::ApplyCodeToRange(int group, int sub, int l1, int l2, int c1, int c2, int& outLine, int& outColumn,
                                std::string_view code) {
  if (!NormalizeRange(l1, l2, c1, c2)) return;
  AttributesAt a, b;
  // Both ends are read before anything changes: a is compared with the state behind the new code,
  // b is what the end returns to.
  if (!ReadAttributes(l1, c1, -1, a)) return;
  c1 = a.column;
  if (!ReadAttributes(l2, c2, 1, b)) return;
  c2 = b.column;
  // The codes of the group inside the range go first.
  int line = l1, column = c1;
  for (int end = 0; FindSpecialItem(line, column, end, group, 1, l2);) {
    if (line == l2 && column >= c2) break;
    // c2 moves back by the part of the code that lies before it, worked out before the deletion,
    // while both columns still hold.
    if (line == l2) c2 -= std::min(end, c2) - column;
    DeleteText(line, column, end - column);
  }
  const int length = static_cast<int>(code.size());
  InsertText(l1, c1, code.data(), length);
  // The same test as in InsertAttributeCode, done here because the code comes from outside and is
  // not generated from attributes.
  InsertText(l1, c1 + length, "A", 1);
  AttributesAt inside;
  const bool read = ReadAttributes(l1, c1 + length, 1, inside);
  DeleteText(l1, c1 + length, 1);
  if (read && inside.SameState(a)) {
    DeleteText(l1, c1, length);
  } else if (l1 == l2) {
    // On a single line the new code pushes the end along; on several lines c2 belongs to another
    // line and stays.
    c2 += length;
  }
  // The code made here comes from b, not from the given code, and is dropped if the end already
  // has that state.
  InsertAttributeCode(l2, c2, group, sub, b.attrs, b.flags, b.params);
  outLine = l1;
  outColumn = c1;
}

// ---------------------------------------------------------------------------
// The Ctl-code command

bool CEFADDoc::InsertControlCode(int& line, int& column) {
  LayOutTo(line, 1);
  // The dialog takes the cursor by reference and may move it, and the insertion uses the place it
  // leaves. False means no usable code was chosen.
  const std::optional<std::string> code = ChooseControlCode(line, column);
  if (!code) return false;
  InsertCodeAtCursor(line, column, *code);
  return true;
}

namespace {

// The print-control dialog before the window program installs its own: the
// command cannot be done, and says so.
void RefusePrintCodeDialog(CEFADDoc& doc, int&, int&) {
  doc.ShowCommandMessage(platform::G("^6本版本尚不能执行命令 Ctl-code"));
}

}  // namespace

// The window program replaces this pointer. It may also be null, in which case ChooseControlCode
// opens no dialog.
void (*CEFADDoc::RunPrintCodeDialog)(CEFADDoc& doc, int& line, int& column) = &RefusePrintCodeDialog;

std::optional<std::string> CEFADDoc::ChooseControlCode(int& line, int& column) {
  // Cleared first, so a dialog that is left without a choice does not bring back the previous
  // code.
  m_controlCodeChoice.Clear();
  if (RunPrintCodeDialog) RunPrintCodeDialog(*this, line, column);
  return GetChosenControlCode();
}

// Turns what the dialog left into a code ready to insert, or none. Two-byte and caret codes are
// converted to their stored form, and a page command is passed on as it is. A choice with none of
// the three flags gives none.
std::optional<std::string> CEFADDoc::GetChosenControlCode() {
  ControlCodeChoice& choice = m_controlCodeChoice;
  // Done before the length is looked at, so a changed font mapping takes effect even when no code
  // was chosen.
  if (choice.m_flags & ControlCodeChoice::kFontMappingChanged) {
    // Font slots may have been remapped: the line engine takes the
    // settings' tables and every open document lays out anew.
    ApplyFontMapping();
    if (DocumentList* list = GetDocList())
      for (CDocumentBase* doc : list->Documents())
        if (auto* d = dynamic_cast<CEFADDoc*>(doc)) d->ResetLayout(0);
  }
  // Read as signed, so a length with its top bit set counts as none.
  if (static_cast<std::int32_t>(choice.m_length) < 1) return std::nullopt;
  std::string& code = choice.m_code;
  if (code.size() > choice.m_length) code.resize(choice.m_length);
  if (choice.m_flags & ControlCodeChoice::kTwoByteCode) {
    if (code.size() < 2) return std::nullopt;
    // The conversion works on the stored choice itself. A second call finds the code converted
    // already, and the test for the decoded form keeps it from being converted twice.
    code.resize(2);
    // Converted in place: the stored code is in its stored form once read.
    if (textcore::IsOldFormCode(code.data())) textcore::ConvertOldCode(code.data(), code.data());
    if (!textcore::IsControlCode(code.data())) return std::nullopt;
    choice.m_length = 2;
    return code;
  }
  if (choice.m_flags & ControlCodeChoice::kCaretCode) {
    // The names a code carries keep their GBK characters.
    const int length = textcore::MaskCaretCodeText(code);
    if (length < 1) return std::nullopt;
    choice.m_length = static_cast<std::uint32_t>(length);
    return code;
  }
  if (choice.m_flags & ControlCodeChoice::kPageCommand) return code;
  return std::nullopt;
}

namespace {

// Whether a line of `length` bytes takes `code` at `column` (a column past the
// end is padded with blanks) within the line limit; says why not. The code
// goes whole or not at all: a line cut at its limit would keep the code's
// head and lose its tail.
bool LineHoldsCode(std::size_t length, int column, std::string_view code) {
  // A code at column 50 of a line of 10 bytes is counted from 50, since the gap is filled with
  // blanks; inside the text the full length counts. Exactly reaching the limit is allowed.
  const std::size_t at = std::max(length, static_cast<std::size_t>(std::max(column, 0)));
  if (at + code.size() <= static_cast<std::size_t>(textcore::LineStore::kMaxTextBytes)) return true;
  platform::AfxMessageBox(platform::G("所选打印控制码太长,插入后本行将超过2010字节,不能插入."),
                          platform::MB_OK | platform::MB_ICONSTOP);
  return false;
}

}  // namespace

// Sends the code by the flags of the last choice: a page command gets a line of its own near the
// cursor, other codes go to InsertCodeOverBlock. line and column follow the insertion.
void CEFADDoc::InsertCodeAtCursor(int& line, int& column, std::string_view code) {
  if (code.empty()) return;
  if (!(m_controlCodeChoice.m_flags & ControlCodeChoice::kPageCommand)) {
    InsertCodeOverBlock(line, column, code);
    return;
  }
  // The code will stand alone on a new line, so just its own size has to fit.
  if (!LineHoldsCode(0, 0, code)) return;
  // The control line goes on the cursor's page, at the nearest line where
  // one may stand.
  if (GetPageView(0)) RelayoutPageView(0);
  else RelayoutChangedLines();
  int first = line, last = line;
  // If the page cannot be found, the search for a place is limited to the cursor's own line.
  if (FindPageOfLine(line, &first, &last) < 0) first = last = line;
  const int target = FindCodeLineNear(line, first, last);
  // Tested before the new line is inserted, so a refusal leaves the text as it was.
  if (target < 0) {
    platform::AfxMessageBox(platform::G("当前光标位置附近无法加入页眉页脚或页号控制命令."),
                            platform::MB_OK | platform::MB_ICONSTOP);
    return;
  }
  InsertLine(target);
  // The cursor goes to the start of the new line, in front of the command.
  line = target;
  column = 0;
  InsertText(line, 0, code.data(), static_cast<int>(code.size()));
}

// Applies the code to the temporary block if there is one and the code's group can cover a range;
// otherwise inserts it at the cursor. Refuses, before any change, a code that the line could not
// hold.
void CEFADDoc::InsertCodeOverBlock(int& line, int& column, std::string_view code) {
  int sub = 0;
  int length = 0;
  int g = textcore::ParseControlCode(code, &length, &sub);
  // Caret codes report their group with an offset, which is taken off so that both forms are
  // handled by the same numbers.
  if (g >= textcore::kCaretCodeBase) g -= textcore::kCaretCodeBase;
  // Group 2 is treated as group 3, for which the generator has a case, so the state behind the
  // block can be restored.
  if (g == 2) g = 3;
  const bool overBlock =
      m_blockType == kTemporaryBlock && ((g >= 1 && g <= 30 && g != 8 && !(g >= 15 && g <= 19) && g != 27) || g == 48);
  const int target = overBlock ? m_blockFirstLine : line;
  // A line outside the document counts as empty, so just the column and the code decide whether it
  // fits.
  const std::size_t held = target >= 0 && target <= m_lines.GetUpperBound() ? m_lines.Text(target).size() : 0;
  if (!LineHoldsCode(held, overBlock ? std::min(m_blockStartColumn, m_blockEndColumn) : column, code)) return;
  if (!overBlock) {
    InsertText(line, column, code.data(), static_cast<int>(code.size()));
    // The cursor moves behind the code and the marked block is given up.
    column += static_cast<int>(code.size());
    m_blockType = kNoBlock;
    return;
  }
  CurrentShell().BeginProgress(platform::G("正在插入控制符,请稍候..."), 1000, 1);
  const int first = m_blockFirstLine;
  const int count = m_blockLineCount;
  const int last = first + std::max(count, 1) - 1;
  int outLine = line, outColumn = column;
  // These groups, the same as in OnEveryLine, are set anew on each line and restored at its end;
  // the others are set once for the whole block.
  const bool lineByLine = count > 1 && (g == 9 || (g == 11 && sub >= 2 && sub <= 7) || g == 12);
  if (lineByLine) {
    const int upper = m_lines.GetUpperBound();
    // The first line runs from the start column to its end, the last from 0 to the end column, and
    // the lines between are covered whole. Each call closes its own line, so the order does not
    // matter.
    if (first <= upper)
      ApplyCodeToRange(g, sub, first, first, m_blockStartColumn, static_cast<int>(m_lines.Text(first).size()), outLine,
                       outColumn, code);
    if (last <= upper) ApplyCodeToRange(g, sub, last, last, 0, m_blockEndColumn, outLine, outColumn, code);
    for (int j = 1; first + j < last; ++j) {
      // count is above 1 here, so the division is sound: the second step of 5 lines shows 2 * 100
      // / 4 = 50.
      CurrentShell().SetProgress(j * 100 / (count - 1));
      if (first + j > m_lines.GetUpperBound()) continue;
      ApplyCodeToRange(g, sub, first + j, first + j, 0, static_cast<int>(m_lines.Text(first + j).size()), outLine,
                       outColumn, code);
    }
  } else {
    ApplyCodeToRange(g, sub, first, last, m_blockStartColumn, m_blockEndColumn, outLine, outColumn, code);
  }
  CurrentShell().EndProgress();
}

// ---------------------------------------------------------------------------
// Show-Word-Info

bool CEFADDoc::DescribeAttributes(int line, int column, std::string& text) {
  // Writes one labelled line for each attribute in force at the place. False leaves the text
  // empty.
  text.clear();
  AttributesAt at;
  if (!ReadAttributes(line, column, 1, at)) return false;
  const CharAttributes& a = at.attrs;
  using platform::G;
  std::string code;
  auto named = [&](int kind) {
    // The code is looked up as generated, without GetCodeLength, because names are found by the
    // decoded form. A value that needs a caret code has no name, and the callers then write it out
    // in another way.
    GenerateAttributeCode(code, kind, 0, a, at.flags, at.params, 0);
    return CodeDisplayName(code);
  };
  if (std::string n = CodeDisplayName(TwoByte(0x91, a.m_chineseFont + 128)); !n.empty())
    PadLabel(text, G("中文字体:"), n);
  if (std::string n = CodeDisplayName(TwoByte(0x96, a.m_westernFont + 128)); !n.empty())
    PadLabel(text, G("西文字体:"), n);
  if (std::string n = named(4); !n.empty()) {
    PadLabel(text, G("字号:"), n);
  } else {
    // Whole millimetres with the rest cut off: 43 tenths show as 4.
    PadLabel(text, G("汉字宽度:"), std::to_string(textcore::DotsToTenthMm(a.m_width) / 10) + G("毫米"));
    PadLabel(text, G("汉字高度:"), std::to_string(textcore::DotsToTenthMm(a.m_height) / 10) + G("毫米"));
  }
  PadLabel(text, G("上下标:"), G(a.m_script == 0 ? "无" : a.m_script == 1 ? "上标" : "下标"));
  PadLabel(text, G("字上齐:"), G(a.m_topAlign ? "上齐" : "不上齐"));
  // Scaled like the parameters the generator writes, but without the 191, so 0 means no raise.
  PadLabel(text, G("字升高:"), std::to_string(platform::MulDiv(a.m_raise, 3, 10)));
  PadLabel(text, G("字间距:"), std::to_string(platform::MulDiv(a.m_charSpacing, 3, 10)));
  PadLabel(text, G("行间距:"), std::to_string(a.m_lineSpacing / 5));
  auto colour = [&](int kind, std::uint32_t c) {
    // A colour that has a two-byte code is shown by its name, others by their red, green and blue
    // parts.
    if (std::string n = named(kind); !n.empty()) return n;
    return G("自定义(红:") + std::to_string(platform::GetRValue(c)) + G(";绿:") +
           std::to_string(platform::GetGValue(c)) + G(";蓝:") + std::to_string(platform::GetBValue(c)) + ")";
  };
  PadLabel(text, G("字前景颜色:"), colour(10, a.m_textColor));
  PadLabel(text, G("表格线颜色:"), colour(14, a.m_ruleColor));
  PadLabel(text, G("笔画加重:"), G(a.m_bold ? "加重" : "不加重"));
  PadLabel(text, G("打印否:"), G(a.m_print == 1 ? "打印" : "不打印"));
  static const char* const kFills[] = {"网点", "竖线", "横线", "网格", "左斜线", "右斜线", "交叉线", "虚体"};
  // The names start at type 1. Type 0, no fill, gets no line.
  if (a.m_fillType >= 1 && a.m_fillType <= 8) PadLabel(text, G("字前景类型:"), G(kFills[a.m_fillType - 1]));
  if (a.m_outline == 1) {
    const std::string n = named(20);
    PadLabel(text, G("空心:"), n.empty() ? G("有") : n);
  } else {
    PadLabel(text, G("空心:"), G("无"));
  }
  if (a.m_outline < 2) {
    // Below 2 there is no shadow; type 1 has been described as hollow above.
    PadLabel(text, G("阴影:"), G("无"));
  } else if (std::string n = named(13); !n.empty()) {
    PadLabel(text, G("阴影类型:"), n);
  } else {
    PadLabel(text, G("阴影:"), G("有"));
  }
  PadLabel(text, G("斜体:"), G(a.m_slant == 0 ? "不斜" : a.m_slant == 1 ? "左斜" : "右斜"));
  PadLabel(text, G("字旋转角度:"), std::to_string(a.m_rotation) + G("°"));
  PadLabel(text, G("开线表格:"), G(a.m_openTable ? "是" : "不是"));
  PadLabel(text, G("表格自动过页:"), G(a.m_tableAutoBreak ? "是" : "不是"));
  PadLabel(text, G("段落均齐:"), G(a.m_justify ? "均齐" : "不均齐"));
  const std::string others = DescribeEffectFlags(at.flags);
  PadLabel(text, G("其它:"), others.empty() ? G("无") : others);
  return true;
}

}  // namespace document
