// The character-cell screen of a text window: a grid of cells in the manner
// of a text-mode display, each cell one byte of GBK text and one attribute
// byte (background colour index in the high nibble, foreground in the low
// one), with a status column of one cell per row at the window's right edge.
//
// The text window composes its visible lines into the composed cells; the
// screen keeps a second copy of every row as it was last painted (the shown
// cells) and paints only rows whose bytes differ. Composition needs no font
// and no window; painting draws into the screen's own backing image and asks
// the window to repaint the rows that changed, so that the window itself is
// drawn only inside its paint event.
#pragma once

#include <QColor>
#include <QFont>
#include <QGlyphRun>
#include <QHash>
#include <QImage>
#include <QPointer>
#include <QRawFont>
#include <QRect>
#include <QSize>
#include <QTextLayout>
#include <QWidget>
#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

class QPainter;

namespace app {

// CellAttribute: background colour index × 16 + foreground colour index.
using CellAttribute = std::uint8_t;
using ColorRef = std::uint32_t;  // 0x00BBGGRR

// The Qt colour of a colour reference.
inline QColor ToColor(ColorRef c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }

// TextColorScheme: 1 to 9 and 15.
inline constexpr int kDefaultTextColorScheme = 7;
// CellFontCode: kind × 256 + size.
inline constexpr int kDefaultCellFontCode = 784;

// Flags of WriteLineText.
inline constexpr int kShowCodeNames = 1;   // print-control codes by their display names
inline constexpr int kMarkSoftSpaces = 2;  // soft spaces 0x7F as marked cells

class CellScreen {
 public:
  // The rows and columns the text window asks for, and the buffers' least
  // size. A window that shows more grows the buffers.
  static constexpr int kBufferRows = 46;
  static constexpr int kBufferColumns = 128;

  // Class masks, in their stored order.
  enum MaskIndex : int {
    kTableLineMask = 0,
    kLockedLineMask = 1,
    kUppercaseMask = 2,
    kDigitMask = 3,
    kSymbolMask = 4,
    kOtherAsciiMask = 5,
    kOtherDoubleByteMask = 6,
    kLowercaseMask = 7,
  };

  CellScreen();
  ~CellScreen();
  CellScreen(const CellScreen&) = delete;
  CellScreen& operator=(const CellScreen&) = delete;

  // --- set-up ------------------------------------------------------------------
  void Init(QWidget* window, int scheme, int rows, int columns, int timerId);
  void SetColorScheme(QWidget* window, int scheme);
  void SetAttribute(int foreground, int background);
  void CreateCellFont(int code);
  // The window whose client area the screen covers (may be none: then the
  // client size given below is used).
  void SetWindow(QWidget* window);
  QWidget* Window() const { return window_; }
  // The client size: read from the window when there is one.
  void SetClientSize(QSize size) { clientSize_ = size; }
  QSize ClientSize() const;
  // The display the font limits and the palettes are judged on; by default
  // the window's screen (or the primary screen).
  void SetDisplay(QSize size, int bitsPerPixel);
  QSize DisplaySize() const { return displaySize_; }
  int DisplayDepth() const { return displayDepth_; }
  void UpdateVisibleSize();
  // The same for a client area of this size (kept as the client size).
  void UpdateVisibleSize(int clientWidth, int clientHeight) {
    clientSize_ = QSize(clientWidth, clientHeight);
    UpdateVisibleSize();
  }

  // --- buffers -----------------------------------------------------------------
  enum class Buffer { kComposed, kShown };
  void FillRows(Buffer buffer, unsigned char byte);
  void FillStatusCells(Buffer buffer, unsigned char byte);
  void ResetBuffers();
  // Forgets what the window shows: every row and status cell is painted anew.
  void ClearShown();
  // True from ClearShown until the next Paint.
  bool ShownCleared() const { return shownCleared_; }
  void SetStatusCell(int row, unsigned char byte, CellAttribute attribute);

