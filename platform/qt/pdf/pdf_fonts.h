// The fonts of a PDF file: one embedded font a face the pages draw with,
// its glyphs shown by their numbers; what each glyph shows and the advance
// the file gives it, gathered as the pages use them, and the fonts'
// dictionaries, widths and maps back to characters written at the end.
#pragma once

#include <QRawFont>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/qt/pdf/pdf_file.h"
#include "platform/qt/pdf/pdf_font_file.h"

namespace platform::pdf {

// A font of the file: one embedded font a face, its glyphs shown by codes
// of their own. A face whose glyph tables can be embedded (TrueType or
// CFF outlines) goes in as a composite font whose codes are its glyphs'
// numbers, and past them codes of characters no glyph of the face shows,
// each drawn as glyph 0 and read back as its own character. A face of
// outlines only (a Type 1 face, whose tables the font engine does not give)
// goes in as fonts of the glyphs' outlines, 255 codes a font, given in the
// order the glyphs are first shown.
struct PdfFont {
  QRawFont raw;  // the face at some size: its tables
  int index = 0;
  int object = 0;  // the Type0 font, or the font of outlines
  // The same font with one byte a glyph, for strings of the glyphs below
  // 256 (a Latin face's letters): 0 until a page shows one. A font of
  // outlines is of one byte a glyph itself.
  int narrowObject = 0;
  bool cff = false;
  bool outlines = false;  // a font of the glyphs' outlines
  int unitsPerEm = 1000;
  int glyphCount = 0;
  std::vector<std::uint16_t> designAdvance;  // font units, by glyph (a font of outlines: by code)
  // What the pages made of each code: the character it shows and the
  // advance (thousandths of an em, NaN while undecided) the file gives it.
  std::vector<char16_t> unicode;
  std::vector<double> width;
  std::vector<bool> used;
  quint32 space = 0;           // the blank's code; 0 when the face has none
  std::string postScriptName;  // the face's own name for PDF files
  FaceFile file;               // where its tables are read from
  std::array<int, 4> box{};    // font units: the glyphs' bounding box, ascent and descent
  int ascent = 0;
  int descent = 0;
  int faceWeight = 400;  // the face's own weight and slant
  bool faceItalic = false;
  // Whether the font engine draws the face thicker or slanted than its
  // outlines (a bold or italic font asked of a face that is neither, where
  // the system's font settings say so); -1 until a run tells.
  int emboldened = -1;
  int obliqued = -1;
  // The codes that are no glyph's number: by the glyph (0 for a character
  // no glyph shows) and the character; the glyph of each code of a font of
  // outlines.
  std::map<std::pair<quint32, char16_t>, quint32> codes;
  std::vector<quint32> glyphOfCode;
  // A font of outlines whose codes are all given: the next font of the face.
  PdfFont* next = nullptr;
  // The strings of two bytes a glyph show each code by a compact code of
  // one to three bytes instead (the font's encoding maps them back),
  // numbered as the pages first write them: the glyphs a text uses most
  // are mostly among its first, and take a byte each. By code, the compact
  // code's number plus one (0: none yet); by number, the code.
  std::vector<std::uint32_t> compactOf;
  std::vector<quint32> codeOfCompact;
  // The compact code's number of a code, given the next number when it
  // has none.
  std::uint32_t Compact(quint32 code) {
    if (code >= compactOf.size()) compactOf.resize(std::max<std::size_t>(code + 1, unicode.size()), 0);
    std::uint32_t& n = compactOf[code];
    if (n == 0) {
      codeOfCompact.push_back(code);
      n = static_cast<std::uint32_t>(codeOfCompact.size());
    }
    return n - 1;
  }
  // The same glyphs with other advances: a form of the font with a font
  // file of its own whose glyphs' advances are the form's, and the codes
  // its pages show.
  struct Form {
    int object = 0;
    std::vector<quint32> codes;
    // Its scale, and the advances (thousandths of an em) its pages gave its
    // glyphs, as the steps they stand apart in the form's strings.
    int scale = 0;
    std::map<quint32, double> widths;
  };
  // The same glyphs with other advances, for strings whose glyphs stand
  // much further apart than their own advances (super- and subscripts,
  // drawn smaller on the steps of their line's size) or much closer (a
  // line squeezed into its width): each glyph's advance the step it takes
  // in the form's strings (where they show none, its own advance times the
  // form's scale, in percent), in the embedded font file's own metrics
  // too, which some readers measure a glyph by. So each glyph ends where
  // the next begins, and readers see the words whole and in order. By the
  // scale and whether the font reads a byte a glyph.
  std::map<std::pair<int, bool>, Form> spreadForms;

