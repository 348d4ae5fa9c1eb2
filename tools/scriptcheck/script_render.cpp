// Draws a checked drawing into a PNG so a person can look at it.
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QString>
#include <algorithm>
#include <cmath>

#include "platform/qt/qt_text.h"
#include "tools/scriptcheck/script_check.h"

namespace scriptcheck {
namespace {

// Corners in drawing units with y growing upwards: x0, y0 is the lower left corner and x1, y1 the
// upper right.
struct Box {
  double x0, y0, x1, y1;
};

// Sizes of the blocks the scripts insert, relative to their insertion point.
// The blocks are outside drawing assets; these boxes only show where they go.
Box BlockBox(const InsertItem& ins) {
  const std::string& b = ins.block;
  double x = ins.at.x, y = ins.at.y;
  // The prefix is tested before the suffix, so a name that begins with TK and also ends in _TK
  // gets this box. The insertion point lies 40 units below the top edge.
  if (b.rfind("TK", 0) == 0) return {x, y - 230, x + 440, y + 40};  // quantity table frame
  if (b.size() > 3 && b.compare(b.size() - 3, 3, "_TK") == 0) return {x, y - 322, x + 490, y + 40};  // sheet frame
  return {x - 1.5, y - 1.5, x + 1.5, y + 1.5};                                                       // arrow blocks
}

// The bright colours are darkened to stay readable on white paper. Colour 7 has no case of its own
// and falls to the default, black.
QColor AciColor(int c) {
  switch (c) {
    case 1: return QColor(220, 0, 0);
    case 2: return QColor(180, 150, 0);
    case 3: return QColor(0, 150, 0);
    case 4: return QColor(0, 150, 170);
    case 5: return QColor(0, 0, 220);
    case 6: return QColor(200, 0, 200);
    default: return QColor(0, 0, 0);
  }
}

QString Q(const std::string& gbk) { return platform::FromGbk(gbk); }

}  // namespace

bool RenderDrawingPng(const Drawing& d, const std::filesystem::path& png, int maxSide) {
  // Starts inside out, so the first point given to grow sets all four sides.
  Box ext{1e300, 1e300, -1e300, -1e300};
  auto grow = [&](double x, double y) {
    ext.x0 = std::min(ext.x0, x);
    ext.y0 = std::min(ext.y0, y);
    ext.x1 = std::max(ext.x1, x);
    ext.y1 = std::max(ext.y1, y);
  };
  for (const auto& l : d.lines) grow(l.a.x, l.a.y), grow(l.b.x, l.b.y);
  // Only a square of one text height at the insertion point is counted; the width of the text is
  // not measured.
  for (const auto& t : d.texts) grow(t.at.x, t.at.y), grow(t.at.x + t.height, t.at.y + t.height);
  for (const auto& m : d.mtexts) grow(m.corner1.x, m.corner1.y), grow(m.corner2.x, m.corner2.y);
  for (const auto& i : d.inserts) {
    Box b = BlockBox(i);
    grow(b.x0, b.y0), grow(b.x1, b.y1);
  }
  // Nothing grew the box, so an empty drawing becomes a blank sheet of 100 by 100 units.
  if (ext.x0 > ext.x1) ext = {0, 0, 100, 100};
  const double margin = 10;
  // The margin also keeps width and height above zero, which the division below needs: a single
  // point gives 20 by 20.
  ext.x0 -= margin, ext.y0 -= margin, ext.x1 += margin, ext.y1 += margin;
  double w = ext.x1 - ext.x0, h = ext.y1 - ext.y0;
  // At most 4 pixels a unit, less when the longer side would pass maxSide. With 4000, a side of
  // 500 units keeps 4 and gives 2000 pixels, while 2000 units get 2.
  double scale = std::min(4.0, maxSide / std::max(w, h));
  QImage img(static_cast<int>(std::ceil(w * scale)), static_cast<int>(std::ceil(h * scale)), QImage::Format_RGB32);
  img.fill(Qt::white);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  auto X = [&](double x) { return (x - ext.x0) * scale; };
  // Image rows count downwards, so y is measured from the top edge of the extents.
  auto Y = [&](double y) { return (ext.y1 - y) * scale; };

  QFont font("WenQuanYi Micro Hei");
  for (const auto& i : d.inserts) {
    Box b = BlockBox(i);
    QRectF r(QPointF(X(b.x0), Y(b.y1)), QPointF(X(b.x1), Y(b.y0)));
    p.setPen(QPen(QColor(120, 120, 255), 1, Qt::DashLine));
    p.drawRect(r);
    font.setPixelSize(std::max(6, static_cast<int>(3 * scale)));
    p.setFont(font);
    p.setPen(QColor(90, 90, 220));
    p.drawText(r.adjusted(2, 2, -2, -2), Qt::AlignLeft | Qt::AlignTop, Q(i.block));
  }
  for (const auto& l : d.lines) {
    p.setPen(QPen(AciColor(l.color), std::max(1.0, 0.25 * scale)));
    p.drawLine(QPointF(X(l.a.x), Y(l.a.y)), QPointF(X(l.b.x), Y(l.b.y)));
  }
  for (const auto& t : d.texts) {
    font.setPixelSize(std::max(4, static_cast<int>(t.height * scale)));
    p.setFont(font);
    p.setPen(AciColor(t.color));
    p.save();
    p.translate(X(t.at.x), Y(t.at.y));
    // Qt turns clockwise for positive angles because its y axis points down; the sign makes the
    // script's angles run counterclockwise.
    p.rotate(-t.rotation);
    p.drawText(QPointF(0, 0), Q(t.text));
    p.restore();
  }
  for (const auto& m : d.mtexts) {
    QRectF r(QPointF(X(std::min(m.corner1.x, m.corner2.x)), Y(std::max(m.corner1.y, m.corner2.y))),
             QPointF(X(std::max(m.corner1.x, m.corner2.x)), Y(std::min(m.corner1.y, m.corner2.y))));
    Qt::Alignment a;
    // The first letter places the text vertically, the second horizontally: "MC" centres both
    // ways, and an empty string acts as "TL".
    char v = m.justify.size() > 0 ? m.justify[0] : 'T';
    char hz = m.justify.size() > 1 ? m.justify[1] : 'L';
    a |= v == 'T' ? Qt::AlignTop : v == 'M' ? Qt::AlignVCenter : Qt::AlignBottom;
    a |= hz == 'L' ? Qt::AlignLeft : hz == 'C' ? Qt::AlignHCenter : Qt::AlignRight;
    font.setPixelSize(std::max(4, static_cast<int>((m.height > 0 ? m.height : 2.5) * scale)));
    p.setFont(font);
    p.setPen(AciColor(m.color));
    // Cells of zero height (both corners on one line) centre on that line.
    if (r.height() < 1) r.adjust(0, -m.height * scale, 0, m.height * scale);
    p.drawText(r, a | Qt::TextDontClip, Q(m.text));
  }
  p.end();
  return img.save(QString::fromStdString(png.string()), "PNG");
}

}  // namespace scriptcheck
