// The code dialogs that the hub and the effect grids open in turn (fonts,
// sizes, area codes, presets, gradients, pictures, custom shadows, header
// and footer texts), answered as the user answers them in the started
// program; the code in the line is compared with the code's own bytes for
// the same choice.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/textview/code_dialogs_fixture.h"
#include "dialogs/codes/code_choice.h"
#include "dialogs/codes/color_dialogs.h"
#include "dialogs/codes/date_time_dialogs.h"
#include "dialogs/codes/effect_dialogs.h"
#include "dialogs/codes/font_map_dialog.h"
#include "dialogs/codes/font_size_dialogs.h"
#include "dialogs/codes/gradient_dialogs.h"
#include "dialogs/codes/image_file_dialog.h"
#include "dialogs/codes/keyed_list_box.h"
#include "dialogs/codes/preset_list_dialog.h"
#include "dialogs/codes/print_code_dialog.h"
#include "dialogs/controls/color_combo.h"
#include "document/efad_doc.h"
#include "document/files/settings_blobs.h"
#include "pageobjects/pic.h"
#include "platform/cp936.h"
#include "support/test_support.h"
#include "textcore/codes.h"
#include "textcore/units.h"

namespace apptest {
namespace {

using platform::G;

// A button of a dialog by its control id.
QPushButton* ButtonOf(QWidget& dialog, int id) { return dialog.findChild<QPushButton*>(QString::number(id)); }

// The system colour dialog answers with the colour (none: cancelled); the
// fixture puts the dialog back.
void ColorDialogAnswers(std::optional<platform::ColorRef> color) {
  dialogs::ColorCombo::TheColorChooser() = [color](QWidget*) { return color; };
}

class NestedCodeDialogsTest : public CodeDialogsTest {
 protected:
  // Seven lines of 40 letters with a rectangular block over lines 1 to 5,
  // columns 4 to 28: the area "(4,12" at the block's corner.
  void OpenWithRectangle(int mode) {
    Open(std::vector<std::string>(7, std::string(40, 'x')), mode);
    doc_->m_blockType = document::kRectBlock;
    doc_->m_blockFirstLine = 1;
    doc_->m_blockLineCount = 5;
    doc_->m_blockStartColumn = 4;
    doc_->m_blockEndColumn = 28;
  }
  // The line the area codes go into: the code at the block's corner.
  static std::string CornerLine(const std::string& code) {
    return std::string(4, 'x') + Masked(code) + std::string(36, 'x');
  }
  // The hub, opened by the tool bar's button, presses its button `id`.
  void HubButton(int id) {
    WhenShown<dialogs::PrintCodeDialog>([id](dialogs::PrintCodeDialog& d) {
      if (!d.ButtonById(id)->isEnabled()) {
        ADD_FAILURE() << "the hub's button " << id << " is disabled";
        d.reject();
        return;
      }
      d.ButtonById(id)->click();
      if (d.isVisible()) {
        ADD_FAILURE() << "the hub stayed open after its button " << id;
        d.reject();
      }
    });
    Bar(32796);  // "插入打印修饰", B6
  }
  // The picture folder with the pictures the presets name.
  void MakePictureFolder() {
    const std::filesystem::path folder = program_ / "PIC";
    std::filesystem::create_directories(folder);
    WriteFile(folder / "005.jpg", "not read");
    WriteFile(folder / "006.bmp", "not read");
    pageview::SetPictureFolder(folder);
  }
  void TearDown() override {
    dialogs::ColorCombo::TheColorChooser() = savedColorChooser_;
    dialogs::ThePictureFileChooser() = savedPictureChooser_;
    pageview::SetPictureFolder({});
    CodeDialogsTest::TearDown();
  }

