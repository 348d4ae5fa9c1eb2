/*
 * Turns the faces a document's text is set in into font objects of a PDF file. FontOf finds or
 * makes the PdfFont of a face and reserves its object number, so that text can refer to it before
 * it is written; CodeOf then gives the codes its strings show. WriteAll comes last, since the
 * subset, widths and maps it writes are drawn from the used codes, widths and spread forms
 * gathered in each PdfFont by then. A face with tables becomes a composite font around a subset
 * font file, its forms sharing that file or taking files of their own. A face without tables
 * becomes one or more Type 3 fonts of drawn outlines.
 */
#include "platform/qt/pdf/pdf_fonts.h"

#include <QList>
#include <QPainterPath>
#include <QRectF>
#include <QString>
#include <algorithm>
#include <cstdio>
#include <functional>

#include "platform/byte_order.h"
#include "platform/qt/pdf/pdf_font_file.h"

namespace platform::pdf {

namespace {

// A font of a face's outlines: its codes given as its glyphs are shown.
std::unique_ptr<PdfFont> MakeOutlineFont(std::unique_ptr<PdfFont> font) {
  // Codes of these fonts are one byte, so the arrays are sized for 256 codes once and CodeOf never
  // grows them. They are indexed by code, not by glyph; glyphOfCode leads from a code back to the
  // face's glyph.
  font->outlines = true;
  font->glyphCount = 256;
  font->designAdvance.assign(256, 0);
  font->unicode.assign(256, 0);
  font->width.assign(256, NAN);
  font->used.assign(256, false);
  font->glyphOfCode.push_back(0);  // code 0 stays unused
  // The blank takes a code at once, which makes it code 1 of every font in a chain where the face
  // has one. Glyph 0 means the face has no blank, and no code is spent on it.
  const QList<quint32> blank = font->raw.glyphIndexesForString(QStringLiteral(" "));
  if (!blank.isEmpty() && blank[0] != 0) font->space = font->CodeOf(blank[0], u' ');
  return font;
}

// Copies what ReadFaceMetrics finds into a new font and sizes its arrays by glyph, or hands a face
// without tables to MakeOutlineFont. `index` counts from 1 and goes into the font's name tag, so
// two fonts of one file must not share it.
std::unique_ptr<PdfFont> MakeFont(const QRawFont& raw, int index) {
  auto font = std::make_unique<PdfFont>();
  font->raw = raw;
  font->index = index;
  FaceMetrics metrics = ReadFaceMetrics(raw);
  if (!metrics.tables) return MakeOutlineFont(std::move(font));
  font->cff = metrics.cff;
  font->unitsPerEm = metrics.unitsPerEm;
  // Without a known count, all 65,536 numbers of a two-byte code are taken as glyphs. CodeOf then
  // has no room left for codes past the glyphs and gives 0 for a character the face lacks.
  font->glyphCount = metrics.glyphCount > 0 ? metrics.glyphCount : 65536;
  font->designAdvance = std::move(metrics.advances);
  font->KeepDesignWidths();
  const auto count = static_cast<std::size_t>(font->glyphCount);
  font->unicode.assign(count, 0);
  font->width.assign(count, NAN);
  font->used.assign(count, false);
  font->faceWeight = metrics.weight;
  font->faceItalic = metrics.italic;
  font->postScriptName = std::move(metrics.postScriptName);
  font->file = std::move(metrics.file);
  if (metrics.space < count) font->space = metrics.space;
  font->box = metrics.box;
  font->ascent = metrics.ascent;
  font->descent = metrics.descent;
  return font;
}

// The name of a font file of the face; `variant` tells the font files of
// one face apart.
std::string FontName(const PdfFont& font, int variant = 0) {
  std::string name = font.postScriptName;
  // The family and style are read only when the face has no PostScript name. Only ASCII letters,
  // digits and '-' pass, as other characters could end or break a PDF name; a family name all in
  // Chinese leaves nothing of itself.
  for (QChar c : name.empty() ? font.raw.familyName() + font.raw.styleName() : QString()) {
    const char16_t u = c.unicode();
    if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '-') {
      name.push_back(static_cast<char>(u));
    }
  }
  if (name.empty()) name = "Font";
  // A subset's name starts with six capitals of its own.
  std::string tag;
  // The tag is a number in base 26, lowest digit first, and 17576 is 26 cubed: the first three
  // letters tell the font and the last three the variant, as long as the index stays below 17576.
  // Font 1 gives BAAAAA, font 28 CBAAAA, and variant 1 of font 1 BAABAA.
  long long n = font.index + variant * 17576LL;
  for (int k = 0; k < 6; ++k) {
    tag.push_back(static_cast<char>('A' + n % 26));
    n /= 26;
  }
  return tag + "+" + name;
}

// The outline of a glyph of the face at `scale` glyph units a pixel, as
// a path of the file's drawing (y upward).
void AppendOutline(std::string& out, const QPainterPath& path, double scale) {
  for (int i = 0; i < path.elementCount(); ++i) {
    const QPainterPath::Element& e = path.elementAt(i);
    // Qt stores a curve as three elements: this one holds the first control point and the next two
    // the second control point and the end. All three are used here and the two extra ones
    // skipped, or they would be looked at again as elements of their own. Each y changes sign, as
    // Qt's runs downward.
    if (e.type == QPainterPath::CurveToElement && i + 2 < path.elementCount()) {
      const QPainterPath::Element& c2 = path.elementAt(i + 1);
      const QPainterPath::Element& end = path.elementAt(i + 2);
      AppendNumbers(out, {e.x * scale, -e.y * scale, c2.x * scale, -c2.y * scale, end.x * scale, -end.y * scale});
      out += " c\n";
      i += 2;
    } else if (e.type == QPainterPath::MoveToElement || e.type == QPainterPath::LineToElement) {
      AppendNumbers(out, {e.x * scale, -e.y * scale});
      out += e.type == QPainterPath::MoveToElement ? " m\n" : " l\n";
    }
  }
}

}  // namespace

