#include "app/shell/splash_window.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygon>
#include <QScreen>
#include <QTimerEvent>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "platform/files.h"
#include "platform/qt/qt_font_faces.h"

namespace app {

namespace {

bool splashEnabled = false;
SplashWindow* splash = nullptr;
std::filesystem::path pictureFolder;

// The program's title, drawn where the title picture goes.
void DrawTitle(QPainter& p, int x, int y, const QColor& color) {
  QFont f(QStringLiteral("Sans Serif"));
  f.setPixelSize(54);
  f.setBold(true);
  f.setItalic(true);
  p.setFont(f);
  p.setPen(color);
  p.drawText(QRect(x, y, 460, 70), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("EFAD2000"));
  QFont sub(QStringLiteral("Sans Serif"));
  sub.setPixelSize(20);
  sub.setBold(true);
  p.setFont(sub);
  p.drawText(QRect(x + 4, y + 72, 460, 28), Qt::AlignLeft | Qt::AlignVCenter,
             QString::fromUtf8("文字处理与表格编辑系统"));
}

// The logo: a page with ruled lines and a pen, filled with the brush.
void DrawLogo(QPainter& p, int x, int y, const QBrush& brush) {
  QPainterPath path;
  path.addRect(x, y, 60, 80);
  for (int i = 0; i < 5; ++i) path.addRect(x + 8, y + 12 + i * 13, 44, 4);
  path.setFillRule(Qt::OddEvenFill);
  QPolygon pen;
  pen << QPoint(x + 70, y + 78) << QPoint(x + 110, y + 8) << QPoint(x + 120, y + 14) << QPoint(x + 80, y + 84);
  path.addPolygon(pen);
  p.setPen(Qt::NoPen);
  p.setBrush(brush);
  p.drawPath(path);
}

// A frame of the given width around the rectangle, each band shaded across
// its width through the three colours.
void DrawGradientFrame(QPainter& p, const QRect& inner, int width, const QColor& a, const QColor& b, const QColor& c) {
  const QRect outer = inner.adjusted(-width, -width, width, width);
  auto band = [&](QPolygon poly, QPointF from, QPointF to) {
    QLinearGradient g(from, to);
    g.setColorAt(0, a);
    g.setColorAt(0.5, b);
    g.setColorAt(1, c);
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawPolygon(poly);
  };
  const QPoint o1 = outer.topLeft(), o2(outer.right() + 1, outer.top()), o3(outer.right() + 1, outer.bottom() + 1),
               o4(outer.left(), outer.bottom() + 1);
  const QPoint i1 = inner.topLeft(), i2(inner.right() + 1, inner.top()), i3(inner.right() + 1, inner.bottom() + 1),
               i4(inner.left(), inner.bottom() + 1);
  band(QPolygon({o1, o2, i2, i1}), QPointF(0, outer.top()), QPointF(0, inner.top()));
  band(QPolygon({o4, o3, i3, i4}), QPointF(0, outer.bottom() + 1), QPointF(0, inner.bottom() + 1));
  band(QPolygon({o1, i1, i4, o4}), QPointF(outer.left(), 0), QPointF(inner.left(), 0));
  band(QPolygon({o2, i2, i3, o3}), QPointF(outer.right() + 1, 0), QPointF(inner.right() + 1, 0));
}

void Draw3dRect(QPainter& p, const QRect& r, const QColor& topLeft, const QColor& bottomRight) {
  p.setPen(topLeft);
  p.drawLine(r.left(), r.top(), r.right(), r.top());
  p.drawLine(r.left(), r.top(), r.left(), r.bottom());
  p.setPen(bottomRight);
  p.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
  p.drawLine(r.right(), r.top(), r.right(), r.bottom());
}

// The kept picture: this header, then the rows of an RGB32 image.
struct PictureHeader {
  char magic[8];
  std::uint64_t key;
  std::int32_t width;
  std::int32_t height;
  std::int32_t bytesPerLine;
  std::int32_t unused;
};
constexpr char kPictureMagic[8] = {'E', 'F', 'A', 'D', 'S', 'P', 'L', '1'};

// What the picture depends on besides the drawing itself: the program file
// (another build may draw it otherwise), the screen's depth and pixel
// ratio, the background, and the installed font families, among which the
// texts find their faces.
std::uint64_t PictureKey(int depth, qreal ratio, QRgb background) {
  platform::StartKey key;
  key.MixValue(depth);
  key.MixValue(static_cast<double>(ratio));
  key.MixValue(background);
  key.MixInstalledFamilies();
  return key.Value();
}

// The kept picture when it was kept for this key and size; else none. The
// image is the file's pages themselves, mapped: nothing is copied.
QImage ReadPicture(const std::filesystem::path& file, std::uint64_t key, QSize size) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  struct stat st {};
  const bool sized = ::fstat(fd, &st) == 0 && st.st_size >= static_cast<off_t>(sizeof(PictureHeader));
  void* mapped =
      sized ? ::mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0) : MAP_FAILED;
  ::close(fd);
  if (mapped == MAP_FAILED) return {};
  const std::size_t length = static_cast<std::size_t>(st.st_size);
  PictureHeader header{};
  std::memcpy(&header, mapped, sizeof header);
  const qsizetype bytesPerLine = static_cast<qsizetype>(size.width()) * 4;
  if (std::memcmp(header.magic, kPictureMagic, sizeof kPictureMagic) != 0 || header.key != key ||
      header.width != size.width() || header.height != size.height() || header.bytesPerLine != bytesPerLine ||
      length != sizeof header + static_cast<std::size_t>(bytesPerLine) * static_cast<std::size_t>(size.height())) {
    ::munmap(mapped, length);
    return {};
  }
  struct Mapping {
    void* address;
    std::size_t length;
  };
  auto* mapping = new Mapping{mapped, length};
  return QImage(
      static_cast<const uchar*>(mapped) + sizeof header, size.width(), size.height(), bytesPerLine,
      QImage::Format_RGB32,
      [](void* info) {
        auto* m = static_cast<Mapping*>(info);
        ::munmap(m->address, m->length);
        delete m;
      },
      mapping);
}

