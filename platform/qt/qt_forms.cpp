/*
 * Builds the parts that forms are made of: labels that act as buttons, a timer, a folder and file
 * chooser, a replaceable modal loop, and button and background pictures painted in code. A label
 * turns mouse events into signals, and its one-pixel border is drawn on top of whatever QLabel
 * painted. In the chooser, a picked drive or folder goes through one folder change, which refills
 * both lists and selects the matching drive, while a picked file leaves as a signal with its full
 * path. A modal window first looks for an installed runner, shared by all windows in the process,
 * and falls back to Qt's own loop.
 */
#include "platform/qt/qt_forms.h"

#include <QComboBox>
#include <QDir>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QStorageInfo>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/files.h"

namespace platform {

// ---- FormLabel ----

FormLabel::FormLabel(QWidget* parent) : QLabel(parent) {
  // Without tracking, Qt sends move events only while a button is held, and hovered() would not
  // fire for a pointer passing over.
  setMouseTracking(true);
  foreColor_ = palette().color(QPalette::ButtonText);
}

FormLabel::FormLabel(const QString& caption, QWidget* parent) : FormLabel(parent) { setText(caption); }

// Style 1 draws the border and other values draw none. An unchanged style returns early, so
// setting it on each mouse move costs no repaint.
void FormLabel::setBorderStyle(int style) {
  if (style == borderStyle_) return;
  borderStyle_ = style;
  update();
}

// QLabel draws its text in the WindowText role, so the colour goes into the widget's own palette
// as well as the field.
void FormLabel::setForeColor(const QColor& c) {
  foreColor_ = c;
  QPalette p = palette();
  p.setColor(QPalette::WindowText, c);
  setPalette(p);
}

// Accepting the press keeps it from the parent and has Qt send the matching release here, even
// when the pointer has left the label by then.
void FormLabel::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) {
    down_ = true;
    emit pressed();
  }
  e->accept();
}

void FormLabel::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  // The flag is cleared before any signal goes out, so a slot that opens another window does not
  // find the label still held down.
  const bool wasDown = down_;
  down_ = false;
  if (!rect().contains(e->position().toPoint())) {
    // Released away from the control: its border comes back, nothing runs.
    setBorderStyle(0);
    return;
  }
  // released() comes before clicked(), so a slot that resets the look has run before the action
  // starts. A release without a press here gives released() alone.
  emit released();
  if (wasDown) emit clicked();
  e->accept();
}

void FormLabel::mouseMoveEvent(QMouseEvent* e) {
  emit hovered();
  e->accept();
}

void FormLabel::paintEvent(QPaintEvent* e) {
  QLabel::paintEvent(e);
  if (borderStyle_ == 1) {
    QPainter p(this);
    p.setPen(QPen(QColor(0, 0, 0), 1));
    // drawRect with a one-pixel pen covers one pixel more than the rectangle's size. For a 40 by
    // 20 label the rectangle is 39 by 19, which puts the right and bottom lines on the last
    // visible pixels.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
  }
}

PictureButton::PictureButton(const QPixmap& picture, const QString& tooltip, QWidget* parent) : FormLabel(parent) {
  setPixmap(picture);
  setToolTip(tooltip);
  // One spare pixel on each side leaves room for the border around the centred picture: a 32 by 32
  // picture gives a 34 by 34 label.
  setFixedSize(picture.size() + QSize(2, 2));
  setAlignment(Qt::AlignCenter);
  setCursor(Qt::PointingHandCursor);
}

// ---- FormTimer ----

FormTimer::FormTimer(QObject* parent) : QObject(parent) {
  connect(&timer_, &QTimer::timeout, this, [this] {
    // A one-time job stops the timer before it runs, so a job that calls Start() again keeps the
    // timer it has just started.
    if (once_) timer_.stop();
    // The copy also keeps the running function alive when the job replaces tick_ through Start()
    // or RunOnFirstTick().
    auto job = tick_;  // the job may stop or restart the timer
    if (job) job();
  });
}

void FormTimer::Start(int intervalMs, std::function<void()> tick) {
  tick_ = std::move(tick);
  once_ = false;
  timer_.start(intervalMs);
}

// Shares the timer and the job slot with Start(), so whichever is called last replaces the other's
// job and interval.
void FormTimer::RunOnFirstTick(std::function<void()> job, int intervalMs) {
  tick_ = std::move(job);
  once_ = true;
  timer_.start(intervalMs);
}

void FormTimer::Stop() { timer_.stop(); }

// ---- FileListPanel ----

