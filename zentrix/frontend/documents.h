// The three table documents of the word processor made from the
// distribution program's result tables, each opened in EFAD2000 on the
// document just written.
#pragma once

#include <filesystem>
#include <string>

namespace zentrix {

// Document names (GBK).
std::string ProcessTableDocumentName();   // 路基土石方调配过程表.VTD
std::string QuantityTableDocumentName();  // 路基土石方数量计算表(含调配示意).VTD
std::string PerKmTableDocumentName();     // 路基公里土石方数量表.vtd

// Lines of DPGC.OUT read at most.
inline constexpr std::size_t kMaxProcessLines = 300000;

// 路基土石方调配过程表 from DPGC.OUT.
bool WriteProcessTableDocument(const std::filesystem::path& jobFolder);
// 路基土石方数量计算表(含调配示意) from the DP<km>.OUT of every kilometre of
// the station table.
bool WriteQuantityTableDocument(const std::filesystem::path& jobFolder);
// 路基公里土石方数量表 from dygltsfb.out. The caller empties the status
// label first.
bool WritePerKmTableDocument(const std::filesystem::path& jobFolder);

}  // namespace zentrix
