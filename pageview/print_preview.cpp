// The print preview (see print_preview.h).
#include "pageview/print_preview.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>

#include "document/efad_doc.h"
#include "pageview/main_view.h"
#include "platform/cp936.h"
#include "platform/key_state.h"
#include "platform/prompter.h"
#include "platform/qt/qt_device_context.h"
#include "platform/qt/qt_text.h"
#include "textcore/numbers.h"
#include "textcore/output_target.h"

namespace pageview {

namespace {

using platform::G;

// The pages a preview shows at most side by side.
constexpr int kMaxPreviewPages = 2;
// The page numbers the vertical bar can page through.
constexpr int kMaxScrollPages = 0x7FFF;
// Margin in screen pixels. PageRect takes it off both sides of a slot, and a zoomed sheet starts
// at this offset.
constexpr int kPageMargin = 8;

// Holds at most one registered preview. The preview deletes itself on closing, so the guarded
// pointer falls back to null by itself and callers must test it.
QPointer<CMyPreView>& OpenPreview() {
  static QPointer<CMyPreView> preview;
  return preview;
}

// An entry with null text stands for a separator; its command of 0 is never used.
struct ToolButton {
  int command;
  const char* text;  // status text, a line feed, the tool tip
};

// clang-format off
const ToolButton kButtons[] = {
    {CMyPreView::kPrint,        "打印当前文档\n打印"},
    {0, nullptr},
    {CMyPreView::kPreviousPage, "显示上页\n上页"},
    {CMyPreView::kNextPage,     "显示下页\n下页"},
    {CMyPreView::kGoToPage,     "跳到指定页面\n跳到指定页"},
    {0, nullptr},
    {CMyPreView::kOnePage,      "在当前打印预览窗口中单页显示\n单页"},
    {CMyPreView::kTwoPages,     "在当前打印预览窗口中双页显示\n双页"},
    {0, nullptr},
    {CMyPreView::kZoomIn,       "放大显示当前纸张\n放大"},
    {CMyPreView::kZoomOut,      "缩小显示当前纸张\n缩小"},
    {0, nullptr},
    {CMyPreView::kClose,        "关闭打印预览窗口\n退出打印预览"},
};
// clang-format on

// Formats the page description's part with the numbers (the "%u" places).
std::string FormatDescription(const std::string& format, std::initializer_list<unsigned> numbers) {
  // The numbers fill the "%u" places from left to right: "Page %u of %u-%u" with {3, 1, 9} gives
  // "Page 3 of 1-9". Places beyond the last number are dropped, surplus numbers are ignored, and
  // other percent signs are copied unchanged, as no printf sees the text.
  std::string out;
  auto value = numbers.begin();
  for (std::size_t k = 0; k < format.size(); ++k) {
    if (format[k] == '%' && k + 1 < format.size() && format[k + 1] == 'u') {
      if (value != numbers.end()) out += std::to_string(*value++);
      ++k;
      continue;
    }
    out += format[k];
  }
  return out;
}

// The page area: painted by the preview.
class PreviewPageArea : public QWidget {
 public:
  PreviewPageArea(QWidget* parent, std::function<void(QPainter&)> paint) : QWidget(parent), paint_(std::move(paint)) {
    // Qt does not clear the background of an opaque widget, so the callback has to fill the whole
    // area itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Without focus here the keys stay with the preview window, which handles them in
    // keyPressEvent.
    setFocusPolicy(Qt::NoFocus);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    paint_(painter);
  }

