// Measures arbitrary line bytes with the line engine (with a document, inline
// items and page values), then builds the delta, looks cells up and paints the
// line into a small image.
#include <QGuiApplication>
#include <QImage>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "check.h"
#include "platform/qt/qt_device_context.h"
#include "textcore/line_renderer.h"
#include "textcore/units.h"

namespace {

// Stands in for a real document with fixed answers or ones computed from the id or line, so an
// input's queries get repeatable values. The drawing and queueing calls do nothing.
class FuzzDocument : public textcore::EngineDocument {
 public:
  const textcore::FontSizeTable& GetSizeTable() const override { return textcore::kDefaultFontSizeTable; }
  std::optional<platform::Size> GetObjectExtent(int id) const override {
    // Ids outside 1 to 20000 have no extent. Others may have a zero side: id 6300 gives 300 by 0.
    if (id <= 0 || id > 20000) return std::nullopt;
    return platform::Size{id % 3000, id % 700};
  }
  std::uint32_t GetPaperColor() const override { return 0xFFFFFF; }
  std::uint32_t GetPrintFlags() const override { return 0x18; }
  int GetZoomX() const override { return 1000; }
  int GetZoomY() const override { return 1000; }
  int GetTableLineSpan(int line, bool, int& first, int& last) const override {
    first = line % 7;
    last = line % 13;
    return line % 4;
  }
  std::optional<textcore::AnchoredObjectFrame> GetObjectFrame(int id) const override {
    textcore::AnchoredObjectFrame frame;
    // Small ids give negative widths as well: id 3 yields width -1 and distance 3.
    frame.frameWidth = static_cast<std::int16_t>(id % 9 - 4);
    frame.borderWithPicture = id % 2 == 0;
    frame.frameDistance = static_cast<std::int16_t>(id % 5);
    return frame;
  }
  std::optional<platform::Rect> GetObjectRect(int) const override { return platform::Rect{0, 0, 100, 100}; }
  void SetObjectRect(int, const platform::Rect&) override {}
  void DrawObject(int, const textcore::ObjectDrawParams&) override {}
  void DrawEmbeddedItem(int, platform::DeviceContext&, const platform::Rect&) override {}
  void QueueAnchoredObject(int, int, int, int, int) override {}
};

struct Fixture {
  Fixture() {
    // Must precede the QGuiApplication, which picks its platform plugin when constructed;
    // offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Static because Qt keeps referring to argc and argv for as long as the application lives.
    static int argc = 1;
    static char name[] = "fuzz_line_renderer";
    static char* argv[] = {name, nullptr};
    app = std::make_unique<QGuiApplication>(argc, argv);
    image = QImage(300, 120, QImage::Format_RGB32);
    dc = std::make_unique<platform::QtImageDeviceContext>(image, 96);
    textcore::SetTenthMmMapping(*dc);
    engine = std::make_unique<textcore::LineRenderer>(*dc, *dc);
  }
  // Declaration order matters: members are destroyed in reverse, so the engine goes before the
  // device context it draws on, and that before the image and application.
  std::unique_ptr<QGuiApplication> app;
  QImage image;
  std::unique_ptr<platform::QtImageDeviceContext> dc;
  std::unique_ptr<textcore::LineRenderer> engine;
  FuzzDocument document;
  textcore::InlineItemList items;
  textcore::PageMarkList marks;
};

}  // namespace

// The first byte sets the line's options and the rest is its text. The engine is given the line
// first; deltas, carried state, cell lookups and painting then work from it. The fixture, with its
// items and marks, survives between inputs, while the attribute state starts afresh.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Fixture f;
  if (size < 2) return 0;
  const std::uint8_t flags = data[0];
  std::string text(fuzzing::Bytes(data + 1, size - 1));
  textcore::CarriedAttrState state{};
  textcore::CharAttributes::InitCarried(state);
  textcore::LineDescriptor d;
  d.m_document = flags & 1 ? &f.document : nullptr;
  d.m_line = flags >> 4;
  d.m_inlineItems = flags & 2 ? &f.items : nullptr;
  d.m_pageMarks = flags & 2 ? &f.marks : nullptr;
  d.m_alignment = (flags >> 2) & 3;
  d.m_textWidth = 3000;
  d.m_attrState = &state;
  d.m_paragraphStart = flags >> 7;
  d.m_wrapWidth = flags & 0x40 ? 2800 : 0;
  d.m_widthLimit = flags & 0x20 ? 900 : 0;
  d.m_cursorMap = (flags & 0x30) == 0x30;
  d.m_text = text;
  f.engine->SetLine(d, 1);
  f.engine->BuildAttributeDeltas();
  f.engine->CarryAttrState();
  // Includes offsets outside the text: for 5 bytes it asks for -1 and 6.
  for (int offset = -1; offset < static_cast<int>(text.size()) + 2; offset += 7) f.engine->CellIndexAtOffset(offset);
  f.engine->Paint(-20, 400, 10, 0, (flags & 7) % 5, d.m_document);
  // Items and marks gather over many inputs, so both lists are emptied once they pass 1000 to
  // bound memory.
  if (f.items.Count() > 1000) f.items.Clear();
  f.items.RemoveGone();
  if (f.marks.Count() > 1000) f.marks.Clear();
  return 0;
}
