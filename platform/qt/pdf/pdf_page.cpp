/*
 * Turns painter calls and text runs into the content stream of a PDF page, and writes its pictures
 * and dictionary to the document's file. StartPage opens a page, the drawing calls append
 * operators to content_ in device pixels with y going down, and EndPage writes it out. Colours,
 * pen and clip are written lazily: fields remember what the stream last set, and an operator is
 * added when the wanted value differs, so going back to the saved graphics state must come with
 * ForgetGraphics. Text is gathered by the device context and handed to the engine past the painter
 * where it can be, and goes the painter's way otherwise.
 */
#include "platform/qt/pdf/pdf_page.h"

#include <QFontMetrics>
#include <QPixmap>
#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <new>

#include "platform/cp936.h"
#include "platform/qt/qt_text.h"

namespace platform::pdf {

// The size, offset and paper are all in dots at `dpi`, which must not be zero. At 600 dpi s is
// 0.12, so paper of 4960 by 7016 dots gives a media box of 595.2 by 841.92 points. The lists of
// used fonts, pictures and forms start empty, because EndPage builds the page's resources from
// them.
void PdfPageEngine::StartPage(QSize size, QPoint offset, QSize paper, int dpi) {
  pageRect_ = QRect(QPoint(0, 0), size);
  content_.clear();
  fontsUsed_.clear();
  for (FontSelection& selection : fontSelections_) selection.onPage = false;
  unseenUsed_ = false;
  lastFont_ = nullptr;
  lastUnseen_ = false;
  lineSqueeze_ = {};
  imagesUsed_.clear();
  formsUsed_.clear();
  lostPicture_ = false;
  const double s = 72.0 / dpi;
  mediaWidth_ = paper.width() * s;
  mediaHeight_ = paper.height() * s;
  // PDF counts y upwards from the foot of the paper, so the matrix flips it: device point (x, y)
  // lands at ((x + offset.x) * s, mediaHeight_ - (y + offset.y) * s). Everything after this can
  // write device pixels as they are.
  AppendNumbers(content_, {s, 0, 0, -s, offset.x() * s, mediaHeight_ - offset.y() * s});
  // The q comes after the matrix, so the saved state holds the matrix and no clip. PrepareClip
  // returns to that state with "Q q", and EndPage closes the last one.
  content_ += " cm\nq\n";
  unit_ = dpi / 254.0;
  ResetState();
}

// Open text must be ended before the closing Q, since a text object may not straddle it. The
// content stream is written first under its own number, then the page dictionary that refers to
// it; the page's number joins document_.pages, in the order the pages end.
bool PdfPageEngine::EndPage() {
  EndText();
  content_ += "Q\n";
  const int contents = document_.file.Reserve();
  document_.file.Stream(contents, "", ContentWithText());
  const int page = document_.file.Reserve();
  std::string dictionary = "<</Type/Page/Parent ";
  AppendInt(dictionary, document_.pageTree);
  dictionary += " 0 R/MediaBox[0 0 ";
  AppendNumbers(dictionary, {mediaWidth_, mediaHeight_});
  dictionary += "]/Resources<<";
  if (!fontsUsed_.empty()) {
    dictionary += "/Font<<";
    for (const auto& [name, object] : fontsUsed_) {
      dictionary += name;
      dictionary += ' ';
      AppendInt(dictionary, object);
      dictionary += " 0 R";
    }
    dictionary += ">>";
  }
  // The names must match those UnseenFill and SeenFill write: U0 makes fills fully transparent, U1
  // opaque again.
  if (unseenUsed_) dictionary += "/ExtGState<</U0<</ca 0>>/U1<</ca 1>>>>";
  if (!imagesUsed_.empty() || !formsUsed_.empty()) {
    dictionary += "/XObject<<";
    // A resource is named by its kind and object number: picture 12 is listed as "/I12 12 0 R",
    // and PlaceImage writes the same "/I12". Object numbers differ within a file, so names cannot
    // clash.
    auto add = [&](char kind, int object) {
      dictionary += '/';
      dictionary += kind;
      AppendInt(dictionary, object);
      dictionary += ' ';
      AppendInt(dictionary, object);
      dictionary += " 0 R";
    };
    for (int object : imagesUsed_) add('I', object);
    for (int object : formsUsed_) add('G', object);
    dictionary += ">>";
  }
  dictionary += ">>/Contents ";
  AppendInt(dictionary, contents);
  dictionary += " 0 R>>";
  document_.file.Object(page, dictionary);
  document_.pages.push_back(page);
  content_.clear();
  // clear() alone may keep the buffer of a large page, so the memory is asked back too.
  content_.shrink_to_fit();
  return document_.file.ok();
}

// The pointers are borrowed, not owned. DrawGlyphRun sets them just before the painter's call and
// clears them right after, while what they point to is still alive.
void PdfPageEngine::SetPendingRun(const QGlyphRun* run, QPointF offset, const QString* characters, const QFont* font) {
  pendingRun_ = run;
  pendingOffset_ = offset;
  pendingCharacters_ = characters;
  pendingFont_ = font;
}

bool PdfPageEngine::begin(QPaintDevice*) {
  setActive(true);
  return true;
}

bool PdfPageEngine::end() {
  setActive(false);
  return true;
}

// The order matters: SetClip maps the clip with transform_, so a new transform has to be taken
// before a clip that came with it. SetClip also turns clipEnabled_ on, after the flag for it has
// been read.
void PdfPageEngine::updateState(const QPaintEngineState& state) {
  const DirtyFlags flags = state.state();
  if (flags & DirtyTransform) {
    transform_ = state.transform();
    transformType_ = transform_.type();
  }
  if (flags & DirtyPen) pen_ = state.pen();
  if (flags & DirtyBrush) brush_ = state.brush();
  if (flags & DirtyClipEnabled) {
    clipEnabled_ = state.isClipEnabled();
    ++clipId_;
  }
  if (flags & DirtyClipRegion) SetClip(state.clipOperation(), state.clipRegion(), nullptr);
  if (flags & DirtyClipPath) {
    const QPainterPath path = state.clipPath();
    SetClip(state.clipOperation(), QRegion(), &path);
  }
}

// Without scaling, rotation or an outline, a solid rectangle stays a rectangle under the transform
// and can be written with one operator. The others go through Shape as paths.
void PdfPageEngine::drawRects(const QRectF* rects, int count) {
  for (int i = 0; i < count; ++i) {
    QPainterPath path;
    path.addRect(rects[i]);
    if (transform_.type() <= QTransform::TxTranslate && SolidBrush() && !Strokes()) {
      FillRect(rects[i].translated(transform_.dx(), transform_.dy()));
    } else {
      Shape(path, true, true);
    }
  }
}

void PdfPageEngine::drawRects(const QRect* rects, int count) {
  for (int i = 0; i < count; ++i) {
    const QRectF r(rects[i]);
    drawRects(&r, 1);
  }
}

// All the lines go into one path as separate pieces, so the pen is set and the stroke is painted
// once for the whole call.
void PdfPageEngine::drawLines(const QLineF* lines, int count) {
  QPainterPath path;
  for (int i = 0; i < count; ++i) {
    path.moveTo(lines[i].p1());
    path.lineTo(lines[i].p2());
  }
  Shape(path, false, true);
}

void PdfPageEngine::drawLines(const QLine* lines, int count) {
  QPainterPath path;
  for (int i = 0; i < count; ++i) {
    path.moveTo(lines[i].p1());
    path.lineTo(lines[i].p2());
  }
  Shape(path, false, true);
}

// A polyline stays open and is stroked but not filled. The other modes close the outline, and any
// mode but odd-even fills by the winding rule.
void PdfPageEngine::drawPolygon(const QPointF* points, int count, PolygonDrawMode mode) {
  if (count <= 0) return;
  QPainterPath path;
  path.moveTo(points[0]);
  for (int i = 1; i < count; ++i) path.lineTo(points[i]);
  if (mode == PolylineMode) {
    Shape(path, false, true);
    return;
  }
  path.closeSubpath();
  path.setFillRule(mode == OddEvenMode ? Qt::OddEvenFill : Qt::WindingFill);
  Shape(path, true, true);
}

void PdfPageEngine::drawPolygon(const QPoint* points, int count, PolygonDrawMode mode) {
  // A negative count would make an invalid range here; as an empty one it reaches the other
  // overload, which returns before it touches a point.
  std::vector<QPointF> p(points, points + std::max(0, count));
  drawPolygon(p.data(), count, mode);
}

void PdfPageEngine::drawPixmap(const QRectF& r, const QPixmap& pm, const QRectF& sr) {
  drawImage(r, pm.toImage(), sr, Qt::AutoColor);
}

// The same part of the same image is written to the file once and then placed again by its object
// number. The key is the image's cache key with the part's rectangle, so two parts of one image
// are two objects.
void PdfPageEngine::drawImage(const QRectF& r, const QImage& image, const QRectF& sr, Qt::ImageConversionFlags) {
  if (image.isNull() || r.isEmpty()) return;
  const QRect part = sr.toAlignedRect().intersected(image.rect());
  if (part.isEmpty()) return;
  const auto key =
      std::make_pair(image.cacheKey(), std::array<int, 4>{part.x(), part.y(), part.width(), part.height()});
  int object = 0;
  if (auto it = images_.find(key); it != images_.end()) {
    object = it->second;
  } else {
    const QImage shown = part == image.rect() ? image : image.copy(part);
    // The part is not empty here, so a null copy means the memory for it was refused.
    if (shown.isNull()) {
      lostPicture_ = true;
      return;
    }
    object = WriteImage(shown);
    // This bounds the map. Forgetting it costs at most a second copy of a picture in the file;
    // objects already written stay valid.
    if (images_.size() > 4096) images_.clear();
    images_[key] = object;
  }
  if (object == 0) return;
  // PDF draws a picture into the unit square with its top row at y = 1, hence the negative height.
  // For r at (10, 20), 100 wide and 50 high, the matrix takes (0, 1) to (10, 20) and (0, 0) to
  // (10, 70); transform_ then takes that to device pixels.
  PlaceImage(object, QTransform(r.width(), 0, 0, -r.height(), r.x(), r.y() + r.height()) * transform_);
}

// A new page's stream has set nothing yet, so what is remembered as written is dropped together
// with the painter's state. Raising clipId_ makes the box cached by ClipHolds stale as well.
void PdfPageEngine::ResetState() {
  inText_ = false;
  tjOpen_ = false;
  held_.clear();
  heldGlyphs_.clear();
  undecidedHeld_.clear();
  emittedClipId_ = 0;
  emittedClipOn_ = false;
  ForgetGraphics();
  transform_ = QTransform();
  transformType_ = QTransform::TxNone;
  pen_ = QPen();
  brush_ = QBrush();
  clipEnabled_ = false;
  clipOn_ = false;
  ++clipId_;
}

// Called when the stream returns to the state saved at the page's start. Width and cap -1 match no
// real pen, so the next use writes them anew. unseenFill_ goes to false because the saved state
// was taken before any U0, with opaque fills.
void PdfPageEngine::ForgetGraphics() {
  fillColor_ = kNone;
  unseenFill_ = false;
  strokeColor_ = kNone;
  lineWidth_ = -1;
  dash_.clear();
  dashSet_ = false;
  capJoin_ = -1;
  font_ = nullptr;
  fontSize_ = -1;
  render_ = 0;
  scaleX_ = 100;
  textStateForgotten_ = true;
}

// Keeps the wanted clip in device pixels, as a region where possible and as a path otherwise;
// nothing is written to the page until PrepareClip. A null `path` means that `region` holds the
// clip. clipId_ rises on each call, which tells the caches that the clip may have changed.
void PdfPageEngine::SetClip(Qt::ClipOperation op, const QRegion& region, const QPainterPath* path) {
  ++clipId_;
  if (op == Qt::NoClip) {
    clipOn_ = false;
    return;
  }
  clipEnabled_ = true;
  // Into device pixels.
  QRegion deviceRegion;
  QPainterPath devicePath;
  bool isRegion = path == nullptr;
  if (isRegion) {
    // A moved region is still a region, at whole pixels. Under scaling or rotation its edges may
    // fall between pixels or slant, so it is carried on as a path.
    if (transform_.type() <= QTransform::TxTranslate) {
      deviceRegion = region.translated(qRound(transform_.dx()), qRound(transform_.dy()));
    } else {
      QPainterPath p;
      p.addRegion(region);
      devicePath = transform_.map(p);
      isRegion = false;
    }
  } else {
    devicePath = transform_.map(*path);
    // A path of one upright rectangle is a region.
    const QRectF box = devicePath.boundingRect();
    QPainterPath rect;
    rect.addRect(box);
    // A closed rectangle has five elements, one move and four lines. A triangle has few enough
    // too, but does not contain its own bounding box; the box is shrunk by 0.01 so that points on
    // the edge do not decide. It must also lie on whole pixels, or a region would shift its edges.
    if (devicePath.elementCount() <= 5 && devicePath.contains(box.adjusted(0.01, 0.01, -0.01, -0.01)) &&
        box == box.toAlignedRect()) {
      deviceRegion = QRegion(box.toAlignedRect());
      isRegion = true;
    }
  }
  // With no clip on, intersecting is the same as replacing. Two regions intersect as a region;
  // once a path takes part the result is a path, and later intersections stay paths until the clip
  // is replaced.
  if (op == Qt::IntersectClip && clipOn_) {
    if (isRegion && clipIsRegion_) {
      clipRegion_ = clipRegion_.intersected(deviceRegion);
    } else {
      QPainterPath a = clipIsRegion_ ? RegionPath(clipRegion_) : clipPath_;
      QPainterPath b = isRegion ? RegionPath(deviceRegion) : devicePath;
      clipPath_ = a.intersected(b);
      clipIsRegion_ = false;
    }
  } else {
    clipIsRegion_ = isRegion;
    clipRegion_ = deviceRegion;
    clipPath_ = devicePath;
  }
  clipOn_ = true;
  // A clip that holds the whole page cuts nothing.
  if (clipIsRegion_ && clipRegion_.rectCount() == 1 && clipRegion_.boundingRect().contains(pageRect_)) clipOn_ = false;
}

QPainterPath PdfPageEngine::RegionPath(const QRegion& region) {
  QPainterPath p;
  p.addRegion(region);
  return p;
}

namespace {

// The whole pixels that cover a rectangle, as QRectF::toAlignedRect gives
// them: asked for each run of glyphs, without the call.
QRect CoveringPixels(const QRectF& r) {
  // For x = 10.2 and width 5.5 the left edge is 10 and the right edge is ceil(15.7) = 16, so the
  // width is 6. The coordinates must fit an int.
  const int left = static_cast<int>(std::floor(r.x()));
  const int right = static_cast<int>(std::ceil(r.x() + r.width()));
  const int top = static_cast<int>(std::floor(r.y()));
  const int bottom = static_cast<int>(std::ceil(r.y() + r.height()));
  return QRect(left, top, right - left, bottom - top);
}

}  // namespace

// Tells whether `bounds` lies wholly inside the wanted clip, so that the clip would cut nothing
// from it. It is const but refreshes the cached box whenever clipId_ has moved, so a change to
// clipRegion_ must raise clipId_ too.
bool PdfPageEngine::ClipHolds(const QRectF& bounds) const {
  if (clipIsRegion_) {
    // The clip of one rectangle (a line's, a column's) is asked of every
    // run drawn under it: its box is taken once.
    if (clipBoxId_ != clipId_) {
      clipBoxId_ = clipId_;
      clipIsBox_ = clipRegion_.rectCount() == 1 && !clipRegion_.boundingRect().isNull();
      TakeClipBox(clipRegion_.boundingRect());
    }
    if (clipIsBox_ && bounds.width() > 0 && bounds.height() > 0) return InClipBox(bounds);
    const QRect box = CoveringPixels(bounds);
    if (clipIsBox_) return clipBox_.contains(box);
    // With several rectangles the box may be covered by a few of them together: it is held when
    // nothing of it is left after taking the region away.
    return QRegion(box).subtracted(clipRegion_).isEmpty();
  }
  return clipPath_.contains(bounds);
}

QRectF PdfPageEngine::ClipBounds() const {
  if (!ClipActive()) return QRectF(pageRect_);
  return clipIsRegion_ ? QRectF(clipRegion_.boundingRect()) : clipPath_.boundingRect();
}

// Makes the stream's clip fit for drawing inside `bounds`. It has to run before colours and pen
// are set, since it may forget them. A clip in PDF can only be made smaller, so a new one starts
// by going back to the unclipped state.
void PdfPageEngine::PrepareClip(const QRectF& bounds) {
  if (ClipSettled()) return;
  const bool active = ClipActive();
  const bool wantedHolds = !active || ClipHolds(bounds);
  const bool writtenHolds = !emittedClipOn_ || emittedHolds(bounds);
  // When both the wanted clip and the one already in the stream hold the bounds, neither cuts
  // anything and the drawing looks the same under both. Lines of text that fit their column thus
  // cause no clip change.
  if (wantedHolds && writtenHolds) return;
  // Q and q are not allowed inside a text object, so the text is ended first.
  EndText();
  content_ += "Q q\n";
  ForgetGraphics();
  if (wantedHolds) {
    // No clip at all serves as well here, and the next lines too.
    emittedClipOn_ = false;
    return;
  }
  emittedClipOn_ = active;
  emittedClipId_ = clipId_;
  emittedIsRegion_ = clipIsRegion_;
  emittedRegion_ = clipRegion_;
  emittedPath_ = clipPath_;
  if (!active) return;
  if (clipIsRegion_) {
    // The rectangles form one path, and W clips to their union. A W for each would clip to what
    // they have in common, which for separate rectangles is nothing.
    for (const QRect& r : clipRegion_) {
      AppendNumbers(content_, {static_cast<double>(r.x()), static_cast<double>(r.y()), static_cast<double>(r.width()),
                               static_cast<double>(r.height())});
      content_ += " re\n";
    }
    content_ += "W n\n";
  } else {
    // The clip is in device pixels already, so it is written without a transform. W* keeps the
    // odd-even rule of the path, and n ends the path without painting it.
    WritePath(content_, clipPath_, QTransform());
    content_ += clipPath_.fillRule() == Qt::OddEvenFill ? "W* n\n" : "W n\n";
  }
}

// The same question as ClipHolds, but for the clip the stream is under now, which may be older
// than the wanted one.
bool PdfPageEngine::emittedHolds(const QRectF& bounds) const {
  if (emittedIsRegion_) {
    const QRect box = bounds.toAlignedRect();
    if (emittedRegion_.rectCount() == 1) return emittedRegion_.boundingRect().contains(box);
    return QRegion(box).subtracted(emittedRegion_).isEmpty();
  }
  return emittedPath_.contains(bounds);
}

// Makes the fills that follow fully transparent. An operator cannot stand inside an open TJ array,
// so the array is closed first, here and in the setters below. unseenUsed_ stays set for the page,
// so that EndPage lists both states.
void PdfPageEngine::UnseenFill() {
  if (unseenFill_) return;
  CloseTJ();
  unseenFill_ = unseenUsed_ = true;
  content_ += "/U0 gs\n";
}

void PdfPageEngine::SeenFill() {
  if (!unseenFill_) return;
  CloseTJ();
  unseenFill_ = false;
  content_ += "/U1 gs\n";
}

// Setting a colour also ends unseen filling. Alpha is masked off before comparing, so 0xFF102030
// and 0x80102030 are both 0x102030 and the second writes nothing.
void PdfPageEngine::SetFillColor(QRgb color) {
  SeenFill();
  const QRgb c = color & 0x00FFFFFF;
  if (c == fillColor_) return;
  CloseTJ();
  fillColor_ = c;
  AppendColor(c);
  content_ += " rg\n";
}

// There is no call to SeenFill here: U0 and U1 set the alpha of fills, and strokes have their own.
void PdfPageEngine::StrokeColor(QRgb color) {
  const QRgb c = color & 0x00FFFFFF;
  if (c == strokeColor_) return;
  CloseTJ();
  strokeColor_ = c;
  AppendColor(c);
  content_ += " RG\n";
}

void PdfPageEngine::LineWidth(double w) {
  if (w == lineWidth_) return;
  CloseTJ();
  lineWidth_ = w;
  AppendNumber(content_, w);
  content_ += " w\n";
}

// The pen's width in device pixels. Zero means a hairline and becomes 1. A pen that is not
// cosmetic grows with the transform by the square root of its area factor: scaling by 2 across and
// 8 down gives 16, so a width of 0.5 becomes 2.
double PdfPageEngine::PenWidth() const {
  double w = pen_.widthF();
  if (w <= 0) return 1;
  if (!pen_.isCosmetic()) w *= std::sqrt(std::abs(transform_.determinant()));
  return w;
}

// Cap, join and dash are appended without closing a TJ array, so text must be ended before the
// call, as Shape does.
void PdfPageEngine::PenState() {
  const double w = PenWidth();
  LineWidth(w);
  // PDF numbers caps 0 butt, 1 round, 2 square, and joins 0 miter, 1 round, 2 bevel. cap * 3 +
  // join packs the pair into 0 to 8 for one comparison: a round cap with a bevel join is 5.
  const int cap = pen_.capStyle() == Qt::RoundCap ? 1 : pen_.capStyle() == Qt::SquareCap ? 2 : 0;
  const int join = pen_.joinStyle() == Qt::RoundJoin ? 1 : pen_.joinStyle() == Qt::BevelJoin ? 2 : 0;
  if (cap * 3 + join != capJoin_) {
    capJoin_ = cap * 3 + join;
    AppendInt(content_, cap);
    content_ += " J ";
    AppendInt(content_, join);
    content_ += " j\n";
  }
  std::string dash;
  if (pen_.style() != Qt::SolidLine) {
    dash = "[";
    bool first = true;
    // Qt gives dashes in units of the pen's width and PDF wants lengths, so each is multiplied: 4
    // and 2 at width 3 become "[12 6]0 d".
    for (qreal d : pen_.dashPattern()) {
      if (!first) dash.push_back(' ');
      first = false;
      AppendNumber(dash, d * w);
    }
    dash += "]0 d\n";
  } else {
    dash = "[]0 d\n";
  }
  if (!dashSet_ || dash != dash_) {
    dashSet_ = true;
    dash_ = dash;
    content_ += dash;
  }
}

bool PdfPageEngine::Strokes() const {
  return pen_.style() != Qt::NoPen && pen_.brush().style() != Qt::NoBrush && pen_.color().alpha() > 0;
}

// Appends the path's points, mapped by `t`, with their operators and no painting operator; the
// caller adds that. The identity is checked once, so points already in device pixels skip the
// mapping.
void PdfPageEngine::WritePath(std::string& out, const QPainterPath& path, const QTransform& t) {
  const bool plain = t.type() == QTransform::TxNone;
  auto point = [&](qreal x, qreal y) {
    if (plain) {
      AppendNumbers(out, {x, y});
    } else {
      const QPointF p = t.map(QPointF(x, y));
      AppendNumbers(out, {p.x(), p.y()});
    }
  };
  for (int i = 0; i < path.elementCount(); ++i) {
    const QPainterPath::Element& e = path.elementAt(i);
    if (e.type == QPainterPath::MoveToElement) {
      point(e.x, e.y);
      out += " m\n";
    } else if (e.type == QPainterPath::LineToElement) {
      point(e.x, e.y);
      out += " l\n";
    } else if (e.type == QPainterPath::CurveToElement && i + 2 < path.elementCount()) {
      // Qt stores a curve as three elements: the first control point, then the second and the end
      // point. All three are written with one c, and i skips the two that were read ahead.
      const QPainterPath::Element& c2 = path.elementAt(i + 1);
      const QPainterPath::Element& end = path.elementAt(i + 2);
      point(e.x, e.y);
      out += ' ';
      point(c2.x, c2.y);
      out += ' ';
      point(end.x, end.y);
      out += " c\n";
      i += 2;
    }
  }
}

// Takes device pixels: the caller has already applied the translation, so no transform is used
// here.
void PdfPageEngine::FillRect(const QRectF& r) {
  EndText();
  PrepareClip(r);
  FillColor(brush_.color());
  AppendNumbers(content_, {r.x(), r.y(), r.width(), r.height()});
  content_ += " re f\n";
}

// Paints a path given in the painter's coordinates. The order is fixed: text ended, clip prepared,
// then colours and pen, then the path with its painting operator. PrepareClip may forget the
// graphics state, and no state operator may come between a path and its painting.
void PdfPageEngine::Shape(const QPainterPath& path, bool fill, bool stroke) {
  if (path.isEmpty()) return;
  const QRectF deviceBounds = transform_.map(path).boundingRect();
  bool fills = fill && brush_.style() != Qt::NoBrush && brush_.color().alpha() > 0;
  if (fills && brush_.style() != Qt::SolidPattern) {
    // Patterns, hatches, gradients and textures: as a picture.
    Rasterize(deviceBounds, [&](QPainter& p) {
      p.setPen(Qt::NoPen);
      p.drawPath(path);
    });
    // The fill is on the page as a picture now. A stroke, if wanted, still follows as a vector
    // path and so lies on top of it.
    fills = false;
  }
  const bool strokes = stroke && Strokes();
  if (!fills && !strokes) return;
  EndText();
  // The stroke reaches beyond the path's own bounds. Without this margin the clip test could pass
  // while the clip still cuts the line's outer edge.
  const double grow = strokes ? PenWidth() : 0;
  PrepareClip(deviceBounds.adjusted(-grow, -grow, grow, grow));
  if (fills) FillColor(brush_.color());
  if (strokes) {
    StrokeColor(pen_.color());
    PenState();
  }
  WritePath(content_, path, transform_);
  const bool evenOdd = path.fillRule() == Qt::OddEvenFill;
  if (fills && strokes) {
    content_ += evenOdd ? "B*\n" : "B\n";
  } else if (fills) {
    content_ += evenOdd ? "f*\n" : "f\n";
  } else {
    content_ += "S\n";
  }
}

// Draws into an image of one pixel per device pixel and places that on the page. The area is cut
// to the page and the clip to keep the image small; the extra pixel on each side leaves room for
// smoothed edges.
void PdfPageEngine::Rasterize(const QRectF& deviceBounds, const std::function<void(QPainter&)>& draw) {
  QRect area = deviceBounds.toAlignedRect().adjusted(-1, -1, 1, 1).intersected(pageRect_);
  area = area.intersected(ClipBounds().toAlignedRect());
  if (area.isEmpty()) return;
  QImage image;
  try {
    image = QImage(area.size(), QImage::Format_ARGB32_Premultiplied);
  } catch (const std::bad_alloc&) {
    lostPicture_ = true;
    return;
  }
  if (image.isNull()) {
    lostPicture_ = true;
    return;
  }
  // A new image's pixels are not initialised, so they are cleared before painting.
  image.fill(Qt::transparent);
  {
    QPainter p(&image);
    // Device pixels are shifted to the image's own: with the area at (100, 200), pixel (105, 203)
    // becomes (5, 3). The clip is set under this shift alone, because it is in device pixels;
    // transform_ is combined afterwards, for the drawing.
    p.translate(-area.topLeft());
    if (ClipActive()) {
      if (clipIsRegion_) {
        p.setClipRegion(clipRegion_);
      } else {
        p.setClipPath(clipPath_);
      }
    }
    p.setTransform(transform_, true);
    p.setPen(pen_);
    p.setBrush(brush_);
    draw(p);
  }
  const int object = WriteImage(image);
  if (object != 0) {
    // The area is in device pixels, so unlike in drawImage transform_ is not applied again.
    PlaceImage(object, QTransform(area.width(), 0, 0, -area.height(), area.x(), area.y() + area.height()));
  }
}

int PdfPageEngine::WriteImage(const QImage& source) {
  // A picture whose copies for the file cannot be made is lost for lack of
  // memory: the job learns it when the page ends.
  try {
    const int object = WriteImageData(source);
    if (object == 0) lostPicture_ = true;
    return object;
  } catch (const std::bad_alloc&) {
    lostPicture_ = true;
    return 0;
  }
}

// Writes the picture as one object, or two when it needs a transparency mask, and returns its
// number, or 0 when memory for a copy was refused. It may also throw bad_alloc, which WriteImage
// turns into 0.
int PdfPageEngine::WriteImageData(const QImage& source) {
  PdfFile& file = document_.file;
  const int w = source.width();
  const int h = source.height();
  std::string dictionary = "/Type/XObject/Subtype/Image/Width ";
  AppendInt(dictionary, w);
  dictionary += "/Height ";
  AppendInt(dictionary, h);
  std::string data;
  const bool mono = source.format() == QImage::Format_Mono || source.format() == QImage::Format_MonoLSB;
  if (mono && source.colorCount() == 2 && qGray(source.color(0)) != qGray(source.color(1))) {
    // One bit a pixel stays one bit a pixel.
    const QImage bits = source.convertToFormat(QImage::Format_Mono);
    if (bits.isNull()) return 0;
    // PDF rows end on a whole byte, while QImage pads its scan lines to four: 10 pixels take 2
    // bytes here. So the rows are copied one by one at their own length.
    const int row = (w + 7) / 8;
    data.reserve(static_cast<std::size_t>(row) * static_cast<std::size_t>(h));
    for (int y = 0; y < h; ++y)
      data.append(reinterpret_cast<const char*>(bits.constScanLine(y)), static_cast<std::size_t>(row));
    dictionary += "/ColorSpace/DeviceGray/BitsPerComponent 1";
    // In DeviceGray a 1 bit is white. If colour 0 is the lighter of the two, the Decode array
    // swaps the meaning of the bits instead of the data being turned round.
    if (qGray(bits.color(0)) > qGray(bits.color(1))) dictionary += "/Decode[1 0]";
    const int object = file.Reserve();
    file.Stream(object, dictionary, data);
    return object;
  }
  // Copies whose memory is refused come back null: no picture.
  const QImage rgb = source.convertToFormat(QImage::Format_RGB888);
  if (rgb.isNull()) return 0;
  QImage alpha;
  if (source.hasAlphaChannel()) {
    const QImage argb = source.convertToFormat(QImage::Format_ARGB32);
    alpha = QImage(w, h, QImage::Format_Grayscale8);
    if (argb.isNull() || alpha.isNull()) return 0;
    bool opaque = true;
    for (int y = 0; y < h; ++y) {
      const auto* in = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
      uchar* out = alpha.scanLine(y);
      for (int x = 0; x < w; ++x) {
        out[x] = static_cast<uchar>(qAlpha(in[x]));
        opaque = opaque && out[x] == 255;
      }
    }
    // An alpha channel that is 255 throughout would change nothing, so no mask is written for it.
    if (opaque) alpha = QImage();
  }
  data.reserve(static_cast<std::size_t>(w) * 3 * static_cast<std::size_t>(h));
  for (int y = 0; y < h; ++y)
    data.append(reinterpret_cast<const char*>(rgb.constScanLine(y)), static_cast<std::size_t>(w) * 3);
  dictionary += "/ColorSpace/DeviceRGB/BitsPerComponent 8";
  if (!alpha.isNull()) {
    std::string mask;
    for (int y = 0; y < h; ++y)
      mask.append(reinterpret_cast<const char*>(alpha.constScanLine(y)), static_cast<std::size_t>(w));
    // The mask is an object of its own, a gray picture of the same size in which 255 is opaque and
    // 0 clear. The main dictionary refers to it by number.
    const int maskObject = file.Reserve();
    std::string maskDictionary = "/Type/XObject/Subtype/Image/Width ";
    AppendInt(maskDictionary, w);
    maskDictionary += "/Height ";
    AppendInt(maskDictionary, h);
    maskDictionary += "/ColorSpace/DeviceGray/BitsPerComponent 8";
    file.Stream(maskObject, maskDictionary, mask);
    dictionary += "/SMask ";
    AppendInt(dictionary, maskObject);
    dictionary += " 0 R";
  }
  const int object = file.Reserve();
  file.Stream(object, dictionary, data);
  return object;
}

// `m` takes the unit square to device pixels, so mapping that square gives the bounds for the clip
// test. The picture is noted once for the page's resources, however often it is placed.
void PdfPageEngine::PlaceImage(int object, const QTransform& m) {
  EndText();
  PrepareClip(m.mapRect(QRectF(0, 0, 1, 1)));
  if (std::find(imagesUsed_.begin(), imagesUsed_.end(), object) == imagesUsed_.end()) imagesUsed_.push_back(object);
  // The transparent fill state would hide pictures too. It is ended before the q, since a change
  // made inside would be undone by the Q while unseenFill_ said otherwise.
  SeenFill();
  content_ += "q ";
  AppendNumbers(content_, {m.m11(), m.m12(), m.m21(), m.m22(), m.dx(), m.dy()});
  content_ += " cm/I";
  AppendInt(content_, object);
  content_ += " Do Q\n";
}

// The dpi must not be zero, because metric divides by it.
void PdfPageDevice::SetPage(QSize size, int dpi) {
  size_ = size;
  dpi_ = dpi;
}

int PdfPageDevice::metric(PaintDeviceMetric metric) const {
  switch (metric) {
    case PdmWidth: return size_.width();
    case PdmHeight: return size_.height();
    // The fraction is dropped: 4960 dots at 600 dpi are 209.97 mm and are reported as 209.
    case PdmWidthMM: return static_cast<int>(size_.width() * 25.4 / dpi_);
    case PdmHeightMM: return static_cast<int>(size_.height() * 25.4 / dpi_);
    // A depth of 32 bits has more colours than an int can count.
    case PdmNumColors: return INT_MAX;
    case PdmDepth: return 32;
    case PdmDpiX:
    case PdmDpiY:
    case PdmPhysicalDpiX:
    case PdmPhysicalDpiY: return dpi_;
    case PdmDevicePixelRatio: return 1;
    case PdmDevicePixelRatioScaled: return static_cast<int>(QPaintDevice::devicePixelRatioFScale());
    default: return 0;
  }
}

// Draws one character without laying out text: its glyph is looked up and placed directly. Longer
// text, turned text, spaces, an invalid font and characters the font lacks go through FontTextOut.
void PdfDeviceContext::TextOut(int x, int y, std::string_view gbk) {
  if (gbk.empty() || gbk.size() > 2 || GetFont().escapement != 0) {
    FontTextOut(x, y, gbk);
    return;
  }
  // The character of the bytes, as the text's decoding gives it (a byte
  // alone, a pair of the code page); two bytes that are no one character go
  // the painter's way.
  const auto* bytes = reinterpret_cast<const unsigned char*>(gbk.data());
  char16_t unit = kNoChar;
  bool one = true;
  if (gbk.size() == 2) {
    unit = Cp936PairToUnicode(bytes[0], bytes[1]);
    one = unit != kNoChar;
  } else {
    unit = Cp936SingleToUnicode(bytes[0]);
    if (unit == kNoChar) unit = 0xFFFD;
  }
  const QChar character(unit);
  const QRawFont& raw = CurrentRawFont();
  if (!one || character.isSpace() || !raw.isValid()) {
    FontTextOut(x, y, gbk);
    return;
  }
  PdfPageEngine::FaceGlyphs& face = engine_.GlyphsOf(raw);
  const quint32 glyph = face.Glyph(unit);
  // Glyph 0 means that the font has no such character. The other way can take it from a fallback
  // font.
  if (glyph == 0) {
    FontTextOut(x, y, gbk);
    return;
  }
  const Point origin = LPtoDP(Point{x, y});
  const unsigned align = GetTextAlign();
  // The advance is needed just to shift centred or right-aligned text and to size an opaque
  // background. For the rest it stays 0 and no font metrics are made.
  const bool wide = (align & (TA_CENTER | TA_RIGHT)) != 0 || GetBkMode() == OPAQUE;
  // A layout of its own: only when needed.
  const int advance = wide ? QFontMetrics(CurrentFont()).horizontalAdvance(QString(character)) : 0;
  const QPoint start = AlignedTextOrigin(align, advance);
  const int dx = start.x();
  const int baseline = start.y();
  const auto color = [](ColorRef c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); };
  if (GetBkMode() == OPAQUE) {
    painter().fillRect(
        QRect(origin.x + dx, origin.y + baseline - CurrentAscent(), advance, CurrentAscent() + CurrentDescent()),
        color(GetBkColor()));
  }
  // The direct way, past the painter. The buffers must have room before they are written by index.
  // With one glyph its place is both the least and the greatest, and its number stands for the
  // or'ed bits.
  if (scaling_ == 0 && PlacesGlyphsItself()) {
    ReserveGathered(1);
    const double at = origin.x + dx;
    glyphs_[0] = glyph;
    positions_[0] = QPointF(at, origin.y + baseline);
    characters_[0] = character;
    ShowGathered(face, 1, at, at, glyph, positions_[0].y() - CurrentAscent());
    return;
  }
  const QFont& font = CurrentFont();
  QGlyphRun run;
  run.setRawFont(raw);
  run.setGlyphIndexes({glyph});
  run.setPositions({QPointF(origin.x + dx, origin.y + baseline)});
  run.setUnderline(font.underline());
  run.setStrikeOut(font.strikeOut());
  // Saved and restored, so that the text colour does not stay in the painter's pen for later
  // drawing.
  painter().save();
  painter().setPen(color(GetTextColor()));
  DrawGlyphRun(QPointF(0, 0), run, QString(character));
  painter().restore();
}

