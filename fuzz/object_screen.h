// What the page-object targets share: a screen image the objects are drawn
// on as the page window draws them (or as printing does), and an object's
// stored form with its type code in front, as ObjectFromBlock takes it.
#pragma once

#include <QGuiApplication>
#include <QImage>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "document/efad_doc.h"
#include "document/print/page_output.h"
#include "pageobjects/base_com.h"
#include "pageobjects/text_box.h"
#include "platform/cfile.h"
#include "platform/metafile.h"
#include "platform/qt/qt_device_context.h"
#include "platform/qt/qt_picture.h"
#include "textcore/archive.h"
#include "textcore/units.h"

namespace fuzzing {

class ObjectScreen {
 public:
  ObjectScreen() {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "fuzz_objects";
    static char* argv[] = {name, nullptr};
    app_ = std::make_unique<QGuiApplication>(argc, argv);
    platform::InstallQtPictureDecoder();
    image_ = QImage(400, 300, QImage::Format_RGB32);
  }

  // Draws the object on a fresh screen as the page window does and works
  // its handles: bounds, the object itself (a text box with its lines), the
  // selection handles when selected, hits at its corners and centre, its
  // drag outline played, and one step of a corner drag (of the rotation
  // knob when selected). view (0 to 3) scrolls and zooms the page; without
  // the page window (printing) there are no handles.
  void Work(pageview::CBaseCom& object, bool selected, bool printing, int view) {
    image_.fill(0xFFFFFFFF);
    platform::QtImageDeviceContext dc(image_, 96);
    textcore::SetTenthMmMapping(dc);
    dc.SetViewportOrg(view & 1 ? -2000 : 10, view & 2 ? -3000 : 10);
    const int zoom = view == 3 ? 4000 : view == 2 ? 250 : 1000;
    textcore::ZoomDeviceContext(dc, zoom, zoom);
    const platform::Rect visible = dc.GetClipBox();
    (void)pageview::GetObjectBounds(object, dc, selected);
    dc.SaveDC();
    dc.IntersectClipRect(visible);
    textcore::ObjectDrawParams params(printing ? nullptr : this, &dc, object.m_rect);
    params.m_zoomX = zoom;
    params.m_zoomY = zoom;
    params.m_clip = visible;
    params.m_paperColor = 0xFFFFFF;
    pageview::DrawObject(object, params);
    if (pageview::CTextBox* box = pageview::AsTextBox(&object))
      document::DrawTextBoxContents(document_, *box, dc, object.m_rect, visible, zoom, zoom);
    if (selected && !printing) pageview::DrawObjectHandles(object, params);
    dc.RestoreDC(-1);
    if (printing) return;

    const platform::Rect device = dc.LPtoDP(object.m_rect).Normalized();
    const platform::Point centre{device.left + device.Width() / 2, device.top + device.Height() / 2};
    for (const platform::Point p :
         {platform::Point{device.left, device.top}, centre, platform::Point{device.right, device.bottom}}) {
      pageview::ObjectHitParams hit(this, p, device, device);
      hit.m_dc = &dc;
      object.OnObjectMessage(pageview::kObjMsgHitTest, &hit, 0);
    }
    if (platform::MetafileHandle outline = object.MakeOutline()) platform::PlayMetafile(dc, *outline);
    pageview::ObjectHitParams press(this, platform::Point{device.right, device.bottom}, device, device);
    press.m_dc = &dc;
    press.m_code = selected ? pageview::kHandleKnob : pageview::kHandleBottomRight;
    pageview::ObjectDragParams drag;
    drag.m_hit = &press;
    drag.m_grid = platform::Point{8191, 8191};
    drag.m_pagePosition = platform::Point{100, 100};
    object.OnObjectMessage(pageview::kObjMsgDragBegin, &drag, 0);
    drag.m_offset = platform::Point{37, -21};
    platform::MetafileHandle stepOutline;
    object.OnObjectMessage(pageview::kObjMsgDragStep, &drag, reinterpret_cast<std::intptr_t>(&stepOutline));
    if (stepOutline) platform::PlayMetafile(dc, *stepOutline);
    object.OnObjectMessage(pageview::kObjMsgDragEnd, &drag, 0);
  }

 private:
  std::unique_ptr<QGuiApplication> app_;
  QImage image_;
  document::CEFADDoc document_;
};

// The object's type code (4 bytes) and its stored form.
inline std::vector<std::uint8_t> StoredObject(pageview::CBaseCom& object) {
  platform::CMemFile file;
  {
    textcore::Archive ar(file, textcore::Archive::store);
    object.Serialize(ar);
    ar.Close();
  }
  std::vector<std::uint8_t> bytes(4, 0);
  bytes[0] = static_cast<std::uint8_t>(object.GetTypeCode());
  bytes[1] = static_cast<std::uint8_t>(object.GetTypeCode() >> 8);
  const std::vector<std::uint8_t>& stream = file.Data();
  bytes.insert(bytes.end(), stream.begin(), stream.end());
  return bytes;
}

}  // namespace fuzzing
