/*
 * Builds a tree of placeable objects and turns the current entry into a new object waiting in a
 * page document. Open creates the single window and calls FillTree, which stores an integer in
 * each item; OnChooseItem reads it back, MakeObject turns it into an object, and the document's
 * m_pendingObject receives it. The integer is the index for a shape and a negative constant for
 * anything else. LastChoice and LastCorner outlive the window, so the next one starts where the
 * last one ended.
 */
#include "dialogs/objects/shape_library_dialog.h"
#include "dialogs/controls/dialog_text.h"

#include <QApplication>
#include <QHeaderView>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "document/efad_doc.h"
#include "pageview/main_view.h"
#include "pageobjects/line_objects.h"
#include "pageobjects/object_drawing.h"
#include "pageobjects/rich_graph.h"
#include "pageobjects/shape_table.h"
#include "platform/cp936.h"

namespace dialogs {

using text::U;

namespace {

QString FromGbk(const char* gbk) { return QString::fromStdString(platform::GbkToUtf8(gbk)); }

ShapeLibraryDialog* current = nullptr;

enum Image { kRootImage, kGroupImage, kObjectImage, kUnusedImage, kTextAreaImage };

QIcon IconOf(Image image) {
  QStyle* style = QApplication::style();
  switch (image) {
    case kRootImage: return style->standardIcon(QStyle::SP_DriveHDIcon);
    case kGroupImage: return style->standardIcon(QStyle::SP_DirIcon);
    case kTextAreaImage: return style->standardIcon(QStyle::SP_FileDialogDetailedView);
    default: return style->standardIcon(QStyle::SP_FileIcon);
  }
}

QTreeWidgetItem* AddItem(QTreeWidgetItem* parent, const QString& text, Image image, int data, bool bold) {
  auto* item = new QTreeWidgetItem(parent, QStringList{text});
  item->setIcon(0, IconOf(image));
  item->setData(0, Qt::UserRole, data);
  if (bold) {
    QFont font = item->font(0);
    font.setBold(true);
    item->setFont(0, font);
  }
  return item;
}

}  // namespace

int ShapeLibraryDialog::LastChoice = 0;
QPoint ShapeLibraryDialog::LastCorner{0, 0};

ShapeLibraryDialog* ShapeLibraryDialog::Current() { return current; }

// Returning a reference lets the program install its finder by assignment. Until then the function
// is empty, so callers test it before calling it.
std::function<pageview::CMainView*()>& ShapeLibraryDialog::ActivePageView() {
  static std::function<pageview::CMainView*()> finder;
  return finder;
}

// The library belongs to the main window, so that it stays above it while
// the user places what was chosen.
ShapeLibraryDialog::ShapeLibraryDialog(pageview::CMainView& view) : QDialog(view.window()), opener_(&view) {
  setWindowTitle(U("图形对象插入"));
  setAttribute(Qt::WA_DeleteOnClose);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  tree_ = new QTreeWidget(this);
  tree_->setObjectName(QStringLiteral("1217"));
  tree_->setHeaderHidden(true);
  tree_->setRootIsDecorated(true);
  // Names are shown whole: the column takes the widest one.
  tree_->setTextElideMode(Qt::ElideNone);
  tree_->header()->setStretchLastSection(false);
  tree_->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  layout->addWidget(tree_);
  resize(160, 360);
  // A click on the entry that is already current raises no currentItemChanged, so itemClicked is
  // needed to make another object of the same kind. Moving through the tree by keyboard involves
  // no click, which the second signal covers.
  connect(tree_, &QTreeWidget::itemClicked, this, [this] { OnChooseItem(); });
  connect(tree_, &QTreeWidget::currentItemChanged, this, [this] { OnChooseItem(); });
  // Without a page window for the choices the library has nothing to do:
  // it closes with the window that opened it.
  connect(&view, &QObject::destroyed, this, [this] {
    // With opener_ cleared and no finder installed, the done() that close() leads to finds no
    // view, and so does not touch the one being destroyed.
    opener_ = nullptr;
    if (!ActivePageView()) close();
  });
  current = this;
}

ShapeLibraryDialog::~ShapeLibraryDialog() {
  if (current == this) current = nullptr;
}

void ShapeLibraryDialog::FillTree() {
  tree_->clear();
  auto* root = new QTreeWidgetItem(tree_, QStringList{U("EFAD2000图形对象库")});
  root->setIcon(0, IconOf(kRootImage));
  root->setData(0, Qt::UserRole, kGroupData);
  QFont bold = root->font(0);
  bold.setBold(true);
  root->setFont(0, bold);
  QTreeWidgetItem* lines = AddItem(root, U("线条与箭头"), kGroupImage, kGroupData, true);
  const std::pair<const char*, int> lineEntries[] = {{"线条", kLine},
                                                     {"正向箭头", kForwardArrow},
                                                     {"反向箭头", kBackwardArrow},
                                                     {"双向箭头", kDoubleArrow},
                                                     {"连续线条(闭合)", kClosedPolyline},
                                                     {"连续线条(开放)", kOpenPolyline}};
  for (const auto& [text, data] : lineEntries) AddItem(lines, U(text), kObjectImage, data, false);
  for (const pageview::ShapeCategoryEntry& category : pageview::ShapeCategoryTable) {
    QTreeWidgetItem* group = AddItem(root, FromGbk(category.name), kGroupImage, kGroupData, true);
    // An index without an entry is skipped. The index itself becomes the item data, which
    // MakeObject later passes to CRichGraph.
    for (int i = 0; i < pageview::kShapeCount; ++i) {
      const pageview::ShapeEntry* entry = pageview::GetShapeEntry(i);
      if (!entry || entry->Category() != category.code) continue;
      AddItem(group, FromGbk(entry->name), (entry->flags & pageview::kShapeHasTextArea) ? kTextAreaImage : kObjectImage,
              i, false);
    }
  }
  tree_->expandAll();
  // Wide enough for the widest name beside the vertical scroll bar.
  tree_->resizeColumnToContents(0);
  // The layout has no margins, so the tree is as wide as the window. With a 150 pixel column, a 1
  // pixel frame and a 16 pixel scroll bar, wanted is 150 + 2 + 16 + 4 = 172, and a window 160 wide
  // grows to that.
  const int wanted =
      tree_->columnWidth(0) + 2 * tree_->frameWidth() + tree_->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 4;
  if (width() < wanted) resize(wanted, height());
  QTreeWidgetItemIterator it(tree_);
  for (; *it; ++it) {
    if ((*it)->data(0, Qt::UserRole).toInt() == LastChoice && LastChoice != kGroupData) {
      tree_->setCurrentItem(*it);
      break;
    }
  }
  // Makes the remembered choice pending before the user touches the tree: on the first opening
  // LastChoice is 0, so shape 0 is already waiting.
  OnChooseItem();
}

std::unique_ptr<pageview::CBaseCom> ShapeLibraryDialog::MakeObject(int data) {
  if (data >= 0 && data < pageview::kShapeCount) return std::make_unique<pageview::CRichGraph>(data);
  if (data == kClosedPolyline || data == kOpenPolyline) {
    auto polyline = std::make_unique<pageview::CLineGraph>();
    if (data == kClosedPolyline) polyline->m_closed = 1;
    else polyline->m_fillKind = pageview::kFillTransparent;
    return polyline;
  }
  // The constants run downwards from kLine, so -2 to -5 become m_lineKind 0 to 3; kBackwardArrow,
  // for example, gives -2 - (-4) = 2. The double arrow passes both tests below and gets a triangle
  // at each end.
  if (data <= kLine && data >= kDoubleArrow) {
    auto line = std::make_unique<pageview::CRichLine>();
    line->m_lineKind = static_cast<std::uint8_t>(kLine - data);
    if (data == kForwardArrow || data == kDoubleArrow) line->m_endKind = pageview::kArrowTriangle;
    if (data == kBackwardArrow || data == kDoubleArrow) line->m_startKind = pageview::kArrowTriangle;
    return line;
  }
  return nullptr;
}

void ShapeLibraryDialog::OnChooseItem() {
  QTreeWidgetItem* item = tree_->currentItem();
  if (!item) return;
  const int data = item->data(0, Qt::UserRole).toInt();
  if (data == kGroupData) return;
  LastChoice = data;
  // An installed finder decides alone: if it returns null, opener_ is not tried and the choice is
  // only remembered in LastChoice.
  pageview::CMainView* view = ActivePageView() ? ActivePageView()() : opener_.data();
  if (!view || !view->GetDocument()) return;
  view->CancelPendingModes();
  view->DeselectObjects(nullptr);
  view->GetDocument()->m_pendingObject = MakeObject(data);
  pageview::RequestObjectCursor(pageview::kCursorCross);
}

void ShapeLibraryDialog::done(int result) {
  LastCorner = pos();
  pageview::CMainView* view = ActivePageView() ? ActivePageView()() : opener_.data();
  if (view && view->GetDocument()) {
    view->CancelPendingModes();
    view->GetDocument()->m_pendingObject.reset();
  }
  QDialog::done(result);
}

void ShapeLibraryDialog::Open(pageview::CMainView& view) {
  view.CancelPendingModes();
  if (current) return;
  view.DeselectObjects(nullptr);
  // Nothing has to delete this pointer: WA_DeleteOnClose makes the window delete itself once
  // closed, and its destructor clears current so that Open can make another.
  auto* dialog = new ShapeLibraryDialog(view);
  dialog->FillTree();
  dialog->move(LastCorner);
  dialog->show();
  view.setFocus();
}

}  // namespace dialogs
