// The print preview: the printer pages of a document (one sheet, one joined
// piece or one tile grid a page) shown one or two at a time, exactly as
// printing draws them, with a tool bar of page stepping, one or two pages,
// going to a page by number, zoom and close, and the page information.
#pragma once

#include <QPointer>
#include <QToolBar>
#include <QWidget>
#include <memory>
#include <string>

#include "pageview/main_view_print_job.h"
#include "platform/device_context.h"

class QLabel;
class QScrollBar;

namespace document {
class CEFADDoc;
}

namespace pageview {

class CMainView;

// The preview's tool bar: the commands and a sunken text field with the page
// information over its last place.
class PreviewInfoBar : public QToolBar {
  Q_OBJECT
 public:
  explicit PreviewInfoBar(QWidget* parent);
  void SetText(const std::string& gbk);
  std::string Text() const;
  void PositionInfoText();
  QAction* ActionOf(int command) const;

 private:
  QLabel* info_ = nullptr;
};

class CMyPreView : public QWidget {
  Q_OBJECT
 public:
  // Preview commands.
  enum Command {
    kNextPage = 58114,
    kPreviousPage = 58115,
    kPrint = 58116,
    kZoomIn = 58117,
    kZoomOut = 58118,
    kClose = 58112,
    kOnePage = 32804,
    kTwoPages = 32814,
    kGoToPage = 32815,
  };

  CMyPreView(document::CEFADDoc& doc, QWidget* parent);
  ~CMyPreView() override;

  // Prepares the preview's print info on the page window; false when the
  // preparation failed (it told the user).
  bool SetPrintView(CMainView& pageWindow);
  // Runs a preview command.
  void OnCommand(int command);
  // Puts the page information of `page` with `shown` pages into the info bar.
  void OnDisplayPageNumber(unsigned page, unsigned shown);

  // Draws printer page `page` (from 1) as the preview shows it in the
  // screen rectangle `r` of a page slot, on any device context (the
  // preview's paint, or a recorder that looks at what it draws): false when
  // there is nothing to draw it from or the page could not be made.
  bool DrawPrinterPage(platform::DeviceContext& dc, int page, const QRect& r);

  CMainView* PrintView() const;
  int CurrentPage() const { return currentPage_; }
  int PagesShown() const { return pagesShown_; }
  int ZoomState() const { return zoomState_; }
  const CPrintInfo& Info() const { return *info_; }
  PreviewInfoBar* InfoBar() const { return infoBar_; }
  bool IsVerticalBarShown() const;
  // The whole preview as its last paint composed it (for tests).
  QImage Grab();

 signals:
  void closed();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void SetCurrentPage(int page);
  void UpdateScrollBar();
  void UpdateButtons();
  void ClosePreview();
  // Ends the job the preview drew: the page window's end of printing when
  // it is still there, else the output target goes back to the screen.
  void EndPreviewJob();
  // The screen rectangle of page slot i.
  QRect PageRect(int slot) const;

  document::CEFADDoc* doc_;
  QPointer<CMainView> printView_;
  std::unique_ptr<CPrintInfo> info_;
  PreviewInfoBar* infoBar_ = nullptr;
  QWidget* pageArea_ = nullptr;
  QScrollBar* vbar_ = nullptr;
  int currentPage_ = 1;
  int pagesShown_ = 1;
  int zoomState_ = 0;  // 0 whole page, 1 and 2 larger
  QPoint scroll_{0, 0};
  bool closing_ = false;
  bool jobStarted_ = false;  // the page window's job began and has not ended
};

// Builds and shows the preview of the document on its page window (the view
// or the document's first page window): 1 when the preview was built (also
// when it closed itself at once because the preparation failed), 0 when it
// could not be built. The preview is a window of the application's main
// window (or of its own) until it is closed.
int StartPrintPreview(document::CEFADDoc& doc, QWidget* view);
// The preview open now, if any (tests).
CMyPreView* CurrentPrintPreview();
// Closes the preview that shows this page window, if one is open: its
// document is closing.
void EndPrintPreviewOf(CMainView& pageWindow);

}  // namespace pageview
