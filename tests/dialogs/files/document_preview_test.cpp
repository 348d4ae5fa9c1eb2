/*
 * Exercises the document preview window with synthetic mouse events and offscreen paints. Painting
 * is what loads a document: a test sets a path, then grabs or renders the window before it can
 * expect a document or use the mouse. From there a press and release at one point switches between
 * the fitted page (zoom 0, empty view rectangle) and full size (zoom 100), while a move in between
 * turns the gesture into a drag that leaves the zoom alone. The fixture gives each test its own
 * folder with a two-line text file.
 */
#include "dialogs/files/document_preview.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPixmap>

#include "document/efad_doc.h"
#include "document/files/doc_text_part.h"
#include "document/links.h"
#include "platform/cp936.h"
#include "platform/key_state.h"
#include "support/qt_app.h"
#include "support/test_support.h"

namespace {

using dialogs::DocumentPreviewWnd;
using platform::Rect;

void Mouse(QWidget& w, QEvent::Type type, QPoint at) {
  // On release the button is no longer down, so the held set is empty; a press or move carries the
  // left button, which marks the move as a drag.
  const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
  QMouseEvent event(type, QPointF(at), QPointF(w.mapToGlobal(at)), Qt::LeftButton, buttons, Qt::NoModifier);
  // sendEvent delivers before it returns, so the window's state can be checked straight away and
  // the event may live on the stack.
  QApplication::sendEvent(&w, &event);
}

void Click(QWidget& w, QPoint at) {
  Mouse(w, QEvent::MouseButtonPress, at);
  Mouse(w, QEvent::MouseButtonRelease, at);
}

// How many pixels of the image differ from the colour at (0, 0).
int MarkedPixels(const QImage& image) {
  // The reference is the corner of the image passed in, so a crop is measured against its own
  // corner: a strip of one colour counts 0 whatever that colour is.
  const QRgb background = image.pixel(0, 0);
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) n += image.pixel(x, y) != background;
  return n;
}

class DocumentPreview : public ::testing::Test {
 protected:
  void SetUp() override {
    efadtest::EnsureQtApp();
    path = platform::Utf8ToGbk((folder.path() / "preview.txt").string());
    efadtest::WriteFile(folder.path() / "preview.txt", "first line\r\nsecond line\r\n");
  }
  efadtest::TempFolder folder;
  std::string path;
};

TEST_F(DocumentPreview, EmptyPathShowsTheMessageAndLoadsNothing) {
  DocumentPreviewWnd w;
  w.resize(300, 200);
  const QImage shown = w.grab().toImage();
  EXPECT_EQ(w.Document(), nullptr);
  EXPECT_GT(MarkedPixels(shown.copy(0, 0, 300, 40)), 0) << "the message is written near the top left";
  // Rows 60 to 199 must be one plain colour; rows 40 to 59 are left unchecked between the message
  // and the empty area.
  EXPECT_EQ(MarkedPixels(shown.copy(0, 60, 300, 140)), 0);

  // A file that is no document empties the path and shows the message.
  w.SetPreviewFile(platform::Utf8ToGbk((folder.path() / "missing.vtd").string()));
  w.grab();
  EXPECT_EQ(w.Document(), nullptr);
  EXPECT_TRUE(w.PreviewFile().empty());
}

TEST_F(DocumentPreview, LoadsOnceAndResetsForTheNextFile) {
  DocumentPreviewWnd w;
  w.resize(300, 400);
  w.SetPreviewFile(path);
  EXPECT_EQ(w.Document(), nullptr) << "loaded on the next paint";
  const QImage first = w.grab().toImage();
  document::CEFADDoc* loaded = w.Document();
  ASSERT_NE(loaded, nullptr);
  EXPECT_GT(MarkedPixels(first), 1000) << "a page with a shadow";
  w.grab();
  EXPECT_EQ(w.Document(), loaded) << "a second paint does not load again";
  w.Reset();
  EXPECT_EQ(w.Document(), nullptr);
  EXPECT_TRUE(w.PreviewFile().empty());
  EXPECT_EQ(w.Zoom(), 0);
}

