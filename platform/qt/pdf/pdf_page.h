// A page of a PDF file as a paint device: the paint engine that writes the
// page's content stream (lines, shapes and clips as paths, pictures as
// images, characters as text of the file's fonts, held until the page ends),
// the paint device it serves, and the Qt device context the page is drawn
// with.
#pragma once

#include <QFont>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QImage>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
#include <QRegion>
#include <QTransform>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/qt/qt_device_context.h"
#include "platform/qt/pdf/pdf_file.h"
#include "platform/qt/pdf/pdf_fonts.h"

namespace platform::pdf {

// What the pages of a job write into: the file, its fonts and the list of
// its pages.
struct PdfDocument {
  PdfFile file;
  PdfFonts fonts{file};
  int catalog = 0;
  int pageTree = 0;
  int info = 0;
  std::vector<int> pages;
};

// The cell of the layout a run of glyphs stands in: its top (device
// pixels) and the height the font was asked for. Faces place their
// baselines apart in a cell of the same top and height (each by its own
// ascent); the glyphs of one row of such cells go to the page on one
// baseline. No cell (NaN): glyphs placed otherwise keep their own.
struct TextCell {
  double top = NAN;
  int height = 0;
};

// The paint engine that writes a page.
class PdfPageEngine : public QPaintEngine {
 public:
  explicit PdfPageEngine(PdfDocument& document) : QPaintEngine(AllFeatures), document_(document) {}

  // A page of `size` device pixels whose origin is `offset` pixels into a
  // paper of `paper` pixels, at `dpi`.
  void StartPage(QSize size, QPoint offset, QSize paper, int dpi);
  // The page's content and its page object.
  bool EndPage();
  // A picture of the page could not be put in for lack of memory: the page
  // lacks it.
  bool LostPicture() const { return lostPicture_; }

  // A run of glyphs the next drawing of glyphs draws, with the characters
  // they show (none: copies of glyphs, drawn as outlines).
  void SetPendingRun(const QGlyphRun* run, QPointF offset, const QString* characters, const QFont* font);
  // The cell the glyphs drawn next stand in; none (NaN) when unknown.
  void SetTextCell(TextCell cell) { cell_ = cell; }
  TextCell CurrentTextCell() const { return cell_; }
  // Characters drawn thicker by this many pixels (synthetic bold).
  void SetBoldStroke(double width) { boldStroke_ = width; }

  // The file's drawing of a glyph's outline, filled (none: the glyph has
  // no ink), and the outline's box at the glyph's origin (device pixels).
  struct GlyphDrawing {
    int form = 0;
    QRectF box;
  };
  // A face at a size (a raw font) the job has drawn with: the glyph of
  // each character looked up so far, the file's font of the face once one
  // of its glyphs went to a page, and the drawings of the glyphs drawn as
  // outlines.
  class FaceGlyphs {
   public:
    explicit FaceGlyphs(const QRawFont& face)
        : raw(face), pixels(face.pixelSize()), ascent(face.ascent()), descent(face.descent()) {}
    // The glyph of `character` (0: none), looked up once.
    quint32 Glyph(char16_t character) {
      std::unique_ptr<Page>& page = pages_[character >> 8];
      if (!page) {
        page = std::make_unique<Page>();
        page->fill(kNotLooked);
      }
      std::uint16_t& known = (*page)[character & 0xFF];
      if (known == kNotLooked) known = LookUp(character);
      return known;
    }
    const QRawFont raw;
    // The face's size and its ascent and descent (pixels), asked once:
    // each run of glyphs of a line's text needs them.
    const double pixels;
    const double ascent;
    const double descent;
    PdfFont* font = nullptr;
    std::unordered_map<quint32, GlyphDrawing> forms;

   private:
    static constexpr std::uint16_t kNotLooked = 0xFFFF;
    using Page = std::array<std::uint16_t, 256>;
    std::uint16_t LookUp(char16_t character) const;
    std::array<std::unique_ptr<Page>, 256> pages_;
  };
  // The glyphs of the face of `raw`. Lines switch between two faces run
  // after run: the one before the last is looked at first, in place.
  FaceGlyphs& GlyphsOf(const QRawFont& raw) {
    if (faces_.size() >= 2) {
      if (faces_[1]->raw == raw) {
        std::swap(faces_[0], faces_[1]);
        return *faces_.front();
      }
      if (faces_[0]->raw == raw) return *faces_.front();
    }
    return FindGlyphsOf(raw);
  }
  FaceGlyphs& FindGlyphsOf(const QRawFont& raw);
  // The file's font of a face.
  PdfFont& FontOf(FaceGlyphs& face) {
    if (!face.font) face.font = &document_.fonts.FontOf(face.raw);
    return *face.font;
  }
  // A run of glyphs of `face` that the device context places itself, past
  // the painter: the glyphs (no glyph 0: a character the face has no glyph
  // for goes the painter's way) with the characters they show (one a
  // glyph) at their places on one baseline (device pixels), the least
  // and the greatest across `left` and `right`, of the font asked for,
  // drawn in the colour `ink` (of no alpha: unseen characters) in `cell`,
  // under the context's clip (device pixels; none: unclipped) on an
  // unturned page; `glyphBits` is the glyphs' numbers or'ed together (a
  // run of glyphs all below 256 has it below 256). What the painter last
  // set stays as it was for the painter's next drawing.
  inline void ShowRun(FaceGlyphs& face, const quint32* glyphs, const QPointF* positions, const QChar* characters,
                      int count, double left, double right, quint32 glyphBits, const QFont& asked, QRgb ink,
                      const std::optional<QRegion>& clip, TextCell cell);
  // While set, glyphs go to the page as their outlines only, no part of
  // the page's text. Settings nest (the copy that thickens a bold dash
  // inside a row of dashes): each set is ended by its own unset.
  void SetShapesOnly(bool shapes) { shapesOnly_ = std::max(0, shapesOnly_ + (shapes ? 1 : -1)); }