// Gives compact number `n` its bytes and returns how many. The first byte alone tells the length:
// up to BF one byte, C0 to FE two, FF three. A reader can thus split a string without separators,
// and the ranges must stay in step with kCompactCodeSpace. Lower numbers get the shorter codes.
int CompactCodeBytes(std::uint32_t n, unsigned char bytes[3]) {
  // The single bytes in order, those a string escapes left out, and 00,
  // which leads the code space that holds the codes the compact ones stand
  // for (see kCompactCodeSpace).
  constexpr const auto& kSingle = kCompactSingleBytes;
  if (n < kSingle.size()) {
    bytes[0] = kSingle[n];
    return 1;
  }
  // From here `n` counts from the first two-byte code. There are 0x3F00 of them, 63 lead bytes by
  // 256: a remainder of 300 (0x12C) gives C1 2C. The first number past them starts the three-byte
  // codes at FF 00 00.
  n -= static_cast<std::uint32_t>(kSingle.size());
  if (n < 0x3F00) {
    bytes[0] = static_cast<unsigned char>(0xC0 + (n >> 8));
    bytes[1] = static_cast<unsigned char>(n & 0xFF);
    return 2;
  }
  n -= 0x3F00;
  bytes[0] = 0xFF;
  bytes[1] = static_cast<unsigned char>((n >> 8) & 0xFF);
  bytes[2] = static_cast<unsigned char>(n & 0xFF);
  return 3;
}

namespace {

// The code space of the compact codes, as a CMap declares it. Codes of
// three bytes from 000000 to 00FFFF are never shown, but hold the values of
// the codes the compact ones stand for: MuPDF keeps a font's map back to
// characters by those codes, and leaves out of it those that no range of
// the encoding's code space holds.
constexpr std::string_view kCompactCodeSpace =
    "4 begincodespacerange\n<01><BF>\n<C000><FEFF>\n<000000><00FFFF>\n<FF0000><FFFFFF>\nendcodespacerange\n";

void AppendCompactHex(std::string& out, std::uint32_t n) {
  unsigned char bytes[3];
  const int count = CompactCodeBytes(n, bytes);
  char hex[8];
  out += '<';
  for (int k = 0; k < count; ++k) {
    std::snprintf(hex, sizeof hex, "%02X", bytes[k]);
    out += hex;
  }
  out += '>';
}

// A CMap: its head (from its system info to its type), its code space,
// then its `count` entries in sections of a hundred of `kind` ("bfchar",
// "cidchar"), each written by `entry` (a line).
std::string CMap(std::string_view head, std::string_view codeSpace, std::string_view kind, std::size_t count,
                 const std::function<void(std::string&, std::size_t)>& entry) {
  std::string cmap = "/CIDInit/ProcSet findresource begin\n12 dict begin\nbegincmap\n";
  cmap += head;
  cmap += codeSpace;
  // A section of a CMap may hold no more than 100 entries, each headed by its own count: 250
  // entries make sections of 100, 100 and 50. With no entries no section is written, and the CMap
  // has its code space only.
  for (std::size_t at = 0; at < count; at += 100) {
    const std::size_t n = std::min<std::size_t>(100, count - at);
    AppendInt(cmap, static_cast<long long>(n));
    cmap += " begin";
    cmap += kind;
    cmap += '\n';
    for (std::size_t k = at; k < at + n; ++k) entry(cmap, k);
    cmap += "end";
    cmap += kind;
    cmap += '\n';
  }
  cmap += "endcmap\nCMapName currentdict/CMap defineresource pop\nend\nend\n";
  return cmap;
}

// A map back to characters over `codeSpace`, its `count` entries each
// written by `entry` (its code and character, a line).
std::string UnicodeCMap(std::string_view codeSpace, std::size_t count,
                        const std::function<void(std::string&, std::size_t)>& entry) {
  return CMap(
      "/CIDSystemInfo<</Registry(Adobe)/Ordering(UCS)/Supplement 0>>def\n/CMapName/Adobe-Identity-UCS "
      "def\n/CMapType 2 def\n",
      codeSpace, "bfchar", count, entry);
}

}  // namespace

// The width, in thousandths of an em, that the face's design gives a code. A code past the glyphs
// that stands for a wide character takes a full em, as does any code when no advances are known.
// Other codes go by their glyph's advance, and a glyph past the end of the list takes the last
// one.
int PdfFont::OtherDesignWidth(quint32 code) const {
  if (!outlines && code >= static_cast<quint32>(glyphCount) && code < unicode.size() && IsWide(unicode[code]))
    return 1000;
  if (designAdvance.empty()) return 1000;
  // An outline font keeps its advances by code, so the code itself is the index there; in other
  // fonts the code is turned into its glyph first. The check above for an empty list must come
  // before, since size() - 1 would wrap round.
  const std::size_t g = std::min<std::size_t>(outlines ? code : GlyphOf(code), designAdvance.size() - 1);
  if (g < designWidth.size()) return designWidth[g];
  return DesignWidthOf(g);
}