  dialogs::ColorCombo::ColorChooser savedColorChooser_ = dialogs::ColorCombo::TheColorChooser();
  dialogs::PictureFileChooser savedPictureChooser_ = dialogs::ThePictureFileChooser();
};

// The hub's area codes: each answered dialog gives the argument after the
// block's area, and the code stands at the block's top-left corner.
TEST_F(NestedCodeDialogsTest, AreaCodesFromTheirDialogs) {
  struct Case {
    const char* name;
    int hubButton;
    std::function<void(NestedCodeDialogsTest&)> answer;
    std::string code;
  };
  const Case cases[] = {
      {"grey", 1023,
       [](NestedCodeDialogsTest&) {
         WhenShown<dialogs::GreyLevelDialog>([](dialogs::GreyLevelDialog& d) { d.ButtonById(1110)->click(); });
       },
       "^*(4,12,3)"},
      {"slash by keys", 1031,
       [](NestedCodeDialogsTest&) {
         WhenShown<dialogs::SlashLineDialog>([](dialogs::SlashLineDialog& d) {
           Activate(d);
           d.ButtonById(1108)->setFocus();
           Key(d, Qt::Key_Down);  // the first button of the second row: "点划线"
           Key(d, Qt::Key_Return);
         });
       },
       "^#LN(4,12,4)"},
      {"fill framed", 1028,
       [](NestedCodeDialogsTest&) {
         WhenShown<dialogs::RectFillDialog>([](dialogs::RectFillDialog& d) {
           d.findChild<QCheckBox*>(QStringLiteral("1105"))->click();
           ButtonOf(d, 1)->click();
         });
       },
       "^#RT(4,12,1)"},
      {"fill swatch", 1028,
       [](NestedCodeDialogsTest&) {
         WhenShown<dialogs::ColorCodeDialog>([](dialogs::ColorCodeDialog& d) {
           EXPECT_EQ(d.kind, 4);
           d.ButtonById(1120)->click();  // swatch 12
         });
         WhenShown<dialogs::RectFillDialog>([](dialogs::RectFillDialog& d) {
           ButtonOf(d, 1106)->click();
           ButtonOf(d, 1)->click();
         });
       },
       "^#RT(4,12,0,12)"},
      {"fill own colour", 1028,
       [](NestedCodeDialogsTest&) {
         ColorDialogAnswers(0x0080FF);  // orange, 255,128,0
         WhenShown<dialogs::ColorCodeDialog>([](dialogs::ColorCodeDialog& d) { ButtonOf(d, 3)->click(); });
         WhenShown<dialogs::RectFillDialog>([](dialogs::RectFillDialog& d) {
           d.findChild<QCheckBox*>(QStringLiteral("1105"))->click();
           ButtonOf(d, 1106)->click();
           ButtonOf(d, 1)->click();
         });
       },
       "^#RT(4,12,1,(255,128,0))"},
      {"gradient border preset", 1034,
       [](NestedCodeDialogsTest&) {
         WhenShown<dialogs::GradientBorderPresetDialog>([](dialogs::GradientBorderPresetDialog& d) {
           EXPECT_EQ(d.List()->count(), 18);
           d.List()->setCurrentRow(0);  // "A:如意黄金"
           d.Options().reversed->click();
           d.Options().width->setText(QStringLiteral("5"));
           ButtonOf(d, 1)->click();
         });
       },
       "^#CRT(4,12,10,5,0)"},
      {"gradient border of the user's own", 1034,
       [](NestedCodeDialogsTest&) {
         WhenShown<dialogs::GradientBorderDialog>([](dialogs::GradientBorderDialog& d) { ButtonOf(d, 1)->click(); });
         WhenShown<dialogs::GradientBorderPresetDialog>(
             [](dialogs::GradientBorderPresetDialog& d) { ButtonOf(d, 3)->click(); });
       },
       "^#CRT(4,12,0,3,(0,0,0),(255,255,255),(0,0,0))"},
      {"gradient fill preset by its key", 1030,
       [](NestedCodeDialogsTest&) {
         WhenShown<dialogs::PresetListDialog>([](dialogs::PresetListDialog& d) {
           Activate(d);
           QTest::keyClick(d.List(), Qt::Key_C);  // "C:海天一色"
         });
       },
       "^#CC(4,12,2)"},
      {"gradient fill of the user's own", 1030,
       [](NestedCodeDialogsTest&) {
         WhenShown<dialogs::GradientDialog>([](dialogs::GradientDialog& d) {
           EXPECT_EQ(d.kind, 2);
           d.Directions()->setCurrentIndex(4);  // "下到上"
           ButtonOf(d, 1)->click();
         });
         WhenShown<dialogs::PresetListDialog>([](dialogs::PresetListDialog& d) { ButtonOf(d, 3)->click(); });
       },
       "^#CC(4,12,-1,(255,255,255),(0,0,0))"},
      {"picture fill from the folder", 1029,
       [](NestedCodeDialogsTest&) {
         WhenShown<dialogs::ImageFileDialog>([](dialogs::ImageFileDialog& d) {
           EXPECT_EQ(d.kind, 2);
           EXPECT_EQ(d.pictureFiles, (std::vector<std::string>{"005.jpg", "006.bmp"}));
           d.ChooseThumbnail(0);  // 005.jpg
           ButtonOf(d, 1)->click();
         });
       },
       "^#PF(4,12,10,005)"},
      {"picture fill centred", 1029,
       [](NestedCodeDialogsTest&) {
         WhenShown<dialogs::ImageFileDialog>([](dialogs::ImageFileDialog& d) {
           d.ChooseThumbnail(1);  // 006.bmp
           d.Placements()->setCurrentIndex(12);
           ButtonOf(d, 1)->click();
         });
       },
       "^#PF(4,12,12,006.bmp)"},
  };
  // The text window's rectangular block; the page window lends its
  // selection rectangle as the block instead.
  MakePictureFolder();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpenWithRectangle(3);
    c.answer(*this);
    HubButton(c.hubButton);
    EXPECT_EQ(Text(1), CornerLine(c.code));
    EXPECT_EQ(Text(0), std::string(40, 'x'));
  }
}

// In the page window the selection rectangle is lent to the hub as the
// rectangular block: the area of the lines and columns it covers.
TEST_F(NestedCodeDialogsTest, AreaCodeOverThePageWindowsSelectionRectangle) {
  Open(std::vector<std::string>(7, std::string(40, 'x')), 2);
  const int h = textcore::DotsToTenthMm(doc_->m_lineHeights[0]);
  ASSERT_GT(h, 0);
  // Over the middle lines, 20 to 60 mm across.
  page_->m_rectSelection = platform::Rect{200, h + h / 2, 600, 5 * h + h / 2};
  int first = 0, column = 0, count = 0, last = 0;
  ASSERT_TRUE(page_->SelectionRectToRange(first, column, count, last));
  ASSERT_GE(first, 1);
  ASSERT_GE(count, 2);
  ASSERT_LT(first + count, 7);
  ASSERT_GT(last, column);
  ASSERT_LE(last, 40);
  WhenShown<dialogs::GreyLevelDialog>([](dialogs::GreyLevelDialog& d) { d.ButtonById(1113)->click(); });
  HubButton(1023);
  const std::string code =
      "^*(" + std::to_string(count - 1) + "," + std::to_string((last - column) / 2) + ",6)";  // "1/16左斜线"
  for (int line = 0; line < 7; ++line) {
    SCOPED_TRACE(line);
    if (line == first)
      EXPECT_EQ(Text(line), std::string(static_cast<std::size_t>(column), 'x') + Masked(code) +
                                std::string(static_cast<std::size_t>(40 - column), 'x'));
    else EXPECT_EQ(Text(line), std::string(40, 'x'));
  }
  EXPECT_NE(doc_->m_blockType, document::kRectBlock) << "the block is lent for the one command";
}

// A dialog that cannot build its answer ends as cancelled and leaves the
// hub open; a picture file that cannot be read is refused with its message
// and the picture dialog stays open on its earlier choice.
TEST_F(NestedCodeDialogsTest, AreaDialogsWithoutAnAnswerLeaveTheHubOpen) {
  MakePictureFolder();
  OpenWithRectangle(3);
  WriteFile(work_ / "bad.jpg", "no picture here");
  const std::string quad = (std::filesystem::path(EFAD_SOURCE_DIR) / "tests/pageobjects/data/quad.gif").string();
  std::vector<std::string> chosen = {platform::Utf8ToGbk((work_ / "bad.jpg").string()), platform::Utf8ToGbk(quad)};
  dialogs::ThePictureFileChooser() = [&chosen](QWidget*, std::string_view) -> std::optional<std::string> {
    if (chosen.empty()) return std::nullopt;
    std::string next = chosen.front();
    chosen.erase(chosen.begin());
    return next;
  };
  struct Seen {
    bool hubOpenAfterFill = false;
    bool hubOpenAfterPicture = false;
    std::size_t messagesAfterBadFile = 0;
    bool pictureOpenAfterBadFile = false;
    std::string pathAfterBadFile = "unset";
  } seen;
  prompter_.Clear();
  WhenShown<dialogs::RectFillDialog>([](dialogs::RectFillDialog& d) { ButtonOf(d, 1)->click(); });
  WhenShown<dialogs::PrintCodeDialog>([this, &seen](dialogs::PrintCodeDialog& hub) {
    hub.ButtonById(1028)->click();  // no frame, no colour: as cancelled
    seen.hubOpenAfterFill = hub.isVisible();
    WhenShown<dialogs::ImageFileDialog>([](dialogs::ImageFileDialog& d) {
      ButtonOf(d, 1)->click();  // nothing chosen: as cancelled
    });
    hub.ButtonById(1029)->click();
    seen.hubOpenAfterPicture = hub.isVisible();
    WhenShown<dialogs::ImageFileDialog>([this, &seen](dialogs::ImageFileDialog& d) {
      d.ChooseThumbnail(0);
      ButtonOf(d, 1100)->click();  // "其它(&R)...": the unreadable file
      seen.messagesAfterBadFile = prompter_.asked().size();
      seen.pictureOpenAfterBadFile = d.isVisible();
      seen.pathAfterBadFile = d.picturePath;
      ButtonOf(d, 1100)->click();  // a picture: its full path
      ButtonOf(d, 1)->click();
    });
    hub.ButtonById(1029)->click();
  });
  Bar(32796);
  EXPECT_TRUE(seen.hubOpenAfterFill);
  EXPECT_TRUE(seen.hubOpenAfterPicture);
  EXPECT_EQ(seen.messagesAfterBadFile, 1u);
  ASSERT_FALSE(prompter_.asked().empty());
  EXPECT_EQ(prompter_.asked()[0].text, G("图像文件坏或图像格式错误,不能装入!"));
  EXPECT_NE(prompter_.asked()[0].style & platform::MB_ICONSTOP, 0u);
  EXPECT_TRUE(seen.pictureOpenAfterBadFile);
  EXPECT_EQ(seen.pathAfterBadFile, "005.jpg");
  EXPECT_EQ(Text(1), CornerLine("^#PF(4,12,10," + platform::Utf8ToGbk(quad) + ")"));
}

// The font dialogs (JA Chinese, JB Western): a key letter in the slot list
// inserts its slot's code at once; a slot chosen and inserted gives its
// code; a face changed and confirmed only lays the documents out again.
TEST_F(NestedCodeDialogsTest, FontCodesFromTheFontDialogs) {
  // The installed faces the face combo lists.
  efadtest::ScopedValue faces(dialogs::FontNameCombo::TheFaceSource(),
                              dialogs::FontNameCombo::FaceSource([]() -> std::vector<dialogs::FontNameCombo::Entry> {
                                return {{platform::G("宋体"), "CHINESE_GB2312"}, {"Arial", "Western"}};
                              }));
  for (int mode : {3, 2}) {
    SCOPED_TRACE(mode == 2 ? "page" : "text");
    Open({"abc"}, mode);
    std::string title;
    WhenShown<dialogs::FontMapDialog>([&title](dialogs::FontMapDialog& d) {
      title = d.windowTitle().toStdString();
      Activate(d);
      d.List()->setFocus();
      QTest::keyClick(d.List(), Qt::Key_K);  // "K:楷体"
    });
    Command(app::MakeCommandCode('J', 'A'));
    EXPECT_EQ(title, "中文字体选择对话框");
    EXPECT_EQ(Text(0), dialogs::CurrentForm(0x91, 0x82) + "abc");
    UndoAll();

    WhenShown<dialogs::FontMapDialog>([](dialogs::FontMapDialog& d) {
      d.List()->setCurrentRow(3);
      ButtonOf(d, 1)->click();  // "插入(回车)"
    });
    Command(app::MakeCommandCode('J', 'B'));
    EXPECT_EQ(Text(0), dialogs::CurrentForm(0x96, 0x83) + "abc");
    UndoAll();

    bool comboOpen = false;
    WhenShown<dialogs::FontMapDialog>([&comboOpen](dialogs::FontMapDialog& d) {
      d.List()->setCurrentRow(1);
      comboOpen = d.Combo()->isEnabled();
      QLineEdit* face = d.Combo()->lineEdit();
      face->selectAll();
      QTest::keyClicks(face, QStringLiteral("Courier"));
      ButtonOf(d, 6)->click();  // "确定对应(&M)"
    });
    Command(app::MakeCommandCode('J', 'B'));
    EXPECT_TRUE(comboOpen);
    EXPECT_EQ(Text(0), "abc") << "a changed mapping inserts nothing";
    EXPECT_FALSE(doc_->CanUndo());
    EXPECT_EQ(std::string(document::theAppSettings.westernFonts[1].Face()), "Courier");
  }
}

// The shape dialog of the hub: each shape opens its size grid, whose button
// gives the shape's size code; the outsize character is asked in two input
// boxes; the custom sizes give their code and keep the size typed.
TEST_F(NestedCodeDialogsTest, SizeCodesThroughTheShapeDialog) {
  struct Case {
    int shape;
    int size;
    unsigned char codeClass, parameter;
  };
  const Case cases[] = {
      {5, 1061, 0x92, 0xA7},  // flat, 小3号
      {10, 35, 0x83, 0xEF},   // widened, 100mm字
      {4, 1066, 0x83, 0x80},  // tall, 14mm字
      {9, 1065, 0x92, 0xCF},  // lengthened, 小7号
      {3, 1050, 0x92, 0x80},  // standard, 0号
  };
  Open({"abc"}, 3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shape);
    WhenShown<dialogs::PrintFontSizeDialog>([&c](dialogs::PrintFontSizeDialog& d) { d.ButtonById(c.size)->click(); });
    WhenShown<dialogs::PrintFontShapeDialog>(
        [&c](dialogs::PrintFontShapeDialog& d) { d.ButtonById(c.shape)->click(); });
    HubButton(1013);
    EXPECT_EQ(Text(0), dialogs::CurrentForm(c.codeClass, c.parameter) + "abc");
    UndoAll();
  }

