// The fonts of a PDF file: one embedded font a face the pages draw with,
// its glyphs shown by their numbers; what each glyph shows and the advance
// the file gives it, gathered as the pages use them, and the fonts'
// dictionaries, widths and maps back to characters written at the end.
#pragma once

#include <QRawFont>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/qt/qt_pdf_file.h"

namespace platform::pdf {

// Fonts: one embedded font a face, its glyphs shown by their numbers.

struct PdfFont {
  QRawFont raw;  // the face at some size: its tables
  int index = 0;
  int object = 0;  // the Type0 font
  // The same font with one byte a glyph, for strings of the glyphs below
  // 256 (a Latin face's letters): 0 until a page shows one.
  int narrowObject = 0;
  bool cff = false;
  int unitsPerEm = 1000;
  int glyphCount = 0;
  std::vector<std::uint16_t> designAdvance;  // font units
  // What the pages made of each glyph: the character it shows and the
  // advance (thousandths of an em, NaN while undecided) the file gives it.
  std::vector<char16_t> unicode;
  std::vector<double> width;
  std::vector<bool> used;
  quint32 space = 0;           // the blank's glyph; 0 when the face has none
  std::string postScriptName;  // the face's own name for PDF files
  int faceWeight = 400;        // the face's own weight and slant
  bool faceItalic = false;
  // Whether the font engine draws the face thicker or slanted than its
  // outlines (a bold or italic font asked of a face that is neither, where
  // the system's font settings say so); -1 until a run tells.
  int emboldened = -1;
  int obliqued = -1;

  int DesignWidth(quint32 glyph) const {
    if (designAdvance.empty()) return 1000;
    const std::size_t g = std::min<std::size_t>(glyph, designAdvance.size() - 1);
    return static_cast<int>(std::lround(designAdvance[g] * 1000.0 / unitsPerEm));
  }
  bool Decided(quint32 glyph) const { return glyph >= width.size() || !std::isnan(width[glyph]); }
  // The advance of a glyph: the one decided, else its own.
  double Width(quint32 glyph) const {
    if (glyph >= width.size() || std::isnan(width[glyph])) return DesignWidth(glyph);
    return width[glyph];
  }
  // Gives an undecided glyph its advance, to a hundredth of a thousandth
  // of an em (as the file writes it); the glyph's own where `advance` is
  // no advance.
  void Decide(quint32 glyph, double advance) {
    if (Decided(glyph)) return;
    width[glyph] =
        std::isfinite(advance) && advance >= 0 && advance < 4000 ? std::round(advance * 100) / 100 : DesignWidth(glyph);
  }
  void Use(quint32 glyph, char16_t character) {
    if (glyph >= used.size()) return;
    used[glyph] = true;
    if (character != 0 && unicode[glyph] == 0) unicode[glyph] = character;
  }
};

// The fonts of the file.
class PdfFonts {
 public:
  explicit PdfFonts(PdfFile& file) : file_(file) {}
  PdfFonts(const PdfFonts&) = delete;
  PdfFonts& operator=(const PdfFonts&) = delete;

  // The font of a face, made when the face is first drawn with.
  PdfFont& FontOf(const QRawFont& raw);
  // Each font with the glyphs used, its widths and characters.
  void WriteAll();

 private:
  void WriteFont(PdfFont& font);
  // A composite font over the descendant font, with its encoding (a name
  // or a reference) and the map back to characters.
  static std::string Type0Font(const std::string& name, std::string_view encoding, int descendant, int toUnicode);
  // The characters of the given glyphs, for readers that rebuild the text;
  // codes of one byte or two, as the font reads its strings.
  static std::string ToUnicodeCMap(const PdfFont& font, const std::vector<std::size_t>& glyphs, bool oneByte);
  // The font of one byte a glyph: the same glyphs by the same numbers, read
  // a byte at a time.
  void WriteNarrowFont(const PdfFont& font, const std::string& name, int descendant,
                       const std::vector<std::size_t>& mapped);

  PdfFile& file_;
  std::vector<std::unique_ptr<PdfFont>> fonts_;
  std::map<std::string, PdfFont*> fontsByFace_;
  std::vector<std::pair<QRawFont, PdfFont*>> recentFonts_;  // by size
  int oneByteCMap_ = 0;                                     // the encoding of the fonts of one byte a glyph
};

}  // namespace platform::pdf