// Gives the code that shows `glyph`, adding one where needed. In a font with tables a glyph is its
// own code; only glyph 0 standing for a character gets a code past the glyphs, one for each such
// character, so that copied text can still tell the characters apart. Outline fonts number glyphs
// from 1 as they come, and return kFull when all 256 codes are taken.
quint32 PdfFont::CodeOf(quint32 glyph, char16_t character) {
  if (!outlines && (glyph != 0 || character == 0)) return glyph;
  // A real glyph is looked up without its character, so it keeps one code whatever characters it
  // shows. For glyph 0 the character is part of the key, which gives two missing characters two
  // codes.
  const std::pair<quint32, char16_t> key(glyph, glyph == 0 ? character : u'\0');
  if (const auto it = codes.find(key); it != codes.end()) return it->second;
  quint32 code = 0;
  if (outlines) {
    // The code is not stored in `codes` when the font is full, so PdfFonts::CodeOf can go on to
    // the next font of the chain with nothing to undo here.
    if (glyphOfCode.size() >= 256) return kFull;
    code = static_cast<quint32>(glyphOfCode.size());
    glyphOfCode.push_back(glyph);
    // The advance is kept in thousandths of an em, whatever size the raw font has: 11 pixels at a
    // size of 20 give 550. Without a size or an advance it stays 0.
    const double pixels = raw.pixelSize();
    const QList<QPointF> advance = raw.advancesForGlyphIndexes(QList<quint32>{glyph});
    if (pixels > 0 && !advance.isEmpty())
      designAdvance[code] = static_cast<std::uint16_t>(std::clamp(advance[0].x() * 1000 / pixels, 0.0, 65535.0));
  } else {
    // Strings have two bytes a code at most, so no code can follow 65535. The character then falls
    // back to code 0 and its value is not recorded.
    if (unicode.size() >= 65536) return 0;
    code = static_cast<quint32>(unicode.size());
    // These three arrays are indexed by code and must grow together. designAdvance does not grow
    // with them: it covers the face's glyphs only, so its length has to be tested apart from
    // theirs.
    unicode.push_back(0);
    width.push_back(NAN);
    used.push_back(false);
  }
  if (glyph == 0) unicode[code] = character;
  codes.emplace(key, code);
  return code;
}

// Walks the chain of fonts made for one face until one has a code for the glyph. When the last is
// full, a new font of the same raw face is added and the loop tries it next. The caller must show
// the code with the font returned, which may not be the one passed in.
std::pair<PdfFont*, quint32> PdfFonts::CodeOf(PdfFont& font, quint32 glyph, char16_t character) {
  for (PdfFont* f = &font;; f = f->next) {
    const quint32 code = f->CodeOf(glyph, character);
    if (code != PdfFont::kFull) return {f, code};
    if (!f->next) {
      fonts_.push_back(MakeFont(f->raw, static_cast<int>(fonts_.size()) + 1));
      f->next = fonts_.back().get();
      // Outline codes are one byte already, so the font and its narrow form are one object. FontOf
      // sets up the first font of a chain in the same way.
      f->next->object = f->next->narrowObject = file_.Reserve();
    }
  }
}

// Finds the font of a face, first among the raw fonts seen lately, then by a key of family, style
// name, weight and style. The key leaves out the pixel size, so all sizes of a face share one
// PdfFont, made from the raw font that came first.
PdfFont& PdfFonts::FontOf(const QRawFont& raw) {
  for (auto& [r, font] : recentFonts_)
    if (r == raw) return *font;
  const std::string key = (raw.familyName() + QLatin1Char('|') + raw.styleName() + QLatin1Char('|') +
                           QString::number(raw.weight()) + QLatin1Char('|') + QString::number(raw.style()))
                              .toStdString();
  PdfFont*& font = fontsByFace_[key];
  if (!font) {
    fonts_.push_back(MakeFont(raw, static_cast<int>(fonts_.size()) + 1));
    font = fonts_.back().get();
    font->object = file_.Reserve();
    if (font->outlines) font->narrowObject = font->object;
  }
  // The list is searched from end to end, so it is held to 64 entries, and the one added earliest
  // makes way. Dropping it loses no font: fonts_ owns them and fontsByFace_ still finds them.
  if (recentFonts_.size() >= 64) recentFonts_.erase(recentFonts_.begin());
  recentFonts_.emplace_back(raw, font);
  return *font;
}

