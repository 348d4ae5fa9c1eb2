// Small controls several dialogs share: a button with a tip, a button that
// gives the focus back, the page-layout preview and its drawing function,
// picture thumbnails, the etched separator, the owner-drawn line-style,
// fill-pattern and line-end combos, the GBK length limit of a line edit,
// and two small functions.
#pragma once

#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QValidator>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "document/print/page_format.h"
#include "platform/device_context.h"

class QLineEdit;

namespace dialogs {

// A push button that answers the tip question with its TipText (GBK).
class TipButton : public QPushButton {
 public:
  explicit TipButton(const QString& text = {}, QWidget* parent = nullptr) : QPushButton(text, parent) {}
  std::string TipText;

 protected:
  bool event(QEvent* event) override;
};

// The up-down arrows beside a field: a spin box that shows only its two
// arrows, wide enough for both to be drawn whole. Its value rests at 0; an
// arrow moves it to 1 or -1, and the owner reacts and puts it back to 0.
class StepButtons : public QSpinBox {
 public:
  explicit StepButtons(QWidget* parent = nullptr);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  QString textFromValue(int) const override { return {}; }
};

// Holds a line edit's text to a number of GBK bytes, the length the text
// has once it is stored: what does not fit is cut, a whole character at a
// time, from the text just typed or pasted (the characters before the
// cursor), then from the end.
class GbkByteLimit : public QValidator {
 public:
  GbkByteLimit(int limit, QObject* parent) : QValidator(parent), limit_(limit) {}
  State validate(QString& input, int& pos) const override;
  int Limit() const { return limit_; }

 private:
  int limit_;
};
// Gives the edit a GbkByteLimit of `limit` bytes.
void LimitGbkBytes(QLineEdit* edit, int limit);

// The narrowest width at which a window frame shows the window's whole
// title: the title in a bold face with room for the frame's icon and its
// three buttons. Dialogs with long titles keep at least this width.
int TitleFittingWidth(const QWidget& window);

// A dialog whose fields validate themselves when they lose the focus
// consults KillFocusCheck (1: validate, 0: skip).
class KillFocusCheckOwner {
 public:
  virtual ~KillFocusCheckOwner() = default;
  int KillFocusCheck = 1;
};

// A button that, once its click was handled, gives the focus back to the
// window that had it before, unless the click handler cleared the parent's
// KillFocusCheck; while it is pressed the field that lost the focus to it is
// not validated. Its parent must be a KillFocusCheckOwner.
class FocusReturnButton : public QPushButton {
 public:
  explicit FocusReturnButton(const QString& text = {}, QWidget* parent = nullptr);
  QWidget* PreviousFocus() const { return previous_; }

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  KillFocusCheckOwner* Owner() const;
  QPointer<QWidget> previous_;
};

// Draws the outline of one sheet of the format at (left, top), in the
// context's current pen and brush: the pages (two half pages when folded
// into separate halves), binding rules, type areas (two columns when
// folded full width) and header and footer bands. Lengths in 0.1 mm.
void DrawPageLayout(platform::DeviceContext& dc, const document::PageFormat& format, int left, int top, int pageIndex);

// The page setup's preview: the paper (two facing pages with alternate
// binding) with a shadow and its layout, scaled to the control.
class PageLayoutPreview : public QLabel {
 public:
  explicit PageLayoutPreview(QWidget* parent = nullptr) : QLabel(parent) {}
  // The owner copies a format in, sets the flag and invalidates.
  int HasFormat = 0;
  document::PageFormat Format;
  // Paints into a context of the control's client size in pixels.
  void PaintPreview(platform::DeviceContext& dc, int width, int height);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// A picture file shown fitted in a framed face, highlighted when selected.
class ImageThumbnail : public QLabel {
 public:
  explicit ImageThumbnail(QWidget* parent = nullptr) : QLabel(parent) {}
  std::string Path;  // GBK
  void Select();
  void Deselect();
  bool IsSelected() const { return selected_ != 0; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int selected_ = 0;
};

// An etched separator line: vertical in a control narrower than high, else
// horizontal.
class FrameStatic : public QLabel {
 public:
  explicit FrameStatic(QWidget* parent = nullptr) : QLabel(parent) {}

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// Owner-drawn combos whose rows the owning dialog adds.
class OwnerDrawnCombo : public QComboBox {
 public:
  explicit OwnerDrawnCombo(QWidget* parent = nullptr);
  // Draws row `row` into the item rectangle (row -1 draws nothing).
  virtual void DrawRow(QPainter& painter, const QRect& item, int row, bool selected) = 0;
  virtual QSize MeasureRow(int row) = 0;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// Rows "空线", "圆头实线", ...: a sample line of the row's style, then the text.
class LineStyleCombo : public OwnerDrawnCombo {
 public:
  using OwnerDrawnCombo::OwnerDrawnCombo;
  void DrawRow(QPainter& painter, const QRect& item, int row, bool selected) override;
  QSize MeasureRow(int row) override;
  // The pen style of a row's sample line (PS_NULL for row 0).
  static int RowPenStyle(int row);
};

// Rows with a swatch of the fill pattern of their index.
class FillPatternCombo : public OwnerDrawnCombo {
 public:
  using OwnerDrawnCombo::OwnerDrawnCombo;
  void DrawRow(QPainter& painter, const QRect& item, int row, bool selected) override;
  QSize MeasureRow(int row) override;
};

// Rows drawn by a callback, with an optional label column at the right.
class LineEndCombo : public OwnerDrawnCombo {
 public:
  using DrawCallback = std::function<void(platform::DeviceContext& dc, platform::ColorRef color,
                                          const platform::Rect& rect, int row, int userValue)>;
  using OwnerDrawnCombo::OwnerDrawnCombo;

  // One row a label (GBK); the label column is as wide as the widest label.
  void FillWithLabels(DrawCallback callback, const std::vector<std::string>& labels, int itemHeight);
  // `rows` empty rows, no label column.
  void FillEmpty(DrawCallback callback, int rows, int itemHeight);

  void DrawRow(QPainter& painter, const QRect& item, int row, bool selected) override;
  QSize MeasureRow(int row) override;

  int UserValue = 0;
  int ItemHeight() const { return itemHeight_; }
  int LabelWidth() const { return labelWidth_; }

 private:
  DrawCallback callback_;
  int itemHeight_ = 0;
  int labelWidth_ = 0;
};

// Creates the folder "BORDER" in the program folder when it is missing and
// makes it the current folder; true when that succeeded.
bool EnterBorderFolder(const std::filesystem::path& programFolder);
// 1 when the window's text is empty.
int IsWindowTextEmpty(const QWidget& window);

}  // namespace dialogs