FileListPanel::FileListPanel(const QString& pattern, QWidget* parent)
    : QWidget(parent),
      pattern_(pattern),
      drives_(new QComboBox(this)),
      folders_(new QListWidget(this)),
      files_(new QListWidget(this)) {
  drives_->setObjectName("Drive1");
  folders_->setObjectName("Dir1");
  files_->setObjectName("File1");
  path_ = new QLabel(this);
  path_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  path_->setStyleSheet(QStringLiteral("color: #35506e;"));
  auto* left = new QVBoxLayout;
  left->addWidget(drives_);
  left->addWidget(folders_, 1);
  auto* row = new QHBoxLayout;
  row->addLayout(left, 1);
  row->addWidget(files_, 1);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(path_);
  column->addLayout(row, 1);
  // The drives come first because FillLists() selects among them; path_ must exist by then too,
  // since FillLists() sets its text.
  FillDrives();
  std::error_code ec;
  // If the current folder cannot be read, the path is empty and both lists start empty instead of
  // an exception being thrown.
  folder_ = std::filesystem::current_path(ec);
  FillLists();

  // activated fires for a user's choice and not for setCurrentIndex(), so the selection made in
  // FillLists() does not lead back into SetFolder().
  connect(drives_, &QComboBox::activated, this,
          [this](int index) { SetFolder(std::filesystem::path(drives_->itemData(index).toString().toStdString())); });
  connect(folders_, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
    std::string name = item->text().toStdString();
    if (name == "..") {
      SetFolder(folder_.parent_path());
    } else {
      SetFolder(folder_ / name);
    }
  });
  connect(files_, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) { ActivateFile(item->text()); });
}

void FileListPanel::FillDrives() {
  drives_->clear();
  // The root and the home folder are offered whatever is mounted; of the mounted volumes, those
  // under the usual places for removable and extra disks are added.
  std::vector<QString> roots{QStringLiteral("/"), QDir::homePath()};
  for (const QStorageInfo& s : QStorageInfo::mountedVolumes()) {
    QString root = s.rootPath();
    if (root.startsWith("/media") || root.startsWith("/mnt") || root.startsWith("/run/media")) roots.push_back(root);
  }
  for (const QString& r : roots) drives_->addItem(r, r);
}

// Changes folder only after the target has proved to be a readable directory; otherwise folder_
// and the lists stay untouched.
void FileListPanel::SetFolder(const std::filesystem::path& folder) {
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) return;
  // A folder that cannot be read keeps the list where it was.
  std::filesystem::directory_iterator probe(folder, ec);
  if (ec) return;
  folder_ = std::filesystem::absolute(folder, ec).lexically_normal();
  // Normalising can leave a trailing slash, which parent_path() removes: "/home/a/.." becomes
  // "/home/" and then "/home". With the slash left on, going up by ".." would stay in the same
  // folder. The root itself keeps its slash.
  if (folder_.has_filename() == false && folder_ != folder_.root_path()) folder_ = folder_.parent_path();
  FillLists();
}

void FileListPanel::FillLists() {
  folders_->clear();
  files_->clear();
  std::vector<std::string> dirs, names;
  std::error_code ec;
  // The error-code forms keep a failing read from throwing: the loop ends and the names gathered
  // so far are shown. Errors on a single entry go to fec, so such an entry is skipped without
  // ending the loop.
  for (std::filesystem::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code fec;
    std::string name = it->path().filename().string();
    if (it->is_directory(fec)) {
      // Folders whose names start with a dot are left out, and the pattern applies to files alone.
      // A link to a folder counts as a folder.
      if (!name.empty() && name[0] != '.') dirs.push_back(name);
    } else if (it->is_regular_file(fec) && WildcardMatchNoCase(pattern_.toStdString(), name)) {
      names.push_back(name);
    }
  }
  // Plain byte order, so "Zeta" comes before "alpha".
  std::sort(dirs.begin(), dirs.end());
  std::sort(names.begin(), names.end());
  if (folder_ != folder_.root_path()) folders_->addItem(QStringLiteral(".."));
  for (const auto& d : dirs) folders_->addItem(QString::fromStdString(d));
  for (const auto& n : names) files_->addItem(QString::fromStdString(n));
  folders_->setToolTip(QString::fromStdString(folder_.string()));
  path_->setText(QString::fromStdString(folder_.string()));
  // The drive list shows the drive that holds the folder.
  int best = 0;
  qsizetype bestLength = 0;
  const QString here = QString::fromStdString(folder_.string());
  for (int i = 0; i < drives_->count(); ++i) {
    const QString root = drives_->itemData(i).toString();
    // The longest root that holds the folder wins: for "/media/usb/jobs", "/media/usb" (10
    // characters) beats "/" (1). The added slash keeps "/media/usb" from matching "/media/usb2".
    if ((here == root || here.startsWith(root.endsWith('/') ? root : root + '/')) && root.size() > bestLength) {
      best = i;
      bestLength = root.size();
    }
  }
  drives_->setCurrentIndex(best);
}