  bool begin(QPaintDevice*) override;
  bool end() override;
  Type type() const override { return QPaintEngine::User; }

  void updateState(const QPaintEngineState& state) override;

  void drawRects(const QRectF* rects, int count) override;
  void drawRects(const QRect* rects, int count) override;
  void drawLines(const QLineF* lines, int count) override;
  void drawLines(const QLine* lines, int count) override;
  void drawPath(const QPainterPath& path) override { Shape(path, true, true); }
  void drawPolygon(const QPointF* points, int count, PolygonDrawMode mode) override;
  void drawPolygon(const QPoint* points, int count, PolygonDrawMode mode) override;
  void drawPixmap(const QRectF& r, const QPixmap& pm, const QRectF& sr) override;
  void drawImage(const QRectF& r, const QImage& image, const QRectF& sr, Qt::ImageConversionFlags) override;

  void drawTextItem(const QPointF& p, const QTextItem& item) override;

 private:
  // ---- state kept for the content written so far
  void ResetState();
  void ForgetGraphics();
  static constexpr QRgb kNone = 0x01000000;  // no colour written yet (alpha 1)

  // ---- clipping
  bool ClipActive() const { return clipEnabled_ && clipOn_; }
  void SetClip(Qt::ClipOperation op, const QRegion& region, const QPainterPath* path);
  static QPainterPath RegionPath(const QRegion& region);
  // Whether the clip leaves everything of `bounds` (device pixels) drawn.
  bool ClipHolds(const QRectF& bounds) const;
  QRectF ClipBounds() const;
  // Makes the file's clip right for drawing within `bounds`: a clip that
  // changes nothing there (the line painter's clip around the text of its
  // line) is not written, so the lines of a page share one text object.
  void PrepareClip(const QRectF& bounds);
  // Whether the file's clip is right whatever is drawn (none wanted and
  // none written, or the one wanted written): PrepareClip then does
  // nothing, and the bounds need not be worked out.
  bool ClipSettled() const {
    const bool active = ClipActive();
    return active ? emittedClipOn_ && emittedClipId_ == clipId_ : !emittedClipOn_;
  }
  bool emittedHolds(const QRectF& bounds) const;
  // Whether PrepareClip(bounds) would find nothing to do because the clip
  // wanted is a box already taken (ClipHolds) that holds `bounds` and none
  // is written: each run of a line's text under its line's clip asks it,
  // without the calls.
  bool ClipBoxHolds(const QRectF& bounds) const {
    return !emittedClipOn_ && clipIsRegion_ && clipBoxId_ == clipId_ && clipIsBox_ && InClipBox(bounds);
  }
  // Whether `bounds`, not empty, lies in the clip's box. The whole pixels
  // that cover it lie in the box just when it does: the box's edges are on
  // whole pixels.
  bool InClipBox(const QRectF& bounds) const {
    return bounds.width() > 0 && bounds.height() > 0 && bounds.x() >= clipEdges_.left &&
           bounds.x() + bounds.width() <= clipEdges_.right && bounds.y() >= clipEdges_.top &&
           bounds.y() + bounds.height() <= clipEdges_.bottom;
  }
  // Takes `box` for the clip's box, with its edges.
  void TakeClipBox(const QRect& box) const {
    clipBox_ = box;
    clipEdges_ = {static_cast<double>(box.x()), static_cast<double>(box.x() + box.width()),
                  static_cast<double>(box.y()), static_cast<double>(box.y() + box.height())};
  }

