// The character size of the text windows ("字符窗口字体大小设置对话框"):
// the default sizes 1 to 4, a Courier point size from a list, or a 宋体 or
// 黑体 point size from 12 to 48.
#pragma once

#include <QDialog>
#include <QListWidget>
#include <cstdint>
#include <string>
#include <vector>

class QLineEdit;
class QRadioButton;
class QToolButton;

namespace dialogs {

// The sizes offered for a face: for a scalable face the usual 17 point
// sizes; for a face of fixed sizes each distinct point size once, in
// ascending order, with its size in twips as item data.
class FontSizeListBox : public QListWidget {
 public:
  using QListWidget::QListWidget;
  void Fill(const QString& face);
  // The screen's pixels per inch, taken when the list was filled.
  int PixelsPerInch() const { return pixelsPerInch_; }
  // A face of fixed sizes, given by the heights of its fonts in twips: each
  // height goes in as its point size unless that size is listed already.
  void AddFixedSizes(const std::vector<int>& twips);

 private:
  int pixelsPerInch_ = 96;
};

// TextWindowFontSetting: kind in the high byte (1 default sizes, 2 Courier,
// 3 宋体, 4 黑体), value in the low byte.
class TextWindowFontDialog : public QDialog {
 public:
  explicit TextWindowFontDialog(QWidget* parent = nullptr);

  std::uint16_t m_setting = 0x101;
  int m_changed = 0;

  int exec() override;
  // Fills the controls from the setting (exec does it before showing).
  void OnInitDialog();
  // Control of an id ("c1041", ...): radio buttons 1041 1042 1043 1045 and
  // 1048 1052 1051 1053, list 1033, edits 1044 1046, up-down 1047 1037.
  QWidget* Control(int id) const;
  FontSizeListBox* SizeList() const { return sizes_; }
  // One step of an up-down control: delta below 1 adds one point.
  void StepSize(int upDownId, int delta);
  // The edit's size when it is 12 to 48; otherwise the stop message, the
  // edit shows the clamped size and the answer is 0.
  int CheckSize(QLineEdit* edit);
  void OnOK();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void LayOut();

  FontSizeListBox* sizes_ = nullptr;
  QRadioButton* kinds_[4] = {};
  QRadioButton* values_[4] = {};
  QLineEdit* songEdit_ = nullptr;
  QLineEdit* heiEdit_ = nullptr;
  QWidget* songUpDown_ = nullptr;
  QWidget* heiUpDown_ = nullptr;
  bool checking_ = false;
};

}  // namespace dialogs
