// The image file and placement dialog: the pictures of the program's
// picture folder as pages of 20 thumbnails, any other picture file through
// the file chooser, the 13 placements and a preview. One dialog serves six
// purposes told by its kind: foreground and background picture codes (0, 1),
// the picture fill of an area (2), the paper background (3), a picture box
// (4) and an object's background picture (5).
#pragma once

#include <QDialog>
#include <array>
#include <string>
#include <vector>

class QComboBox;
class QPushButton;

namespace dialogs {

class CodeSamplePreview;
class ImagePreview;
class ImageThumbnail;

class ImageFileDialog : public QDialog {
 public:
  ImageFileDialog(int kind, QWidget* parent = nullptr);

  int kind;
  int placement = 10;  // PicturePlacement; kinds 3 to 5 set it before and read it after
  std::string codeText;
  std::vector<std::string> pictureFiles;  // GBK names in the picture folder
  int page = 0;
  int lastPage = -1;
  int selectedFile = -1;
  std::string picturePath;  // GBK: a bare name of the folder or a full path

  int exec() override;
  // The text of the choice; false without a picture or a placement.
  bool BuildCodeText(std::string& text);
  void ShowPage();
  void StepPage(int delta);
  // A click on thumbnail j (0 to 19) of the page shown.
  void ChooseThumbnail(int j);
  // "其它(&R)...".
  void ChooseOtherFile();
  void accept() override;

  QComboBox* Placements() const { return placements_; }
  ImageThumbnail* Thumbnail(int j) const { return thumbnails_[static_cast<std::size_t>(j)]; }
  ImagePreview* Picture() const { return picturePreview_; }
  CodeSamplePreview* Sample() const { return samplePreview_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  void UpdatePreview();
  QComboBox* placements_ = nullptr;  // 1099
  std::array<ImageThumbnail*, 20> thumbnails_{};
  QPushButton* previous_ = nullptr;  // 1101
  QPushButton* next_ = nullptr;      // 1103
  ImagePreview* picturePreview_ = nullptr;
  CodeSamplePreview* samplePreview_ = nullptr;
};

}  // namespace dialogs
