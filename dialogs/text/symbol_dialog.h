// The symbol insertion dialog ("符号插入对话框"): the characters of the GB
// and GBK symbol and Chinese character areas and of the four symbol fonts on
// eight pages, 18 quick symbols on buttons, and the symbol to insert. It
// works on a copy of the settings' quick-symbol table and writes it back
// only with OK, Insert or a quick-symbol key.
#pragma once

#include <QAbstractScrollArea>
#include <QDialog>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "document/files/settings_blobs.h"

class QPushButton;
class QTabBar;

namespace dialogs {

// One page's symbols: a grid of cells of one size, each symbol drawn centred
// in its own cell, so that neighbours never touch and every column stays in
// place whatever the glyphs' widths. A click selects the symbol under the
// pointer, a double click inserts it; the arrow keys move the selection.
class SymbolEdit : public QAbstractScrollArea {
 public:
  explicit SymbolEdit(QWidget* parent);

  // The symbols as shown, in order (an empty text is an empty cell), and
  // the room a glyph has in its cell (a wider glyph is narrowed to it).
  void SetSymbols(std::vector<QString> shown, int glyphWidth);
  int Count() const { return static_cast<int>(shown_.size()); }
  const QString& Shown(int index) const { return shown_[static_cast<std::size_t>(index)]; }
  // The selected cell, -1 when none; selecting scrolls it into view.
  int Selected() const { return selected_; }
  void Select(int index);
  int Columns() const;
  // The cell of a symbol in the viewport's coordinates, and the symbol of a
  // point of the viewport (-1 outside every cell).
  QRect CellRect(int index) const;
  int IndexAt(QPoint point) const;

  // A double click (its symbol already selected); a key (true when taken).
  std::function<void()> doubleClicked;
  std::function<bool(QKeyEvent*)> keyPressed;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  int Rows() const;
  void UpdateScrollRange();

  std::vector<QString> shown_;
  int selected_ = -1;
  QSize cell_{24, 24};
  int glyphWidth_ = 20;  // the room of a glyph inside its cell
};

class SymbolDialog : public QDialog {
 public:
  // DoModal's result when a symbol was chosen for insertion (entry 0 of the
  // settings' table then holds it).
  static constexpr int kInsert = 2011;
  static constexpr int kPageCount = 8;

  explicit SymbolDialog(QWidget* parent = nullptr);

  int Page() const;
  void ShowPage(int page);
  // The symbols of a page (GBK), in code order.
  static std::vector<std::string> PageSymbols(int page);
  // The symbol selected on the shown page, as a table entry; fontKind 0
  // when none.
  document::QuickSymbol CurrentSymbol() const;
  // Selects the page's symbol of that index.
  void SelectSymbol(int index);
  const document::QuickSymbolTable& Table() const { return table_; }

  // The buttons' commands.
  void OnQuickButton(int entry);  // 1 to 18
  void OnRestoreDefaults();
  void OnInsert();
  // A quick-symbol key '1'..'9', 'A'..'I' (entry 1 to 18): true when its
  // entry held a symbol, which is then inserted.
  bool OnQuickKey(int entry);

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  // The entry of a quick-symbol key without Alt, or 0.
  static int QuickKeyEntry(const QKeyEvent* event);

  void BuildPage(int page);
  void RepaintButtons();
  void Store();

  QTabBar* tabs_ = nullptr;
  std::array<SymbolEdit*, kPageCount> edits_{};
  std::array<bool, kPageCount> built_{};
  // Per page: the symbols (GBK).
  std::array<std::vector<std::string>, kPageCount> symbols_;
  std::array<QPushButton*, 18> buttons_{};
  document::QuickSymbolTable table_{};
};

}  // namespace dialogs