  struct Outsize {
    const char* width;
    const char* height;
    const char* code;
  };
  const Outsize outsizes[] = {{"20", "", "^#fts(20)"}, {"20", "30", "^#fts(20,30)"}};
  for (const Outsize& o : outsizes) {
    SCOPED_TRACE(o.code);
    prompter_.Clear();
    prompter_.AnswerInput(std::string(o.width));
    prompter_.AnswerInput(std::string(o.height));
    WhenShown<dialogs::PrintFontShapeDialog>([](dialogs::PrintFontShapeDialog& d) { d.ButtonById(7)->click(); });
    HubButton(1013);
    ASSERT_EQ(prompter_.asked().size(), 2u);
    EXPECT_EQ(prompter_.asked()[0].text, G("请输入字号宽度(5-2500毫米):"));
    EXPECT_EQ(prompter_.asked()[1].text, G("请输入字号高度(5-2500毫米,不输入等于宽度):"));
    EXPECT_EQ(Text(0), Masked(o.code) + "abc");
    UndoAll();
  }
  // A width out of range returns to the shape dialog without a message.
  prompter_.Clear();
  prompter_.AnswerInput(std::string("4"));
  bool shapeOpen = false;
  WhenShown<dialogs::PrintCodeDialog>([&shapeOpen](dialogs::PrintCodeDialog& hub) {
    WhenShown<dialogs::PrintFontShapeDialog>([&shapeOpen](dialogs::PrintFontShapeDialog& d) {
      d.ButtonById(7)->click();
      shapeOpen = d.isVisible();
      d.reject();
    });
    hub.ButtonById(1013)->click();
    hub.reject();
  });
  Bar(32796);
  EXPECT_TRUE(shapeOpen);
  EXPECT_EQ(prompter_.asked().size(), 1u);
  EXPECT_EQ(Text(0), "abc");

