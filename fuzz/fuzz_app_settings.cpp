// The settings the program reads into itself at start-up, from its profile
// file fed arbitrary text: the settings records and the recent strings (as
// the start reads them), the font slots they name put in force and a line
// in every slot's face measured and painted, and the view state the
// recent-file list keeps for a file applied to that file when it opens.
// Settings read this way are saved and read again the same.
#include <QGuiApplication>
#include <QImage>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>

#include "check.h"
#include "document/app_services.h"
#include "document/efad_doc.h"
#include "document/files/settings_blobs.h"
#include "document/files/view_state.h"
#include "platform/cp936.h"
#include "platform/profile_store.h"
#include "platform/qt/qt_device_context.h"
#include "platform/prompter.h"
#include "scratch_folder.h"
#include "textcore/codes.h"
#include "textcore/line_renderer.h"
#include "textcore/units.h"

namespace {

struct Screen {
  Screen() {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "fuzz_app_settings";
    static char* argv[] = {name, nullptr};
    app = std::make_unique<QGuiApplication>(argc, argv);
    image = QImage(400, 60, QImage::Format_RGB32);
    // One line in each font slot: a Chinese and a Western character after
    // each slot's code.
    for (int slot = 0; slot < 52; ++slot) {
      const std::uint16_t code = textcore::MakeControlCode(0x9B, static_cast<unsigned char>(0x80 + slot));
      line.push_back(static_cast<char>(code & 0xFF));
      line.push_back(static_cast<char>(code >> 8));
      line +=
          "\xD6\xD0"
          "A";
    }
    document = fuzzing::PutFile("recent.vtd", "\xB5\xDA\xD2\xBB\xD0\xD0\r\n\tsecond line\r\n\x0C\r\n");
  }
  std::unique_ptr<QGuiApplication> app;
  QImage image;
  std::string line;
  std::filesystem::path document;
};

bool SameSettings(const document::AppSettings& a, const document::AppSettings& b) {
  document::AppSettings x = a, y = b;
  x.key = y.key = 0;
  return std::memcmp(&x, &y, sizeof x) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Screen screen;
  static platform::ScriptedPrompter prompter;
  platform::ScopedPrompter scope(prompter);
  platform::IniProfileStore profile("/nonexistent-efad-fuzz/EFAD2000.ini");
  profile.Parse(fuzzing::Bytes(data, size));

  document::AppSettings settings;
  document::AppSettingsExtra extra;
  document::RecentStringLists recent;
  document::LoadAppSettings(profile, settings, extra, recent, false, {});
  // Saved and read again: the same.
  {
    platform::IniProfileStore saved("/nonexistent-efad-fuzz/EFAD2000.ini");
    document::SaveAppSettings(saved, settings, extra, recent, false, 0x1234);
    platform::IniProfileStore reread("/nonexistent-efad-fuzz/EFAD2000.ini");
    reread.Parse(saved.Format());
    document::AppSettings again;
    document::AppSettingsExtra extraAgain;
    document::RecentStringLists recentAgain;
    document::LoadAppSettings(reread, again, extraAgain, recentAgain, false, {});
    fuzzing::Check(SameSettings(again, settings));
    fuzzing::Check(recentAgain.lists == recent.lists);
  }

  // The fonts in force, a line painted in each.
  const textcore::ChineseFontSlotTable chinese = textcore::theChineseFontSlots;
  const textcore::WesternFontSlotTable western = textcore::theWesternFontSlots;
  document::theAppSettings = settings;
  document::ApplyFontMapping();
  {
    platform::QtImageDeviceContext dc(screen.image, 96);
    textcore::SetTenthMmMapping(dc);
    textcore::LineRenderer engine(dc, dc);
    textcore::CarriedAttrState state{};
    textcore::CharAttributes::InitCarried(state);
    textcore::LineDescriptor d;
    d.m_textWidth = 3000;
    d.m_attrState = &state;
    d.m_text = screen.line;
    engine.SetLine(d, 1);
    engine.Paint(0, 100, 10, 0, 0, nullptr);
  }
  textcore::theChineseFontSlots = chinese;
  textcore::theWesternFontSlots = western;

  // The first recent file's view state, applied as the file opens.
  if (auto v = profile.GetBinary("Recent File List", "vFile1"); v && v->size() == document::ViewState::kSize) {
    document::TheAppState().rememberedViewState = document::ViewState::FromBytes(
        std::span<const std::uint8_t, document::ViewState::kSize>(v->data(), document::ViewState::kSize));
    document::CEFADDoc doc;
    doc.m_addToRecentList = 0;
    (void)doc.OnOpenDocument(platform::Utf8ToGbk(screen.document.string()));
    document::TheAppState().Reset();
  }
  prompter.Clear();
  return 0;
}
