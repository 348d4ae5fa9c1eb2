/*
 * Turns clicks and pointer moves on small canvases into two outline glyphs and keeps a CBorder in
 * step with them. The active canvas converts pixels to grid points for Click and Move, which
 * change the last element of the edited glyph as state_ directs. Store then writes the glyph's
 * bytes into border_, because the canvases paint from border_ and not from the element lists.
 * ChooseTool, Back and DrawToStart change the list and state_ together, so one must not be altered
 * without the other. Open fills both lists from a file's bytes, and accept writes border_ to disk
 * once both outlines are complete.
 */
#include "dialogs/objects/border_design_dialog.h"
#include "dialogs/controls/dialog_text.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCursor>
#include <QKeyEvent>
#include <QVBoxLayout>
#include <filesystem>

#include "dialogs/objects/border_dialogs.h"
#include "dialogs/controls/small_controls.h"
#include "document/links.h"
#include "pageobjects/border_draw.h"
#include "pageobjects/border_file.h"
#include "platform/cp936.h"
#include "platform/files.h"
#include "platform/prompter.h"
#include "platform/qt/qt_device_context.h"

namespace dialogs {

using text::U;

namespace {

// These numbers are the bytes stored in a glyph, so changing one changes what ToBytes writes and
// what FromBytes can read.
constexpr int kMove = 3, kLine = 4, kCurve = 5, kNothing = 6, kEllipse = 7, kRoundRect = 8, kRect = 9, kEnd = 25;

// Zero is the answer for 25 and 6 as well as for an unknown code, so FromBytes has to test for
// those two by name. A point takes four bytes when stored, which makes a curve 1 + 3 * 4 = 13
// bytes long.
int PointsOf(int code) {
  switch (code) {
    case kMove:
    case kLine: return 1;
    case kCurve: return 3;
    case kEllipse:
    case kRoundRect:
    case kRect: return 2;
    default: return 0;
  }
}
bool IsShape(int code) { return code == kEllipse || code == kRoundRect || code == kRect; }
// Whatever is neither of the two rectangle tools comes out as an ellipse, so callers must sort out
// the line and curve tools first.
int ShapeCode(int tool) {
  return tool == BorderDesignDialog::kRectTool        ? kRect
         : tool == BorderDesignDialog::kRoundRectTool ? kRoundRect
                                                      : kEllipse;
}
// The state says what the mouse is moving: 1 the end of a line, 4 the end of a curve, 5 to 7 the
// second corner of a rectangle, rounded rectangle or ellipse. A curve goes on from 4 to 3 and then
// 2 for its control points, and 0 means that nothing follows the mouse. The ellipse tool gives 3 +
// 4 = 7.
int StateOfTool(int tool) { return tool == 0 ? 1 : tool == 1 ? 4 : 3 + tool; }

// One of the five areas: 0 corner design, 1 edge design, 2 and 3 the side
// previews, 4 the whole border.
class Canvas : public QWidget {
 public:
  Canvas(BorderDesignDialog& owner, int index, QWidget* parent) : QWidget(parent), owner_(owner), index_(index) {
    // Without tracking, Qt reports moves only while a button is held, and the pending point could
    // not follow the pointer between clicks.
    setMouseTracking(true);
    setMinimumSize(index == 4 ? QSize(240, 160) : QSize(60, 60));
  }
  // Scales by the widget's present size, so a glyph does not depend on how large the canvas is: x
  // = 0 gives 0 and x = width() would give 8191. The lower bound of 1 avoids a division by zero in
  // a collapsed widget.
  QPoint Grid(QPoint p) const {
    return QPoint(platform::MulDiv(8191, p.x(), std::max(1, width())),
                  platform::MulDiv(8191, p.y(), std::max(1, height())));
  }
  // Areas 2 to 4 match neither value, so they show the border but take no clicks.
  bool Active() const { return index_ == (owner_.EditingEdge() ? 1 : 0); }

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    if (index_ <= 1 && Active() && event->button() == Qt::LeftButton) owner_.Click(Grid(event->position().toPoint()));
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    // The label is looked up by its object name, which must stay the same as the one set in the
    // dialog's constructor. Moving over an inactive area clears it.
    auto* label = owner_.findChild<QLabel*>(QStringLiteral("1392"));
    if (index_ > 1 || !Active()) {
      if (label) label->clear();
      return;
    }
    const QPoint p = event->position().toPoint();
    // The label shows widget pixels, while Move gets the same position in grid points.
    if (label) label->setText(QStringLiteral("X:%1; Y:%2").arg(p.x()).arg(p.y()));
    owner_.Move(Grid(p));
  }
  void paintEvent(QPaintEvent*) override {
    QImage image(size(), QImage::Format_RGB32);
    image.fill(index_ == 2 || index_ == 3 ? QColor(192, 192, 192) : Qt::white);
    {
      // The device context has a block of its own, so it is destroyed before the finished image is
      // drawn on the widget.
      platform::QtImageDeviceContext dc(image, 96);
      if (index_ <= 1 && Active()) {
        dc.SelectPen(platform::PenSpec{platform::PS_DOT, 0, platform::RGB(192, 192, 192)});
        dc.MoveTo(0, height() / 2);
        dc.LineTo(width(), height() / 2);
        dc.MoveTo(width() / 2, 0);
        dc.LineTo(width() / 2, height());
      }
      dc.SelectPen(platform::PenSpec{platform::PS_SOLID, 0, 0});
      // The two side previews draw at the size of the edge design area rather than their own, so
      // they show the edge at the scale it is designed in.
      const QWidget* edge = owner_.Area(1);
      switch (index_) {
        case 0:
          pageview::DrawTile(owner_.Border(), pageview::kTileTopLeft, true, dc, {0, 0, width(), height()}, false, 0);
          break;
        case 1:
          pageview::DrawTile(owner_.Border(), pageview::kTileTop, true, dc, {0, 0, width(), height()}, false, 0);
          break;
        case 2:
          pageview::DrawTile(owner_.Border(), pageview::kTileTop, true, dc, {0, 0, edge->width(), edge->height()},
                             false, 0);
          break;
        case 3:
          // Width and height change places because the side runs downwards: an edge area of 200 by
          // 100 gives a left tile of 100 by 200.
          pageview::DrawTile(owner_.Border(), pageview::kTileLeft, true, dc, {0, 0, edge->height(), edge->width()},
                             false, 0);
          break;
        default: {
          dc.SetMapMode(platform::MM_TEXT);
          // The inner rectangle leaves 30 pixels on each side for the border. A canvas of 240 by
          // 160 gives 30, 30, 210, 130, and one too small to leave any room draws nothing.
          const platform::Rect inner{30, 30, width() - 30, height() - 30};
          if (!inner.IsEmpty()) {
            dc.SelectBrush(platform::BrushSpec{platform::BS_SOLID, 0});
            pageview::Draw(owner_.Border(), dc, inner, 0, 20, 0, nullptr, 0, nullptr, 1);
          }
          break;
        }
      }
    }
    QPainter(this).drawImage(0, 0, image);
  }

