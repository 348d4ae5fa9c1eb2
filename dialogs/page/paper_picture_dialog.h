// The picture file and placement dialog: the pictures of the program's
// picture folder as pages of 20 thumbnails, any other picture file chosen
// with the file dialog, one of 13 placement modes, and a preview of the
// picture placed in its area. One dialog serves six purposes (its kind):
// the custom foreground and background pictures of characters (0, 1), the
// picture fill of an area (2), the paper background (3), the picture of a
// picture box (4) and an object's background picture (5).
#pragma once

#include <QDialog>
#include <array>
#include <string>
#include <string_view>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;

namespace dialogs {

class ImageThumbnail;

class PaperPictureDialog : public QDialog {
 public:
  static constexpr int kThumbnailsPerPage = 20;
  static constexpr int kPlacementCount = 13;

  PaperPictureDialog(int kind, QWidget* parent = nullptr);

  // Set by the opener before the run; read back afterwards (kinds 3 to 5,
  // whatever the result). 10 (tile) unless set.
  int placement = 10;
  // What OK built (GBK): the file for kinds 3 to 5, an argument list for
  // kind 2, a whole "^#fp(" or "^#bp(" code for kinds 0 and 1.
  std::string codeText;

  int Kind() const { return kind_; }
  int Page() const { return page_; }
  int LastPage() const { return lastPage_; }
  int SelectedFile() const { return selectedFile_; }
  const std::string& PicturePath() const { return picturePath_; }
  const std::vector<std::string>& PictureFiles() const { return pictureFiles_; }
  ImageThumbnail* Thumbnail(int index) const { return thumbnails_[static_cast<std::size_t>(index)]; }
  QComboBox* PlacementList() const { return placements_; }

  // The buttons' work.
  void ShowPage(int page);
  void ChooseThumbnail(int index);  // 0 to 19 on the page shown
  void ChooseOtherFile();           // "其它(&R)..."
  void Confirm();                   // "确定(&O)"
  // The code text of the present choice; false when there is none.
  bool BuildCodeText(std::string& out) const;

 protected:
  void showEvent(QShowEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void UpdatePreview();
  void ListPictureFolder();

  int kind_;
  std::vector<std::string> pictureFiles_;  // GBK names in the picture folder
  int page_ = 0;
  int lastPage_ = -1;
  int selectedFile_ = -1;
  std::string picturePath_;  // GBK: a bare name of the folder or a full path
  bool initialised_ = false;
  std::array<ImageThumbnail*, kThumbnailsPerPage> thumbnails_{};
  QComboBox* placements_ = nullptr;
  QPushButton* previous_ = nullptr;
  QPushButton* next_ = nullptr;
  QLabel* preview_ = nullptr;     // kinds 2 to 5: the picture placed in its area
  QLabel* codeSample_ = nullptr;  // kinds 0 and 1: the code the choice makes
};

// The folder of the last file chosen with "其它(&R)..." (GBK), for the whole
// run.
std::string& LastPictureFolder();

}  // namespace dialogs