  // Custom size 3 with a width of 35 mm typed.
  WhenShown<dialogs::CustomFontSizeDialog>([](dialogs::CustomFontSizeDialog& d) {
    d.findChild<QListWidget*>(QStringLiteral("1005"))->setCurrentRow(3);
    auto* width = d.findChild<QLineEdit*>(QStringLiteral("1009"));
    width->setFocus();
    width->selectAll();
    QTest::keyClicks(width, QStringLiteral("350"));
    ButtonOf(d, 1)->click();  // "插入(回车)"
  });
  WhenShown<dialogs::PrintFontShapeDialog>([](dialogs::PrintFontShapeDialog& d) { d.ButtonById(6)->click(); });
  HubButton(1013);
  EXPECT_EQ(Text(0), dialogs::CurrentForm(0x92, 0xB3) + "abc");
  EXPECT_EQ(doc_->m_dosTable[6], ((350 * 300 + 63) / 127) & ~1) << "the width of custom size 3, in 1/600 inch";
}

// The presets of the effect grids: a key letter in the list inserts the
// preset's code; "自定义..." gives the text code of a gradient or picture
// of the user's own.
TEST_F(NestedCodeDialogsTest, PresetsAndCustomEffectsFromTheGrids) {
  struct Case {
    char command;  // J?
    int gridButton;
    std::function<void(NestedCodeDialogsTest&)> answer;
    std::string code;
  };
  const auto byKey = [](Qt::Key key) {
    return [key](NestedCodeDialogsTest&) {
      WhenShown<dialogs::PresetListDialog>([key](dialogs::PresetListDialog& d) {
        Activate(d);
        QTest::keyClick(d.List(), key);
      });
    };
  };
  const Case cases[] = {
      {'E', 6, byKey(Qt::Key_C), dialogs::CurrentForm(0x81, 0xC2)},   // 彩云追月
      {'E', 20, byKey(Qt::Key_A), dialogs::CurrentForm(0x82, 0xA0)},  // 水波荡漾
      {'F', 6, byKey(Qt::Key_B), dialogs::CurrentForm(0x81, 0xE1)},   // 黄金海岸
      {'F', 20, byKey(Qt::Key_D), dialogs::CurrentForm(0x82, 0xC3)},  // 砖墙
      {'H', 3, byKey(Qt::Key_C), dialogs::CurrentForm(0x82, 0x82)},   // 左下阴影
      {'E', 6,
       [](NestedCodeDialogsTest&) {
         ColorDialogAnswers(0x0000FF);
         WhenShown<dialogs::GradientDialog>([](dialogs::GradientDialog& d) {
           d.ButtonById(1110)->click();  // the third colour: red
           ButtonOf(d, 1)->click();
         });
         WhenShown<dialogs::PresetListDialog>([](dialogs::PresetListDialog& d) { ButtonOf(d, 3)->click(); });
       },
       Masked("^#fcc(2,(255,255,255),(0,0,0),(255,0,0))")},
      {'F', 6,
       [](NestedCodeDialogsTest&) {
         ColorDialogAnswers(std::nullopt);  // cancelled on the first colour: kept
         WhenShown<dialogs::GradientDialog>([](dialogs::GradientDialog& d) {
           d.ButtonById(1108)->click();
           ButtonOf(d, 1)->click();
         });
         WhenShown<dialogs::PresetListDialog>([](dialogs::PresetListDialog& d) { ButtonOf(d, 3)->click(); });
       },
       Masked("^#bcc(2,(255,255,255),(0,0,0))")},
      {'E', 20,
       [](NestedCodeDialogsTest&) {
         WhenShown<dialogs::ImageFileDialog>([](dialogs::ImageFileDialog& d) {
           d.ChooseThumbnail(0);
           ButtonOf(d, 1)->click();
         });
         WhenShown<dialogs::PresetListDialog>([](dialogs::PresetListDialog& d) { ButtonOf(d, 3)->click(); });
       },
       Masked("^#fp(10,005)")},
      {'F', 20,
       [](NestedCodeDialogsTest&) {
         WhenShown<dialogs::ImageFileDialog>([](dialogs::ImageFileDialog& d) {
           d.ChooseThumbnail(1);
           d.Placements()->setCurrentIndex(5);
           ButtonOf(d, 1)->click();
         });
         WhenShown<dialogs::PresetListDialog>([](dialogs::PresetListDialog& d) { ButtonOf(d, 3)->click(); });
       },
       Masked("^#bp(5,006.bmp)")},
  };
  MakePictureFolder();
  for (int mode : {3, 2}) {
    Open({"abc"}, mode);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string("J") + c.command + " " + std::to_string(c.gridButton) + (mode == 2 ? " page" : " text"));
      c.answer(*this);
      WhenShown<dialogs::EffectGridDialog>([id = c.gridButton](dialogs::EffectGridDialog& d) {
        QPushButton* b = d.ButtonById(id);
        if (!b) b = ButtonOf(d, id);
        ASSERT_NE(b, nullptr);
        b->click();
      });
      Command(app::MakeCommandCode('J', c.command));
      EXPECT_EQ(Text(0), c.code + "abc");
      UndoAll();
      ASSERT_EQ(Text(0), "abc");
    }
  }
}

