/*
 * Pairs a picture with a placement and turns the two into code text or, for the higher kinds, a
 * bare path. exec reads the picture folder, resets paging and selection, then runs the modal loop.
 * Thumbnail clicks set selectedFile, from which UpdatePreview copies the name to picturePath; a
 * file from the chooser goes to picturePath directly and sets selectedFile to -1. BuildCodeText
 * reads picturePath and the placement box, both for the sample preview and for the final answer in
 * accept.
 */
#include "dialogs/codes/image_file_dialog.h"
#include "dialogs/controls/dialog_buttons.h"
#include "dialogs/controls/dialog_text.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>

#include "dialogs/codes/code_choice.h"
#include "dialogs/codes/code_previews.h"
#include "dialogs/controls/small_controls.h"
#include "pageobjects/pic.h"
#include "platform/cp936.h"
#include "platform/prompter.h"
#include "platform/qt/qt_text.h"

namespace dialogs {

namespace {

using text::U;

constexpr int kPerPage = 20;

// A name of four bytes or fewer fails, so ".jpg" alone is no match while "a.JPG" is. The lambda
// takes unsigned char because tolower is undefined for negative values, which GBK bytes could give
// as plain char.
bool EndsWithJpg(const std::string& path) {
  if (path.size() <= 4) return false;
  std::string ending = path.substr(path.size() - 4);
  std::transform(ending.begin(), ending.end(), ending.begin(), [](unsigned char c) { return std::tolower(c); });
  return ending == ".jpg";
}

}  // namespace

ImageFileDialog::ImageFileDialog(int kindValue, QWidget* parent) : QDialog(parent), kind(kindValue) {
  auto* layout = new QHBoxLayout(this);
  auto* left = new QVBoxLayout;
  auto* previewGroup = new QGroupBox(U("预览"), this);
  auto* previewLayout = new QVBoxLayout(previewGroup);
  picturePreview_ = new ImagePreview(previewGroup);
  picturePreview_->setObjectName(QStringLiteral("1102"));
  picturePreview_->setMinimumSize(200, 150);
  samplePreview_ = new CodeSamplePreview(previewGroup);
  samplePreview_->setObjectName(QStringLiteral("1075"));
  samplePreview_->background = 0xFFFFFF;
  samplePreview_->setMinimumSize(200, 150);
  previewLayout->addWidget(picturePreview_);
  previewLayout->addWidget(samplePreview_);
  left->addWidget(previewGroup);
  left->addWidget(new QLabel(U("放置方式:"), this));
  placements_ = new QComboBox(this);
  placements_->setObjectName(QStringLiteral("1099"));
  left->addWidget(placements_);
  const OkCancelButtons buttons = AddOkCancel(this, "确定(&O)", "取消(&C)", Qt::Vertical);
  left->addWidget(buttons.box);
  layout->addLayout(left);

  auto* pictures = new QGroupBox(U("常用图像"), this);
  auto* picturesLayout = new QVBoxLayout(pictures);
  auto* grid = new QGridLayout;
  for (int j = 0; j < kPerPage; ++j) {
    auto* t = new ImageThumbnail(pictures);
    t->setObjectName(QString::number(1153 + j));
    t->setMinimumSize(64, 52);
    // The dialog watches its thumbnails through eventFilter, which finds the slot number j by
    // comparing pointers.
    t->installEventFilter(this);
    grid->addWidget(t, j / 4, j % 4);
    thumbnails_[static_cast<std::size_t>(j)] = t;
  }
  picturesLayout->addLayout(grid);
  auto* pageRow = new QHBoxLayout;
  previous_ = new QPushButton(U("上一页(&P)"), pictures);
  previous_->setObjectName(QStringLiteral("1101"));
  next_ = new QPushButton(U("下一页(&N)"), pictures);
  next_->setObjectName(QStringLiteral("1103"));
  auto* other = new QPushButton(U("其它(&R)..."), pictures);
  other->setObjectName(QStringLiteral("1100"));
  pageRow->addWidget(previous_);
  pageRow->addWidget(next_);
  pageRow->addWidget(other);
  picturesLayout->addLayout(pageRow);
  layout->addWidget(pictures);
  connect(previous_, &QPushButton::clicked, this, [this] { StepPage(-1); });
  connect(next_, &QPushButton::clicked, this, [this] { StepPage(1); });
  connect(other, &QPushButton::clicked, this, &ImageFileDialog::ChooseOtherFile);

  // The position in this list is the placement number that BuildCodeText writes, so the order must
  // not change: index 0 is "缩放" and the default placement 10 is "平辅".
  static constexpr const char* kPlacements[] = {"缩放", "上边左",         "上边中",        "上边右", "中间左",
                                                "中间", "中间右",         "下边左",        "下边中", "下边右",
                                                "平辅", "无变形缩放平辅", "无变形缩放居中"};
  for (const char* p : kPlacements) placements_->addItem(U(p));
  static constexpr const char* kCaptions[] = {"字图像前景自定义对话框",   "字图像背景自定义对话框",
                                              "填充用图像设置对话框",     "纸张背景图像设置对话框",
                                              "图片框图像文件设置对话框", "对象底图设置对话框"};
  // The clamp protects just the caption lookup; kind itself keeps the value passed in.
  setWindowTitle(U(kCaptions[std::clamp(kind, 0, 5)]));
  if (kind >= 2) samplePreview_->hide();
  else picturePreview_->hide();
}

// Prepares a fresh listing for each run. picturePath is not cleared here, and with selectedFile at
// -1 UpdatePreview leaves it alone, so a path set before the first run shows up as the current
// picture.
int ImageFileDialog::exec() {
  // The picture folder's files, whatever their kind.
  pictureFiles.clear();
  // With an error code the iterator does not throw when the folder cannot be opened; the loop is
  // then empty and the dialog opens without thumbnails.
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(pageview::PictureFolder(), ec)) {
    const std::string name = entry.path().filename().string();
    if (!entry.is_regular_file(ec) || name.empty() || name[0] == '.') continue;
    pictureFiles.push_back(platform::Utf8ToGbk(name));
  }
  // Directory order is unspecified. Sorting by GBK bytes gives stable pages, and selectedFile is
  // an index into this sorted list.
  std::sort(pictureFiles.begin(), pictureFiles.end());
  page = 0;
  const int files = static_cast<int>(pictureFiles.size());
  // Rounds up to whole pages and makes the result zero-based: 20 files give 0, 21 files give 1,
  // and no files give -1, which disables both page buttons.
  lastPage = (files + kPerPage - 1) / kPerPage - 1;
  // A placement outside 0 to 12 leaves the box without a selection, and BuildCodeText then fails
  // until the user picks one.
  placements_->setCurrentIndex(placement >= 0 && placement <= 12 ? placement : -1);
  // The unique connection keeps a second exec of the same dialog from connecting the slot twice.
  connect(placements_, &QComboBox::currentIndexChanged, this, &ImageFileDialog::UpdatePreview, Qt::UniqueConnection);
  selectedFile = -1;
  ShowPage();
  UpdatePreview();
  return QDialog::exec();
}

