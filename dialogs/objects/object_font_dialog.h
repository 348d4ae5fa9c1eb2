// The font and colour of a page object's text ("字体设置对话框"): face,
// size in points, underline, strike-through, bold, italic and colour, with
// a live preview. The object properties dialog opens it with the object's
// font, its height already in points.
#pragma once

#include <QDialog>
#include <QFont>

#include "pageobjects/rect_com.h"

class QCheckBox;
class QComboBox;
class QLabel;

namespace dialogs {

class ColorCombo;

class ObjectFontDialog : public QDialog {
 public:
  // The font (height in points, negative for a character height) and the
  // colour are read on opening and written on OK.
  ObjectFontDialog(pageview::LogFont& font, platform::ColorRef& colour, QWidget* parent = nullptr);

  QWidget* Control(int id) const;
  QComboBox* Faces() const { return faces_; }  // 1340
  QComboBox* Sizes() const { return sizes_; }  // 1152
  // The font the preview shows (point size from the typed or chosen size).
  const QFont& PreviewFont() const { return previewFont_; }
  void UpdatePreview(bool fromSelection);
  void accept() override;

 private:
  pageview::LogFont& font_;
  platform::ColorRef& colour_;
  QLabel* preview_;
  QCheckBox* underline_;
  QCheckBox* strikeOut_;
  QCheckBox* bold_;
  QCheckBox* italic_;
  QComboBox* sizes_;
  ColorCombo* colours_;
  QComboBox* faces_;
  QFont previewFont_;
};

}  // namespace dialogs
