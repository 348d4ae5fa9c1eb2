// A saved document with two text boxes holding text, a picture box of more
// than a megabyte (larger than the undo store of object images), a group and
// a shape, opened in the program (offscreen). Every text box shows its text
// on the screen and through the sheet renderer as it did before it was
// saved, and again after it was deleted and brought back by undo; every
// arrangement command done, undone and redone keeps every object; undoing
// everything gives the saved file back.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <map>
#include <string>
#include <vector>

#include "app/app_test_support.h"
#include "app/shell/child_frame.h"
#include "app/textview/splitters.h"
#include "document/print/sheet_render.h"
#include "pageview/main_view.h"
#include "pageobjects/group.h"
#include "pageobjects/picture_box.h"
#include "pageobjects/rect_com.h"
#include "pageobjects/rich_graph.h"
#include "pageobjects/text_box.h"
#include "platform/cfile.h"
#include "platform/qt/qt_device_context.h"
#include "textcore/archive.h"
#include "textcore/output_target.h"
#include "textcore/units.h"

namespace {

using pageview::CBaseCom;
using pageview::CMainView;
using platform::Rect;

using apptest::StoredForm;
constexpr auto Cmd = apptest::PageCode;

// Every object of the document by its id, in its stored form.
std::map<int, std::vector<std::uint8_t>> Objects(document::CEFADDoc& doc) {
  std::map<int, std::vector<std::uint8_t>> out;
  for (const auto& o : doc.m_objects) out[o->m_id] = StoredForm(*o);
  return out;
}

// A picture of 640 x 560 pixels in Qt's BMP form: over a megabyte.
std::vector<std::uint8_t> LargeBmp() {
  QImage image(640, 560, QImage::Format_RGB32);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) image.setPixel(x, y, qRgb(x % 256, y % 256, (x + y) % 256));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "BMP");
  return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

// Dark pixels of an image inside a rectangle of device pixels.
int Ink(const QImage& image, const Rect& r) {
  int n = 0;
  for (int y = std::max(r.top, 0); y < std::min(r.bottom, image.height()); ++y)
    for (int x = std::max(r.left, 0); x < std::min(r.right, image.width()); ++x)
      if (qGray(image.pixel(x, y)) < 128) ++n;
  return n;
}

// Page 0 of a document through the sheet renderer, at 96 dots an inch.
QImage Printed(document::CEFADDoc& doc) {
  doc.LayOutAll();
  EXPECT_GE(doc.BuildSheetOrder(0), 1);
  const int w = doc.m_pageFormat.m_paperWidth * 96 / 254, h = doc.m_pageFormat.m_paperHeight * 96 / 254;
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(Qt::white);
  const textcore::ScopedOutputTarget preview(textcore::kOutputPreview);
  const int zoomX = doc.m_zoomX, zoomY = doc.m_zoomY;
  doc.m_zoomX = doc.m_zoomY = 1000;
  {
    platform::QtImageDeviceContext dc(image, 96);
    textcore::SetTenthMmMapping(dc);
    document::RenderSheet(doc, dc, 0, 0, 0, Rect{}, -1);
  }
  doc.m_zoomX = zoomX;
  doc.m_zoomY = zoomY;
  return image;
}

// The text rectangle of a box on the printed page, in its pixels.
Rect PrintedRect(const pageview::CTextBox& box) {
  const Rect t = box.GetTextRect();
  return Rect{t.left * 96 / 254, t.top * 96 / 254, t.right * 96 / 254, t.bottom * 96 / 254};
}