void ImageFileDialog::ShowPage() {
  previous_->setEnabled(page > 0);
  next_->setEnabled(page < lastPage);
  for (int j = 0; j < kPerPage; ++j) {
    const int index = page * kPerPage + j;
    ImageThumbnail* t = thumbnails_[static_cast<std::size_t>(j)];
    // Slots past the end of the list get an empty path, which clears what the previous page left
    // there.
    t->Path =
        index < static_cast<int>(pictureFiles.size()) ? pictureFiles[static_cast<std::size_t>(index)] : std::string();
    // The mark is worked out from the file index, so it disappears when paging away and returns
    // when paging back. A selectedFile of -1 matches no slot.
    if (selectedFile == index) t->Select();
    else t->Deselect();
    t->update();
  }
}

void ImageFileDialog::StepPage(int delta) {
  // lastPage is -1 for an empty folder; std::clamp needs an upper bound not below the lower one,
  // hence the max with 0.
  const int next = std::clamp(page + delta, 0, std::max(lastPage, 0));
  if (next == page) return;
  page = next;
  ShowPage();
}

// Slots without a file are ignored: with 45 files on page 2, j = 4 is file 44, the last one, and j
// = 5 does nothing.
void ImageFileDialog::ChooseThumbnail(int j) {
  const int index = page * kPerPage + j;
  if (j < 0 || j >= kPerPage || index >= static_cast<int>(pictureFiles.size())) return;
  selectedFile = index;
  for (int k = 0; k < kPerPage; ++k) {
    if (k == j) thumbnails_[static_cast<std::size_t>(k)]->Select();
    else thumbnails_[static_cast<std::size_t>(k)]->Deselect();
  }
  UpdatePreview();
}