// Keeps the picture for the next start; a picture that cannot be kept is
// drawn again then.
void WritePicture(const std::filesystem::path& file, std::uint64_t key, const QImage& picture) {
  PictureHeader header{};
  std::memcpy(header.magic, kPictureMagic, sizeof kPictureMagic);
  header.key = key;
  header.width = picture.width();
  header.height = picture.height();
  header.bytesPerLine = static_cast<std::int32_t>(picture.bytesPerLine());
  platform::SafeFile out(file);
  if (!out.IsOpen()) return;
  out.Write(std::string_view(reinterpret_cast<const char*>(&header), sizeof header));
  out.Write(std::string_view(reinterpret_cast<const char*>(picture.constBits()),
                             static_cast<std::size_t>(picture.sizeInBytes())));
  out.Commit();
}

// The splash window's picture as the window shows it: its background with
// the picture drawn over it. Its texts are the only ones at start-up in
// their faces, and finding and loading those faces is most of what drawing
// it costs: the picture drawn once is kept in the picture folder and taken
// from there while nothing it depends on has changed.
QImage MakePicture(const QWidget& window, int depth) {
  const qreal ratio = window.devicePixelRatioF();
  const QColor background = window.palette().color(QPalette::Window);
  const QSize size(qRound(SplashWindow::kWidth * ratio), qRound(SplashWindow::kHeight * ratio));
  // A screen of fewer colours than the image shows it in its own.
  const bool keep = !pictureFolder.empty() && depth >= 24;
  std::uint64_t key = 0;
  std::filesystem::path file;
  if (keep) {
    key = PictureKey(depth, ratio, background.rgb());
    file = pictureFolder / SplashWindow::kPictureFileName;
    QImage kept = ReadPicture(file, key, size);
    if (!kept.isNull()) {
      kept.setDevicePixelRatio(ratio);
      return kept;
    }
  }
  QImage picture(size, QImage::Format_RGB32);
  if (picture.isNull()) return picture;
  picture.setDevicePixelRatio(ratio);
  picture.fill(background);
  {
    QPainter p(&picture);
    PaintSplashPicture(p, 0, 0, depth);
  }
  if (keep) WritePicture(file, key, picture);
  return picture;
}

}  // namespace

