// Border files: a ".bd" file in the folder "BORDER" under the program folder
// holds exactly one stored ornamental border (textcore::CBorder's stored
// form, nothing before or after it).
#pragma once

#include <filesystem>
#include <string_view>

#include "textcore/border.h"

namespace pageview {

// The designer's message when a border file cannot be read (GBK:
// 花边文件打开失败!).
inline constexpr std::string_view kBorderFileOpenFailed =
    "\xBB\xA8\xB1\xDF\xCE\xC4\xBC\xFE\xB4\xF2\xBF\xAA\xCA\xA7\xB0\xDC!";

// Reads the border of a file. False when the file cannot be read, is not a
// border (another tag) or is cut short; the border is then left as it was.
bool ReadBorderFile(const std::filesystem::path& path, textcore::CBorder& border);
// Writes the border as the whole file, under a temporary name renamed over
// the old file, so a failed write leaves the old file as it was.
bool WriteBorderFile(const std::filesystem::path& path, const textcore::CBorder& border);

}  // namespace pageview