  // ---- colours and lines
  static QRgb Opaque(const QColor& c) { return c.rgb() & 0x00FFFFFF; }
  void AppendColor(QRgb c) { AppendNumbers(content_, {qRed(c) / 255.0, qGreen(c) / 255.0, qBlue(c) / 255.0}); }
  // Each run sets its colour, mostly the one set already: that is found
  // in place.
  void FillColor(QRgb color) {
    if (unseenFill_ || (color & 0x00FFFFFF) != fillColor_) SetFillColor(color);
  }
  void SetFillColor(QRgb color);
  void FillColor(const QColor& color) { FillColor(Opaque(color)); }
  // Fills without ink, for unseen characters no glyph of their face shows:
  // some readers leave out unseen text (render mode 3) that draws nothing
  // at all. Any other fill takes its ink back.
  void UnseenFill();
  void SeenFill();
  void StrokeColor(QRgb color);
  void StrokeColor(const QColor& color) { StrokeColor(Opaque(color)); }
  void LineWidth(double w);
  double PenWidth() const;
  void PenState();
  bool SolidBrush() const { return brush_.style() == Qt::SolidPattern && brush_.color().alpha() > 0; }
  bool Strokes() const;

  // ---- shapes
  static void WritePath(std::string& out, const QPainterPath& path, const QTransform& t);
  void FillRect(const QRectF& r);
  // A path in the painter's coordinates filled with the brush and/or
  // stroked with the pen.
  void Shape(const QPainterPath& path, bool fill, bool stroke);
  // Draws something the file has no form for into a picture of the part of
  // the page it covers, at the page's resolution.
  void Rasterize(const QRectF& deviceBounds, const std::function<void(QPainter&)>& draw);

  // ---- pictures
  // The image's object in the file; 0 when it could not be made (the page
  // has then lost a picture).
  int WriteImage(const QImage& source);
  int WriteImageData(const QImage& source);
  // Draws an image with the matrix that takes its unit square to the page.
  void PlaceImage(int object, const QTransform& m);

  // ---- text
  // The text of a page is held until the page ends: each string of glyphs
  // as the glyphs and the places they stand. A face's advances are one for
  // the whole file, so the glyphs a page shows first get theirs from the
  // page: the step the layout gives them there, as a mean of their steps
  // (the layout places characters on whole tenths of a millimetre, so that
  // a character's step jitters by a tenth about its true step, and a first
  // step alone would let every later use drift off). The string then
  // moves the pen only where a glyph would stand too far off its place,
  // and a string further on the same line goes on from where the last one
  // left the pen.

  // A glyph of a held string and where it stands (device pixels along the
  // baseline); a blank put between words stands where the glyph before it
  // ends (NaN).
  // Its fields are set by whoever holds it: the room a run's glyphs take
  // is made without setting them first (see HeldRoom).
  struct HeldGlyph {
    quint32 glyph;
    double x;
  };
  // Room for held glyphs made as it is: each run's glyphs are written into
  // room made for them, which needs no zeros first.
  template <class T>
  struct HeldRoom : std::allocator<T> {
    template <class U>
    struct rebind {
      using other = HeldRoom<U>;
    };
    HeldRoom() = default;
    template <class U>
    HeldRoom(const HeldRoom<U>&) noexcept {}
    template <class U>
    void construct(U* at) noexcept {
      ::new (static_cast<void*>(at)) U;
    }
    template <class U, class... Args>
    void construct(U* at, Args&&... args) {
      ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
    }
  };
  // A string of glyphs of one font at one size, with what places it.
  struct HeldString {
    // Made by each run that opens a string: its fields take their own
    // first values alone, with no zeroing of the whole first (which a
    // string made as a value would have).
    HeldString() {}
    std::size_t at = 0;     // where in the page's content it goes
    std::size_t first = 0;  // its glyphs in heldGlyphs_
    std::size_t end = 0;
    PdfFont* font = nullptr;
    double size = 0;  // the glyphs' em across, device pixels
    // An upright string stands on the baseline `y` where its first glyph
    // is (near enough), moved there from the last string's line or, the
    // first of a text object, by a text matrix of its own; another string
    // carries its text matrix as written, its first glyph at the origin.
    bool upright = true;
    bool moves = false;
    double y = 0;
    // The slant of an upright string's glyphs (x grows with the height,
    // in the glyphs' em): slanted characters.
    double slant = 0;
    TextCell cell;  // of the layout's row it stands in, if known
    std::string matrix;
    // An upright string on about the same baseline further on from the
    // last one of its text object: it goes on from where the last one
    // left the pen, its baseline raised or lowered from the line's.
    bool follows = false;
    // An upright string on the same baseline as the last one, right after
    // it at about its size, in a text object of its own (a character drawn
    // as shapes stood between them, its text unseen in this string): the
    // step to it measures the last glyph's advance, as a string's that
    // follows does.
    bool after = false;
    // The text state was restored to the page's own before it.
    bool fresh = false;
    bool narrow = false;  // one byte a glyph
    double fontSize = 0;  // the font's size (pixels), before its scaling across
    // Added to each glyph's advance (the font's units, as the file writes
    // it): a string whose glyphs stand closer or further apart than their
    // advances (a line squeezed into its width) steps by them, so that a
    // reader sees its words whole.
    double spacing = 0;
    // A spread or squeezed string's glyphs are shown by the form of its
    // font whose advances are about this many percent of the glyphs' own
    // (their steps in the form's strings).
    int scale = 0;
    PdfFont::Form* form = nullptr;
    // Whether its glyphs stand much closer than their own advances
    // (Squeezed), measured once the page's text is whole, and the
    // proportion of its steps to those advances.
    bool squeezed = false;
    double proportion = 0;
    // Its steps between glyphs with places and their own advances there
    // (device pixels), summed as it was held.
    double steps = 0;
    double own = 0;
    // The squeeze of its line where it opened (at most 1): a string with
    // no step of its own in a line squeezed into its width (a single
    // glyph, a super- or subscript's unseen text) takes the line's.
    double lineSqueeze = 1;
    bool unseen = false;  // its glyphs drawn without ink: text only
    bool blanks = false;  // it holds a glyph of no place of its own (a blank)
  };
  // What the strings written so far have set: the line's place (its x in
  // tenths of a device pixel), the rise of the baseline from it, and the
  // pen after the last string where the file knows it.
  struct TextPlace {
    long long lineX = 0;
    double lineY = 0;
    double rise = 0;
    double pen = NAN;
    double spacing = 0;
    // The first glyph at or after the last one looked at that
    // ShortenBeforeBlanks shortened (the glyphs are written in order), or
    // none.
    std::size_t nextShortened = SIZE_MAX;
  };

