// The manuscript paper command: the dialog's answers, the range of lines,
// the refusals, the temporary document it fills and centres, and the
// dialog's presets and enabling.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>

#include "app/app_test_support.h"
#include "app/commands/manuscript_command.h"
#include "dialogs/page/manuscript_paper_dialog.h"
#include "document/efad_doc.h"
#include "support/qt_widget_checks.h"
#include "support/test_support.h"

namespace apptest {
namespace {

using dialogs::ManuscriptPaperDialog;
using platform::G;

template <class T>
T* Control(const QDialog& d, int id) {
  T* w = d.findChild<T*>(QString::number(id));
  EXPECT_NE(w, nullptr) << id;
  return w;
}

class ManuscriptCommandTest : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    tmpdir_ = std::make_unique<efadtest::ScopedEnv>("TMPDIR", temp_.string().c_str());
    ASSERT_TRUE(Start());
  }
  void TearDown() override {
    app::ManuscriptDialogRunner() = nullptr;
    AppFixture::TearDown();
    tmpdir_.reset();
  }
  document::CEFADDoc* Open(const std::vector<std::string>& lines) {
    std::string bytes;
    for (const std::string& l : lines) bytes += G(l) + "\r\n";
    WriteFile(work_ / "text.txt", bytes);
    return app_->OpenDocumentFile(platform::Utf8ToGbk((work_ / "text.txt").string()));
  }
  // The dialog answers with what `set` leaves in it.
  void Answer(std::function<void(ManuscriptPaperDialog&)> set, bool ok = true) {
    app::ManuscriptDialogRunner() = [set, ok](ManuscriptPaperDialog& d) {
      ++dialogs;
      if (set) set(d);
      if (!ok) return static_cast<int>(QDialog::Rejected);
      d.OnOK();
      return d.result();
    };
  }
  document::CEFADDoc* Generated() {
    for (document::CDocumentBase* d : app_->Documents().Documents()) {
      auto* doc = dynamic_cast<document::CEFADDoc*>(d);
      if (doc && doc->GetPathName().find("EFADGZ.TMP") != std::string::npos) return doc;
    }
    return nullptr;
  }
  static inline int dialogs = 0;
  std::unique_ptr<efadtest::ScopedEnv> tmpdir_;
};

TEST_F(ManuscriptCommandTest, FillsTheTemporaryDocumentAndCentresTheGrid) {
  std::vector<std::string> lines;
  for (int i = 0; i < 30; ++i) lines.push_back("第" + std::to_string(i + 1) + "行文字");
  document::CEFADDoc* doc = Open(lines);
  ASSERT_NE(doc, nullptr);
  Answer([](ManuscriptPaperDialog& d) { Control<QRadioButton>(d, 1117)->click(); });
  EXPECT_EQ(app::MakeManuscriptPaper(*doc, nullptr), 1);
  document::CEFADDoc* out = Generated();
  ASSERT_NE(out, nullptr);
  EXPECT_TRUE(out->IsTemporaryDocument());
  EXPECT_FALSE(out->IsModified());
  // 30 lines on 25 x 24 paper: two pages after the notice line.
  EXPECT_EQ(out->m_lines.Text(0), G("^@本文件是稿纸打印过程中的临时文件，只供浏览和打印，修改无效"));
  EXPECT_EQ(out->m_lines.GetSize(), 1 + 2 * (1 + 75 + 2));
  const std::string all = [&] {
    std::string s;
    for (int i = 0; i < out->m_lines.GetSize(); ++i) s += std::string(out->m_lines.Text(i)) + "\n";
    return s;
  }();
  EXPECT_NE(all.find(G("25×24＝600字")), std::string::npos);
  // The dialog leaves the total page count off.
  EXPECT_NE(all.find(G("第 2 页^^")), std::string::npos);
  EXPECT_EQ(all.find(G("共")), std::string::npos);
  // The grid stands in the middle of the paper; no page numbers of its own.
  const document::PageFormat& f = out->m_pageFormat;
  EXPECT_EQ(f.m_leftMargin, f.m_rightMargin);
  EXPECT_EQ(f.m_topMargin, f.m_bottomMargin);
  EXPECT_EQ(f.m_headerDistance, f.m_topMargin);
  EXPECT_EQ(f.m_pageNumberPosition, 0);
  EXPECT_GT(f.m_leftMargin, 0);
  EXPECT_NE(f.m_topMargin, 100);
  // The proof file stays in the temporary folder.
  EXPECT_TRUE(std::filesystem::exists(temp_ / "EFADGZXY.TMP"));

  // Running again replaces the contents of the same document.
  Answer([](ManuscriptPaperDialog& d) { Control<QCheckBox>(d, 1107)->setChecked(true); });
  EXPECT_EQ(app::MakeManuscriptPaper(*doc, nullptr), 1);
  EXPECT_EQ(Generated(), out);
  EXPECT_EQ(out->m_lines.GetSize(), 1 + 1 + 60 + 2);
}