void PdfDeviceContext::TextOutScaled(int x, int y, std::string_view gbk, double scaleX) {
  // The painter draws narrower meanwhile.
  ++scaling_;
  QtDeviceContext::TextOutScaled(x, y, gbk, scaleX);
  --scaling_;
}

// Asks the font itself for a character's glyph. 0 stands for none; a glyph number from kNotLooked
// up is treated as none too, so that a returned glyph cannot be mistaken for that mark.
std::uint16_t PdfPageEngine::FaceGlyphs::LookUp(char16_t character) const {
  const QChar c(character);
  quint32 glyph = 0;
  int glyphs = 1;
  if (!raw.glyphIndexesForChars(&c, 1, &glyph, &glyphs) || glyphs != 1 || glyph >= kNotLooked) glyph = 0;
  return static_cast<std::uint16_t>(glyph);
}

// Finds the face's glyph table, or makes one, in a list ordered by last use. The tables are held
// by pointer, so a returned reference survives reordering and ends when its face is dropped from
// the back.
PdfPageEngine::FaceGlyphs& PdfPageEngine::FindGlyphsOf(const QRawFont& raw) {
  if (!faces_.empty() && faces_.front()->raw == raw) return *faces_.front();
  // Lines switch between two faces run after run: the one before the last.
  if (faces_.size() >= 2 && faces_[1]->raw == raw) {
    std::swap(faces_[0], faces_[1]);
    return *faces_.front();
  }
  auto it = std::find_if(faces_.begin(), faces_.end(), [&](const auto& f) { return f->raw == raw; });
  if (it == faces_.end()) {
    // A few faces at a few sizes serve a document; the least recent goes.
    constexpr std::size_t kFaces = 32;
    if (faces_.size() >= kFaces) faces_.pop_back();
    faces_.push_back(std::make_unique<FaceGlyphs>(raw));
    it = faces_.end() - 1;
  }
  // Brings the face to the front and keeps the order of the others: with A B C D, asking for D
  // gives D A B C. The last one is therefore the least recent.
  std::rotate(faces_.begin(), it, it + 1);
  return *faces_.front();
}

