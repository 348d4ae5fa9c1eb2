// The character conversions: the character at the cursor, or every character
// of the temporary block, by case, width, code form, value steps and
// character set (simplified and traditional Chinese, BIG5 to GBK).
#pragma once

#include <filesystem>
#include <functional>

namespace document {
class CEFADDoc;
}

namespace editing {

// Modes of ConvertCharacters.
enum ConversionMode : int {
  kUnCode = 0,         // Un-Code ("反变控制码"): a masked ASCII code to its character
  kToCode = 1,         // To-Code ("变为控制码"): a character to its masked code
  kToLower = 2,        // Lower ("变为小写")
  kToUpper = 3,        // Upper ("变为大写")
  kToFullWidth = 4,    // To-Two ("变为全角")
  kToHalfWidth = 5,    // To-One ("变为半角")
  kValueUp = 6,        // Val-Up ("字符升变")
  kValueDown = 7,      // Val-Down ("字符降变")
  kToTraditional = 8,  // ToFT ("简体变繁体")
  kToSimplified = 9,   // ToJT ("繁体变简体")
  kBig5ToGbk = 10,     // BigToGB ("BIG5变国标")
};

// Results of ConvertCharacters.
inline constexpr int kConvertedNothing = 0;
inline constexpr int kCursorMoved = 1;
inline constexpr int kConverted = 2;
inline constexpr int kConvertedToCode = 9;  // the caller shows the codes

// CEFADDoc::ConvertCharacters: converts the character at the cursor (line,
// column in and out) or, with a temporary block, every character of the
// block, which is dropped afterwards. BigToGB without a block converts the
// whole text. Opens no undo record.
int ConvertCharacters(document::CEFADDoc& doc, int& line, int& column, int mode);

// The folder that holds the conversion data file; the program's own folder
// unless set otherwise.
std::function<std::filesystem::path()>& ConversionDataFolder();

}  // namespace editing
