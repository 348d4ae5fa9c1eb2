// The two small dialogs page objects open on themselves in the page window.
//
// LineEndDialog ("线条端点设定:") chooses the kind (0 to 11) and the two
// size classes (length and width, 1 to 3) of one end of a line object; it
// opens at the point clicked.
//
// ObjectTextDialog ("请输入对象文本(Esc键退出):") edits the text inside a
// shape's text area in place: one multi-line edit at the area, and every
// change handed at once to a callback, which redraws the shape. Lines are
// separated by CR LF in the text it hands over. It closes with Esc.
//
// InstallPageObjectDialogs gives the page objects these dialogs (a line's
// head settings, a shape's text area) and the mouse state a freehand
// polyline asks for.
#pragma once

#include <QDialog>
#include <QPoint>
#include <functional>
#include <optional>
#include <string>

#include "dialogs/controls/small_controls.h"

class QPlainTextEdit;

namespace dialogs {

class LineEndDialog : public QDialog {
 public:
  LineEndDialog(int kind, int lengthClass, int widthClass, std::optional<QPoint> screenPoint,
                QWidget* parent = nullptr);

  int m_kind;
  int m_lengthClass;
  int m_widthClass;

  LineEndCombo* KindCombo() const { return kinds_; }  // 1286
  LineEndCombo* SizeCombo() const { return sizes_; }  // 1288
  // A kind chosen in the kind combo (a selection of -1 is ignored).
  void OnKindSelected(int row);
  void accept() override;

 private:
  LineEndCombo* kinds_;
  LineEndCombo* sizes_;
};

class ObjectTextDialog : public QDialog {
 public:
  // The callback gets the dialog, the new text (GBK), whether the number of
  // line breaks changed, and its context.
  using ChangeCallback = std::function<void(ObjectTextDialog&, const std::string&, bool)>;

  ObjectTextDialog(QPoint screenPoint, const std::string& initialGbk, ChangeCallback callback,
                   QWidget* parent = nullptr);

  QPlainTextEdit* Edit() const { return edit_; }  // 1037
  const std::string& Text() const { return text_; }

 private:
  void OnEditChanged();

  QPlainTextEdit* edit_;
  std::string text_;
  ChangeCallback callback_;
};

void InstallPageObjectDialogs();

}  // namespace dialogs