// The three arrays are parallel, index for index, so they change size together. Resizing may move
// them: pointers into them must be taken afterwards.
void PdfDeviceContext::GrowGathered(std::size_t count) {
  glyphs_.resize(count);
  positions_.resize(count);
  characters_.resize(count);
}

// Its one caller is ShowGathered, just below: inlined there, a run pays
// for one call less.
[[gnu::always_inline]] inline void PdfPageEngine::ShowRun(FaceGlyphs& face, const quint32* glyphs,
                                                          const QPointF* positions, const QChar* characters, int count,
                                                          double left, double right, quint32 glyphBits,
                                                          const QFont& asked, QRgb ink,
                                                          const std::optional<QRegion>& clip, TextCell cell) {
  if (count <= 0) return;
  // The page's state as the painter would have set it for the run; the
  // painter's own pen goes back after it, and a later change of the
  // painter's clip or transform reaches the page as ever.
  if (transformType_ != QTransform::TxNone) {
    transform_ = QTransform();
    transformType_ = QTransform::TxNone;
  }
  ClipAsContext(clip);
  const TextCell before = std::exchange(cell_, cell);
  if (shapesOnly_) {
    const QPen painterPen = std::exchange(pen_, QPen(QColor::fromRgba(ink)));
    Outlines(face.raw, glyphs, positions, count);
    pen_ = painterPen;
  } else {
    // These describe the current run for the calls below. They are cleared afterwards because the
    // face is borrowed and the ink must not colour later text.
    runFace_ = &face;
    runInk_ = ink;
    runInkSet_ = true;
    // The glyphs of a face numbered by its glyphs are its codes (the run's
    // glyphs are no glyph 0).
    PdfFont& font = FontOf(face);
    if (font.outlines) {
      ShowFaceGlyphs(font, face.raw, glyphs, positions, characters, count, asked);
    } else {
      // The extent is valid for this run alone, so it is flagged just around this call.
      runExtentSet_ = true;
      runLeft_ = left;
      runRight_ = right;
      runGlyphBits_ = glyphBits;
      ShowCodes(font, face.raw, glyphs, glyphs, positions, characters, count, asked);
      runExtentSet_ = false;
    }
    runFace_ = nullptr;
    runInkSet_ = false;
  }
  cell_ = before;
}

