// 调配过程数据 (process data): turns the distribution program's process
// table DPGC.OUT into one file of process rows a kilometre, BB<km>.DAT, for
// the distribution drawings. Work files DPGC.DAT, SSSS.DAT and AAA<km>.DAT
// are made and removed on the way.
#pragma once

#include <filesystem>

namespace zentrix::scripts {

// The job of the window's first timer tick, up to showing CAD表格: returns
// false after showing "您还没有生成调配信息！" (title "操作错误") on any
// failure; the files written so far stay.
bool PrepareProcessData(const std::filesystem::path& folder);

}  // namespace zentrix::scripts
