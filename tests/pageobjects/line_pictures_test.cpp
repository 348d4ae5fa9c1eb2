// The line engine's picture codes painted through the page objects'
// pictures: background pictures behind character runs and pictures that
// fill the characters.
#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>
#include <string>

#include "pageobjects/glyph_fills.h"
#include "pageobjects/pic.h"
#include "pageview_test_support.h"
#include "platform/cp936.h"
#include "platform/qt/qt_device_context.h"
#include "textcore/line_pictures.h"
#include "textcore/line_renderer.h"
#include "textcore/units.h"

namespace {

// The picture folder holds quad.gif: red top-left, yellow bottom-right
// quarters (made by ImageMagick).
struct PictureLine {
  PictureLine() {
    pageview_test::EnsureGuiApp();
    pageview::SetPictureFolder(std::filesystem::path(EFAD_TEST_DATA) / "data");
    image = QImage(600, 120, QImage::Format_RGB32);
    image.fill(Qt::white);
  }
  // LinePictures and the picture folder outlive the fixture, so both are put back here. A hook
  // left installed would break the first expectation of BackgroundPicturesFillTheirRun, which
  // needs it unset.
  ~PictureLine() {
    pageview::SetPictureFolder({});
    textcore::LinePictures = nullptr;
  }
  void Paint(const std::string& text) {
    // Each call starts from white again, so a count taken after it sees nothing of an earlier
    // Paint.
    image.fill(Qt::white);
    platform::QtImageDeviceContext dc(image, 96);
    textcore::SetTenthMmMapping(dc);
    textcore::LineRenderer engine(dc, dc);
    textcore::CarriedAttrState state{};
    textcore::CharAttributes::InitCarried(state);
    const std::string stored = "\x0A" + text;
    textcore::LineDescriptor d;
    d.m_textWidth = 4000;
    d.m_attrState = &state;
    d.m_text = stored;
    engine.SetLine(d, 1);
    engine.Paint(0, 4000, 20, 0, 0, nullptr);
  }
  // Compares the colour bits without alpha and counts exact matches; a pixel blended at an edge is
  // not counted.
  int Count(QRgb colour) const {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) n += (image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF);
    return n;
  }
  QImage image;
};

TEST(LinePictures, BackgroundPicturesFillTheirRun) {
  PictureLine line;
  const std::string text = "^#BP(0,quad.gif)" + platform::Utf8ToGbk("中文字") + "^#-BP()" + platform::Utf8ToGbk("中");
  line.Paint(text);
  // This has to run before InstallLinePictures: it shows that the codes alone put no red on the
  // line.
  EXPECT_EQ(line.Count(qRgb(255, 0, 0)), 0) << "nothing without the picture code installed";

  pageview::InstallLinePictures();
  line.Paint(text);
  const int red = line.Count(qRgb(255, 0, 0));
  const int yellow = line.Count(qRgb(255, 255, 0));
  EXPECT_GT(red, 30);
  EXPECT_GT(yellow, 30);

  // A name that would leave the picture folder is not loaded.
  line.Paint("^#BP(0,../data/quad.gif)" + platform::Utf8ToGbk("中文字") + "^#-BP()");
  // The path leads out of the data folder and back to the same quad.gif, so a zero here means the
  // name was refused, not that the file was missing.
  EXPECT_EQ(line.Count(qRgb(255, 0, 0)), 0);
}

TEST(LinePictures, ForegroundPicturesFillTheCharacters) {
  PictureLine line;
  pageview::InstallLinePictures();
  const std::string big = "^#FTS(15)";
  line.Paint(big + "^#FP(0,quad.gif)" + platform::Utf8ToGbk("■■") + "^#-FP()");
  EXPECT_GT(line.Count(qRgb(255, 0, 0)) + line.Count(qRgb(255, 255, 0)), 50);
  line.Paint(big + platform::Utf8ToGbk("■■"));
  // The hook is still installed, so the same characters without red or yellow show that the
  // colours above came from the FP code.
  EXPECT_EQ(line.Count(qRgb(255, 0, 0)) + line.Count(qRgb(255, 255, 0)), 0);
}

}  // namespace
