// The import of the road-design packages' earthwork files ("*.TSF") into the
// package CSV file and the chainage list ZDMDMXZL.DAT. 海地 and WinRCAD write
// the CSV file directly; 纬地 and 路线大师 go through the work file
// 临时文件.DAT and a second pass.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace zentrix {

enum class Package {
  Haidi,        // 海地
  WinRcad,      // WinRCAD
  Weidi,        // 纬地
  LuxianDashi,  // 路线大师
};

// The package's name as the program writes it (GBK): 海地, WinRCAD, ...
std::string PackageName(Package p);
// The package CSV file name (GBK), e.g. 海地土石方数据.CSV.
std::string PackageCsvName(Package p);
// Items of one TSF record of the package.
std::size_t PackageRecordLength(Package p);

// Label records read at most by one import.
inline constexpr std::size_t kMaxLabelRecords = 300000;

// The kilometre text a label beginning with "K" sets at its "+" at byte
// position `plus`: the characters between the "K" and the "+", without the
// blanks at their start.
std::string KilometreText(std::string_view label, std::size_t plus);

// The chainage of a station from the kilometre text and the (up to seven)
// characters after the label's "+": kilometres × 1000 + metres, blanks
// skipped, a part without a number counting 0.
double LabelChainage(std::string_view kmText, std::string_view metres);

// ImportTsfFile: reads `tsfPath` and writes the package CSV file and
// ZDMDMXZL.DAT into the job folder (each replacing an earlier one only when
// the import succeeds). A failure shows the package's message.
bool ImportTsfFile(Package p, const std::filesystem::path& tsfPath, const std::filesystem::path& jobFolder);

}  // namespace zentrix