  // BeginText and CloseTJ are asked at every run, and mostly find nothing
  // to do: that is found in place.
  void BeginText() {
    if (!inText_) StartText();
  }
  void StartText();
  void CloseTJ() {
    if (tjOpen_) CloseString();
  }
  void CloseString();
  void EndText();
  // Opens a string with no text matrix of its own (a turned run's caller
  // gives it one in its place).
  void OpenString(PdfFont& font, double size, double fontSize, bool upright, double y, bool follows);

  // The typical step of a glyph (thousandths of an em) among `steps`: the
  // mean of those near the middle one, so that a step that is no step of
  // the glyph (to a character moved for its punctuation, say) leaves it as
  // it is. `near` is how far off a step still counts.
  static double TypicalStep(std::vector<double>& steps, double near);
  // Gives the glyphs that the page's strings step from and that have no
  // advance yet theirs.
  void DecideAdvances();
  // Whether the string `s` ends after its glyph `k` and goes on in a string
  // of its own: a blank after a glyph whose advance is still open.
  bool EndsAfter(const HeldString& s, std::size_t k) const;
  // The room a blank between words leaves in the text, at the least (of
  // the font's size): readers that judge blanks by the gaps between words
  // (poppler's file order takes a gap of under 0.15 of the size for none)
  // read the words as one below it.
  static constexpr double kReadBlank = 0.2;
  // Where the word after a blank that follows glyph `k` of string `n`
  // begins, the blank and the word in that string or in the one that goes
  // on from it on its line; NaN when no blank follows the glyph.
  double WordAfterBlank(std::size_t n, std::size_t k) const;
  // Whether glyph `k` of string `n`, written with its advance and `extra`
  // (device pixels) after it, ends closer than kReadBlank before the word
  // after the blank that follows it (in a line squeezed into its width,
  // the layout's rounding beside a super- or subscript or another face). A
  // reader measures a word's end by its last glyph's advance alone (a
  // spacing after it does not count).
  bool EndsCloseToBlank(std::size_t n, std::size_t k, double extra) const;
  // Gives each glyph of string `n` that ends close to a blank (above) the
  // form of its font of the largest scale whose advance for it ends it
  // kReadBlank before the next word, where one does: it is written alone
  // in that form, its place and its shape as they were.
  void ShortenBeforeBlanks(std::size_t n);
  bool Shortened(std::size_t k) const { return !shortened_.empty() && shortened_.count(k) != 0; }
  // Whether the glyphs of a string stand much closer than their own
  // advances (a line squeezed into its width): its steps are no glyph's
  // usual step. Keeps the proportion of its steps to their own advances.
  bool Squeezed(HeldString& s) const;
  // How much closer than their own advances the glyphs before the next one
  // of `size` stand (at most 1): the open string's measure, or where it
  // measured none at that size, the last one measured on its line.
  // Asked once or twice by every run that opens a string: in place.
  double SqueezeBefore(double size) const {
    if (stringOwn_ > 0 && lastSize_ >= 0.75 * size) return std::min(1.0, stringSteps_ / stringOwn_);
    const bool sameLine = std::abs(baseY_ - lineSqueeze_.y) < std::max(size, lineSqueeze_.size);
    return sameLine && lineSqueeze_.size >= 0.75 * size ? lineSqueeze_.value : 1.0;
  }
  // The scale (percent, in tens, below 100) of string `n` when it is
  // squeezed: its glyphs' advances in its font's form of that scale,
  // whose advances are their steps. 0 for other strings.
  int SqueezeScale(std::size_t n) const;
  // The scale (percent, in tens) of string `n`, whose glyphs step much
  // further apart than their own advances, all in about the same
  // proportion (super- and subscripts, drawn smaller on the steps of their
  // line's size): its glyphs' advances in its font's spread form of that
  // scale. Readers take a glyph that ends well short of the next for one
  // before a blank. 0 for other strings.
  int SpreadScale(std::size_t n) const;
  // The first glyph of the string after string `n` where that one goes on
  // from it on its line, glyph after glyph with no blank between; none
  // otherwise.
  const HeldGlyph* NextOnLine(std::size_t n) const;
  // Calls `step` (a glyph, the glyph it steps to) for each step of string
  // `n` between glyphs with places, its last glyph's to the string that
  // goes on from it included, until `step` gives false.
  template <class Step>
  void ForEachStep(std::size_t n, Step step) const;
  // Adds the glyphs of string `s` to the codes `form` shows, and the form
  // (by its name `resource`) to the page's fonts.
  void ShowInForm(PdfFont::Form& form, const HeldString& s, const std::string& resource);
  static constexpr int kLeastSpread = 140;
  static constexpr int kMostSpread = 400;
  // Whether the string's glyphs step by the advances of the font itself.
  bool OwnSteps(const HeldString& s) const { return s.scale == 0 && !s.squeezed; }
  // A glyph's advance in the string's form of its font (thousandths of an
  // em).
  static double Advance(const HeldString& s, quint32 glyph) {
    return s.form ? s.font->SpreadWidth(*s.form, glyph) : s.font->Width(glyph);
  }
  // Gives each spread or squeezed string its font's form, and the glyphs that
  // the form's strings step from and that have no advance in it yet theirs;
  // the others their own advances times the form's scale.
  void DecideSpreadAdvances();
  // The scale (percent, in tens) of a string of no form yet whose glyphs
  // step further apart than the advances its font now gives them by
  // `spacing` (thousandths of an em, on the whole), kSpacedApart or more
  // (a line spread to its width, a face whose letters stand in wider cells
  // on some lines than on others): its glyphs' advances in its font's form
  // of that scale. Spacing between glyphs so wide (much of a tenth of an
  // em) reads as a gap between words to readers that leave the spacing out
  // of a glyph's width. 0 for other strings.
  int SpacedScale(const HeldString& s, double spacing) const;
  // The spacing of a string whose glyphs step by more or less than their
  // advances, on the whole, than kSpacingApart (thousandths of an em): a
  // string standing closer than its advances, or the rest that a form's
  // advances leave. Gives back how much they step past their advances.
  double DecideSpacing(HeldString& s);
  static constexpr double kSpacedApart = 25;
  static constexpr double kSpacingApart = 50;