// The custom shadow of the shadow grid (JH, "自定义(&U)..."): direction,
// thickness limited to 1 to 7, and the colour chosen.
TEST_F(NestedCodeDialogsTest, CustomShadowCodes) {
  struct Case {
    int direction;  // list item, -1 left as it opens
    const char* thickness;
    std::optional<platform::ColorRef> color;
    const char* code;
  };
  const Case cases[] = {{-1, nullptr, std::nullopt, "^#FS(4,2,(192,192,192))"},
                        {0, "9", 0x0000FF, "^#FS(1,7,(255,0,0))"},
                        {2, "", std::nullopt, "^#FS(3,1,(192,192,192))"}};
  for (int mode : {3, 2}) {
    Open({"abc"}, mode);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.code) + (mode == 2 ? " page" : " text"));
      if (c.color) ColorDialogAnswers(c.color);
      WhenShown<dialogs::CustomShadowDialog>([&c](dialogs::CustomShadowDialog& d) {
        if (c.direction >= 0) d.findChild<QComboBox*>(QStringLiteral("1091"))->setCurrentIndex(c.direction);
        if (c.thickness) d.findChild<QLineEdit*>(QStringLiteral("1094"))->setText(QString::fromLatin1(c.thickness));
        if (c.color) ButtonOf(d, 1093)->click();  // "定义(&D)"
        ButtonOf(d, 1)->click();
      });
      WhenShown<dialogs::EffectGridDialog>([](dialogs::EffectGridDialog& d) { ButtonOf(d, 7)->click(); });
      Command(app::MakeCommandCode('J', 'H'));
      EXPECT_EQ(Text(0), Masked(c.code) + "abc");
      UndoAll();
    }
  }
}