TEST_F(ManuscriptCommandTest, RefusalsAndRanges) {
  document::CEFADDoc* doc = Open({"甲", "乙", "丙", "丁"});
  ASSERT_NE(doc, nullptr);
  // Cancelled: nothing happens.
  Answer(nullptr, false);
  EXPECT_EQ(app::MakeManuscriptPaper(*doc, nullptr), 0);
  EXPECT_EQ(Generated(), nullptr);
  // Sizes outside the ranges are refused after the dialog closed.
  struct Case {
    const char* lines;
    const char* cells;
    const char* message;
  };
  const Case cases[] = {{"41", "20", "6≤每页行数≤40"},
                        {"5", "20", "6≤每页行数≤40"},
                        {"20", "37", "12≤每行字数≤36"},
                        {"20", "11", "12≤每行字数≤36"}};
  for (const Case& c : cases) {
    prompter_.Clear();
    Answer([&c](ManuscriptPaperDialog& d) {
      Control<QRadioButton>(d, 1119)->click();
      Control<QLineEdit>(d, 1037)->setText(c.lines);
      Control<QLineEdit>(d, 1038)->setText(c.cells);
    });
    EXPECT_EQ(app::MakeManuscriptPaper(*doc, nullptr), 0) << c.lines;
    ASSERT_EQ(prompter_.asked().size(), 1u);
    EXPECT_EQ(prompter_.asked()[0].text, G(c.message));
    EXPECT_EQ(prompter_.asked()[0].style & platform::MB_ICONMASK, platform::MB_ICONSTOP);
  }
  // A block of two lines counts as none: the whole text is taken.
  doc->m_blockType = 1;
  doc->m_blockFirstLine = 1;
  doc->m_blockLineCount = 2;
  Answer(nullptr);
  ASSERT_EQ(app::MakeManuscriptPaper(*doc, nullptr), 1);
  auto cellsWith = [&](const char* text) {
    int n = 0;
    const document::CEFADDoc* out = Generated();
    for (int i = 0; i < out->m_lines.GetSize(); ++i)
      if (std::string(out->m_lines.Text(i)).find(G(text)) != std::string::npos) ++n;
    return n;
  };
  EXPECT_EQ(cellsWith("甲"), 1);
  EXPECT_EQ(cellsWith("丁"), 1);
  // A block of three lines is taken alone.
  doc->m_blockLineCount = 3;
  ASSERT_EQ(app::MakeManuscriptPaper(*doc, nullptr), 1);
  EXPECT_EQ(cellsWith("甲"), 0);
  EXPECT_EQ(cellsWith("乙"), 1);
  EXPECT_EQ(cellsWith("丁"), 1);

  // The temporary document itself refuses the command.
  document::CEFADDoc* out = Generated();
  const int before = dialogs;
  EXPECT_EQ(app::MakeManuscriptPaper(*out, nullptr), 0);
  EXPECT_EQ(dialogs, before) << "no dialog in a temporary document";
}

TEST_F(ManuscriptCommandTest, DialogPresetsAndEnabling) {
  ManuscriptPaperDialog d;
  EXPECT_EQ(d.windowTitle(), QString::fromUtf8("稿纸生成对话框"));
  d.show();
  QApplication::processEvents();
  EXPECT_EQ(efadtest::SpinBoxesWithClippedArrows(d), std::vector<std::string>{}) << "the arrows are drawn whole";
  EXPECT_TRUE(Control<QRadioButton>(d, 1116)->isChecked());
  EXPECT_FALSE(Control<QLineEdit>(d, 1037)->isEnabled());
  EXPECT_TRUE(Control<QCheckBox>(d, 1106)->isChecked());
  EXPECT_TRUE(Control<QCheckBox>(d, 1105)->isChecked());
  EXPECT_FALSE(Control<QCheckBox>(d, 1109)->isChecked());
  EXPECT_TRUE(Control<QCheckBox>(d, 1109)->isEnabled());
  // The presets write their pairs.
  Control<QRadioButton>(d, 1118)->click();
  EXPECT_EQ(Control<QLineEdit>(d, 1037)->text(), QStringLiteral("20"));
  EXPECT_EQ(Control<QLineEdit>(d, 1038)->text(), QStringLiteral("25"));
  Control<QRadioButton>(d, 1119)->click();
  EXPECT_TRUE(Control<QLineEdit>(d, 1037)->isEnabled());
  // First page number 2 disables the total page count.
  d.OnSpin(1040, -1);
  EXPECT_EQ(Control<QLineEdit>(d, 1040)->text(), QStringLiteral("2"));
  EXPECT_FALSE(Control<QCheckBox>(d, 1109)->isEnabled());
  Control<QSpinBox>(d, 1041)->stepDown();
  EXPECT_EQ(Control<QLineEdit>(d, 1040)->text(), QStringLiteral("1"));
  EXPECT_TRUE(Control<QCheckBox>(d, 1109)->isEnabled());
  d.OnSpin(1040, 1);  // 0: refused
  EXPECT_EQ(Control<QLineEdit>(d, 1040)->text(), QStringLiteral("1"));
  d.OnSpin(1042, 1);  // the correction column may be 0
  EXPECT_EQ(Control<QLineEdit>(d, 1042)->text(), QStringLiteral("0"));
  d.OnSpin(1042, 0);
  EXPECT_EQ(Control<QLineEdit>(d, 1042)->text(), QStringLiteral("1"));
  d.SetGridColor(12);
  Control<QLineEdit>(d, 1037)->setText("30");
  Control<QLineEdit>(d, 1038)->setText("16");
  Control<QCheckBox>(d, 1106)->setChecked(false);
  d.OnOK();
  EXPECT_EQ(d.m_linesPerPage, 30);
  EXPECT_EQ(d.m_cellsPerLine, 16);
  EXPECT_EQ(d.m_gridColor, 12);
  EXPECT_EQ(d.m_correctionColumn, 1);
  EXPECT_EQ(d.m_sideBorders, 0);
  EXPECT_EQ(d.m_topBottomBorders, 1);
}

}  // namespace
}  // namespace apptest
