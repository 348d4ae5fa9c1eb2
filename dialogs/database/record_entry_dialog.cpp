// The record entry dialog, its field panel and its drop-down boxes.
#include "dialogs/controls/dialog_text.h"
#include "dialogs/database/record_entry_dialog.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <algorithm>

#include "database/dbf_table.h"
#include "dialogs/controls/virtual_keys.h"
#include "platform/cp936.h"
#include "platform/prompter.h"
#include "platform/qt/qt_font_faces.h"
#include "platform/qt/qt_text.h"

namespace dialogs {

namespace {

using text::U;

// The dialog's own button texts.
const char* OwnText(int id) {
  switch (id) {
    case 1: return "写入(&W)";
    case 2: return "取消(&C)";
    case 6: return "上一条(&P)";
    case 7: return "下一条(&N)";
    case 10: return "准备查找";
    case 8: return "上插入(&I)";
    default: return "";
  }
}

// When no family is found for the face, the application's default family stays. The size is in
// pixels because BuildLayout measures the texts with this font and lays out in pixels.
QFont DialogFont() {
  QFont f;
  const QStringList families = platform::FontFamiliesForFace(U("宋体"));
  if (!families.isEmpty()) f.setFamilies(families);
  f.setPixelSize(16);
  return f;
}

}  // namespace

// --- CArrowMoveComboBox --------------------------------------------------------------------------------------

CArrowMoveComboBox::CArrowMoveComboBox(int id, FieldGrid* grid, QWidget* parent)
    : QComboBox(parent), id_(id), grid_(grid) {
  setEditable(true);
  setInsertPolicy(QComboBox::NoInsert);
  setFocusPolicy(Qt::StrongFocus);
  // A value picked from the list keeps what was typed in the list too.
  connect(this, &QComboBox::activated, this, [this](int) { KeepTypedText(); });
}

// Puts the text that stood in the box before the list opened at the head of the list. Blank text
// and text already listed are skipped, so repeated picks add no duplicates.
void CArrowMoveComboBox::KeepTypedText() {
  const QString typed = property("typedText").toString();
  if (typed.trimmed().isEmpty() || findText(typed) >= 0) return;
  insertItem(0, typed);
}

void CArrowMoveComboBox::showPopup() {
  // Remembered before the fill callback gets the box and before a pick replaces the edit text;
  // KeepTypedText reads it afterwards.
  setProperty("typedText", currentText());
  if (grid_) grid_->Fill(this);
  QComboBox::showPopup();
}

void CArrowMoveComboBox::keyPressEvent(QKeyEvent* event) {
  if (!grid_) return QComboBox::keyPressEvent(event);
  const Qt::KeyboardModifiers mods = event->modifiers();
  const bool alt = mods & Qt::AltModifier;
  const bool ctrl = mods & Qt::ControlModifier;
  const bool listOpen = view() && view()->isVisible();
  // Queued, so the key event is finished before the focus moves, a question appears or the dialog
  // closes. With the grid as the receiver, a call still waiting is dropped when the grid is
  // destroyed.
  auto post = [this](auto call) { QMetaObject::invokeMethod(grid_, call, Qt::QueuedConnection); };
  switch (event->key()) {
    case Qt::Key_Tab: post([this] { grid_->ArrowMove(kVkRight, this); }); return;
    case Qt::Key_Backtab: post([this] { grid_->ArrowMove(kVkLeft, this); }); return;
    case Qt::Key_Return:
    case Qt::Key_Enter: post([this] { grid_->ArrowMove(kVkReturn, this); }); return;
    case Qt::Key_Up:
    case Qt::Key_Down:
      // An open list needs the arrows for its own selection, and with Alt or Ctrl they keep the
      // combo box's usual meaning.
      if (alt || ctrl || listOpen) break;
      post([this, key = event->key() == Qt::Key_Up ? kVkUp : kVkDown] { grid_->ArrowMove(key, this); });
      return;
    case Qt::Key_Home:
    case Qt::Key_End:
      // Plain Home and End still move the cursor within the text; with Ctrl they go to the first
      // or last field.
      if (!ctrl) break;
      post([this, key = event->key() == Qt::Key_Home ? kVkHome : kVkEnd] { grid_->ArrowMove(key, this); });
      return;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
      if (alt || ctrl || listOpen) break;
      post([this, key = event->key() == Qt::Key_PageUp ? kVkPrior : kVkNext] { grid_->MoveRecord(key, this); });
      return;
    case Qt::Key_Insert:
      if (alt || ctrl || listOpen) break;
      showPopup();
      return;
    case Qt::Key_Z:
      if (!ctrl || alt || listOpen) break;
      post([this] { grid_->Undo(this); });
      return;
    default: break;
  }
  QComboBox::keyPressEvent(event);
}

void CArrowMoveComboBox::focusInEvent(QFocusEvent* event) {
  // Scrolls the grid first, so that a box reached by key in a hidden part of the grid comes into
  // view.
  if (grid_) grid_->ActivateBox(this);
  QComboBox::focusInEvent(event);
}

void CArrowMoveComboBox::focusOutEvent(QFocusEvent* event) {
  QComboBox::focusOutEvent(event);
  // Ends in OnInputOk, which stores what was typed; this is how leaving a box commits its text.
  if (grid_) grid_->InputOk(this);
}

// Tab reaches the box as a key: it never moves the focus on its own.
bool CArrowMoveComboBox::event(QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
      keyPressEvent(key);
      return true;
    }
  }
  // Accepting the override makes Qt deliver Ctrl+Z as a key press instead of triggering a
  // shortcut, so keyPressEvent can turn it into the grid's Undo.
  if (event->type() == QEvent::ShortcutOverride) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Z && (key->modifiers() & Qt::ControlModifier)) {
      event->accept();
      return true;
    }
  }
  return QComboBox::event(event);
}