void PdfDeviceContext::ShowGathered(PdfPageEngine::FaceGlyphs& face, std::size_t count, double left, double right,
                                    quint32 glyphBits, double top) {
  // An empty run still has infinite left and right ends; returning here keeps them from the
  // engine.
  if (count == 0) return;
  ClipHandedPastPainter();
  engine_.ShowRun(face, glyphs_.data(), positions_.data(), characters_.data(), static_cast<int>(count), left, right,
                  glyphBits, CurrentFont(), TextInk(), CurrentClip(), CellOf(top));
}

// Draws a run with an advance given for each character. With the default alignment, no opaque
// background and a valid font, it maps the bytes to glyphs itself and shows them together;
// otherwise the base class draws the run. Characters beyond the end of `advances` advance by 0.
void PdfDeviceContext::TextOutWithAdvances(int x, int y, std::string_view gbk, std::span<const int> advances) {
  if (gbk.empty()) return;
  if (GetTextAlign() != (TA_TOP | TA_LEFT) || GetBkMode() == OPAQUE || !PlacesGlyphsItself()) {
    QtDeviceContext::TextOutWithAdvances(x, y, gbk, advances);
    return;
  }
  const QRawFont& raw = CurrentRawFont();
  if (!raw.isValid()) {
    QtDeviceContext::TextOutWithAdvances(x, y, gbk, advances);
    return;
  }
  // Each character (one or two bytes) is one UTF-16 unit; a pair that is
  // no character leaves the run to the painter's way. The buffers take at
  // most one entry a byte and are written in place; they only grow.
  if (units_.size() < gbk.size()) units_.resize(gbk.size());
  ReserveGathered(gbk.size());
  PdfPageEngine::FaceGlyphs& face = engine_.GlyphsOf(raw);
  const Point origin = LPtoDP(Point{x, y});
  // The alignment is top here, so y is the top of the text and the baseline lies one ascent below
  // it.
  const qreal baseline = origin.y + CurrentAscent();
  std::size_t held = 0;  // glyphs gathered for the page
  // The least and the greatest of their places (none yet: the first one
  // is both).
  double left = std::numeric_limits<double>::infinity();
  double right = -std::numeric_limits<double>::infinity();
  quint32 glyphBits = 0;  // the glyphs gathered or'ed together
  int logical = x;
  // Gathers character `k`'s glyph at its place.
  const auto gather = [&](std::size_t k, quint32 glyph, char16_t unit) {
    // Each place is mapped from the logical sum, not added up in device pixels, so rounding cannot
    // build up along the line. The first one uses the origin already mapped.
    const double at = k == 0 ? origin.x : LPtoDPX(logical);
    glyphs_[held] = glyph;
    glyphBits |= glyph;
    positions_[held] = QPointF(at, baseline);
    characters_[held] = QChar(unit);
    left = std::min(left, at);
    right = std::max(right, at);
    ++held;
  };
  // The characters are gathered as they are mapped, up to the first one
  // from a fallback font: that one is shown, and with it the glyphs
  // before it, only once the rest of the run is known to map.
  std::size_t count = 0;
  std::size_t fallback = SIZE_MAX;  // the first character from a fallback font
  const auto* bytes = reinterpret_cast<const unsigned char*>(gbk.data());
  for (std::size_t i = 0; i < gbk.size(); ++i) {
    const unsigned char b = bytes[i];
    char16_t u = b;
    if (b >= 0x80) {
      if (i + 1 < gbk.size()) {
        u = Cp936PairToUnicode(b, bytes[i + 1]);
        if (u == kNoChar) {
          // The whole run can still be handed over, because nothing has been shown in this first
          // pass; characters drawn earlier would appear twice.
          QtDeviceContext::TextOutWithAdvances(x, y, gbk, advances);
          return;
        }
        ++i;
      } else {
        u = Cp936SingleToUnicode(b);
        if (u == kNoChar) u = char16_t{0xFFFD};
      }
    }
    // Characters are kept in units_ from the first one from a fallback
    // font on: only the walk after it reads them.
    const std::size_t k = count++;
    if (fallback != SIZE_MAX) {
      units_[k] = u;
      continue;
    }
    const quint32 glyph = face.Glyph(u);
    if (glyph != 0) {
      gather(k, glyph, u);
    } else if (!QChar(u).isSpace()) {
      fallback = k;
      units_[k] = u;
      // The advance is not added yet: the second pass starts again at this very character and adds
      // it there.
      continue;
    }
    // A space has no glyph to show here but still moves the next character on.
    logical += k < advances.size() ? advances[k] : 0;
  }
  // Where a character's bytes are is asked only of a character from a
  // fallback font: the bytes are walked to it then, from the last one.
  std::size_t walkedUnits = 0;
  std::size_t walkedBytes = 0;
  const auto lengthAt = [&](std::size_t byte) {
    return bytes[byte] >= 0x80 && byte + 1 < gbk.size() ? std::size_t{2} : std::size_t{1};
  };
  // Without a fallback character k starts at SIZE_MAX and the loop does not run. Take three
  // characters at x = 100 with advances 10, 12 and 10, the second missing from the font: the first
  // is gathered at 100, then shown here before the second is drawn at 110, and the third is
  // gathered at 122 and shown after the loop.
  for (std::size_t k = fallback; k < count; ++k) {
    const QChar character(units_[k]);
    const quint32 glyph = face.Glyph(units_[k]);
    if (glyph != 0) {
      gather(k, glyph, units_[k]);
    } else if (!character.isSpace()) {
      // From a fallback font, after the glyphs before it.
      ShowGathered(face, held, left, right, glyphBits, origin.y);
      held = 0;
      glyphBits = 0;
      left = std::numeric_limits<double>::infinity();
      right = -std::numeric_limits<double>::infinity();
      // The walk goes on from where the last fallback character left it, so the bytes are passed
      // once. After a single byte and a pair, unit 2 starts at byte 3. The lengths agree with the
      // first pass, since a pair that is no character has already left this method.
      for (; walkedUnits < k; ++walkedUnits) walkedBytes += lengthAt(walkedBytes);
      const std::string_view bytesOf = gbk.substr(walkedBytes, lengthAt(walkedBytes));
      // TextOut gathers at most its character's glyph, in the buffers'
      // first place: the run gathers again from there.
      if (Unseen()) {
        TextOutUnseen(logical, y, bytesOf);
      } else {
        TextOut(logical, y, bytesOf);
      }
    }
    logical += k < advances.size() ? advances[k] : 0;
  }
  ShowGathered(face, held, left, right, glyphBits, origin.y);
}