class PageObjectsWholeTest : public apptest::AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    ASSERT_TRUE(Start());
  }

  // The document, saved; `printedInk` gets each text box's ink through the
  // sheet renderer before saving.
  std::filesystem::path WriteDocument(std::vector<int>& printedInk) {
    document::CEFADDoc d;
    apptest::MakeSmallPagesOfLines(d, 30);
    d.ResetLayout();
    const Rect boxes[] = {{150, 150, 550, 400}, {150, 900, 600, 1150}};
    const char* texts[] = {"文本框甲 ABC", "文本框乙 xyz"};
    for (int i = 0; i < 2; ++i) {
      auto box = std::make_unique<pageview::CTextBox>();
      box->m_page = 0;
      box->m_rect = boxes[i];
      box->m_lines = {"\x0A" + platform::G(texts[i]), "\x0A" + platform::G("第二行 line two")};
      d.LayOutTextBox(*box);
      d.AddPageObject(std::move(box));
    }
    auto picture = std::make_unique<pageview::CPictureBox>();
    picture->m_page = 0;
    picture->m_rect = Rect{500, 350, 900, 700};
    EXPECT_EQ(picture->m_picture.LoadFromMemory(LargeBmp()), 1);
    picture->LoadAnimation();
    EXPECT_GT(StoredForm(*picture).size(), 1u << 20) << "a picture box of more than a megabyte";
    d.AddPageObject(std::move(picture));
    std::vector<std::unique_ptr<CBaseCom>> members;
    for (const Rect& r : {Rect{650, 850, 750, 950}, Rect{700, 900, 850, 1000}}) {
      auto o = std::make_unique<pageview::CRectCom>();
      o->m_page = 0;
      o->m_rect = r;
      o->m_flags |= pageview::kObjectRotatable | pageview::kObjectFlippable;
      members.push_back(std::move(o));
    }
    std::unique_ptr<pageview::CCmbObj> group = pageview::CCmbObj::MakeGroup(std::move(members));
    group->m_page = 0;
    d.AddPageObject(std::move(group));
    auto shape = std::make_unique<pageview::CRichGraph>(1);
    shape->m_page = 0;
    shape->m_rect = Rect{600, 1000, 800, 1200};
    d.AddPageObject(std::move(shape));

    const QImage printed = Printed(d);
    for (const auto& o : d.m_objects)
      if (auto* box = pageview::AsTextBox(o.get())) printedInk.push_back(Ink(printed, PrintedRect(*box)));
    const std::filesystem::path path = work_ / "whole.vtd";
    EXPECT_TRUE(d.OnSaveDocument(platform::Utf8ToGbk(path.string())));
    return path;
  }

  // A box's text rectangle in the page window, in device pixels.
  Rect ScreenRect(const pageview::CTextBox& box) {
    const pageview::VisiblePage* v = view->FindVisiblePage(box.m_page);
    EXPECT_NE(v, nullptr);
    if (!v) return {};
    Rect r = box.GetTextRect();
    doc->OffsetRectToPaper(r);
    view->PageRectToDevice(r, view->ClientDC(), *v);
    return r.Normalized();
  }
  std::vector<pageview::CTextBox*> TextBoxes() {
    std::vector<pageview::CTextBox*> out;
    for (const auto& o : doc->m_objects)
      if (auto* box = pageview::AsTextBox(o.get())) out.push_back(box);
    return out;
  }
  // Each text box shows as much ink on the screen and through the sheet
  // renderer as it did in the document that was saved.
  void ExpectTextBoxesShow(const std::vector<int>& printedInk, const char* where) {
    SCOPED_TRACE(where);
    const std::vector<pageview::CTextBox*> boxes = TextBoxes();
    ASSERT_EQ(boxes.size(), printedInk.size());
    view->RenderNow();
    const QImage screen = view->BackingImage().copy();
    const QImage printed = Printed(*doc);
    for (std::size_t i = 0; i < boxes.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_GT(printedInk[i], 50) << "the saved box shows its text";
      EXPECT_EQ(Ink(printed, PrintedRect(*boxes[i])), printedInk[i]) << "in print";
      const int shown = Ink(screen, ScreenRect(*boxes[i]));
      EXPECT_NEAR(shown, printedInk[i], printedInk[i] / 10) << "on the screen";
    }
  }

  document::CEFADDoc* doc = nullptr;
  CMainView* view = nullptr;
};

