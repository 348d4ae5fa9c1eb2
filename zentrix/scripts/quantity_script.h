// The per-kilometre quantity table script 路基每公里土石方数量计算表.scr: one
// drawing a page of 25 kilometres from the summary 每公里土石方数量汇总数据.dat,
// quantities converted by the loose-volume coefficients, a totals row a page.
#pragma once

#include <filesystem>

namespace zentrix::scripts {

// What the main window does on the release over Image12: splits the summary
// into page files 公里汇总分页<n>.DAT, writes the script, removes the page
// files and starts AutoCAD. A missing or damaged input shows a message and
// leaves an older script as it was; returns success.
bool WritePerKmQuantityScript(const std::filesystem::path& folder);

}  // namespace zentrix::scripts
