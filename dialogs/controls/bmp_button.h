// The bitmap push button: one of four bitmaps (up, down, focused,
// disabled) centred on a button-face coloured face, framed raised or
// sunken. Bitmaps come from the program's resources through the bitmap
// source, by number or by name.
#pragma once

#include <QImage>
#include <QPushButton>
#include <functional>
#include <string>

namespace dialogs {

class CBmpButton : public QPushButton {
 public:
  explicit CBmpButton(QWidget* parent = nullptr);

  bool Create(const QRect& rect, QWidget* parent, int id);
  // 1 when every wanted bitmap was loaded; 0 when the up bitmap is missing
  // (nothing else is then loaded) or a wanted optional one is. Id 0 or an
  // empty name: not wanted.
  int LoadBitmapsById(int up, int down = 0, int focus = 0, int disabled = 0);
  int LoadBitmapsByName(const std::string& up, const std::string& down = {}, const std::string& focus = {},
                        const std::string& disabled = {});
  // Takes the place of the dialog's button of that id and loads the bitmaps
  // named by its caption + "U", "D", "F" and "X". 1 when the up bitmap was
  // loaded.
  int AutoLoad(int id, QWidget* dialog);

  // Draws into the item rectangle.
  void DrawItem(QPainter& painter, const QRect& item, bool selected, bool focus, bool disabled);

  // Where bitmaps come from: a resource by number or by name; a null image
  // when there is none. The window program reads its resources; tests put
  // their own here.
  using BitmapSource = std::function<QImage(int id, const std::string& name)>;
  static BitmapSource& TheBitmapSource();

  int ControlId = 0;
  int AutoDelete = 0;
  std::string TipText;
  QImage Up, Down, Focus, Disabled;

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  int Load(int upId, int downId, int focusId, int disabledId, const std::string& up, const std::string& down,
           const std::string& focus, const std::string& disabled);
};

}  // namespace dialogs