// A bold offset by itself is given to the engine as a stroke and taken out of the effects, so it
// is not applied twice. With an outline or a shadow the base class gets the effects unchanged; a
// shadow counts when it has both a colour and an offset.
bool PdfDeviceContext::TextRunWithEffects(int x, int y, std::string_view gbk, std::span<const int> advances,
                                          const TextRunEffects& effects) {
  const bool shadow = effects.shadowColor != kAutoColor && (effects.shadowDx != 0 || effects.shadowDy != 0);
  if (effects.boldOffset <= 0 || effects.outlineWidth > 0 || shadow)
    return QtDeviceContext::TextRunWithEffects(x, y, gbk, advances, effects);
  TextRunEffects thinner = effects;
  thinner.boldOffset = 0;
  engine_.SetBoldStroke(effects.boldOffset);
  const bool drawn = QtDeviceContext::TextRunWithEffects(x, y, gbk, advances, thinner);
  // Put back to 0, or the runs that follow would be bold too.
  engine_.SetBoldStroke(0);
  return drawn;
}

// Goes through the painter, but first leaves the run, its characters and its font with the engine
// as the pending run, for the time of the painter's call. The pointers include one to the local
// font, so they are cleared before returning.
void PdfDeviceContext::DrawGlyphRun(QPointF offset, const QGlyphRun& run, const QString& characters) {
  const QFont font = CurrentQFont();
  // Glyphs drawn from a cell's top stand on the font's ascent below it.
  const TextCell before = engine_.CurrentTextCell();
  const QList<QPointF> positions = run.positions();
  // The cell's top is worked out from the first glyph: a baseline at 150 with an ascent of 40
  // gives 110. A run without positions leaves the cell as it was.
  if (!positions.isEmpty()) engine_.SetTextCell(CellOf(positions[0].y() + offset.y() - CurrentAscent()));
  engine_.SetPendingRun(&run, offset, &characters, &font);
  painter().drawGlyphRun(offset, run);
  engine_.SetPendingRun(nullptr, QPointF(), nullptr, nullptr);
  engine_.SetTextCell(before);
}

void PdfDeviceContext::FontTextOut(int x, int y, std::string_view gbk) {
  const TextCell before = engine_.CurrentTextCell();
  engine_.SetTextCell(CellOf(LPtoDP(Point{x, y}).y));
  // The base class is named outright: a plain TextOut would come back to this class's own, which
  // calls FontTextOut again.
  QtDeviceContext::TextOut(x, y, gbk);
  engine_.SetTextCell(before);
}

}  // namespace platform::pdf
