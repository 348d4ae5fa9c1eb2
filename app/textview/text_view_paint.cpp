// Painting of the text window: the pane follows the scroll positions kept in
// the document, composes the visible lines into its character-cell screen
// with the print-control codes shown or hidden, highlights the document's
// block, lets the screen paint the rows that changed into its backing image
// and paints its own rulers there. The window shows the backing image in its
// paint event; nothing is drawn on the window anywhere else.
#include <QFocusEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPolygon>
#include <algorithm>

#include "app/textview/text_frame.h"
#include "app/textview/text_view.h"
#include "document/efad_doc.h"
#include "editing/block_model.h"
#include "platform/qt/qt_font_faces.h"
#include "textcore/gbk_text.h"
#include "textcore/gbk_units.h"

namespace app {

namespace {

constexpr int kNoPreviousTopLine = -1888;
constexpr CellAttribute kTemporaryBlockAttribute = 0x0F;

// Display column of a byte offset of a line body, counting code names when
// they are shown.
int DisplayColumnOf(std::string_view body, int offset, bool codesShown) {
  int n = offset;
  const int hidden = textcore::MeasureDisplayWidth(body, n);
  return codesShown ? n : hidden;
}

}  // namespace

void CEFADView::ComposeTextRow(int row, int flags) {
  document::CEFADDoc& doc = *doc_;
  CellScreen& s = m_screen;
  s.MoveTo(1, row + 1);
  const int line = s.topLine + row;
  if (line >= 0 && line < doc.m_lines.GetSize()) {
    s.WriteLineText(doc.m_lines.Text(line), s.leftColumn + 1, -s.Columns(), flags);
    s.SetStatusCell(row, doc.m_lines.LineEnd(line), s.statusAttribute);
  } else {
    s.PutChars(' ', s.Columns());
    s.SetStatusCell(row, ' ', s.statusAttribute);
  }
}

void CEFADView::OnPaint() {
  if (!doc_ || width() <= 0 || height() <= 0) return;
  document::CEFADDoc& doc = *doc_;
  // The caret place of the stored view state is taken on the first paint;
  // the paint goes on, so that the pane shows its text at once (no second
  // paint follows that would draw it).
  if (doc.m_pendingTextCaret.flag == 1 && doc.m_pendingTextCaret.offset != -1) {
    const int offset = doc.m_pendingTextCaret.offset;
    doc.m_pendingTextCaret.offset = -1;
    SetCaretPosition(offset, doc.m_pendingTextCaret.line);
  }
  CellScreen& s = m_screen;
  s.SetWindow(this);

  int rows = 1, cols = 1, row = 0, col = 0;
  if (frame_) frame_->FindTextPane(this, rows, cols, row, col);
  row = std::clamp(row, 0, 1);
  col = std::clamp(col, 0, 1);
  const bool ruler = frame_ && frame_->m_textRuler;
  s.topOffset = row == 0 && ruler ? s.rulerWidth : 0;
  s.leftOffset = col == 0 && ruler ? s.rulerWidth + s.cellMargin : s.cellMargin;

  const int oldRows = s.visibleRows;
  const int oldColumns = s.visibleColumns;
  s.UpdateVisibleSize();
  UpdateScrollBars(false);
  s.UpdateVisibleSize();
  const bool sizeChanged = s.visibleRows != oldRows || s.visibleColumns != oldColumns;
  const bool grew = s.visibleRows > oldRows || s.visibleColumns > oldColumns;
  if (sizeChanged) m_paintBothRulers = 1;

  const int left = doc.m_paneLeftColumn[static_cast<std::size_t>(col)];
  const int top = doc.m_paneTopLine[static_cast<std::size_t>(row)];
  const int dc = left - s.leftColumn;
  const int dt = top - s.topLine;
  const bool refill = s.refill != 0;
  if (grew || dc != 0 || dt != 0 || refill) {
    int flags = 0;
    if (doc.m_showCodes) flags |= kShowCodeNames;
    if (doc.m_typesetMode == 0) flags |= kMarkSoftSpaces;
    s.classMasks[CellScreen::kTableLineMask] = doc.m_lineLock ? s.classMasks[CellScreen::kLockedLineMask] : 0;
    s.leftColumn = left;
    s.topLine = top;
    s.currentAttribute = s.defaultAttribute;
    if (!sizeChanged && !refill && dc == 0 && dt == 1) {
      s.ScrollUp();
      ComposeTextRow(s.visibleRows - 1, flags);
    } else if (!sizeChanged && !refill && dc == 0 && dt == -1) {
      s.ScrollDown();
      ComposeTextRow(0, flags);
    } else if (sizeChanged || refill || dc != 0 || dt != 0) {
      for (int r = 0; r < s.visibleRows; ++r) ComposeTextRow(r, flags);
    }
  }
  if (sizeChanged || dc != 0 || dt != 0 || refill) UpdateScrollBars(true);
  HighlightBlock();
  s.refill = 0;

  const bool status = frame_ && frame_->m_statusColumn && (col == 1 || cols == 1);
  s.Paint(status, frame_ && frame_->m_grid);
  PaintRulers();

  m_paintLineRuler = 1;
  m_paintColumnRuler = 1;
  if (frame_) frame_->m_textRefresh = 0;
  if (hasFocus()) {
    MarkBlockEndsAtLineStart();
    UpdateCaret();
  }
}

void CEFADView::MarkBlockEndsAtLineStart() {
  const document::CEFADDoc& doc = *doc_;
  CellScreen& s = m_screen;
  if (s.leftColumn != 0 || doc.m_blockLineCount < 1) return;
  if (doc.m_blockType != document::kCharBlock && doc.m_blockType != document::kTemporaryBlock) return;
  const bool starts = doc.m_blockStartColumn == 0;
  const bool ends = doc.m_blockEndColumn == 0;
  if (!starts && !ends) return;
  const int lh = std::max(1, s.lineHeight);
  QImage& image = s.Image();
  QPainter p(&image);
  QRect dirty;
  // The strip left of the text of a visible row; the row is painted anew on
  // the next paint, so a mark never outlives the block end it shows.
  auto mark = [&](int line, ColorRef color) {
    const int row = line - s.topLine;
    if (row < 0 || row >= s.visibleRows) return;
    const QRect strip(s.leftOffset - s.cellMargin, s.topOffset + row * lh, s.cellMargin, lh);
    p.fillRect(strip, ToColor(color));
    dirty = dirty.united(strip);
    s.InvalidateRows(strip.top(), strip.bottom() + 1);
  };
  if (starts) mark(doc.m_blockFirstLine, s.backgroundPalette[static_cast<std::size_t>(s.defaultAttribute >> 4)]);
  if (ends) {
    const CellAttribute block =
        doc.m_blockType == document::kTemporaryBlock ? kTemporaryBlockAttribute : s.charBlockAttribute;
    mark(doc.m_blockFirstLine + doc.m_blockLineCount - 1, s.backgroundPalette[static_cast<std::size_t>(block >> 4)]);
  }
  p.end();
  if (!dirty.isEmpty()) update(dirty);
}

void CEFADView::HighlightBlock() {
  m_blockShown = 0;
  document::CEFADDoc& doc = *doc_;
  if (doc.m_blockType == document::kNoBlock || doc.m_blockLineCount < 1) return;
  CellScreen& s = m_screen;
  int first = doc.m_blockFirstLine - s.topLine;
  int last = doc.m_blockFirstLine + doc.m_blockLineCount - 1 - s.topLine;
  if (last < 0 || first >= s.visibleRows) return;
  last = std::min(last, s.visibleRows - 1);
  first = std::max(first, 0);

  for (int r = first; r <= last; ++r) s.SetStatusCell(r, '<', s.lineBlockAttribute);
  const CellAttribute saved = s.currentAttribute;
  if (doc.m_blockType == document::kLineBlock) {
    m_blockShown = 1;  // rows of it are on the screen
    s.currentAttribute = s.lineBlockAttribute;
    for (int r = first; r <= last; ++r) {
      s.MoveTo(1, r + 1);
      s.ColorRun(s.visibleColumns + 1);
    }
    s.currentAttribute = saved;
    return;
  }
  const bool rect = doc.m_blockType == document::kRectBlock;
  s.currentAttribute = doc.m_blockType == document::kTemporaryBlock ? kTemporaryBlockAttribute
                       : rect                                       ? s.rectBlockAttribute
                                                                    : s.charBlockAttribute;
  int edgeEnd = 0;
  const int edgeStart = rect ? editing::GetBlockColumns(doc, edgeEnd) : 0;
  for (int r = first; r <= last; ++r) {
    const int blockRow = s.topLine + r - doc.m_blockFirstLine;
    int start = 0, end = 0;
    bool got = false;
    if (rect) {
      start = edgeStart;
      end = edgeEnd;
      got = editing::GetRectBlockRowRange(doc, blockRow, start, end) != 0;
    } else {
      int cellColumn = -1;  // a block in one table column shows cell by cell
      got = editing::GetCharBlockRowRange(doc, blockRow, start, end, cellColumn) != 0;
    }
    const int line = s.topLine + r;
    if (!got || line >= doc.m_lines.GetSize()) continue;
    const std::string_view body = doc.m_lines.Text(line);
    const bool codes = doc.m_showCodes != 0;
    start = DisplayColumnOf(body, start, codes);
    end = DisplayColumnOf(body, end, codes);
    int width = end - start;
    start -= s.leftColumn;
    if (start < 0) {
      width += start;
      start = 0;
    }
    if (width > 0 && start < s.visibleColumns) {
      s.MoveTo(start + 1, r + 1);
      s.ColorRun(width);
      m_blockShown = 1;
    }
  }
  s.currentAttribute = saved;
}

int CEFADView::RulerText::Width(int number) {
  auto at = widths.constFind(number);
  if (at != widths.constEnd()) return *at;
  // A long scroll brings many numbers by; few of them come back.
  if (widths.size() >= 4096) widths.clear();
  return *widths.insert(number, metrics.horizontalAdvance(QString::number(number)));
}

void CEFADView::PaintRulers() {
  CellScreen& s = m_screen;
  const bool column = (m_paintColumnRuler || m_paintBothRulers) && s.topOffset > 0;
  const bool lineRuler = (m_paintLineRuler || m_paintBothRulers) && s.leftOffset > s.cellMargin;
  m_paintBothRulers = 0;
  if (!column && !lineRuler) {
    m_previousTopLine = kNoPreviousTopLine;
    return;
  }
  document::CEFADDoc& doc = *doc_;
  QImage& image = s.Image();
  const int w = image.width();
  const int h = image.height();
  const int cw = std::max(1, s.cellWidth);
  const int lh = std::max(1, s.lineHeight);
  QPainter p(&image);
  const QColor background = ToColor(s.rulerBackground);
  const bool oneLine = m_previousTopLine != kNoPreviousTopLine;
  const bool movedDown = oneLine && m_previousTopLine > s.topLine;

  if (!rulerText_ || rulerText_->font.pixelSize() != s.rulerWidth + 4) {
    QFont font;
    // The ruler draws digits only: the family that draws them is asked for
    // alone, and no families for other characters are looked for.
    font.setFamily(platform::FirstInstalledFamily(platform::FontFamiliesForFace(QStringLiteral("Times New Roman"))));
    font.setPixelSize(s.rulerWidth + 4);
    font.setFixedPitch(true);
    font.setStyleHint(QFont::Serif);
    rulerText_ = std::make_unique<RulerText>(RulerText{font, QFontMetrics(font), {}});
  }
  RulerText& text = *rulerText_;
  p.setFont(text.font);
  const QFontMetrics& fm = text.metrics;

  if (column) {
    const QRect band(0, 0, w, s.topOffset);
    p.fillRect(band, background);
    // Margin marks, while the document typesets.
    if (doc.m_typesetMode != 0) {
      const int bottom = s.topOffset - 1;
      if (doc.m_typesetAutoBounds) {
        p.setPen(Qt::white);
        p.drawLine(0, 0, w, 0);
        p.setPen(Qt::black);
        p.drawLine(0, bottom - 3, w, bottom - 3);
      } else {
        const int b = s.leftColumn * cw - s.leftOffset;
        const int x1 = (doc.m_leftMargin - 1) * cw - b - 2;
        const int x2 = doc.m_rightMargin * cw - b + 2;
        if (x1 > 0) {
          p.setPen(Qt::white);
          p.drawLine(0, 0, x1, 0);
          p.setPen(Qt::black);
          p.drawLine(x1, 0, x1, bottom - 3);
          p.drawLine(x1, bottom - 3, 0, bottom - 3);
        }
        if (x2 < w) {
          p.setPen(Qt::white);
          p.drawLine(x2, 0, w, 0);
          p.drawLine(x2, 0, x2, bottom - 3);
          p.setPen(Qt::black);
          p.drawLine(x2, bottom - 3, w, bottom - 3);
        }
      }
    }
    // The scale: ticks every column, numbers every ten.
    const int y = s.topOffset - 1;
    p.setPen(Qt::white);
    p.drawLine(0, y, w, y);
    for (int c = s.leftColumn, x = s.leftOffset; x < w; ++c, x += cw) {
      const int tick = c % 10 == 0 ? 8 : c % 5 == 0 ? 6 : 3;
      p.setPen(Qt::white);
      p.drawLine(x, y, x, y - tick);
      if (c % 10 == 0) {
        const int nx = x - 1 - text.Width(c);
        if (nx >= s.leftOffset) {
          p.setPen(Qt::black);
          p.drawText(nx, -2 + fm.ascent(), QString::number(c));
        }
      }
    }
    // Tab stops.
    for (std::uint16_t stop : doc.m_tabStops) {
      const int t = stop - s.leftColumn;
      if (t >= s.visibleColumns) break;
      if (t < 0) continue;
      const int x = s.leftOffset + t * cw + 1;
      p.setPen(Qt::black);
      const QPoint pentagon[] = {{x, 0}, {x + 6, 0}, {x + 6, 3}, {x + 3, 6}, {x, 3}, {x, 0}};
      p.drawPolyline(pentagon, 6);
      p.setPen(Qt::white);
      p.drawLine(x + 1, 1, x + 5, 1);
    }
    update(band);
  }

  if (lineRuler) {
    const int right = s.leftOffset - s.cellMargin;
    QRect band(0, s.topOffset, right, h - s.topOffset);
    int firstRow = 0;
    int lastRow = s.visibleRows;
    if (oneLine) {
      // Only what the one-line scroll uncovered.
      if (movedDown) {
        band.setHeight(lh);
        lastRow = std::min(lastRow, 4);
      } else {
        band = QRect(0, h - lh, right, lh);
        firstRow = std::max(0, s.visibleRows - 2);
      }
    }
    p.fillRect(band, background);
    p.setPen(Qt::white);
    p.drawLine(s.rulerWidth - 1, s.topOffset - 1, s.rulerWidth - 1, h);
    for (int r = firstRow; r < lastRow; ++r) {
      const int n = s.topLine + r;
      const int y = s.topOffset + r * lh;
      const int tick = n % 10 == 0 ? 8 : n % 5 == 0 ? 6 : 3;
      p.setPen(Qt::white);
      p.drawLine(s.rulerWidth - 1, y, s.rulerWidth - 1 - tick, y);
      if (n % 5 == 0) {
        const int len = text.Width(n);
        if (y - len >= s.topOffset) {
          p.save();
          p.translate(14, y);
          p.rotate(-90);
          p.setPen(Qt::black);
          p.drawText(0, -2, QString::number(n));
          p.restore();
        }
      }
    }
    update(band);
  }
  m_previousTopLine = kNoPreviousTopLine;
}

void CEFADView::paintEvent(QPaintEvent* event) {
  // A new size, or a screen whose shown copy was forgotten, is brought up to
  // date first.
  if (m_screen.Image().size() != size() || m_screen.ShownCleared()) OnPaint();
  // Only what the event asks for: a key repaints a row's strip and the
  // caret's old and new places, not the rows between them.
  QPainter p(this);
  const QImage& image = m_screen.Image();
  for (const QRect& r : event->region()) p.drawImage(r, image, r);
}

}  // namespace app
