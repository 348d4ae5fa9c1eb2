// The main window's own operations (公路路基土石方调配), as plain functions
// over the job folder (the current directory of the program). Each shows its
// failure through the program's prompter, starts programs through the
// program's launcher, and returns whether it succeeded.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace zentrix {

// The command names of the programs Zentrix starts.
inline constexpr std::string_view kDistributionProgram = "morvex.exe";
inline constexpr std::string_view kWordProcessorProgram = "EFAD2000.EXE";
inline constexpr std::string_view kAcadProgram = "C:\\Program Files\\AutoCAD R14\\acad.exe";

// The message of a program that cannot be started: the system's text, and
// when the program was found but what it needs to run here was not (wine),
// a line naming what is missing.
std::string StartFailureText(std::string_view text);

// CAD: starts AutoCAD R14 without a script (启动AutoCAD R14). Offered to the
// drawing windows; on failure shows "请先安装AutoCAD R14，路径为…".
bool CAD(const std::filesystem::path& jobFolder);

// 调配: starts the distribution program in the job folder without waiting.
// The caller sets the status label to one blank before calling.
bool RunDistributionProgram(const std::filesystem::path& jobFolder);

// EFAD2000: starts the word processor without a document.
bool StartWordProcessor(const std::filesystem::path& jobFolder);

// 恢复到系统初始状态: deletes the distribution program's tables, the
// per-kilometre work files and the summary file. Shows "系统已经是初始状态"
// when none of them was there; returns false then.
bool ResetWorkFiles(const std::filesystem::path& jobFolder);

// The clock caption "hh:mm:ss A/P" for a time of day (hour 0 to 23).
std::string ClockText(int hour, int minute, int second);

// The about box and the help box of the main window.
void ShowAboutBox();
void ShowHelpMessage();

}  // namespace zentrix
