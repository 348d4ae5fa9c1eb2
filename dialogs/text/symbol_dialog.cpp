/*
 * Lets the user pick a symbol from eight scrolling grids or from a table of 18 quick symbols.
 * PageSymbols lists a page's codes as bytes; BuildPage converts them to display strings when the
 * page is first shown and gives them to its SymbolEdit, so one index serves both lists. The dialog
 * edits its own copy of the quick table, and Store writes that copy to the settings on OK or on
 * inserting. Inserting puts the chosen symbol in entry 0, stores the table and closes with
 * kInsert.
 */
#include "dialogs/text/symbol_dialog.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QPaintEvent>
#include <QPainter>
#include <QTabBar>
#include <QVBoxLayout>
#include <algorithm>

#include "dialogs/controls/dialog_text.h"
#include "platform/cp936.h"
#include "platform/qt/qt_text.h"

namespace dialogs {

namespace {

using text::Text;

constexpr const char* kTabTexts[SymbolDialog::kPageCount] = {"符号(GB)",  "符号(GBK)", "汉字(GB)",  "汉字(GBK)",
                                                             "西体符号1", "西体符号2", "西体符号3", "西体符号4"};
constexpr const char* kEditIds[SymbolDialog::kPageCount] = {"1037", "1039", "1049", "1055",
                                                            "1057", "1040", "1041", "1042"};
constexpr int kFirstQuickButton = 1108;

// Appends two-byte codes in code order, with both ranges inclusive. The trail byte 0x7F is not
// used in GBK, so trails 0x40 to 0x96 give 86 codes for a lead byte, not 87.
void AddPairs(std::vector<std::string>& out, int firstLead, int lastLead, int firstTrail, int lastTrail) {
  for (int lead = firstLead; lead <= lastLead; ++lead)
    for (int trail = firstTrail; trail <= lastTrail; ++trail)
      if (trail != 0x7F) out.push_back({static_cast<char>(lead), static_cast<char>(trail)});
}

QString Shown(std::string_view symbol) {
  // The cast to unsigned char keeps bytes from 0x80 up from turning into negative values.
  if (symbol.size() == 1) return QString(QChar(static_cast<unsigned char>(symbol[0])));
  const QString shown = platform::FromGbk(symbol);
  // A code the code page leaves unassigned is an empty cell.
  if (shown.size() != 1 || shown[0] == QChar::ReplacementCharacter) return {};
  return shown;
}

// The reverse of the packing in CurrentSymbol: the low byte comes first, and a high byte of 0
// means a single-byte symbol. 0xA1B0 gives the bytes B0 A1, 0x0041 gives "A".
std::string SymbolText(const document::QuickSymbol& entry) {
  std::string s(1, static_cast<char>(entry.character & 0xFF));
  if (entry.character >> 8) s += static_cast<char>(entry.character >> 8);
  return s;
}

}  // namespace

// --- the page edits ------------------------------------------------------------------------------

SymbolEdit::SymbolEdit(QWidget* parent) : QAbstractScrollArea(parent) {
  viewport()->setCursor(Qt::ArrowCursor);
  // A click selects without taking the focus; the dialog gives it.
  setFocusPolicy(Qt::TabFocus);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // A bar that is always there keeps the viewport width, and with it the number of columns,
  // independent of how many symbols the page has.
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
}

// The cell height comes from the current font, so the font must be set before this call. The limit
// of 1 makes a cell at least 9 pixels wide, which keeps the divisions by the cell size valid.
void SymbolEdit::SetSymbols(std::vector<QString> shown, int glyphWidth) {
  shown_ = std::move(shown);
  const QFontMetrics metrics(font());
  glyphWidth_ = std::max(1, glyphWidth);
  // A few pixels on either side keep neighbouring glyphs apart.
  cell_ = QSize(glyphWidth_ + 8, metrics.height() + 6);
  // An empty list has no selection; otherwise an earlier index is cut to the new length, and -1
  // stays -1.
  selected_ = shown_.empty() ? -1 : std::clamp(selected_, -1, Count() - 1);
  verticalScrollBar()->setValue(0);
  UpdateScrollRange();
  viewport()->update();
}

// At least one column even in a viewport narrower than a cell, since other methods divide by this.
// Cells 29 wide in a viewport of 470 give 16 columns.
int SymbolEdit::Columns() const { return std::max(1, viewport()->width() / cell_.width()); }

// Rounded up so that a partly filled last row counts: 730 symbols in 16 columns make 46 rows.
int SymbolEdit::Rows() const { return (Count() + Columns() - 1) / Columns(); }

void SymbolEdit::UpdateScrollRange() {
  QScrollBar* bar = verticalScrollBar();
  bar->setSingleStep(cell_.height());
  // A page step is a whole number of rows, at least one: a viewport of 320 with cells 27 high
  // steps by 297.
  bar->setPageStep(std::max(cell_.height(), viewport()->height() - viewport()->height() % cell_.height()));
  bar->setRange(0, std::max(0, Rows() * cell_.height() - viewport()->height()));
}

// The rectangle is in viewport coordinates, so it changes with the scroll position and its top is
// negative for rows scrolled off above. An index outside the list gives an empty rectangle.
QRect SymbolEdit::CellRect(int index) const {
  if (index < 0 || index >= Count()) return {};
  const int columns = Columns();
  return QRect((index % columns) * cell_.width(), (index / columns) * cell_.height() - verticalScrollBar()->value(),
               cell_.width(), cell_.height());
}

int SymbolEdit::IndexAt(QPoint point) const {
  // Integer division rounds towards zero, so a point slightly left of the grid would otherwise
  // count as column 0.
  if (point.x() < 0 || point.y() < 0) return -1;
  const int column = point.x() / cell_.width();
  // The strip to the right of the last whole column belongs to no cell; without this test it would
  // yield the first symbol of the next row.
  if (column >= Columns()) return -1;
  const int index = (point.y() + verticalScrollBar()->value()) / cell_.height() * Columns() + column;
  return index < Count() ? index : -1;
}

// An index out of range leaves the selection as it was.
void SymbolEdit::Select(int index) {
  if (index < 0 || index >= Count()) return;
  selected_ = index;
  // Scrolled so that the whole cell shows.
  const QRect cell = CellRect(index);
  QScrollBar* bar = verticalScrollBar();
  // The cell position already includes the scroll value, so the bar moves just by the part that is
  // cut off. With cells 27 high and a viewport of 320, the twelfth row at scroll 0 ends at bottom
  // 323, and the bar goes to 323 + 1 - 320 = 4.
  if (cell.top() < 0) bar->setValue(bar->value() + cell.top());
  else if (cell.bottom() >= viewport()->height())
    bar->setValue(bar->value() + cell.bottom() + 1 - viewport()->height());
  viewport()->update();
}

void SymbolEdit::paintEvent(QPaintEvent* event) {
  QPainter painter(viewport());
  painter.fillRect(event->rect(), palette().base());
  if (shown_.empty()) return;
  const QFontMetrics metrics(font());
  const int columns = Columns();
  // Only rows that can be visible are visited, which matters on a page of thousands of symbols.
  // The end goes one row further to include a row cut off at the bottom.
  const int first = std::max(0, verticalScrollBar()->value() / cell_.height()) * columns;
  const int last =
      std::min(Count(), (verticalScrollBar()->value() + viewport()->height()) / cell_.height() * columns + columns);
  painter.setFont(font());
  for (int i = first; i < last; ++i) {
    const QRect cell = CellRect(i);
    if (!cell.intersects(event->rect())) continue;
    const bool selected = i == selected_;
    if (selected) painter.fillRect(cell, palette().highlight());
    const QString& text = shown_[static_cast<std::size_t>(i)];
    // A code without a character keeps its cell, so that positions still match the dialog's list
    // of codes.
    if (text.isEmpty()) continue;
    painter.setPen(selected ? palette().highlightedText().color() : palette().text().color());
    // Centred in the cell; a glyph wider than its room is narrowed to it.
    const int advance = metrics.horizontalAdvance(text);
    painter.save();
    // With the origin at the middle of the cell, scaling narrows the glyph towards its centre. An
    // advance of 42 with room for 21 is drawn in a rectangle 42 wide at scale 0.5. The save and
    // restore around it stop the transform from adding up over the cells.
    painter.translate(cell.center().x() + 0.5, cell.top());
    if (advance > glyphWidth_) painter.scale(static_cast<double>(glyphWidth_) / advance, 1.0);
    const int width = std::max(advance, glyphWidth_);
    painter.drawText(QRect(-width / 2, 0, width, cell.height()), Qt::AlignCenter, text);
    painter.restore();
  }
}

void SymbolEdit::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  // The new width may change the number of columns and move the selected cell to another row. The
  // range is renewed first because the bar limits the value Select gives it.
  UpdateScrollRange();
  if (selected_ >= 0) Select(selected_);
}