// The header, footer and page-number texts of the hub stand on a line of
// their own, unmasked, with the flag of such a code written.
TEST_F(NestedCodeDialogsTest, HeaderAndFooterTextsOnALineOfTheirOwn) {
  struct Case {
    int selector;
    int kind;
    int edit;
    const char* text;
    const char* code;
  };
  const Case cases[] = {{1121, 1118, 1129, "第一章", "^@%<第一章"},
                        {1120, 1123, 1038, "p", "^@$>p"},
                        {1124, 1127, 1039, "", "^@>"},
                        {1120, 21, 1038, "xy", "^@$xy"}};
  for (int mode : {3, 2}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.code) + (mode == 2 ? " page" : " text"));
      Open({"abc", "def"}, mode);
      WhenShown<dialogs::HeaderFooterTextDialog>([&c](dialogs::HeaderFooterTextDialog& d) {
        d.findChild<QRadioButton*>(QString::number(c.selector))->click();
        auto* kind = d.findChild<QRadioButton*>(QString::number(c.kind));
        EXPECT_TRUE(kind->isEnabled());
        kind->click();
        auto* edit = d.findChild<QLineEdit*>(QString::number(c.edit));
        EXPECT_TRUE(edit->isEnabled());
        edit->setFocus();
        TypeText(edit, QString::fromUtf8(c.text));
        ButtonOf(d, 1)->click();
      });
      HubButton(1035);
      EXPECT_NE(doc_->m_controlCodeChoice.m_flags & document::ControlCodeChoice::kPageCommand, 0u);
      const std::vector<std::string> lines = LinesOf(*doc_);
      ASSERT_EQ(lines.size(), 3u);
      EXPECT_EQ(std::count(lines.begin(), lines.end(), std::string(c.code)), 1);
      EXPECT_NE(std::find(lines.begin(), lines.end(), "abc"), lines.end());
      EXPECT_NE(std::find(lines.begin(), lines.end(), "def"), lines.end());
    }
  }
}

