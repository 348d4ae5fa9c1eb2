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

}  // namespace platform::pdf
