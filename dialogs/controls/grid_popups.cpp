#include "dialogs/controls/grid_popups.h"

#include <QApplication>
#include <QEvent>
#include <QWindow>
#include <QGridLayout>
#include <QVBoxLayout>
#include <array>
#include <string>

#include "dialogs/controls/color_combo.h"
#include "dialogs/controls/control_messages.h"
#include "dialogs/controls/small_controls.h"
#include "document/print/page_format.h"
#include "platform/qt/qt_window_util.h"
#include "textcore/units.h"

namespace dialogs {

namespace {

// The caption tag of the grid cell (row and column 1 to 9).
std::string GridCellTag(int row, int column) {
  return std::string("^") + static_cast<char>('0' + row) + static_cast<char>('0' + column);
}

// A grid button of a popup. The popup lives among its owner's children, so
// its buttons carry their ids in ControlId only, never in the object name
// by which the owner finds its own controls.
CFlatTextButton* UnnamedGridButton(CFlatTextButton* button) {
  button->setObjectName(QString());
  button->ThinEdges = 1;
  return button;
}

// A thin line between the grid and the button below it.
FrameStatic* PopupSeparator(QWidget* parent) {
  auto* line = new FrameStatic(parent);
  line->setFixedHeight(2);
  return line;
}

// The popup's layout: the grid, the separator, then the last button alone.
void LayOutPopup(QDialog* popup, QGridLayout* grid, FrameStatic* separator, QWidget* last) {
  grid->removeWidget(last);
  auto* layout = new QVBoxLayout(popup);
  layout->setContentsMargins(3, 3, 3, 3);
  layout->setSpacing(3);
  layout->addLayout(grid);
  layout->addWidget(separator);
  layout->addWidget(last);
}

}  // namespace

// ---- GridPopup ---------------------------------------------------------------------------

GridPopup::GridPopup(QWidget* ownerWindow) : ButtonGridDialog(ownerWindow) {
  // A window of its own above the owner, without a caption; it stays usable
  // while its owner runs modal.
  setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
  setModal(false);
  // A tool window shares its owner's activation as far as the widgets can
  // tell; the window that has the keyboard tells whether the popup lost it.
  connect(qApp, &QGuiApplication::focusWindowChanged, this, &GridPopup::OnFocusWindowChanged);
}

void GridPopup::ShowUnder(const QWidget* button) {
  show();
  adjustSize();
  if (button)
    platform::MoveWindowOnScreen(this, button->mapToGlobal(QPoint(0, button->height())).x(),
                                 button->mapToGlobal(QPoint(0, button->height())).y());
  raise();
  AwaitActivation();
}

void GridPopup::AwaitActivation() {
  awaitingActivation_ = QGuiApplication::focusWindow() != windowHandle();
  activateWindow();
}

void GridPopup::DestroyWindow() {
  if (isVisible()) hide();
}

void GridPopup::OnFocusWindowChanged(QWindow* focus) {
  if (!isVisible()) return;
  if (focus && focus == windowHandle()) {
    awaitingActivation_ = false;
    return;
  }
  // Until the popup has had the activation (again), the windows that lose
  // it on the way are no loss of the popup's.
  if (awaitingActivation_ || !ClosesOnDeactivation()) return;
  DestroyWindow();
}

int GridPopup::EnterId(int first, int last) const {
  const int focused = EnterCommand();
  return focused >= first && focused <= last ? focused : 1;
}

// ---- LineStylePopup ----------------------------------------------------------------------

LineStylePopup::LineStylePopup(QWidget* ownerWindow) : GridPopup(ownerWindow) {
  // Styles 1 to 14 in two columns of seven rows, "none" below them.
  for (int style = 1; style <= 14; ++style) {
    const std::string caption = GridCellTag((style - 1) / 2 + 1, (style - 1) % 2 + 1);
    CFlatTextButton* b =
        UnnamedGridButton(AddGridButton(kFirstStyleId + style - 1, caption.c_str(), nullptr, QSize(96, 18)));
    b->OwnerDrawsFace = 1;
  }
  CFlatTextButton* none = UnnamedGridButton(AddGridButton(kNoneId, "^81", nullptr, QSize(96, 22)));
  none->SetColorType(1);
  LayOutPopup(this, OwnGrid(), PopupSeparator(this), none);
}

void LineStylePopup::SetNoneCaption(const char* captionUtf8) {
  if (CFlatTextButton* none = ButtonById(kNoneId)) none->setText(QString::fromUtf8(captionUtf8));
}

void LineStylePopup::SetSelection(int style) {
  for (CFlatTextButton* b : Buttons()) b->SetCheck(0);
  if (style == 0) {
    ButtonById(kNoneId)->SetCheck(1);
  } else if (style >= 1 && style <= 14) {
    ButtonById(kFirstStyleId + style - 1)->SetCheck(1);
  }
}

bool LineStylePopup::OnCommand(int id) {
  if (id == 1) id = EnterId(kFirstStyleId, kNoneId);
  if (id >= kFirstStyleId && id <= kNoneId) {
    const int style = id == kNoneId ? 0 : id - kFirstStyleId + 1;
    if (owner) SendControlMessage(owner, kLineChanged, style, Tag());
    DestroyWindow();
    return true;
  }
  if (id == 1 || id == 2) {
    DestroyWindow();
    return true;
  }
  return false;
}

void LineStylePopup::OnDrawButton(const DrawButtonInfo& info) {
  const int style = info.controlId - kFirstStyleId + 1;
  if (style < 1 || style > 14 || !info.dc || !info.rect) return;
  platform::DeviceContext& dc = *info.dc;
  const int saved = dc.SaveDC();
  textcore::SetTenthMmMapping(dc);
  const QRect& r = *info.rect;
  const platform::Rect area = dc.DPtoLP(platform::Rect{r.left(), r.top(), r.right() + 1, r.bottom() + 1});
  document::LineStyle line;
  line.m_type = style;
  int defaultWidth = 0;
  std::array<int, 8> widths{};
  line.GetWidthChoices(defaultWidth, widths);
  line.m_width = defaultWidth / 100.0;
  const int thickness = line.GetThickness();
  if (thickness > 0) line.Draw(dc, area.left, (area.top + area.bottom - thickness) / 2, area.right, 0);
  dc.RestoreDC(saved);
}

// ---- ColorPalettePopup -------------------------------------------------------------------

ColorPalettePopup::ColorPalettePopup(QWidget* ownerWindow) : GridPopup(ownerWindow) {
  const auto& table = NamedColorTable();
  // Six colours to a row, "其它颜色..." below them.
  for (int i = 0; i < static_cast<int>(table.size()); ++i) {
    const std::string caption = GridCellTag(i / 6 + 1, i % 6 + 1);
    CFlatTextButton* b = UnnamedGridButton(AddGridButton(kFirstColorId + i, caption.c_str(), nullptr, QSize(18, 18)));
    b->OwnerDrawsFace = 1;
    b->TipText = std::string(table[static_cast<std::size_t>(i)].name);
  }
  CFlatTextButton* other = UnnamedGridButton(AddGridButton(kOtherColorId, "其它颜色...^72", nullptr, QSize(60, 22)));
  other->SetColorType(1);
  LayOutPopup(this, OwnGrid(), PopupSeparator(this), other);
}

void ColorPalettePopup::SetSelection(platform::ColorRef color) {
  const auto& table = NamedColorTable();
  for (int i = 0; i < static_cast<int>(table.size()); ++i)
    ButtonById(kFirstColorId + i)->SetCheck(table[static_cast<std::size_t>(i)].color == color ? 1 : 0);
}

bool ColorPalettePopup::OnCommand(int id) {
  if (id == 1) id = EnterId(kFirstColorId, kOtherColorId);
  if (id < kFirstColorId || id > kOtherColorId) {
    if (id != 1 && id != 2) return false;
    DestroyWindow();
    return true;
  }
  colorDialogOpen_ = true;
  if (id == kOtherColorId) {
    // The owner takes no input while the colour dialog runs; on Cancel the
    // popup stays open.
    if (owner) owner->setEnabled(false);
    const auto& chooser = ColorCombo::TheColorChooser();
    const std::optional<ColorRef> chosen = chooser ? chooser(nullptr) : std::nullopt;
    if (owner) owner->setEnabled(true);
    colorDialogOpen_ = false;
    if (chosen) {
      if (owner) SendControlMessage(owner, kColorChanged, static_cast<std::intptr_t>(*chosen), Tag());
      DestroyWindow();
    } else if (isVisible()) {
      AwaitActivation();
    }
    return true;
  }
  const ColorRef color = NamedColorTable()[static_cast<std::size_t>(id - kFirstColorId)].color;
  if (owner) SendControlMessage(owner, kColorChanged, static_cast<std::intptr_t>(color), Tag());
  colorDialogOpen_ = false;
  DestroyWindow();
  return true;
}

void ColorPalettePopup::OnDrawButton(const DrawButtonInfo& info) {
  const int row = info.controlId - kFirstColorId;
  if (row < 0 || row > 31 || !info.dc || !info.rect) return;
  platform::DeviceContext& dc = *info.dc;
  platform::BrushSpec brush;
  brush.color = NamedColorTable()[static_cast<std::size_t>(row)].color;
  const platform::BrushSpec old = dc.SelectBrush(brush);
  const QRect& r = *info.rect;
  dc.Rectangle(platform::Rect{r.left(), r.top(), r.right() + 1, r.bottom() + 1});
  dc.SelectBrush(old);
}

}  // namespace dialogs