// The header and footer edits hold their text to what the code takes (389
// GBK bytes) while it is typed or pasted: 200 Chinese characters typed keep
// 194, a letter still fits, and OK inserts the whole text.
TEST_F(NestedCodeDialogsTest, HeaderTextIsHeldToWhatTheCodeTakes) {
  const std::string hanzi = "页";  // two GBK bytes
  std::string long200;
  for (int i = 0; i < 200; ++i) long200 += hanzi;
  std::string kept194;
  for (int i = 0; i < 194; ++i) kept194 += hanzi;
  for (int mode : {3, 2}) {
    SCOPED_TRACE(mode == 2 ? "page" : "text");
    Open({"abc"}, mode);
    QString typed, pasted;
    WhenShown<dialogs::HeaderFooterTextDialog>([&](dialogs::HeaderFooterTextDialog& d) {
      auto* header = d.findChild<QLineEdit*>(QStringLiteral("1129"));
      header->setFocus();
      TypeText(header, QString::fromUtf8(long200));
      TypeText(header, QStringLiteral("ab"));
      typed = header->text();
      // Pasted into the footer, the text is cut at its end as well.
      d.findChild<QRadioButton*>(QStringLiteral("1120"))->click();
      auto* footer = d.findChild<QLineEdit*>(QStringLiteral("1038"));
      footer->setFocus();
      footer->insert(QString::fromUtf8(long200));
      pasted = footer->text();
      d.findChild<QRadioButton*>(QStringLiteral("1121"))->click();
      ButtonOf(d, 1)->click();
    });
    HubButton(1035);
    EXPECT_EQ(typed, QString::fromUtf8(kept194 + "a"));
    EXPECT_EQ(pasted, QString::fromUtf8(kept194));
    const std::vector<std::string> lines = LinesOf(*doc_);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "^@%" + kept194 + "a"), 1);
  }
}

// A picture path the code cannot hold whole (a bracket that ends the code
// early, a name past the 260 bytes a code's name holds, a code past the
// 2010 bytes of a line) is refused with a message before anything goes into
// the text, through the hub's embedded picture and through the image
// dialog's other file; a name it holds gives one whole code.
TEST_F(NestedCodeDialogsTest, PicturePathsTheCodeCannotHoldAreRefused) {
  // A picture at a path of about `bytes` bytes under the work folder.
  auto pictureAt = [this](const std::string& name, std::size_t bytes) {
    std::filesystem::path path = work_;
    while (path.string().size() + name.size() + 1 < bytes) {
      const std::size_t room = bytes - path.string().size() - name.size() - 2;
      path /= std::string(std::clamp<std::size_t>(room, 1, 200), 'd');
    }
    std::filesystem::create_directories(path);
    path /= name;
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::red);
    EXPECT_TRUE(picture.save(QString::fromStdString(path.string()), "PNG")) << path;
    return platform::Utf8ToGbk(path.string());
  };
  struct Case {
    const char* name;
    std::string path;
    std::size_t lineLength;  // the letters of the line the code goes into
    bool refused;
  };
  const Case cases[] = {
      {"a closing bracket", pictureAt("a).png", 0), 40, true},
      {"300 bytes", pictureAt("c.png", 300), 40, true},
      {"1100 bytes", pictureAt("e.png", 1100), 40, true},
      {"a short name", pictureAt("b.png", 0), 40, false},
      {"a short name into a full line", pictureAt("b.png", 0), 1950, true},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(c.path.size() > 260, std::string(c.name).find("bytes") != std::string::npos) << c.name;
    for (const int hubButton : {1032, 1029}) {
      SCOPED_TRACE(std::string(c.name) + (hubButton == 1032 ? ", embedded" : ", picture fill"));
      Open(std::vector<std::string>(7, std::string(c.lineLength, 'x')), 3);
      doc_->m_blockType = document::kRectBlock;
      doc_->m_blockFirstLine = 1;
      doc_->m_blockLineCount = 5;
      doc_->m_blockStartColumn = 4;
      doc_->m_blockEndColumn = 28;
      const std::vector<std::string> before = LinesOf(*doc_);
      dialogs::ThePictureFileChooser() = [&c](QWidget*, std::string_view) -> std::optional<std::string> {
        return c.path;
      };
      prompter_.Clear();
      WhenShown<dialogs::PrintCodeDialog>([hubButton](dialogs::PrintCodeDialog& hub) {
        if (hubButton == 1029) {
          WhenShown<dialogs::ImageFileDialog>([](dialogs::ImageFileDialog& d) {
            ButtonOf(d, 1100)->click();  // "其它(&R)..."
            ButtonOf(d, 1)->click();
            if (d.isVisible()) d.reject();
          });
        }
        hub.ButtonById(hubButton)->click();
        if (hub.isVisible()) hub.reject();  // refused: the hub stayed open
      });
      Bar(32796);
      // The embedded picture stands at the caret, the picture fill at the
      // block's corner.
      const int line = hubButton == 1032 ? 0 : 1;
      const std::size_t column = hubButton == 1032 ? 0 : 4;
      if (c.refused) {
        ASSERT_EQ(prompter_.asked().size(), 1u);
        EXPECT_NE(prompter_.asked()[0].style & platform::MB_ICONSTOP, 0u);
        EXPECT_EQ(LinesOf(*doc_), before) << "nothing inserted";
        continue;
      }
      EXPECT_TRUE(prompter_.asked().empty());
      const std::string code = Masked(hubButton == 1032 ? "^&(" + c.path + ")" : "^#PF(4,12,10," + c.path + ")");
      const std::string text = Text(line);
      ASSERT_EQ(text.size(), c.lineLength + code.size());
      EXPECT_EQ(text.substr(column, code.size()), code);
      int parsed = 0;
      textcore::ParseControlCode(std::string_view(text).substr(column), &parsed, nullptr);
      EXPECT_EQ(parsed, static_cast<int>(code.size())) << "the code is whole";
    }
  }
}