  // Puts the upright strings of each row of cells of the same top and
  // height on one baseline: the lowest of theirs, that of the face whose
  // ascent is the largest part of the cell (a Chinese face's, beside a
  // Latin one). Readers gather a line by its baseline; a row's glyphs a
  // little apart would read as two lines. Rows raised or lowered on purpose
  // stand in cells of another top or height and keep their own.
  void LevelRows();

  // The page's content with its strings in their places.
  std::string ContentWithText();

  // A glyph's code in a string: a byte of a font of one byte a glyph,
  // else the code's compact code (numbered as the file first shows it).
  // Writes its bytes, escaped, at `to` (room for kGlyphBytes) and returns
  // where they end.
  static constexpr std::size_t kGlyphBytes = 6;
  static char* WriteGlyph(char* to, PdfFont& font, quint32 glyph, bool narrow);
  // The name of a font in the page's resources: a font of two bytes a
  // glyph, of one, or a spread form.
  static std::string FontResource(const PdfFont& font, bool narrow, int scale = 0);
  void UseFont(const std::string& name, int object);
  // Selects `font` (of one byte a glyph or two) at `pixels` in the page's
  // content, after the horizontal scale `scaleX` (percent; 0: none), and
  // puts it in the page's resources: lines of text switch between their
  // faces (of two widths, often) run after run, so each selection is
  // written once for the font, size and scale it was last made for and
  // copied after that.
  // A selection made before, for the font, size and scale and on the
  // page already, is copied in place.
  void SelectFont(PdfFont& font, bool narrow, double pixels, int scaleX) {
    const std::size_t slot = static_cast<std::size_t>(font.index) * 2 + (narrow ? 1 : 0);
    if (slot < fontSelections_.size() && (!narrow || font.narrowObject != 0)) {
      const FontSelection& selection = fontSelections_[slot];
      if (selection.onPage && selection.pixels == pixels && (scaleX <= 0 || selection.scaleX == scaleX)) {
        content_ += scaleX > 0 ? selection.scaled : selection.text;
        return;
      }
    }
    MakeSelection(font, narrow, pixels, scaleX);
  }
  void MakeSelection(PdfFont& font, bool narrow, double pixels, int scaleX);