void PaintSplashPicture(QPainter& p, int x, int y, int bitsPerPixel) {
  p.save();
  p.translate(x, y);
  p.setRenderHint(QPainter::Antialiasing, false);
  const QRect inner(18, 18, 500, 311);
  if (bitsPerPixel > 8) {
    // The background picture: an evening sky over a road.
    QLinearGradient sky(0, 18, 0, 329);
    sky.setColorAt(0, QColor(20, 40, 120));
    sky.setColorAt(0.6, QColor(200, 90, 40));
    sky.setColorAt(1, QColor(60, 60, 60));
    p.fillRect(inner, sky);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 40, 40));
    p.drawPolygon(QPolygon({QPoint(230, 230), QPoint(300, 230), QPoint(460, 329), QPoint(80, 329)}));
    p.setBrush(QColor(255, 255, 255));
    for (int i = 0; i < 4; ++i) p.drawRect(262, 240 + i * 22, 6, 10 + i * 2);
    DrawGradientFrame(p, inner, 18, QColor(168, 168, 0), QColor(255, 255, 0), QColor(116, 116, 0));
    QLinearGradient logo(0, 206, 0, 296);
    logo.setColorAt(0, QColor(255, 255, 240));
    logo.setColorAt(1, QColor(160, 220, 0));
    DrawLogo(p, 28, 206, logo);
  } else {
    const QColor yellow(255, 255, 0);
    p.fillRect(0, 0, 536, 18, yellow);
    p.fillRect(0, 0, 18, 347, yellow);
    p.fillRect(518, 0, 18, 347, yellow);
    p.fillRect(0, 329, 536, 18, yellow);
    p.fillRect(18, 18, 500, 187, QColor(255, 0, 0));
    p.fillRect(18, 205, 500, 124, QColor(0, 0, 255));
    Draw3dRect(p, QRect(0, 0, 536, 347), QColor(192, 192, 192), QColor(192, 192, 192));
    Draw3dRect(p, QRect(1, 1, 534, 345), Qt::white, Qt::black);
    Draw3dRect(p, QRect(18, 18, 500, 311), Qt::black, Qt::white);
    p.setPen(Qt::NoPen);
    p.setBrush(yellow);
    p.drawEllipse(QRect(305, 110, 60, 60));
    DrawLogo(p, 28, 206, QColor(0, 255, 0));
  }
  p.setRenderHint(QPainter::Antialiasing, true);
  DrawTitle(p, 28, 28, QColor(255, 255, 128));
  QFont f(QString::fromUtf8("宋体"));
  f.setPixelSize(20);
  f.setBold(true);
  p.setFont(f);
  p.setPen(QColor(0, 255, 255));
  const char* const kChars[4] = {"发", "行", "版", "①"};
  for (int i = 0; i < 4; ++i)
    p.drawText(QRect(484, 144 + 21 * i, 24, 21), Qt::AlignLeft | Qt::AlignTop, QString::fromUtf8(kChars[i]));
  p.restore();
}

SplashWindow::SplashWindow(QWidget* owner)
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), owner_(owner) {
  setAttribute(Qt::WA_DeleteOnClose);
  setAttribute(Qt::WA_ShowWithoutActivating);
  setCursor(Qt::ArrowCursor);
  setFixedSize(kWidth, kHeight);
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->geometry().center() - QPoint(kWidth / 2, kHeight / 2));
  const QScreen* s = screen();
  const int depth = s ? s->depth() : 32;
  if (depth >= 24) picture_ = MakePicture(*this, depth);
  // The second it is shown for counts from when its picture is ready.
  timerId_ = startTimer(kTimerMs);
}

SplashWindow::~SplashWindow() {
  if (splash == this) splash = nullptr;
}

void SplashWindow::EnableSplashScreen(bool enable) { splashEnabled = enable; }

void SplashWindow::SetPictureFolder(std::filesystem::path folder) { pictureFolder = std::move(folder); }

SplashWindow* SplashWindow::Current() { return splash; }

void SplashWindow::ShowSplashScreen(QWidget* owner) {
  if (!splashEnabled || splash) return;
  auto* w = new SplashWindow(owner);
  splash = w;
  if (owner) QObject::connect(owner, &QObject::destroyed, w, [] { HideSplashScreen(false); });
  // Qt shows a splash window before the program's event loop runs by
  // running the events that wait: among them the window's own timer, when
  // making the window took its second, or a key that closes it. A window
  // gone by then is not painted; one that came on the screen then was
  // painted as it came.
  w->show();
  if (splash == w && !w->painted_) w->repaint();
}

void SplashWindow::HideSplashScreen(bool repaintOwner) {
  if (!splash) return;
  SplashWindow* w = splash;
  splash = nullptr;
  if (w->timerId_) w->killTimer(w->timerId_);
  w->timerId_ = 0;
  QWidget* owner = w->owner_;
  w->close();  // deletes itself
  if (repaintOwner && owner && owner->isVisible()) owner->repaint();
}

void SplashWindow::PreTranslateAppMessage(QEvent::Type type) {
  if (!splash) return;
  switch (type) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::NonClientAreaMouseButtonPress: HideSplashScreen(); break;
    default: break;
  }
}

void SplashWindow::paintEvent(QPaintEvent*) {
  painted_ = true;
  QPainter p(this);
  if (!picture_.isNull()) {
    p.drawImage(0, 0, picture_);
    return;
  }
  const QScreen* s = screen();
  PaintSplashPicture(p, 0, 0, s ? s->depth() : 32);
}

void SplashWindow::timerEvent(QTimerEvent* event) {
  if (event->timerId() == timerId_) HideSplashScreen();
}

}  // namespace app
