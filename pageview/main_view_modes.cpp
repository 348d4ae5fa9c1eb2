// The page window's modes and messages that are neither painting nor
// commands: typing (GBK pairs wait for their second byte), the zoom bar's
// questions and orders, the paper and normal-page display, the selection of
// page objects, an object holding the mouse capture, and activation.
#include <QApplication>
#include <QInputMethodEvent>
#include <algorithm>
#include <cstdlib>
#include <string>

#include "document/app_services.h"
#include "document/efad_doc.h"
#include "document/files/settings_blobs.h"
#include "pageview/main_view.h"
#include "pageview/objects/base_com.h"
#include "platform/cp936.h"
#include "platform/prompter.h"
#include "platform/qt/qt_text.h"

namespace pageview {

namespace {

constexpr CommandCode kEnter = static_cast<CommandCode>('5' << 8 | '1');

// The zoom bar's answers.
constexpr int kZoomDone = 119;
constexpr int kZoomRefused = 116;
constexpr int kZoomUnknown = 117;

}  // namespace

// ---------------------------------------------------------------------------
// Typing

void CMainView::OnChar(unsigned character) {
  if (!doc_) return;
  doc_->m_deletedText.flags = 0;
  const unsigned c = character & 0xFF;
  if (m_chFirstByte != 0) {
    const std::uint8_t first = m_chFirstByte;
    m_chFirstByte = 0;
    if (c >= 0x40 && c <= 0xFE && c != 0x7F) {
      const char pair[2] = {static_cast<char>(first), static_cast<char>(c)};
      InsertTextAtCaret(std::string_view(pair, 2));
    } else if (c == 0x0D) {
      ExecuteCommand(kEnter);
    } else if (c >= 0x20) {
      const char one = static_cast<char>(c);
      InsertTextAtCaret(std::string_view(&one, 1));
    }
    return;
  }
  if (c >= 0x20 && c <= 0x7E) {
    const char one = static_cast<char>(c);
    InsertTextAtCaret(std::string_view(&one, 1));
  } else if (c >= 0x80 && c <= 0xFE) {
    m_chFirstByte = static_cast<std::uint8_t>(c);
  } else if (c == 0x0D) {
    ExecuteCommand(kEnter);
  }
}

void CMainView::inputMethodEvent(QInputMethodEvent* event) {
  const QString text = event->commitString();
  if (!text.isEmpty()) {
    for (const char byte : platform::ToGbk(text)) OnChar(static_cast<unsigned char>(byte));
  }
  event->accept();
}

// ---------------------------------------------------------------------------
// The zoom bar

int CMainView::HandleZoomBarMessage(int code, void* param) {
  switch (code) {
    case 110: {
      const QWidget* focus = QApplication::focusWidget();
      *static_cast<int*>(param) = focus && (focus == this || isAncestorOf(focus)) ? 1 : 0;
      return kZoomDone;
    }
    case 111: setFocus(Qt::OtherFocusReason); return kZoomDone;
    case 112: m_bZoomBarEditing = 1; return kZoomDone;
    case 113: m_bZoomBarEditing = 0; return kZoomDone;
    case 114: {
      int* zoom = static_cast<int*>(param);
      zoom[0] = m_nZoomX;
      zoom[1] = m_nZoomY;
      return kZoomDone;
    }
    case 115: {
      const std::string text = static_cast<const char*>(param);
      const std::size_t slash = text.find('/');
      const int x = static_cast<int>(std::atof(text.substr(0, slash).c_str()) * 10);
      const int y = slash == std::string::npos ? x : static_cast<int>(std::atof(text.substr(slash + 1).c_str()) * 10);
      if (x < 100 || x > 2000 || y < 100 || y > 2000) {
        platform::AfxMessageBox(platform::G("错误的缩放比例设置(必须在10%到200%之间)."),
                                platform::MB_OK | platform::MB_ICONSTOP);
        return kZoomRefused;
      }
      const int top = GetTopVisibleLine();
      SetZoom(x, y);
      if (top >= 0) ScrollToPosition(top, 0);
      repaint();
      return kZoomDone;
    }
    case 118: return kZoomDone;
    case 135:
      document::theAppSettings.pageZoom = 0;
      m_nFitMode = 0;
      return kZoomDone;
    default: return kZoomUnknown;
  }
}

// ---------------------------------------------------------------------------
// Paper and normal-page display

void CMainView::FinishLayoutForModeChange() {
  if (!doc_) return;
  doc_->LayOutAll();
  if (m_nPendingLayout & 2) SetCaretLineColumn(m_nTargetLine, m_nTargetColumn);
  m_nPendingLayout = 0;
}

void CMainView::SetPageDisplayMode(int normalPage) {
  if (!doc_ || doc_->m_pageDisplayMode == normalPage) return;
  FinishLayoutForModeChange();
  doc_->m_pageDisplayMode = normalPage;
  m_bVisiblePagesValid = 0;
  update();
  if (PageWindowFrame* frame = Frame()) {
    frame->PlaceView(false);
    frame->UpdateScrollRanges(true);
    frame->InvalidateRulers();
  }
  ZoomToFit();
  SetCaretLineColumn(m_nCaretLine, m_nCaretColumn);
}

// ---------------------------------------------------------------------------
// Page objects: selection and the mouse capture

void CMainView::DeselectObjects(CBaseCom* object) {
  if (object) {
    const auto at = std::find(m_selection.begin(), m_selection.end(), object);
    if (at != m_selection.end()) {
      InvalidateObject(*object);
      m_selection.erase(at);
    }
  } else {
    for (CBaseCom* o : m_selection) InvalidateObject(*o);
    m_selection.clear();
  }
  UpdateCaret();
}

void CMainView::SelectObject(CBaseCom* object, int keepOthers) {
  if (!object || std::find(m_selection.begin(), m_selection.end(), object) != m_selection.end()) return;
  if (!keepOthers) DeselectObjects(nullptr);
  m_selection.push_back(object);
  UpdateCaret();
  InvalidateObject(*object);
}

int CMainView::CancelObjectCapture() {
  if (!m_pCaptureObject) return 0;
  CBaseCom* object = m_pCaptureObject;
  m_pCaptureObject = nullptr;
  // The message carries the page window and no point.
  object->OnObjectMessage(kObjMsgCaptureCancel, this, 0);
  if (QWidget::mouseGrabber() == this) releaseMouse();
  return 1;
}

void CMainView::OnActivateView(bool activate) {
  m_nLastCommand = -1;
  m_chFirstByte = 0;
  if (!doc_) return;
  doc_->m_lineDrawMode = 0;
  if (activate && m_bInitialUpdateDone) {
    if (m_nPendingLayout & 1) ContinueRelayout(1);
    if (m_nPendingLayout & 2) ContinuePendingCaretMove(1);
    SetCaretLineColumn(m_nCaretLine, m_nCaretColumn);
  }
  if (!activate) ClearBlock();
  doc_->m_blockType = document::kNoBlock;
  ClearSelectionRect();
}

}  // namespace pageview