void SymbolEdit::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const int index = IndexAt(event->position().toPoint());
  if (index >= 0) Select(index);
}

void SymbolEdit::mouseReleaseEvent(QMouseEvent*) {}

void SymbolEdit::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const int index = IndexAt(event->position().toPoint());
  if (index < 0) return;
  // The selection must be set before the callback, which inserts the selected symbol.
  Select(index);
  if (doubleClicked) doubleClicked();
}

void SymbolEdit::keyPressEvent(QKeyEvent* event) {
  // The dialog's quick keys come first; when the hook returns true the dialog has already been
  // told to close.
  if (keyPressed && keyPressed(event)) return;
  const int columns = Columns();
  const int rows = std::max(1, viewport()->height() / cell_.height());
  // Without a selection the keys move as if from the first symbol.
  const int at = std::max(0, selected_);
  int to = -1;
  switch (event->key()) {
    case Qt::Key_Left: to = at - 1; break;
    case Qt::Key_Right: to = at + 1; break;
    case Qt::Key_Up: to = at - columns; break;
    case Qt::Key_Down: to = at + columns; break;
    // Moving past the first row stops there in the same column: with 16 columns and 11 visible
    // rows, 100 goes to 4. Page Down stops at the last symbol instead, whatever its column.
    case Qt::Key_PageUp: to = std::max(at % columns, at - columns * rows); break;
    case Qt::Key_PageDown: to = std::min(Count() - 1, at + columns * rows); break;
    case Qt::Key_Home: to = 0; break;
    case Qt::Key_End: to = Count() - 1; break;
    default:
      // Enter, Esc and the rest go on to the dialog.
      event->ignore();
      return;
  }
  // A step past either end is dropped, so Up in the first row changes nothing, while Left and
  // Right run on between rows.
  if (to >= 0 && to < Count()) Select(to);
}

