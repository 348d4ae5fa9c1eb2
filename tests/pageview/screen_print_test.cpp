// The screen shows what prints: a page of the page window at 100%, composed
// off screen, against the same page drawn by the sheet renderer (the output
// path, as the preview draws it) at the screen's resolution. Text, text-box
// text, the page-body border, the background picture, objects under and
// over the text and objects repeated on every page must agree up to the
// pixels that antialiasing puts differently.
#include <QImage>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "document/print/sheet_render.h"
#include "pageobjects/text_box.h"
#include "pageview_test_support.h"
#include "platform/cp936.h"
#include "platform/qt/qt_device_context.h"
#include "textcore/output_target.h"
#include "textcore/units.h"

namespace pagetest {
namespace {

using pageview::CMainView;
using platform::Rect;

class ScreenPrintTest : public PageWindowFixture {
 protected:
  // Two pages of text.
  void Document() {
    SmallPages();
    NumberedLines(70);
    doc->m_printInfo.m_flags = 0x1;  // the paper's background is printed
  }
  // A box filled with a colour.
  pageview::CTextBox* AddRect(int page, int layer, platform::ColorRef colour, Rect rect, std::uint32_t flags = 0) {
    auto o = std::make_unique<pageview::CTextBox>();
    o->m_page = page;
    o->m_rect = rect;
    o->m_fillKind = pageview::kFillColour;
    o->m_fillColor = colour;
    o->m_flags |= flags;
    pageview::CTextBox* raw = o.get();
    doc->AddPageObject(std::move(o));
    raw->m_layer = layer;
    return raw;
  }
  pageview::CTextBox* AddTextBox(int page, Rect rect) {
    auto box = std::make_unique<pageview::CTextBox>();
    box->m_page = page;
    box->m_rect = rect;
    box->m_lines = {"\x0A" + platform::G("文本框 text"), "\x0Asecond"};
    doc->LayOutTextBox(*box);
    pageview::CTextBox* raw = box.get();
    doc->AddPageObject(std::move(box));
    raw->m_layer = 2;
    return raw;
  }

  // Page `page` as the page window shows it at 100%: the window is scrolled
  // so that the page lies in it whole, and the page's pixels are cut out.
  QImage Screen(int page) {
    CMainView& v = Open(500, 700);
    v.SetZoom(1000, 1000);
    const int unit = v.ScrollUnit();
    v.OnScrollBy(0, page * v.GetPageExtent(0).cy / unit * unit, true);
    v.RenderNow();
    const pageview::VisiblePage* entry = v.FindVisiblePage(page);
    EXPECT_NE(entry, nullptr);
    if (!entry) return {};
    const int x = entry->client.left - entry->deviceVisible.left;
    const int y = entry->client.top - entry->deviceVisible.top;
    const platform::Size bare = v.GetPageExtent(1);
    return v.BackingImage().copy(x, y, bare.cx, bare.cy);
  }
  // The same page from the sheet renderer.
  QImage Printed(int page, QSize size) {
    doc->LayOutAll();
    EXPECT_GE(doc->BuildSheetOrder(0), 1);
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    const textcore::ScopedOutputTarget preview(textcore::kOutputPreview);
    doc->m_zoomX = doc->m_zoomY = 1000;
    {
      platform::QtImageDeviceContext dc(image, 96);
      textcore::SetTenthMmMapping(dc);
      document::RenderSheet(*doc, dc, 0, 0, page, Rect{}, -1);
    }
    return image;
  }
  // Pixels that have no pixel of a close colour in the other image within
  // one pixel (glyph and band edges fall a pixel apart where the screen's
  // page origin is rounded to whole pixels), outside the dotted frame the
  // screen alone draws around the text area.
  int Differences(const QImage& a, const QImage& b, QImage* diff = nullptr) {
    int n = 0;
    const int w = std::min(a.width(), b.width());
    const int h = std::min(a.height(), b.height());
    if (diff) *diff = QImage(w, h, QImage::Format_RGB32);
    const Rect t = view->ClientDC().LPtoDP(doc->GetTextAreaRect(0)).Normalized();
    const auto near = [](int v, int edge) { return std::abs(v - edge) <= 2; };
    const auto onFrame = [&](int x, int y) {
      const bool across = x >= t.left - 2 && x <= t.right + 2;
      const bool down = y >= t.top - 2 && y <= t.bottom + 2;
      return (down && (near(x, t.left - 1) || near(x, t.right))) ||
             (across && (near(y, t.top - 1) || near(y, t.bottom)));
    };
    const auto distance = [](QRgb p, QRgb q) {
      return std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
    };
    // The closest colour of the other image around (x, y).
    const auto closest = [&](const QImage& other, int x, int y, QRgb p) {
      int best = 256;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          const int ox = x + dx, oy = y + dy;
          if (ox < 0 || oy < 0 || ox >= w || oy >= h) continue;
          best = std::min(best, distance(p, other.pixel(ox, oy)));
        }
      return best;
    };
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        if (onFrame(x, y)) {
          if (diff) diff->setPixel(x, y, qRgb(220, 220, 255));
          continue;
        }
        const bool differs = closest(b, x, y, a.pixel(x, y)) > 64 || closest(a, x, y, b.pixel(x, y)) > 64;
        if (diff) diff->setPixel(x, y, differs ? qRgb(255, 0, 0) : qRgb(255, 255, 255));
        if (differs) ++n;
      }
    return n;
  }
  void Compare(int page) {
    const QImage screen = Screen(page);
    ASSERT_FALSE(screen.isNull());
    const QImage printed = Printed(page, screen.size());
    QImage diff;
    const int n = Differences(screen, printed, &diff);
    // A few pixels of glyph edges may fall differently (a line of text
    // missing is some hundreds).
    const int allowed = 50;
    if (n > allowed) {
      const std::filesystem::path out = std::filesystem::temp_directory_path();
      screen.save(QString::fromStdString((out / "screen_print_screen.png").string()));
      printed.save(QString::fromStdString((out / "screen_print_printed.png").string()));
      diff.save(QString::fromStdString((out / "screen_print_diff.png").string()));
    }
    EXPECT_LE(n, allowed) << "page " << page << ": images in " << std::filesystem::temp_directory_path();
  }
};