  // The whole number in [lo, hi] that is the roundest (a multiple of 1000,
  // 100, 10 or 5, else any), the nearest to the middle among those (the
  // middle's own where none is): a few such numbers again and again pack
  // smaller than many.
  static long long Roundest(double lo, double hi);

  // A string with the fewest moves of the pen that leave each glyph no
  // further than the tolerance off its place: from where a move (or the
  // string's start) puts the pen, the glyphs go on by their advances as
  // far as one place of the pen can serve them all, and that place is
  // taken; only the glyph that none can serve needs the next move. The
  // start of an upright string is free too, to a tenth of a pixel; a
  // string that follows another starts where the pen is when that serves.
  // The page's content as it is written, gathered in pieces.
  class ContentBuffer;
  void WriteString(const HeldString& s, ContentBuffer& out, TextPlace& at) const;

  // Glyphs of one face with the characters they show, at positions in the
  // painter's coordinates on the baseline.
  // `asked` is the font the glyphs were asked of: as the font engine does,
  // a narrowed or widened font is drawn scaled across, a bold or italic
  // font whose face is neither is drawn thicker or slanted.
  void ShowGlyphs(const QRawFont& raw, const quint32* glyphs, const QPointF* positions, const QChar* characters,
                  int count, const QFont& asked);
  void ShowFaceGlyphs(PdfFont& face, const QRawFont& raw, const quint32* glyphs, const QPointF* positions,
                      const QChar* characters, int count, const QFont& asked);
  // Takes the context's clip for the page's clip where it differs.
  // A line's runs come one after another under the line's clip, taken
  // already: that is found in place.
  void ClipAsContext(const std::optional<QRegion>& clip) {
    if (clip && clipEnabled_ && clipIsRegion_ && clipOn_ && clipRegion_ == *clip) return;
    TakeContextClip(clip);
  }
  void TakeContextClip(const std::optional<QRegion>& clip);
  // The same as codes of `font` (the glyphs `glyphs` of its face).
  void ShowCodes(PdfFont& font, const QRawFont& raw, const quint32* codes, const quint32* glyphs,
                 const QPointF* positions, const QChar* characters, int count, const QFont& asked);

  // Whether the font engine draws the face's glyphs thicker or slanted:
  // a glyph of the font asked for against the same glyph of the face at
  // its own weight and slant.
  static void Synthesized(PdfFont& font, const QRawFont& raw, const QFont& asked, const quint32* glyphs, int count);

  // Copies of glyphs: their outlines, filled with the pen's colour. Each
  // outline is drawn once in the file, as a drawing of its own that every
  // page places where a copy of the glyph stands (a super- or subscript
  // costs a few dozen bytes a character, not its whole outline); its fill
  // is the colour set before it is placed. Readers take no text from it.
  void Outlines(const QRawFont& raw, const quint32* glyphs, const QPointF* positions, int count);
  // The file's drawing of a glyph's outline `path` (at the glyph's origin,
  // device pixels), made once for each shape.
  GlyphDrawing GlyphForm(const QPainterPath& path);

  // Text the painter lays out itself (text turned or aligned, a character
  // at a time, a character the run's face lacks): laid out again the same
  // way, which gives each character its glyphs, the face that has them and
  // their places.
  void TextItem(const QPointF& p, const QTextItem& item);

  PdfDocument& document_;
  std::string content_;
  QRect pageRect_;
  double mediaWidth_ = 0;
  double mediaHeight_ = 0;
  std::vector<std::pair<std::string, int>> fontsUsed_;  // name, object
  // By a font's index and whether it reads a byte a glyph: its selection
  // as last written, and whether the page's resources hold it yet.
  struct FontSelection {
    double pixels = NAN;
    std::string text;
    bool onPage = false;
    // The scale last written before it, and the two together.
    int scaleX = 0;
    std::string scaled;
  };
  std::vector<FontSelection> fontSelections_;
  std::vector<int> imagesUsed_;
  std::set<int> formsUsed_;  // the glyphs' drawings the page places
  // By its content: the drawing of each outline written, so that a face
  // drawn again at the same size (its glyphs looked up anew) shares them.
  std::unordered_map<std::string, GlyphDrawing> glyphForms_;
  bool lostPicture_ = false;
  std::map<std::pair<qint64, std::array<int, 4>>, int> images_;

  // The painter's state.
  QTransform transform_;
  // Its type, kept as it is set: each run asks it.
  QTransform::TransformationType transformType_ = QTransform::TxNone;
  QPen pen_;
  QBrush brush_;
  bool clipEnabled_ = false;
  bool clipOn_ = false;
  bool clipIsRegion_ = true;
  QRegion clipRegion_;
  QPainterPath clipPath_;
  std::uint64_t clipId_ = 1;
  // The clip's box, taken for the clip of clipBoxId_, and whether the
  // clip is that box alone.
  mutable std::uint64_t clipBoxId_ = 0;
  mutable bool clipIsBox_ = false;
  mutable QRect clipBox_;
  // Its edges as InClipBox compares them, worked out as it is taken (each
  // run under a line's clip is compared with them).
  struct ClipEdges {
    double left = 0;
    double right = 0;
    double top = 0;
    double bottom = 0;
  };
  mutable ClipEdges clipEdges_;