// --- FieldGrid ---------------------------------------------------------------------------------------------------

FieldGrid::FieldGrid(RecordEntryDialog& dialog, QWidget* viewport) : QWidget(viewport), dialog_(dialog) {
  setAutoFillBackground(true);
  QPalette p = palette();
  p.setColor(QPalette::Window, QColor(0xC0, 0xC0, 0xC0));
  setPalette(p);
}

// Ids run from 1 in field order. An id outside the range gives null, and that is how ArrowMove
// stays put at the first and last box.
CArrowMoveComboBox* FieldGrid::BoxById(int id) const {
  for (CArrowMoveComboBox* b : boxes_)
    if (b->Id() == id) return b;
  return nullptr;
}

void FieldGrid::ArrowMove(int key, CArrowMoveComboBox* from) {
  if (!from || from->Id() == 0) return;
  const int id = from->Id();
  CArrowMoveComboBox* to = nullptr;
  switch (key) {
    case kVkReturn:
    case kVkRight: to = BoxById(id + 1); break;
    case kVkLeft: to = BoxById(id - 1); break;
    case kVkHome: to = BoxById(1); break;
    case kVkEnd: to = BoxById(static_cast<int>(boxes_.size())); break;
    // Walks back to the nearest box that lies higher, then takes the first box of that row. With
    // boxes 1 and 2 above 3 and 4, Up from 4 skips 3, finds the row at 2 and lands on 1.
    case kVkUp: {
      const int top = from->y();
      int rowTop = -1;
      for (int k = id - 1; k >= 1; --k) {
        if (CArrowMoveComboBox* b = BoxById(k); b && b->y() < top) {
          rowTop = b->y();
          break;
        }
      }
      // The box is already in the top row, so the focus stays.
      if (rowTop < 0) break;
      for (int k = 1; k < id; ++k) {
        if (CArrowMoveComboBox* b = BoxById(k); b && b->y() == rowTop) {
          to = b;
          break;
        }
      }
      break;
    }
    // Boxes are numbered row by row, so the first later box that lies lower begins the next row:
    // from 1 or 2 in the example above, that is 3.
    case kVkDown:
      for (int k = id + 1; k <= static_cast<int>(boxes_.size()); ++k) {
        if (CArrowMoveComboBox* b = BoxById(k); b && b->y() > from->y()) {
          to = b;
          break;
        }
      }
      break;
    default: break;
  }
  if (to) {
    // The focus change does the rest: the box left behind stores its text and the new one scrolls
    // into view.
    to->setFocus(Qt::OtherFocusReason);
    to->lineEdit()->selectAll();
  }
}

// Keeps the grid covering the viewport. A grid 800 wide in a view of 500 may stand at x from -300
// to 0; one that fits is held at 0.
QPoint FieldGrid::Clamped(QPoint topLeft) const {
  const QSize view = parentWidget()->size();
  const int minX = std::min(0, view.width() - width());
  const int minY = std::min(0, view.height() - height());
  return {std::clamp(topLeft.x(), minX, 0), std::clamp(topLeft.y(), minY, 0)};
}

