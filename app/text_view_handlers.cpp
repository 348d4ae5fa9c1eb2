/*
 * Works out the texts, numbers and small table changes behind the text window's commands, without
 * touching the window itself. Most functions turn plain values into an answer, and those that
 * change their arguments report by a bool whether they did. What lasts between calls is the fixed
 * table of messages and the two choosers, which are handed out by reference so that a caller can
 * replace them.
 */
#include "app/text_view_handlers.h"

#include <algorithm>
#include <cstdio>

#include "platform/cp936.h"
#include "platform/prompter.h"
#include "textcore/codes.h"

namespace app {

using platform::G;

const HandlerTexts& TheHandlerTexts() {
  static const HandlerTexts texts{
      G("视窗中看不见所定义的块,所以不能删除"),
      G("临时块消失后再继续操作"),
      G("没有长久块"),
      G("当前文档中没有可移动的文字块"),
      G("剪贴板中无内容"),
      G("剪贴板中不是矩形块"),
      G("行块和矩形块不能用来替代临时块"),
      G("当前文档中没有定义矩形块,所以不能产生表格线"),
      G("请输入欲跳到行号(1-%d):"),
      G("表格列号=%d"),
      G("不能取得当前光标位置处的打印修饰信息."),
      G("当前光标位置处打印修饰信息:"),
  };
  return texts;
}

std::string NotAvailableText(CommandCode code) {
  const CommandRow* row = FindCommand(code);
  // A code without a row in the command table is named by its code text instead.
  const std::string word = row ? std::string(row->functionWord) : CommandCodeText(code);
  return G("^1本版本尚不能执行命令 ") + word;
}

int RepeatedPageCount(int lastLine, int page) {
  if (page < 1) page = 1;
  // The number of pages divided by 32, held between 2 and 4: 4800 lines at 50 a page are 96 pages
  // and give 3, while 3000 lines give 1, raised to 2.
  const int n = std::max(lastLine / page, 1) / 32;
  return std::clamp(n, 2, 4);
}

bool ToggleTabStopAt(TabStops& stops, int column) {
  const int count = static_cast<int>(stops.size());
  for (int i = 0; i < count; ++i) {
    const int stop = stops[static_cast<std::size_t>(i)];
    // A column within three of a stop means that stop, which is removed, except the first. The
    // count stays the same, so the end is refilled ten columns past the old last stop: {1, 9, 17}
    // with column 10 becomes {1, 17, 27}.
    if (std::abs(stop - column) <= 3) {
      if (i == 0) return false;
      const std::uint16_t last = stops[stops.size() - 1];
      for (int k = i; k + 1 < count; ++k) stops[static_cast<std::size_t>(k)] = stops[static_cast<std::size_t>(k + 1)];
      stops[stops.size() - 1] = static_cast<std::uint16_t>(last + 10);
      return true;
    }
    if (stop > column) {
      // A new stop goes before the first larger one, which keeps the stops rising, and the last
      // drops out: {1, 9, 17} with column 5 becomes {1, 5, 9}. A column beyond the last stop
      // changes nothing.
      for (int k = count - 1; k > i; --k) stops[static_cast<std::size_t>(k)] = stops[static_cast<std::size_t>(k - 1)];
      stops[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>(column);
      return true;
    }
  }
  return false;
}

int StepCellFontCode(int code, int step) {
  // The high byte is the kind and the low byte the size, which runs round from 12 to 48: kind 4 at
  // size 48 stepped up gives 4 * 256 + 12 = 1036. A step of zero counts as down.
  const int kind = (code >> 8) & 0xFF;
  int size = code & 0xFF;
  if (kind != 3 && kind != 4) return 3 * 256 + 25;
  size += step > 0 ? 1 : -1;
  if (size > 48) size = 12;
  if (size < 12) size = 48;
  return kind * 256 + size;
}

bool IsColorScheme(int scheme) { return (scheme >= 1 && scheme <= 9) || scheme == 15; }

int StepColorScheme(int scheme, int value) {
  // Values above 10 choose a scheme directly: 25 chooses 15, while 20 would be 10, which is no
  // scheme, and gives 7. Smaller values step round the ring 1 to 9, then 15.
  if (value > 10) {
    const int chosen = value - 10;
    return IsColorScheme(chosen) ? chosen : 7;
  }
  if (!IsColorScheme(scheme)) return 7;
  if (value > 0) {
    if (scheme == 9) return 15;
    if (scheme == 15) return 1;
    return scheme + 1;
  }
  if (value < 0) {
    if (scheme == 1) return 15;
    if (scheme == 15) return 9;
    return scheme - 1;
  }
  return scheme;
}

int SchemeOfBackgroundChoice(int choice) {
  if (choice == 0) return 9;
  if (choice == 8) return 15;
  return std::clamp(choice, 1, 7);
}

bool TakeTypesetMargins(int newLeft, int newRight, std::int32_t& left, std::int32_t& right) {
  // The left margin is lowered to an odd column and the right raised to an even one: 10 and 79
  // become 9 and 80. The outputs are written after the range test, so a refusal leaves them as
  // they were.
  if (newLeft != 0 && newLeft % 2 == 0) --newLeft;
  if (newRight % 2 != 0) ++newRight;
  if (!(newLeft > 0 && newLeft < 120 && newRight - newLeft > 8 && newRight - newLeft <= 180)) return false;
  left = newLeft;
  right = newRight;
  return true;
}

std::string StripTipText(int y, int top, int bottom) {
  static const char* const kTips[8] = {"深蓝色背景", "绿色背景",   "青灰色背景", "红色背景",
                                       "绛红色背景", "深黄色背景", "灰白色背景", "浅蓝色背景"};
  const int height = bottom - top;
  if (height <= 0 || y < top || y >= bottom) return {};
  // Eight equal bands from the top, multiplied in long long so that the product cannot overflow:
  // 30 in a strip of height 100 gives 240 / 100 = band 2.
  const int band = static_cast<int>(static_cast<long long>(y - top) * 8 / height);
  return G(kTips[std::clamp(band, 0, 7)]);
}

std::string LinePaneText(unsigned line) { return std::to_string(line) + G("行"); }
std::string ColumnPaneText(unsigned column) { return std::to_string(column) + G("列"); }

namespace {
constexpr CommandCode kDel = MakeCommandCode('5', '5');
constexpr CommandCode kDelBack = MakeCommandCode('5', '6');
}  // namespace

std::uint8_t DeletedTextFlagAfter(std::uint8_t flag, CommandCode code) {
  // Each of the two delete commands sets its own bit and clears the other's and 0x80; any other
  // command resets the flag to 0.
  if (code == kDel) return static_cast<std::uint8_t>((flag | 0x01) & ~0x82);
  if (code == kDelBack) return static_cast<std::uint8_t>((flag | 0x02) & ~0x81);
  return 0;
}

int RepeatVariant(CommandCode code, int repeatCount) {
  const int n = repeatCount < 0 ? 0 : repeatCount;
  switch (code) {
    case MakeCommandCode('0', '9'):
    case MakeCommandCode('1', '0'): return n % 2;
    case MakeCommandCode('3', '1'):
    case MakeCommandCode('4', '6'): return n % 4;
    case MakeCommandCode('4', '1'):
    case MakeCommandCode('4', '7'):
    case MakeCommandCode('A', '9'):
    case MakeCommandCode('A', 'A'): return n % 3;
    case MakeCommandCode('A', '8'): return 3 + n % 2;
    default: return n;
  }
}

std::string DateText(const std::tm& when) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%d年%d月%d日", when.tm_year + 1900, when.tm_mon + 1, when.tm_mday);
  return G(buffer);
}

std::string TimeText(const std::tm& when) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%d时%02d分", when.tm_hour, when.tm_min);
  return G(buffer);
}

