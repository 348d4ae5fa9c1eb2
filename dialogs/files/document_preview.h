// DocumentPreviewWnd: a child window that shows the first page of a
// document file as it would be printed, scaled to fit, and shows it at full
// size on a click, moved by dragging. The owner gives it a file path and
// repaints it; the window loads the document itself the first time it
// paints and keeps it until it is reset.
#pragma once

#include <QWidget>
#include <memory>
#include <string>

#include "platform/device_context.h"

namespace document {
class CEFADDoc;
}

namespace dialogs {

class DocumentPreviewWnd : public QWidget {
  Q_OBJECT

 public:
  // The owners give their preview windows this id (the object name "1075").
  static constexpr int kControlId = 1075;

  explicit DocumentPreviewWnd(QWidget* parent = nullptr);
  ~DocumentPreviewWnd() override;

  // The file to show (GBK path); the window loads it on its next paint.
  void SetPreviewFile(const std::string& path);
  const std::string& PreviewFile() const { return previewFile_; }
  // Nothing to show: no path, fitted, no view, no document.
  void Reset();

  document::CEFADDoc* Document() const { return document_.get(); }
  // 0 the page fitted into the window, 100 the page at full size.
  int Zoom() const { return zoom_; }
  // At full size, where the page is drawn (device pixels of the window);
  // empty when fitted.
  const platform::Rect& ViewRect() const { return viewRect_; }
  bool Dragged() const { return dragged_; }

  // The page's size in pixels of this window.
  platform::Size PageSizeInPixels() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void LoadIfNeeded();
  void ZoomAt(platform::Point point);
  void UpdateCursor();

  std::string previewFile_;
  std::unique_ptr<document::CEFADDoc> document_;
  int zoom_ = 0;
  platform::Rect viewRect_{};
  bool dragged_ = false;
  bool captured_ = false;
  platform::Point downPoint_{};
  platform::Rect downView_{};
};

}  // namespace dialogs
