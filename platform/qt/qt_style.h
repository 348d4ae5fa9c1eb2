// The application's style, with the icons of its window furniture made
// once. Qt's styles make a new icon each time a widget asks for one of
// their standard pixmaps; a tool bar's extension button asks in its
// constructor and again for each change of orientation, a document
// window's title bar and its maximised buttons for their own, and an icon
// of the common style reads its picture files anew for each (three
// pictures an icon). The style here hands out, for the kinds of icon the
// windows ask for again and again, the icon the style below made the first
// time: the same icon object, its pictures at every size and device pixel
// ratio those of a newly made one.
#pragma once

#include <QHash>
#include <QIcon>
#include <QProxyStyle>
#include <QString>

namespace platform {

class KeptIconsStyle : public QProxyStyle {
 public:
  // Wraps `base` (taken over); none: the application's default style.
  explicit KeptIconsStyle(QStyle* base = nullptr);

  QIcon standardIcon(StandardPixmap which, const QStyleOption* option = nullptr,
                     const QWidget* widget = nullptr) const override;

  // Whether the icons of this kind are kept: those that depend on nothing
  // but the layout direction and the icon theme.
  static bool Kept(StandardPixmap which);
  // The icons kept so far.
  int KeptCount() const { return static_cast<int>(icons_.size()); }

 private:
  mutable QHash<QString, QIcon> icons_;
};

// Puts the style over the one Qt chose for the application (the desktop's,
// or the one named by "-style" or QT_STYLE_OVERRIDE), once.
void InstallKeptIconsStyle();

}  // namespace platform
