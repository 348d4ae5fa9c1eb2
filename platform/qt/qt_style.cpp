#include "platform/qt/qt_style.h"

#include <QApplication>
#include <QGuiApplication>
#include <QStyleFactory>
#include <QStyleOption>

namespace platform {

KeptIconsStyle::KeptIconsStyle(QStyle* base) : QProxyStyle(base) {}

bool KeptIconsStyle::Kept(StandardPixmap which) {
  switch (which) {
    // The extension buttons of the tool bars and the menu bar.
    case SP_ToolBarHorizontalExtensionButton:
    case SP_ToolBarVerticalExtensionButton:
    // The title bar of a document window and the buttons of a maximised one
    // in the menu bar.
    case SP_TitleBarMenuButton:
    case SP_TitleBarMinButton:
    case SP_TitleBarMaxButton:
    case SP_TitleBarCloseButton:
    case SP_TitleBarNormalButton:
    case SP_TitleBarShadeButton:
    case SP_TitleBarUnshadeButton:
    case SP_TitleBarContextHelpButton: return true;
    default: return false;
  }
}

QIcon KeptIconsStyle::standardIcon(StandardPixmap which, const QStyleOption* option, const QWidget* widget) const {
  if (!Kept(which)) return QProxyStyle::standardIcon(which, option, widget);
  // What the icon of such a kind depends on: the layout direction asked for
  // (the option's, else the application's) and the icon theme.
  const bool rightToLeft =
      option ? option->direction == Qt::RightToLeft : QGuiApplication::layoutDirection() == Qt::RightToLeft;
  const QString key = QString::number(static_cast<int>(which)) + (rightToLeft ? u'r' : u'l') + QIcon::themeName();
  if (auto at = icons_.constFind(key); at != icons_.constEnd()) return *at;
  QIcon icon = QProxyStyle::standardIcon(which, option, widget);
  icons_.insert(key, icon);
  return icon;
}

void InstallKeptIconsStyle() {
  QStyle* chosen = QApplication::style();
  if (!chosen || dynamic_cast<KeptIconsStyle*>(chosen)) return;
  // A style of the same name under it: the one Qt chose stays Qt's to
  // delete when it is replaced.
  QStyle* base = QStyleFactory::create(chosen->name());
  if (!base) return;
  QApplication::setStyle(new KeptIconsStyle(base));
}

}  // namespace platform