 private:
  std::function<void(QPainter&)> paint_;
};

}  // namespace

// ---------------------------------------------------------------------------
// The info bar

PreviewInfoBar::PreviewInfoBar(QWidget* parent) : QToolBar(parent) {
  setMovable(false);
  for (const ToolButton& b : kButtons) {
    if (!b.text) {
      addSeparator();
      continue;
    }
    const std::string text = G(b.text);
    // A byte search is enough, because a line feed cannot be the second byte of a GBK character.
    const std::size_t lf = text.find('\n');
    QAction* action = addAction(platform::FromGbk(text.substr(lf + 1)));
    action->setStatusTip(platform::FromGbk(text.substr(0, lf)));
    action->setToolTip(platform::FromGbk(text.substr(lf + 1)));
    // The command travels in the action's data; the actionTriggered handler and ActionOf both read
    // it back from there.
    action->setData(b.command);
    if (b.command == CMyPreView::kOnePage || b.command == CMyPreView::kTwoPages) action->setCheckable(true);
  }
  addSeparator();
  info_ = new QLabel(this);
  info_->setFrameShape(QFrame::Panel);
  info_->setFrameShadow(QFrame::Sunken);
  info_->setAlignment(Qt::AlignCenter);
  const QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  info_->setFont(font);
  const QFontMetrics metrics(font);
  // The fixed size keeps the label from growing or shrinking as the page text changes while
  // paging.
  info_->setFixedSize(56 * metrics.averageCharWidth(), metrics.height() + 4);
  PositionInfoText();
}

void PreviewInfoBar::PositionInfoText() {
  // The info text stands after the last separator, in the bar's flow.
  if (!actions().isEmpty() && widgetForAction(actions().last()) != info_) addWidget(info_);
}

void PreviewInfoBar::SetText(const std::string& gbk) { info_->setText(platform::FromGbk(gbk)); }

std::string PreviewInfoBar::Text() const { return platform::ToGbk(info_->text()); }

// Returns null for a command without a button, so callers test the result. Separators carry no
// data and read as 0, so this lookup is meant for nonzero commands only.
QAction* PreviewInfoBar::ActionOf(int command) const {
  for (QAction* a : actions())
    if (a->data().toInt() == command) return a;
  return nullptr;
}

// ---------------------------------------------------------------------------
// The preview

CMyPreView::CMyPreView(document::CEFADDoc& doc, QWidget* parent) : QWidget(parent, Qt::Window), doc_(&doc) {
  // Closing destroys the object, so code that keeps a pointer to the preview has to go through a
  // guarded pointer.
  setAttribute(Qt::WA_DeleteOnClose);
  setFocusPolicy(Qt::StrongFocus);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  infoBar_ = new PreviewInfoBar(this);
  layout->addWidget(infoBar_);
  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  pageArea_ = new PreviewPageArea(this, [this](QPainter& painter) {
    // The grey fill comes before the early return, so the area is painted even when no job is
    // running or it has already ended.
    painter.fillRect(pageArea_->rect(), QColor(128, 128, 128));
    if (!printView_ || !info_ || !info_->m_printerDC) return;
    const QPen shadow(QColor(128, 128, 128).darker(150), 3);
    info_->m_bContinuePrinting = true;
    // A zoomed view shows a single sheet; the chosen one or two pages apply only at zoom state 0.
    const int shown = zoomState_ == 0 ? pagesShown_ : 1;
    for (int i = 0; i < shown; ++i) {
      // 1. The page of this slot; past the last the preview steps back.
      info_->m_nCurPage = currentPage_ + i;
      // With two slots and page 5 of 5 current, slot 0 draws page 5 and slot 1 stops here, leaving
      // its place grey. Slot 0 itself gets here only if the last page has dropped below the
      // current one; SetCurrentPage then clamps and asks for another repaint.
      if (info_->m_nCurPage > info_->m_nMaxPage) {
        if (i == 0 && currentPage_ > 1) SetCurrentPage(currentPage_ - 1);
        break;
      }
      // 4. The paper with its shadow.
      const QRect r = PageRect(i);
      painter.setPen(shadow);
      painter.drawLine(r.right() + 1, r.top() + 3, r.right() + 1, r.bottom() + 1);
      painter.drawLine(r.left() + 3, r.bottom() + 1, r.right() + 1, r.bottom() + 1);
      painter.fillRect(QRect(QPoint(r.left() + 1, r.top() + 1), QPoint(r.right() - 2, r.bottom() - 2)), Qt::white);
      // 6. The page information, then the printer page.
      OnDisplayPageNumber(static_cast<unsigned>(currentPage_), static_cast<unsigned>(i + 1));
      // DrawPrinterPage changes the mapping and the clipping, which must not carry over to the
      // next slot's shadow and paper.
      painter.save();
      platform::QtDeviceContext dc(painter, platform::QtDeviceContext::CapsOf(*pageArea_, true));
      DrawPrinterPage(dc, info_->m_nCurPage, r);
      painter.restore();
    }
  });
  row->addWidget(pageArea_, 1);
  vbar_ = new QScrollBar(Qt::Vertical, this);
  row->addWidget(vbar_);
  layout->addLayout(row, 1);
  // At zoom state 0 the bar's value is the page number itself. Code that sets the bar blocks its
  // signals, so this runs for the user's own moves.
  connect(vbar_, &QScrollBar::valueChanged, this, [this](int value) {
    if (zoomState_ == 0 && value != currentPage_) SetCurrentPage(value);
  });
  connect(infoBar_, &QToolBar::actionTriggered, this, [this](QAction* a) { OnCommand(a->data().toInt()); });
  setWindowTitle(platform::FromGbk(G("打印预览")));
}

// Maps the whole paper onto r and lets the page window's OnPrint do the drawing, so the preview
// shares the printing code. Returns false without drawing when the job, the printer context or the
// document is absent.
bool CMyPreView::DrawPrinterPage(platform::DeviceContext& dc, int page, const QRect& r) {
  if (!printView_ || !info_ || !info_->m_printerDC || !doc_) return false;
  const PrinterPageGeometry& g = printView_->m_printGeometry;
  info_->m_nCurPage = page;
  // The mapping of the printer page onto the page's screen rectangle.
  dc.SetMapMode(platform::MM_ANISOTROPIC);
  // Extents are kept at 1 or more, so no zero extent reaches the mapping. Paper 2100 units wide on
  // a rectangle 420 pixels wide gives 5 units per pixel.
  dc.SetWindowExt(std::max(1, g.paperWidth), std::max(1, g.paperHeight));
  dc.SetViewportExt(std::max(1, r.width()), std::max(1, r.height()));
  dc.SetWindowOrg(0, 0);
  dc.SetViewportOrg(r.left() + 1, r.top() + 1);
  // A sheet placed at (originX - hardLeft, originY - hardTop) starts at the
  // page's corner.
  printView_->m_printGeometry.originX = g.hardLeft;
  // The origin is set only for this call and put back to 0 after OnPrint, so later users of the
  // shared geometry do not inherit the shift.
  printView_->m_printGeometry.originY = g.hardTop;
  // Only the printable part shows.
  dc.IntersectClipRect(
      platform::Rect{g.hardLeft, g.hardTop, g.hardLeft + g.printableWidth, g.hardTop + g.printableHeight});
  // The output zoom: screen pixels to printer pixels.
  doc_->m_zoomX = std::max(1, r.width() * 1000 / std::max(1, g.deviceWidth));
  // Both zooms are in thousandths: a 420 pixel sheet for a 4800 pixel device width gives 420 *
  // 1000 / 4800 = 87. The lower limit of 1 keeps a tiny window from yielding zero.
  doc_->m_zoomY = std::max(1, r.height() * 1000 / std::max(1, g.deviceHeight));
  const bool drawn = printView_->OnPrint(dc, *info_);
  printView_->m_printGeometry.originX = printView_->m_printGeometry.originY = 0;
  return drawn;
}

CMyPreView::~CMyPreView() {
  // Does nothing if closing has already ended the job; it covers destruction without a close, for
  // instance by the parent.
  EndPreviewJob();
  // The comparison leaves the pointer alone when a newer preview has been registered in the
  // meantime.
  if (OpenPreview() == this) OpenPreview() = nullptr;
}

void CMyPreView::EndPreviewJob() {
  // Pairs each OnBeginPrinting with one ending, however many closing paths get here. The flag is
  // cleared before the call, so a nested call returns at once.
  if (!jobStarted_) return;
  jobStarted_ = false;
  if (printView_ && info_ && printView_->GetDocument()) {
    printView_->OnEndPrinting(nullptr, *info_);
  } else {
    // The page window (or its document) is gone: nothing draws as a
    // preview any more.
    textcore::OutputTarget = textcore::kOutputScreen;
  }
  // From here on painting stops after the grey background, and OnCommand accepts only kClose.
  printView_ = nullptr;
}

// Runs the print sequence in order: OnPreparePrinting, then OnBeginPrinting, with OnEndPrinting
// left to EndPreviewJob. If the preparation fails, jobStarted_ stays false, so no ending is sent
// for a job that never began.
bool CMyPreView::SetPrintView(CMainView& pageWindow) {
  printView_ = &pageWindow;
  info_ = std::make_unique<CPrintInfo>();
  info_->m_bPreview = true;
  if (!pageWindow.OnPreparePrinting(*info_)) {
    printView_ = nullptr;
    return false;
  }
  pageWindow.OnBeginPrinting(nullptr, *info_);
  jobStarted_ = true;
  // The preview ends when its page window goes.
  connect(&pageWindow, &QObject::destroyed, this, [this] {
    // The page window is already being destroyed at this signal, so the pointer is cleared first;
    // EndPreviewJob then takes its branch without a view and calls nothing on it.
    printView_ = nullptr;
    OnCommand(kClose);
  });
  // A requested count of 0 becomes 1, and 4 becomes 2.
  pagesShown_ = std::clamp(info_->m_nNumPreviewPages, 1, kMaxPreviewPages);
  // The bar needs its range before SetCurrentPage sets its value, because a scroll bar clamps
  // values to its range.
  UpdateScrollBar();
  SetCurrentPage(info_->m_nCurPage);
  return true;
}

CMainView* CMyPreView::PrintView() const { return printView_; }

// Tests the bar's own hidden flag, so the answer also holds before the preview window is on
// screen.
bool CMyPreView::IsVerticalBarShown() const { return vbar_ && !vbar_->isHidden(); }

void CMyPreView::UpdateScrollBar() {
  if (!info_) return;
  const int first = info_->m_nMinPage;
  const int last = info_->m_nMaxPage;
  // The bar pages only in the unzoomed view, and only when the page numbers fit its limit;
  // otherwise paging is left to the buttons and keys.
  if (zoomState_ != 0 || last > kMaxScrollPages || last - first > kMaxScrollPages) {
    vbar_->hide();
    return;
  }
  // Setting range and value would otherwise emit valueChanged and lead back into SetCurrentPage.
  const QSignalBlocker block(vbar_);
  vbar_->setRange(first, last);
  vbar_->setPageStep(1);
  vbar_->setValue(currentPage_);
  vbar_->show();
}

void CMyPreView::UpdateButtons() {
  if (QAction* one = infoBar_->ActionOf(kOnePage)) one->setChecked(pagesShown_ == 1);
  if (QAction* two = infoBar_->ActionOf(kTwoPages)) two->setChecked(pagesShown_ == 2);
  if (!info_) return;
  // The paging buttons follow the same tests as OnCommand. With two sheets shown from page 4 of 5,
  // 4 + 2 - 1 = 5 is not below 5, so the next-page button is disabled.
  if (QAction* prev = infoBar_->ActionOf(kPreviousPage)) prev->setEnabled(currentPage_ > info_->m_nMinPage);
  if (QAction* next = infoBar_->ActionOf(kNextPage))
    next->setEnabled(currentPage_ + (zoomState_ == 0 ? pagesShown_ : 1) - 1 < info_->m_nMaxPage);
  if (QAction* in = infoBar_->ActionOf(kZoomIn)) in->setEnabled(zoomState_ < 2);
  if (QAction* out = infoBar_->ActionOf(kZoomOut)) out->setEnabled(zoomState_ > 0);
}

// Common path for every page change: it clamps the page, syncs the bar, resets the scroll
// position, refreshes text and buttons and schedules a repaint. Calling it with the unchanged page
// is the way to refresh after a change of zoom or page count.
void CMyPreView::SetCurrentPage(int page) {
  if (!info_) return;
  // Page 9 in a range of 1 to 5 becomes 5; a range of 0 to 0 still gives page 1.
  currentPage_ = std::clamp(page, std::max(1, info_->m_nMinPage), std::max(1, info_->m_nMaxPage));
  if (vbar_->isVisible() || !vbar_->isHidden()) {
    const QSignalBlocker block(vbar_);
    vbar_->setValue(currentPage_);
  }
  scroll_ = QPoint(0, 0);
  OnDisplayPageNumber(static_cast<unsigned>(currentPage_), static_cast<unsigned>(zoomState_ == 0 ? pagesShown_ : 1));
  UpdateButtons();
  pageArea_->update();
}

void CMyPreView::OnDisplayPageNumber(unsigned page, unsigned shown) {
  if (!info_) return;
  // The description holds two formats separated by a line feed: the first for one sheet, the
  // second for two. Without a line feed the same format serves both.
  const std::string& desc = info_->m_strPageDesc;
  const std::size_t lf = desc.find('\n');
  const unsigned first = static_cast<unsigned>(info_->m_nMinPage);
  const unsigned last = static_cast<unsigned>(info_->m_nMaxPage);
  // One sheet supplies three numbers, two sheets four: pages 3 and 4 of 1 to 8 pass 3, 4, 1, 8.
  // The order must match the "%u" places in the description.
  std::string text = shown <= 1 ? FormatDescription(desc.substr(0, lf), {page, first, last})
                                : FormatDescription(lf == std::string::npos ? desc : desc.substr(lf + 1),
                                                    {page, page + shown - 1, first, last});
  // The limit counts bytes of the GBK text, not characters.
  if (text.size() > 87) text.resize(87);
  infoBar_->SetText(text);
}

// Gives a slot's sheet in page area pixels, worked out from the current area size on each call. An
// area of 816 by 600 with two slots and aspect 1.414 has slots 408 wide and sheets of 392 by 554,
// at x = 8 and x = 416, y = 23.
QRect CMyPreView::PageRect(int slot) const {
  if (!printView_) return QRect();
  const PrinterPageGeometry& g = printView_->m_printGeometry;
  const QSize area = pageArea_->size();
  const double aspect = g.paperHeight > 0 && g.paperWidth > 0 ? double(g.paperHeight) / g.paperWidth : 1.414;
  if (zoomState_ == 0) {
    const int n = pagesShown_;
    const int slotWidth = area.width() / n;
    int w = slotWidth - 2 * kPageMargin;
    int h = static_cast<int>(w * aspect);
    // The width decides first; if the sheet is then too tall, the height decides and the width
    // follows. With an area height of 400 the same sheet becomes 271 by 384.
    if (h > area.height() - 2 * kPageMargin) {
      h = area.height() - 2 * kPageMargin;
      w = static_cast<int>(h / aspect);
    }
    // A very small window could give zero or negative sizes here.
    w = std::max(w, 8);
    h = std::max(h, 8);
    const int x = slot * slotWidth + (slotWidth - w) / 2;
    const int y = (area.height() - h) / 2;
    return QRect(x, y, w, h);
  }
  // State 1 fits the area's width and state 2 doubles it: 800 and 1600 pixels in an area 816 wide.
  // The slot plays no part, as one sheet is shown, and the scroll offset moves it left and up.
  const int w = std::max(8, (area.width() - 2 * kPageMargin) * zoomState_);
  const int h = static_cast<int>(w * aspect);
  return QRect(kPageMargin - scroll_.x(), kPageMargin - scroll_.y(), w, h);
}

void CMyPreView::OnCommand(int command) {
  // Closing must still work after a failed preparation or once the page window has gone; other
  // commands need both objects.
  if (!info_ || !printView_) {
    if (command == kClose) ClosePreview();
    return;
  }
  const int step = zoomState_ == 0 ? pagesShown_ : 1;
  switch (command) {
    case kNextPage:
      // The test looks at the last sheet shown, but the move is one page: pages 3 and 4 are
      // followed by 4 and 5.
      if (currentPage_ + step - 1 < info_->m_nMaxPage) SetCurrentPage(currentPage_ + 1);
      break;
    case kPreviousPage:
      if (currentPage_ > info_->m_nMinPage) SetCurrentPage(currentPage_ - 1);
      break;
    case kOnePage:
      if (pagesShown_ != 1) {
        pagesShown_ = 1;
        // The choice is also stored in the page window, which outlives this preview.
        printView_->m_nPreviewPages = 1;
        SetCurrentPage(currentPage_);
      }
      break;
    case kTwoPages:
      if (pagesShown_ != 2) {
        pagesShown_ = 2;
        printView_->m_nPreviewPages = 2;
        SetCurrentPage(currentPage_);
      }
      break;
    case kZoomIn:
      if (zoomState_ < 2) {
        ++zoomState_;
        // The bar is hidden or shown first, because SetCurrentPage updates its value only while it
        // is not hidden.
        UpdateScrollBar();
        SetCurrentPage(currentPage_);
      }
      break;
    case kZoomOut:
      if (zoomState_ > 0) {
        --zoomState_;
        UpdateScrollBar();
        SetCurrentPage(currentPage_);
      }
      break;
    case kGoToPage: {
      const int first = info_->m_nMinPage;
      int last = info_->m_nMaxPage;
      // This changes only the range named in the prompt; the answer is checked below against the
      // real limits.
      if (last > kMaxScrollPages || last - first > kMaxScrollPages) last = first;
      char prompt[96];
      std::snprintf(prompt, sizeof prompt, "%s", G("请输入欲跳到打印页号(%d-%d):").c_str());
      std::string text(prompt);
      char buffer[160];
      // The prompt text itself is the format here, so it must keep exactly two "%d" places, first
      // page before last.
      std::snprintf(buffer, sizeof buffer, text.c_str(), first, last);
      const std::optional<std::string> answer = platform::CurrentPrompter().InputBox(buffer, "", "");
      if (!answer) break;
      // The range test is done in 64 bits, before narrowing to int, so a large number cannot wrap
      // round to a valid page. An answer outside the range leaves the page as it is.
      const std::int64_t page = textcore::ParseIntWide(*answer);
      if (page >= info_->m_nMinPage && page <= info_->m_nMaxPage) SetCurrentPage(static_cast<int>(page));
      break;
    }
    case kPrint: {
      // Printing the previewed document: the preview closes, the print
      // command runs on the page window.
      CMainView* view = printView_;
      // Both pointers are copied first: ClosePreview clears printView_ and starts the deletion of
      // this object, so only locals are used afterwards. The preview's job must also have ended
      // before the real print job begins.
      document::CEFADDoc* doc = doc_;
      ClosePreview();
      if (view && doc) PrintFromTextView(*doc, view, doc->m_printLine, false);
      break;
    }
    case kClose: ClosePreview(); break;
    default: break;
  }
}

void CMyPreView::ClosePreview() {
  if (closing_) return;
  // Set before anything else, because close() leads into closeEvent, which would otherwise end the
  // job and emit closed() a second time.
  closing_ = true;
  EndPreviewJob();
  emit closed();
  close();
}

void CMyPreView::closeEvent(QCloseEvent* event) {
  // Reached with closing_ unset when the window is closed directly, for example from its title
  // bar; the same steps then run here.
  if (!closing_) {
    closing_ = true;
    EndPreviewJob();
    emit closed();
  }
  QWidget::closeEvent(event);
}

void CMyPreView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // A repaint is enough, since PageRect takes the new size from the page area.
  pageArea_->update();
}

