// The splitters of a document window. CStaticSplitterWnd divides the child
// frame into the page pane and the text pane, stacked (page above) or side
// by side (text left of page); dragging its bar within 40 pixels of an edge
// hides the pane on that side, which gives the three editing modes (both,
// page only, text only). CMySplitterWnd holds one to four text windows in
// two rows and two columns, with one vertical scroll bar per row and one
// horizontal scroll bar per column that the panes of that row or column
// share.
//
// Both are small widgets of our own: a pane hidden at an edge, ideal sizes
// that mean "no space" or "all space", and scroll bars shared per row and
// column are what a general splitter widget does not offer.
#pragma once

#include <QPointer>
#include <QWidget>
#include <array>
#include <climits>
#include <string>

class QRubberBand;
class QScrollBar;

namespace document {
class CEFADDoc;
}

namespace app {

class TextFrame;
class CEFADView;

// A splitter row's or column's sizes. An ideal size of 0 or less gives the
// pane no space, the largest int all the space.
struct SplitterRowColInfo {
  int minSize = 0;
  int idealSize = 0;
  int currentSize = 0;
};
inline constexpr int kLargestInt = INT_MAX;
// The thickness of a splitter bar, pixels.
inline constexpr int kSplitterBarSize = 7;
// A drag that ends this close to an edge hides the pane on that side.
inline constexpr int kHidePaneDistance = 40;

// Hit codes of a splitter's bars: 101 the bar between rows, 201 the bar
// between columns, 1 the row split box, 2 the column split box.
inline constexpr int kHitRowBar = 101;
inline constexpr int kHitColumnBar = 201;
inline constexpr int kHitRowSplitBox = 1;
inline constexpr int kHitColumnSplitBox = 2;

// Lays out two panes along a length: the first pane's size, the bar's
// position, and whether each pane shows. An ideal size of 0 or less hides
// the first pane, one that leaves no room for the second hides the second.
struct TwoPaneLayout {
  int firstSize = 0;
  int barPos = 0;
  int secondPos = 0;
  int secondSize = 0;
  bool firstShown = false;
  bool secondShown = false;
};
TwoPaneLayout LayOutTwoPanes(int length, int firstIdeal);

class CStaticSplitterWnd : public QWidget {
  Q_OBJECT

 public:
  CStaticSplitterWnd(TextFrame* frame, QWidget* parent = nullptr);

  // Creation: 2 rows and 1 column; the panes are set afterwards. A new
  // splitter gives its first row an ideal and minimum size of 0, so that it
  // shows the text pane only.
  void SetPanes(QWidget* pageFrame, QWidget* textSplitter);
  QWidget* PageFrame() const { return pageFrame_; }
  QWidget* TextSplitter() const { return textSplitter_; }
  // The pane at a row and column, null when there is none.
  QWidget* GetPane(int row, int col) const;
  int GetRowCount() const { return rows_; }
  int GetColumnCount() const { return cols_; }
  const SplitterRowColInfo& RowInfo(int row) const { return rowInfo_[static_cast<std::size_t>(row)]; }
  const SplitterRowColInfo& ColumnInfo(int col) const { return colInfo_[static_cast<std::size_t>(col)]; }

  // 1 combined, 2 page pane only, 3 text pane only.
  int GetViewMode() const;
  void SetViewMode(int mode);
  bool IsSideBySide() const { return rows_ != 2; }
  void ToggleArrangement();

  // The end of a drag of the bar to position p (rows: y, columns: x).
  void TrackRowSize(int y, int row);
  void TrackColumnSize(int x, int col);
  void RecalcLayout();
  // Shows both panes, the bar at half height, once the splitter has its
  // size (the start flag stays as it is).
  void ShowBothOnFirstSize() { bothOnFirstSize_ = true; }

