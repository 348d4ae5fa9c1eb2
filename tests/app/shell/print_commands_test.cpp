// The page setup and print settings commands of the main window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "app/shell/main_frame.h"
#include "dialogs/page_setup_dialog.h"
#include "dialogs/print_properties_dialog.h"
#include "platform/printer.h"
#include "tests/app/app_test_support.h"

namespace {

// Runs `act` on the next modal window of type T once it shows.
template <class T, class F>
void WhenModal(F act) {
  auto* timer = new QTimer;
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, [timer, act] {
    if (auto* w = dynamic_cast<T*>(QApplication::activeModalWidget())) {
      timer->stop();
      timer->deleteLater();
      act(*w);
    }
  });
  timer->start();
}

class PrintCommands : public apptest::AppFixture {
 protected:
  PrintCommands() : scope_(printers_) {
    platform::ScriptedPrinterAccess::Printer laser;
    laser.device = "Laser";
    laser.papers = {*platform::StandardPaper(9)};
    printers_.Add(laser);
  }
  platform::ScriptedPrinterAccess printers_;

 private:
  platform::ScopedPrinterAccess scope_;
};

TEST_F(PrintCommands, PageSetupGoesOnToThePrintSettings) {
  ASSERT_TRUE(Start());
  app::CMainFrame* frame = app_->MainFrame();
  ASSERT_EQ(app_->ExecuteFrameCommand(0x4444), 1);  // DD: a new document
  document::CEFADDoc* doc = frame->ActiveDocument();
  ASSERT_NE(doc, nullptr);
  dialogs::PageSetup::RememberedTab() = 1;
  document::PrintPropertiesDialog::RememberedTab() = 3;
  bool printSettingsShown = false;
  // The page setup: a wider left margin, then OK and on to the print
  // settings, where the paper outline is switched on.
  WhenModal<dialogs::PageFormatDialog>([&printSettingsShown](dialogs::PageFormatDialog& setup) {
    auto* left = setup.findChild<QLineEdit*>(QStringLiteral("1042"));
    left->setText(QStringLiteral("30"));
    emit left->textEdited(left->text());
    WhenModal<dialogs::PrintPropertiesWindow>([&printSettingsShown](dialogs::PrintPropertiesWindow& print) {
      printSettingsShown = true;
      print.findChild<QCheckBox*>(QStringLiteral("1189"))->click();
      print.Confirm(1);
    });
    setup.Confirm(1);
  });
  EXPECT_TRUE(frame->OnCommand(32797));
  EXPECT_TRUE(printSettingsShown);
  EXPECT_EQ(doc->m_pageFormat.m_leftMargin, 300);
  EXPECT_TRUE(doc->m_printInfo.m_flags & document::kPrintPaperOutline);
  EXPECT_EQ(doc->m_printInfo.m_printerName, std::optional<std::string>("Laser"));

  // The print settings on their own; Cancel changes nothing.
  const std::uint32_t flags = doc->m_printInfo.m_flags;
  WhenModal<dialogs::PrintPropertiesWindow>([](dialogs::PrintPropertiesWindow& print) {
    print.findChild<QCheckBox*>(QStringLiteral("1189"))->click();
    print.Cancel();
  });
  EXPECT_TRUE(frame->OnCommand(32798));
  EXPECT_EQ(doc->m_printInfo.m_flags, flags);
}

}  // namespace
