// A face's glyphs as a font file a PDF file embeds: the tables that draw
// and measure the glyphs, read from the face's own font file where one
// agrees with the font engine's face (else copied out of the font engine),
// cut down by HarfBuzz's subsetter to the glyphs the pages used; and what
// the PDF file says of the face, as HarfBuzz reads it from the same tables.
#pragma once

#include <QRawFont>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform::pdf {

// Where the font engine's face lies on disk: its font file and the face's
// number in it. Its tables are read from there, only the parts a reader
// asks for, and nothing of them is copied out of the font engine (the
// outlines of a Chinese face run to tens of megabytes). Empty when no
// installed file agrees with the face.
struct FaceFile {
  std::string path;
  unsigned index = 0;
};

// What a PDF file says of a face: its metrics in font units.
struct FaceMetrics {
  // Whether the font engine gives the face's tables (TrueType or compact
  // outlines); a face of outlines only (a Type 1 face) has none.
  bool tables = false;
  bool cff = false;  // outlines of the compact form
  int unitsPerEm = 1000;
  int glyphCount = 0;
  std::vector<std::uint16_t> advances;  // by glyph
  int weight = 400;
  bool italic = false;
  std::string postScriptName;  // letters, digits, '-' and '_' only
  quint32 space = 0;           // the blank's glyph; 0 when the face has none
  std::array<int, 4> box{};    // the glyphs' bounding box: left, bottom, right, top
  int ascent = 0;
  int descent = 0;
  FaceFile file;  // the face's own font file, where one agrees
};

FaceMetrics ReadFaceMetrics(const QRawFont& raw);

// The font file of the face `raw` (read from `file` where it names one,
// its outlines of the compact form when `cff`) with the glyphs `used` marks
// only, and glyph 0, each keeping its number; the whole face's tables
// should the subsetter fail.
std::string SubsetFont(const QRawFont& raw, const FaceFile& file, bool cff, const std::vector<bool>& used);

// Gives glyph 0 of a font file the advance `advance` (font units): the
// cell of the characters no glyph shows, which some readers measure by the
// font file's own advances rather than the PDF file's widths. False when
// the file has no horizontal metrics.
bool SetGlyphZeroAdvance(std::string& file, unsigned advance);

// Gives glyphs of a font file the advances (font units) paired with them,
// every glyph keeping its own metrics otherwise: the advances readers
// measure a glyph by, which are to be the widths the PDF file gives the
// glyphs. False when the file's horizontal metrics are missing or unsound.
bool SetGlyphAdvances(std::string& file, const std::vector<std::pair<quint32, unsigned>>& advances);

// Adds copies of glyphs to a font file, each paired with the advance it
// takes (font units): the glyph drawn again under a number of its own, for
// a glyph whose strings step it by another advance than the font's, which
// readers that measure a glyph by its font file are to see too. Of
// TrueType outlines a copy is a glyph made of the one glyph, after the
// file's last glyph. Of compact outlines it is the glyph's outline again,
// drawn with the same private part, in a glyph that `used` does not mark
// and the subset left empty where there is one (a subset keeps its glyphs'
// numbers, and a Chinese face's run to the last a file numbers), else after
// the last glyph; in a face of character numbers its character number is
// its glyph number. Gives each copy's number, in their order. None (the
// file unchanged) when the file's tables are unsound or of a kind not
// read, the glyph count would pass 65,535, or a copy's character number
// is another glyph's.
std::optional<std::vector<quint32>> AddGlyphCopies(std::string& file,
                                                   const std::vector<std::pair<quint32, unsigned>>& copies,
                                                   const std::vector<bool>& used = {});

}  // namespace platform::pdf
