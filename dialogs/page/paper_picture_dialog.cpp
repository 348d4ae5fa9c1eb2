/*
 * Lets the user pick a picture and a placement, and turns the two into a code text for the caller.
 * A picture comes either from the paged thumbnails of the common picture folder or from a file
 * dialog; both paths end in picturePath_, from which UpdatePreview draws the sample and Confirm
 * builds the result. selectedFile_ is an index into the whole folder list, or -1 when no listed
 * picture is chosen. The kind decides the caption, the form of the code text and whether a picture
 * or the text itself is previewed.
 */
#include "dialogs/page/paper_picture_dialog.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "dialogs/controls/small_controls.h"
#include "dialogs/files/file_choice.h"
#include "dialogs/page/print_properties_controls.h"
#include "document/app_services.h"
#include "pageobjects/pic.h"
#include "platform/cp936.h"
#include "platform/prompter.h"
#include "platform/qt/qt_device_context.h"
#include "platform/qt/qt_text.h"

namespace dialogs {

namespace {

using platform::G;

// clang-format off
constexpr const char* kCaptions[] = {
    "字图像前景自定义对话框", "字图像背景自定义对话框", "填充用图像设置对话框",
    "纸张背景图像设置对话框", "图片框图像文件设置对话框", "对象底图设置对话框"};
// The index of an entry is the placement value itself: it goes into the code text and to the
// picture renderer. Reordering the entries would change what existing numbers mean.
constexpr const char* kPlacements[PaperPictureDialog::kPlacementCount] = {
    "缩放", "上边左", "上边中", "上边右", "中间左", "中间", "中间右",
    "下边左", "下边中", "下边右", "平辅", "无变形缩放平辅", "无变形缩放居中"};
// clang-format on

bool EndsWithJpg(const std::string& path) {
  // A bare ".jpg" does not count as an ending, since cutting it off would leave an empty name.
  if (path.size() <= 4) return false;
  std::string ending = path.substr(path.size() - 4);
  std::transform(ending.begin(), ending.end(), ending.begin(),
                 [](char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
  return ending == ".jpg";
}

}  // namespace

// One folder shared by all callers in the process. It starts empty, and ChooseOtherFile replaces
// it only after a picture has loaded with a usable size.
std::string& LastPictureFolder() {
  static std::string folder;
  return folder;
}

// The kind is clamped to the six captions, so 7 acts as 5 and a negative kind as 0.
PaperPictureDialog::PaperPictureDialog(int kind, QWidget* parent) : QDialog(parent), kind_(std::clamp(kind, 0, 5)) {
  setWindowTitle(DialogText(kCaptions[kind_]));
  auto* layout = new QHBoxLayout(this);

  // The common pictures: four columns, five rows, and the page buttons.
  auto* common = new QGroupBox(DialogText("常用图像"), this);
  auto* grid = new QGridLayout(common);
  for (int j = 0; j < kThumbnailsPerPage; ++j) {
    auto* thumbnail = new ImageThumbnail(common);
    thumbnail->setObjectName(QString::number(1153 + j));
    thumbnail->setFixedSize(64, 48);
    // Sends the thumbnails' mouse clicks through eventFilter, which selects and confirms.
    thumbnail->installEventFilter(this);
    thumbnails_[static_cast<std::size_t>(j)] = thumbnail;
    grid->addWidget(thumbnail, j / 4, j % 4);
  }
  previous_ = new QPushButton(DialogText("上一页(&P)"), common);
  previous_->setObjectName(QStringLiteral("1101"));
  next_ = new QPushButton(DialogText("下一页(&N)"), common);
  next_->setObjectName(QStringLiteral("1103"));
  auto* other = new QPushButton(DialogText("其它(&R)..."), common);
  other->setObjectName(QStringLiteral("1100"));
  grid->addWidget(previous_, 5, 0, 1, 2);
  grid->addWidget(next_, 5, 2, 1, 2);
  grid->addWidget(other, 6, 0, 1, 4);
  layout->addWidget(common);

  // The preview, the placement and the buttons.
  auto* right = new QVBoxLayout;
  auto* previewBox = new QGroupBox(DialogText("预览"), this);
  auto* previewLayout = new QVBoxLayout(previewBox);
  preview_ = new QLabel(previewBox);
  preview_->setObjectName(QStringLiteral("1102"));
  preview_->setFixedSize(160, 120);
  preview_->setFrameShape(QFrame::Box);
  previewLayout->addWidget(preview_);
  codeSample_ = new QLabel(previewBox);
  codeSample_->setObjectName(QStringLiteral("1075"));
  codeSample_->setFixedSize(160, 120);
  codeSample_->setAutoFillBackground(true);
  QPalette white = codeSample_->palette();
  white.setColor(QPalette::Window, Qt::white);
  codeSample_->setPalette(white);
  previewLayout->addWidget(codeSample_);
  right->addWidget(previewBox);
  right->addWidget(new QLabel(DialogText("放置方式:"), this));
  placements_ = new QComboBox(this);
  placements_->setObjectName(QStringLiteral("1099"));
  for (const char* text : kPlacements) placements_->addItem(DialogText(text));
  right->addWidget(placements_);
  right->addStretch();
  auto* ok = new QPushButton(DialogText("确定(&O)"), this);
  ok->setObjectName(QStringLiteral("1"));
  ok->setDefault(true);
  auto* cancel = new QPushButton(DialogText("取消(&C)"), this);
  cancel->setObjectName(QStringLiteral("2"));
  right->addWidget(ok);
  right->addWidget(cancel);
  layout->addLayout(right);

  (kind_ <= 1 ? preview_ : codeSample_)->hide();

  connect(previous_, &QPushButton::clicked, this, [this] { ShowPage(page_ - 1); });
  connect(next_, &QPushButton::clicked, this, [this] { ShowPage(page_ + 1); });
  connect(other, &QPushButton::clicked, this, [this] { ChooseOtherFile(); });
  // The activated signal comes only from the user's choice, so setting the index from code does
  // not redraw the preview.
  connect(placements_, qOverload<int>(&QComboBox::activated), this, [this](int) { UpdatePreview(); });
  connect(ok, &QPushButton::clicked, this, [this] { Confirm(); });
  connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
}

// Collects the plain file names in the order the directory iterator gives them, converted to GBK.
// A folder that cannot be opened sets the error code and leaves the list empty instead of
// throwing.
void PaperPictureDialog::ListPictureFolder() {
  pictureFiles_.clear();
  std::error_code ec;
  const std::filesystem::path folder = pageview::PictureFolder();
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_directory(ec)) continue;
    const std::string name = platform::Utf8ToGbk(it->path().filename().string());
    if (name.empty() || name[0] == '.') continue;  // hidden
    pictureFiles_.push_back(name);
  }
  const int count = static_cast<int>(pictureFiles_.size());
  // The index of the last page, rounded up: with 20 thumbnails per page, 20 files give 0, 21 give
  // 1, and an empty folder gives -1.
  lastPage_ = (count + kThumbnailsPerPage - 1) / kThumbnailsPerPage - 1;
}

void PaperPictureDialog::showEvent(QShowEvent* event) {
  // Runs on the first showing only, so hiding and showing the dialog again keeps the page and the
  // selection.
  if (!initialised_) {
    initialised_ = true;
    ListPictureFolder();
    page_ = 0;
    placements_->setCurrentIndex(placement >= 0 && placement < kPlacementCount ? placement : -1);
    selectedFile_ = -1;
    ShowPage(0);
    UpdatePreview();
  }
  QDialog::showEvent(event);
}

void PaperPictureDialog::ShowPage(int page) {
  // Paging before the first showing needs the file list too. Setting the flag here makes showEvent
  // skip its own setup, so the requested page stays.
  if (!initialised_) {
    initialised_ = true;
    ListPictureFolder();
    placements_->setCurrentIndex(placement >= 0 && placement < kPlacementCount ? placement : -1);
  }
  // The upper bound is raised to 0 because an empty folder has lastPage_ -1, and std::clamp needs
  // ordered bounds. Both page buttons are then disabled.
  page_ = std::clamp(page, 0, std::max(0, lastPage_));
  previous_->setEnabled(page_ > 0);
  next_->setEnabled(page_ < lastPage_);
  const std::filesystem::path folder = pageview::PictureFolder();
  for (int j = 0; j < kThumbnailsPerPage; ++j) {
    ImageThumbnail* t = thumbnails_[static_cast<std::size_t>(j)];
    // Position in the whole list: thumbnail 3 on page 2 is file 43 with 20 per page. Slots past
    // the end get an empty path.
    const int index = page_ * kThumbnailsPerPage + j;
    t->Path = index < static_cast<int>(pictureFiles_.size())
                  ? platform::Utf8ToGbk(
                        (folder / platform::GbkToUtf8(pictureFiles_[static_cast<std::size_t>(index)])).string())
                  : std::string();
    // Compared by list index, so a selection shows again when the user pages back to it.
    if (index == selectedFile_) t->Select();
    else t->Deselect();
    t->update();
  }
}

void PaperPictureDialog::ChooseThumbnail(int j) {
  const int index = page_ * kThumbnailsPerPage + j;
  // A click on an empty slot changes nothing.
  if (j < 0 || j >= kThumbnailsPerPage || index >= static_cast<int>(pictureFiles_.size())) return;
  selectedFile_ = index;
  for (int k = 0; k < kThumbnailsPerPage; ++k) {
    if (k == j) thumbnails_[static_cast<std::size_t>(k)]->Select();
    else thumbnails_[static_cast<std::size_t>(k)]->Deselect();
  }
  UpdatePreview();
}

void PaperPictureDialog::ChooseOtherFile() {
  const std::optional<std::string> chosen =
      document::CurrentShell().ChooseFileToOpen(G("请选择图像文件:"), PictureFileFilter(), LastPictureFolder());
  if (!chosen || chosen->empty()) return;
  pageview::CPic picture;
  picture.LoadFromFile(*chosen);
  const platform::Size size = picture.GetSizeTenthMm();
  // The file is loaded here only to test it. A picture without a positive size is refused, and the
  // earlier choice stays in force.
  if (size.cx <= 0 || size.cy <= 0) {
    platform::AfxMessageBox(G("图像文件坏或图像格式错误,不能装入!"), platform::MB_OK | platform::MB_ICONSTOP);
    return;
  }
  const std::size_t cut = chosen->find_last_of("\\/");
  if (cut != std::string::npos) LastPictureFolder() = chosen->substr(0, cut);
  picturePath_ = *chosen;
  // Must be cleared before UpdatePreview, which would otherwise overwrite picturePath_ with the
  // listed file.
  selectedFile_ = -1;
  for (ImageThumbnail* t : thumbnails_) t->Deselect();
  UpdatePreview();
}

// Kinds 0 and 1 give a complete code, kind 2 the placement and name, and higher kinds the name
// alone. For "tree.jpg" with placement 5 these are "^#fp(5,tree)", "^#bp(5,tree)", "5,tree" and
// "tree". Without a picture or a placement it returns false and leaves out untouched.
bool PaperPictureDialog::BuildCodeText(std::string& out) const {
  const int mode = placements_->currentIndex();
  if (picturePath_.empty() || mode < 0) return false;
  out.clear();
  if (kind_ == 0) out = "^#fp(";
  if (kind_ == 1) out = "^#bp(";
  if (kind_ <= 2) out += std::to_string(mode) + ",";
  // The picture loader adds ".jpg" again to a name without a dot.
  std::string path = picturePath_;
  if (EndsWithJpg(path)) path.resize(path.size() - 4);
  out += path;
  if (kind_ <= 1) out += ")";
  return true;
}

// Brings picturePath_ up to date from the selection first, so it has to run after each change of
// selectedFile_. A listed picture leaves its bare file name there, one from the file dialog the
// path as chosen.
void PaperPictureDialog::UpdatePreview() {
  if (selectedFile_ >= 0 && selectedFile_ < static_cast<int>(pictureFiles_.size()))
    picturePath_ = pictureFiles_[static_cast<std::size_t>(selectedFile_)];
  std::string code;
  const bool built = BuildCodeText(code);
  if (kind_ <= 1) {
    codeSample_->setText(built ? platform::FromGbk(code) : QString());
    return;
  }
  // The picture in a white area, placed as chosen.
  QPixmap area(preview_->size());
  area.fill(Qt::white);
  if (built) {
    pageview::CPic picture;
    if (picture.LoadFromFile(picturePath_)) {
      // The painter lives in this inner block so that it has finished with the pixmap before the
      // label takes it.
      QPainter painter(&area);
      platform::DeviceCaps caps;
      caps.horzRes = area.width();
      caps.vertRes = area.height();
      platform::QtDeviceContext dc(painter, caps);
      pageview::PictureDrawParams params(dc, 0, 0);
      params.width = area.width();
      params.height = area.height();
      params.placement = placements_->currentIndex();
      params.background = platform::RGB(255, 255, 255);
      picture.Render(params);
    }
  }
  preview_->setPixmap(area);
}

// Stores the placement, then accepts if a code text can be built. Otherwise codeText keeps its old
// value and the dialog is rejected.
void PaperPictureDialog::Confirm() {
  if (placements_->currentIndex() >= 0) placement = placements_->currentIndex();
  if (BuildCodeText(codeText)) {
    accept();
  } else {
    reject();
  }
}

void PaperPictureDialog::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    Confirm();
    return;
  }
  QDialog::mouseDoubleClickEvent(event);
}

bool PaperPictureDialog::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    for (int j = 0; j < kThumbnailsPerPage; ++j) {
      if (watched != thumbnails_[static_cast<std::size_t>(j)] || mouse->button() != Qt::LeftButton) continue;
      ChooseThumbnail(j);
      if (event->type() == QEvent::MouseButtonDblClick) Confirm();
      // Consuming the event keeps a double click from also reaching the dialog's own handler,
      // which would confirm a second time.
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace dialogs