 private:
  BorderDesignDialog& owner_;
  int index_;
};

}  // namespace

// A shape whose second corner still follows the mouse already counts as complete. The shape
// buttons therefore stay enabled while it is drawn, and ChooseTool can exchange one shape for
// another.
bool BorderDesignDialog::IsComplete(const std::vector<Element>& glyph) {
  if (glyph.empty()) return true;
  const int last = glyph.back().code;
  return last == kEnd || IsShape(last);
}

// Each element is its code byte followed by x and y of its points, 16 bits each with the low byte
// first. A line to (8191, 100) becomes 04 FF 1F 64 00, and the end of an outline is the single
// byte 19 in hexadecimal.
std::vector<std::uint8_t> BorderDesignDialog::ToBytes(const std::vector<Element>& glyph) {
  std::vector<std::uint8_t> out;
  for (const Element& e : glyph) {
    out.push_back(static_cast<std::uint8_t>(e.code));
    for (const QPoint& p : e.points)
      for (int v : {p.x(), p.y()}) {
        out.push_back(static_cast<std::uint8_t>(v & 0xFF));
        out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
      }
  }
  return out;
}

// Reads the layout ToBytes writes. A null pointer or a size of zero gives an empty glyph.
std::vector<BorderDesignDialog::Element> BorderDesignDialog::FromBytes(const std::uint8_t* bytes, int size) {
  std::vector<Element> glyph;
  int at = 0;
  while (bytes && at < size) {
    const int code = bytes[at++];
    // An unknown code is skipped as one byte, and reading goes on with the byte after it.
    if (code != kEnd && code != kNothing && PointsOf(code) == 0) continue;
    const int n = PointsOf(code);
    // An element cut off by the end of the data is dropped, which keeps the reads below inside the
    // buffer.
    if (at + 4 * n > size) break;
    Element e{code, {}};
    for (int i = 0; i < n; ++i, at += 4)
      e.points.emplace_back(static_cast<std::int16_t>(bytes[at] | (bytes[at + 1] << 8)),
                            static_cast<std::int16_t>(bytes[at + 2] | (bytes[at + 3] << 8)));
    // Code 6 is a known code without points, but it adds nothing to the list.
    if (code != kNothing) glyph.push_back(std::move(e));
  }
  return glyph;
}

