// Pictures in the page window: animations whose work each tick of the
// window's timer bounds across all their boxes, whose frames every open
// document shares one budget for, and photographs that the window paints
// again without decoding them again.
#include <QColor>
#include <QImage>
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "pageobjects/animated_gif.h"
#include "pageobjects/pic.h"
#include "pageobjects/picture_box.h"
#include "pageview/animated_pictures.h"
#include "pageview_test_support.h"
#include "support/image_bytes.h"

namespace {

using pageview::AnimatedGif;
using pageview::CMainView;
using pageview::CPictureBox;

std::vector<std::uint8_t> GifFixture(const char* name) {
  std::ifstream in(std::filesystem::path(EFAD_TEST_DATA).parent_path() / "pageobjects" / "data" / name,
                   std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

class PicturePaintTest : public pagetest::PageWindowFixture {
 protected:
  // A picture box of the bytes on the first page of `d`.
  static CPictureBox* AddBox(document::CEFADDoc& d, const std::vector<std::uint8_t>& bytes, platform::Rect rect,
                             int placement = pageview::kPlaceStretch) {
    auto box = std::make_unique<CPictureBox>();
    EXPECT_EQ(box->m_picture.LoadFromMemory(bytes), 1);
    box->LoadAnimation();
    box->m_placement = placement;
    box->m_page = 0;
    box->m_rect = rect;
    CPictureBox* added = box.get();
    d.AddPageObject(std::move(box));
    return added;
  }
  // The box's area in the window (device pixels).
  static platform::Rect Area(CMainView& v, CPictureBox& box) {
    platform::Rect area{};
    EXPECT_TRUE(v.GetObjectAreaOnPage(0, box, area));
    return area;
  }
};

// Thirteen boxes of a GIF whose two 4096 x 4096 images fill its screen: an
// image takes its player 16.7 million pixels to decode. A tick of the
// window's timer does no more than its share of work whatever the boxes
// ask (one code's string and a canvas or two of the boxes' size beyond
// it), so that the window goes on answering its user; the boxes take their
// turns in line, the first box showing its first frame before the second,
// and a box still waiting shows its picture.
TEST_F(PicturePaintTest, ATickOfTheTimerDoesBoundedWorkAcrossTheBoxes) {
  SmallPages();
  NumberedLines(3);
  const std::vector<std::uint8_t> bytes = GifFixture("filled_4096_two.gif");
  std::vector<CPictureBox*> boxes;
  for (int i = 0; i < 13; ++i) {
    const int x = 110 + (i % 4) * 200, y = 110 + (i / 4) * 200;
    boxes.push_back(AddBox(*doc, bytes, {x, y, x + 180, y + 180}));
    ASSERT_EQ(boxes.back()->m_animated, 1);
  }
  CMainView& v = Open(700, 900);
  std::uint64_t now = 1000;
  v.SetTickSource([&now] { return now; });
  v.RenderNow();
  std::int64_t boxCells = 0;
  for (CPictureBox* box : boxes) {
    const platform::Rect area = Area(v, *box);
    boxCells = std::max<std::int64_t>(boxCells, std::int64_t{area.Width()} * area.Height());
  }
  ASSERT_GT(boxCells, 0);
  const std::int64_t bound = pageview::kAnimationWorkPerTick + 4096 + 2 * boxCells;

  const QPoint middle = [&] {
    const platform::Rect area = Area(v, *boxes[1]);
    return QPoint((area.left + area.right) / 2, (area.top + area.bottom) / 2);
  }();
  const QRgb waiting = v.BackingImage().pixel(middle);
  int ticks = 0;
  std::int64_t most = 0;
  while (!boxes[1]->m_animation.ShowsCanvas() && ticks < 400) {
    const std::uint64_t before = pageview::AnimationWorkDone();
    v.OnTimer(CMainView::kTimerId);
    const auto done = static_cast<std::int64_t>(pageview::AnimationWorkDone() - before);
    EXPECT_GT(done, 0) << "tick " << ticks;
    most = std::max(most, done);
    if (!boxes[0]->m_animation.ShowsCanvas()) {
      EXPECT_FALSE(boxes[1]->m_animation.IsDecoding()) << "in line";
    }
    now += 10;
    ++ticks;
  }
  EXPECT_LE(most, bound);
  ASSERT_TRUE(boxes[1]->m_animation.ShowsCanvas());
  EXPECT_GE(ticks, 2 * 4096 * 4096 / bound) << "the work of two images, spread over the ticks";
  EXPECT_TRUE(boxes[0]->m_animation.ShowsCanvas());
  for (std::size_t i = 2; i < boxes.size(); ++i) EXPECT_FALSE(boxes[i]->m_animation.ShowsCanvas()) << i;
  v.RenderNow();
  EXPECT_EQ(v.BackingImage().pixel(middle) & 0xFFFFFF, 0xFF0000u) << "the first frame";
  EXPECT_EQ(v.BackingImage().pixel(middle), waiting) << "the picture's first image, the same red";
}

// The frames of the animations of all open documents share one budget: a
// second document's box that would pass what the first document's box
// holds of it stops and shows its picture; once the first document is
// closed, the second's box animates within the same budget.
TEST_F(PicturePaintTest, TheAnimationsOfEveryOpenDocumentShareOneBudget) {
  SmallPages();
  NumberedLines(3);
  const std::vector<std::uint8_t> bytes = GifFixture("screen_8192.gif");
  const platform::Rect rect{110, 110, 360, 360};
  CPictureBox* first = AddBox(*doc, bytes, rect);
  CMainView& v = Open(500, 700);
  v.RenderNow();

  auto other = std::make_unique<document::CEFADDoc>();
  other->m_pageFormat = doc->m_pageFormat;
  other->m_lines.RemoveAll();
  other->m_lines.Add(
      "\x0A"
      "other");
  other->m_lines.ResetModifiedRange();
  other->ResetLayout();
  other->m_busy = 0;
  CPictureBox* second = AddBox(*other, bytes, rect);
  auto w = std::make_unique<CMainView>(*other);
  w->resize(500, 700);
  w->OnInitialUpdate();
  w->RenderNow();

  // What one box holds after a step is the budget: room for one.
  ASSERT_EQ(pageview::StepAnimatedPictures(v, 1000), 1);
  const std::size_t budget = first->m_animation.FrameBytes();
  ASSERT_GT(budget, 0u);
  first->LoadAnimation();
  v.RenderNow();
  EXPECT_EQ(pageview::StepAnimatedPictures(v, 2000, budget), 1);
  EXPECT_FALSE(first->m_animation.IsStopped());
  EXPECT_EQ(pageview::StepAnimatedPictures(*w, 2000, budget), 1);
  EXPECT_TRUE(second->m_animation.IsStopped()) << "the other document's box holds the budget";
  EXPECT_FALSE(second->m_animation.HasCanvas());
  EXPECT_LE(pageview::AnimationBytesHeld(), budget);

  view.reset();
  doc.reset();
  EXPECT_EQ(pageview::AnimationBytesHeld(), 0u) << "a closed document's animations hold nothing";
  second->LoadAnimation();
  w->RenderNow();
  EXPECT_EQ(pageview::StepAnimatedPictures(*w, 3000, budget), 1);
  EXPECT_FALSE(second->m_animation.IsStopped());
  EXPECT_TRUE(second->m_animation.ShowsCanvas());
  w.reset();
}

// Eight different photographs of 4000 x 3000 pixels on a page (each takes
// 45.8 MiB decoded, so that the decoded pictures kept hold two of them):
// the first painting decodes them, and painting the page again, also after
// scrolling away and back, decodes none of them, because the copies the
// screen shows are kept apart from the decoded photographs. Each box shows
// its own photograph.
TEST_F(PicturePaintTest, APageOfPhotographsIsPaintedAgainWithoutDecoding) {
  SmallPages();
  NumberedLines(120);
  std::vector<QRgb> colours;
  for (int i = 0; i < 8; ++i) {
    QImage photo(4000, 3000, QImage::Format_RGB32);
    const QRgb colour = QColor::fromHsv(i * 45, 200, 200).rgb();
    photo.fill(colour);
    colours.push_back(colour);
    const std::vector<std::uint8_t> bytes = efadtest::ImageBytes(photo, "JPEG", 60);
    ASSERT_FALSE(bytes.empty());
    const int x = 110 + (i % 2) * 400, y = 110 + (i / 2) * 300;
    AddBox(*doc, bytes, {x, y, x + 380, y + 280}, pageview::kPlaceFitCentred);
  }
  CMainView& v = Open(500, 700);
  v.RenderNow();
  const std::uint64_t painted = pageview::PictureDecodeCount();
  for (int i = 0; i < 3; ++i) v.RenderNow();
  EXPECT_EQ(pageview::PictureDecodeCount(), painted) << "painting again decodes nothing";
  v.ScrollToPosition(100, 0);
  v.RenderNow();
  v.ScrollToPosition(0, 0);
  v.RenderNow();
  EXPECT_EQ(pageview::PictureDecodeCount(), painted) << "nor after scrolling away and back";
  int i = 0;
  for (const std::unique_ptr<pageview::CBaseCom>& object : doc->m_objects) {
    auto* box = dynamic_cast<CPictureBox*>(object.get());
    if (!box) continue;
    const platform::Rect area = Area(v, *box);
    const QRgb shown = v.BackingImage().pixel((area.left + area.right) / 2, (area.top + area.bottom) / 2);
    EXPECT_LE(std::abs(qRed(shown) - qRed(colours[i])) + std::abs(qGreen(shown) - qGreen(colours[i])) +
                  std::abs(qBlue(shown) - qBlue(colours[i])),
              24)
        << "photograph " << i;
    ++i;
  }
  EXPECT_LE(pageview::DecodedPictureBytes(), pageview::kDecodedPictureBytes);
  EXPECT_LE(pageview::ShownPictureBytes(), pageview::kShownPictureBytes);
}

}  // namespace