void CMyPreView::keyPressEvent(QKeyEvent* event) {
  const bool ctrl = (event->modifiers() & Qt::ControlModifier) != 0;
  const int line = 20;
  // One page step leaves 20 pixels in common with the previous view: an area 600 high moves by
  // 580. The same step serves sideways scrolling with Ctrl.
  const int pageStep = std::max(line, pageArea_->height() - line);
  auto scrollBy = [this](int dx, int dy) {
    if (zoomState_ == 0) return;
    // Offsets below zero are raised to 0, so going up 20 from 10 stops at the top edge.
    scroll_ += QPoint(dx, dy);
    scroll_.setX(std::max(0, scroll_.x()));
    scroll_.setY(std::max(0, scroll_.y()));
    pageArea_->update();
  };
  switch (event->key()) {
    case Qt::Key_PageDown: OnCommand(kNextPage); return;
    case Qt::Key_PageUp: OnCommand(kPreviousPage); return;
    case Qt::Key_Escape: OnCommand(kClose); return;
    case Qt::Key_Plus: OnCommand(kZoomIn); return;
    case Qt::Key_Minus: OnCommand(kZoomOut); return;
    case Qt::Key_End:
      if (zoomState_ == 0 && info_) SetCurrentPage(info_->m_nMaxPage);
      else scrollBy(0, 1 << 20);
      return;
    case Qt::Key_Home:
      if (zoomState_ == 0 && info_) SetCurrentPage(info_->m_nMinPage);
      else {
        // Only the vertical position is reset; the sideways offset stays.
        scroll_.setY(0);
        pageArea_->update();
      }
      return;
    case Qt::Key_Left: scrollBy(ctrl ? -pageStep : -line, 0); return;
    case Qt::Key_Right: scrollBy(ctrl ? pageStep : line, 0); return;
    case Qt::Key_Up:
      // In the unzoomed view there is nothing to scroll, so the vertical arrows turn pages
      // instead.
      if (zoomState_ == 0) OnCommand(kPreviousPage);
      else scrollBy(0, ctrl ? -pageStep : -line);
      return;
    case Qt::Key_Down:
      if (zoomState_ == 0) OnCommand(kNextPage);
      else scrollBy(0, ctrl ? pageStep : line);
      return;
    default: break;
  }
  // Catches plus and minus characters that arrive under a different key code.
  if (event->text() == "+") {
    OnCommand(kZoomIn);
    return;
  }
  if (event->text() == "-") {
    OnCommand(kZoomOut);
    return;
  }
  QWidget::keyPressEvent(event);
}