// --- the dialog ------------------------------------------------------------------------------------

std::vector<std::string> SymbolDialog::PageSymbols(int page) {
  std::vector<std::string> out;
  switch (page) {
    case 0:
      AddPairs(out, 0xA1, 0xA7, 0xA1, 0xFE);
      AddPairs(out, 0xA8, 0xA8, 0xA1, 0xE9);
      out.erase(out.begin());  // 0xA1A1, the full-width space
      break;
    case 1:
      AddPairs(out, 0xA8, 0xA8, 0x40, 0x96);
      AddPairs(out, 0xA9, 0xA9, 0x40, 0x6E);
      break;
    case 2: AddPairs(out, 0xB0, 0xF7, 0xA1, 0xFE); break;
    case 3:
      AddPairs(out, 0x81, 0xA0, 0x40, 0xFE);
      AddPairs(out, 0xAA, 0xFE, 0x40, 0xA0);
      break;
    default:
      if (page >= 4 && page < kPageCount)
        for (int b = 0x21; b <= 0x7E; ++b) out.emplace_back(1, static_cast<char>(b));
  }
  return out;
}

SymbolDialog::SymbolDialog(QWidget* parent) : QDialog(parent) {
  setWindowTitle(Text("符号插入对话框"));
  // Changes to the quick symbols go to this copy, so Cancel drops them.
  table_ = document::theAppSettings.quickSymbols;
  auto* layout = new QHBoxLayout(this);

  auto* pages = new QVBoxLayout;
  tabs_ = new QTabBar(this);
  tabs_->setObjectName(QStringLiteral("1146"));
  for (const char* text : kTabTexts) tabs_->addTab(Text(text));
  pages->addWidget(tabs_);
  QFont chinese(Text("宋体"));
  chinese.setPixelSize(21);
  for (int page = 0; page < kPageCount; ++page) {
    auto* edit = new SymbolEdit(this);
    edit->setObjectName(QString::fromLatin1(kEditIds[page]));
    QFont font = chinese;
    if (page >= 4) {
      // The page's symbol font: the Western slots 21 to 24.
      const auto& slot = document::theAppSettings.westernFonts[static_cast<std::size_t>(17 + page)];
      font = QFont(platform::FromGbk(std::string_view(slot.faceName.data())));
      font.setPixelSize(26);
    }
    edit->setFont(font);
    edit->setMinimumSize(470, 320);
    edit->doubleClicked = [this] { OnInsert(); };
    edit->keyPressed = [this](QKeyEvent* event) {
      const int entry = QuickKeyEntry(event);
      return entry > 0 && OnQuickKey(entry);
    };
    edits_[static_cast<std::size_t>(page)] = edit;
    pages->addWidget(edit);
  }
  layout->addLayout(pages);

  auto* side = new QVBoxLayout;
  side->addWidget(new QLabel(Text("常用符号表"), this));
  auto* grid = new QGridLayout;
  for (int i = 0; i < 18; ++i) {
    // Entries 1 to 9 are labelled with digits and 10 to 18 with A to I. The second nine fill the
    // right half of the grid: i = 10 is B, in row 1, columns 2 and 3.
    const char key = i < 9 ? static_cast<char>('1' + i) : static_cast<char>('A' + i - 9);
    auto* label = new QLabel(QStringLiteral("&%1:").arg(QChar(key)), this);
    auto* button = new QPushButton(this);
    button->setObjectName(QString::number(kFirstQuickButton + i));
    button->setFixedSize(36, 36);
    button->setAutoDefault(false);
    button->setFont(chinese);
    // Alt with the label's key clicks the button and so assigns the selected symbol, while the key
    // without Alt inserts the entry.
    label->setBuddy(button);
    grid->addWidget(label, i % 9, (i / 9) * 2);
    grid->addWidget(button, i % 9, (i / 9) * 2 + 1);
    connect(button, &QPushButton::clicked, this, [this, i] { OnQuickButton(i + 1); });
    buttons_[static_cast<std::size_t>(i)] = button;
  }
  side->addLayout(grid);
  auto* restore = new QPushButton(Text("恢复默认常用符号(&T)"), this);
  restore->setObjectName(QStringLiteral("2010"));
  auto* insert = new QPushButton(Text("插入(&N)"), this);
  insert->setObjectName(QStringLiteral("2011"));
  auto* ok = new QPushButton(Text("确定"), this);
  ok->setObjectName(QStringLiteral("1"));
  auto* cancel = new QPushButton(Text("取消"), this);
  cancel->setObjectName(QStringLiteral("2"));
  for (QPushButton* b : {restore, insert, ok, cancel}) {
    b->setAutoDefault(false);
    side->addWidget(b);
  }
  insert->setDefault(true);
  layout->addLayout(side);
  connect(restore, &QPushButton::clicked, this, [this] { OnRestoreDefaults(); });
  connect(insert, &QPushButton::clicked, this, [this] { OnInsert(); });
  // OK keeps the changed quick table but inserts nothing.
  connect(ok, &QPushButton::clicked, this, [this] {
    Store();
    accept();
  });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

  RepaintButtons();
  // The remembered page comes from the settings and is limited to the existing tabs. The tab is
  // set before the signal is connected, so ShowPage runs once here and not twice.
  const int last = std::clamp(document::theAppSettings.lastTabPages[2], 0, kPageCount - 1);
  tabs_->setCurrentIndex(last);
  ShowPage(last);
  connect(tabs_, &QTabBar::currentChanged, this, [this](int page) { ShowPage(page); });
}