QStringList FileListPanel::FileNames() const {
  QStringList out;
  for (int i = 0; i < files_->count(); ++i) out << files_->item(i)->text();
  return out;
}

// Accepts just a name that is in the list now, compared with case, and reports false without a
// signal for any other. A double click or Enter in the list comes through here as well.
bool FileListPanel::ActivateFile(const QString& name) {
  if (!FileNames().contains(name)) return false;
  emit fileActivated(QString::fromStdString((folder_ / name.toStdString()).string()));
  return true;
}

// ---- FormWindow ----

namespace {
// Empty by default, which lets RunModal() use exec().
ModalRunner g_modalRunner;
}

FormWindow::FormWindow(QWidget* parent) : QDialog(parent) { setModal(true); }

// The runner's return value stands in for the dialog's result code, so callers treat both ways
// alike.
int FormWindow::RunModal() {
  if (g_modalRunner) return g_modalRunner(*this);
  return exec();
}

// Hands back the previous runner so that a caller can put it back afterwards; an empty one
// restores exec().
ModalRunner SetModalRunner(ModalRunner runner) {
  ModalRunner old = std::move(g_modalRunner);
  g_modalRunner = std::move(runner);
  return old;
}

// ---- Pictures ----

QPixmap MakeButtonPicture(ButtonPicture kind, int size) {
  struct Look {
    QColor top, bottom;
    const char* glyph;
  };
  auto look = [&]() -> Look {
    switch (kind) {
      case ButtonPicture::Exit: return {QColor(236, 92, 80), QColor(160, 30, 30), "\u2715"};
      case ButtonPicture::Help: return {QColor(90, 170, 240), QColor(30, 90, 170), "?"};
      case ButtonPicture::Title: return {QColor(250, 200, 90), QColor(190, 120, 20), "\u8868"};
      case ButtonPicture::Parameters: return {QColor(120, 210, 140), QColor(40, 130, 60), "\u53c2"};
      case ButtonPicture::Reset: return {QColor(200, 200, 210), QColor(110, 110, 130), "\u21ba"};
      case ButtonPicture::Drawing: return {QColor(170, 140, 230), QColor(90, 60, 160), "\u56fe"};
      case ButtonPicture::About: return {QColor(100, 200, 210), QColor(30, 120, 140), "i"};
      case ButtonPicture::Face: return {QColor(240, 150, 200), QColor(170, 60, 120), "\u53d8"};
      case ButtonPicture::QuantityDrawing: return {QColor(150, 120, 220), QColor(70, 50, 140), "\u91cf"};
      case ButtonPicture::Emblem: return {QColor(230, 210, 150), QColor(150, 120, 60), "\u8def"};
      case ButtonPicture::Save: return {QColor(120, 210, 140), QColor(40, 130, 60), "\u2713"};
      case ButtonPicture::Keep: return {QColor(236, 92, 80), QColor(160, 30, 30), "\u21a9"};
    }
    // Reached for a value without a case above: a grey button with no sign on it.
    return {Qt::gray, Qt::darkGray, ""};
  }();
  QPixmap pm(size, size);
  // A new pixmap's content is undefined, and the corners outside the rounded body have to stay
  // see-through.
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient g(0, 0, 0, size);
  g.setColorAt(0, look.top);
  g.setColorAt(1, look.bottom);
  // The inset keeps the outline inside the pixmap: at size 32 the body runs from 1.5 to 30.5, with
  // a corner radius of about 7 and a sign 16 pixels high.
  QRectF r(1.5, 1.5, size - 3, size - 3);
  p.setPen(QPen(look.bottom.darker(140), 1.2));
  p.setBrush(g);
  p.drawRoundedRect(r, size * 0.22, size * 0.22);
  // A gloss over the upper half.
  QLinearGradient gloss(0, 0, 0, size / 2.0);
  gloss.setColorAt(0, QColor(255, 255, 255, 150));
  gloss.setColorAt(1, QColor(255, 255, 255, 20));
  p.setPen(Qt::NoPen);
  p.setBrush(gloss);
  p.drawRoundedRect(QRectF(4, 3, size - 8, size * 0.45), size * 0.18, size * 0.18);
  QFont f = p.font();
  f.setBold(true);
  f.setPixelSize(static_cast<int>(size * 0.5));
  p.setFont(f);
  // The sign is drawn twice, first as a dark half-transparent shadow one pixel down and right,
  // then in white over it.
  p.setPen(QColor(40, 30, 30, 120));
  p.drawText(r.translated(1, 1), Qt::AlignCenter, QString::fromUtf8(look.glyph));
  p.setPen(Qt::white);
  p.drawText(r, Qt::AlignCenter, QString::fromUtf8(look.glyph));
  return pm;
}

