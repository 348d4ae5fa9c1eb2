// The character-cell screen's cells: buffers, colour schemes, class colouring
// and the composition of document lines. Nothing here needs a font or a
// window; painting and fonts are in cell_screen_paint.cpp.
#include "app/textview/cell_screen.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "textcore/codes.h"
#include "textcore/gbk_text.h"
#include "textcore/line_store.h"

namespace app {

namespace {

// clang-format off
// Palettes of displays with more than 8 bits per pixel.
constexpr std::array<ColorRef, 16> kTrueForeground = {
    0x000000, 0xA00000, 0x008000, 0xA0A000, 0x0000A0, 0xA000A0, 0x00408C, 0xA0A0A0,
    0x505050, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
constexpr std::array<ColorRef, 16> kTrueBackground = {
    0x000000, 0x8C0000, 0x008C00, 0x8C8C00, 0x00008C, 0x8C008C, 0x008C8C, 0xB0B0B0,
    0x808080, 0xC80000, 0x00C800, 0xC8C800, 0x0000C8, 0xFFA0C8, 0x00C8C8, 0xC8C8C8};
// The sixteen standard colours of displays with 8 bits per pixel or fewer.
constexpr std::array<ColorRef, 16> kStandardColors = {
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
    0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
// clang-format on

ColorRef TrueGridColor(int scheme) {
  switch (scheme) {
    case 1: return 0x500000;
    case 2: return 0x808000;
    case 3: return 0x008C00;
    case 4: return 0x000074;
    case 5: return 0x00008C;
    case 6: return 0x808080;
    case 9: return 0xA00000;
    case 15: return 0x80FFFF;
    // Schemes without a case of their own, 7 and 8 among them, share this colour.
    default: return 0xC8C8F0;
  }
}

ColorRef StandardGridColor(int scheme) {
  switch (scheme) {
    case 1: return 0x000000;
    case 2:
    case 9: return 0x808000;
    case 3:
    case 6: return 0x808080;
    case 4: return 0x800080;
    case 5: return 0x000080;
    case 15: return 0x00FFFF;
    default: return 0xC0C0C0;
  }
}

bool IsSecondByte(const unsigned char* chars, int count, int offset) {
  if (offset < 1 || offset >= count) return false;
  // A byte of 0x80 or more may be either half of a pair, so the pairs must be counted from the
  // start of the row. In C4 E3 41 the walk jumps from 0 to 2: offset 1 is passed over and is a
  // second byte, offset 2 is hit and is not.
  int i = 0;
  while (i < offset) i += chars[i] >= 0x80 && i + 1 < count ? 2 : 1;
  return i != offset;
}

}  // namespace

CellScreen::CellScreen() {
  // Gives the screen usable buffers and colours before there is a window; Init sets the real size
  // later.
  GrowBuffers(kBufferRows, kBufferColumns);
  SetColorScheme(nullptr, kDefaultTextColorScheme);
}

CellScreen::~CellScreen() = default;

void CellScreen::Init(QWidget* window, int scheme, int rows, int columns, int timerId) {
  SetWindow(window);
  // The scheme must come before the fills below, which take their background from it.
  SetColorScheme(window, scheme);
  rows_ = visibleRows = std::max(1, rows);
  columns_ = visibleColumns = std::max(1, columns);
  GrowBuffers(rows_, columns_);
  this->timerId = timerId;
  FillRows(Buffer::kComposed, ' ');
  FillRows(Buffer::kShown, ' ');
  FillStatusCells(Buffer::kComposed, ' ');
  // 0 marks a status cell as changed. SetStatusCell turns every byte into a printable one, so a
  // composed cell it has set differs from this.
  FillStatusCells(Buffer::kShown, 0);
}

void CellScreen::SetWindow(QWidget* window) {
  window_ = window;
  // The display is asked just once: a size given through SetDisplay, or found earlier, is kept
  // when the window changes.
  if (displaySize_.isEmpty()) {
    QScreen* screen = window ? window->screen() : nullptr;
    if (!screen && QGuiApplication::instance()) screen = QGuiApplication::primaryScreen();
    if (screen) {
      displaySize_ = screen->geometry().size();
      displayDepth_ = screen->depth();
    } else {
      displaySize_ = QSize(1024, 768);
    }
  }
}

void CellScreen::SetDisplay(QSize size, int bitsPerPixel) {
  displaySize_ = size;
  displayDepth_ = bitsPerPixel;
}

QSize CellScreen::ClientSize() const { return window_ ? window_->size() : clientSize_; }

void CellScreen::SetColorScheme(QWidget* window, int scheme) {
  if (window) SetWindow(window);
  // The palettes below depend on the display depth, so the display has to be looked up first.
  if (displaySize_.isEmpty()) SetWindow(nullptr);
  scheme_ = scheme;
  lineBlockAttribute = 0xE0;
  rectBlockAttribute = 0xA0;
  charBlockAttribute = 0xB0;
  statusAttribute = 0xA2;
  classMasks[kOtherDoubleByteMask] = 5;
  classColouring = 1;

  // Masks in the table's order: table line, locked line, uppercase,
  // lowercase and blank, digit, symbol, other ASCII.
  std::array<std::uint8_t, 7> masks{};
  const bool light = scheme == 7 || scheme == 8 || scheme >= 10;
  if (light) {
    defaultAttribute = 0xF0;
    codeAttribute = 0x7B;
    // The masks are combined with the attribute by exclusive or, and being below 16 they change
    // the foreground half alone. A digit on 0xF0 becomes 0xF2 here; in dark scheme 1, mask 5 turns
    // 0x1F into 0x1A.
    masks = {3, 3, 9, 9, 2, 6, 1};
  } else {
    switch (scheme) {
      case 1: defaultAttribute = 0x1F, codeAttribute = 0x60; break;
      case 2: defaultAttribute = 0x2F, codeAttribute = 0x60; break;
      case 3: defaultAttribute = 0x3F, codeAttribute = 0x60; break;
      case 4: defaultAttribute = 0x4F, codeAttribute = 0x30; break;
      case 5: defaultAttribute = 0x5F, codeAttribute = 0x60; break;
      case 6: defaultAttribute = 0x6F, codeAttribute = 0x30; break;
      case 9: defaultAttribute = 0x9F, codeAttribute = 0x30; break;
      // Reached for schemes of 0 or below, since 7, 8 and 10 upwards went to the light branch.
      default: defaultAttribute = 0x8F, codeAttribute = 0x60; break;
    }
    masks = {4, 4, 4, 4, 5, 1, 4};
  }
  classMasks[kTableLineMask] = masks[0];
  classMasks[kLockedLineMask] = masks[1];
  classMasks[kUppercaseMask] = masks[2];
  classMasks[kLowercaseMask] = masks[3];
  classMasks[kDigitMask] = masks[4];
  classMasks[kSymbolMask] = masks[5];
  classMasks[kOtherAsciiMask] = masks[6];

  if (displayDepth_ > 8) {
    foregroundPalette = kTrueForeground;
    backgroundPalette = kTrueBackground;
    if (scheme == 15) {
      backgroundPalette[10] = 0x00FF00;
      backgroundPalette[11] = 0xFFFF00;
      backgroundPalette[14] = 0x00FFFF;
      backgroundPalette[15] = 0xFFFFFF;
    }
    statusFillColor = 0xDCDCDC;
    gridColor = TrueGridColor(scheme);
  } else {
    foregroundPalette = kStandardColors;
    backgroundPalette = kStandardColors;
    backgroundPalette[15] = scheme == 15 ? 0xFFFFFF : 0xC0C0C0;
    statusFillColor = 0;
    gridColor = StandardGridColor(scheme);
    if (scheme == 7 || scheme == 8) codeAttribute = 0x8B;
  }
  rulerBackground = 0xC0C0C0;
  // Later blank fills take this background. Cells composed earlier keep their old attributes until
  // they are written again, so a change of scheme needs the text composed anew.
  backgroundIndex = defaultAttribute / 16;
  currentAttribute = defaultAttribute;
  ForgetPaintedStatus();  // its colours are the scheme's
}

void CellScreen::SetAttribute(int foreground, int background) {
  // The background is the high half and the foreground the low half: foreground 15 on background 1
  // gives 0x1F. Larger numbers are cut to four bits.
  currentAttribute = static_cast<CellAttribute>((background & 15) * 16 + (foreground & 15));
}

void CellScreen::UpdateVisibleSize() {
  const QSize client = ClientSize();
  const int lh = std::max(1, lineHeight);
  const int cw = std::max(1, cellWidth);
  // Rounded up so that a partly visible row counts: a height of 205 with lines of 20 and no offset
  // gives 224 / 20 = 11 rows.
  visibleRows = std::max(2, (client.height() + lh - 1 - topOffset) / lh);
  visibleColumns = std::max(10, (client.width() + cw - 1 - leftOffset) / cw);
  // The buffers cover every visible row and column, and the column that
  // painting reads beyond them when the status column is off; clearing and
  // scrolling act on all visible rows.
  rows_ = std::max(rows_, visibleRows);
  columns_ = std::max(columns_, visibleColumns + 1);
  GrowBuffers(rows_, columns_);
}

// --- buffers -------------------------------------------------------------------

void CellScreen::GrowBuffers(int rows, int columns) {
  rows = std::max(rows, kBufferRows);
  columns = std::max(columns, kBufferColumns);
  // The buffers grow but do not shrink. When they do grow, both are replaced, and pointers or
  // views taken from them before are no longer valid.
  if (rows <= bufferRows_ && columns <= bufferColumns_) return;
  rows = std::max(rows, bufferRows_);
  columns = std::max(columns, bufferColumns_);
  // A row is its character bytes followed by as many attribute bytes. A new column count therefore
  // moves every row and its attributes, and the old contents must be copied row by row, not as one
  // block.
  const auto stride = static_cast<std::size_t>(2 * columns);
  std::vector<unsigned char> composed(static_cast<std::size_t>(rows) * stride);
  // Zeros differ from the blanks of the composed buffer, so new cells count as not yet shown.
  std::vector<unsigned char> shown(composed.size(), 0);
  const auto blankAttr = static_cast<unsigned char>(backgroundIndex * 16 + 7);
  for (int r = 0; r < rows; ++r) {
    unsigned char* c = composed.data() + static_cast<std::size_t>(r) * stride;
    std::memset(c, ' ', static_cast<std::size_t>(columns));
    std::memset(c + columns, blankAttr, static_cast<std::size_t>(columns));
    if (r < bufferRows_) {
      const auto oldStride = static_cast<std::size_t>(2 * bufferColumns_);
      const auto n = static_cast<std::size_t>(bufferColumns_);
      const unsigned char* oc = composed_.data() + static_cast<std::size_t>(r) * oldStride;
      const unsigned char* os = shown_.data() + static_cast<std::size_t>(r) * oldStride;
      unsigned char* s = shown.data() + static_cast<std::size_t>(r) * stride;
      std::memcpy(c, oc, n);
      std::memcpy(c + columns, oc + n, n);
      std::memcpy(s, os, n);
      std::memcpy(s + columns, os + n, n);
    }
  }
  composed_ = std::move(composed);
  shown_ = std::move(shown);
  // resize adds cells for the new rows and leaves the existing ones alone; the three status
  // vectors keep one entry for each buffer row.
  status_.resize(static_cast<std::size_t>(rows), StatusCell{' ', statusAttribute});
  shownStatus_.resize(static_cast<std::size_t>(rows), StatusCell{0, statusAttribute});
  paintedStatus_.resize(static_cast<std::size_t>(rows));
  bufferRows_ = rows;
  bufferColumns_ = columns;
}

unsigned char* CellScreen::RowChars(Buffer buffer, int row) {
  auto& v = buffer == Buffer::kComposed ? composed_ : shown_;
  // The row is not checked here: callers must keep it from 0 to bufferRows_ - 1.
  return v.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(2 * bufferColumns_);
}
const unsigned char* CellScreen::RowChars(Buffer buffer, int row) const {
  const auto& v = buffer == Buffer::kComposed ? composed_ : shown_;
  return v.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(2 * bufferColumns_);
}
unsigned char* CellScreen::RowAttrs(Buffer buffer, int row) { return RowChars(buffer, row) + bufferColumns_; }
const unsigned char* CellScreen::RowAttrs(Buffer buffer, int row) const {
  return RowChars(buffer, row) + bufferColumns_;
}

void CellScreen::FillRows(Buffer buffer, unsigned char byte) {
  // Foreground 7 on the scheme's background: background 1 gives 0x17.
  const auto attr = static_cast<unsigned char>(backgroundIndex * 16 + 7);
  for (int r = 0; r < bufferRows_; ++r) {
    std::memset(RowChars(buffer, r), byte, static_cast<std::size_t>(bufferColumns_));
    std::memset(RowAttrs(buffer, r), attr, static_cast<std::size_t>(bufferColumns_));
  }
}

void CellScreen::FillStatusCells(Buffer buffer, unsigned char byte) {
  auto& cells = buffer == Buffer::kComposed ? status_ : shownStatus_;
  for (StatusCell& c : cells) c = StatusCell{byte, statusAttribute};
}

void CellScreen::ResetBuffers() {
  FillRows(Buffer::kComposed, ' ');
  FillStatusCells(Buffer::kComposed, ' ');
  ClearShown();
}

void CellScreen::ClearShown() {
  // Clears characters and attributes alike, leaving the composed text as it is, so that the whole
  // text can be painted again without being composed again.
  std::fill(shown_.begin(), shown_.end(), 0);
  shownCleared_ = true;
  FillStatusCells(Buffer::kShown, 0);
  ForgetPaintedStatus();
}

void CellScreen::ForgetPaintedStatus() {
  // An empty rectangle means that nothing is remembered as painted for that row.
  for (PaintedStatus& p : paintedStatus_) p.rect = QRect();
}

void CellScreen::SetStatusCell(int row, unsigned char byte, CellAttribute attribute) {
  if (row < 0 || row >= bufferRows_) return;
  unsigned char shown = byte;
  // The soft return is tested first, since the next test would turn a code outside the printable
  // range into '!'.
  if (textcore::LineStore::IsSoftReturn(static_cast<char>(byte))) shown = '.';
  else if (byte < 0x20 || byte > 0x7E) shown = '!';
  status_[static_cast<std::size_t>(row)] = StatusCell{shown, attribute};
}

void CellScreen::MarkStatusChanged(int row) {
  if (row >= 0 && row < bufferRows_) shownStatus_[static_cast<std::size_t>(row)].ch = 0;
}

unsigned char CellScreen::CharAt(int row, int column, Buffer buffer) const {
  if (row < 0 || row >= bufferRows_ || column < 0 || column >= bufferColumns_) return 0;
  return RowChars(buffer, row)[column];
}

CellAttribute CellScreen::AttributeAt(int row, int column, Buffer buffer) const {
  if (row < 0 || row >= bufferRows_ || column < 0 || column >= bufferColumns_) return 0;
  return RowAttrs(buffer, row)[column];
}

unsigned char CellScreen::StatusChar(int row, Buffer buffer) const {
  if (row < 0 || row >= bufferRows_) return 0;
  return (buffer == Buffer::kComposed ? status_ : shownStatus_)[static_cast<std::size_t>(row)].ch;
}

CellAttribute CellScreen::StatusAttribute(int row, Buffer buffer) const {
  if (row < 0 || row >= bufferRows_) return 0;
  return (buffer == Buffer::kComposed ? status_ : shownStatus_)[static_cast<std::size_t>(row)].attribute;
}

std::string_view CellScreen::RowText(int row, int column, int count) const {
  if (row < 0 || row >= bufferRows_ || column < 0 || column >= bufferColumns_) return {};
  // A negative count means up to the end of the row. The view points into the composed buffer, so
  // later writes show through it and growing the buffers ends it.
  if (count < 0 || count > bufferColumns_ - column) count = bufferColumns_ - column;
  return {reinterpret_cast<const char*>(RowChars(Buffer::kComposed, row)) + column, static_cast<std::size_t>(count)};
}

// --- class colouring -------------------------------------------------------------

CellAttribute CellScreen::ClassAttribute(unsigned char b) const {
  if (!classColouring) return currentAttribute;
  std::uint8_t mask;
  if (b >= '0' && b <= '9') mask = classMasks[kDigitMask];
  else if ((b >= 'a' && b <= 'z') || b == ' ') mask = classMasks[kLowercaseMask];
  else if (b >= 'A' && b <= 'Z') mask = classMasks[kUppercaseMask];
  else mask = classMasks[kOtherAsciiMask];
  return static_cast<CellAttribute>(currentAttribute ^ mask);
}

CellAttribute CellScreen::PairAttribute(unsigned char lead, unsigned char trail) const {
  if (!classColouring) return currentAttribute;
  std::uint8_t mask = 0;
  // The order matters: pairs outside lead A1 to F7 with trail A1 or above are sorted out first,
  // then lead A9, the table lines, before the symbols up to AF that would include it. Leads from
  // B0 on keep mask 0 and so the current attribute.
  if (lead < 0xA1 || lead >= 0xF8 || trail < 0xA1) mask = classMasks[kOtherDoubleByteMask];
  else if (lead == 0xA9) mask = classMasks[kTableLineMask];
  else if (lead <= 0xAF) mask = classMasks[kSymbolMask];
  return static_cast<CellAttribute>(currentAttribute ^ mask);
}

// --- output at the cursor ----------------------------------------------------------

void CellScreen::MoveTo(int column, int row) {
  // The position counts from 1 and is not checked here; each writing method checks it and does
  // nothing when it lies outside.
  cursorColumn = column;
  cursorRow = row;
}

// Double-byte repair, judged on the row's old characters: a pair cut by the
// run's end loses its second byte, a pair cut by its start its first byte.
void CellScreen::RepairAround(int column, int count) {
  unsigned char* chars = RowChars(Buffer::kComposed, cursorRow - 1);
  const int after = column + count;
  // Both cuts are judged before either blank is written. In C4 E3 C4 E3 with a run of one cell at
  // column 1, a blank put at column 0 first would shift the pairing, and column 2 would wrongly
  // pass for a second byte.
  const bool cutAtEnd = after < bufferColumns_ && IsSecondByte(chars, bufferColumns_, after);
  const bool cutAtStart = column > 0 && IsSecondByte(chars, bufferColumns_, column);
  if (cutAtEnd) chars[after] = ' ';
  if (cutAtStart) chars[column - 1] = ' ';
}

void CellScreen::PutChars(unsigned char byte, int count) {
  if (cursorRow < 1 || cursorRow > bufferRows_ || cursorColumn < 1) return;
  // The run is cut at the row's edge: with 80 columns and the cursor at 78, three cells are left.
  const int n = std::min(count, columns_ - cursorColumn + 1);
  if (n < 1) return;
  const int column = cursorColumn - 1;
  // This has to come before the memset, because the repair reads the characters about to be
  // overwritten.
  if (doubleByteRepair) RepairAround(column, n);
  const CellAttribute attr = byte < 0x80 ? ClassAttribute(byte) : currentAttribute;
  std::memset(RowChars(Buffer::kComposed, cursorRow - 1) + column, byte, static_cast<std::size_t>(n));
  std::memset(RowAttrs(Buffer::kComposed, cursorRow - 1) + column, attr, static_cast<std::size_t>(n));
  // After a run up to the edge the cursor stands one past the last column, and a further write
  // finds no room and does nothing.
  cursorColumn += n;
  MarkStatusChanged(cursorRow - 1);
}

// A count of a whole row is enough from any column, as PutChars cuts it at the edge.
void CellScreen::ClearToEnd() { PutChars(' ', columns_); }

void CellScreen::WriteText(std::string_view text) {
  if (cursorRow < 1 || cursorRow > bufferRows_ || cursorColumn < 1) return;
  const int n = std::min(static_cast<int>(text.size()), columns_ - cursorColumn + 1);
  if (n < 1) return;
  const int column = cursorColumn - 1;
  if (doubleByteRepair) RepairAround(column, n);
  unsigned char* chars = RowChars(Buffer::kComposed, cursorRow - 1) + column;
  unsigned char* attrs = RowAttrs(Buffer::kComposed, cursorRow - 1) + column;
  for (int i = 0; i < n;) {
    const auto b = static_cast<unsigned char>(text[static_cast<std::size_t>(i)]);
    // Tests against the whole text, not the n cells that fit: a pair cut by the row's edge still
    // gets its pair attribute, though its second byte is not stored.
    if (b >= 0x80 && static_cast<std::size_t>(i) + 1 < text.size()) {
      const auto t = static_cast<unsigned char>(text[static_cast<std::size_t>(i) + 1]);
      const CellAttribute a = PairAttribute(b, t);
      chars[i] = b;
      attrs[i] = a;
      if (i + 1 < n) {
        chars[i + 1] = t;
        attrs[i + 1] = a;
      }
      i += 2;
    } else {
      chars[i] = b;
      attrs[i] = b < 0x80 ? ClassAttribute(b) : currentAttribute;
      ++i;
    }
  }
  cursorColumn += n;
  MarkStatusChanged(cursorRow - 1);
}

int CellScreen::WriteLineText(std::string_view text, int first, int width, int flags) {
  text = textcore::ToZero(text);
  if (cursorRow < 1 || cursorRow > bufferRows_ || cursorColumn < 1) return 0;
  const int room = columns_ - cursorColumn + 1;
  // The sign of the width is a switch: a negative width also pads with blanks up to its size.
  const int limit = std::abs(width);
  // first counts display positions from 1, so this many positions lie left of the visible edge and
  // are passed over.
  const int skip = std::max(first - 1, 0);
  unsigned char* chars = RowChars(Buffer::kComposed, cursorRow - 1) + (cursorColumn - 1);
  unsigned char* attrs = RowAttrs(Buffer::kComposed, cursorRow - 1) + (cursorColumn - 1);
  int consumed = 0;  // cells of the width used, from the cursor
  auto put = [&](unsigned char ch, CellAttribute a) {
    // A cell past the row's edge is counted but not stored, which is why the count is limited to
    // the room before the cursor moves.
    if (consumed < room) {
      chars[consumed] = ch;
      attrs[consumed] = a;
    }
    ++consumed;
  };

  int pos = 0;  // display position of the next unit in the line
  std::size_t i = 0;
  while (i < text.size() && consumed < limit) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      if (pos >= skip) {
        if (b == 0x7F) {
          // A marked soft space keeps the current background and takes the background number of
          // the code attribute as its foreground: 0x1F with code attribute 0x60 gives 0x16.
          if (flags & kMarkSoftSpaces)
            put(0x7F, static_cast<CellAttribute>((currentAttribute & 0xF0) + codeAttribute / 16));
          else put(' ', ClassAttribute(' '));
        } else {
          put(b, ClassAttribute(b));
        }
      }
      ++pos;
      ++i;
      continue;
    }
    if (i + 1 >= text.size()) break;  // a lead byte at the very end
    const auto t = static_cast<unsigned char>(text[i + 1]);
    i += 2;
    if (textcore::IsControlCode(b, t)) {
      // A hidden code takes up no display position, so pos stays where it is.
      if (!(flags & kShowCodeNames)) continue;
      const char code[2] = {static_cast<char>(b), static_cast<char>(t)};
      const std::string name = textcore::ControlCodeName(code);
      const int len = static_cast<int>(name.size());
      // The bytes of the name that lie left of the edge: with skip 5, pos 3 and a name of 6 bytes,
      // the first 2 are left out. A name wholly to the left gives s = len, and nothing is written.
      int s = std::clamp(skip - pos, 0, len);
      pos += len;
      if (s > 0 && s < len && !textcore::IsCharBoundary(name, s)) {
        put(' ', codeAttribute);  // the half of a name character left of the edge
        ++s;
      }
      const int taken = std::min(len - s, limit - consumed);
      const int start = consumed;
      for (int k = 0; k < taken; ++k)
        put(static_cast<unsigned char>(name[static_cast<std::size_t>(s + k)]), codeAttribute);
      // A name character cut by the width or the row's end shows as a blank.
      const int written = std::clamp(room - start, 0, taken);
      if (written > 0 && s + written < len) {
        // If the last byte stored begins a double-byte character, its second half was cut off, and
        // the byte on its own would pair up with whatever follows it in the row.
        const int last = s + written - 1;
        if (static_cast<unsigned char>(name[static_cast<std::size_t>(last)]) >= 0x80 &&
            textcore::IsCharBoundary(name, last))
          chars[start + written - 1] = ' ';
      }
      continue;
    }
    const int leftInWidth = limit - consumed;
    const int leftInRoom = room - consumed;
    // A pair is stored whole or not at all. Where an edge leaves one of its cells visible, that
    // cell becomes a blank: with skip 3 and pos 2, position 3 would hold the second byte alone.
    if (pos >= skip && leftInWidth >= 2 && leftInRoom >= 2) {
      const CellAttribute a = PairAttribute(b, t);
      put(b, a);
      put(t, a);
    } else if (pos + 1 == skip || (pos >= skip && (leftInWidth == 1 || leftInRoom == 1))) {
      put(' ', currentAttribute);
    }
    pos += 2;
  }
  int cells = std::min(consumed, std::max(room, 0));
  if (width < 0) {
    const CellAttribute pad = static_cast<CellAttribute>(currentAttribute ^ classMasks[kLowercaseMask]);
    // Padding stops at the width or the row's edge, whichever comes first: width -10 with 4 cells
    // written and room for 8 adds 4 blanks.
    const int missing = std::min(limit, std::max(room, 0)) - cells;
    for (int k = 0; k < missing; ++k) {
      chars[cells + k] = ' ';
      attrs[cells + k] = pad;
    }
    if (missing > 0) cells += missing;
  }
  cursorColumn += cells;
  MarkStatusChanged(cursorRow - 1);
  // The cells taken by the text, without the padding; the cursor has moved by the padded count.
  return consumed;
}

void CellScreen::ColorRun(int count) {
  if (cursorRow < 1 || cursorRow > bufferRows_ || cursorColumn < 1) return;
  // Recolours cells without touching their characters. A negative count replaces the background
  // alone: 0x1A under a current attribute of 0xE0 becomes 0xEA.
  const int n = std::min(std::abs(count), columns_ - cursorColumn + 1);
  unsigned char* attrs = RowAttrs(Buffer::kComposed, cursorRow - 1) + (cursorColumn - 1);
  for (int k = 0; k < n; ++k)
    attrs[k] = count < 0 ? static_cast<unsigned char>((attrs[k] & 0x0F) | (currentAttribute & 0xF0)) : currentAttribute;
  MarkStatusChanged(cursorRow - 1);
}

// --- damage and scrolling ------------------------------------------------------------

void CellScreen::InvalidateRows(int top, int bottom) {
  if (top >= bottom) return;
  const int lh = std::max(1, lineHeight);
  // Starts one row above the damaged one: with lines of 20 and no offset, pixels 45 to 59 forget
  // rows 1 and 2. The bottom is exclusive, hence the - 1 in the next line.
  const int first = std::max(0, (top - lh - topOffset) / lh);
  const int last = std::min(bufferRows_ - 1, (bottom - 1 - topOffset) / lh);
  for (int r = first; r <= last; ++r) {
    std::memset(RowChars(Buffer::kShown, r), 0, static_cast<std::size_t>(bufferColumns_));
    shownStatus_[static_cast<std::size_t>(r)].ch = 0;
    paintedStatus_[static_cast<std::size_t>(r)].rect = QRect();
  }
}

void CellScreen::ScrollUp() {
  // The region goes first, because it marks the rows to be painted anew in the shown status cells,
  // and ShiftStatusCells reads those marks. The region methods below leave the status cells
  // unshifted.
  ScrollRegion(1, 1, rows_, columns_, true);
  ShiftStatusCells(true);
}

void CellScreen::ScrollDown() {
  ScrollRegion(1, 1, rows_, columns_, false);
  ShiftStatusCells(false);
}

void CellScreen::ScrollRegionUp(int column, int row, int rowCount, int columnCount) {
  ScrollRegion(column, row, rowCount, columnCount, true);
}

void CellScreen::ScrollRegionDown(int column, int row, int rowCount, int columnCount) {
  ScrollRegion(column, row, rowCount, columnCount, false);
}

void CellScreen::ScrollRegion(int column, int row, int rowCount, int columnCount, bool up) {
  const int c = column - 1;
  const int r = row - 1;
  if (c < 0 || r < 0) return;
  // The region is cut to the rows and columns in use, so the moves below stay inside the buffers.
  rowCount = std::min(rowCount, std::min(rows_, bufferRows_) - r);
  columnCount = std::min(columnCount, std::min(columns_, bufferColumns_) - c);
  if (rowCount <= 0 || columnCount <= 0) return;
  ForgetPaintedStatus();  // the image's status cells may have moved

  // The window's pixels: only the rows that lie wholly inside the client area
  // are moved; the rows whose pixels were not moved are painted anew.
  const QSize client = ClientSize();
  const int lh = std::max(1, lineHeight);
  const int top = r * lh + topOffset;
  int bottom = top + rowCount * lh;
  const int left = c * cellWidth;
  const int right = std::min(client.width(), left + columnCount * cellWidth);
  bottom = std::min(bottom, client.height());
  int movedRows = 0;  // rows of the region whose shown copy moves with the pixels
  if (top < client.height() && left < client.width() && rowCount > 1 && bottom - top > lh) {
    // One line is taken off because a row needs a neighbour to move into. Ten rows of 20 in a
    // height of 195 give 175 / 20 = 8: the tenth row is partly outside the client area, and its
    // pixels cannot be used.
    movedRows = std::min(rowCount - 1, (bottom - top - lh) / lh);
    if (up) ScrollPixels(QRect(left, top + lh, right - left, movedRows * lh), -lh);
    else ScrollPixels(QRect(left, top, right - left, movedRows * lh), lh);
  }

  const auto n = static_cast<std::size_t>(columnCount);
  auto moveRow = [&](Buffer buffer, int to, int from) {
    std::memmove(RowChars(buffer, to) + c, RowChars(buffer, from) + c, n);
    std::memmove(RowAttrs(buffer, to) + c, RowAttrs(buffer, from) + c, n);
  };
  auto blankRow = [&](Buffer buffer, int at) {
    std::memset(RowChars(buffer, at) + c, ' ', n);
    std::memset(RowAttrs(buffer, at) + c, currentAttribute, n);
  };
  auto forgetRow = [&](int at) {
    // Zeroed characters no longer match the composed row, so it counts as not shown.
    std::memset(RowChars(Buffer::kShown, at) + c, 0, n);
    shownStatus_[static_cast<std::size_t>(at)].ch = 0;
  };
  if (up) {
    // Copies from the top down, so that each row is read before it is overwritten; scrolling down
    // has to run from the bottom for the same reason.
    for (int k = r; k < r + rowCount - 1; ++k) moveRow(Buffer::kComposed, k, k + 1);
    blankRow(Buffer::kComposed, r + rowCount - 1);
    // The shown copy must follow the pixels exactly. With 8 of 10 rows moved, rows 0 to 7 take the
    // copy of the row below, and rows 8 and 9 are forgotten.
    for (int k = r; k < r + movedRows; ++k) moveRow(Buffer::kShown, k, k + 1);
    for (int k = r + movedRows; k < r + rowCount; ++k) forgetRow(k);
  } else {
    for (int k = r + rowCount - 1; k > r; --k) {
      moveRow(Buffer::kComposed, k, k - 1);
      moveRow(Buffer::kShown, k, k - 1);
    }
    blankRow(Buffer::kComposed, r);
    // The freed row at the top still has its old pixels, so its shown copy is dropped as well.
    forgetRow(r);
    // Rows whose pixels did not come down with them are painted anew.
    for (int k = r + movedRows + 1; k < r + rowCount; ++k) forgetRow(k);
  }
}

void CellScreen::ShiftStatusCells(bool up) {
  auto shift = [up](std::vector<StatusCell>& cells) {
    if (cells.size() < 2) return;
    // The ranges overlap, so the downward shift must copy from the end. The row freed by either
    // shift keeps its old status cell until it is set again.
    if (up) std::move(cells.begin() + 1, cells.end(), cells.begin());
    else std::move_backward(cells.begin(), cells.end() - 1, cells.end());
  };
  // The shown status cells of the rows forgotten by the scroll stay forgotten.
  std::vector<bool> forgotten(shownStatus_.size());
  // The marks are noted by row before the shift, which would otherwise move a neighbour's cell
  // over them and make a forgotten row look painted.
  for (std::size_t k = 0; k < shownStatus_.size(); ++k) forgotten[k] = shownStatus_[k].ch == 0;
  shift(status_);
  shift(shownStatus_);
  for (std::size_t k = 0; k < shownStatus_.size(); ++k)
    if (forgotten[k]) shownStatus_[k].ch = 0;
}

}  // namespace app
