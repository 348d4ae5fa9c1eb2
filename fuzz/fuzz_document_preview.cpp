// The file dialog's preview fed arbitrary file contents: the file loaded
// as the preview loads it (no questions, no reports), its first sheet laid
// out (or, as with Shift held, the whole document's sheets) and drawn
// fitted into the preview and at full size, as the preview shows it before
// and after a click. A preview asks nothing and reports nothing.
//
// The first byte steers: bit 0 the whole document laid out, bit 1 the
// preview's shadow, bits 2-3 the size of the preview window.
#include <QGuiApplication>
#include <QImage>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "check.h"
#include "document/app_services.h"
#include "document/doc_framework.h"
#include "document/efad_doc.h"
#include "document/files/doc_text_part.h"
#include "document/links.h"
#include "platform/cp936.h"
#include "platform/prompter.h"
#include "platform/qt/qt_device_context.h"
#include "platform/qt/qt_picture.h"
#include "scratch_folder.h"
#include "textcore/units.h"

namespace {

struct Screen {
  Screen() {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "fuzz_document_preview";
    static char* argv[] = {name, nullptr};
    app = std::make_unique<QGuiApplication>(argc, argv);
    platform::InstallQtPictureDecoder();
  }
  std::unique_ptr<QGuiApplication> app;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Screen screen;
  static platform::ScriptedPrompter prompter;
  if (size < 1) return 0;
  const std::uint8_t steer = data[0];
  platform::ScopedPrompter scope(prompter);
  const std::filesystem::path path = fuzzing::PutFile("preview.vtd", fuzzing::Bytes(data + 1, size - 1));

  document::TextReadOptions& options = document::TheTextReadOptions();
  options.previewing = true;
  std::unique_ptr<document::CEFADDoc> doc =
      document::LoadDocumentForPreview(platform::Utf8ToGbk(path.string()), 1, (steer & 1) ? 0 : 1);
  options.previewing = false;
  if (doc) {
    static const int kWidths[] = {180, 240, 31, 700};
    const int width = kWidths[(steer >> 2) & 3];
    QImage image(width, width * 4 / 3, QImage::Format_RGB32);
    image.fill(0xFFC0C0C0);
    {
      platform::QtImageDeviceContext dc(image, 96);
      const int zoom =
          document::DrawPagePreview(*doc, dc, platform::Rect{0, 0, image.width(), image.height()}, (steer & 2) != 0);
      fuzzing::Check(zoom >= 0);
    }
    // At full size: the page's own size in pixels, seen through the window.
    QImage full(width, width * 4 / 3, QImage::Format_RGB32);
    platform::QtImageDeviceContext dc(full, 96);
    textcore::SetTenthMmMapping(dc);
    const platform::Size page =
        dc.LPtoDP(platform::Size{doc->m_pageFormat.m_paperWidth, doc->m_pageFormat.m_paperHeight});
    (void)document::DrawPagePreview(*doc, dc, platform::Rect{-40, -60, page.cx - 40, page.cy - 60}, true);
  }
  fuzzing::Check(prompter.asked().empty());
  fuzzing::Check(document::TheMainWindowQueue().Pending().empty());
  document::TheAppState().Reset();
  return 0;
}