  // --- output at the cursor (1-based column and row) ---------------------------
  void MoveTo(int column, int row);
  void PutChars(unsigned char byte, int count);
  void PutChar(unsigned char byte) { PutChars(byte, 1); }
  void ClearToEnd();
  void WriteText(std::string_view text);
  int WriteLineText(std::string_view text, int first, int width, int flags);
  void ColorRun(int count);

  // --- window ------------------------------------------------------------------
  void InvalidateRows(int top, int bottom);
  void ScrollUp();
  void ScrollDown();
  void ScrollRegionUp(int column, int row, int rowCount, int columnCount);
  void ScrollRegionDown(int column, int row, int rowCount, int columnCount);
  int Paint(bool showStatus, bool showGrid);

  // The backing image that Paint draws into; the window shows it in its paint
  // event. Sized to the client area by Paint.
  const QImage& Image() const { return image_; }
  QImage& Image() { return image_; }
  // Makes the backing image the size of the client area (a new image is
  // blank: every row is then painted anew).
  void PrepareImage();

  // --- cells -------------------------------------------------------------------
  int Rows() const { return rows_; }
  int Columns() const { return columns_; }
  int BufferRows() const { return bufferRows_; }
  unsigned char CharAt(int row, int column, Buffer buffer = Buffer::kComposed) const;  // 0-based
  CellAttribute AttributeAt(int row, int column, Buffer buffer = Buffer::kComposed) const;
  unsigned char StatusChar(int row, Buffer buffer = Buffer::kComposed) const;
  CellAttribute StatusAttribute(int row, Buffer buffer = Buffer::kComposed) const;
  // The characters of a composed row, 0-based, `count` cells from `column`.
  std::string_view RowText(int row, int column = 0, int count = -1) const;

  // Attribute of a single byte and of a two-byte pair by character class.
  CellAttribute ClassAttribute(unsigned char byte) const;
  CellAttribute PairAttribute(unsigned char lead, unsigned char trail) const;

  // --- fields the text window keeps here ---------------------------------------
  int cursorColumn = 1;
  int cursorRow = 1;
  int cellMargin = 2;
  int leftOffset = 2;
  int rulerWidth = 12;
  int topOffset = 12;
  int backgroundIndex = 0;
  std::array<ColorRef, 16> foregroundPalette{};
  std::array<ColorRef, 16> backgroundPalette{};
  ColorRef statusFillColor = 0;
  ColorRef rulerBackground = 0xC0C0C0;
  ColorRef gridColor = 0;
  int timerId = 0;
  int doubleByteRepair = 1;
  int rowGap = 4;
  int lineHeight = 16;
  int cellWidth = 8;
  int doubleWidth = 16;
  CellAttribute defaultAttribute = 0xF0;
  CellAttribute currentAttribute = 0xF0;
  CellAttribute lineBlockAttribute = 0xE0;
  CellAttribute rectBlockAttribute = 0xA0;
  CellAttribute charBlockAttribute = 0xB0;
  CellAttribute statusAttribute = 0xA2;
  CellAttribute codeAttribute = 0x7B;
  std::array<std::uint8_t, 8> classMasks{};
  int classColouring = 1;
  std::uint8_t caretState = 0;
  int fontCode = kDefaultCellFontCode;
  int leftColumn = 0;
  int topLine = 0;
  int refill = 1;
  int caretColumn = 0;
  int caretRow = 0;
  int visibleRows = 41;
  int visibleColumns = 128;

  const QFont& Font() const { return font_; }
  // The cell font spaced for single bytes (every one a cell) or for pairs
  // (every pair two cells).
  const QFont& RunFont(bool pairs) const { return pairs ? doubleFont_ : singleFont_; }
  // Draws a run's text with its baseline starting at `baseline` in the run
  // font of its kind, as the painter's drawText would with that font set.
  void DrawText(QPainter& painter, bool pairs, QPoint baseline, const QString& text);
  // The font a run's text is shaped in: the run font of its kind, or, when
  // the face the run font draws in first has every character of the text,
  // that font with this family alone (which draws the text alike).
  QFont ShapingFont(bool pairs, const QString& text);
  int ColorScheme() const { return scheme_; }