  // The bar under a point (kHitRowBar, kHitColumnBar) or 0.
  int HitTest(QPoint point) const;
  // The bar's rectangle; empty when there is none.
  QRect BarRect() const;
  // A double click on the bar: text only from combined, else combined.
  void OnLButtonDblClk(QPoint point);
  // The tool tip over the bar (GBK), empty elsewhere.
  std::string NeedTipText(QPoint point) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  bool event(QEvent* event) override;

 private:
  // After a drag: makes the chosen view the frame's active view.
  void ActivateChosen(int chosen);
  int ClientLength() const;

  TextFrame* frame_;
  QWidget* pageFrame_ = nullptr;
  QWidget* textSplitter_ = nullptr;
  int rows_ = 2;
  int cols_ = 1;
  std::array<SplitterRowColInfo, 2> rowInfo_{};
  std::array<SplitterRowColInfo, 2> colInfo_{};
  QRect bar_;
  int tracking_ = 0;  // the hit code being dragged
  int trackOffset_ = 0;
  QRubberBand* tracker_ = nullptr;
  bool bothOnFirstSize_ = false;
};

// How a text pane is made: the document it shows. Without one a pane made by
// splitting shows the document of pane (0, 0).
struct TextViewContext {
  document::CEFADDoc* doc = nullptr;
};

class CMySplitterWnd : public QWidget {
  Q_OBJECT

 public:
  CMySplitterWnd(TextFrame* frame, QWidget* parent = nullptr);
  ~CMySplitterWnd() override;

  // Creates the text view of a pane (the first one with a context; a pane of
  // a split without one, which then initialises itself).
  CEFADView* CreateView(int row, int col, const TextViewContext* context);

  CEFADView* GetPane(int row, int col) const;
  int GetRowCount() const { return rows_; }
  int GetColumnCount() const { return cols_; }
  // The row and column of a pane; false when it is not one of ours.
  bool FindPane(const CEFADView* view, int& row, int& col) const;

  // Splits the window at a position (pixels from the top or left): the new
  // row or column gets panes on the same document that start where the
  // panes beside them show. False when it is split already or the position
  // leaves a pane below its minimum size.
  bool SplitRow(int y);
  bool SplitColumn(int x);
  // Removes a row or a column with its panes (not the last one).
  void DeleteRow(int row);
  void DeleteColumn(int col);

  void SetRowMinimum(int row, int minSize);
  void SetColumnMinimum(int col, int minSize);
  const SplitterRowColInfo& RowInfo(int row) const { return rowInfo_[static_cast<std::size_t>(row)]; }
  const SplitterRowColInfo& ColumnInfo(int col) const { return colInfo_[static_cast<std::size_t>(col)]; }

  // The end of a drag of a bar: a pane left below its minimum size goes.
  void TrackRowSize(int y, int row);
  void TrackColumnSize(int x, int col);

  // kStyleVScroll and kStyleHScroll.
  unsigned GetScrollStyle() const { return scrollStyle_; }
  void SetScrollStyle(unsigned style);
  // The vertical scroll bar of a row, the horizontal one of a column.
  QScrollBar* ScrollBar(bool vertical, int index) const;
  void RecalcLayout();

  int HitTest(QPoint point) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  // A scroll bar's action: relative steps go to the first pane of the row or
  // column, which moves its siblings itself; a thumb drag to every pane.
  void OnScrollBarAction(bool vertical, int index, int action);
  int BarExtent() const;
  QRect ContentRect() const;

  TextFrame* frame_;
  std::array<std::array<CEFADView*, 2>, 2> panes_{};
  int rows_ = 0;
  int cols_ = 0;
  std::array<SplitterRowColInfo, 2> rowInfo_{};
  std::array<SplitterRowColInfo, 2> colInfo_{};
  std::array<QScrollBar*, 2> vBars_{};
  std::array<QScrollBar*, 2> hBars_{};
  unsigned scrollStyle_ = 0x300000;
  QRect rowBar_;
  QRect colBar_;
  QRect rowSplitBox_;
  QRect colSplitBox_;
  int tracking_ = 0;
  QRubberBand* tracker_ = nullptr;
};

}  // namespace app
