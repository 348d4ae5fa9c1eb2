// What the page window tests share: a page window over a document of
// numbered lines on small pages (no frame: the window keeps its own scroll
// positions), in an offscreen application with a recording shell.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "document/app_services.h"
#include "document/efad_doc.h"
#include "document/files/settings_blobs.h"
#include "pageview/main_view.h"
#include "support/qt_app.h"
#include "support/test_support.h"

namespace pagetest {

// A two-letter command code as the command table writes it ("D4").
constexpr pageview::CommandCode C(const char (&s)[3]) {
  return static_cast<pageview::CommandCode>(static_cast<unsigned char>(s[0]) << 8 | static_cast<unsigned char>(s[1]));
}

class PageWindowFixture : public ::testing::Test {
 protected:
  PageWindowFixture()
      : shellScope_(shell),
        zoomX_(document::theAppSettings.pageWindowSetting4868, 1000),
        zoomY_(document::theAppSettings.pageWindowSetting4872, 1000),
        fit_(document::theAppSettings.pageZoom, 0),
        gap_(document::theAppSettings.pageSpacingOuter, 10),
        shadow_(document::theAppSettings.pageSpacingInner, 5),
        rulers_(document::theAppSettings.pageWindowSetting4804, 1),
        bars_(document::theAppSettings.pageWindowSetting4812, 1),
        host_(pageview::ThePageWindowHost(), pageview::PageWindowHost{}) {
    efadtest::EnsureQtApp();
    doc = std::make_unique<document::CEFADDoc>();
  }
  ~PageWindowFixture() override {
    view.reset();
    doc.reset();
  }

  // A5-like small pages: 1000 x 1400 (0.1 mm) with 100 margins all round,
  // no header or footer bands, so a text area of 800 x 1200.
  void SmallPages() {
    document::PageFormat& f = doc->m_pageFormat;
    f.m_paperWidth = 1000;
    f.m_paperHeight = 1400;
    f.m_leftMargin = f.m_topMargin = f.m_rightMargin = f.m_bottomMargin = 100;
    f.m_bindingWidth = 0;
    f.m_folding = 0;
    f.m_headerHeight = 0;
    f.m_footerHeight = 0;
    f.m_pageNumberPosition = 0;
  }
  // Lines "line 0", "line 1", ... with hard returns.
  void NumberedLines(int count) {
    doc->m_lines.RemoveAll();
    for (int i = 0; i < count; ++i) doc->m_lines.Add("\x0A" + std::string("line ") + std::to_string(i));
    doc->m_lines.ResetModifiedRange();
    doc->ResetLayout();
    doc->m_busy = 0;
  }
  // Opens the page window at a size (never shown: the tests compose its
  // image themselves).
  pageview::CMainView& Open(int width, int height) {
    view = std::make_unique<pageview::CMainView>(*doc);
    view->resize(width, height);
    view->OnInitialUpdate();
    return *view;
  }

  document::RecordingShell shell;
  std::unique_ptr<document::CEFADDoc> doc;
  std::unique_ptr<pageview::CMainView> view;

 private:
  document::ScopedShell shellScope_;
  efadtest::ScopedValue<std::int32_t> zoomX_, zoomY_, fit_, gap_, shadow_, rulers_, bars_;
  efadtest::ScopedValue<pageview::PageWindowHost> host_;
};

}  // namespace pagetest
