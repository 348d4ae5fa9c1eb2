/*
 * Converts between GBK bytes and QString by way of UTF-16, passing lengths along so that no
 * terminating zero is needed.
 */
#include "platform/qt/qt_text.h"

#include "platform/cp936.h"

namespace platform {

QString FromGbk(std::string_view gbk) {
  std::u16string wide = GbkToUtf16(gbk);
  return QString::fromUtf16(wide.data(), static_cast<qsizetype>(wide.size()));
}

std::string ToGbk(const QString& text) {
  return Utf16ToGbk(
      std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())));
}

}  // namespace platform