// Writes all objects of one font. The order matters: the subset is cut, its advances are set, and
// the forms' copies are added before the font file goes out as a stream, as each step changes the
// same bytes. The encodings and maps follow, and the forms come last because they refer to the
// objects made before them.
void PdfFonts::WriteFont(PdfFont& font) {
  if (font.outlines) {
    WriteOutlineFont(font);
    return;
  }
  const std::string name = FontName(font);
  const int descendant = file_.Reserve();
  const int descriptor = file_.Reserve();
  const int program = file_.Reserve();
  const int toUnicode = file_.Reserve();
  // The codes past the face's glyphs are no glyphs to keep.
  const std::vector<bool> glyphs(font.used.begin(),
                                 font.used.begin() + std::min<std::ptrdiff_t>(font.glyphCount, font.used.size()));
  std::string subset = SubsetFont(font.raw, font.file, font.cff, glyphs);
  // Each glyph's advance in the font file is the width the file gives it,
  // the step the layout gives it: readers that measure a glyph by its font
  // file see it end where the next begins.
  std::vector<std::pair<quint32, unsigned>> advances;
  for (std::size_t g = 1; g < glyphs.size(); ++g) {
    // Glyph 0 is left out of this loop and handled below. A glyph with no width yet (NaN) keeps
    // the advance it has. A width of 500 at 2048 units an em is 1024 units, and is listed only
    // where the face's own advance differs, say 1026.
    if (!glyphs[g] || g >= font.designAdvance.size() || std::isnan(font.width[g])) continue;
    const long units = std::lround(font.width[g] * font.unitsPerEm / 1000.0);
    if (units != font.designAdvance[g]) advances.emplace_back(static_cast<quint32>(g), std::clamp(units, 0L, 65535L));
  }
  if (!advances.empty()) SetGlyphAdvances(subset, advances);
  // Characters no glyph shows, drawn as glyph 0, of the Chinese sort: glyph
  // 0 steps an em, as their cells do.
  bool wideZero = false;
  for (std::size_t code = static_cast<std::size_t>(font.glyphCount); code < font.unicode.size() && !wideZero; ++code)
    wideZero = font.used[code] && PdfFont::IsWide(font.unicode[code]);
  if (wideZero) SetGlyphZeroAdvance(subset, static_cast<unsigned>(font.unitsPerEm));
  // The forms' glyphs go into the same font file, copied where a form
  // steps them by another advance.
  // A font of compact outlines reads a code as the number of the glyph it
  // shows: codes past the face's glyphs, drawn as glyph 0, would meet the
  // copies' numbers, and its forms go into font files of their own.
  FormGlyphs forms;
  bool pastGlyphs = false;
  for (std::size_t code = static_cast<std::size_t>(font.glyphCount); code < font.used.size() && !pastGlyphs; ++code)
    pastGlyphs = font.used[code];
  const bool shared = !(font.cff && pastGlyphs) && FormsInFile(font, wideZero, subset, forms);
  file_.Stream(program, font.cff ? "/Subtype/OpenType" : "", subset);
  // Nothing below reads the subset again, and a font file can be large, so its memory is given
  // back before the rest is built.
  subset = std::string();
  file_.Object(descriptor, Descriptor(font, name, program));

  std::string glyphMap;
  // An identity map would send codes past the glyphs to glyphs that are not there, so the map is
  // written out, two bytes a code, high byte first. A face of 3000 glyphs with two such codes
  // takes 3002 entries, the last two of them 0.
  if (!font.cff && font.unicode.size() > static_cast<std::size_t>(font.glyphCount)) {
    // Codes past the glyphs draw glyph 0.
    std::string map;
    map.reserve(2 * font.unicode.size());
    for (std::size_t code = 0; code < font.unicode.size(); ++code)
      AppendBe16(map, static_cast<std::uint16_t>(font.GlyphOf(static_cast<quint32>(code))));
    const int glyphMapObject = file_.Reserve();
    file_.Stream(glyphMapObject, "", map);
    glyphMap = "/CIDToGIDMap ";
    AppendInt(glyphMap, glyphMapObject);
    glyphMap += " 0 R";
  } else if (!font.cff) {
    glyphMap = "/CIDToGIDMap/Identity";
  }
  file_.Object(descendant, CidFont(font, name, descriptor, glyphMap, font.used));

  // The codes that are used and have a character, in rising order. A code with no character known
  // is left out rather than mapped to U+0000.
  std::vector<std::size_t> mapped;
  for (std::size_t g = 0; g < font.used.size(); ++g)
    if (font.used[g] && font.unicode[g] != 0) mapped.push_back(g);

  // Strings of two bytes a glyph show the compact codes, where they
  // showed any; the map back to characters is of the codes they show.
  const int compact = WriteCompactEncoding(font);
  file_.Stream(toUnicode, "", compact != 0 ? CompactToUnicode(font) : ToUnicodeCMap(font, mapped, false));
  file_.Object(font.object, Type0Font(name, FormEncoding(false, compact), descendant, toUnicode));
  const int narrowToUnicode = font.narrowObject != 0 ? WriteNarrowFont(font, name, descendant, mapped) : 0;
  if (shared) {
    WriteFormsOfFile(font, name, descriptor, forms, toUnicode, narrowToUnicode, compact);
  } else {
    WriteSpreadForms(font, glyphMap, toUnicode, narrowToUnicode, compact);
  }
}

// Writes the CMap that leads compact codes back to the font's codes and returns its object number,
// or 0 when the font has none, which callers take as a sign to use two-byte codes. A compact
// number is a position in codeOfCompact, so that list must not be reordered once strings are
// written.
int PdfFonts::WriteCompactEncoding(const PdfFont& font) {
  if (font.codeOfCompact.empty()) return 0;
  const int object = file_.Reserve();
  std::string name = "Compact";
  AppendInt(name, font.index);
  const std::vector<quint32>& codes = font.codeOfCompact;
  const std::string cmap = CMap("/CIDSystemInfo<</Registry(Adobe)/Ordering(Identity)/Supplement 0>>def\n/CMapName/" +
                                    name + " def\n/CMapType 1 def\n",
                                kCompactCodeSpace, "cidchar", codes.size(), [&](std::string& out, std::size_t k) {
                                  AppendCompactHex(out, static_cast<std::uint32_t>(k));
                                  out += ' ';
                                  AppendInt(out, codes[k]);
                                  out += '\n';
                                });
  file_.Stream(object,
               "/Type/CMap/CMapName/" + name + "/CIDSystemInfo<</Registry(Adobe)/Ordering(Identity)/Supplement 0>>",
               cmap);
  return object;
}

