// Checks of how a shown window lays out its controls, for the window tests.
#pragma once

#include <gtest/gtest.h>

#include <QSpinBox>
#include <QString>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <QWidget>
#include <string>
#include <vector>

namespace efadtest {

// Control `id` of a dialog (its object name is "c" and the id); a test
// failure when the dialog has none.
template <class T>
T* Find(QWidget& w, int id) {
  T* found = w.findChild<T*>(QStringLiteral("c%1").arg(id));
  EXPECT_NE(found, nullptr) << id;
  return found;
}

// The style option a spin box paints itself with, as far as the places of
// its parts depend on it.
inline QStyleOptionSpinBox SpinBoxOptionOf(const QSpinBox& box) {
  QStyleOptionSpinBox option;
  option.initFrom(&box);
  option.rect = box.rect();
  option.buttonSymbols = box.buttonSymbols();
  option.frame = box.hasFrame();
  option.subControls =
      QStyle::SC_SpinBoxFrame | QStyle::SC_SpinBoxEditField | QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown;
  return option;
}

// The spin boxes of a window whose up or down arrow the style cannot draw
// whole inside the box as it is laid out (their object names).
inline std::vector<std::string> SpinBoxesWithClippedArrows(const QWidget& window) {
  std::vector<std::string> clipped;
  for (const QSpinBox* box : window.findChildren<QSpinBox*>()) {
    const QStyleOptionSpinBox option = SpinBoxOptionOf(*box);
    const QRect up = box->style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxUp, box);
    const QRect down = box->style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxDown, box);
    if (!box->rect().contains(up) || !box->rect().contains(down) || up.width() < 8 || down.width() < 8)
      clipped.push_back(box->objectName().toStdString());
  }
  return clipped;
}

}  // namespace efadtest
