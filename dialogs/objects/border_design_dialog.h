// The ornamental border designer ("花边设计对话框"): the corner glyph and the
// edge glyph of a border drawn with the mouse from lines, curves,
// rectangles, rounded rectangles and ellipses, a preview of the sides and of
// the whole border, and the border files (".bd" in the folder BORDER) it
// opens and saves. Clicks only, no drags: a polyline is its points clicked
// one by one, a curve its start, end and then its two control points, a
// shape its two corners; an open outline is closed with "画至轮廓开始处(&F)".
//
// A glyph is a list of elements, a code and its points on 0..8191: 3 move,
// 4 line, 5 curve (three points), 7 ellipse, 8 rounded rectangle, 9
// rectangle (two corners each), 25 the end of an outline. It is complete
// when it is empty or ends with 25, 7, 8 or 9.
#pragma once

#include <QDialog>
#include <QPoint>
#include <array>
#include <cstdint>
#include <vector>

#include "textcore/border.h"

class QKeyEvent;
class QLabel;
class QRadioButton;

namespace dialogs {

class BorderDesignDialog : public QDialog {
 public:
  enum Tool { kLineTool = 0, kCurveTool = 1, kRectTool = 2, kRoundRectTool = 3, kEllipseTool = 4 };
  struct Element {
    int code = 0;
    std::vector<QPoint> points;
  };

  explicit BorderDesignDialog(QWidget* parent = nullptr);

  textcore::CBorder& Border() { return border_; }
  // The glyph being edited (corner in corner mode, else edge), as elements.
  const std::vector<Element>& Glyph() const { return glyph_[edge_ ? 1 : 0]; }
  int State() const { return state_; }
  int CurrentTool() const { return tool_; }
  bool EditingEdge() const { return edge_; }
  QWidget* Control(int id) const;
  QWidget* Area(int index) const { return areas_[static_cast<std::size_t>(index)]; }

  // What the mouse does in the active design area, in grid points.
  void Click(QPoint grid);
  void Move(QPoint grid);
  void ChooseTool(int tool);
  void ChooseMode(bool edge);
  void SetCornerTurning(bool on);
  void Back();
  void DrawToStart();
  void ClearGlyph();
  void Open();
  // Saves (the dialog's OK: it stays open).
  void accept() override;
  // The keys looked at before the dialog's controls get them: an arrow key
  // moves the mouse pointer one pixel within the window under it (so that a
  // point can be placed exactly), releasing Page Down clicks the primary
  // button there. True when the key was taken; keys of another window, and
  // keys while no window of the program lies under the pointer, are not.
  bool NudgeKey(const QKeyEvent& key);

  static bool IsComplete(const std::vector<Element>& glyph);
  static std::vector<std::uint8_t> ToBytes(const std::vector<Element>& glyph);
  static std::vector<Element> FromBytes(const std::uint8_t* bytes, int size);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Store();
  void Reset();
  void Repaint();
  void UpdateShapeTools();
  void CheckTool(int tool);
  std::vector<Element>& Edited() { return glyph_[edge_ ? 1 : 0]; }

  textcore::CBorder border_;
  std::array<std::vector<Element>, 2> glyph_;  // 0 corner, 1 edge
  int tool_ = kLineTool;
  int state_ = 0;
  bool edge_ = false;
  std::array<QWidget*, 5> areas_{};
  QLabel* position_ = nullptr;
};

}  // namespace dialogs