std::string PdfFonts::CompactToUnicode(const PdfFont& font) {
  // Holds compact numbers, not the font's codes: `shown[k]` is what the string is written with,
  // and codeOfCompact turns it into the code whose character is looked up.
  std::vector<std::uint32_t> shown;
  for (std::size_t k = 0; k < font.codeOfCompact.size(); ++k) {
    const quint32 code = font.codeOfCompact[k];
    if (code < font.unicode.size() && font.unicode[code] != 0) shown.push_back(static_cast<std::uint32_t>(k));
  }
  return UnicodeCMap(kCompactCodeSpace, shown.size(), [&](std::string& cmap, std::size_t k) {
    AppendCompactHex(cmap, shown[k]);
    char character[8];
    std::snprintf(character, sizeof character, "<%04X>\n",
                  static_cast<unsigned>(font.unicode[font.codeOfCompact[shown[k]]]));
    cmap += character;
  });
}

// Finds, for each spread form, which glyph of the shared font file shows each code. A code whose
// advance matches the file's takes the glyph itself, others a copy with the advance they need.
// When the copies can't be added it returns false with `forms` still holding provisional numbers,
// so the caller must not use them.
bool PdfFonts::FormsInFile(const PdfFont& font, bool wideZero, std::string& subset, FormGlyphs& forms) {
  // The advance each glyph has in the font file (font units).
  auto fileAdvance = [&](quint32 glyph) -> long {
    // These cases repeat what WriteFont has just put into the subset, with the same rounding and
    // clamping. If the two drift apart, a form is given a glyph whose advance in the file is not
    // its own, or a copy it does not need.
    if (glyph == 0 && wideZero) return font.unitsPerEm;
    if (glyph != 0 && glyph < font.width.size() && !std::isnan(font.width[glyph]))
      return std::clamp(std::lround(font.width[glyph] * font.unitsPerEm / 1000.0), 0L, 65535L);
    return glyph < font.designAdvance.size() ? font.designAdvance[glyph] : 0;
  };
  constexpr quint32 kCopy = 0x10000;  // marks the number of a copy
  std::map<std::pair<quint32, unsigned>, quint32> copyOf;
  std::vector<std::pair<quint32, unsigned>> copies;
  for (const auto& [key, form] : font.spreadForms) {
    std::vector<quint32>& glyphs = forms[key];
    for (const quint32 code : form.codes) {
      if (code >= font.used.size()) continue;
      // The list is indexed by code and grows to the highest one met; codes between that the form
      // does not use stay at glyph 0.
      if (glyphs.size() <= code) glyphs.resize(code + 1, 0);
      const quint32 glyph = font.GlyphOf(code);
      const auto advance = static_cast<unsigned>(
          std::clamp(std::lround(font.SpreadWidth(form, code) * font.unitsPerEm / 1000.0), 0L, 65535L));
      if (static_cast<long>(advance) == fileAdvance(glyph)) {
        glyphs[code] = glyph;
        continue;
      }
      // Copies are shared by all forms: if two forms step glyph 40 by 600 units where the file has
      // 500, one copy serves both. Until the file has numbered it, a copy is held as kCopy plus
      // its place in the list, which no glyph number of 16 bits can equal.
      const auto [it, added] = copyOf.try_emplace({glyph, advance}, static_cast<quint32>(copies.size()));
      if (added) copies.emplace_back(glyph, advance);
      glyphs[code] = kCopy + it->second;
    }
  }
  if (copies.empty()) return true;
  const std::optional<std::vector<quint32>> numbers = AddGlyphCopies(subset, copies, font.used);
  if (!numbers) return false;
  // Only now are the copies' real numbers known. If the file gave the first copy number 3000, each
  // 0x10000 in the lists becomes 3000.
  for (auto& [key, glyphs] : forms)
    for (quint32& glyph : glyphs)
      if (glyph >= kCopy) glyph = (*numbers)[glyph - kCopy];
  return true;
}

// Writes the forms that share the font's own file. Each gets a descendant with its own widths and
// its own way from code to glyph, while the descriptor, and through it the font file, is the one
// of the plain font.
void PdfFonts::WriteFormsOfFile(const PdfFont& font, const std::string& name, int descriptor, const FormGlyphs& forms,
                                int toUnicode, int narrowToUnicode, int compact) {
  for (const auto& [key, form] : font.spreadForms) {
    const bool narrow = key.second;
    std::vector<bool> shown(font.used.size(), false);
    for (quint32 code : form.codes)
      if (code < shown.size()) shown[code] = true;
    // The form's codes to the glyphs that show them.
    static const std::vector<quint32> kNone;
    const auto found = forms.find(key);
    const std::vector<quint32>& glyphs = found != forms.end() ? found->second : kNone;
    const int descendant = file_.Reserve();
    std::string encoding;
    if (font.cff) {
      // A font of compact outlines shows each number's own glyph: the
      // form's encoding takes its codes there, and its widths are the
      // glyphs'.
      encoding = " ";
      AppendInt(encoding, WriteFormEncoding(font, narrow, compact, glyphs, shown));
      encoding += " 0 R";
      file_.Object(descendant, CidFont(font, name, descriptor, "", shown, &form, &glyphs));
    } else {
      // With TrueType outlines the codes stay as they are and this map leads them to the glyphs or
      // copies, so the form can use the same encodings as the plain font.
      std::string map;
      map.reserve(2 * glyphs.size());
      for (const quint32 glyph : glyphs) AppendBe16(map, static_cast<std::uint16_t>(glyph));
      const int glyphMapObject = file_.Reserve();
      file_.Stream(glyphMapObject, "", map);
      std::string glyphMap = "/CIDToGIDMap ";
      AppendInt(glyphMap, glyphMapObject);
      glyphMap += " 0 R";
      file_.Object(descendant, CidFont(font, name, descriptor, glyphMap, shown, &form));
      encoding = FormEncoding(narrow, compact);
    }
    file_.Object(form.object,
                 Type0Font(name, encoding, descendant, narrow && narrowToUnicode ? narrowToUnicode : toUnicode));
  }
}