  // What the content has set.
  bool emittedClipOn_ = false;
  std::uint64_t emittedClipId_ = 0;
  bool emittedIsRegion_ = true;
  QRegion emittedRegion_;
  QPainterPath emittedPath_;
  QRgb fillColor_ = kNone;
  bool unseenFill_ = false;  // fills have no ink
  bool unseenUsed_ = false;  // the page's resources hold the states of both
  QRgb strokeColor_ = kNone;
  double lineWidth_ = -1;
  std::string dash_;
  bool dashSet_ = false;
  int capJoin_ = -1;
  const PdfFont* font_ = nullptr;
  double fontSize_ = -1;
  bool fontNarrow_ = false;
  int render_ = 0;
  int scaleX_ = 100;
  bool inText_ = false;
  bool tjOpen_ = false;
  bool textStateForgotten_ = true;  // since the last string opened
  bool lineMatrixPlain_ = true;
  double baseY_ = 0;
  quint32 lastGlyph_ = 0;              // the last glyph shown and where it stands
  const PdfFont* lastFont_ = nullptr;  // its font and size; none at a page's start
  double lastSize_ = 0;
  bool lastPlain_ = false;   // the last string stood on the page's own axes
  bool lastUnseen_ = false;  // the last glyph's text is unseen
  double lastGlyphX_ = 0;
  // The open string's steps between glyphs, and their own advances there
  // (the last string's, once it is closed, until the next opens).
  double stringSteps_ = 0;
  double stringOwn_ = 0;
  // The last string's steps and advances go with it.
  void KeepStringSteps() {
    if (held_.empty()) return;
    held_.back().steps = stringSteps_;
    held_.back().own = stringOwn_;
  }
  // The last squeeze measured on a line (a string's steps to their own
  // advances, at most 1), the size of its glyphs and its baseline: the
  // squeeze of a line's blanks beside strings that measure none of their
  // own (a single glyph, a super- or subscript).
  struct LineSqueeze {
    double value = 1;
    double size = 0;
    double y = 0;
  } lineSqueeze_;
  std::vector<HeldString> held_;  // the page's text
  std::vector<HeldGlyph, HeldRoom<HeldGlyph>> heldGlyphs_;
  // The held glyphs written alone in a form of a smaller scale, by their
  // index: the form's scale (ShortenBeforeBlanks).
  std::map<std::size_t, int> shortened_;
  // The glyphs held that had no advance decided yet when they were held,
  // by their index, in order: the only ones whose advances the page's end
  // decides (their fonts' advances are decided once, for the whole file).
  std::vector<std::size_t> undecidedHeld_;
  // Holds a glyph of the open string, of `font`, at `x`.
  void Hold(const PdfFont& font, quint32 glyph, double x) {
    if (!font.Decided(glyph)) undecidedHeld_.push_back(heldGlyphs_.size());
    heldGlyphs_.push_back({glyph, x});
  }
  // Holds a blank between words of the open string (or of the last one,
  // going on there), of `font`: a glyph of no place of its own.
  void HoldBlank(const PdfFont& font, quint32 glyph) {
    Hold(font, glyph, NAN);
    held_.back().blanks = true;
  }
  // Calls `visit` (a string, the index of a glyph of it) for each glyph
  // held undecided that a string holds, in order.
  template <class Visit>
  void ForEachUndecided(Visit visit) const;
  // A tenth of a millimetre in device pixels, the layout's own step.
  double unit_ = 600 / 254.0;
  // Device pixels a character may stand off the place drawn: half the
  // layout's own step at the printer's resolution, which no one sees;
  // closer places cost a move of the pen each.
  double tolerance_ = 1.2;

  // The faces drawn with, the last first.
  std::vector<std::unique_ptr<FaceGlyphs>> faces_;
  // The run the device context shows itself: its face and its colour, in
  // place of the painter's pen (of no alpha: unseen).
  const FaceGlyphs* runFace_ = nullptr;
  // Whether ShowCodes shows the whole of such a run, on one baseline,
  // and the least and the greatest of its glyphs' places across.
  bool runExtentSet_ = false;
  double runLeft_ = 0;
  double runRight_ = 0;
  // Such a run's glyphs or'ed together: whether they all fit a byte.
  quint32 runGlyphBits_ = 0;
  bool runInkSet_ = false;
  QRgb runInk_ = 0;
  // The colour of the glyphs shown now, of no alpha where they are unseen.
  QRgb TextInk() const {
    if (runInkSet_) return runInk_;
    return pen_.style() == Qt::NoPen ? QRgb{0} : pen_.color().rgba();
  }