BorderDesignDialog::BorderDesignDialog(QWidget* parent) : QDialog(parent) {
  setWindowTitle(U("花边设计对话框(注: 1.可用光标键在设计窗口内微调鼠标位置; 2.鼠标只点不拖)"));
  auto* layout = new QVBoxLayout(this);
  auto* areasRow = new QGridLayout;
  for (int i = 0; i < 5; ++i) {
    areas_[static_cast<std::size_t>(i)] = new Canvas(*this, i, this);
    areas_[static_cast<std::size_t>(i)]->setObjectName(QStringLiteral("area%1").arg(i));
  }
  areasRow->addWidget(areas_[0], 0, 0);
  areasRow->addWidget(areas_[1], 0, 1);
  areasRow->addWidget(areas_[2], 0, 2);
  areasRow->addWidget(areas_[3], 1, 0);
  areasRow->addWidget(areas_[4], 1, 1, 1, 2);
  layout->addLayout(areasRow);
  position_ = new QLabel(this);
  position_->setObjectName(QStringLiteral("1392"));
  auto* info = new QHBoxLayout;
  info->addWidget(new QLabel(U("鼠标位置："), this));
  info->addWidget(position_);
  layout->addLayout(info);

  auto radio = [this](const char* text, int id, QLayout* into) {
    auto* r = new QRadioButton(U(text), this);
    r->setObjectName(QString::number(id));
    into->addWidget(r);
    return r;
  };
  auto* tools = new QHBoxLayout;
  // The radio buttons share one parent, and Qt would make them all exclude one another. Separate
  // groups let a tool, a mode and a turning choice be checked at the same time.
  auto* toolGroup = new QButtonGroup(this);
  const std::pair<const char*, int> toolIds[] = {
      {"直线", 1380}, {"曲线", 1381}, {"矩形", 1121}, {"圆角矩形", 1122}, {"椭圆", 1123}};
  for (int t = 0; t < 5; ++t) {
    QRadioButton* r = radio(toolIds[t].first, toolIds[t].second, tools);
    toolGroup->addButton(r, t);
    connect(r, &QRadioButton::clicked, this, [this, t] { ChooseTool(t); });
  }
  layout->addLayout(tools);
  auto* modes = new QHBoxLayout;
  auto* modeGroup = new QButtonGroup(this);
  QRadioButton* corner = radio("角", 1365, modes);
  QRadioButton* side = radio("边", 1368, modes);
  modeGroup->addButton(corner);
  modeGroup->addButton(side);
  connect(corner, &QRadioButton::clicked, this, [this] { ChooseMode(false); });
  connect(side, &QRadioButton::clicked, this, [this] { ChooseMode(true); });
  auto* turnGroup = new QButtonGroup(this);
  QRadioButton* noTurn = radio("不转角", 1364, modes);
  QRadioButton* turn = radio("转角", 1366, modes);
  turnGroup->addButton(noTurn);
  turnGroup->addButton(turn);
  connect(noTurn, &QRadioButton::clicked, this, [this] { SetCornerTurning(false); });
  connect(turn, &QRadioButton::clicked, this, [this] { SetCornerTurning(true); });
  layout->addLayout(modes);
  auto* buttons = new QHBoxLayout;
  auto button = [&](const char* text, int id, auto handler) {
    auto* b = new QPushButton(U(text), this);
    b->setObjectName(QString::number(id));
    // An auto-default button takes the Enter key when it has the focus. With that turned off,
    // Enter stays with the save button, which is made the default below.
    b->setAutoDefault(false);
    buttons->addWidget(b);
    connect(b, &QPushButton::clicked, this, handler);
    return b;
  };
  button("画至轮廓开始处(&F)", 5, [this] { DrawToStart(); });
  button("后退(&B)", 3, [this] { Back(); });
  button("清除(&A)", 6, [this] { ClearGlyph(); });
  button("打开(&O)", 1393, [this] { Open(); });
  QPushButton* save = button("保存(&S)", 1, [this] { accept(); });
  save->setDefault(true);
  layout->addLayout(buttons);
  // Reset finds the radio buttons by object name and uses the pointers unchecked, so it can run
  // only after they have been created.
  Reset();
  turn->setChecked(true);
  // The nudging keys are seen before the control in focus sees them.
  qApp->installEventFilter(this);
}