void CMyPreView::paintEvent(QPaintEvent* event) { QWidget::paintEvent(event); }

QImage CMyPreView::Grab() {
  // Rendering runs the same paint callback as the screen, so the image matches the page area
  // without the info bar and the scroll bar.
  QImage image(pageArea_->size(), QImage::Format_RGB32);
  image.fill(Qt::black);
  pageArea_->render(&image);
  return image;
}

// ---------------------------------------------------------------------------
// Start

int StartPrintPreview(document::CEFADDoc& doc, QWidget* view) {
  // The result is 0 only when no page window is found. A failed preparation still returns 1, so
  // the caller does not add a second message.
  CMainView* page = FindPrintingPageWindow(doc, view);
  if (!page) return 0;
  // The old preview ends its job before the new one begins, so two preview jobs never overlap.
  if (CMyPreView* open = OpenPreview()) open->OnCommand(CMyPreView::kClose);
  QWidget* frame = page->window();
  auto* preview = new CMyPreView(doc, frame);
  OpenPreview() = preview;
  if (!preview->SetPrintView(*page)) {
    // The preparation told the user; the preview closes at once.
    preview->OnCommand(CMyPreView::kClose);
    return 1;
  }
  // The preview takes the frame's size but at least 640 by 480: a frame of 500 by 700 gives 640 by
  // 700.
  if (frame) preview->resize(frame->size().expandedTo(QSize(640, 480)));
  else preview->resize(800, 600);
  preview->show();
  preview->activateWindow();
  preview->setFocus();
  return 1;
}

