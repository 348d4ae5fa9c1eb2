// The picture file and placement dialog: the picture folder's pages of
// thumbnails, another file from the file dialog, and the text each kind
// builds.
#include "dialogs/page/paper_picture_dialog.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QImage>
#include <QPushButton>

#include "dialogs/controls/small_controls.h"
#include "document/app_services.h"
#include "pageobjects/pic.h"
#include "platform/cp936.h"
#include "platform/prompter.h"
#include "support/qt_app.h"
#include "support/test_support.h"

namespace {

using dialogs::PaperPictureDialog;
using platform::G;

// Runs the dialog against a temporary picture folder, with messages and file choices scripted
// instead of shown. The scripted objects are declared before the scopes that install them, so each
// scope ends while its object still exists.
class PaperPictureDialogTest : public ::testing::Test {
 protected:
  PaperPictureDialogTest() : prompterScope_(prompter), shellScope_(shell) {
    efadtest::EnsureQtApp();
    // The picture folder is a setting outside the dialog, so it has to be in place before a test
    // makes one; the destructor clears it for the tests that follow.
    pageview::SetPictureFolder(folder.path());
  }
  ~PaperPictureDialogTest() override { pageview::SetPictureFolder({}); }

  // Saves a small picture as BMP data whatever extension the name carries, so A.JPG holds BMP data
  // too. A failed ASSERT here leaves only this helper, not the calling test.
  void Picture(const std::string& name) {
    QImage picture(20, 10, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(QString::fromStdString((folder.path() / name).string()), "BMP"));
  }

  efadtest::TempFolder folder;
  platform::ScriptedPrompter prompter;
  document::RecordingShell shell;

 private:
  platform::ScopedPrompter prompterScope_;
  document::ScopedShell shellScope_;
};

TEST_F(PaperPictureDialogTest, EachKindBuildsItsText) {
  Picture("A.JPG");
  struct Case {
    int kind;
    const char* caption;
    std::string text;
  };
  // Kinds 0 and 1 wrap placement and name in a code, kind 2 gives the bare pair, and kinds 3 to 5
  // the name alone. A.JPG becomes A in all six, and 10 is the placement when the test sets none.
  const Case cases[] = {
      {0, "字图像前景自定义对话框", "^#fp(10,A)"}, {1, "字图像背景自定义对话框", "^#bp(10,A)"},
      {2, "填充用图像设置对话框", "10,A"},         {3, "纸张背景图像设置对话框", "A"},
      {4, "图片框图像文件设置对话框", "A"},        {5, "对象底图设置对话框", "A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    PaperPictureDialog dialog(c.kind);
    dialog.ShowPage(0);
    EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8(c.caption));
    std::string text;
    EXPECT_FALSE(dialog.BuildCodeText(text)) << "nothing chosen yet";
    dialog.ChooseThumbnail(0);
    ASSERT_TRUE(dialog.BuildCodeText(text));
    EXPECT_EQ(text, c.text);
    dialog.Confirm();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.codeText, c.text);
    EXPECT_EQ(dialog.placement, 10);
  }
}

TEST_F(PaperPictureDialogTest, PagesOfTwentyThumbnails) {
  // 41 files fill two pages of 20 and leave one for page 2. Counting from 100 keeps the names
  // equally long, so text order and number order agree.
  for (int i = 0; i < 41; ++i) Picture("p" + std::to_string(100 + i) + ".bmp");
  PaperPictureDialog dialog(3);
  dialog.ShowPage(0);
  ASSERT_EQ(dialog.PictureFiles().size(), 41u);
  EXPECT_EQ(dialog.LastPage(), 2);
  auto* previous = dialog.findChild<QPushButton*>(QStringLiteral("1101"));
  auto* next = dialog.findChild<QPushButton*>(QStringLiteral("1103"));
  EXPECT_FALSE(previous->isEnabled());
  next->click();
  next->click();
  EXPECT_EQ(dialog.Page(), 2);
  EXPECT_FALSE(next->isEnabled());
  EXPECT_FALSE(dialog.Thumbnail(0)->Path.empty());
  EXPECT_TRUE(dialog.Thumbnail(1)->Path.empty());
  // An empty place chooses nothing; the one picture of the page is chosen.
  dialog.ChooseThumbnail(5);
  EXPECT_EQ(dialog.SelectedFile(), -1);
  dialog.ChooseThumbnail(0);
  // SelectedFile counts over the whole folder, not within the page: 2 x 20 + 0 = 40.
  EXPECT_EQ(dialog.SelectedFile(), 40);
  EXPECT_TRUE(dialog.Thumbnail(0)->IsSelected());
  EXPECT_EQ(dialog.PicturePath(), dialog.PictureFiles()[40]);
  // No picture chosen: OK ends as cancelled, the placement taken all the same.
  PaperPictureDialog empty(4);
  // The placement is a row of the placement list: 3 set beforehand selects row 3, and row 7 comes
  // back as 7.
  empty.placement = 3;
  empty.ShowPage(0);
  EXPECT_EQ(empty.PlacementList()->currentIndex(), 3);
  empty.PlacementList()->setCurrentIndex(7);
  empty.Confirm();
  EXPECT_EQ(empty.result(), QDialog::Rejected);
  EXPECT_EQ(empty.placement, 7);
}

TEST_F(PaperPictureDialogTest, AnotherFileFromTheFileDialog) {
  Picture("x.bmp");
  efadtest::TempFolder elsewhere;
  QImage picture(8, 8, QImage::Format_RGB32);
  picture.fill(Qt::green);
  const std::string good = (elsewhere.path() / "good.bmp").string();
  ASSERT_TRUE(picture.save(QString::fromStdString(good), "BMP"));
  const std::string bad = (elsewhere.path() / "bad.bmp").string();
  efadtest::WriteFile(bad, "not a picture");
  PaperPictureDialog dialog(5);
  dialog.ShowPage(0);
  dialog.ChooseThumbnail(0);
  // A file the loader cannot size: the message, the choice stays.
  shell.fileAnswers = {bad, good};
  // The scripted answers are used up in order: this call gets the bad file, the next one the good
  // file.
  dialog.ChooseOtherFile();
  ASSERT_EQ(prompter.asked().size(), 1u);
  EXPECT_EQ(prompter.asked()[0].text, G("图像文件坏或图像格式错误,不能装入!"));
  // A picture of the folder is named by its bare file name, one from elsewhere by its full path.
  EXPECT_EQ(dialog.PicturePath(), "x.bmp");
  // A good file replaces the thumbnail with its full path; its folder is
  // where the next choice starts.
  dialog.ChooseOtherFile();
  EXPECT_EQ(dialog.PicturePath(), good);
  // -1 means that no thumbnail is selected, even though a picture is chosen, so PicturePath is
  // what tells the two states apart.
  EXPECT_EQ(dialog.SelectedFile(), -1);
  EXPECT_FALSE(dialog.Thumbnail(0)->IsSelected());
  EXPECT_EQ(dialogs::LastPictureFolder(), elsewhere.path().string());
  EXPECT_EQ(shell.fileDialogTitles.back(), G("请选择图像文件:"));
  dialog.Confirm();
  EXPECT_EQ(dialog.codeText, good);
}

}  // namespace
