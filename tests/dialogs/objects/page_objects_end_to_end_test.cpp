// One run through the page window with the object kinds together: a
// cylinder from the shape library with its handle dragged to both ends and
// two lines typed into it, grouped with a double arrow and a freehand
// polyline, the group turned and flipped, saved, opened again, saved again,
// and printed into a PDF file that pdftoppm renders back.
#include <gtest/gtest.h>

#include <QImage>
#include <QTest>
#include <QTreeWidget>
#include <cstdlib>
#include <filesystem>

#include "dialogs/objects/shape_library_dialog.h"
#include "pageview/main_view_print_job.h"
#include "pageobjects/group.h"
#include "pageobjects/line_objects.h"
#include "pageobjects/object_drawing.h"
#include "pageobjects/rich_graph.h"
#include "pageview/pageview_test_support.h"
#include "stored_form.h"
#include "platform/cfile.h"
#include "platform/cp936.h"
#include "platform/qt/qt_printer.h"
#include "textcore/archive.h"

namespace {

using platform::Point;
using platform::Rect;

using dialogtest::StoredForm;

void Choose(dialogs::ShapeLibraryDialog& library, const char* utf8) {
  for (QTreeWidgetItemIterator it(library.Tree()); *it; ++it)
    if ((*it)->text(0) == QString::fromUtf8(utf8)) library.Tree()->setCurrentItem(*it);
}

void DragHandle(pageview::CRichGraph& shape, int handle, Point offset) {
  pageview::ObjectHitParams hit;
  hit.m_code = handle;
  pageview::ObjectDragParams drag;
  drag.m_hit = &hit;
  shape.OnObjectMessage(pageview::kObjMsgDragBegin, &drag, 0);
  drag.m_offset = offset;
  shape.OnObjectMessage(pageview::kObjMsgDragStep, &drag, 0);
}

// Takes the pending object and places it by the creation messages, as the
// creation drag of the page window does.
std::unique_ptr<pageview::CBaseCom> Place(document::CEFADDoc& doc, Point anchor, Point offset) {
  std::unique_ptr<pageview::CBaseCom> object = std::move(doc.m_pendingObject);
  object->OnObjectMessage(pageview::kObjMsgCreateBegin, &anchor, 0);
  pageview::ObjectCreateTrack track;
  track.m_message = pageview::kWmLButtonUp;
  track.m_offset = offset;
  object->OnObjectMessage(pageview::kObjMsgCreateTrack, &track, 0);
  int created = 1;
  object->OnObjectMessage(pageview::kObjMsgCreateEnd, &created, 0);
  object->m_page = 0;
  return object;
}

class PageObjectsEndToEnd : public pagetest::PageWindowFixture {};

TEST_F(PageObjectsEndToEnd, ShapesGroupsSaveAndPrint) {
  SmallPages();
  NumberedLines(2);
  pageview::CMainView& window = Open(500, 700);
  efadtest::TempFolder folder;

  // The cylinder from the library.
  dialogs::ShapeLibraryDialog::Open(window);
  dialogs::ShapeLibraryDialog* library = dialogs::ShapeLibraryDialog::Current();
  ASSERT_NE(library, nullptr);
  Choose(*library, "圆柱形");
  std::unique_ptr<pageview::CBaseCom> placed = Place(*doc, Point{200, 200}, Point{300, 400});
  auto* cylinder = dynamic_cast<pageview::CRichGraph*>(placed.get());
  ASSERT_NE(cylinder, nullptr);
  EXPECT_EQ(cylinder->m_rect, (Rect{200, 200, 500, 600}));
  cylinder->m_fillKind = pageview::kFillColour;
  cylinder->m_fillColor = platform::RGB(0, 0, 200);

  // Its handle to both ends: flat, then half the shape; the face follows
  // the table (h = c / 2, k = h * 14 / 25, the face's lower edge at 2h).
  DragHandle(*cylinder, 0, Point{0, -1000});
  EXPECT_EQ(cylinder->GetAdjustValues()[0].y, 0);
  DragHandle(*cylinder, 0, Point{0, 1000});
  EXPECT_EQ(cylinder->GetAdjustValues()[0].y, 4095);
  std::vector<std::uint16_t> path = cylinder->PathInUse();
  EXPECT_EQ(path[pageview::SkipShapeOps(path, 0, 8) + 6], 4094);
  DragHandle(*cylinder, 0, Point{0, -100});  // back to about a third
  const int face = cylinder->GetAdjustValues()[0].y;
  EXPECT_GT(face, 1000);
  EXPECT_LT(face, 4095);

  // Two lines typed into its text area.
  const std::optional<pageview::ShapeTextArea> area = cylinder->FindTextArea(Point{350, 450}, cylinder->m_rect);
  ASSERT_TRUE(area);
  platform::RecordingDeviceContext measure;
  cylinder->ApplyAreaText(*area, platform::G("甲乙") + "\r\n" + platform::G("丙丁"), measure, platform::Size{300, 400},
                          platform::Size{293, 290});
  EXPECT_EQ(cylinder->GetAreaTexts().size(), 1u);

  // A double arrow from the library and a freehand polyline.
  Choose(*library, "双向箭头");
  std::unique_ptr<pageview::CBaseCom> arrow = std::move(doc->m_pendingObject);
  static_cast<pageview::CRichLine&>(*arrow).SetEndpoints(Point{550, 200}, Point{800, 350});
  arrow->m_page = 0;
  Choose(*library, "连续线条(开放)");
  std::unique_ptr<pageview::CBaseCom> polyline = std::move(doc->m_pendingObject);
  {
    bool (*const saved)() = pageview::PrimaryMouseButtonDown;
    pageview::PrimaryMouseButtonDown = [] { return true; };  // drawn with the button held: freehand
    Point anchor{550, 450};
    polyline->OnObjectMessage(pageview::kObjMsgCreateBegin, &anchor, 0);
    pageview::ObjectCreateTrack track;
    for (Point p : {Point{50, 20}, Point{100, 80}, Point{150, 40}, Point{200, 120}}) {
      track.m_message = pageview::kWmMouseMove;
      track.m_offset = p;
      EXPECT_EQ(polyline->OnObjectMessage(pageview::kObjMsgCreateTrack, &track, 0), pageview::ObjResultCreateContinue);
    }
    track.m_message = pageview::kWmLButtonDblClk;
    EXPECT_EQ(polyline->OnObjectMessage(pageview::kObjMsgCreateTrack, &track, 0), pageview::ObjResultDone);
    int created = 1;
    polyline->OnObjectMessage(pageview::kObjMsgCreateEnd, &created, 0);
    pageview::PrimaryMouseButtonDown = saved;
  }
  EXPECT_GE(static_cast<pageview::CLineGraph&>(*polyline).GetVertices().size(), 5u) << "every move fixed a vertex";
  polyline->m_page = 0;
  QTest::keyClick(library, Qt::Key_Escape);

  // Grouped (last selected first), turned and flipped.
  std::vector<std::unique_ptr<pageview::CBaseCom>> members;
  members.push_back(std::move(polyline));
  members.push_back(std::move(arrow));
  members.push_back(std::move(placed));
  std::unique_ptr<pageview::CCmbObj> group = pageview::CCmbObj::MakeGroup(std::move(members));
  group->m_rotation = 900;
  group->m_flags |= pageview::kObjectFlippedX;
  pageview::CCmbObj* shown = group.get();
  doc->AddPageObject(std::move(group));
  const std::vector<std::uint8_t> groupStored = StoredForm(*shown);

  // Saved, opened, saved again: the same objects.
  const std::string first = (folder / "objects.vtd").string(), second = (folder / "again.vtd").string();
  ASSERT_TRUE(doc->OnSaveDocument(first));
  document::CEFADDoc reopened;
  ASSERT_TRUE(reopened.OnOpenDocument(first));
  ASSERT_EQ(reopened.m_objects.size(), 1u);
  ASSERT_NE(dynamic_cast<pageview::CCmbObj*>(reopened.m_objects[0].get()), nullptr);
  EXPECT_EQ(StoredForm(*reopened.m_objects[0]), groupStored);
  ASSERT_TRUE(reopened.OnSaveDocument(second));
  document::CEFADDoc third;
  ASSERT_TRUE(third.OnOpenDocument(second));
  ASSERT_EQ(third.m_objects.size(), 1u);
  EXPECT_EQ(StoredForm(*third.m_objects[0]), groupStored) << "the second save keeps every byte of the objects";

  // Printed into a PDF file.
  if (std::system("command -v pdftoppm >/dev/null 2>&1") != 0) GTEST_SKIP() << "pdftoppm is not installed";
  const std::string pdfPath = (folder / "objects.pdf").string();
  platform::QtPrinterAccess qt;
  std::unique_ptr<platform::PrinterDC> pdf = qt.CreateDC("Qt", "PDF", "FILE:", nullptr);
  ASSERT_NE(pdf, nullptr);
  ASSERT_TRUE(pageview::PrintFromTextView(*doc, &window, 0, true, std::move(pdf), pdfPath));
  const std::string png = (folder / "page").string();
  ASSERT_EQ(std::system(("pdftoppm -r 72 -png -singlefile '" + pdfPath + "' '" + png + "' >/dev/null 2>&1").c_str()),
            0);
  QImage page(QString::fromStdString(png + ".png"));
  ASSERT_FALSE(page.isNull());

  // Where the group puts the cylinder: its placed rectangle, turned by the
  // group (the shape offers rotation), mirrored by the group's flip.
  const pageview::CCmbObj::MemberPlacement where = shown->PlaceMember(*shown->m_members[2]);
  const double scale = 72.0 / 254.0;  // pdftoppm's 72 dots an inch, 0.1 mm a unit
  const QPoint centre(static_cast<int>((where.rect.left + where.rect.right) / 2 * scale),
                      static_cast<int>((where.rect.top + where.rect.bottom) / 2 * scale));
  int blue = 0;
  for (int dy = -4; dy <= 4; ++dy)
    for (int dx = -4; dx <= 4; ++dx) {
      const QRgb p = page.pixel(centre + QPoint(dx, dy));
      blue += qRed(p) < 60 && qBlue(p) > 150;
    }
  EXPECT_GT(blue, 20) << "the cylinder's body stands where the group put it";
  // The top face is tinted, not white: some pixels of the tint are there.
  const platform::ColorRef tint = pageview::TintColor(platform::RGB(0, 0, 200), 20);
  int tinted = 0;
  for (int y = 0; y < page.height(); ++y)
    for (int x = 0; x < page.width(); ++x) {
      const QRgb p = page.pixel(x, y);
      tinted += std::abs(qRed(p) - platform::GetRValue(tint)) < 12 &&
                std::abs(qGreen(p) - platform::GetGValue(tint)) < 12 &&
                std::abs(qBlue(p) - platform::GetBValue(tint)) < 12;
    }
  EXPECT_GT(tinted, 20);
}

}  // namespace
