// The display scale dialog: the scale from a measured screen width, the
// page window fitted to the page's width or height, the paper and normal
// page display, the zoom applied through the zoom bar and the refusal of a
// bad width.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

#include "app/app_test_support.h"
#include "app/shell/child_frame.h"
#include "app/shell/main_frame.h"
#include "app/shell/zoom_bar.h"
#include "app/textview/splitters.h"
#include "dialogs/program/display_scale_dialog.h"
#include "document/files/settings_blobs.h"
#include "pageview/main_view.h"
#include "support/test_support.h"

namespace apptest {
namespace {

using dialogs::DisplayScaleDialog;
using platform::G;

QString U(const char* utf8) { return QString::fromUtf8(utf8); }

template <class T>
T* Control(const QDialog& d, int id) {
  T* w = d.findChild<T*>(QString::number(id));
  EXPECT_NE(w, nullptr) << id;
  return w;
}

class DisplayScaleTest : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    ASSERT_TRUE(Start());
    savedSettings_ = document::theAppSettings;
    savedExtra_ = document::theAppSettingsExtra;
    // The zoom bar's messages reach this stand-in of the page window.
    app_->pageZoomHandler = [this](int code, std::string_view text, int& x, int& y) {
      if (code == app::kZoomSetText) applied_.emplace_back(text);
      if (code == app::kZoomGetFactors) x = y = 1000;
      return app::kZoomDone;
    };
  }
  void TearDown() override {
    app_->pageZoomHandler = nullptr;
    document::theAppSettings = savedSettings_;
    document::theAppSettingsExtra = savedExtra_;
    AppFixture::TearDown();
  }

  // Opens a document whose window shows the page window alone, active.
  pageview::CMainView* OpenPageWindow() {
    WriteFile(work_ / "a.txt", "line one\r\nline two\r\n");
    document::CEFADDoc* doc = app_->OpenDocumentFile(platform::Utf8ToGbk((work_ / "a.txt").string()));
    EXPECT_NE(doc, nullptr);
    app::CChildFrame* frame = app_->MainFrame()->WindowOf(doc);
    app_->MainFrame()->resize(900, 700);
    app_->MainFrame()->show();
    frame->showMaximized();
    frame->StaticSplitter()->SetViewMode(2);
    frame->SetActiveView(frame->PageView());
    QApplication::processEvents();
    return frame->PageView();
  }

  document::AppSettings savedSettings_;
  document::AppSettingsExtra savedExtra_;
  std::vector<std::string> applied_;
  efadtest::ScopedValue<std::function<int()>> screen_{DisplayScaleDialog::ScreenWidthMm(), [] { return 320; }};
};