 private:
  // Grows the buffers to hold at least these rows and columns (contents kept,
  // new cells blank, new shown cells 0).
  void GrowBuffers(int rows, int columns);
  unsigned char* RowChars(Buffer buffer, int row);
  const unsigned char* RowChars(Buffer buffer, int row) const;
  unsigned char* RowAttrs(Buffer buffer, int row);
  const unsigned char* RowAttrs(Buffer buffer, int row) const;
  void MarkStatusChanged(int row);
  void RepairAround(int column, int count);
  void ScrollRegion(int column, int row, int rowCount, int columnCount, bool up);
  void ShiftStatusCells(bool up);
  void ScrollPixels(const QRect& rect, int dy);
  // Rows whose composed cells are shown a few rows higher or lower (after a
  // scroll of more than one line, which composes every row) take the pixels
  // and shown copies of those rows instead of being painted again.
  void MoveShownRows(int rowsToPaint);
  void PaintRow(QPainter& painter, int row, int columnsToPaint, bool grid);
  void PaintStatusCell(QPainter& painter, int row);

  struct StatusCell {
    unsigned char ch = ' ';
    CellAttribute attribute = 0xA2;
  };

  QPointer<QWidget> window_;
  QSize clientSize_{640, 400};
  QSize displaySize_;
  int displayDepth_ = 32;
  int scheme_ = kDefaultTextColorScheme;
  int rows_ = 41;
  int columns_ = 128;
  int bufferRows_ = 0;
  int bufferColumns_ = 0;
  std::vector<unsigned char> composed_;  // per row: the characters, then the attributes
  std::vector<unsigned char> shown_;
  std::vector<StatusCell> status_;
  std::vector<StatusCell> shownStatus_;
  // What the image holds at each row's status cell and where it was drawn:
  // a status cell whose shown copy was forgotten by a write to its row is
  // drawn again only when the image does not already hold it.
  struct PaintedStatus {
    StatusCell cell;
    QRect rect;  // empty: not known
  };
  std::vector<PaintedStatus> paintedStatus_;
  void ForgetPaintedStatus();
  QFont font_;
  QFont singleFont_;  // the cell font spaced so that a single byte takes one cell
  QFont doubleFont_;  // the cell font spaced so that a pair takes two cells
  int fontAscent_ = 12;
  // The two fonts held resolved across runs, rows and paints: a painter's
  // font is resolved anew (its face list matched against the font database)
  // each time it is set, a layout keeps the font it was given with the faces
  // already found. The glyphs and places of the runs drawn are kept by text,
  // so that a row that comes back (a scroll, a line pushed down by Enter) is
  // not shaped again.
  struct TextLayouts {
    static constexpr qsizetype kShapedRuns = 2048;
    struct ShapedRun {
      QList<QGlyphRun> runs;  // placed from the line's top-left
      qreal ascent = 0;
    };
    QTextLayout single;
    QTextLayout pair;
    // The same fonts of the first installed family of their list alone, and
    // that face: a run whose characters the face has is shaped in it, so the
    // other families (and those fontconfig adds after them, found by a
    // search of all the installed faces) are looked at only when a run
    // holds a character the face lacks. Not set for a font of one family.
    QTextLayout singleAlone;
    QTextLayout pairAlone;
    std::array<QRawFont, 2> firstFace;
    std::array<bool, 2> firstFaceLoaded{};
    bool alone = false;
    std::array<QHash<QString, ShapedRun>, 2> shaped;  // single bytes, pairs
    TextLayouts();
  };
  // The layouts set for the painter's device, and the one a run's text is
  // shaped by.
  TextLayouts& LayoutsFor(const QPaintDevice* device);
  QTextLayout& ShapingLayout(TextLayouts& t, bool pairs, const QString& text);
  std::unique_ptr<TextLayouts> textLayouts_;
  int textFontsDpi_ = -1;  // the device resolution they were set for (0: none); -1: not set
  QImage image_;
  bool shownCleared_ = true;
};

}  // namespace app
