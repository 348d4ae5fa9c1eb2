// Attribute operations over whole blocks: pasting copied attributes, the
// codes that carry a copied block's formatting, keeping the text around an
// inserted block as it was, and stepping font sizes up and down.
#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "document/app_services.h"
#include "document/efad_doc.h"
#include "platform/byte_order.h"
#include "platform/cp936.h"
#include "platform/screen_context.h"
#include "textcore/codes.h"
#include "textcore/line_renderer.h"
#include "textcore/units.h"

namespace document {

using textcore::CharAttributes;

namespace {

// Text width handed to the line engine in ScanRangeCharKinds, where just the kinds of characters
// found are read back and no layout is kept.
constexpr int kMeasureWidth = 10000;

// Names an attribute kind by the group and sub numbers that KindGroup and KindSub take out of an
// AttributeKind. Among matches on both numbers, so a sub that a table does not list is left out
// even when its group is there.
struct KindPair {
  int group, sub;
};
// The kinds pasting copied attributes may write.
constexpr std::array<KindPair, 23> kPasteKinds = {
    {{1, 0},  {3, 0},  {4, 0},  {5, 0},  {6, 0},  {9, 0},  {9, 1},  {9, 2},  {9, 3},  {10, 0}, {11, 0}, {11, 1},
     {11, 2}, {11, 3}, {12, 0}, {12, 1}, {13, 0}, {20, 0}, {21, 0}, {23, 0}, {24, 0}, {28, 0}, {29, 0}}};
// The groups whose codes pasting removes inside the range first.
constexpr std::array<int, 17> kRemovalGroups = {1, 2, 3, 4, 5, 6, 9, 10, 11, 12, 13, 20, 21, 23, 24, 28, 29};
// Written before a copied block.
constexpr std::array<KindPair, 20> kLeadingKinds = {{{4, 0},  {6, 0},  {9, 0},  {9, 1},  {9, 2},  {9, 3},  {10, 0},
                                                     {11, 0}, {11, 1}, {11, 2}, {11, 3}, {12, 0}, {12, 1}, {13, 0},
                                                     {20, 0}, {21, 0}, {23, 0}, {24, 0}, {28, 0}, {29, 0}}};
// Written after a copied block to return to the defaults.
constexpr std::array<KindPair, 16> kTrailingKinds = {{{9, 0},
                                                      {9, 2},
                                                      {9, 3},
                                                      {11, 0},
                                                      {11, 1},
                                                      {11, 2},
                                                      {11, 3},
                                                      {12, 0},
                                                      {12, 1},
                                                      {13, 0},
                                                      {20, 0},
                                                      {21, 0},
                                                      {23, 0},
                                                      {24, 0},
                                                      {28, 0},
                                                      {29, 0}}};

template <std::size_t N>
bool Among(const std::array<KindPair, N>& table, AttributeKind kind) {
  return std::any_of(table.begin(), table.end(),
                     [&](const KindPair& p) { return p.group == KindGroup(kind) && p.sub == KindSub(kind); });
}

// Kinds written on every line of a multi-line range.
bool OnEveryLine(AttributeKind kind) {
  // Groups 9 and 12 count with whatever sub, group 11 just with subs 2 to 7: 11/2 is written again
  // on each line, while 11/1 stands once at the start of the range. InsertCodeOverBlock picks its
  // line-by-line case by the same numbers, so the two must change together.
  const int g = KindGroup(kind), s = KindSub(kind);
  return g == 9 || (g == 11 && s >= 2 && s <= 7) || g == 12;
}

// Ties the shell's progress display to a scope, so the destructor ends it on whichever path
// ApplyAttributeBlock returns. Copying is barred because the copy's destructor would end the same
// display a second time.
class ProgressDisplay {
 public:
  explicit ProgressDisplay(std::string_view text) { CurrentShell().BeginProgress(text, 1000, 1); }
  ~ProgressDisplay() { CurrentShell().EndProgress(); }
  ProgressDisplay(const ProgressDisplay&) = delete;
  ProgressDisplay& operator=(const ProgressDisplay&) = delete;
  void Set(int percent) { CurrentShell().SetProgress(percent); }
};

// Folds the text but not the prefix, so the prefix must be given in lower case: "^#FTS(12)"
// matches "^#fts(", but nothing in upper case matches "^#FTS(".
bool EqualNoCasePrefix(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Pasting copied attributes

int CEFADDoc::PasteTextAttributes(int& line, int& column, std::span<const std::uint8_t> block) {
  if (m_blockType == kTemporaryBlock && m_blockLineCount > 0) {
    const int last = m_blockFirstLine + m_blockLineCount - 1;
    return ApplyAttributeBlock(line, column, block, m_blockFirstLine, m_blockStartColumn, last, m_blockEndColumn);
  }
  return ApplyAttributeBlock(line, column, block, line, column, -1, -1);
}

// Reads the attributes at both ends, removes the codes of the pasted groups in between, writes at
// the start what the copied attributes change, and last writes codes at the end that bring back
// what held there before. An l2 of -1 means no block. The result is a mask of kReflow bits; 0 can
// mean either failure or nothing to reflow.
int CEFADDoc::ApplyAttributeBlock(int& outLine, int& outColumn, std::span<const std::uint8_t> block, int l1, int c1,
                                  int l2, int c2) {
  if (!NormalizeRange(l1, l2, c1, c2)) return 0;
  const bool single = l2 == -1;
  // NormalizeRange lets a range with l2 of -1 through without looking at l1, so the line is
  // checked here.
  if (single && l1 > m_lines.GetUpperBound()) return 0;
  bool chinese = true, western = true, table = true;
  if (!single) {
    if (!ScanRangeCharKinds(l1, c1, l2, c2, chinese, western, table)) return 0;
    if (!chinese && !western && !table) return 0;
  }
  // Line spacing, group 5, is pasted at a cursor or over several lines but not over part of one
  // line, where it would also change the text outside the block.
  const bool multiLine = single || l1 < l2;
  if (block.size() < 4 + textcore::kCharAttributesSize + 4) return 0;
  // The block opens with a little-endian count of the bytes after it: the attributes, the effect
  // flags, then the range parameters from byte 56 on. A count of 60 leaves 60 - 52 = 8 bytes of
  // parameters.
  const std::uint32_t count = platform::LoadLe32(block.data());
  if (count < 52 || count + 4 > block.size()) return 0;

  ProgressDisplay progress(platform::G("正在插入控制符,请稍候..."));
  const CharAttributes w = CharAttributes::FromBytes(block.subspan(4).first<textcore::kCharAttributesSize>());
  const textcore::EffectFlags wFlags = platform::LoadLe32(block.data() + 4 + textcore::kCharAttributesSize);
  const std::span<const std::uint8_t> wParams = block.subspan(4 + 52, count - 52);

  AttributesAt a, b;
  if (!ReadAttributes(l1, c1, -1, a)) return 0;
  // The column that came back is the start from here on, both for the removal and for the new
  // codes.
  c1 = a.column;
  int endLine = l1, endColumn = 0;
  if (!single) {
    if (!ReadAttributes(l2, c2, 1, b)) return 0;
    c2 = b.column;
    endLine = l2;
    endColumn = c2;
  } else {
    // Without a block, the range to clear runs between the two columns read at the cursor, with
    // side -1 and with side 1, so it covers the codes standing there and no text.
    AttributesAt at;
    if (!ReadAttributes(l1, c1, 1, at)) return 0;
    endColumn = at.column;
  }

  // Codes of the removal groups inside the range go first.
  for (int group : kRemovalGroups) {
    if (group == 5 && !multiLine) continue;
    int line = l1, column = c1;
    // A deletion pulls the following text to the same column, so the search goes on from there
    // without a step forward.
    for (int end = 0; FindSpecialItem(line, column, end, group, 1, endLine);) {
      // Line spacing codes are removed up to the end of the last line; the other groups stop at
      // endColumn.
      if (group != 5 && line == endLine && column >= endColumn) break;
      if (line == endLine) {
        // Only the bytes in front of endColumn move it. A code from 10 to 12 with endColumn 20
        // takes off 2; a line spacing code behind endColumn gives a negative difference and takes
        // off 0.
        const int before = std::max(0, std::min(end, endColumn) - column);
        endColumn -= before;
        if (!single) c2 -= before;
      }
      DeleteText(line, column, end - column);
    }
  }
  progress.Set(30);

  std::vector<AttributeKind> d;
  // Lists what changes from the attributes in front of the range to the copied ones, so a kind
  // that already agrees gets no code. The filter then drops fonts for a script the block has no
  // characters of, and kinds outside kPasteKinds.
  ListAttributeDifferences(d, a.attrs, a.flags, w, wFlags);
  std::erase_if(d, [&](AttributeKind k) {
    if (KindGroup(k) == 5 && !multiLine) return true;
    if (!single && KindGroup(k) == 1 && !chinese) return true;
    if (!single && KindGroup(k) == 3 && !western) return true;
    return !Among(kPasteKinds, k);
  });

  int hints = 0;
  if (!d.empty()) {
    const int lastLine = single ? l1 : l2;
    for (int k = l1; k <= lastLine; ++k) {
      if (lastLine > 0) progress.Set(30 + 70 * k / lastLine);
      for (AttributeKind kind : d) {
        // The first line takes the whole list and sets the hints; later lines take just the kinds
        // of OnEveryLine, at column 0.
        if (k == l1) {
          if (KindGroup(kind) == 4) hints |= kReflowSize;
          if (KindGroup(kind) == 6) hints |= kReflowSpacing;
          if (KindGroup(kind) == 2 || KindGroup(kind) == 3) hints |= kReflowWesternFont;
        } else if (!OnEveryLine(kind)) {
          continue;
        }
        std::string code;
        GenerateAttributeCode(code, KindGroup(kind), KindSub(kind), w, wFlags, wParams, 0);
        const int length = GetCodeLength(code);
        if (length <= 0) continue;
        // Each code goes in at the same column, in front of those written before it, so the codes
        // end up in the reverse order of the list.
        InsertText(k, k == l1 ? c1 : 0, code.data(), length);
        // Codes on the last line stand before its end, so c2 must follow or the restoring codes
        // below would land inside the block.
        if (!single && k == l2) c2 += length;
      }
    }
  }

  if (!single) {
    // Reads what now holds behind the block and compares it with b, taken before any change. The
    // codes are made from b, so the text after the block looks as it did.
    AttributesAt c;
    if (ReadAttributes(l2, c2, 1, c)) {
      std::vector<AttributeKind> back;
      ListAttributeDifferences(back, c.attrs, c.flags, b.attrs, b.flags);
      for (AttributeKind kind : back) {
        std::string code;
        GenerateAttributeCode(code, KindGroup(kind), KindSub(kind), b.attrs, b.flags, b.params, 0);
        const int length = GetCodeLength(code);
        if (length > 0) InsertText(l2, c2, code.data(), length);
      }
    }
  }
  progress.Set(100);
  outLine = l1;
  outColumn = c1;
  return hints;
}

// Lays the lines out with a line engine of its own and gathers which kinds of characters it
// reports. Whole lines in the middle are measured first, then the parts of the first and last
// lines, stopping once all three kinds are found. False means the range or the screen context
// failed, with the three results left false.
bool CEFADDoc::ScanRangeCharKinds(int l1, int c1, int l2, int c2, bool& hasChinese, bool& hasWestern,
                                  bool& hasTableLines) {
  hasChinese = hasWestern = hasTableLines = false;
  if (!NormalizeRange(l1, l2, c1, c2)) return false;
  if (l2 == -1) {
    l2 = l1;
    c2 = c1;
  }
  std::unique_ptr<platform::DeviceContext> dc = platform::CreateScreenContext();
  if (!dc) return false;
  textcore::SetTenthMmMapping(*dc);
  textcore::LineRenderer engine(*dc, *dc);
  auto measure = [&](int line, std::string_view part) {
    // Each part is measured from a fresh default state, so codes on earlier lines have no effect.
    // The line-end byte goes in front because the engine is given the line in its stored form.
    textcore::CarriedAttrState state{};
    CharAttributes::InitCarried(state);
    SetDefaultCharSizeInState(state);
    const std::string stored = m_lines.LineEnd(line) + std::string(part);
    textcore::LineDescriptor d;
    d.m_document = this;
    d.m_line = 0;
    d.m_textWidth = kMeasureWidth;
    d.m_attrState = &state;
    d.m_paragraphStart = 1;
    d.m_text = stored;
    engine.SetLine(d, 1);
    hasChinese = hasChinese || engine.HasDoubleByte();
    hasWestern = hasWestern || engine.HasSingleByte();
    hasTableLines = hasTableLines || engine.HasTableLine();
  };
  auto all = [&] { return hasChinese && hasWestern && hasTableLines; };
  for (int line = l1 + 1; line < l2 && !all(); ++line) measure(line, m_lines.Text(line));
  auto slice = [](std::string_view text, int from, int to) {
    // Columns past the text are pulled in: for 5 bytes, from 3 to 9 gives bytes 3 and 4, and an
    // end before the start gives an empty part.
    from = std::clamp(from, 0, static_cast<int>(text.size()));
    to = std::clamp(to, from, static_cast<int>(text.size()));
    return text.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
  };
  if (!all()) {
    const std::string_view first = m_lines.Text(l1);
    measure(l1, slice(first, c1, l1 == l2 ? c2 : static_cast<int>(first.size())));
  }
  if (l1 < l2 && !all()) measure(l2, slice(m_lines.Text(l2), 0, c2 + 1));
  return true;
}

// ---------------------------------------------------------------------------
// Copied blocks

bool CEFADDoc::GetBlockAttributeCodes(int l1, int c1, int l2, int c2, std::string& leading, std::string& trailing) {
  // Cleared before the first test, and nothing is appended until the last one has passed, so false
  // leaves both strings empty. A range without characters or table lines returns true with both
  // empty.
  leading.clear();
  trailing.clear();
  if (!NormalizeRange(l1, l2, c1, c2)) return false;
  if (l2 == -1) return false;
  bool chinese = false, western = false, table = false;
  if (!ScanRangeCharKinds(l1, c1, l2, c2, chinese, western, table)) return false;
  if (!chinese && !western && !table) return true;
  AttributesAt s, e;
  // The start is read with side 1 and the end with side -1: s feeds the leading codes, e decides
  // which trailing codes are needed.
  if (!ReadAttributes(l1, c1, 1, s) || !ReadAttributes(l2, c2, -1, e)) return false;

  auto append = [&](std::string& text, int group, int sub, const CharAttributes& attrs, textcore::EffectFlags flags,
                    std::span<const std::uint8_t> params, int skip) {
    std::string code;
    // With skip at 1 the generator returns 0 for a default value although code is filled, so its
    // result must be tested. Fonts, size and spacings are not marked as defaults there and are
    // written regardless.
    if (GenerateAttributeCode(code, group, sub, attrs, flags, params, skip) != 1) return;
    const int length = GetCodeLength(code);
    if (length > 0) text.append(code, 0, static_cast<std::size_t>(length));
  };
  if (chinese) append(leading, 1, 0, s.attrs, s.flags, s.params, 1);
  if (western) append(leading, 3, 0, s.attrs, s.flags, s.params, 1);
  if (table) append(leading, 14, 0, s.attrs, s.flags, s.params, 1);
  if (l1 < l2) {
    // The range taken as a temporary block: in one table column it keeps
    // the table's line spacing.
    const DocEditingState saved = *this;
    // BlockInOneTableColumn takes no range, so the block fields are set for the call and the saved
    // editing state is put back right after it.
    m_blockType = kTemporaryBlock;
    m_blockFirstLine = l1;
    m_blockLineCount = l2 - l1 + 1;
    m_blockStartColumn = c1;
    m_blockEndColumn = c2;
    const bool oneColumn = BlockInOneTableColumn(nullptr);
    static_cast<DocEditingState&>(*this) = saved;
    if (!oneColumn) append(leading, 5, 0, s.attrs, s.flags, s.params, 1);
  }
  for (const KindPair& k : kLeadingKinds) append(leading, k.group, k.sub, s.attrs, s.flags, s.params, 1);

  // Prepared with the same three zeros as in MakeCodeFromAttributes. Fonts, size and spacings are
  // not in kTrailingKinds, so they are not reset after the block.
  CharAttributes defaults;
  SetDefaultCharSize(defaults);
  defaults.m_topAlign = defaults.m_script = 0;
  defaults.m_raise = 0;
  std::vector<AttributeKind> d;
  ListAttributeDifferences(d, e.attrs, e.flags, defaults, 0);
  for (AttributeKind kind : d)
    if (Among(kTrailingKinds, kind)) append(trailing, KindGroup(kind), KindSub(kind), defaults, 0, {}, 0);
  return true;
}

// Writes codes at the end of the inserted range that bring back the attributes from before it,
// then replaces the codes at its start by those that still change something. Returns by how many
// bytes the codes changed line l2, 0 on failure.
int CEFADDoc::KeepAttributesAroundInsert(int l1, int c1, int l2, int c2) {
  // A start at the end of a line means the range begins with the next line, unless this is the
  // last one.
  if (l1 >= 0 && l1 < m_lines.GetUpperBound() && c1 >= static_cast<int>(m_lines.Text(l1).size())) {
    ++l1;
    c1 = 0;
  }
  if (!NormalizeRange(l1, l2, c1, c2) || l2 == -1) return 0;
  // The letter keeps the read from running on into the codes at the start of the range, so s holds
  // what applies in front of them. It is deleted before sRead is tested, so a failed read leaves
  // no letter behind.
  InsertText(l1, c1, "A", 1);
  AttributesAt s;
  const bool sRead = ReadAttributes(l1, c1, 1, s);
  DeleteText(l1, c1, 1);
  AttributesAt p, e;
  if (!sRead || !ReadAttributes(l1, c1, 1, p) || !ReadAttributes(l2, c2, 1, e)) return 0;
  const int x = p.column;
  const int y = e.column;
  int result = 0;
  std::vector<AttributeKind> d;
  // The end is done before the start: on a single line, a change at c1 would move the text and
  // make y wrong.
  ListAttributeDifferences(d, e.attrs, e.flags, s.attrs, s.flags);
  for (AttributeKind kind : d)
    result += InsertAttributeCode(l2, y, KindGroup(kind), KindSub(kind), s.attrs, s.flags, s.params);
  if (c1 < x) {
    // The block's leading codes give way to those that change something.
    DeleteText(l1, c1, x - c1);
    // On a single line, removed and added start codes shift the end as well; on several lines they
    // do not touch l2 and are not counted.
    if (l1 == l2) result -= x - c1;
    ListAttributeDifferences(d, s.attrs, s.flags, p.attrs, p.flags);
    for (AttributeKind kind : d) {
      const int n = InsertAttributeCode(l1, c1, KindGroup(kind), KindSub(kind), p.attrs, p.flags, p.params);
      if (l1 == l2) result += n;
    }
  }
  return result;
}

// ---------------------------------------------------------------------------
// Font-size steps

int CEFADDoc::StepSizeCode(int direction, std::string& code) {
  // Steps a decoded two-byte size code in place. Returns 1 for a code it knows, even when the code
  // is at the end of its row and stays the same, and 0 with the code untouched otherwise.
  if (code.size() < 2) return 0;
  const auto cls = static_cast<unsigned char>(code[0]);
  const auto param = static_cast<unsigned char>(code[1]);
  auto set = [&](int c, int p) {
    code[0] = static_cast<char>(c);
    code[1] = static_cast<char>(p);
  };
  if ((cls == 0x82 || cls == 0x83) && param >= 0x80) {
    if (direction == -1) {
      // The first code of three rows continues downwards in class 0x92: 0x82 0xE0 becomes 0x92
      // 0x80. The upward step from class 0x92 below goes back the same way.
      if (cls == 0x82 && param == 0xE0) return set(0x92, 0x80), 1;
      if (cls == 0x83 && param == 0x80) return set(0x92, 0x90), 1;
      if (cls == 0x83 && param == 0xA0) return set(0x92, 0xA0), 1;
    }
    // Rows start 32 apart and the step stays within the first 16: 0x82 0xE5 goes up to 0xE6, and
    // 0xEF stays 0xEF.
    const int base = param & ~0x1F;
    set(cls, std::clamp(param + direction, base, base + 15));
    return 1;
  }
  if (cls == 0x92 && param >= 0x80 && param <= 0xAF) {
    if (direction == 1) {
      if (param == 0x80) return set(0x82, 0xE0), 1;
      if (param == 0x90) return set(0x83, 0x80), 1;
      if (param == 0xA0) return set(0x83, 0xA0), 1;
    }
    // Class 0x92 counts the other way in rows of 16, so the direction is subtracted: a step up
    // turns 0x85 into 0x84, a step down into 0x86.
    const int base = param & ~0x0F;
    set(cls, std::clamp(param - direction, base, base + 15));
    return 1;
  }
  return 0;
}

// Accepts a decoded two-byte code or a plain caret code and gives the size in dots. A two-byte
// code without a size of its own is looked up in the code name table and read as its caret form.
bool CEFADDoc::ParseSizeCode(std::string_view text, int& width, int& height) const {
  std::string caret(text);
  if (!text.empty() && text[0] != '^') {
    if (text.size() < 2) return false;
    const auto cls = static_cast<unsigned char>(text[0]);
    const auto param = static_cast<unsigned char>(text[1]);
    if (textcore::GetCodeCharSize(cls, param, width, height, GetSizeTable())) return true;
    if ((cls != 0x82 && cls != 0x83) || param < 0x80) return false;
    // Reverses the numbering at the end of GenerateAttributeCode: 0x82 0x85 is row 1 * 128 + 5 =
    // 133.
    const int row = (cls - 0x81) * 128 + param - 0x80;
    const std::string_view equivalent = textcore::CodeNameTable[static_cast<std::size_t>(row)].caret;
    if (equivalent.empty()) return false;
    caret = "^#" + std::string(equivalent);
  }
  if (!EqualNoCasePrefix(caret, "^#fts(")) return false;
  std::size_t at = 6;
  auto number = [&](int& value) {
    if (at >= caret.size() || caret[at] < '0' || caret[at] > '9') return false;
    value = 0;
    // Stops once the value reaches 100000, so a long run of digits cannot overflow.
    while (at < caret.size() && caret[at] >= '0' && caret[at] <= '9' && value < 100000)
      value = value * 10 + (caret[at++] - '0');
    return true;
  };
  int w = 0, h = 0;
  if (!number(w)) return false;
  // One number stands for both dimensions: "^#fts(12)" is 12 by 12 millimetres, passed on as 120
  // tenths.
  h = w;
  if (at < caret.size() && caret[at] == ',') {
    ++at;
    if (!number(h)) return false;
  }
  width = textcore::TenthMmToDots(w * 10);
  height = textcore::TenthMmToDots(h * 10);
  return true;
}

// Turns a stored code back into its plain form: a run of masked characters into caret text, or one
// ordinary code into its two decoded bytes. Returns the length, or -1 for other bytes or a
// mixture, with out unchanged.
int CEFADDoc::UnmaskCodeText(std::string& out, std::string_view bytes) {
  std::string text;
  bool masked = false;
  for (std::size_t i = 0; i < bytes.size() && bytes[i] != '\0';) {
    if (!textcore::IsTextLeadByte(bytes[i]) || i + 1 >= bytes.size()) return -1;
    char decoded[2];
    if (!textcore::DecodeControlCode(decoded, bytes.data() + i)) return -1;
    if (static_cast<unsigned char>(decoded[0]) == textcore::kMaskedClass) {
      text += static_cast<char>(static_cast<unsigned char>(decoded[1]) - 0x80);
      masked = true;
    } else {
      // An ordinary code must stand alone, with no masked characters before it and no bytes after
      // it.
      if (masked || i + 2 < bytes.size()) return -1;
      text.assign(decoded, 2);
    }
    i += 2;
  }
  out = text;
  return static_cast<int>(out.size());
}

// Replaces the size codes inside the range by ones a step larger or smaller, gives the start a
// size if it has none, and restores the old size behind the range. The block is then marked again
// with the moved columns, so the command can be repeated.
void CEFADDoc::SetFontSizeRange(int direction, int l1, int l2, int c1, int c2) {
  if (!NormalizeRange(l1, l2, c1, c2) || l2 == -1) return;
  AttributesAt start, p, q;
  if (!ReadAttributes(l1, c1, 1, start) || !ReadAttributes(l1, c1, -1, p)) return;
  // x is the column read with side 1 and c1 the one with side -1; a size code between them already
  // governs the start of the text.
  const int x = start.column;
  c1 = p.column;
  if (!ReadAttributes(l2, c2, -1, q)) return;
  c2 = q.column;
  if (!ReadAttributes(l2, c2, 1, q)) return;
  int y = q.column;

  // Scaled sizes are kept between 1 and 250 millimetres.
  const int smallest = textcore::TenthMmToDots(10);
  const int largest = textcore::TenthMmToDots(2500);
  auto scaled = [&](int& w, int& h) {
    auto scale = [&](int v) {
      // Up is times 120/100 and down times 100/120, so a step back undoes a step but for rounding:
      // 100 goes to 120 and back to 100.
      return std::clamp(direction == 1 ? platform::MulDiv(v, 120, 100) : platform::MulDiv(v, 100, 120), smallest,
                        largest);
    };
    w = scale(w);
    h = scale(h);
  };
  bool sizeAtStart = false;
  int line = l1, column = c1;
  for (int end = 0; FindSpecialItem(line, column, end, 4, 1, l2);) {
    if (line == l2 && column >= c2) break;
    if (line == l1 && column < x) sizeAtStart = true;
    // This looks into the stored line, so it is copied into code before the line is changed.
    const std::string_view old =
        m_lines.Text(line).substr(static_cast<std::size_t>(column), static_cast<std::size_t>(end - column));
    std::string code;
    if (UnmaskCodeText(code, old) < 0) code = std::string(old);
    std::string replacement;
    if (code.size() == 2 && StepSizeCode(direction, code)) {
      replacement = code;
    } else if (int w = 0, h = 0; ParseSizeCode(code, w, h)) {
      scaled(w, h);
      CharAttributes record = p.attrs;
      record.m_width = static_cast<std::uint16_t>(w);
      record.m_height = static_cast<std::uint16_t>(h);
      GenerateAttributeCode(replacement, 4, 0, record, 0, {}, 0);
    }
    const int length = GetCodeLength(replacement);
    if (length <= 0) {
      // A code that cannot be stepped stays, and the search passes over it; without this it would
      // be found again without end.
      column = end;
      continue;
    }
    DeleteText(line, column, end - column);
    if (line == l2) {
      const int before = std::max(0, std::min(end, c2) - column);
      c2 -= before;
      y -= before;
    }
    InsertText(line, column, replacement.data(), length);
    if (line == l2) {
      c2 += length;
      y += length;
    }
    // Goes on behind the new code, or it would be found and stepped again.
    column += length;
  }
  // Text before the first size code takes its size from in front of the range, so a stepped size
  // is written at c1. A size outside the two-byte steps is scaled, and InsertAttributeCode returns
  // 0 if that changes nothing.
  if (!sizeAtStart) {
    std::string code;
    int inserted = 0;
    GenerateAttributeCode(code, 4, 0, p.attrs, p.flags, p.params, 0);
    if (code.size() == 2 && code[0] != '^' && StepSizeCode(direction, code)) {
      inserted = GetCodeLength(code);
      if (inserted > 0) InsertText(l1, c1, code.data(), inserted);
    } else {
      CharAttributes record = p.attrs;
      int w = record.m_width, h = record.m_height;
      scaled(w, h);
      record.m_width = static_cast<std::uint16_t>(w);
      record.m_height = static_cast<std::uint16_t>(h);
      inserted = InsertAttributeCode(l1, c1, 4, 0, record, p.flags, p.params);
    }
    if (l1 == l2) {
      c2 += inserted;
      y += inserted;
    }
  }
  // q was read before the changes, and y has followed the edits on the last line. The code is
  // dropped again if the old size already holds there.
  InsertAttributeCode(l2, y, 4, 0, q.attrs, q.flags, q.params);
  m_blockType = kTemporaryBlock;
  m_blockStartColumn = c1;
  m_blockEndColumn = c2;
}

void CEFADDoc::InsertFontSizeCodes(int direction) {
  if (m_blockType != kTemporaryBlock || m_blockLineCount < 1) return;
  SetFontSizeRange(direction, m_blockFirstLine, m_blockFirstLine + m_blockLineCount - 1, m_blockStartColumn,
                   m_blockEndColumn);
}

}  // namespace document