// The Chinese font dialog maps each slot whose face is not installed to the
// installed face closest to its kind, keeps a slot the user mapped to an
// installed face, and does the same after "恢复到默认值".
TEST_F(NestedCodeDialogsTest, FontDialogMapsMissingChineseFacesToTheirKind) {
  efadtest::ScopedValue faces(dialogs::FontNameCombo::TheFaceSource(),
                              dialogs::FontNameCombo::FaceSource([]() -> std::vector<dialogs::FontNameCombo::Entry> {
                                return {{"Noto Sans CJK SC", "CHINESE_GB2312"},
                                        {"Noto Serif CJK SC", "CHINESE_GB2312"},
                                        {"AR PL UKai CN", "CHINESE_GB2312"},
                                        {"cwTeXFangSong", "CHINESE_GB2312"},
                                        {"Arial", "Western"}};
                              }));
  efadtest::ScopedValue chineseSlots(document::theAppSettings.chineseFonts,
                                     document::AppSettings::DefaultChineseFonts());
  document::theAppSettings.chineseFonts[5].SetFace("Noto Sans CJK SC");  // L:隶书, the user's own choice
  document::theAppSettings.chineseFonts[1].SetFace("");
  Open({"abc"}, 3);
  std::map<int, std::string> mapped, restored;
  WhenShown<dialogs::FontMapDialog>([&](dialogs::FontMapDialog& d) {
    for (int slot : {0, 1, 2, 3, 5, 8, 13, 30}) mapped[slot] = document::theAppSettings.chineseFonts[slot].Face();
    ButtonOf(d, 1049)->click();  // "恢复到默认值"
    for (int slot : {0, 1, 2, 3, 5, 8, 13, 30}) restored[slot] = document::theAppSettings.chineseFonts[slot].Face();
    d.reject();
  });
  Command(app::MakeCommandCode('J', 'A'));
  const std::map<int, std::string> expected = {
      {0, "Noto Serif CJK SC"},   // S:宋体
      {1, "cwTeXFangSong"},       // F:仿宋
      {2, "AR PL UKai CN"},       // K:楷体
      {3, "Noto Sans CJK SC"},    // H:黑体
      {5, "Noto Sans CJK SC"},    // L:隶书, kept
      {8, "Noto Sans CJK SC"},    // A:细园: no rounded face, a sans one
      {13, "Noto Serif CJK SC"},  // I:宋繁
      {30, "Noto Serif CJK SC"},  // 字体31
  };
  EXPECT_EQ(mapped, expected);
  std::map<int, std::string> afterRestore = expected;
  afterRestore[5] = "AR PL UKai CN";  // the built-in face of 隶书 is not installed: kai
  EXPECT_EQ(restored, afterRestore);
}

}  // namespace
}  // namespace apptest