  // The glyph a code draws.
  quint32 GlyphOf(quint32 code) const {
    if (outlines) return code < glyphOfCode.size() ? glyphOfCode[code] : 0;
    return code < static_cast<quint32>(glyphCount) ? code : 0;
  }
  // A glyph's own advance; a character no glyph of the face shows (glyph
  // 0 under a code of its own) takes the cell its kind of character
  // takes: an em for a character of the Chinese sort, else glyph 0's.
  [[gnu::always_inline]] int DesignWidth(quint32 code) const {
    // A glyph of the face by its number (nearly every one shown): its
    // advance as worked out once, here where each glyph shown asks it.
    if (code < designWidth.size() && code < static_cast<quint32>(glyphCount) && !outlines) return designWidth[code];
    return OtherDesignWidth(code);
  }
  // DesignWidth of any other code, apart so that the common case is
  // worked out in place.
  int OtherDesignWidth(quint32 code) const;
  int DesignWidthOf(std::size_t glyph) const {
    return static_cast<int>(std::lround(designAdvance[glyph] * 1000.0 / unitsPerEm));
  }
  // Each glyph's own advance in thousandths of an em, worked out once for
  // a face whose glyphs are all known (none for a font of outlines).
  std::vector<int> designWidth;
  void KeepDesignWidths() {
    designWidth.resize(designAdvance.size());
    for (std::size_t g = 0; g < designAdvance.size(); ++g) designWidth[g] = DesignWidthOf(g);
  }
  // Whether a character takes a whole em: Chinese, Japanese and Korean
  // characters and signs, and the full-width forms.
  static bool IsWide(char16_t c) {
    return (c >= 0x1100 && c < 0x1160) || (c >= 0x2E80 && c < 0xA4D0) || (c >= 0xAC00 && c < 0xD7A4) ||
           (c >= 0xF900 && c < 0xFB00) || (c >= 0xFE30 && c < 0xFE70) || (c >= 0xFF00 && c < 0xFF61) ||
           (c >= 0xFFE0 && c < 0xFFE7);
  }
  // A code's advance in a spread form: the one its pages gave it, else
  // its own advance times the form's scale.
  double SpreadWidth(const Form& form, quint32 code) const {
    const auto it = form.widths.find(code);
    return it != form.widths.end() ? it->second : DesignWidth(code) * form.scale / 100.0;
  }
  bool Decided(quint32 code) const { return code >= width.size() || !std::isnan(width[code]); }
  // The advance of a code: the one decided, else its glyph's own.
  [[gnu::always_inline]] double Width(quint32 code) const {
    if (code >= width.size() || std::isnan(width[code])) return DesignWidth(code);
    return width[code];
  }
  // Gives an undecided code its advance, to a hundredth of a thousandth
  // of an em (as the file writes it); the glyph's own where `advance` is
  // no advance.
  void Decide(quint32 code, double advance) {
    if (Decided(code)) return;
    width[code] =
        std::isfinite(advance) && advance >= 0 && advance < 4000 ? std::round(advance * 100) / 100 : DesignWidth(code);
  }
  // A code shown as `character`. Glyph 0 (of a character the face has no
  // glyph for) shows no character: such characters have codes of their own.
  void Use(quint32 code, char16_t character) {
    if (code >= used.size()) return;
    used[code] = true;
    if (character != 0 && unicode[code] == 0 && code != 0) unicode[code] = character;
  }
  // The code that draws `glyph` and reads back as `character`; 0 (glyph 0,
  // read as nothing) when no code is left. A font of outlines whose codes
  // are all given gives kFull.
  static constexpr quint32 kFull = 0xFFFFFFFFu;
  quint32 CodeOf(quint32 glyph, char16_t character);
};

// The bytes of compact code `n` (the n-th of a font): one byte for the
// first 187 (those of 01 to BF but the ones a string escapes), two from
// C000 to FEFF, three from FF0000 on. Gives how many.
int CompactCodeBytes(std::uint32_t n, unsigned char bytes[3]);
// The byte of each compact code of one byte, in order: those of 01 to BF
// but the ones a string escapes.
inline constexpr auto kCompactSingleBytes = [] {
  std::array<unsigned char, 187> single{};
  std::size_t k = 0;
  for (unsigned v = 1; v < 0xC0; ++v)
    if (v != '\r' && v != '(' && v != ')' && v != '\\') single[k++] = static_cast<unsigned char>(v);
  return single;
}();

// The fonts of the file.
class PdfFonts {
 public:
  explicit PdfFonts(PdfFile& file) : file_(file) {}
  PdfFonts(const PdfFonts&) = delete;
  PdfFonts& operator=(const PdfFonts&) = delete;