TEST_F(DisplayScaleTest, ScreenWidthGivesTheScale) {
  struct Case {
    const char* typed;
    const char* zoom;  // none: refused
  };
  const Case cases[] = {
      {"", "100.0%"},     {"  ", "100.0%"},    {"320", "100.0%"}, {"160", "200.0%"},
      {"300", "106.6%"},  {"250.5", "127.7%"}, {"12", "200.0%"},  // clamped to 2000
      {"9999", "10.0%"},                                          // clamped to 100
      {"400mm", "80.0%"},                                         // reading stops at the unit
      {"0", nullptr},     {"-20", nullptr},    {"abc", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    applied_.clear();
    prompter_.Clear();
    DisplayScaleDialog d(app_->MainFrame()->ScaleTarget());
    EXPECT_EQ(d.PageView(), nullptr);
    for (int id : {1000, 1001, 1257, 1258}) EXPECT_FALSE(Control<QWidget>(d, id)->isEnabled()) << id;
    Control<QLineEdit>(d, 137)->setText(U(c.typed));
    d.OnOK();
    if (c.zoom) {
      EXPECT_EQ(d.result(), QDialog::Accepted);
      ASSERT_EQ(applied_.size(), 1u);
      EXPECT_EQ(applied_[0], c.zoom);
      EXPECT_TRUE(prompter_.asked().empty());
      EXPECT_EQ(document::theAppSettings.pageZoom, 0);
    } else {
      EXPECT_NE(d.result(), QDialog::Accepted);
      EXPECT_TRUE(applied_.empty());
      ASSERT_EQ(prompter_.asked().size(), 1u);
      EXPECT_EQ(prompter_.asked()[0].text, G("错误的宽度或高度值."));
      EXPECT_EQ(prompter_.asked()[0].style & platform::MB_ICONMASK, platform::MB_ICONSTOP);
    }
  }
}

TEST_F(DisplayScaleTest, AcceptedWidthIsOfferedNextTime) {
  {
    DisplayScaleDialog d(app_->MainFrame()->ScaleTarget());
    EXPECT_EQ(Control<QLineEdit>(d, 137)->maxLength(), 5);
    EXPECT_EQ(Control<QLineEdit>(d, 137)->text(), U(""));
    Control<QLineEdit>(d, 137)->setText(U(" 285 "));
    d.OnOK();
  }
  DisplayScaleDialog again(app_->MainFrame()->ScaleTarget());
  EXPECT_EQ(Control<QLineEdit>(again, 137)->text(), U("285"));
  // A refused width is not kept.
  Control<QLineEdit>(again, 137)->setText(U("-1"));
  again.OnOK();
  DisplayScaleDialog third(app_->MainFrame()->ScaleTarget());
  EXPECT_EQ(Control<QLineEdit>(third, 137)->text(), U("285"));
}

TEST(DisplayScale, ScaleFromScreenWidth) {
  EXPECT_EQ(dialogs::ScaleFromScreenWidth("", 320), 1000);
  EXPECT_EQ(dialogs::ScaleFromScreenWidth("320", 320), 1000);
  EXPECT_EQ(dialogs::ScaleFromScreenWidth("160", 320), 2000);
  EXPECT_EQ(dialogs::ScaleFromScreenWidth("3", 320), 106666);
  EXPECT_EQ(dialogs::ScaleFromScreenWidth("0", 320), 0);
  EXPECT_EQ(dialogs::ScaleFromScreenWidth("-3", 320), 0);
  EXPECT_EQ(dialogs::ScaleFromScreenWidth("x1", 320), 0);
}

TEST_F(DisplayScaleTest, FittingThePageWindow) {
  pageview::CMainView* view = OpenPageWindow();
  ASSERT_NE(view, nullptr);
  const platform::Size page = view->ScreenDC().LPtoDP(view->GetDocument()->GetShownPageSize());
  ASSERT_GT(page.cx, 0);
  const int widthScale = static_cast<int>(view->width() * 1000.0 / (page.cx + 2));
  const int heightScale = static_cast<int>(view->height() * 1000.0 / page.cy);
  auto zoomText = [](int scale) {
    scale = std::clamp(scale, 100, 2000);
    return std::to_string(scale / 10) + "." + std::to_string(scale % 10) + "%";
  };
  struct Case {
    bool width, height;
    int scale, fit;
  };
  const Case cases[] = {
      {true, false, widthScale, 1},
      {false, true, heightScale, 2},
      {true, true, std::min(widthScale, heightScale), widthScale < heightScale ? 1 : 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fit);
    applied_.clear();
    view->m_nFitMode = 0;
    DisplayScaleDialog d(app_->MainFrame()->ScaleTarget());
    ASSERT_EQ(d.PageView(), view);
    auto* field = Control<QLineEdit>(d, 137);
    EXPECT_TRUE(field->isEnabled());
    if (c.width) Control<QCheckBox>(d, 1000)->click();
    if (c.height) Control<QCheckBox>(d, 1001)->click();
    EXPECT_FALSE(field->isEnabled());
    field->setText("abc");  // not read while fitting
    d.OnOK();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    ASSERT_EQ(applied_.size(), 1u);
    EXPECT_EQ(applied_[0], zoomText(c.scale));
    EXPECT_EQ(view->m_nFitMode, c.fit);
    EXPECT_EQ(document::theAppSettings.pageZoom, c.fit);
  }
  // Opening again shows the window's fit mode.
  view->m_nFitMode = 2;
  DisplayScaleDialog d(app_->MainFrame()->ScaleTarget());
  EXPECT_TRUE(Control<QCheckBox>(d, 1001)->isChecked());
  EXPECT_FALSE(Control<QCheckBox>(d, 1000)->isChecked());
  EXPECT_FALSE(Control<QLineEdit>(d, 137)->isEnabled());
  // Unchecking it gives the field back; a measured width ends the fitting.
  Control<QCheckBox>(d, 1001)->click();
  EXPECT_TRUE(Control<QLineEdit>(d, 137)->isEnabled());
  Control<QLineEdit>(d, 137)->setText("320");
  d.OnOK();
  EXPECT_EQ(view->m_nFitMode, 0);
  EXPECT_EQ(document::theAppSettings.pageZoom, 0);
}

TEST_F(DisplayScaleTest, PageDisplayCommandOnlyWhenTheChoiceDiffers) {
  pageview::CMainView* view = OpenPageWindow();
  ASSERT_NE(view, nullptr);
  std::vector<int> sent;
  efadtest::ScopedValue<std::function<void(pageview::CMainView&, int)>> sink(
      DisplayScaleDialog::SendPageCommand(), [&](pageview::CMainView&, int command) { sent.push_back(command); });
  struct Case {
    int mode;     // the document's display: 0 paper page, 1 normal page
    int choose;   // 1257 or 1258
    int command;  // sent, or 0
  };
  const Case cases[] = {{0, 1257, 0}, {0, 1258, 32781}, {1, 1258, 0}, {1, 1257, 32782}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.choose);
    sent.clear();
    view->GetDocument()->m_pageDisplayMode = c.mode;
    DisplayScaleDialog d(app_->MainFrame()->ScaleTarget());
    EXPECT_TRUE(Control<QRadioButton>(d, c.mode ? 1258 : 1257)->isChecked());
    Control<QRadioButton>(d, c.choose)->setChecked(true);
    d.OnOK();
    EXPECT_EQ(sent, c.command ? std::vector<int>{c.command} : std::vector<int>{});
  }
  view->GetDocument()->m_pageDisplayMode = 0;
}

TEST_F(DisplayScaleTest, TheZoomBarButtonOpensTheDialog) {
  int shown = 0;
  std::function<void()> answer = [&] {
    if (auto* d = qobject_cast<DisplayScaleDialog*>(QApplication::activeModalWidget())) {
      ++shown;
      d->findChild<QLineEdit*>(QStringLiteral("137"))->setText("160");
      d->OnOK();
    } else {
      QTimer::singleShot(10, answer);
    }
  };
  QTimer::singleShot(0, answer);
  EXPECT_TRUE(app_->MainFrame()->OnCommand(app::ZoomBar::kScaleDialogCommand));
  EXPECT_EQ(shown, 1);
  ASSERT_EQ(applied_.size(), 1u);
  EXPECT_EQ(applied_[0], "200.0%");
}

}  // namespace
}  // namespace apptest