// Gives the value that follows /Encoding. A reference starts with a space to part it from the key;
// a name needs none. For a narrow font oneByteCMap_ must be set already, which WriteNarrowFont
// sees to before it calls this.
std::string PdfFonts::FormEncoding(bool narrow, int compact) const {
  if (!narrow && compact == 0) return "/Identity-H";
  std::string encoding = " ";
  AppendInt(encoding, narrow ? oneByteCMap_ : compact);
  encoding += " 0 R";
  return encoding;
}

// Writes a CMap from the codes in a form's strings straight to glyph numbers. The codes must have
// the form the strings were written in: one byte when narrow, which wins over compact codes, then
// compact, then two bytes.
int PdfFonts::WriteFormEncoding(const PdfFont& font, bool narrow, int compact, const std::vector<quint32>& glyphs,
                                const std::vector<bool>& shown) {
  auto glyphOf = [&](quint32 code) { return code < glyphs.size() ? glyphs[code] : font.GlyphOf(code); };
  auto isShown = [&](quint32 code) { return code < shown.size() && shown[code]; };
  // The codes the form's strings are written with: its codes of one byte,
  // the compact codes of its codes, or its codes of two bytes.
  std::vector<std::pair<std::uint32_t, quint32>> entries;  // the string's code and the glyph
  if (!narrow && compact != 0) {
    for (std::size_t k = 0; k < font.codeOfCompact.size(); ++k)
      if (isShown(font.codeOfCompact[k]))
        entries.emplace_back(static_cast<std::uint32_t>(k), glyphOf(font.codeOfCompact[k]));
  } else {
    for (std::size_t code = 0; code < shown.size() && (!narrow || code < 256); ++code)
      if (shown[code]) entries.emplace_back(static_cast<std::uint32_t>(code), glyphOf(static_cast<quint32>(code)));
  }
  const int object = file_.Reserve();
  std::string name = "Form";
  AppendInt(name, object);
  // The code space must give the same code lengths as the entries written below, which choose by
  // the same two conditions in the same order.
  const std::string_view space = narrow         ? "1 begincodespacerange\n<00><FF>\nendcodespacerange\n"
                                 : compact != 0 ? kCompactCodeSpace
                                                : "1 begincodespacerange\n<0000><FFFF>\nendcodespacerange\n";
  const std::string system = "/CIDSystemInfo<</Registry(Adobe)/Ordering(Identity)/Supplement 0>>";
  const std::string cmap =
      CMap(system + "def\n/CMapName/" + name + " def\n/CMapType 1 def\n", space, "cidchar", entries.size(),
           [&](std::string& out, std::size_t k) {
             if (!narrow && compact != 0) {
               AppendCompactHex(out, entries[k].first);
             } else {
               char hex[8];
               std::snprintf(hex, sizeof hex, narrow ? "<%02X>" : "<%04X>", static_cast<unsigned>(entries[k].first));
               out += hex;
             }
             out += ' ';
             AppendInt(out, entries[k].second);
             out += '\n';
           });
  file_.Stream(object, "/Type/CMap/CMapName/" + name + system, cmap);
  return object;
}

std::string PdfFonts::Descriptor(const PdfFont& font, const std::string& name, int program) const {
  // PDF metrics are in thousandths of an em: an ascent of 1536 at 2048 units an em becomes 750.
  const double scale = 1000.0 / font.unitsPerEm;
  std::string d = "<</Type/FontDescriptor/FontName/" + name + "/Flags 4/FontBBox[";
  AppendNumbers(d, {font.box[0] * scale, font.box[1] * scale, font.box[2] * scale, font.box[3] * scale});
  d += "]/ItalicAngle 0/Ascent ";
  AppendNumber(d, font.ascent * scale);
  d += "/Descent ";
  AppendNumber(d, font.descent * scale);
  d += "/CapHeight ";
  AppendNumber(d, font.ascent * scale);
  d += "/StemV 80";
  // The key must agree with the font file's stream, which is marked /Subtype/OpenType on the same
  // condition where it is written.
  d += font.cff ? "/FontFile3 " : "/FontFile2 ";
  AppendInt(d, program);
  d += " 0 R>>";
  return d;
}

