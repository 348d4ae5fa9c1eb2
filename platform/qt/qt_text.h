// GBK text at the Qt edge: every QString shown or read by the windows passes
// through these two, which use the one code page implementation.
#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace platform {

QString FromGbk(std::string_view gbk);
std::string ToGbk(const QString& text);

}  // namespace platform