void FieldGrid::ActivateBox(CArrowMoveComboBox* box) {
  if (!box) return;
  const QSize view = parentWidget()->size();
  QRect r(box->mapTo(parentWidget(), QPoint(0, 0)), box->size());
  // A box larger than the viewport could never be contained in it, so just its leading part, cut
  // to the view's size, has to be visible.
  r.setWidth(std::min(r.width(), view.width()));
  r.setHeight(std::min(r.height(), view.height()));
  if (QRect(QPoint(0, 0), view).contains(r)) return;
  int dx = 0, dy = 0;
  // QRect::right() is the last pixel inside, hence the 1. In a view 500 wide, a box covering 480
  // to 559 gives 499 - 559, a shift of -60.
  if (r.left() < 0) dx = -r.left();
  else if (r.right() >= view.width()) dx = view.width() - 1 - r.right();
  if (r.top() < 0) dy = -r.top();
  else if (r.bottom() >= view.height()) dy = view.height() - 1 - r.bottom();
  move(Clamped(pos() + QPoint(dx, dy)));
  update();
}

// This and the three methods below pass a box's request to the dialog. Box ids start at 1 and
// field indexes at 0; id 0 belongs to no field and is ignored.
void FieldGrid::Undo(CArrowMoveComboBox* box) {
  if (box && box->Id() > 0) dialog_.OnUndo(box->Id() - 1);
}
void FieldGrid::Fill(CArrowMoveComboBox* box) {
  if (box && box->Id() > 0) dialog_.OnFill(box->Id() - 1);
}
void FieldGrid::InputOk(CArrowMoveComboBox* box) {
  if (box && box->Id() > 0) dialog_.OnInputOk(box->Id() - 1);
}
void FieldGrid::MoveRecord(int key, CArrowMoveComboBox* box) {
  if (box && box->Id() > 0) dialog_.OnMoveRecord(key);
}