namespace {

std::tm Now() {
  const std::time_t t = std::time(nullptr);
  std::tm out{};
  localtime_r(&t, &out);
  return out;
}

std::optional<std::string> AskText(std::string_view prompt, const std::string& initial) {
  return platform::CurrentPrompter().InputBox(prompt, G("EFAD2000"), initial);
}

}  // namespace

TextChooser& DateChooser() {
  // The clock is read at each call, so the suggested text is current even though the chooser is
  // created once.
  static TextChooser chooser = [](document::CEFADDoc&) { return AskText(G("插入日期:"), DateText(Now())); };
  return chooser;
}

TextChooser& TimeChooser() {
  static TextChooser chooser = [](document::CEFADDoc&) { return AskText(G("插入时间:"), TimeText(Now())); };
  return chooser;
}

std::string CharacterInfoText(std::string_view body, int offset) {
  if (offset < 0 || static_cast<std::size_t>(offset) >= body.size()) return {};
  const auto at = [&](std::size_t i) { return static_cast<unsigned char>(body[i]); };
  const std::size_t i = static_cast<std::size_t>(offset);
  const unsigned b0 = at(i);
  char buffer[160];
  // A byte below 0x80, or a last byte with nothing after it, is described alone.
  if (b0 < 0x80 || i + 1 >= body.size()) {
    std::snprintf(buffer, sizeof buffer, "\xA1\xB0%c\xA1\xB1\xC4\xDA\xC2\xEB=%X \xCA\xAE\xBD\xF8\xD6\xC6=%d",
                  static_cast<char>(b0), b0, b0);
    return buffer;
  }
  const unsigned b1 = at(i + 1);
  if (textcore::IsControlCode(static_cast<unsigned char>(b0), static_cast<unsigned char>(b1))) {
    char decoded[2];
    textcore::DecodeControlCode(decoded, body.data() + i);
    const std::string name = textcore::ControlCodeName(body.data() + i);
    std::snprintf(buffer, sizeof buffer, "[%s] \xC4\xDA\xC2\xEB=%X%X \xB4\xE6\xB4\xA2\xC2\xEB=%X%X", name.c_str(), b0,
                  b1, static_cast<unsigned char>(decoded[0]), static_cast<unsigned char>(decoded[1]));
    return buffer;
  }
  // A second byte below 0x80 is a character in its own right too, so the other branch adds it in
  // brackets.
  if (b1 >= 0x80) {
    std::snprintf(buffer, sizeof buffer, "\xA1\xB0%c%c\xA1\xB1\xC4\xDA\xC2\xEB=%X%X \xCA\xAE\xBD\xF8\xD6\xC6=%d,%d",
                  static_cast<char>(b0), static_cast<char>(b1), b0, b1, b0, b1);
  } else {
    std::snprintf(buffer, sizeof buffer, "\xA1\xB0%c%c\xA1\xB1\xC4\xDA\xC2\xEB=%X%X \xCA\xAE\xBD\xF8\xD6\xC6=%d,%d(%c)",
                  static_cast<char>(b0), static_cast<char>(b1), b0, b1, b0, b1, static_cast<char>(b1));
  }
  return buffer;
}

}  // namespace app
