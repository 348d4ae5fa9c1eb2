// The object properties dialog: the drawing attributes of one page object,
// or those several selected objects share, on three pages: "阴影、线条、填充"
// (shadow, outline, fill), "位置、尺寸、旋转、文本" (position, size,
// rotation, text) and "边框" (ornamental border). It writes the accepted
// values straight into the object it was given (the object, or a template
// standing for several) and reports in PropertyChangeMask which groups
// changed; the caller records undo, moves the objects and repaints.
//
// PropertyChangeMask: 0x1 outline, 0x2 shadow, 0x4 fill, 0x8 rotation, 0x10
// left edge, 0x20 top edge, 0x40 width, 0x80 height, 0x100 a picture box's
// own picture or placement, 0x200 font and text colour, 0x400 alignment,
// 0x1000 ornamental border.
#pragma once

#include <QDialog>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "pageobjects/rect_com.h"

class QComboBox;
class QPushButton;
class QCheckBox;
class QStackedWidget;
class QTabBar;

namespace pageview {
class CMainView;
}

namespace dialogs {

class BorderPage;
class ColorPalettePopup;
class NumberEdit;

// The tab shown last, for the whole run.
inline int LastPropertiesPage = 0;

class ObjectPropertiesDialog : public QDialog {
 public:
  ObjectPropertiesDialog(pageview::CRectCom& object, bool multiple, bool direct, QWidget* parent = nullptr);
  ~ObjectPropertiesDialog() override;

  std::uint32_t m_changeMask = 0;

  QWidget* Control(int id) const;
  NumberEdit* Edit(int id) const;
  BorderPage& Border() { return *border_; }
  void ShowPage(int page);
  void Step(int editId, bool up);
  // A colour button (1280 shadow, 1263 outline, 1260 and 1287 fill, 1290
  // pattern background) opens the colour popup under it, or closes it.
  void OnColourButton(int id);
  ColorPalettePopup& ColorPopup() { return *colorPopup_; }
  void OnFont();
  void OnFillPicture();
  void OnFillGradient();
  void OnPictureButton();
  void accept() override;

  // The picture chooser behind "图像设置(&P)" and "图像(&S)": the path
  // (GBK) and the placement, or none when cancelled (the placement is still
  // taken back). Tests put a double here.
  struct PictureChoice {
    std::optional<std::string> path;
    int placement = 0;
  };
  using PictureChooser = std::function<PictureChoice(QWidget* parent, int kind, int placement)>;
  static PictureChooser& ThePictureChooser();

 protected:
  bool event(QEvent* event) override;

 private:
  void ApplyFillRule();
  void ApplyShadowRule();
  void ApplyWidthRule();
  bool Validate();
  void ApplySingle();
  void ApplyMultiple();
  void Disable(std::initializer_list<int> ids);
  // The working colour a colour button shows; none for another id.
  platform::ColorRef* ColourOfButton(int id);

  pageview::CRectCom& object_;
  bool multiple_;
  bool direct_;
  std::uint32_t parts_ = 0;
  QTabBar* tabs_;
  QStackedWidget* pages_;
  std::unique_ptr<BorderPage> border_;
  ColorPalettePopup* colorPopup_ = nullptr;
  // The working values.
  int lineType_, shadowDir_, fillKind_, pattern_, placement_;
  platform::ColorRef lineColour_, shadowColour_, fillColour_, patternBack_, textColour_;
  std::string picturePath_, fillGradientText_;
  pageview::LogFont font_;
  std::int16_t hAlign_, vAlign_;
  bool fontChanged_ = false;
};

// The properties command (KA) and the double click of the page window: the
// selected objects edited through the dialog (one object, or several
// through a template), in one undo record.
void EditSelectedObjectProperties(pageview::CMainView& view, bool direct);

}  // namespace dialogs