int SymbolDialog::Page() const { return tabs_->currentIndex(); }

void SymbolDialog::ShowPage(int page) {
  if (page < 0 || page >= kPageCount) return;
  if (tabs_->currentIndex() != page) tabs_->setCurrentIndex(page);
  // Written straight to the settings, so the page is remembered even after Cancel.
  document::theAppSettings.lastTabPages[2] = page;
  for (int p = 0; p < kPageCount; ++p) edits_[static_cast<std::size_t>(p)]->setVisible(p == page);
  // Pages are filled on first display, which spares the large Chinese pages until they are wanted.
  // This must come before the selection below, because Select ignores an index in an empty list.
  if (!built_[static_cast<std::size_t>(page)]) BuildPage(page);
  edits_[static_cast<std::size_t>(page)]->setFocus();
  // The shown page's first symbol is selected.
  SelectSymbol(0);
}

void SymbolDialog::BuildPage(int page) {
  // Each override cursor is stacked, so it needs its matching restore at the end.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  SymbolEdit* edit = edits_[static_cast<std::size_t>(page)];
  std::vector<std::string>& symbols = symbols_[static_cast<std::size_t>(page)];
  symbols = PageSymbols(page);
  std::vector<QString> shown;
  shown.reserve(symbols.size());
  for (const std::string& symbol : symbols) shown.push_back(Shown(symbol));
  // Every cell as wide as the widest symbol of the page, at most two
  // Chinese characters; the Chinese character pages are all as wide as one.
  const QFontMetrics metrics(edit->font());
  const int chinese = std::max(1, metrics.horizontalAdvance(Text("一")));
  int widest = chinese;
  // On the other pages each string is measured; a glyph wider than the limit passed below is
  // narrowed when painted.
  if (page != 2 && page != 3) {
    widest = 1;
    for (const QString& s : shown) widest = std::max(widest, metrics.horizontalAdvance(s));
  }
  edit->SetSymbols(std::move(shown), std::min(widest, 2 * chinese));
  built_[static_cast<std::size_t>(page)] = true;
  QApplication::restoreOverrideCursor();
}