CMyPreView* CurrentPrintPreview() { return OpenPreview(); }

void EndPrintPreviewOf(CMainView& pageWindow) {
  CMyPreView* preview = OpenPreview();
  // A preview of another page window is left open.
  if (preview && preview->PrintView() == &pageWindow) preview->OnCommand(CMyPreView::kClose);
}

bool PreviewFromTextView(document::CEFADDoc& doc, QWidget* view, int line) {
  // An out-of-range line is moved to the nearest valid one, and to 0 when the upper bound is
  // negative. The line is stored in the document because the preview's print command reads it from
  // there later.
  doc.m_printLine = std::clamp(line, 0, std::max(0, doc.m_lines.GetUpperBound()));
  doc.LayOutAll();
  // Holding Shift keeps the page selection already stored in the document; otherwise the three
  // partial choices are cleared and all pages are selected.
  if (!platform::IsShiftKeyDown()) {
    std::uint32_t& flags = doc.m_printInfo.m_flags;
    flags &= ~(document::kPrintFromCurrentPage | document::kPrintBlockPages | document::kPrintPageRange);
    flags |= document::kPrintAllPages;
  }
  if (StartPrintPreview(doc, view) == 0) {
    platform::AfxMessageBox(G("命令失败。"), platform::MB_OK | platform::MB_ICONSTOP);
    return false;
  }
  return true;
}

}  // namespace pageview