TEST_F(ScreenPrintTest, TextObjectsAndTextBoxes) {
  Document();
  AddRect(0, -1, platform::RGB(255, 200, 200), Rect{150, 150, 700, 400});
  AddRect(0, 1, platform::RGB(0, 0, 200), Rect{600, 300, 850, 500});
  AddTextBox(0, Rect{150, 700, 800, 1000});
  Compare(0);
}

TEST_F(ScreenPrintTest, PageBorderAndBackgroundPicture) {
  Document();
  doc->m_pageFormat.m_borderSize = 2;
  doc->m_pageFormat.m_borderParam = static_cast<std::int32_t>(platform::RGB(200, 0, 0));
  doc->m_pageFormat.m_backgroundMode = 1;
  doc->m_pageFormat.m_picturePlacement = 10;  // tiled
  doc->m_pageFormat.SetPictureFile(platform::Utf8ToGbk(
      (std::filesystem::path(EFAD_TEST_DATA).parent_path() / "pageobjects" / "data" / "quad.gif").string()));
  ASSERT_NE(document::BackgroundPicture(*doc), nullptr) << "the picture is read";
  Compare(0);
  Compare(1);
}

TEST_F(ScreenPrintTest, ObjectsRepeatedOnEveryPage) {
  Document();
  AddRect(0, 1, platform::RGB(0, 150, 0), Rect{100, 1250, 900, 1320}, pageview::kObjectRepeatAll);
  AddRect(0, -1, platform::RGB(230, 230, 0), Rect{700, 40, 950, 90}, pageview::kObjectRepeatSameParity);
  Compare(0);
  Compare(1);
}

TEST_F(ScreenPrintTest, EmbeddedItemsUnderAndOverTheText) {
  Document();
  const QImage without = Screen(0);
  for (const int layer : {-1, 1}) {
    pageview::StoredOleItem item;
    item.m_itemNumber = layer < 0 ? 1 : 2;
    item.m_page = 0;
    item.m_layer = layer;
    item.m_left = layer < 0 ? 150 : 450;
    item.m_top = layer < 0 ? 200 : 650;
    item.m_extentX = 350;
    item.m_extentY = 250;
    doc->m_oleItems.push_back(item);
  }
  EXPECT_GT(Differences(without, Screen(0), nullptr), 200) << "the items' frames are on the screen";
  Compare(0);
}

}  // namespace
}  // namespace pagetest