void FieldGrid::mousePressEvent(QMouseEvent* event) {
  // Dragging serves to scroll, so it starts only when the content exceeds the viewport.
  if (!m_larger || event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  dragging_ = true;
  // Global coordinates, because the grid itself moves under the mouse and local ones would shift
  // with it.
  dragStart_ = event->globalPosition().toPoint();
  dragRect_ = geometry();
  grabMouse();
}

void FieldGrid::mouseMoveEvent(QMouseEvent* event) {
  if (!dragging_) return QWidget::mouseMoveEvent(event);
  // Worked out from the position at the press, not from the last move, so being clamped at an edge
  // leaves no lasting offset between mouse and grid.
  move(Clamped(dragRect_.topLeft() + (event->globalPosition().toPoint() - dragStart_)));
}

void FieldGrid::mouseReleaseEvent(QMouseEvent* event) {
  if (!dragging_) return QWidget::mouseReleaseEvent(event);
  dragging_ = false;
  releaseMouse();
}

// --- RecordEntryDialog -------------------------------------------------------------------------------------------

RecordEntryDialog::RecordEntryDialog(std::string caption, void* owner, database::DbfRecord& record, int currentRecord,
                                     FillCallback fill, NavigateCallback navigate, QWidget* parent)
    : QDialog(parent),
      m_buttons{{{1, true, {}}, {2, true, {}}, {6, false, {}}, {7, false, {}}, {10, false, {}}, {8, false, {}}}},
      m_currentRecord(currentRecord),
      caption_(std::move(caption)),
      owner_(owner),
      record_(record),
      fill_(std::move(fill)),
      navigate_(std::move(navigate)) {
  setFont(DialogFont());
  setModal(true);
}

RecordEntryDialog::~RecordEntryDialog() {
  // The boxes report their lost focus while they go: nothing of the dialog
  // answers any more.
  ending_ = true;
  boxes_.clear();
  if (grid_) grid_->SetBoxes({});
  // Takes the grid and its boxes along while the dialog's members still exist. Left to the QWidget
  // destructor, the boxes would go after those members, and their focus events would reach
  // destroyed data.
  delete viewport_;
}

RecordEntryDialog::Button* RecordEntryDialog::FindButton(int id) {
  for (Button& b : m_buttons)
    if (b.id == id) return &b;
  return nullptr;
}

// Call it before the first show, when BuildLayout sizes and places the buttons from these values.
// An unknown id is ignored, and an empty text selects the dialog's own.
void RecordEntryDialog::SetButton(int id, bool shown, std::string text) {
  if (Button* b = FindButton(id)) {
    b->shown = shown;
    b->text = std::move(text);
  }
}

std::string RecordEntryDialog::Title() const { return platform::ToGbk(windowTitle()); }
void RecordEntryDialog::SetTitle(std::string_view gbk) { setWindowTitle(platform::FromGbk(gbk)); }

// Null for an index out of range, and for any index while no boxes exist, so callers test the
// result.
CArrowMoveComboBox* RecordEntryDialog::Box(int field) const {
  return field >= 0 && field < static_cast<int>(boxes_.size()) ? boxes_[static_cast<std::size_t>(field)] : nullptr;
}

// m_buttons and buttonWidgets_ run in parallel by index. Before the layout is built there are no
// widgets and the result is null.
QPushButton* RecordEntryDialog::ButtonWidget(int id) const {
  for (std::size_t i = 0; i < m_buttons.size() && i < buttonWidgets_.size(); ++i)
    if (m_buttons[i].id == id) return buttonWidgets_[i];
  return nullptr;
}

QString RecordEntryDialog::ButtonText(const Button& b) const {
  return b.text.empty() ? U(OwnText(b.id)) : platform::FromGbk(b.text);
}

void RecordEntryDialog::setVisible(bool visible) {
  // The fields are made before the window shows, so that they show with it.
  const bool first = visible && !built_;
  if (first) BuildLayout();
  // A dialog that was closed and is shown again must answer its events once more.
  if (visible) ending_ = false;
  QDialog::setVisible(visible);
  if (first && !boxes_.empty()) {
    boxes_[0]->setFocus(Qt::OtherFocusReason);
    boxes_[0]->lineEdit()->selectAll();
  }
}

// Runs once, at the first show: measures the fields, spreads them over a grid of columns, sizes
// the window to fit and creates the widgets. The record's fields and the buttons must be set up by
// then.
void RecordEntryDialog::BuildLayout() {
  built_ = true;
  if (!caption_.empty()) SetTitle(caption_);
  rememberedTitle_ = Title();
  const QFontMetrics fm(font());
  const int count = record_.GetFieldCount();

  // Buttons first: their size enters the available width.
  for (const Button& b : m_buttons) {
    auto* w = new QPushButton(ButtonText(b), this);
    // Without this a button that gets the focus would take over as the default from button 1.
    w->setAutoDefault(false);
    w->setDefault(b.id == 1);
    buttonWidgets_.push_back(w);
    const int id = b.id;
    connect(w, &QPushButton::clicked, this, [this, id] {
      // The numbers given to OnMove are request codes for the navigate callback: 1 previous, 2
      // next, 3 insert.
      switch (id) {
        case 1: OnWrite(); break;
        case 2: OnCancel(); break;
        case 6: OnMove(1); break;
        case 7: OnMove(2); break;
        case 8: OnMove(3); break;
        case 10: OnSearch(); break;
        default: break;
      }
    });
  }
  QSize buttonSize = buttonWidgets_[0]->sizeHint();
  for (QPushButton* w : buttonWidgets_) buttonSize = buttonSize.expandedTo(w->sizeHint());

  // Measuring.
  std::vector<int> labelW(static_cast<std::size_t>(count)), boxW(static_cast<std::size_t>(count));
  int labelH = fm.height();
  for (int i = 0; i < count; ++i) {
    const QString name = platform::FromGbk(record_.GetFieldName(i));
    labelW[static_cast<std::size_t>(i)] = fm.horizontalAdvance(name);
    // A 'D' field gets room for two characters more than its width: 8 gives 10.
    const int n = record_.GetFieldWidth(i) + (record_.GetFieldType(i) == 'D' ? 2 : 0);
    boxW[static_cast<std::size_t>(i)] = fm.horizontalAdvance(QString(n, QChar('A'))) + 30;
  }
  const int rowH = labelH + 5;
  const int unit = fm.horizontalAdvance(QString(std::max(1, m_minWidth), QChar('A')));
  const QScreen* screen = QGuiApplication::primaryScreen();
  const QSize screenSize = screen ? screen->size() : QSize(1024, 768);
  // Three quarters of the screen less the button column. On a 1024 by 768 screen with buttons 100
  // wide, 768 - 100 - 33 leaves 635, and a column, one sixth, is 105.
  const int availW = std::max(unit * 2, screenSize.width() * 3 / 4 - buttonSize.width() - 33);
  const int availH = std::max(rowH, screenSize.height() * 3 / 4 - 26);
  const int column = std::max(1, availW / 6);

  // Columns: as few as the widest field needs, more while too high.
  auto take = [&](int i) {
    // Space one field takes: its label, counted as at least the unit width, a gap of 6 and its
    // box.
    return std::max(labelW[static_cast<std::size_t>(i)], unit) + boxW[static_cast<std::size_t>(i)] + 6;
  };
  int widest = 0;
  for (int i = 0; i < count; ++i) widest = std::max(widest, take(i));
  // Rounded up: a widest field of 250 with columns of 105 needs 3.
  int columns = std::clamp((widest + column - 1) / column, 1, 6);
  std::vector<QPoint> at(static_cast<std::size_t>(count));
  int rows = 0;
  // Lays all fields out anew with one more column until the rows fit the height. Six columns end
  // the loop even if they do not fit; the grid is then scrolled.
  for (;; ++columns) {
    int left = 0, top = 0;
    rows = count > 0 ? 1 : 0;
    for (int i = 0; i < count; ++i) {
      if (i > 0) {
        const int end = at[static_cast<std::size_t>(i - 1)].x() + take(i - 1);
        // The next field starts on the first column edge at least 12 past the previous one. After
        // an end at 250 that is 315; another field of 250 reaches 565, which wraps with 3 columns
        // (315) but stays in the row with 6 (630).
        left = (end + 12 + column - 1) / column * column;
        if (left + take(i) > column * columns) {
          left = 0;
          top += rowH + 8;
          ++rows;
        }
      }
      at[static_cast<std::size_t>(i)] = QPoint(left, top);
    }
    if (rows * (rowH + 8) <= availH || columns >= 6) break;
  }
  // Labels of one column as wide as its widest, up to the unit width.
  std::vector<int> shownLabel = labelW;
  for (int i = 0; i < count; ++i) {
    int widestLabel = 0;
    for (int k = 0; k < count; ++k)
      if (at[static_cast<std::size_t>(k)].x() / column == at[static_cast<std::size_t>(i)].x() / column)
        widestLabel = std::max(widestLabel, labelW[static_cast<std::size_t>(k)]);
    // Lines the boxes up below one another without letting one long label push them all aside.
    // With a unit of 128, labels of 40, 90 and 150 get 128, 128 and 150.
    shownLabel[static_cast<std::size_t>(i)] =
        std::max(labelW[static_cast<std::size_t>(i)], std::min(widestLabel, unit));
  }
  int contentW = 0;
  for (int i = 0; i < count; ++i) {
    auto& bw = boxW[static_cast<std::size_t>(i)];
    const int left = at[static_cast<std::size_t>(i)].x();
    const int lw = shownLabel[static_cast<std::size_t>(i)];
    // Shortens a box that runs past the available width, provided a useful width remains. With 635
    // available, a label of 128 at the left edge and a unit of 128, a box of 700 becomes 501.
    // Otherwise it keeps its width and the content becomes larger than the view.
    if (left + lw + 6 + bw > availW && availW - left - lw - 6 > unit + 30) bw = availW - left - lw - 6;
    contentW = std::max(contentW, left + lw + 6 + bw);
  }
  const int contentH = rows * (rowH + 8);
  const QSize visible(std::min(contentW, availW), std::min(contentH, availH));
  const bool larger = contentW > availW || contentH > availH;

  // The frame, the buttons in a column at its right, the window.
  int shownButtons = 0;
  for (const Button& b : m_buttons) shownButtons += b.shown ? 1 : 0;
  // Gaps of 7 lie between the shown buttons: three of height 25 need 75 + 14 = 89.
  const int buttonColumnH = shownButtons * buttonSize.height() + std::max(0, shownButtons - 1) * 7;
  const QSize frameSize(visible.width() + 14, std::max(visible.height() + 14, buttonColumnH));
  // Margins of 7: left of the frame, between frame and buttons, and right of the buttons make 21;
  // above and below make 14.
  setFixedSize(frameSize.width() + buttonSize.width() + 21, frameSize.height() + 14);
  frame_ = new QLabel(this);
  static_cast<QLabel*>(frame_)->setFrameStyle(QFrame::Box | QFrame::Plain);
  frame_->setGeometry(7, 7, frameSize.width(), frameSize.height());
  int y = 7;
  for (std::size_t k = 0; k < m_buttons.size(); ++k) {
    QPushButton* w = buttonWidgets_[k];
    w->setVisible(m_buttons[k].shown);
    // A hidden button keeps its widget, so that the indexes of both lists still match, but takes
    // no room in the column.
    if (!m_buttons[k].shown) continue;
    w->setGeometry(frameSize.width() + 14, y, buttonSize.width(), buttonSize.height());
    y += buttonSize.height() + 7;
  }
  // The viewport clips the grid, which is moved about behind it when it is larger.
  viewport_ = new QWidget(this);
  viewport_->setGeometry(14, 14, visible.width(), visible.height());
  viewport_->setAutoFillBackground(true);
  QPalette p = viewport_->palette();
  p.setColor(QPalette::Window, QColor(0xC0, 0xC0, 0xC0));
  viewport_->setPalette(p);
  grid_ = new FieldGrid(*this, viewport_);
  grid_->m_larger = larger;
  grid_->setGeometry(0, 0, contentW, contentH);
  grid_->setCursor(larger ? Qt::OpenHandCursor : Qt::ArrowCursor);

  for (int i = 0; i < count; ++i) {
    const QPoint pos = at[static_cast<std::size_t>(i)];
    auto* label = new QLabel(platform::FromGbk(record_.GetFieldName(i)), grid_);
    label->setGeometry(pos.x(), pos.y() + (rowH - labelH) / 2, shownLabel[static_cast<std::size_t>(i)], labelH);
    labels_.push_back(label);
    // Id 0 means no field to the grid, so the ids are the field indexes plus 1.
    auto* box = new CArrowMoveComboBox(i + 1, grid_, grid_);
    box->setGeometry(pos.x() + shownLabel[static_cast<std::size_t>(i)] + 6, pos.y(), boxW[static_cast<std::size_t>(i)],
                     rowH);
    box->lineEdit()->setMaxLength(record_.GetFieldWidth(i) + 20);
    boxes_.push_back(box);
  }
  grid_->SetBoxes(boxes_);
  if (QScreen* s = QGuiApplication::primaryScreen()) move(s->geometry().center() - rect().center());
  LoadValues(true);
}

// Shows the record in the boxes. With `save` the texts also become the baseline RecordChanged
// compares with, so pass true only for a record just loaded or written; false refreshes the
// display and keeps the edits counted as changes.
void RecordEntryDialog::LoadValues(bool save) {
  if (save) savedTexts_.assign(static_cast<std::size_t>(record_.GetFieldCount()), {});
  for (int i = 0; i < record_.GetFieldCount(); ++i) {
    std::string text;
    record_.GetFieldText(i, text);
    if (save) savedTexts_[static_cast<std::size_t>(i)] = text;
    CArrowMoveComboBox* box = Box(i);
    if (!box) continue;
    const QString shown = platform::FromGbk(text);
    // Setting an equal text again would needlessly move the cursor and drop the selection.
    if (box->currentText() != shown) box->setEditText(shown);
    if (box->hasFocus()) box->lineEdit()->selectAll();
  }
}

void RecordEntryDialog::StoreValues() {
  for (int i = 0; i < record_.GetFieldCount(); ++i) {
    CArrowMoveComboBox* box = Box(i);
    if (!box) continue;
    std::string text;
    record_.GetFieldText(i, text);
    const std::string typed = platform::ToGbk(box->currentText());
    // Untouched fields are not set again, so they keep their content exactly as it was.
    if (typed != text) record_.SetFieldText(i, typed);
  }
}

// Compares the record, not the boxes, with the baseline, so StoreValues must run first for text
// still being typed to count. A field without a baseline counts as changed.
bool RecordEntryDialog::RecordChanged() const {
  for (int i = 0; i < record_.GetFieldCount(); ++i) {
    if (static_cast<std::size_t>(i) >= savedTexts_.size()) return true;
    std::string text;
    record_.GetFieldText(i, text);
    if (text != savedTexts_[static_cast<std::size_t>(i)]) return true;
  }
  return false;
}

// Sends one request to the owner: -1 writes the record, 1 to 3 come from the move buttons and 4
// starts a search. Callers must have checked that navigate_ is set. The result is the new record
// number, or -1 from a move to end the dialog.
int RecordEntryDialog::Navigate(int code, int searching) {
  RecordEntryRequest request;
  request.code = code;
  request.currentRecord = m_currentRecord;
  request.searchMask = searchMask_;
  request.searching = searching;
  request.record = &record_;
  request.dialog = this;
  const int result = navigate_(owner_, request);
  // A failure counts for a write only; any other request clears the flag.
  writeFailed_ = code == -1 && request.writeFailed != 0;
  if (writeFailed_)
    platform::AfxMessageBox(platform::Utf8ToGbk("写数据库记录时出错,当前记录没有保存!"),
                            platform::MB_OK | platform::MB_ICONSTOP);
  // The callback has the dialog at hand and may have changed its title; search mode later restores
  // this one.
  rememberedTitle_ = Title();
  return result;
}

// True means the caller may go on. That is so without a navigate callback, with nothing changed,
// with the write button hidden, after a successful write and after No, which leaves the typed
// values in record_. Cancel and a failed write give false.
bool RecordEntryDialog::AskToSave() {
  if (!navigate_) return true;
  StoreValues();
  const Button* write = FindButton(1);
  if (!RecordChanged() || !write || !write->shown) return true;
  const auto answer = platform::AfxMessageBox(platform::Utf8ToGbk("当前记录已被修改,需要保存吗?"),
                                              platform::MB_YESNOCANCEL | platform::MB_ICONQUESTION);
  if (answer == platform::IDCANCEL) return false;
  if (answer == platform::IDYES) {
    Navigate(-1, 0);
    // A failed write keeps the dialog where it is, with the user's values.
    if (writeFailed_) return false;
    LoadValues(true);
  }
  return true;
}

void RecordEntryDialog::OnWrite() {
  StoreValues();
  if (RecordChanged() && navigate_) {
    Navigate(-1, 0);
    if (writeFailed_) return;  // the values stay, still to be written
    LoadValues(true);
  }
  if (m_closeAfterWrite) {
    // Set before closing, so that the focus the boxes lose meanwhile stores nothing.
    ending_ = true;
    QDialog::accept();
  }
}

void RecordEntryDialog::OnMove(int code) {
  if (!navigate_ || ending_) return;
  if (!AskToSave()) return;
  // While stepping through hits, record_ holds the record last found. The search values go back
  // into it, so that the callback gets them together with searchMask_ and looks for the next hit.
  if (m_mode == 2 && (code == 1 || code == 2)) {
    for (int i = 0; i < record_.GetFieldCount() && static_cast<std::size_t>(i) < searchValues_.size(); ++i)
      record_.SetFieldText(i, searchValues_[static_cast<std::size_t>(i)]);
  }
  const int result = Navigate(code, m_mode == 2 ? 1 : 0);
  if (result == -1) {
    // The question about edits still unsaved comes once more; its Yes
    // writes the record shown, so the number stays that record's until the
    // dialog ends.
    if (m_mode == 0 && RecordChanged() && !AskToSave()) return;
    m_currentRecord = result;
    m_mode = 0;
    searchValues_.clear();
    ending_ = true;
    QDialog::reject();
    return;
  }
  // The record now shown is the new one, and LoadValues makes it the baseline for later changes.
  m_currentRecord = result;
  LoadValues(true);
}

// Takes back the texts and the disabling that OnSearch applied; whether a button is shown is left
// alone.
void RecordEntryDialog::RestoreButtons() {
  for (std::size_t k = 0; k < m_buttons.size() && k < buttonWidgets_.size(); ++k) {
    buttonWidgets_[k]->setText(ButtonText(m_buttons[k]));
    buttonWidgets_[k]->setEnabled(true);
  }
}

// The first press, in mode 0, empties the boxes for search values; the second, in mode 1, starts
// the search. In mode 2, stepping through the hits, a press does nothing.
void RecordEntryDialog::OnSearch() {
  if (m_mode == 0) {
    if (!AskToSave()) return;
    searchValues_.clear();
    // Must come before the boxes are emptied: the box losing the focus stores all boxes in the
    // record while the mode is still 0, and would store blanks.
    if (!boxes_.empty()) boxes_[0]->setFocus(Qt::OtherFocusReason);
    for (CArrowMoveComboBox* box : boxes_) {
      const QString text = box->currentText();
      // The value cleared from the box stays in its list, ready to be picked as a search value.
      if (!text.trimmed().isEmpty() && box->findText(text) < 0) box->insertItem(0, text);
      box->setEditText(QString());
    }
    // From here OnInputOk ignores the boxes, so search values do not enter the record when the
    // focus moves.
    m_mode = 1;
    SetTitle(platform::Utf8ToGbk("请输入欲查找的栏值:"));
    if (QPushButton* b = ButtonWidget(1)) b->setEnabled(false);
    if (QPushButton* b = ButtonWidget(2)) {
      b->setEnabled(true);
      b->setText(U("取消查找"));
    }
    for (int id : {6, 7, 8})
      if (QPushButton* b = ButtonWidget(id)) b->setEnabled(false);
    if (QPushButton* b = ButtonWidget(10)) b->setText(U("开始查找"));
    return;
  }
  if (m_mode != 1) return;
  // Before the search, because the callback may set a title of its own, which Navigate then
  // remembers.
  SetTitle(rememberedTitle_);
  if (!boxes_.empty()) boxes_[0]->setFocus(Qt::OtherFocusReason);
  const int count = record_.GetFieldCount();
  searchValues_.assign(static_cast<std::size_t>(count), {});
  searchMask_.assign(static_cast<std::size_t>(count), 0);
  for (int i = 0; i < count; ++i) {
    const std::string text = Box(i) ? platform::ToGbk(Box(i)->currentText()) : std::string();
    searchValues_[static_cast<std::size_t>(i)] = text;
    // Marks the fields to search by: entries "A", "" and "5" give 1, 0, 1.
    searchMask_[static_cast<std::size_t>(i)] = text.empty() ? 0 : 1;
    record_.SetFieldText(i, text);
  }
  if (QPushButton* b = ButtonWidget(2)) b->setText(U("终止查找"));
  if (QPushButton* b = ButtonWidget(10)) b->setEnabled(false);
  for (int id : {6, 7})
    if (QPushButton* b = ButtonWidget(id)) b->setEnabled(true);
  // Cleared before the request, since it is read right after it to tell whether the search failed.
  m_searchFailed = 0;
  m_mode = 2;
  const int result = navigate_ ? Navigate(4, 1) : -1;
  if (!navigate_ || m_searchFailed) {
    // Back to editing as a cancelled entry of search values.
    m_mode = 1;
    OnCancel();
    return;
  }
  m_currentRecord = result;
  LoadValues(true);
}

// Steps back one level: out of entering search values, with the boxes reloaded from the record, or
// out of the hits, with the found record left open for editing. In mode 0 it closes the dialog,
// unless AskToSave holds it.
void RecordEntryDialog::OnCancel() {
  if (ending_) return;
  switch (m_mode) {
    case 1:
      RestoreButtons();
      SetTitle(rememberedTitle_);
      LoadValues(true);
      break;
    case 2:
      RestoreButtons();
      SetTitle(rememberedTitle_);
      break;
    default:
      if (!AskToSave()) return;
      searchValues_.clear();
      ending_ = true;
      QDialog::reject();
      return;
  }
  searchValues_.clear();
  m_mode = 0;
}

void RecordEntryDialog::keyPressEvent(QKeyEvent* event) {
  // QDialog would reject at once on Escape; OnCancel first leaves search mode or asks about
  // unsaved edits.
  if (event->key() == Qt::Key_Escape) {
    OnCancel();
    return;
  }
  QDialog::keyPressEvent(event);
}

// Brings back the record's text. Leaving a box stores it, so this undoes what was typed since
// then, not edits already stored.
void RecordEntryDialog::OnUndo(int field) {
  CArrowMoveComboBox* box = Box(field);
  if (!box) return;
  std::string text;
  record_.GetFieldText(field, text);
  box->setEditText(platform::FromGbk(text));
  box->lineEdit()->selectAll();
}

void RecordEntryDialog::OnFill(int field) {
  CArrowMoveComboBox* box = Box(field);
  // The callback is asked once for a box, when its list first opens.
  if (!box || box->m_listFilled || !fill_) return;
  if (record_.GetFieldType(field) == 'C') {
    RecordEntryFillRequest request;
    request.field = field;
    request.currentRecord = m_currentRecord;
    request.record = &record_;
    fill_(owner_, *box, request);
  }
  // Set for the other field types too, although the callback is asked for 'C' fields alone.
  box->m_listFilled = true;
}

void RecordEntryDialog::OnInputOk(int field) {
  (void)field;
  // In mode 1 the boxes hold search values, not field contents, and an ending dialog must store
  // nothing more.
  if (m_mode == 1 || ending_) return;
  StoreValues();
  // Shows the texts as the record now gives them back; false keeps the baseline, so the edit still
  // counts as a change.
  LoadValues(false);
}

void RecordEntryDialog::OnMoveRecord(int key) { OnMove(key == kVkPrior ? 1 : 2); }

}  // namespace dialogs