// Writes each form with a font file of its own, for when the copies could not go into the shared
// one. Codes and glyph numbers stay as in the plain font, so its glyph map and maps back to
// characters serve here too. The variant starts at 1, as 0 names the plain font's file.
void PdfFonts::WriteSpreadForms(const PdfFont& font, const std::string& glyphMap, int toUnicode, int narrowToUnicode,
                                int compact) {
  int variant = 0;
  for (const auto& [form, spread] : font.spreadForms) {
    const bool narrow = form.second;
    const std::string name = FontName(font, ++variant);
    std::vector<bool> shown(font.used.size(), false);
    std::vector<bool> glyphs(static_cast<std::size_t>(font.glyphCount), false);
    std::vector<std::pair<quint32, unsigned>> advances;
    for (quint32 code : spread.codes) {
      if (code >= shown.size()) continue;
      shown[code] = true;
      const quint32 glyph = font.GlyphOf(code);
      // Several codes may draw one glyph, as those past the face's glyphs all draw glyph 0. The
      // file can give it one advance only, and the first code met decides it; the widths written
      // in CidFont are still each code's own.
      if (glyph >= glyphs.size() || glyphs[glyph]) continue;
      glyphs[glyph] = true;
      const double advance = font.SpreadWidth(spread, code) * font.unitsPerEm / 1000.0;
      advances.emplace_back(glyph, static_cast<unsigned>(std::clamp(std::lround(advance), 0L, 65535L)));
    }
    std::string subset = SubsetFont(font.raw, font.file, font.cff, glyphs);
    SetGlyphAdvances(subset, advances);
    const int program = file_.Reserve();
    file_.Stream(program, font.cff ? "/Subtype/OpenType" : "", subset);
    const int descriptor = file_.Reserve();
    file_.Object(descriptor, Descriptor(font, name, program));
    const int descendant = file_.Reserve();
    file_.Object(descendant, CidFont(font, name, descriptor, glyphMap, shown, &spread));
    file_.Object(spread.object, Type0Font(name, FormEncoding(narrow, compact), descendant,
                                          narrow && narrowToUnicode ? narrowToUnicode : toUnicode));
  }
}

// Builds the descendant font, its widths listed for the codes marked in `codes`. Without `glyphs`
// the widths are numbered by code. With it they are numbered by the glyph that shows the code, as
// the form's encoding already turns codes into glyph numbers.
std::string PdfFonts::CidFont(const PdfFont& font, const std::string& name, int descriptor, const std::string& glyphMap,
                              const std::vector<bool>& codes, const PdfFont::Form* spread,
                              const std::vector<quint32>* glyphs) const {
  auto widthOf = [&](quint32 code) { return spread ? font.SpreadWidth(*spread, code) : font.Width(code); };
  // The widths by the numbers the font reads: the codes, or the glyphs
  // that show them.
  std::vector<std::pair<quint32, double>> numbered;
  for (std::size_t g = 0; g < codes.size(); ++g) {
    if (!codes[g]) continue;
    const auto code = static_cast<quint32>(g);
    numbered.emplace_back(!glyphs ? code : g < glyphs->size() ? (*glyphs)[g] : font.GlyphOf(code), widthOf(code));
  }
  if (glyphs) {
    // Codes come in rising order but their glyphs need not, and two codes can share a glyph.
    // Sorting makes the runs below possible and brings equal numbers together so that the repeats
    // can go.
    std::sort(numbered.begin(), numbered.end());
    numbered.erase(
        std::unique(numbered.begin(), numbered.end(), [](const auto& a, const auto& b) { return a.first == b.first; }),
        numbered.end());
  }
  // In runs of consecutive numbers.
  std::string widths = "[";
  for (std::size_t k = 0; k < numbered.size();) {
    AppendInt(widths, static_cast<long long>(numbered[k].first));
    widths += "[";
    std::size_t j = k;
    // A run goes on while the numbers rise by one: 5, 6 and 9 with widths 500, 600 and 700 give
    // [5[500 600]9[700]]. The inner loop always takes at least the entry at k, so the outer one
    // moves on.
    for (; j < numbered.size() && numbered[j].first == numbered[k].first + (j - k); ++j) {
      if (j > k) widths.push_back(' ');
      AppendNumber(widths, numbered[j].second);
    }
    widths += "]";
    k = j;
  }
  widths += "]";
  std::string cid = font.cff ? "<</Type/Font/Subtype/CIDFontType0" : "<</Type/Font/Subtype/CIDFontType2";
  cid += "/BaseFont/" + name + "/CIDSystemInfo<</Registry(Adobe)/Ordering(Identity)/Supplement 0>>/FontDescriptor ";
  AppendInt(cid, descriptor);
  cid += " 0 R/DW 1000/W " + widths + glyphMap + ">>";
  return cid;
}

std::string PdfFonts::Type0Font(const std::string& name, std::string_view encoding, int descendant, int toUnicode) {
  std::string type0 = "<</Type/Font/Subtype/Type0/BaseFont/" + name + "/Encoding";
  type0 += encoding;
  type0 += "/DescendantFonts[";
  AppendInt(type0, descendant);
  type0 += " 0 R]/ToUnicode ";
  AppendInt(type0, toUnicode);
  type0 += " 0 R>>";
  return type0;
}

std::string PdfFonts::ToUnicodeCMap(const PdfFont& font, const std::vector<std::size_t>& glyphs, bool oneByte) {
  const std::string_view space = oneByte ? "1 begincodespacerange\n<00><FF>\nendcodespacerange\n"
                                         : "1 begincodespacerange\n<0000><FFFF>\nendcodespacerange\n";
  return UnicodeCMap(space, glyphs.size(), [&](std::string& cmap, std::size_t k) {
    char entry[32];
    // The number of digits sets the code's length and must match the code space: code 36 for 'A'
    // is <24><0041> in one byte and <0024><0041> in two. With `oneByte` no code may pass 255, so
    // callers filter them first.
    std::snprintf(entry, sizeof entry, oneByte ? "<%02X><%04X>\n" : "<%04X><%04X>\n", static_cast<unsigned>(glyphs[k]),
                  static_cast<unsigned>(font.unicode[glyphs[k]]));
    cmap += entry;
  });
}

