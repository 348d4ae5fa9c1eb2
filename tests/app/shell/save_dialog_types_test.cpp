// Save As through the program's own file dialog, one file type after the
// other as a user picks it in the dialog: the document is written in the
// chosen form, and the plain-text forms ask first. The files are checked by
// file(1) and iconv(1) and by reading them back.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QTimer>
#include <array>
#include <cstdio>
#include <string>

#include "app/shell/main_frame.h"
#include "app/app_test_support.h"
#include "platform/qt/qt_save_file_chooser.h"

namespace apptest {
namespace {

// What a shell command prints.
std::string Output(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return out;
  std::array<char, 512> buffer{};
  while (std::fgets(buffer.data(), static_cast<int>(buffer.size()), pipe)) out += buffer.data();
  ::pclose(pipe);
  return out;
}

std::string Quoted(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

class SaveDialogTypes : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    chooser_.SetParent(nullptr);
  }
  // Picks the type and the name in the next file dialog and confirms it.
  void PickInDialog(int typeIndex, const std::filesystem::path& name) {
    QTimer::singleShot(0, [this, typeIndex, name] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      filters_ = dialog->nameFilters();
      ASSERT_GE(filters_.size(), typeIndex);
      // The type is chosen in the dialog's list of types, as a user does.
      auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
      ASSERT_NE(types, nullptr);
      types->setCurrentIndex(typeIndex - 1);
      emit types->activated(typeIndex - 1);
      emit types->textActivated(types->currentText());
      dialog->selectFile(QString::fromStdString(name.string()));
      static_cast<QDialog*>(dialog)->accept();
    });
  }

  platform::QtSaveFileChooser chooser_;
  platform::ScopedSaveFileChooser scopedChooser_{chooser_};
  QStringList filters_;
};

TEST_F(SaveDialogTypes, EveryTypeOfTheDialogWritesItsForm) {
  const auto path = work_ / "source.vtd";
  WriteFile(path, platform::Utf8ToGbk("第一行\r\nsecond line\r\n"));
  ASSERT_TRUE(Start({path.string()}));
  document::CEFADDoc* doc = app_->MainFrame()->ActiveDocument();
  ASSERT_NE(doc, nullptr);
  // A type-size code at the start of the first line.
  const std::string code = {static_cast<char>(0x82), static_cast<char>(0x92 - 0x60)};
  doc->InsertText(0, 0, code);
  doc->SetModifiedFlag(true);

  struct Case {
    int type;
    const char* name;
    const char* fileSays;  // a part of what file(1) says of the result
    const char* encoding;  // iconv's name of the file's encoding; none for the own forms
    bool asks;             // the plain-text question comes first
  };
  const Case cases[] = {
      {3, "windows.txt", "text", "GBK", true},      {4, "lines.txt", "text", "GBK", true},
      {5, "unicode.txt", "UTF-16", "UTF-16", true}, {1, "own.vtd", "", nullptr, false},
      {2, "template.vtp", "", nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    prompter_.Clear();
    const auto target = work_ / c.name;
    PickInDialog(c.type, target);
    ASSERT_TRUE(app_->MainFrame()->OnCommand(kIdFileSaveAs));
    ASSERT_TRUE(std::filesystem::exists(target));
    const bool asked = !prompter_.asked().empty() &&
                       prompter_.asked()[0].text.find(platform::G("存为纯文本格式将丢失打印控制等信息")) == 0;
    EXPECT_EQ(asked, c.asks);
    const std::string says = Output("file -b " + Quoted(target));
    EXPECT_NE(says.find(c.fileSays), std::string::npos) << says;
    if (c.encoding) {
      // The whole file converts, and it holds the text without the code.
      const std::string utf8 = Output("iconv -f " + std::string(c.encoding) + " -t UTF-8 " + Quoted(target));
      EXPECT_NE(utf8.find("第一行"), std::string::npos) << utf8;
      EXPECT_NE(utf8.find("second line"), std::string::npos) << utf8;
      EXPECT_EQ(ReadFile(target).find(code), std::string::npos) << "no code in plain text";
      EXPECT_EQ(
          Output("iconv -f " + std::string(c.encoding) + " -t UTF-8 " + Quoted(target) + " >/dev/null 2>&1 && echo ok"),
          "ok\n");
    } else {
      // The own forms keep the code: read back, the lines are the same.
      document::CEFADDoc reread;
      ASSERT_TRUE(reread.OnOpenDocument(platform::Utf8ToGbk(target.string())));
      ASSERT_GE(reread.m_lines.GetSize(), 2);
      EXPECT_EQ(std::string(reread.m_lines.Text(0)), code + platform::Utf8ToGbk("第一行"));
      EXPECT_EQ(std::string(reread.m_lines.Text(1)), "second line");
    }
    doc->SetModifiedFlag(true);
  }
  // The dialog offered the five types in their order.
  ASSERT_EQ(filters_.size(), 5);
  EXPECT_TRUE(filters_[2].contains(QString::fromUtf8("Windows纯文本")));
}

// A name typed without an extension takes the chosen type's.
TEST_F(SaveDialogTypes, NameWithoutExtensionTakesTheChosenTypes) {
  const auto path = work_ / "bare.vtd";
  WriteFile(path, "one\r\n");
  ASSERT_TRUE(Start({path.string()}));
  PickInDialog(3, work_ / "bare");
  ASSERT_TRUE(app_->MainFrame()->OnCommand(kIdFileSaveAs));
  EXPECT_TRUE(std::filesystem::exists(work_ / "bare.txt"));
  EXPECT_FALSE(std::filesystem::exists(work_ / "bare.vtd.txt"));
  EXPECT_EQ(ReadFile(work_ / "bare.txt"), "one\r\n");
}

}  // namespace
}  // namespace apptest