  // The font of a face, made when the face is first drawn with.
  PdfFont& FontOf(const QRawFont& raw);
  // The font and code that show `glyph` of the face of `font` as
  // `character`: `font` itself but for a font of outlines whose codes are
  // all given.
  std::pair<PdfFont*, quint32> CodeOf(PdfFont& font, quint32 glyph, char16_t character);
  // Each font with the glyphs used, its widths and characters.
  void WriteAll();

 private:
  void WriteFont(PdfFont& font);
  // A font of outlines: each code's glyph drawn by its outline.
  void WriteOutlineFont(const PdfFont& font);
  // A composite font over the descendant font, with its encoding (a name
  // or a reference) and the map back to characters.
  static std::string Type0Font(const std::string& name, std::string_view encoding, int descendant, int toUnicode);
  // The characters of the given glyphs, for readers that rebuild the text;
  // codes of one byte or two, as the font reads its strings.
  static std::string ToUnicodeCMap(const PdfFont& font, const std::vector<std::size_t>& glyphs, bool oneByte);
  // The font of one byte a glyph: the same glyphs by the same numbers, read
  // a byte at a time.
  // Gives its map back to characters.
  int WriteNarrowFont(const PdfFont& font, const std::string& name, int descendant,
                      const std::vector<std::size_t>& mapped);
  // The descendant font of a composite font: the face's glyphs by their
  // numbers with the codes' widths where `codes` are shown. In a spread
  // form, the codes' widths are those of the form; where `glyphs` gives
  // the glyph of each code (a form of compact outlines, whose font reads
  // glyph numbers), the widths are by those glyphs.
  std::string CidFont(const PdfFont& font, const std::string& name, int descriptor, const std::string& glyphMap,
                      const std::vector<bool>& codes, const PdfFont::Form* spread = nullptr,
                      const std::vector<quint32>* glyphs = nullptr) const;
  // The encoding of a font of two bytes a glyph: of the compact codes
  // (`compact` its object) where it has any, else each code by its two
  // bytes; of a form of a font of one byte a glyph, the one-byte encoding.
  std::string FormEncoding(bool narrow, int compact = 0) const;
  // The encoding of a form of a font of compact outlines: the codes its
  // strings show (`shown`, by one byte, compact codes where `compact` is
  // the font's, else two bytes) to the glyphs of the font file that show
  // them (`glyphs`, by code). Gives its object.
  int WriteFormEncoding(const PdfFont& font, bool narrow, int compact, const std::vector<quint32>& glyphs,
                        const std::vector<bool>& shown);
  // The encoding of the compact codes of a font (its object given back),
  // and their characters; 0 when its strings showed none.
  int WriteCompactEncoding(const PdfFont& font);
  static std::string CompactToUnicode(const PdfFont& font);
  // The descriptor of a face whose embedded font file is `program`.
  std::string Descriptor(const PdfFont& font, const std::string& name, int program) const;
  // The spread forms of a font: each with a font file of its glyphs whose
  // advances are the form's (where the glyphs cannot be copied into the
  // font's own file).
  void WriteSpreadForms(const PdfFont& font, const std::string& glyphMap, int toUnicode, int narrowToUnicode,
                        int compact);
  // By form, the glyph of the font file that shows each of the form's
  // codes (0 for codes it does not show).
  using FormGlyphs = std::map<std::pair<int, bool>, std::vector<quint32>>;
  // Gives each form's codes their glyphs in the font file `subset`: the
  // font's own where the form's advance is the glyph's in the file, else a
  // copy of the glyph with the form's advance, added to the file. False
  // (the file unchanged) when the file takes no copies.
  static bool FormsInFile(const PdfFont& font, bool wideZero, std::string& subset, FormGlyphs& forms);
  // The forms of a font whose glyphs are in its own font file: composite
  // fonts over it, each with its advances and its map of codes to glyphs.
  void WriteFormsOfFile(const PdfFont& font, const std::string& name, int descriptor, const FormGlyphs& forms,
                        int toUnicode, int narrowToUnicode, int compact);

  PdfFile& file_;
  std::vector<std::unique_ptr<PdfFont>> fonts_;
  std::map<std::string, PdfFont*> fontsByFace_;
  std::vector<std::pair<QRawFont, PdfFont*>> recentFonts_;  // by size
  int oneByteCMap_ = 0;                                     // the encoding of the fonts of one byte a glyph
};

}  // namespace platform::pdf