// Writes the font under which the same descendant is shown with one-byte codes, and returns the
// number of its map back to characters for the narrow forms to use.
int PdfFonts::WriteNarrowFont(const PdfFont& font, const std::string& name, int descendant,
                              const std::vector<std::size_t>& mapped) {
  // The one-byte CMap is the same for all fonts, so the first narrow font writes it and later ones
  // refer to it.
  if (oneByteCMap_ == 0) {
    oneByteCMap_ = file_.Reserve();
    file_.Stream(oneByteCMap_,
                 "/Type/CMap/CMapName/OneByteIdentity/CIDSystemInfo<</Registry(Adobe)/Ordering(Identity)"
                 "/Supplement 0>>",
                 CMap("/CIDSystemInfo<</Registry(Adobe)/Ordering(Identity)/Supplement 0>>def\n"
                      "/CMapName/OneByteIdentity def\n/CMapType 1 def\n",
                      "1 begincodespacerange\n<00><FF>\nendcodespacerange\n", "cidrange", 1,
                      [](std::string& out, std::size_t) { out += "<00><FF>0\n"; }));
  }
  const int toUnicode = file_.Reserve();
  std::vector<std::size_t> narrow;
  for (std::size_t g : mapped)
    if (g < 256) narrow.push_back(g);
  file_.Stream(toUnicode, "", ToUnicodeCMap(font, narrow, true));
  file_.Object(font.narrowObject, Type0Font(name, FormEncoding(true), descendant, toUnicode));
  return toUnicode;
}

// Writes a Type 3 font, each used code a small drawing of its glyph's outline. The raw font's
// pixels are scaled to thousandths of an em, which the font matrix of 0.001 brings back to the em.
void PdfFonts::WriteOutlineFont(const PdfFont& font) {
  const double pixels = font.raw.pixelSize();
  const double scale = pixels > 0 ? 1000 / pixels : 1;
  std::string procs, names, widths;
  QRectF box;
  int first = 0, last = 0;
  for (std::size_t code = 1; code < font.glyphOfCode.size(); ++code) {
    if (!font.used[code]) continue;
    const QPainterPath path = font.raw.pathForGlyph(font.glyphOfCode[code]);
    const QRectF bounds = path.boundingRect();
    // The box is turned over along with the outline, so top() is its lower edge and bottom() its
    // upper one. At 20 pixels the scale is 50: bounds from -14 to 4 downward become -200 to 700
    // upward.
    const QRectF glyphBox(bounds.left() * scale, -bounds.bottom() * scale, bounds.width() * scale,
                          bounds.height() * scale);
    if (!path.isEmpty()) box = box.united(glyphBox);
    const double advance = font.Width(static_cast<quint32>(code));
    std::string draw;
    // The d1 operator gives the advance and the box, and leaves the colour to the text that shows
    // the glyph. A blank has an empty path and gets this line only, with no fill.
    AppendNumbers(draw, {advance, 0, glyphBox.left(), glyphBox.top(), glyphBox.right(), glyphBox.bottom()});
    draw += " d1\n";
    AppendOutline(draw, path, scale);
    if (!path.isEmpty()) draw += "f\n";
    const int proc = file_.Reserve();
    file_.Stream(proc, "", draw);
    procs += "/c";
    AppendInt(procs, static_cast<long long>(code));
    procs += ' ';
    AppendInt(procs, proc);
    procs += " 0 R";
    names += ' ';
    AppendInt(names, static_cast<long long>(code));
    names += "/c";
    AppendInt(names, static_cast<long long>(code));
    if (first == 0) first = static_cast<int>(code);
    last = static_cast<int>(code);
  }
  // No code was used: the font still needs a valid range, so it covers code 1 alone with a width
  // of 0.
  if (first == 0) first = last = 1;
  for (int code = first; code <= last; ++code) {
    // The widths must run without gaps from the first code to the last: with codes 1 and 3 used
    // there are three entries, the middle one 0.
    if (code > first) widths += ' ';
    AppendNumber(widths, font.used[static_cast<std::size_t>(code)] ? font.Width(static_cast<quint32>(code)) : 0);
  }
  std::vector<std::size_t> mapped;
  for (std::size_t code = 1; code < font.glyphOfCode.size(); ++code)
    if (font.used[code] && font.unicode[code] != 0) mapped.push_back(code);
  const int toUnicode = file_.Reserve();
  file_.Stream(toUnicode, "", ToUnicodeCMap(font, mapped, true));
  std::string d = "<</Type/Font/Subtype/Type3/FontBBox[";
  AppendNumbers(d, {std::floor(box.left()), std::floor(box.top()), std::ceil(box.right()), std::ceil(box.bottom())});
  d += "]/FontMatrix[0.001 0 0 0.001 0 0]/CharProcs<<" + procs + ">>/Encoding<</Type/Encoding/Differences[" + names +
       "]>>/FirstChar ";
  AppendInt(d, first);
  d += "/LastChar ";
  AppendInt(d, last);
  d += "/Widths[" + widths + "]/ToUnicode ";
  AppendInt(d, toUnicode);
  d += " 0 R/Resources<<>>>>";
  file_.Object(font.object, d);
}

// To be called once, after the last text has taken its codes: a glyph marked later would be
// missing from the font files. Fonts added to a chain are in fonts_ as well, so the `next` links
// need no following here.
void PdfFonts::WriteAll() {
  for (auto& font : fonts_) WriteFont(*font);
}

}  // namespace platform::pdf