// Takes a picture from anywhere on disk. The file is loaded once as a test, and a width or height
// of zero or less counts as unreadable; until all tests pass, the earlier choice stays as it was.
void ImageFileDialog::ChooseOtherFile() {
  const std::optional<std::string> path = ThePictureFileChooser()(this, platform::G("请选择图像文件:"));
  if (!path) return;
  pageview::CPic picture;
  picture.LoadFromFile(*path);
  const auto size = picture.GetSizeTenthMm();
  if (size.cx <= 0 || size.cy <= 0) {
    platform::AfxMessageBox(platform::G("图像文件坏或图像格式错误,不能装入!"), platform::MB_OK | platform::MB_ICONSTOP);
    return;
  }
  picture.FreeData();
  // The codes of kinds 0 to 2 carry the name; the others keep the picture.
  if (kind <= 2 && RefusePictureName(*path, false)) return;
  picturePath = *path;
  // Must be reset before UpdatePreview, which would otherwise replace the new path with the name
  // of the selected thumbnail.
  selectedFile = -1;
  for (ImageThumbnail* t : thumbnails_) t->Deselect();
  UpdatePreview();
}

// With placement 10 and "a.jpg", kind 0 gives "^#fp(10,a)", kind 2 gives "10,a" for the caller to
// wrap, and kinds 3 to 5 give "a" without the placement. It also shortens picturePath itself,
// which is why it is not const.
bool ImageFileDialog::BuildCodeText(std::string& text) {
  text.clear();
  if (picturePath.empty() || placements_->currentIndex() < 0) return false;
  if (kind == 0) text = "^#fp(";
  if (kind == 1) text = "^#bp(";
  if (kind <= 2) text += std::to_string(placements_->currentIndex()) + ",";
  // A ".jpg" ending is left to the picture loader, which adds it again.
  if (EndsWithJpg(picturePath)) picturePath.resize(picturePath.size() - 4);
  text += picturePath;
  if (kind <= 1) text += ")";
  return true;
}

void ImageFileDialog::UpdatePreview() {
  if (selectedFile >= 0 && selectedFile < static_cast<int>(pictureFiles.size()))
    picturePath = pictureFiles[static_cast<std::size_t>(selectedFile)];
  if (kind <= 1) {
    std::string text;
    // The sample line is a form code, the picture code and the letters it applies to; an
    // incomplete choice empties the line.
    samplePreview_->lines[0] = BuildCodeText(text) ? CurrentForm(0x82, 0xE5) + text + "EFAD" : std::string();
    samplePreview_->update();
  } else {
    // Reset first, so that -1 remains when either the picture or the placement is missing.
    picturePreview_->placement = -1;
    if (!picturePath.empty() && placements_->currentIndex() >= 0) {
      picturePreview_->placement = placements_->currentIndex();
      picturePreview_->path = picturePath;
    }
    picturePreview_->update();
  }
}

void ImageFileDialog::accept() {
  // Kinds 3 to 5 have no placement in their text, so their callers read it from this member.
  if (placements_->currentIndex() >= 0) placement = placements_->currentIndex();
  // An incomplete choice closes the dialog as if cancelled.
  if (!BuildCodeText(codeText)) {
    reject();
    return;
  }
  // A picture of the folder whose name the code cannot hold: the dialog
  // stays open for another choice.
  if (kind <= 2 && RefusePictureName(picturePath, false)) return;
  QDialog::accept();
}

bool ImageFileDialog::eventFilter(QObject* watched, QEvent* event) {
  for (int j = 0; j < kPerPage; ++j) {
    if (watched != thumbnails_[static_cast<std::size_t>(j)]) continue;
    // Qt sends a press before the double click, so the thumbnail is already chosen when accept
    // runs. The event still goes on to the base class and the thumbnail.
    if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
      ChooseThumbnail(j);
    else if (event->type() == QEvent::MouseButtonDblClick) accept();
  }
  return QDialog::eventFilter(watched, event);
}

void ImageFileDialog::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) accept();
}

}  // namespace dialogs