void SymbolDialog::SelectSymbol(int index) {
  const int page = Page();
  if (page < 0) return;
  edits_[static_cast<std::size_t>(page)]->Select(index);
}

// Returns the selected symbol with the page number plus 1 as fontKind, so that 0 can mean no
// symbol; callers test for that. The first byte goes into the low half: B0 A1 on page 2 gives
// fontKind 3 and character 0xA1B0.
document::QuickSymbol SymbolDialog::CurrentSymbol() const {
  const int page = Page();
  if (page < 0) return {};
  const int index = edits_[static_cast<std::size_t>(page)]->Selected();
  const std::vector<std::string>& symbols = symbols_[static_cast<std::size_t>(page)];
  if (index < 0 || static_cast<std::size_t>(index) >= symbols.size()) return {};
  const std::string& symbol = symbols[static_cast<std::size_t>(index)];
  document::QuickSymbol entry;
  entry.fontKind = static_cast<std::uint16_t>(page + 1);
  entry.character = static_cast<std::uint16_t>(static_cast<unsigned char>(symbol[0]) |
                                               (symbol.size() > 1 ? static_cast<unsigned char>(symbol[1]) << 8 : 0));
  return entry;
}

// Button i shows entry i + 1, since entry 0 holds the symbol last inserted and has no button.
void SymbolDialog::RepaintButtons() {
  for (int i = 0; i < 18; ++i) {
    const document::QuickSymbol& entry = table_[static_cast<std::size_t>(i + 1)];
    QPushButton* button = buttons_[static_cast<std::size_t>(i)];
    if (entry.fontKind == 0) {
      button->setText(QStringLiteral("--"));
      continue;
    }
    QFont font = button->font();
    if (entry.fontKind > 4) {
      // The same slots as the page fonts: fontKind 5, from page 4, takes slot 21.
      const auto& slot = document::theAppSettings.westernFonts[static_cast<std::size_t>(16 + entry.fontKind)];
      font.setFamily(platform::FromGbk(std::string_view(slot.faceName.data())));
    }
    button->setFont(font);
    button->setText(Shown(SymbolText(entry)));
  }
}

void SymbolDialog::Store() { document::theAppSettings.quickSymbols = table_; }

// Puts the selected symbol into the entry, replacing what was there. The focus returns to the page
// so that the arrow keys work on at once.
void SymbolDialog::OnQuickButton(int entry) {
  const document::QuickSymbol symbol = CurrentSymbol();
  if (symbol.fontKind != 0 && entry >= 1 && entry <= 18) {
    table_[static_cast<std::size_t>(entry)] = symbol;
    RepaintButtons();
  }
  if (Page() >= 0) edits_[static_cast<std::size_t>(Page())]->setFocus();
}

// The defaults replace the working copy only and reach the settings with OK or an insertion.
void SymbolDialog::OnRestoreDefaults() {
  table_ = document::AppSettings::GetDefaultQuickSymbols();
  RepaintButtons();
}

// Without a selected symbol the dialog stays open. Otherwise Store also saves any quick entries
// changed before.
void SymbolDialog::OnInsert() {
  const document::QuickSymbol symbol = CurrentSymbol();
  if (symbol.fontKind == 0) {
    if (Page() >= 0) edits_[static_cast<std::size_t>(Page())]->setFocus();
    return;
  }
  table_[0] = symbol;
  Store();
  done(kInsert);
}

bool SymbolDialog::OnQuickKey(int entry) {
  // False for an empty entry lets the key go on to its ordinary handling.
  if (entry < 1 || entry > 18 || table_[static_cast<std::size_t>(entry)].fontKind == 0) return false;
  table_[0] = table_[static_cast<std::size_t>(entry)];
  Store();
  done(kInsert);
  return true;
}

int SymbolDialog::QuickKeyEntry(const QKeyEvent* event) {
  if (event->modifiers() & Qt::AltModifier) return 0;
  const int key = event->key();
  if (key >= Qt::Key_1 && key <= Qt::Key_9) return key - Qt::Key_1 + 1;
  if (key >= Qt::Key_A && key <= Qt::Key_I) return key - Qt::Key_A + 10;
  return 0;
}

// Catches quick keys that the focused control has not used, such as those pressed while a button
// has the focus.
void SymbolDialog::keyPressEvent(QKeyEvent* event) {
  if (const int entry = QuickKeyEntry(event); entry > 0 && OnQuickKey(entry)) return;
  QDialog::keyPressEvent(event);
}

}  // namespace dialogs
