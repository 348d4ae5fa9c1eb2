// What the border settings of page objects and of the page body share: the
// reading of a gradient text, the reading of a border file with its three
// outcomes, the choosers behind "浏览(&V)" and "设置(&S)", and the
// page-body border dialog ("版芯边框设置对话框") that the page setup
// dialog opens from its button "版芯边框".
#pragma once

#include <QDialog>
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "textcore/border.h"

class QRadioButton;
class QPushButton;
class QLineEdit;

namespace document {
class PageFormat;
}

namespace dialogs {

class ColorCombo;
class NumberEdit;

// A GradientSpecText read into a kind, a count and 8 colour slots: a kind
// and up to 8 colours "(r,g,b)", stopping at the first that fails or is
// automatic; a lone number 0 to 29 names a preset of the code names. It
// counts only with 2 colours or more.
struct ParsedGradient {
  int kind = 0;
  int count = 0;
  std::array<std::uint32_t, 8> colours{};
};
ParsedGradient ParseGradientText(std::string_view gbk);

// Reading a border file into a border.
enum class BorderFileResult { kNotOpened, kFailed, kLoaded };
BorderFileResult LoadBorderFile(const std::filesystem::path& path, textcore::CBorder& border);

// The border file chosen with "浏览(&V)" (a ".bd" file in the folder BORDER
// of the program folder; GBK path), and the gradient text chosen with
// "设置(&S)"; none when cancelled. Tests put doubles here.
using BorderFileChooser = std::function<std::optional<std::string>(QWidget* parent)>;
BorderFileChooser& TheBorderFileChooser();
// The file a designed border is saved as ("请输入花边文件名:"; GBK path).
BorderFileChooser& TheBorderSaveChooser();
using GradientChooser = std::function<std::optional<std::string>(QWidget* parent)>;
GradientChooser& TheGradientChooser();
// Runs the border designer ("设计花边(&D)"); the window program installs it.
std::function<void(QWidget* parent)>& TheBorderDesigner();

// The border page of the object properties dialog and the page-body border
// dialog: width 1049 with its arrows 1036, inner distance 1055 with 1050,
// "边框颜色" 1116 with the colour 1320, "渐变边框" 1117 with "设置(&S)" 1395,
// the file 1037 with "浏览(&V)" 1396, and "设计花边(&D)" 1397.
class BorderPage {
 public:
  // Builds the controls into the parent's grid, from the settings given.
  BorderPage(QWidget* parent, int width, int distance, int colourMode, std::uint32_t colour);

  QWidget* Control(int id) const;
  int Width() const;
  int Distance() const;
  int ColourMode() const;  // 1 colour, 0 gradient
  std::uint32_t Colour() const;
  std::string FilePath() const;  // GBK
  const std::string& GradientText() const { return gradientText_; }
  // Enables or disables every control but the distance and the designer.
  void SetEnabled(bool enabled);
  QWidget* Root() const { return root_; }

  void OnRadio();
  void OnBrowse();
  void OnGradient();
  void Step(int arrowsId, bool up);

 private:
  QWidget* root_;
  NumberEdit* width_;
  NumberEdit* distance_;
  QRadioButton* single_;
  QRadioButton* gradient_;
  ColorCombo* colour_;
  QPushButton* gradientButton_;
  QLineEdit* file_;
  QPushButton* browse_;
  QPushButton* design_;
  std::string gradientText_;
};

class PageBodyBorderDialog : public QDialog {
 public:
  PageBodyBorderDialog(document::PageFormat& format, QWidget* parent = nullptr);
  BorderPage& Page() { return *page_; }
  ~PageBodyBorderDialog() override;
  void accept() override;

 private:
  document::PageFormat& format_;
  std::unique_ptr<BorderPage> page_;
};

}  // namespace dialogs