TEST_F(DocumentPreview, ClickZoomsToFullSizeAroundThePointAndBack) {
  DocumentPreviewWnd w;
  w.resize(200, 300);
  w.SetPreviewFile(path);
  w.grab();
  ASSERT_NE(w.Document(), nullptr);
  const platform::Size page = w.PageSizeInPixels();
  // The drag limits below hold only for a page larger than the window both ways; a smaller one is
  // placed by its bottom right corner instead.
  ASSERT_GT(page.cx, 200);
  ASSERT_GT(page.cy, 300);
  // The centre of the window is (near) the centre of the fitted page.
  Click(w, QPoint(100, 150));
  EXPECT_EQ(w.Zoom(), 100);
  const Rect view = w.ViewRect();
  EXPECT_EQ(view.Width(), page.cx);
  EXPECT_EQ(view.Height(), page.cy);
  // The view rectangle is the page in window coordinates, so its middle should lie at the clicked
  // point. One percent of the page plus 2 pixels is allowed: a page 800 wide may be off by 10.
  EXPECT_LE(std::abs((view.left + view.right) / 2 - 100), page.cx / 100 + 2);
  EXPECT_LE(std::abs((view.top + view.bottom) / 2 - 150), page.cy / 100 + 2);
  // Dragging moves the page but never uncovers the window.
  Mouse(w, QEvent::MouseButtonPress, QPoint(100, 150));
  Mouse(w, QEvent::MouseMove, QPoint(100 + 5000, 150 + 5000));
  Mouse(w, QEvent::MouseButtonRelease, QPoint(100 + 5000, 150 + 5000));
  EXPECT_EQ(w.Zoom(), 100) << "a drag does not zoom";
  // The pull of 5000 to the right and down stops when the page's top left corner meets the
  // window's.
  EXPECT_EQ(w.ViewRect().left, 0);
  EXPECT_EQ(w.ViewRect().top, 0);
  Mouse(w, QEvent::MouseButtonPress, QPoint(100, 150));
  Mouse(w, QEvent::MouseMove, QPoint(-5000, -5000));
  Mouse(w, QEvent::MouseButtonRelease, QPoint(-5000, -5000));
  // The opposite pull stops with the page's right and bottom edges at the window's size, 200 by
  // 300.
  EXPECT_EQ(w.ViewRect().right, 200);
  EXPECT_EQ(w.ViewRect().bottom, 300);
  // A click fits the page again.
  Click(w, QPoint(10, 10));
  EXPECT_EQ(w.Zoom(), 0);
  EXPECT_TRUE(w.ViewRect().IsEmpty());
}

TEST_F(DocumentPreview, DragWhileFittedChangesNothingButSuppressesTheZoom) {
  DocumentPreviewWnd w;
  w.resize(200, 300);
  w.SetPreviewFile(path);
  w.grab();
  ASSERT_NE(w.Document(), nullptr);
  Mouse(w, QEvent::MouseButtonPress, QPoint(50, 50));
  Mouse(w, QEvent::MouseMove, QPoint(80, 90));
  Mouse(w, QEvent::MouseButtonRelease, QPoint(80, 90));
  EXPECT_TRUE(w.Dragged());
  EXPECT_EQ(w.Zoom(), 0);
  EXPECT_TRUE(w.ViewRect().IsEmpty());
}

TEST_F(DocumentPreview, PageSmallerThanTheWindowEndsAtItsBottomRight) {
  DocumentPreviewWnd w;
  // The click is at the window's centre, yet the page is not centred there: a page 800 wide would
  // span 2200 to 3000.
  w.resize(3000, 4000);
  w.SetPreviewFile(path);
  w.grab();
  ASSERT_NE(w.Document(), nullptr);
  const platform::Size page = w.PageSizeInPixels();
  ASSERT_LT(page.cx, 3000);
  Click(w, QPoint(1500, 2000));
  EXPECT_EQ(w.ViewRect().right, 3000);
  EXPECT_EQ(w.ViewRect().bottom, 4000);
  EXPECT_EQ(w.ViewRect().Width(), page.cx);
}

TEST_F(DocumentPreview, MouseIsIgnoredWithoutADocument) {
  DocumentPreviewWnd w;
  w.resize(200, 300);
  Click(w, QPoint(100, 100));
  EXPECT_EQ(w.Zoom(), 0);
  EXPECT_FALSE(w.Dragged());
}

// The layout asked of the loader: the first page only, or with Shift held
// the whole document, arranged on sheets; the quiet load ends with the
// window's paint.
TEST_F(DocumentPreview, ShiftLaysOutTheWholeDocument) {
  std::string text;
  for (int i = 0; i < 300; ++i) text += "line " + std::to_string(i) + "\r\n";
  efadtest::WriteFile(folder.path() / "long.txt", text);
  const std::string longPath = platform::Utf8ToGbk((folder.path() / "long.txt").string());
  for (const bool shift : {false, true}) {
    SCOPED_TRACE(shift);
    // The key state must be in place before the render below, because that paint loads the
    // document and so picks the layout.
    platform::ScopedShiftKey key(shift);
    DocumentPreviewWnd w;
    w.resize(200, 150);
    w.SetPreviewFile(longPath);
    QImage image(w.size(), QImage::Format_RGB32);
    w.render(&image);
    ASSERT_NE(w.Document(), nullptr);
    const int pages = w.Document()->GetPageCount();
    if (shift) {
      EXPECT_GT(pages, 1);
      // With Shift each page gets a sheet of its own, so the two counts agree.
      EXPECT_EQ(w.Document()->GetSheetCount(), pages);
    } else {
      EXPECT_EQ(w.Document()->GetSheetCount(), 1);
    }
    // These options are shared beyond the window, so a flag left set would reach later loads.
    EXPECT_FALSE(document::TheTextReadOptions().previewing);
  }
}

}  // namespace
