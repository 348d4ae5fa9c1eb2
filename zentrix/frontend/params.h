// The job's settings: sjzl.dat (DistributionParameters: loose-volume
// coefficients of the five soil and rock classes and haul distances of the
// three machines) and SJCSZL.DAT (the table title and eight further items
// kept as they are), with the operations of the dialog 调配参数设置 and the
// main window's EditTableTitle.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "zentrix/frontend/record_file.h"

namespace zentrix {

struct DistributionParameters {
  // 普土, 硬土, 软石, 次坚石, 坚石
  std::array<double, 5> coefficients{};
  // 推土机, 铲运机, 汽车
  std::array<double, 3> distances{};
};

// The values a job starts with when its folder has no sjzl.dat.
DistributionParameters DefaultParameters();

// Reads the eight items of sjzl.dat (five and three, whatever the line
// breaks); no value when the file is missing or holds fewer items.
std::optional<DistributionParameters> ReadDistributionParameters(const std::filesystem::path& jobFolder);
// Writes sjzl.dat in the five-and-three layout.
bool WriteDistributionParameters(const std::filesystem::path& jobFolder, const DistributionParameters& p);

// The texts of the eight boxes Text1 to Text8.
using ParameterBoxes = std::array<std::string, 8>;
ParameterBoxes BoxesOf(const DistributionParameters& p);
// The number a box's text begins with (blanks ignored; no number gives 0).
double BoxNumber(std::string_view text);
DistributionParameters ParametersOf(const ParameterBoxes& boxes);

// LoadParameters: the boxes from sjzl.dat; the defaults when the file is
// missing; no value (after a message) when it is damaged.
std::optional<ParameterBoxes> LoadParameters(const std::filesystem::path& jobFolder);
// SaveParameters: writes the boxes' numbers to sjzl.dat.
bool SaveParameters(const std::filesystem::path& jobFolder, const ParameterBoxes& boxes);
// KeepStoredParameters: writes the stored values back (the edits are lost).
bool KeepStoredParameters(const std::filesystem::path& jobFolder);

// SJCSZL.DAT: item 1 the title, items 2 to 9 kept with their kinds.
struct TableTitleFile {
  std::string title;
  std::array<Item, 8> rest{};
};
std::optional<TableTitleFile> ReadTableTitle(const std::filesystem::path& jobFolder);
bool WriteTableTitle(const std::filesystem::path& jobFolder, const TableTitleFile& t);

// EditTableTitle (修改表头名称): asks for the title with the current one
// proposed and rewrites SJCSZL.DAT. Cancelling leaves the file as it was; a
// title holding a double quote is refused. Returns true when written.
bool EditTableTitle(const std::filesystem::path& jobFolder);

}  // namespace zentrix