TEST_F(PageObjectsWholeTest, TextBoxesShowAndArrangingNeverLosesAnObject) {
  std::vector<int> printedInk;
  const std::filesystem::path path = WriteDocument(printedInk);
  ASSERT_EQ(printedInk.size(), 2u);
  view = OpenInPageWindow(path, doc);
  ASSERT_NE(view, nullptr);
  const std::string saved = platform::Utf8ToGbk((work_ / "saved.vtd").string());
  ASSERT_TRUE(doc->OnSaveDocument(saved));
  const std::string original = apptest::ReadFile(work_ / "saved.vtd");
  ASSERT_EQ(doc->m_objects.size(), 5u);
  ExpectTextBoxesShow(printedInk, "after opening");

  // A text box deleted and brought back by undo, then by redo of the undo.
  CBaseCom* first = TextBoxes()[0];
  const int firstId = first->m_id;
  view->SelectObject(first, 0);
  view->ExecuteCommand(Cmd("55"));
  ASSERT_EQ(doc->m_objects.size(), 4u);
  view->ExecuteCommand(Cmd("66"));
  ASSERT_EQ(doc->m_objects.size(), 5u);
  ASSERT_NE(doc->FindObjectById(firstId), nullptr);
  ExpectTextBoxesShow(printedInk, "after Del and Undo");

  const int pictureId = doc->m_objects[2]->m_id;
  const int groupId = doc->m_objects[3]->m_id;
  const int shapeId = doc->m_objects[4]->m_id;
  ASSERT_EQ(doc->m_objects[2]->GetTypeCode(), pageview::kObjectPictureBox);

  // Each arrangement command on each object: undone, every object is back
  // as it was; redone, as the command left it.
  struct Command {
    int id;
    const char* name;
  };
  const Command commands[] = {
      {32877, "to the top"},     {32878, "to the bottom"},   {32879, "one layer up"},
      {32880, "one layer down"}, {32882, "behind the text"}, {32881, "in front of the text"},
      {32946, "lock"},           {32947, "unlock"},          {32960, "turn right"},
      {32957, "flip"},           {32948, "nudge up"},        {32895, "centre on the page"},
  };
  const auto run = [&](const std::vector<int>& targets, int id, const std::string& name, int joined = 0) {
    SCOPED_TRACE(name);
    view->DeselectObjects(nullptr);
    for (int t : targets) view->SelectObject(doc->FindObjectById(t), 1);
    const auto before = Objects(*doc);
    const int depth = doc->undoDepth_;
    view->RunMenuCommand(id);
    QApplication::processEvents();
    const auto after = Objects(*doc);
    EXPECT_EQ(after.size() + static_cast<std::size_t>(joined), before.size()) << "no object is lost by the command";
    if (doc->undoDepth_ == depth) {
      EXPECT_EQ(after, before) << "a command without an undo record changes nothing";
      return;
    }
    view->ExecuteCommand(Cmd("66"));
    EXPECT_EQ(Objects(*doc), before) << "undo";
    view->ExecuteCommand(Cmd("67"));
    EXPECT_EQ(Objects(*doc), after) << "redo";
  };
  for (const int target : {firstId, pictureId, groupId, shapeId})
    for (const Command& c : commands) run({target}, c.id, std::to_string(target) + " " + c.name);
  // Grouping with the large picture would need images the store cannot
  // hold: it is refused before anything changes.
  const int depth = doc->undoDepth_;
  run({pictureId, shapeId}, 32900, "group with the picture");
  EXPECT_EQ(doc->undoDepth_, depth);
  EXPECT_NE(doc->FindObjectById(pictureId), nullptr);
  run({shapeId, groupId}, 32900, "group the shape and the group", 1);

  // Everything undone: the saved file again, and no object lost on the way.
  for (int i = 0; i < 200 && doc->undoDepth_ > 0; ++i) {
    view->ExecuteCommand(Cmd("66"));
    ASSERT_GE(doc->m_objects.size(), 5u) << "undo " << i;
  }
  EXPECT_EQ(doc->undoDepth_, 0);
  view->DeselectObjects(nullptr);
  view->SetCaretLineColumn(0, 0);
  const std::string again = platform::Utf8ToGbk((work_ / "again.vtd").string());
  ASSERT_TRUE(doc->OnSaveDocument(again));
  EXPECT_TRUE(apptest::DecodedDocument(apptest::ReadFile(work_ / "again.vtd")) == apptest::DecodedDocument(original))
      << "undoing everything gives another file";
  ExpectTextBoxesShow(printedInk, "after undoing everything");
}

}  // namespace
