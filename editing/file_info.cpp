/*
 * Counts what a document's text is made of and walks the caret through it at reading pace; neither
 * changes the text. The counting makes one pass over the lines, sorts one- and two-byte characters
 * into kinds, and hands the finished fields to a dialog function if one is installed. The reading
 * walk places the caret, sleeps, then polls pending input, so a key or button takes effect after
 * the current pause and mouse movement changes the length of the next.
 */
#include "editing/file_info.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "document/efad_doc.h"
#include "editing/user_input.h"
#include "platform/cp936.h"
#include "textcore/codes.h"
#include "textcore/table_lines.h"

namespace editing {

namespace {

using document::CEFADDoc;

unsigned char At(std::string_view s, std::size_t i) { return static_cast<unsigned char>(s[i]); }

FileInfoField Number(const char* utf8, long long value) { return {platform::G(utf8), 'N', 10, std::to_string(value)}; }
FileInfoField Text(const char* utf8, std::string value) {
  const int width = static_cast<int>(value.size()) + 2;
  return {platform::G(utf8), 'C', width, std::move(value)};
}

}  // namespace

std::vector<FileInfoField> CollectFileInfo(const CEFADDoc& doc) {
  // The count starts at 1 and each line adds its bytes plus 2 for its end: two lines of 3 and 5
  // bytes give 1 + 5 + 7 = 13.
  long long bytes = 1;
  long long gb2312 = 0, userDefined = 0, extension = 0, extensionChinese = 0;
  long long halfWidth = 0, tableLines = 0, codes = 0, blanks = 0, softSpaces = 0, softReturns = 0;
  std::size_t longest = 0;
  int longestLine = 0;
  const int count = doc.m_lines.GetSize();
  for (int l = 0; l < count; ++l) {
    const std::string_view text = doc.m_lines.Text(l);
    bytes += static_cast<long long>(text.size()) + 2;
    if (textcore::LineStore::IsSoftReturn(doc.m_lines.LineEnd(l))) ++softReturns;
    // Only a longer line replaces the record, so of equally long lines the first is reported.
    if (text.size() > longest) {
      longest = text.size();
      longestLine = l;
    }
    for (std::size_t at = 0; at < text.size();) {
      const unsigned char b0 = At(text, at);
      if (b0 < 0x80) {
        if (b0 == 0x20 || b0 == 0x7F) {
          ++blanks;
          if (b0 == 0x7F) ++softSpaces;
        } else {
          ++halfWidth;
        }
        ++at;
        continue;
      }
      if (at + 1 >= text.size()) break;  // a first byte without its second
      const unsigned char b1 = At(text, at + 1);
      at += 2;
      if (textcore::IsControlCode(b0, b1)) {
        ++codes;
      } else if (textcore::IsTableLineChar(b0, b1)) {
        ++tableLines;
      } else if (b0 >= 0xA1 && b0 <= 0xAF && b1 >= 0xA1 && b1 <= 0xFE) {
        // The symbol area counts only its table-line characters.
      } else if (b0 <= 0xA0 || b1 <= 0xA0 || b1 == 0xFF) {
        ++extension;
        // First bytes 0xA1 to 0xA9 with a second byte outside 0xA1 to 0xFE count as extension but
        // not as Chinese characters, so 总汉字个数 leaves them out.
        if (b0 <= 0xA0 || b0 >= 0xAA) ++extensionChinese;
      } else if (b0 >= 0xB0) {
        ++gb2312;
        // Counted inside gb2312 as well, so the total of Chinese characters must not add this
        // number again.
        if (b0 >= 0xF8) ++userDefined;
      }
    }
  }
  const bool defaultSizes = doc.m_fontSizeTable == document::kBuiltInFontSizes;
  return {
      Number("文件总行数", count),
      Number("文本尺寸字节数", bytes),
      Number("总汉字个数", gb2312 + extensionChinese),
      Number("．．GB2312区", gb2312),
      Number("．．．．造字区", userDefined),
      Number("．．GBK扩充区", extension),
      Number("半角字符数", halfWidth),
      Number("表格线字符数", tableLines),
      Number("可屏蔽的控制符数", codes),
      Number("软硬空格总数", blanks),
      Number("．．软空格数", softSpaces),
      Number("软回车数目", softReturns),
      Number("最长行字符数", static_cast<long long>(longest)),
      Number("最长行行号", longestLine + 1),
      Text("文件全路径名", doc.GetPathName()),
      Text("字号标准", platform::G(defaultSizes ? " 出版用字号标准" : " 兼容早期EFAD")),
  };
}

FileInfoDialog& TheFileInfoDialog() {
  static FileInfoDialog dialog;
  return dialog;
}

void ShowFileInfo(CEFADDoc& doc) {
  const std::vector<FileInfoField> fields = CollectFileInfo(doc);
  if (const FileInfoDialog& show = TheFileInfoDialog()) show(doc, fields);
}

// ---------------------------------------------------------------------------
// Reading mode

void RunReadingMode(CEFADDoc& doc, int& line, int& column) {
  constexpr int kStartPause = 100;
  int pause = kStartPause;
  bool firstStep = true;
  std::string previous;  // the character read last
  bool haveMove = false;
  int lastY = 0;
  int lastDirection = 0;
  int stopLine = line;
  int stopColumn = column;
  const UserInputHooks& hooks = TheUserInputHooks();

  // A pause with the caret on the byte; false when the caret cannot show.
  auto pauseAt = [&](int l, int c) {
    // The caret already stands at the starting position, so the first step neither waits nor moves
    // the stop position; stopping right then leaves line and column as they came in.
    if (firstStep) {
      firstStep = false;
      return;
    }
    stopLine = l;
    stopColumn = c;
    if (hooks.placeCaret) hooks.placeCaret(doc, l, c);
    SleepMs(pause);
  };
  // After each step: true when the user stopped reading.
  auto stopped = [&] {
    const PendingInput input = TakePendingInput(true);
    if (input.keyPressed || input.buttonPressed) return true;
    if (input.moved) {
      if (haveMove && input.y != lastY) {
        const int direction = input.y > lastY ? 1 : -1;
        // A turn of the mouse sets the pause back to 100. Otherwise downward movement shortens it
        // (100, 93, 87) and upward movement lengthens it (100, 107, 115). The + 1 lets a pause of
        // 0 grow again: 1 * 16 / 15 = 1.
        if (lastDirection != 0 && direction != lastDirection) pause = kStartPause;
        else if (direction > 0) pause = pause * 15 / 16;
        else pause = (pause + 1) * 16 / 15;
        lastDirection = direction;
      }
      haveMove = true;
      lastY = input.y;
    }
    return false;
  };

  const int last = doc.m_lines.GetUpperBound();
  for (int l = std::max(0, line); l <= last; ++l) {
    const std::string_view text = doc.m_lines.Text(l);
    std::size_t at = l == line ? static_cast<std::size_t>(std::max(0, column)) : 0;
    bool readOnLine = false;
    // Such a line has no character read, so the step after the loop still places the caret at its
    // end and polls the input.
    if (pause == 0) at = text.size();  // reading at full speed passes whole lines
    while (at < text.size()) {
      const unsigned char b = At(text, at);
      if (textcore::IsControlCodeAt(text, at)) {
        int length = 2;
        const int group = textcore::ParseControlCode(text.substr(at), &length);
        if (group >= 36 && group <= 40) at = text.size();
        else at += group >= 0 ? static_cast<std::size_t>(std::max(length, 2)) : 2;
      } else if (int length = 0, group = b == '^' ? textcore::ParseControlCode(text.substr(at), &length) : -2;
                 group >= textcore::kCaretCodeBase) {
        const int g = group - textcore::kCaretCodeBase;
        at = g >= 36 && g <= 39 ? text.size() : at + static_cast<std::size_t>(std::max(length, 1));
      } else if (textcore::IsTableLineCharAt(text, at)) {
        at += 2;
      } else if (b == 0x20 || b == 0x7F || b < 0x20) {
        ++at;
      } else {
        const std::size_t w = b >= 0x80 && at + 1 < text.size() ? 2 : 1;
        const std::string character(text.substr(at, w));
        readOnLine = true;
        // A repeated character is passed without a pause, so a run such as a dotted line takes one
        // step.
        if (character != previous) pauseAt(l, static_cast<int>(at));
        previous = character;
        at += w;
      }
      if (stopped()) {
        line = stopLine;
        column = stopColumn;
        return;
      }
    }
    // Blank lines and lines of codes or table lines alone get one pause too, on the last byte, so
    // reading does not jump over them unseen.
    if (!readOnLine) {
      pauseAt(l, text.empty() ? 0 : static_cast<int>(text.size()) - 1);
      if (stopped()) {
        line = stopLine;
        column = stopColumn;
        return;
      }
    }
  }
  line = stopLine;
  column = stopColumn;
}

}  // namespace editing