bool BorderDesignDialog::eventFilter(QObject* watched, QEvent* event) {
  // The filter sits on the application and sees the events of other windows too, hence the test
  // for this window. The widget test also makes the cast valid, since key events reach objects
  // that are not widgets as well.
  if ((event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) && watched->isWidgetType() &&
      static_cast<QWidget*>(watched)->window() == this)
    return NudgeKey(*static_cast<QKeyEvent*>(event));
  return QDialog::eventFilter(watched, event);
}

// Both the press and the release of a taken key are swallowed. Otherwise the arrows would also
// move the choice among the radio buttons.
bool BorderDesignDialog::NudgeKey(const QKeyEvent& key) {
  QPoint step;
  switch (key.key()) {
    case Qt::Key_Left: step = {-1, 0}; break;
    case Qt::Key_Right: step = {1, 0}; break;
    case Qt::Key_Up: step = {0, -1}; break;
    case Qt::Key_Down: step = {0, 1}; break;
    case Qt::Key_PageDown: break;
    default: return false;
  }
  const QPoint at = QCursor::pos();
  QWidget* under = QApplication::widgetAt(at);
  if (!under) return false;
  const bool press = key.type() == QEvent::KeyPress;
  // The press is only swallowed and the click is sent on release. Both a mouse press and a mouse
  // release are sent, since a push button under the pointer needs the pair while a canvas acts on
  // the press alone.
  if (key.key() == Qt::Key_PageDown) {
    if (!press) {
      // A click of the primary button where the pointer is.
      const QPointF local = under->mapFromGlobal(QPointF(at));
      QMouseEvent down(QEvent::MouseButtonPress, local, QPointF(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(under, &down);
      QMouseEvent up(QEvent::MouseButtonRelease, local, QPointF(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
      QApplication::sendEvent(under, &up);
    }
    return true;
  }
  if (press) {
    // One pixel, never beyond the window under the pointer.
    const QRect area(under->mapToGlobal(QPoint(0, 0)), under->size());
    const QPoint to(std::clamp(at.x() + step.x(), area.left(), area.right()),
                    std::clamp(at.y() + step.y(), area.top(), area.bottom()));
    if (to != at) {
      QCursor::setPos(to);
      // The window hears the move at once, whether or not the window system
      // reports the pointer's move as well.
      QMouseEvent move(QEvent::MouseMove, under->mapFromGlobal(QPointF(to)), QPointF(to), Qt::NoButton,
                       QApplication::mouseButtons(), Qt::NoModifier);
      QApplication::sendEvent(under, &move);
    }
  }
  return true;
}

QWidget* BorderDesignDialog::Control(int id) const { return findChild<QWidget*>(QString::number(id)); }

// The element lists are left as they are. edge_ has to be set before UpdateShapeTools, which looks
// at the glyph that edge_ selects.
void BorderDesignDialog::Reset() {
  tool_ = kLineTool;
  state_ = 0;
  edge_ = false;
  CheckTool(kLineTool);
  static_cast<QRadioButton*>(Control(1365))->setChecked(true);
  UpdateShapeTools();
}

// Checking a button in an exclusive group unchecks the others. setChecked does not emit clicked,
// so ChooseTool is not called from here, and tool_ is not changed either.
void BorderDesignDialog::CheckTool(int tool) {
  const int ids[] = {1380, 1381, 1121, 1122, 1123};
  for (int t = 0; t < 5; ++t) {
    auto* r = static_cast<QRadioButton*>(Control(ids[t]));
    if (t == tool) r->setChecked(true);
  }
}

// Replaces the stored bytes of the edited glyph as a whole. It has to follow every change to the
// list, or the canvases and the saved file would show the former outline.
void BorderDesignDialog::Store() {
  const std::vector<std::uint8_t> bytes = ToBytes(Edited());
  const textcore::BlockHandle handle = edge_ ? border_.m_edgeGlyph : border_.m_cornerGlyph;
  textcore::theDataManager.Empty(handle, false);
  if (!bytes.empty()) textcore::theDataManager.Append(handle, bytes);
}

void BorderDesignDialog::Repaint() {
  for (QWidget* area : areas_) area->update();
}

// A shape is an outline of its own and cannot start in the middle of an open one.
void BorderDesignDialog::UpdateShapeTools() {
  const bool complete = IsComplete(Edited());
  for (int id : {1121, 1122, 1123}) Control(id)->setEnabled(complete);
}

// While something is being drawn, the last element is the pending one. With the line tool a click
// at A stores move A and line A; a click at B fixes that line at B and adds another line at B,
// whose end follows the mouse in turn.
void BorderDesignDialog::Click(QPoint p) {
  std::vector<Element>& g = Edited();
  const int before = state_;
  std::vector<Element> prepared;
  if (state_ == 0) {
    prepared.push_back(Element{kMove, {p}});
  } else if ((state_ == 1 || state_ == 4) && !g.empty()) {
    g.back().points.back() = p;
    if (state_ == 4) state_ = 3;
  } else if (state_ == 3 && !g.empty()) {
    // The first control click puts both control points at p. Only points[0] moves after that, so
    // this click decides points[1] and the next one decides points[0].
    g.back().points[0] = p;
    g.back().points[1] = p;
    state_ = 2;
  } else if (state_ == 2 && !g.empty()) {
    // The curve is finished, and the outline goes on with a line. state_ stays at 2 on purpose, so
    // that the test below adds that line.
    g.back().points[0] = p;
    tool_ = kLineTool;
    CheckTool(kLineTool);
  } else if (state_ >= 5 && state_ <= 7 && !g.empty()) {
    g.back().points.back() = p;
    state_ = 0;
  }
  // An unchanged state means that the click began something or finished a segment, so a new
  // pending element is added. A changed state means that the same curve goes on to its next point
  // or that a shape is done.
  if (state_ == before) {
    g.insert(g.end(), prepared.begin(), prepared.end());
    if (tool_ == kLineTool) g.push_back(Element{kLine, {p}});
    else if (tool_ == kCurveTool) g.push_back(Element{kCurve, {p, p, p}});
    else g.push_back(Element{ShapeCode(tool_), {p, p}});
    state_ = StateOfTool(tool_);
  }
  Store();
  Repaint();
  UpdateShapeTools();
}

// Moves the points that the next click will fix, without changing state_. In state 0 the outline
// stays still.
void BorderDesignDialog::Move(QPoint p) {
  std::vector<Element>& g = Edited();
  if (state_ == 0 || g.empty()) return;
  Element& e = g.back();
  switch (state_) {
    case 1:
    case 4: e.points.back() = p; break;
    case 2: e.points[0] = p; break;
    case 3:
      e.points[1] = p;
      e.points[0] = p;
      break;
    default: e.points.back() = p; break;
  }
  Store();
  // Only the design area is redrawn on each move; the next click repaints the previews through
  // Repaint.
  Area(edge_ ? 1 : 0)->update();
}

// With nothing pending, only the tool for the next click changes. Otherwise the pending element is
// converted in place, so the outline drawn so far is kept.
void BorderDesignDialog::ChooseTool(int t) {
  if (t == tool_) return;
  tool_ = t;
  if (state_ == 0) return;
  std::vector<Element>& g = Edited();
  if (g.empty()) return;
  Element& last = g.back();
  const int wanted = t == kLineTool ? kLine : t == kCurveTool ? kCurve : ShapeCode(t);
  if (last.code == wanted) return;
  // The element before the pending one supplies the starting point. The end of an outline has no
  // points, so it must not be used for that.
  Element* previous = g.size() >= 2 && g[g.size() - 2].code != kEnd ? &g[g.size() - 2] : nullptr;
  if (IsShape(last.code)) {
    if (t == kLineTool || t == kCurveTool) {
      const QPoint corner = last.points[0];
      last = Element{kMove, {corner}};
      if (t == kLineTool) g.push_back(Element{kLine, {corner}});
      else g.push_back(Element{kCurve, {corner, corner, corner}});
      state_ = t == kLineTool ? 1 : 4;
    } else {
      last.code = wanted;
      state_ = StateOfTool(t);
    }
  } else if (IsShape(wanted)) {
    // Only a move followed by a single segment can turn into a shape: the start of the segment
    // becomes the first corner and its end the second. A longer outline is left alone.
    if (!previous || previous->code != kMove) return;
    const QPoint from = previous->points[0], to = last.points.back();
    g.pop_back();
    g.back() = Element{wanted, {from, to}};
    state_ = StateOfTool(t);
  } else if (last.code == kLine && t == kCurveTool && previous) {
    // A segment stores no start of its own, so it is taken from the last point of the element
    // before. All three points begin there, and the end follows the mouse next.
    const QPoint start = previous->points.back();
    last = Element{kCurve, {start, start, start}};
    state_ = 4;
  } else if (last.code == kCurve && t == kLineTool && previous) {
    last = Element{kLine, {previous->points.back()}};
    state_ = 1;
  }
  Store();
  Repaint();
  UpdateShapeTools();
}

// The two glyphs share one state_, so nothing is pending after the change. An outline left open
// stays in its list, where Back or DrawToStart can take it up again, and accept refuses to save
// until it is complete.
void BorderDesignDialog::ChooseMode(bool edge) {
  if (edge == edge_) return;
  edge_ = edge;
  state_ = 0;
  UpdateShapeTools();
  Repaint();
}

void BorderDesignDialog::SetCornerTurning(bool on) {
  const int value = on ? 1 : 0;
  if (border_.m_cornerTurning == value) return;
  border_.m_cornerTurning = value;
  Area(4)->update();
}

// Removes the last element and makes the one before it pending again. With move A, line B, line C,
// one step leaves move A and line B, with B following the mouse; the next removes both and leaves
// state 0.
void BorderDesignDialog::Back() {
  std::vector<Element>& g = Edited();
  if (g.empty()) return;
  const int last = g.back().code;
  Element* previous = g.size() >= 2 ? &g[g.size() - 2] : nullptr;
  if (last == kLine || last == kCurve) {
    if (!previous || !(previous->code == kMove || previous->code == kLine || previous->code == kCurve)) return;
    g.pop_back();
    const int p = g.back().code;
    // A move without a segment draws nothing, so it goes together with its only segment.
    if (p == kMove) {
      g.pop_back();
      state_ = 0;
    } else if (p == kLine) {
      state_ = 1;
    } else {
      Element& curve = g.back();
      // Its end follows the mouse again from its start.
      const QPoint start = g.size() >= 2 ? g[g.size() - 2].points.back() : curve.points[0];
      curve.points[0] = curve.points[1] = start;
      state_ = 4;
    }
  } else if (IsShape(last)) {
    g.pop_back();
    if (!g.empty() && g.back().code == kMove) g.pop_back();
    state_ = 0;
  } else if (last == kEnd) {
    if (!previous || !(previous->code == kLine || previous->code == kCurve)) return;
    g.pop_back();
    // Removing the end mark reopens the outline, and its closing segment follows the mouse again.
    state_ = g.back().code == kLine ? 1 : 4;
  }
  // Turns the state back into a tool button: 1 is the line, 4 the curve, and 5 to 7 become 2 to 4.
  // State 0 gives -1 and leaves the buttons alone.
  const int shown = state_ == 1 ? 0 : state_ == 4 ? 1 : state_ >= 5 ? state_ - 3 : -1;
  if (shown >= 0) CheckTool(shown);
  Store();
  Repaint();
  UpdateShapeTools();
}

// An empty glyph is complete, so the first test also keeps back() from being called on an empty
// list.
void BorderDesignDialog::DrawToStart() {
  std::vector<Element>& g = Edited();
  if (IsComplete(g) || !(g.back().code == kLine || g.back().code == kCurve)) return;
  std::size_t start = 0;
  // Searches backwards for the last finished outline or shape; the current outline begins right
  // after it, or at 0 when there is none.
  for (std::size_t i = g.size(); i-- > 0;)
    if (g[i].code == kEnd || IsShape(g[i].code)) {
      start = i + 1;
      break;
    }
  if (start >= g.size() || g[start].code != kMove) return;
  // The pending segment itself becomes the closing one. After move (0,0), line (4000,0) and line
  // (4000,4000), the line still following the mouse ends at (0,0), and code 25 is added.
  g.back().points.back() = g[start].points[0];
  state_ = 0;
  g.push_back(Element{kEnd, {}});
  Store();
  Repaint();
  UpdateShapeTools();
}

void BorderDesignDialog::ClearGlyph() {
  Edited().clear();
  state_ = 0;
  Store();
  Repaint();
  UpdateShapeTools();
}

// A cancelled chooser leaves the design alone. After that point both glyphs are emptied before the
// file is read, so a file that cannot be loaded leaves an empty design.
void BorderDesignDialog::Open() {
  const std::optional<std::string> path = TheBorderFileChooser()(this);
  if (!path) return;
  glyph_[0].clear();
  glyph_[1].clear();
  textcore::theDataManager.Empty(border_.m_cornerGlyph, false);
  textcore::theDataManager.Empty(border_.m_edgeGlyph, false);
  Reset();
  Repaint();
  const BorderFileResult result = LoadBorderFile(std::filesystem::path(platform::GbkToUtf8(*path)), border_);
  if (result == BorderFileResult::kFailed)
    platform::AfxMessageBox(pageview::kBorderFileOpenFailed, platform::MB_OK | platform::MB_ICONSTOP);
  int size = 0;
  // The handles are taken from border_ again, because loading assigns a whole new border to it.
  // Missing data is passed on with size 0 and gives an empty glyph.
  const std::uint8_t* corner = textcore::theDataManager.GetData(border_.m_cornerGlyph, &size);
  glyph_[0] = FromBytes(corner, corner ? textcore::theDataManager.GetSize(border_.m_cornerGlyph) : 0);
  const std::uint8_t* edge = textcore::theDataManager.GetData(border_.m_edgeGlyph, &size);
  glyph_[1] = FromBytes(edge, edge ? textcore::theDataManager.GetSize(border_.m_edgeGlyph) : 0);
  static_cast<QRadioButton*>(Control(border_.m_cornerTurning == 0 ? 1364 : 1366))->setChecked(true);
  Repaint();
  UpdateShapeTools();
}

// An empty glyph counts as complete, so a border may have only corners or only edges.
// QDialog::accept is not called on any path, which is why the window stays open.
void BorderDesignDialog::accept() {
  if (!IsComplete(glyph_[0]) || !IsComplete(glyph_[1])) {
    platform::AfxMessageBox(platform::G("花边轮廓尚未设计完毕!"), platform::MB_OK | platform::MB_ICONSTOP);
    return;
  }
  const std::optional<std::string> path = TheBorderSaveChooser()(this);
  if (!path) return;
  const std::filesystem::path file(platform::GbkToUtf8(*path));
  std::error_code ec;
  // An error while testing for the file counts as no file, and the write is then tried. The second
  // button is the default of the question, so Enter does not overwrite.
  if (std::filesystem::exists(file, ec) && platform::AfxMessageBox(platform::G("指定花边文件已存在,覆盖它吗?"),
                                                                   platform::MB_YESNO | platform::MB_ICONQUESTION |
                                                                       platform::MB_DEFBUTTON2) != platform::IDYES)
    return;
  if (!pageview::WriteBorderFile(file, border_))
    platform::AfxMessageBox(platform::G("花边文件保存失败!"), platform::MB_OK | platform::MB_ICONSTOP);
}

}  // namespace dialogs
