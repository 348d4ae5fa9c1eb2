// Embedded items of the page window beyond the mouse: the item clipboard
// (cut, copy and paste of an item in its private form, within a document
// and between documents), an item dropped from another page window, the
// item's scale and its natural size. No program of an item runs here, so
// an item is carried as its stored bytes: nothing of it is ever made anew.
#include <QApplication>
#include <QWidget>
#include <algorithm>
#include <cstdlib>
#include <optional>
#include <vector>

#include "document/block_clipboard.h"
#include "document/efad_doc.h"
#include "pageview/main_view.h"
#include "pageobjects/embedded_item.h"
#include "platform/clipboard.h"
#include "platform/cp936.h"
#include "platform/prompter.h"

namespace pageview {

namespace {

// Copying an item to the clipboard failed.
constexpr char kCopyFailed[] =
    "\xBF\xBD\xB1\xB4\xB5\xBD\xBC\xF4\xBC\xAD\xB0\xE5\xB3\xF6\xB4\xED.";  // 拷贝到剪辑板出错.
// Making an item from the clipboard failed.
constexpr char kPasteFailed[] =
    "\xB4\xD3\xBC\xF4\xBC\xAD\xB0\xE5\xBF\xBD\xB1\xB4\xB3\xF6\xB4\xED.";  // 从剪辑板拷贝出错.

// An object of another program cannot be made here.
constexpr char kCreateFailed[] =
    "\xBD\xA8\xC1\xA2\xB6\xD4\xCF\xF3\xCA\xA7\xB0\xDC\xA1\xA3\xC7\xEB\xC8\xB7\xC8\xCF\xB8\xC3\xB6\xD4"
    "\xCF\xF3\xD2\xD1\xB1\xBB\xD7\xA2\xB2\xE1\xC8\xEB\xCF\xB5\xCD\xB3\xA1\xA3";  // 建立对象失败。请确认该对象已被注册入系统。

}  // namespace

// ---------------------------------------------------------------------------
// Items of other programs' making: inserting a new object, linking and
// pasting in another program's form need that program, which cannot run
// here; the refusal says so. An item in the private form needs none.

int CMainView::OnPasteSpecial() {
  if (!doc_ || doc_->m_readOnly) return 0;
  if (ClipboardHoldsItem()) return PasteItemFromClipboard();
  const std::optional<platform::ClipboardData> data = platform::CurrentClipboard().Read();
  if (!data || data->Empty()) {
    ShowStatusMessage(platform::G("剪贴板中无内容"));
    return 0;
  }
  platform::AfxMessageBox(kCreateFailed, platform::MB_OK | platform::MB_ICONSTOP);
  return 0;
}

int CMainView::OnPasteLink() {
  if (!doc_ || doc_->m_readOnly) return 0;
  platform::AfxMessageBox(kCreateFailed, platform::MB_OK | platform::MB_ICONSTOP);
  return 0;
}

int CMainView::OnInsertObject() {
  if (!doc_ || doc_->m_readOnly) return 0;
  platform::AfxMessageBox(kCreateFailed, platform::MB_OK | platform::MB_ICONSTOP);
  return 0;
}

// ---------------------------------------------------------------------------
// The item clipboard

bool CMainView::CopyCurrentItem(int cut) {
  StoredOleItem* item = GetCurrentItem();
  if (!item || !doc_) return false;
  document::CEFADDoc::ClearBlockClipboard();
  const std::vector<std::uint8_t> form = EmbeddedItemPrivateForm(*item);
  platform::ClipboardData data;
  data.rectItem = form;
  if (form.empty() || !platform::CurrentClipboard().Write(data)) {
    platform::AfxMessageBox(kCopyFailed, platform::MB_OK | platform::MB_ICONSTOP);
    return false;
  }
  if (cut) DeleteCurrentItem();
  return true;
}

bool CMainView::ClipboardHoldsItem() {
  const std::optional<platform::ClipboardData> data = platform::CurrentClipboard().Read();
  return data && data->rectItem && !data->rectItem->empty();
}

int CMainView::PasteItemFromClipboard() {
  if (!doc_ || doc_->m_readOnly) return 0;
  const std::optional<platform::ClipboardData> data = platform::CurrentClipboard().Read();
  if (!data || !data->rectItem) {
    ShowStatusMessage(platform::G("剪贴板中无内容"));
    return 0;
  }
  if (!PlaceItem(*data->rectItem, GetCaretObjectPage(), GetCaretPagePoint())) {
    platform::AfxMessageBox(kPasteFailed, platform::MB_OK | platform::MB_ICONSTOP);
    return 0;
  }
  return 1;
}

std::int32_t CMainView::PlaceItem(std::span<const std::uint8_t> form, int page, platform::Point topLeft) {
  if (!doc_ || doc_->m_readOnly) return 0;
  std::optional<StoredOleItem> made = EmbeddedItemFromPrivateForm(form);
  if (!made) return 0;
  // The copy takes the next number and a layer of its own in front of
  // everything here; it stands on the page, anchored in no text.
  made->m_itemNumber = doc_->NextItemNumber();
  made->m_layer = 0;
  made->m_flags &= ~kObjectAnchored;
  made->m_page = page;
  made->m_left = topLeft.x;
  made->m_top = topLeft.y;
  doc_->AssignItemLayer(&*made);
  made->m_storedBytes = EmbeddedItemBytes(*made);
  DeselectObjects(nullptr);
  doc_->m_oleItems.push_back(std::move(*made));
  StoredOleItem& placed = doc_->m_oleItems.back();
  const std::int32_t number = placed.m_itemNumber;
  doc_->BeginUndoRecord(m_nCaretLine, static_cast<std::int16_t>(m_nCaretColumn));
  doc_->RecordOleItemInsertion(placed);
  doc_->EndUndoRecord(m_nCaretLine, m_nCaretColumn);
  for (StoredOleItem& i : doc_->m_oleItems)
    if (i.m_itemNumber == number) {
      SetCurrentItem(&i);
      InvalidateItem(i);
    }
  return number;
}

// ---------------------------------------------------------------------------
// Drops

bool CMainView::ItemDropPlace(platform::Point pointer, platform::Point offset, int& page, platform::Point& topLeft) {
  if (!doc_) return false;
  int under = 0;
  const VisiblePage* v = PageAtPoint(pointer, &under);
  if (!v) return false;
  const platform::Point at = DevicePointToLogical(platform::Point{pointer.x - v->client.left + v->deviceVisible.left,
                                                                  pointer.y - v->client.top + v->deviceVisible.top});
  page = under / PagesPerEntry();
  topLeft = ShownPointToStored(platform::Point{at.x - offset.x, at.y - offset.y});
  return true;
}

CMainView* CMainView::PageWindowAt(const QPoint& global) {
  for (QWidget* w = QApplication::widgetAt(global); w; w = w->parentWidget())
    if (auto* view = qobject_cast<CMainView*>(w)) return view;
  return nullptr;
}

// ---------------------------------------------------------------------------
// Scale and natural size

int CMainView::OnOleItemProperties() {
  if (!GetCurrentItem()) return 0;
  const PageWindowHost& host = ThePageWindowHost();
  int percent = 100;
  bool relative = false;
  if (!host.itemScaleDialog || !host.itemScaleDialog(*this, percent, relative)) return 0;
  return ScaleCurrentItem(percent, relative);
}

int CMainView::ScaleCurrentItem(int percent, bool relative) {
  StoredOleItem* item = GetCurrentItem();
  if (!item || !doc_ || percent < 10 || percent > 500) return 0;
  platform::Size size{item->m_extentX, item->m_extentY};
  if (relative) {
    const platform::Size natural = EmbeddedItemNaturalExtent(*item);
    if (natural.cx != 0 || natural.cy != 0) size = platform::Size{natural.cx / 10, natural.cy / 10};
  }
  const platform::Rect r{item->m_left, item->m_top, item->m_left + platform::MulDiv(size.cx, percent, 100),
                         item->m_top + platform::MulDiv(size.cy, percent, 100)};
  if (r == OleItemRect(*item)) return 0;
  doc_->BeginUndoRecord(m_nCaretLine, static_cast<std::int16_t>(m_nCaretColumn));
  doc_->RecordOleItemGeometry(*item, item->m_page, r);
  MoveItem(*item, item->m_page, r);
  doc_->EndUndoRecord(m_nCaretLine, m_nCaretColumn);
  return 1;
}

int CMainView::OnResetItemSize() {
  StoredOleItem* item = GetCurrentItem();
  if (!item) return 0;
  const platform::Size natural = EmbeddedItemNaturalExtent(*item);
  // Without a size from the item's program there is nothing to go back to.
  if (natural.cx == 0 && natural.cy == 0) return 0;
  return ScaleCurrentItem(100, true);
}

}  // namespace pageview