  // The ascent and descent of the two faces last drawn with, the last
  // first (their runs ask them one after another).
  struct FaceMetrics {
    QRawFont raw;
    double ascent = 0;
    double descent = 0;
  };
  std::array<FaceMetrics, 2> faceMetrics_;

  const QGlyphRun* pendingRun_ = nullptr;
  QPointF pendingOffset_;
  const QString* pendingCharacters_ = nullptr;
  const QFont* pendingFont_ = nullptr;
  TextCell cell_;  // of the glyphs drawn
  double boldStroke_ = 0;
  int shapesOnly_ = 0;
};

// The page as a paint device: its size in device pixels and its resolution.
class PdfPageDevice : public QPaintDevice {
 public:
  explicit PdfPageDevice(PdfPageEngine& engine) : engine_(engine) {}
  ~PdfPageDevice() override = default;
  void SetPage(QSize size, int dpi);
  QPaintEngine* paintEngine() const override { return &engine_; }

 protected:
  int metric(PaintDeviceMetric metric) const override;

 private:
  PdfPageEngine& engine_;
  QSize size_;
  int dpi_ = 600;
};

// The Qt device context over a page: runs of glyphs reach the page with
// their characters, synthetic bold as characters drawn thicker.
class PdfDeviceContext : public QtDeviceContext {
 public:
  PdfDeviceContext(QPainter& painter, const DeviceCaps& caps, PdfPageEngine& engine)
      : QtDeviceContext(painter, caps), engine_(engine) {}

  // One character of an upright font goes to the page as its glyph, without
  // the painter's layout of a text (which costs more than all the rest of
  // printing the character), where the font has it; else as the painter
  // draws it.
  void TextOut(int x, int y, std::string_view gbk) override;

  // Runs of characters at given advances go to the page straight from the
  // face's glyphs (looked up once a character) and the places the advances
  // give them, without the painter, where the text stands upright from its
  // top-left corner on a clear background in a font without lines through
  // or under it; else as the painter draws them.
  void TextOutWithAdvances(int x, int y, std::string_view gbk, std::span<const int> advances) override;
  void TextOutScaled(int x, int y, std::string_view gbk, double scaleX) override;
  bool TextRunWithEffects(int x, int y, std::string_view gbk, std::span<const int> advances,
                          const TextRunEffects& effects) override;
  void SetCharactersAsShapes(bool shapes) override { engine_.SetShapesOnly(shapes); }

 protected:
  void DrawGlyphRun(QPointF offset, const QGlyphRun& run, const QString& characters) override;

 private:
  // The cell of text drawn now from `top` (device pixels): none for text
  // drawn turned or from its baseline or its bottom.
  TextCell CellOf(double top) const {
    TextCell cell;
    if (GetFont().escapement != 0 || (GetTextAlign() & TA_BOTTOM)) return cell;
    cell.top = top;
    cell.height = GetFont().height;
    return cell;
  }
  // Text drawn by the font engine's own layout, in its cell.
  void FontTextOut(int x, int y, std::string_view gbk);
  // Whether glyphs of the selected font can go to the page past the
  // painter: an upright font on an unturned page, without lines through or
  // under its characters.
  bool PlacesGlyphsItself() const {
    // The font's lines through and under its characters are those the
    // selected font asks for (no font of the context has a line over
    // them).
    const FontSpec& font = GetFont();
    return font.escapement == 0 && !font.underline && !font.strikeOut && !SurfaceTurned();
  }
  // The colour of the text, of no alpha for unseen text.
  QRgb TextInk() const {
    if (Unseen()) return 0;
    const ColorRef c = GetTextColor();
    return qRgb(GetRValue(c), GetGValue(c), GetBValue(c));
  }
  // Room for `count` glyphs in glyphs_, positions_ and characters_ (which
  // only grow: what they held is of no further use).
  void ReserveGathered(std::size_t count) {
    if (glyphs_.size() < count) GrowGathered(count);
  }
  void GrowGathered(std::size_t count);
  // The first `count` glyphs gathered in glyphs_, positions_ and
  // characters_ to the page, in the selected font: on one baseline, the
  // least and the greatest of their places across `left` and `right`, the
  // glyphs or'ed together `glyphBits`, in the cell whose top is `top`.
  void ShowGathered(PdfPageEngine::FaceGlyphs& face, std::size_t count, double left, double right,
                    quint32 glyphBits, double top);

  PdfPageEngine& engine_;
  // A run's characters and its glyphs, kept from run to run (their sizes
  // are room, not the run's length).
  std::u16string units_;
  std::vector<quint32> glyphs_;
  std::vector<QPointF> positions_;
  std::vector<QChar> characters_;
  // Inside a text the painter draws narrower: no glyphs past the painter.
  int scaling_ = 0;
};

}  // namespace platform::pdf
