/*
 * Two small modal dialogs for page objects, and the hooks through which the pageview code opens
 * them. LineEndDialog edits working copies of a line end's kind and two size classes, and its hook
 * hands them back only when the dialog is accepted. ObjectTextDialog works live: each real change
 * of the text goes to a callback, which applies it to the shape and repaints the view, so closing
 * the dialog takes nothing back. InstallPageObjectDialogs has to run before page objects can reach
 * these dialogs through the hooks.
 */
#include "dialogs/objects/object_text_dialogs.h"
#include "dialogs/controls/dialog_text.h"

#include "dialogs/objects/border_design_dialog.h"
#include "dialogs/objects/border_dialogs.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>

#include "document/efad_doc.h"
#include "pageview/main_view.h"
#include "pageobjects/line_objects.h"
#include "pageobjects/object_drawing.h"
#include "pageobjects/rich_graph.h"
#include "platform/cp936.h"
#include "platform/qt/qt_window_util.h"

namespace dialogs {

using text::U;

namespace {

std::string ToGbk(const QString& text) { return platform::Utf8ToGbk(text.toStdString()); }
QString FromGbk(const std::string& gbk) { return QString::fromStdString(platform::GbkToUtf8(gbk)); }

// A row of a line-end combo: a short line (type 2, width 5) from the left
// edge to two thirds of the width at mid-height, with the end at its left.
void DrawEndSample(platform::DeviceContext& dc, platform::ColorRef colour, const platform::Rect& rect, int kind,
                   int lengthClass, int widthClass) {
  // The mapping set below belongs to this row alone, so the context is saved here and restored at
  // the end; otherwise it would carry over into whatever is drawn next.
  const int saved = dc.SaveDC();
  dc.SetMapMode(platform::MM_ANISOTROPIC);
  // About 0.1 mm a unit: four units a pixel.
  dc.SetWindowExt(4, 4);
  dc.SetViewportExt(1, 1);
  dc.SetViewportOrg(rect.left, rect.top);
  // Size in logical units: a row 90 pixels wide gives 360, so the line runs from 240 to 8, which
  // is pixel 60 to pixel 2 of the row.
  const int w = rect.Width() * 4, h = rect.Height() * 4;
  const pageview::ArrowEnd end{kind, lengthClass, widthClass};
  pageview::DrawArrowLine(dc, platform::Point{w * 2 / 3, h / 2}, platform::Point{8, h / 2}, pageview::kLineFlat, 5, end,
                          pageview::ArrowEnd{}, colour);
  dc.RestoreDC(saved);
}

// Counts line breaks in GBK text. A carriage return byte can't be half of a double-byte character,
// so a plain byte count is right.
int CountReturns(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\r')); }

// Keeps a window whose top-left was set inside the screen it is on.
void KeepOnScreen(QWidget& window) {
  QScreen* screen = QGuiApplication::screenAt(window.pos());
  // screenAt gives null when the point lies on no screen.
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  QPoint p = window.pos();
  // With an area from 0 to 1919 and a window 260 wide, x is held to 0..1659. The inner max keeps
  // the upper bound from dropping below the lower one, which std::clamp doesn't allow, when the
  // window is wider than the screen; it then sits at the left edge.
  p.setX(std::clamp(p.x(), area.left(), std::max(area.left(), area.right() - window.width())));
  p.setY(std::clamp(p.y(), area.top(), std::max(area.top(), area.bottom() - window.height())));
  window.move(p);
}

}  // namespace

// ---------------------------------------------------------------------------

LineEndDialog::LineEndDialog(int kind, int lengthClass, int widthClass, std::optional<QPoint> screenPoint,
                             QWidget* parent)
    : QDialog(parent), m_kind(kind), m_lengthClass(lengthClass), m_widthClass(widthClass) {
  setWindowTitle(U("线条端点设定:"));
  auto* layout = new QVBoxLayout(this);
  kinds_ = new LineEndCombo(this);
  kinds_->setObjectName(QStringLiteral("1286"));
  sizes_ = new LineEndCombo(this);
  sizes_->setObjectName(QStringLiteral("1288"));
  layout->addWidget(new QLabel(U("端点类型:"), this));
  layout->addWidget(kinds_);
  layout->addWidget(new QLabel(U("端点尺寸:"), this));
  layout->addWidget(sizes_);
  auto* buttons = new QHBoxLayout;
  auto* ok = new QPushButton(U("确定"), this);
  ok->setObjectName(QStringLiteral("1"));
  auto* cancel = new QPushButton(U("取消"), this);
  cancel->setObjectName(QStringLiteral("2"));
  ok->setDefault(true);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  connect(ok, &QPushButton::clicked, this, &LineEndDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &LineEndDialog::reject);

  kinds_->FillEmpty([](platform::DeviceContext& dc, platform::ColorRef colour, const platform::Rect& rect, int row,
                       int) { DrawEndSample(dc, colour, rect, row, 1, 1); },
                    12, 0);
  // The nine rows pair three length classes with three width classes, length changing fastest: row
  // 7 is length 7 % 3 + 1 = 2 and width 7 / 3 + 1 = 3. The constructor's selection and accept()
  // use the same layout, so all three must change together.
  sizes_->FillEmpty([](platform::DeviceContext& dc, platform::ColorRef colour, const platform::Rect& rect, int row,
                       int kind) { DrawEndSample(dc, colour, rect, kind, row % 3 + 1, row / 3 + 1); },
                    9, 30);
  sizes_->UserValue = m_kind;
  sizes_->setEnabled(m_kind != 0);
  // Only the row shown is clamped; m_kind keeps the value passed in until the user picks a row.
  kinds_->setCurrentIndex(std::clamp(m_kind, 0, 11));
  if (m_kind != 0 && m_lengthClass != 0 && m_widthClass != 0)
    sizes_->setCurrentIndex((m_lengthClass - 1) + 3 * (m_widthClass - 1));
  else sizes_->setCurrentIndex(-1);
  // activated is emitted for the user's choices only, so setting rows from code doesn't run
  // OnKindSelected and reset the size.
  connect(kinds_, QOverload<int>::of(&QComboBox::activated), this, &LineEndDialog::OnKindSelected);
  if (screenPoint) {
    move(*screenPoint);
    KeepOnScreen(*this);
  }
}

void LineEndDialog::OnKindSelected(int row) {
  if (row < 0) return;
  m_kind = row;
  sizes_->UserValue = row;
  sizes_->setEnabled(row != 0);
  // A new kind starts again at the first size, classes 1 and 1; kind 0 has no size to choose.
  sizes_->setCurrentIndex(row != 0 ? 0 : -1);
  // The selected row may already have been 0, so the repaint is requested explicitly for the new
  // kind.
  sizes_->update();
}

// Kind 0 always returns classes 1 and 1. Another kind with no size row selected keeps the classes
// it came with.
void LineEndDialog::accept() {
  const int entry = sizes_->currentIndex();
  if (m_kind == 0) {
    m_lengthClass = m_widthClass = 1;
  } else if (entry >= 0) {
    m_lengthClass = entry % 3 + 1;
    m_widthClass = entry / 3 + 1;
  }
  QDialog::accept();
}

// ---------------------------------------------------------------------------

ObjectTextDialog::ObjectTextDialog(QPoint screenPoint, const std::string& initialGbk, ChangeCallback callback,
                                   QWidget* parent)
    : QDialog(parent), text_(initialGbk), callback_(std::move(callback)) {
  setWindowTitle(U("请输入对象文本(Esc键退出):"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  edit_ = new QPlainTextEdit(this);
  edit_->setObjectName(QStringLiteral("1037"));
  layout->addWidget(edit_);
  QString shown = FromGbk(initialGbk);
  // Pairs are replaced before lone carriage returns; the other way round, each pair would turn
  // into two line breaks.
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  shown.replace(QChar('\r'), QChar('\n'));
  edit_->setPlainText(shown);
  edit_->moveCursor(QTextCursor::End);
  resize(260, 120);
  move(screenPoint);
  KeepOnScreen(*this);
  // Connected after the text is filled in, so opening the dialog doesn't report a change.
  connect(edit_, &QPlainTextEdit::textChanged, this, &ObjectTextDialog::OnEditChanged);
}

// Turns the editor's text back into GBK with CR LF breaks and reports it only if the bytes differ
// from the last known text. text_ is updated before the call, so the next edit is compared with
// this one.
void ObjectTextDialog::OnEditChanged() {
  if (!callback_) return;
  QString plain = edit_->toPlainText();
  plain.replace(QChar('\n'), QStringLiteral("\r\n"));
  const std::string text = ToGbk(plain);
  if (text == text_) return;
  const bool linesChanged = CountReturns(text) != CountReturns(text_);
  text_ = text;
  callback_(*this, text_, linesChanged);
}

// ---------------------------------------------------------------------------
// The objects' hooks

namespace {

// The references are written only on acceptance; after a cancel the caller's values are untouched.
bool EditLineEndHook(platform::Point, int& kind, int& lengthStep, int& widthStep) {
  LineEndDialog dialog(kind, lengthStep, widthStep, QCursor::pos(), platform::DialogParent());
  if (dialog.exec() != QDialog::Accepted) return false;
  kind = dialog.m_kind;
  lengthStep = dialog.m_lengthClass;
  widthStep = dialog.m_widthClass;
  return true;
}

// Returns true however the dialog is closed, since edits are applied while typing. The window must
// be null or point to a CMainView.
bool EditShapeAreaTextHook(pageview::CRichGraph& object, const pageview::ShapeTextArea& area, void* window) {
  auto* view = static_cast<pageview::CMainView*>(window);
  const std::vector<std::uint16_t> path = object.PathInUse();
  // The words at op + 1 to op + 4 are read below as left, top, right and bottom, so all of them
  // must exist.
  if (area.op + 5 > path.size()) return false;
  const int W = object.m_rect.Width(), H = object.m_rect.Height();
  // Path coordinates are scaled so that 8191 spans the whole object: with W = 4000, an area from
  // 1000 to 5000 is 4000 * 4000 / 8191, about 1953 wide. Both sizes are taken once, before typing
  // starts, and every edit passes these same values.
  const platform::Size areaSize{platform::MulDiv(path[area.op + 3] - path[area.op + 1], W, 8191),
                                platform::MulDiv(path[area.op + 4] - path[area.op + 2], H, 8191)};
  const platform::Size startSize{W, H};
  QPoint at = QCursor::pos();
  if (view && view->GetDocument()) {
    // Below the area's bottom-left corner on the screen.
    if (const pageview::VisiblePage* v = view->FindVisiblePage(object.m_page * view->PagesPerEntry())) {
      platform::Rect r = area.bounds;
      view->GetDocument()->OffsetRectToPaper(r);
      view->PageRectToDevice(r, view->ClientDC(), *v);
      // Mapping to the device can swap edges, so they are put in order before the bottom-left
      // corner is taken.
      r = r.Normalized();
      at = view->mapToGlobal(QPoint(r.left, r.bottom));
    }
  }
  ObjectTextDialog dialog(
      at, area.text.value_or(std::string()),
      [&](ObjectTextDialog&, const std::string& text, bool) {
        // Invalidated both before and after the change, so the old and the new extent are both
        // repainted.
        if (view) view->InvalidateObject(object);
        platform::DeviceContext* dc = view ? &view->ClientDC() : nullptr;
        platform::RecordingDeviceContext measure;
        object.ApplyAreaText(area, text, dc ? *dc : measure, startSize, areaSize);
        if (view) {
          view->InvalidateObject(object);
          if (document::CEFADDoc* doc = view->GetDocument()) doc->MarkModifiedNoUndo();
        }
      },
      view ? static_cast<QWidget*>(view) : platform::DialogParent());
  // The callback holds references to this function's locals, so it relies on exec() blocking until
  // the dialog closes.
  dialog.exec();
  return true;
}

// Qt's button state follows the events processed so far, not the device at this instant.
bool PrimaryButtonHook() { return (QGuiApplication::mouseButtons() & Qt::LeftButton) != 0; }

}  // namespace

void InstallPageObjectDialogs() {
  pageview::EditLineEnd = &EditLineEndHook;
  pageview::EditShapeAreaText = &EditShapeAreaTextHook;
  pageview::PrimaryMouseButtonDown = &PrimaryButtonHook;
  TheBorderDesigner() = [](QWidget* parent) { BorderDesignDialog(parent).exec(); };
}

}  // namespace dialogs
