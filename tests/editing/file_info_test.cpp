#include "editing/file_info.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "editing/user_input.h"
#include "editing_test_support.h"

namespace {

using platform::G;

std::string Bytes(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s += static_cast<char>(b);
  return s;
}

class FileInfo : public edittest::EditingFixture {
 protected:
  // The report as name -> value (UTF-8 names).
  std::map<std::string, std::string> Report() {
    std::map<std::string, std::string> values;
    for (const editing::FileInfoField& f : editing::CollectFileInfo(doc))
      values[platform::GbkToUtf8(f.name)] = platform::GbkToUtf8(f.value);
    return values;
  }
  document::CEFADDoc doc;
};

TEST_F(FileInfo, CountsASmallDocumentByHand) {
  // Line 0: 中国abc. Line 1 (soft return): three table-line characters, two
  // spaces and a soft space. Line 2: a code, the extension character 丂
  // (81 40), the full-width ！ of the symbol area and x. Line 3 empty. Line
  // 4: a user-defined character (F8 A1) and the extension symbol A8 40.
  SetLines(doc, {"\n" + G("中国abc"), "\r" + G("┌─┐") + "  \x7f", "\n" + Bytes({0x80, 0x21, 0x81, 0x40}) + G("！x"),
                 "\n", "\n" + Bytes({0xF8, 0xA1, 0xA8, 0x40})});
  doc.SetPathName("/tmp/notice.vtd", false);
  const auto r = Report();
  const std::vector<std::pair<const char*, const char*>> expected = {
      {"文件总行数", "5"},   {"文本尺寸字节数", "38"},  // 1 + (7 + 2) + (9 + 2) + (7 + 2) + (0 + 2) + (4 + 2)
      {"总汉字个数", "4"},                              // 中 国, the user-defined one, 丂
      {"．．GB2312区", "3"}, {"．．．．造字区", "1"},   {"．．GBK扩充区", "2"}, {"半角字符数", "4"},
      {"表格线字符数", "3"}, {"可屏蔽的控制符数", "1"}, {"软硬空格总数", "3"},  {"．．软空格数", "1"},
      {"软回车数目", "1"},   {"最长行字符数", "9"},     {"最长行行号", "2"},    {"字号标准", " 出版用字号标准"},
  };
  for (const auto& [name, value] : expected) EXPECT_EQ(r.at(name), value) << name;
  EXPECT_NE(r.at("文件全路径名").find("notice.vtd"), std::string::npos);
  // The fields in their order, numbers 10 wide, texts their length + 2.
  const std::vector<editing::FileInfoField> fields = editing::CollectFileInfo(doc);
  ASSERT_EQ(fields.size(), 16u);
  EXPECT_EQ(fields[0].type, 'N');
  EXPECT_EQ(fields[0].width, 10);
  EXPECT_EQ(fields[15].type, 'C');
  EXPECT_EQ(fields[15].width, static_cast<int>(fields[15].value.size()) + 2);
}

TEST_F(FileInfo, EdgeDocuments) {
  SetText(doc, {""});
  EXPECT_EQ(Report().at("文件总行数"), "1");
  EXPECT_EQ(Report().at("文本尺寸字节数"), "3");

  std::string chinese;
  for (int i = 0; i < 1005; ++i) chinese += G("路");
  SetText(doc, {"a", chinese});
  EXPECT_EQ(Report().at("总汉字个数"), "1005");
  EXPECT_EQ(Report().at("最长行字符数"), "2010");
  EXPECT_EQ(Report().at("最长行行号"), "2");

  doc.m_fontSizeTable[3] += 2;
  EXPECT_EQ(Report().at("字号标准"), " 兼容早期EFAD");

  // A first byte without its second ends its line's count.
  SetText(doc, {"ab\xb0"});
  EXPECT_EQ(Report().at("半角字符数"), "2");
  EXPECT_EQ(Report().at("总汉字个数"), "0");

  // The dialog gets the fields.
  std::vector<editing::FileInfoField> shown;
  editing::TheFileInfoDialog() = [&](document::CEFADDoc&, const std::vector<editing::FileInfoField>& f) { shown = f; };
  editing::ShowFileInfo(doc);
  editing::TheFileInfoDialog() = nullptr;
  EXPECT_EQ(shown.size(), 16u);
}

class ReadingMode : public edittest::EditingFixture {
 protected:
  ReadingMode() {
    auto& hooks = editing::TheUserInputHooks();
    hooks.sleep = [this](int ms) { pauses.push_back(ms); };
    hooks.placeCaret = [this](document::CEFADDoc&, int line, int column) {
      carets.push_back({line, column});
      return true;
    };
    hooks.takeInput = [this](bool leaveStops) {
      leftStops = leftStops && leaveStops;
      editing::PendingInput next = script.empty() ? editing::PendingInput{} : script.front();
      if (!script.empty()) script.pop_front();
      return next;
    };
  }
  ~ReadingMode() override { editing::TheUserInputHooks() = editing::UserInputHooks{}; }

  document::CEFADDoc doc;
  std::vector<int> pauses;
  std::vector<std::pair<int, int>> carets;
  std::deque<editing::PendingInput> script;
  bool leftStops = true;
};

TEST_F(ReadingMode, PausesOncePerRunSkipsCodesAndPausesOnEmptyLines) {
  // "x", six '―', "y"; a line with a formula body marker after "ab"; an empty
  // line; a table line with a character in its cell.
  SetText(doc, {"x" + G("――――――") + "y", "ab^@_BEGIN cd", "", G("│甲│")});
  int line = 0, column = 0;
  editing::RunReadingMode(doc, line, column);
  const std::vector<std::pair<int, int>> expected = {// x is the first step (no pause); the run of ― pauses once.
                                                     {0, 1}, {0, 13}, {1, 0}, {1, 1}, {2, 0}, {3, 2}};
  EXPECT_EQ(carets, expected);
  EXPECT_EQ(pauses, std::vector<int>(expected.size(), 100));
  EXPECT_EQ(std::make_pair(line, column), std::make_pair(3, 2));
}

TEST_F(ReadingMode, TheMouseSetsThePaceAndAKeyStopsAndStaysForTheProgram) {
  SetText(doc, {"abcdefgh"});
  auto move = [](int y) {
    editing::PendingInput m;
    m.moved = true;
    m.y = y;
    return m;
  };
  editing::PendingInput key;
  key.keyPressed = true;
  script = {move(10), move(20), move(30), move(25), {}, key};
  int line = 0, column = 0;
  editing::RunReadingMode(doc, line, column);
  // a: first step; b 100; c 93 (faster, downward); d 87; e back to 100.
  EXPECT_EQ(pauses, (std::vector<int>{100, 93, 87, 100, 100}));
  EXPECT_EQ(std::make_pair(line, column), std::make_pair(0, 5));
  EXPECT_TRUE(leftStops);
}

}  // namespace
