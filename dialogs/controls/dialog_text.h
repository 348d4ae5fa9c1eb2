// The small text helpers the dialog files share: a dialog takes what it uses
// into its own file with `using text::Text;` and so on, so that the window
// libraries' files, compiled a few together, define each helper once.
#pragma once

#include <QString>
#include <string_view>

#include "platform/cp936.h"
#include "platform/qt/qt_text.h"

namespace dialogs::text {

// A text of the system (written in UTF-8 in the source, GBK in memory) as a
// control shows it.
inline QString Text(const char* utf8) { return platform::FromGbk(platform::G(utf8)); }

// A UTF-8 text of the source as Qt's string.
inline QString Q(std::string_view utf8) { return QString::fromUtf8(utf8.data(), static_cast<int>(utf8.size())); }
inline QString U(const char* utf8) { return QString::fromUtf8(utf8); }

// The object name of control `id` ("c" and the id).
inline QString Name(int id) { return QStringLiteral("c%1").arg(id); }

// A widget with its object name: the id as written, or "c" and the number.
template <class W>
W* Named(W* widget, const char* id) {
  widget->setObjectName(QString::fromLatin1(id));
  return widget;
}
template <class W>
W* Named(W* widget, int id) {
  widget->setObjectName(Name(id));
  return widget;
}

}  // namespace dialogs::text