// Variants 0 and 2 share the blue sky and others get a warm one. Variant 2 stops after the sky and
// a foot strip; the rest go on to the ground, the grade line and the frame.
QPixmap MakeBackground(QSize size, int variant) {
  QPixmap pm(size);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  const int w = size.width(), h = size.height();
  QLinearGradient sky(0, 0, 0, h);
  if (variant == 0 || variant == 2) {
    sky.setColorAt(0, QColor(214, 232, 248));
    sky.setColorAt(0.62, QColor(246, 250, 255));
    sky.setColorAt(1, QColor(236, 230, 214));
  } else {
    sky.setColorAt(0, QColor(252, 226, 196));
    sky.setColorAt(0.62, QColor(255, 248, 236));
    sky.setColorAt(1, QColor(232, 238, 218));
  }
  p.fillRect(pm.rect(), sky);
  if (variant == 2) {
    // Dialogs: the sky alone with a thin ground line at the foot.
    QLinearGradient foot(0, h - 14, 0, h);
    foot.setColorAt(0, QColor(196, 170, 128, 0));
    foot.setColorAt(1, QColor(196, 170, 128, 200));
    p.fillRect(QRect(0, h - 14, w, 14), foot);
    return pm;
  }

  // A ground line along the road with the cut and fill of the earthwork.
  const double base = h * 0.80;
  QPainterPath ground;
  // Starts where the wave does: at x = 0 the second sine gives 12 * sin(1), about 10. The two
  // waves together stay within 34 pixels of the base line.
  ground.moveTo(0, base - 10);
  for (int x = 0; x <= w; x += 8) {
    double y = base - 22 * std::sin(x / 70.0) - 12 * std::sin(x / 23.0 + 1.0);
    ground.lineTo(x, y);
  }
  // The fill needs a closed shape down to the bottom edge, while ground stays open so that its
  // outline later follows the surface alone.
  QPainterPath earth = ground;
  earth.lineTo(w, h);
  earth.lineTo(0, h);
  earth.closeSubpath();
  QLinearGradient soil(0, base - 40, 0, h);
  soil.setColorAt(0, variant == 0 ? QColor(196, 170, 128) : QColor(176, 160, 120));
  soil.setColorAt(1, variant == 0 ? QColor(150, 118, 80) : QColor(120, 110, 80));
  p.fillPath(earth, soil);

  // The design grade: cut above it in one colour, fill below in another.
  QPainterPath grade;
  grade.moveTo(0, base);
  grade.lineTo(w, base);
  p.save();
  // The clip limits the tint below the base line to the soil, so the sky showing in a dip stays
  // clear. It is undone before the grade line, which has to cross the whole width.
  p.setClipPath(earth);
  p.fillRect(QRectF(0, base, w, h - base), QColor(120, 90, 60, 70));
  p.restore();
  p.setPen(QPen(variant == 0 ? QColor(200, 60, 40) : QColor(30, 110, 170), 2, Qt::DashLine));
  p.drawLine(QPointF(0, base), QPointF(w, base));
  p.setPen(QPen(QColor(90, 70, 50), 1.5));
  p.drawPath(ground);
  // Station ticks along the grade.
  p.setPen(QPen(QColor(80, 70, 60, 160), 1));
  for (int x = 20; x < w; x += 40) p.drawLine(QPointF(x, base - 4), QPointF(x, base + 4));

  // A pale frame around the menu area.
  p.setPen(QPen(QColor(255, 255, 255, 190), 1));
  // Half-transparent white, drawn last so that it lightens the ground and ticks behind it and
  // keeps text placed there readable.
  p.setBrush(QColor(255, 255, 255, 110));
  p.drawRoundedRect(QRectF(w * 0.04, h * 0.17, w * 0.92, h * 0.50), 10, 10);
  return pm;
}

}  // namespace platform
