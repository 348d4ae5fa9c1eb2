// The character-cell screen's font and painting: the cell font with its
// acceptance rules, and the painting of changed rows by runs into the backing
// image, with double-byte spacing, the hollow soft-space box, table lines
// drawn as bars, the grid and the status column.
#include <QFontDatabase>
#include <QFontMetrics>
#include <QPainter>
#include <QRawFont>
#include <QScreen>
#include <QTextLayout>
#include <QWidget>
#include <algorithm>
#include <cstring>

#include "app/textview/cell_screen.h"
#include "platform/cp936.h"
#include "platform/qt/qt_font_faces.h"
#include "textcore/table_lines.h"

namespace app {

namespace {

const char* FaceOfKind(int kind) {
  switch (kind) {
    case 2: return "Courier";
    case 4: return "黑体";
    default: return "宋体";
  }
}

// The least gap between rows for the display's height.
int MinimumRowGap(int displayHeight) {
  if (displayHeight > 600) return 4;
  if (displayHeight > 480) return 3;
  return 2;
}

struct FontChoice {
  QFont font;
  platform::FontFacts::Measures measures;
  int lineHeight = 0;
  int cellWidth = 0;
  int rowGap = 0;
};

}  // namespace

void CellScreen::CreateCellFont(int code) {
  if (displaySize_.isEmpty()) SetWindow(window_);
  const int displayW = displaySize_.width();
  const int displayH = displaySize_.height();
  const int minGap = MinimumRowGap(displayH);
  int dpi = 96;
  if (QScreen* s = window_ ? window_->screen() : nullptr) dpi = static_cast<int>(s->logicalDotsPerInchX());

  // The measures come from the facts kept for the font: a start whose
  // window shows no text yet loads none of its faces.
  auto measure = [&](const QFont& f) {
    FontChoice c;
    c.font = f;
    c.measures = platform::ProgramFontFacts().MeasuresOf(f);
    const platform::FontFacts::Measures& m = c.measures;
    c.cellWidth = std::max(1, m.zeroAdvance);
    c.lineHeight = 2 * c.cellWidth;
    c.rowGap = c.lineHeight - m.height;
    if (c.rowGap < minGap) {
      c.rowGap = minGap;
      c.lineHeight = m.height + minGap;
    }
    return c;
  };
  auto accepted = [&](const FontChoice& c) { return displayH / c.lineHeight < 45 && displayW / c.cellWidth <= 128; };
  // How far a font misses the limits, for the case that none meets them.
  auto excess = [&](const FontChoice& c) {
    return std::max(0, displayH / c.lineHeight - 44) + std::max(0, displayW / c.cellWidth - 128);
  };

  int kind = code / 256;
  int size = code & 0xFF;
  FontChoice chosen;
  bool haveBest = false;
  FontChoice best;
  int retries = 0;
  // The retries walk the sizes 16..48 of the fallback face once; when none is
  // accepted the font that comes closest to the limits is kept.
  for (;;) {
    QFont f;
    if (kind == 1) {
      switch (size) {
        case 1: f = QFontDatabase::systemFont(QFontDatabase::GeneralFont); break;
        case 2:
        case 3:
        case 4: f = QFontDatabase::systemFont(QFontDatabase::FixedFont); break;
        default: f = font_; break;
      }
    } else {
      int height = kind == 2 ? dpi * size / 72 : size;
      height = std::clamp(height, 12, 48);
      f.setFamilies(platform::FontFamiliesForFace(QString::fromUtf8(FaceOfKind(kind))));
      f.setPixelSize(height);
      f.setFixedPitch(true);
      f.setStyleHint(QFont::TypeWriter, QFont::PreferQuality);
      f.setKerning(false);
    }
    const FontChoice c = measure(f);
    if (accepted(c)) {
      chosen = c;
      break;
    }
    if (!haveBest || excess(c) < excess(best)) {
      best = c;
      haveBest = true;
    }
    if (retries == 0) {
      kind = 5;
      size = 16;
    } else {
      size += 2;
      if (size > 48) size = 16;
    }
    // Sizes 16, 18, ..., 48 of the fallback face have all been tried.
    if (++retries > 17) {
      chosen = best;
      break;
    }
  }

  font_ = chosen.font;
  fontCode = code;
  cellWidth = chosen.cellWidth;
  lineHeight = chosen.lineHeight;
  rowGap = chosen.rowGap;
  fontAscent_ = chosen.measures.ascent;
  doubleWidth = chosen.measures.chineseAdvance;
  // Every single byte advances one cell and every pair two, whatever the
  // face's own advances.
  singleFont_ = font_;
  singleFont_.setLetterSpacing(QFont::AbsoluteSpacing, cellWidth - chosen.measures.zeroAdvance);
  doubleFont_ = font_;
  doubleFont_.setLetterSpacing(QFont::AbsoluteSpacing, 2 * cellWidth - doubleWidth);
  textFontsDpi_ = -1;  // the layouts take the new fonts, and forget their runs
  ClearShown();
}

// --- text runs -------------------------------------------------------------------

CellScreen::TextLayouts::TextLayouts() {
  QTextOption option;
  option.setWrapMode(QTextOption::NoWrap);
  single.setTextOption(option);
  pair.setTextOption(option);
  singleAlone.setTextOption(option);
  pairAlone.setTextOption(option);
}

CellScreen::TextLayouts& CellScreen::LayoutsFor(const QPaintDevice* device) {
  if (!textLayouts_) textLayouts_ = std::make_unique<TextLayouts>();
  TextLayouts& t = *textLayouts_;
  // The fonts as a painter on this device would take them.
  const int dpi = device ? device->logicalDpiY() : 0;
  if (textFontsDpi_ != dpi) {
    const QFont single = device ? QFont(singleFont_, device) : singleFont_;
    const QFont pair = device ? QFont(doubleFont_, device) : doubleFont_;
    t.single.setFont(single);
    t.pair.setFont(pair);
    t.alone = single.families().size() > 1;
    if (t.alone) {
      const QStringList first{platform::FirstInstalledFamily(single.families())};
      QFont singleAlone = single;
      singleAlone.setFamilies(first);
      QFont pairAlone = pair;
      pairAlone.setFamilies(first);
      t.singleAlone.setFont(singleAlone);
      t.pairAlone.setFont(pairAlone);
    }
    t.firstFace = {};
    t.firstFaceLoaded = {};
    for (auto& shaped : t.shaped) shaped.clear();
    textFontsDpi_ = dpi;
  }
  return t;
}

QTextLayout& CellScreen::ShapingLayout(TextLayouts& t, bool pairs, const QString& text) {
  QTextLayout& all = pairs ? t.pair : t.single;
  if (!t.alone) return all;
  QTextLayout& alone = pairs ? t.pairAlone : t.singleAlone;
  const std::size_t k = pairs ? 1 : 0;
  if (!t.firstFaceLoaded[k]) {
    // The face the font of the family alone draws in; loading it looks for
    // no other family.
    t.firstFace[k] = QRawFont::fromFont(alone.font());
    t.firstFaceLoaded[k] = true;
  }
  const QRawFont& face = t.firstFace[k];
  if (!face.isValid()) return all;
  for (const char32_t c : QStringView(text).toUcs4())
    if (!face.supportsCharacter(c)) return all;
  return alone;
}

QFont CellScreen::ShapingFont(bool pairs, const QString& text) {
  TextLayouts& t = LayoutsFor(nullptr);
  return ShapingLayout(t, pairs, text).font();
}

void CellScreen::DrawText(QPainter& painter, bool pairs, QPoint baseline, const QString& text) {
  TextLayouts& t = LayoutsFor(painter.device());
  auto& shaped = t.shaped[pairs ? 1 : 0];
  auto at = shaped.constFind(text);
  if (at == shaped.constEnd()) {
    QTextLayout& layout = ShapingLayout(t, pairs, text);
    layout.setText(text);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(1e6);
    layout.endLayout();
    // A screen shows a few hundred different runs; when far more have come
    // by (a long scroll), the oldest are no likelier to come again than any.
    if (shaped.size() >= TextLayouts::kShapedRuns) shaped.clear();
    at = shaped.insert(text, TextLayouts::ShapedRun{line.glyphRuns(), line.ascent()});
    layout.clearLayout();
  }
  // The glyph runs are placed from the line's top; its baseline lies its
  // ascent below.
  const QPointF top(baseline.x(), baseline.y() - at->ascent);
  for (const QGlyphRun& run : at->runs) painter.drawGlyphRun(top, run);
}

// --- painting --------------------------------------------------------------------

void CellScreen::PrepareImage() {
  const QSize client = ClientSize();
  if (image_.size() == client) return;
  image_ = QImage(client.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
  image_.fill(ToColor(backgroundPalette[backgroundIndex & 15]));
  ClearShown();
}

void CellScreen::ScrollPixels(const QRect& rect, int dy) {
  if (image_.isNull()) return;
  const QRect r = rect.intersected(image_.rect());
  const QRect target = r.translated(0, dy).intersected(image_.rect());
  if (r.isEmpty() || target.isEmpty()) return;
  const int bpl = static_cast<int>(image_.bytesPerLine());
  const int x0 = r.left() * 4;
  const auto w = static_cast<std::size_t>(r.width() * 4);
  uchar* bits = image_.bits();
  if (dy < 0) {
    for (int y = target.top(); y <= target.bottom(); ++y)
      std::memmove(bits + y * bpl + x0, bits + (y - dy) * bpl + x0, w);
  } else {
    for (int y = target.bottom(); y >= target.top(); --y)
      std::memmove(bits + y * bpl + x0, bits + (y - dy) * bpl + x0, w);
  }
  if (window_) window_->update(r.united(target));
}

void CellScreen::MoveShownRows(int rowsToPaint) {
  // Moves farther than this leave too few rows in common to be worth a look.
  constexpr int kFarthest = 8;
  constexpr int kWorthMoving = 3;
  const QSize client = ClientSize();
  const int lh = std::max(1, lineHeight);
  // Only rows wholly inside the client area have all their pixels to move.
  const int whole = std::min(rowsToPaint, (client.height() - topOffset) / lh);
  if (whole <= kWorthMoving) return;
  const auto stride = static_cast<std::size_t>(2 * bufferColumns_);
  auto same = [&](int composedRow, int shownRow) {
    return std::memcmp(RowChars(Buffer::kComposed, composedRow), RowChars(Buffer::kShown, shownRow), stride) == 0;
  };
  int kept = 0;
  for (int r = 0; r < whole; ++r) kept += same(r, r) ? 1 : 0;
  if (whole - kept < kWorthMoving) return;
  // The shift k that leaves most rows showing what they should: row r
  // shows what the shown row r + k holds.
  int best = 0;
  int bestCount = kept;
  for (int k = -std::min(kFarthest, whole - 1); k <= std::min(kFarthest, whole - 1); ++k) {
    if (k == 0) continue;
    int count = 0;
    for (int r = std::max(0, -k); r < std::min(whole, whole - k); ++r) count += same(r, r + k) ? 1 : 0;
    if (count > bestCount) {
      best = k;
      bestCount = count;
    }
  }
  if (best == 0 || bestCount < kept + kWorthMoving) return;

  // The rows' own band: from the margin before the first cell to the right
  // edge (the status cells move with their rows; the rulers stay).
  const int moved = whole - std::abs(best);
  const int from = best > 0 ? best : 0;  // first row whose pixels move
  const int to = best > 0 ? 0 : -best;   // where it goes
  const int left = std::max(0, leftOffset - cellMargin);
  ScrollPixels(QRect(left, topOffset + from * lh, client.width() - left, moved * lh), (to - from) * lh);
  std::memmove(RowChars(Buffer::kShown, to), RowChars(Buffer::kShown, from), static_cast<std::size_t>(moved) * stride);
  const auto f = static_cast<std::ptrdiff_t>(from);
  const auto t = static_cast<std::ptrdiff_t>(to);
  std::move(shownStatus_.begin() + f, shownStatus_.begin() + f + moved, shownStatus_.begin() + t);
  std::vector<PaintedStatus> painted(paintedStatus_.begin() + f, paintedStatus_.begin() + f + moved);
  for (PaintedStatus& p : painted)
    if (!p.rect.isEmpty()) p.rect.translate(0, (to - from) * lh);
  std::copy(painted.begin(), painted.end(), paintedStatus_.begin() + t);
  // The rows the move left (their pixels are still there) keep their copies.
}

int CellScreen::Paint(bool showStatus, bool showGrid) {
  PrepareImage();
  const QSize client = ClientSize();
  const int lh = std::max(1, lineHeight);
  const int cw = std::max(1, cellWidth);
  const int rowsToPaint = std::min(bufferRows_, (client.height() + lh - 1 - topOffset) / lh);
  MoveShownRows(rowsToPaint);
  int columnsToPaint = (client.width() + cw - 1 - leftOffset) / cw + (showStatus ? 0 : 1);
  columnsToPaint = std::min(columnsToPaint, bufferColumns_);

  QPainter painter(&image_);
  painter.setClipRect(QRect(QPoint(0, topOffset), QPoint(client.width() - 1, client.height() - 1)));
  int painted = 0;
  QRect dirty;
  const auto stride = static_cast<std::size_t>(2 * bufferColumns_);
  for (int row = 0; row < rowsToPaint; ++row) {
    unsigned char* composed = RowChars(Buffer::kComposed, row);
    unsigned char* shown = RowChars(Buffer::kShown, row);
    const int top = topOffset + row * lh;
    PaintedStatus& image = paintedStatus_[static_cast<std::size_t>(row)];
    bool rowPainted = false;
    if (std::memcmp(composed, shown, stride) != 0) {
      PaintRow(painter, row, columnsToPaint, showGrid);
      std::memcpy(shown, composed, stride);
      dirty = dirty.united(QRect(0, top, client.width(), lh));
      ++painted;
      rowPainted = true;
      image.rect = QRect();  // the row's runs may reach into the status cell
    }
    if (showStatus) {
      const StatusCell& want = status_[static_cast<std::size_t>(row)];
      StatusCell& have = shownStatus_[static_cast<std::size_t>(row)];
      if (want.ch != have.ch || want.attribute != have.attribute) {
        const QRect cell(client.width() - cw, top, cw, lh);
        const bool held =
            !rowPainted && image.rect == cell && image.cell.ch == want.ch && image.cell.attribute == want.attribute;
        if (!held) {
          PaintStatusCell(painter, row);
          image = PaintedStatus{want, cell};
          dirty = dirty.united(cell);
        }
        have = want;
      }
    }
  }
  painter.end();
  shownCleared_ = false;
  if (window_ && !dirty.isEmpty()) window_->update(dirty);
  return painted > 0 ? 1 : 0;
}

void CellScreen::PaintRow(QPainter& painter, int row, int columnsToPaint, bool grid) {
  const unsigned char* chars = RowChars(Buffer::kComposed, row);
  const unsigned char* attrs = RowAttrs(Buffer::kComposed, row);
  const int lh = lineHeight;
  const int cw = cellWidth;
  const int top = topOffset + row * lh;
  const int textY = top + rowGap / 2 + fontAscent_;
  enum Kind { kSingle, kTableLine, kDouble };
  auto kindAt = [&](int c) {
    if (chars[c] < 0x80 || c + 1 >= bufferColumns_) return kSingle;
    return textcore::IsTableLineChar(chars[c], chars[c + 1]) ? kTableLine : kDouble;
  };
  QPen gridPen;
  if (grid) {
    if (gridColor == 0xC0C0C0) gridPen = QPen(Qt::white, 1, Qt::DotLine);
    else gridPen = QPen(ToColor(gridColor), 1, Qt::SolidLine);
  }

  int x = leftOffset;
  int c = 0;
  int gridCell = 0;  // cells from the row's first cell, for the grid's verticals
  QString text;
  while (c < columnsToPaint) {
    const Kind kind = kindAt(c);
    const CellAttribute attr = attrs[c];
    // The run: cells of one kind and one attribute; a soft space stands alone.
    int end = c;
    if (chars[c] == 0x7F) {
      end = c + 1;
    } else {
      while (end < columnsToPaint && chars[end] != 0x7F && attrs[end] == attr && kindAt(end) == kind) {
        end += kind == kSingle ? 1 : 2;
      }
      end = std::min(end, bufferColumns_);
    }
    const int cells = end - c;
    const int width = cells * cw;
    QRect fill(x, top, width, lh);
    if (c == 0) fill.setLeft(x - cellMargin);
    const QColor background = ToColor(backgroundPalette[attr >> 4]);
    const QColor foreground = ToColor(foregroundPalette[attr & 15]);
    painter.fillRect(fill, background);

    if (chars[c] == 0x7F) {
      // The hollow box of a soft space.
      const QRect cell(x, top, cw, lh);
      painter.fillRect(cell, ToColor(backgroundPalette[attr & 15]));
      painter.fillRect(QRect(QPoint(x + 2, top + 2), QPoint(x + cw - 3, top + lh - 4)),
                       ToColor(backgroundPalette[attr >> 4]));
    } else if (kind == kTableLine) {
      const int u = std::max(1, (2 * cw + 4) / 16);
      const int ym = top + lh / 2;
      for (int k = c; k < end; k += 2) {
        const int x0 = x + (k - c) * cw;
        const int xc = x0 + cw;
        const int x1 = x0 + 2 * cw;
        const std::uint8_t arms = textcore::TableLineArmTable[static_cast<std::size_t>(chars[k + 1] - 0xA4)];
        const int R = (arms & 3) * u;
        const int U = ((arms >> 2) & 3) * u;
        const int L = ((arms >> 4) & 3) * u;
        const int D = ((arms >> 6) & 3) * u;
        const int h = std::max(R, L) / 2;
        const int v = std::max(D, U) / 2;
        if (L) {
          const int right = L == R ? x1 : xc + v;
          painter.fillRect(QRect(x0, ym - L / 2, right - x0, L), foreground);
        }
        if (R && R != L) painter.fillRect(QRect(xc - v, ym - R / 2, x1 - (xc - v), R), foreground);
        if (U) {
          const int bottom = U == D ? top + lh : ym + h;
          painter.fillRect(QRect(xc - U / 2, top, U, bottom - top), foreground);
        }
        if (D && D != U) painter.fillRect(QRect(xc - D / 2, ym - h, D, top + lh - (ym - h)), foreground);
      }
    } else {
      text.clear();
      if (kind == kSingle) {
        for (int k = c; k < end; ++k) text.append(QChar(chars[k] < 0x20 ? u' ' : char16_t(chars[k])));
      } else {
        for (int k = c; k < end; k += 2) {
          const char16_t u = platform::Cp936PairToUnicode(chars[k], chars[k + 1]);
          text.append(QChar(u ? u : u'\u3000'));
        }
      }
      // Blanks at the run's end leave no mark and move no character before
      // them: the rest of a row is mostly blanks, which need no shaping.
      qsizetype shown = text.size();
      while (shown > 0 && (text[shown - 1] == u' ' || text[shown - 1] == u'\u3000')) --shown;
      if (shown > 0) {
        text.truncate(shown);
        painter.setPen(foreground);
        DrawText(painter, kind != kSingle, QPoint(x, textY), text);
      }
    }

    if (grid) {
      if ((attr >> 4) == backgroundIndex && chars[c] != 0x7F) {
        painter.setPen(gridPen);
        painter.drawLine(x, top + lh - 1, x + width - 1, top + lh - 1);
        for (int k = 1; k <= cells; ++k) {
          if ((gridCell + k) % 2 == 0) painter.drawLine(x + k * cw, top, x + k * cw, top + lh - 1);
        }
      }
      gridCell += cells;
    }
    x += width;
    c = end;
  }
}

void CellScreen::PaintStatusCell(QPainter& painter, int row) {
  const StatusCell& cell = status_[static_cast<std::size_t>(row)];
  const QSize client = ClientSize();
  const int top = topOffset + row * lineHeight;
  const QRect rect(client.width() - cellWidth, top, cellWidth, lineHeight);
  if (cell.attribute == statusAttribute) {
    if (statusFillColor == 0) {
      painter.fillRect(rect, Qt::white);
      painter.fillRect(rect, QBrush(Qt::black, Qt::Dense4Pattern));
    } else painter.fillRect(rect, ToColor(statusFillColor));
  } else {
    painter.fillRect(rect, ToColor(foregroundPalette[cell.attribute >> 4]));
  }
  if (cell.ch != ' ' && cell.ch != 0) {
    painter.setPen(ToColor(backgroundPalette[cell.attribute & 15]));
    DrawText(painter, false, QPoint(rect.left() + 2, top + rowGap / 2 + fontAscent_),
             QString(QChar(char16_t(cell.ch))));
  }
}

}  // namespace app
