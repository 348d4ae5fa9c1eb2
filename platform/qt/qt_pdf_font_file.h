// A face's glyphs as a font file a PDF file embeds: the tables that draw
// and measure the glyphs, read from the face's own font file where one
// agrees with the font engine's face (else copied out of the font engine),
// cut down by HarfBuzz's subsetter to the glyphs the pages used.
#pragma once

#include <QRawFont>
#include <string>
#include <vector>

namespace platform::pdf {

// The font file of the face `raw` (its PostScript name `postScriptName`,
// its outlines of the compact form when `cff`) with the glyphs `used` marks
// only, and glyph 0, each keeping its number; the whole face's file should
// the subsetter fail.
std::string SubsetFont(const QRawFont& raw, const std::string& postScriptName, bool cff, const std::vector<bool>& used);

// Gives glyph 0 of a font file the advance `advance` (font units): the
// cell of the characters no glyph shows, which some readers measure by the
// font file's own advances rather than the PDF file's widths. False when
// the file has no horizontal metrics.
bool SetGlyphZeroAdvance(std::string& file, unsigned advance);

}  // namespace platform::pdf
