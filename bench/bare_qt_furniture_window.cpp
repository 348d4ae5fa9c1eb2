// The floor of a start that shows EFAD2000's first window: a plain Qt
// Widgets program, none of the word processor's code, that shows the same
// furniture as its start with a new document. The splash picture first;
// then the main window, maximised, with the eleven menu titles (menus not
// filled), the tool, zoom and format bars with their buttons, separators
// and the zoom box, the text link bar made but hidden, the status bar with
// its icon, greeting and five panes, and one maximised document window:
// the page pane (a white page on the grey desk between its rulers, with a
// scroll bar and the button under it) above the text pane (its column and
// line rulers, its empty rows and their status cells). The pictures are
// PNG files in the program's resources, loaded as any Qt program loads its
// pictures, but for the splash picture: as EFAD2000 keeps its own, it is
// made once and kept as its pixels in the cache folder, and a later start
// maps that file in and shows it as it is. fontconfig sets itself up on a
// thread beside the application object, as in EFAD2000, and the first
// font is looked for once it is done. bench/compare_startup.sh runs it
// beside EFAD2000 and the two
// bare windows: the gap between this window and EFAD2000 is what the word
// processor's own work costs, the gap between this window and the bare one
// what the furniture itself costs.
#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QResizeEvent>
#include <QResource>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <thread>

#include "close_when_shown.h"

namespace {

// The menu titles of the shipped profile.
constexpr const char* kMenuTitles[] = {"&F文件", "&E编辑", "&B块操作", "&M光标移动", "&T表格", "&G格式",
                                       "&P页面", "&V查看", "&S系统",   "&W窗口",     "&H帮助"};

// The bars' buttons, by their texts (UTF-8); nullptr for a separator.
// clang-format off
constexpr const char* kToolBarButtons[] = {
    "新建", "打开", "保存", nullptr, "下一文件", "转换编辑窗口", "改变组合编辑窗口排列方式", "控制码开关",
    "当前控制状态", nullptr, "插入打印修饰", "打印预览", "打印", nullptr, "撤消", "重复", nullptr, "改变块类型",
    "剪切", "复制", "粘贴", nullptr, "查找替换", "插入符号", "插入指定参数表格", "鼠标拖动法表格", "画细表格线",
    "抹除表格线", "自动计算"};
constexpr const char* kFormatBarButtons[] = {
    "中文字体", "西文字体", "标准字号", "缩小字号", "放大字号", nullptr, "字体修饰", "字单色前景", "字前景花样",
    "字背景", "字划线", "字阴影", "表格前景色", "字间距", "行间距", nullptr, "居中/右齐", "段重组", "全文段重组",
    "段重组块", nullptr, "字符升高", "字符后退", "插入横向定位控制码", "字符加重"};
constexpr const char* kLinkBarButtons[] = {
    "到前跳转位置", "到后跳转位置", "到最前跳转位置", "到最后跳转位置", nullptr, "文件首", "上半页", "下半页"};
// clang-format on

// The status bar's panes: text, tip, width.
struct Pane {
  const char* text;
  const char* tip;
  int width;
};
constexpr Pane kPanes[] = {{"排软", "排版状态", 42},
                           {"插入", "插入/改写状态", 42},
                           {"线保护", "锁线状态", 58},
                           {"1行", "当前光标所在行号", 74},
                           {"1列", "当前光标所在列号", 74}};

QToolBar* MakeBar(const char* title, std::span<const char* const> buttons, QWidget* parent) {
  auto* bar = new QToolBar(QString::fromUtf8(title), parent);
  bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
  for (const char* text : buttons) {
    if (text) bar->addAction(QString::fromUtf8(text));
    else bar->addSeparator();
  }
  return bar;
}

// --- the page pane ------------------------------------------------------------------

// The page as the pane shows it: an A4 page as wide as the pane, its text
// area, in millimetres.
constexpr double kPageWidthMm = 210;
constexpr double kPageHeightMm = 297;
constexpr QRectF kTextAreaMm(23, 23, 165, 251);
constexpr int kRulerThickness = 25;
constexpr QColor kRulerGrey(0xC0, 0xC0, 0xC0);

// The rulers' grey ground and the size of their numbers.
void SetRulerLook(QWidget& w, qreal pointSize) {
  w.setAutoFillBackground(true);
  QPalette p = w.palette();
  p.setColor(QPalette::Window, kRulerGrey);
  w.setPalette(p);
  QFont f = w.font();
  f.setPointSizeF(pointSize);
  w.setFont(f);
}

// A ruler along the page: the page as a grey band, its text area white on
// it, a number every step with a tick beside the band, and a short tick in
// the band halfway between. The step is 1, 2 or 5 times a power of ten
// millimetres, at least twice as long as the longest number.
class PageRuler : public QWidget {
 public:
  PageRuler(Qt::Orientation orientation, QWidget* parent) : QWidget(parent), orientation_(orientation) {
    SetRulerLook(*this, 7.2);
  }
  // Pixels a millimetre, and where the page's edge lies along the ruler.
  void SetPage(double scale, int start) {
    scale_ = scale;
    start_ = start;
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const bool horizontal = orientation_ == Qt::Horizontal;
    const int length = horizontal ? width() : height();
    const int thickness = horizontal ? height() : width();
    // Along the ruler, across it: a rectangle in the ruler's own terms.
    auto rect = [horizontal](double along, int across, double alongLength, int acrossLength) {
      return horizontal ? QRectF(along, across, alongLength, acrossLength)
                        : QRectF(across, along, acrossLength, alongLength);
    };
    const double pageMm = horizontal ? kPageWidthMm : kPageHeightMm;
    const double pageEnd = start_ + pageMm * scale_;
    const int band = thickness - 8;
    p.fillRect(rect(start_, 4, pageEnd - start_, band), palette().color(QPalette::Dark));
    const double textFrom = start_ + (horizontal ? kTextAreaMm.left() : kTextAreaMm.top()) * scale_;
    const double textTo = start_ + (horizontal ? kTextAreaMm.right() : kTextAreaMm.bottom()) * scale_;
    p.fillRect(rect(textFrom, 4, textTo - textFrom, band), palette().color(QPalette::Base));
    p.setPen(palette().color(QPalette::WindowText));
    const QFontMetrics fm = fontMetrics();
    const QString longest(QString::number(static_cast<int>(pageMm)).size(), u'9');
    int step = static_cast<int>(2 * fm.horizontalAdvance(longest) / scale_) + 1;
    int power = 1;
    for (; step >= 10; step = (step + 9) / 10) power *= 10;
    step = (step <= 1 ? 1 : step <= 2 ? 2 : step <= 5 ? 5 : 10) * power;
    for (int mm = step; mm - step / 2.0 < pageMm; mm += step) {
      const int half = start_ + static_cast<int>(std::lround((mm - step / 2.0) * scale_));
      p.drawLine(horizontal ? QLine(half, thickness / 2 - 2, half, thickness / 2 + 2)
                            : QLine(thickness / 2 - 2, half, thickness / 2 + 2, half));
      const int at = start_ + static_cast<int>(std::lround(mm * scale_));
      if (mm > pageMm || at > length + 20) break;
      p.drawLine(horizontal ? QLine(at, 0, at, 3) : QLine(0, at, 3, at));
      const QString number = QString::number(mm);
      const int w = fm.horizontalAdvance(number);
      if (horizontal) {
        p.drawText(at - w / 2, (thickness + fm.ascent() - fm.descent()) / 2, number);
      } else {
        p.save();
        p.translate((thickness - fm.ascent() + fm.descent()) / 2, at - w / 2);
        p.rotate(90);
        p.drawText(0, 0, number);
        p.restore();
      }
    }
  }

 private:
  Qt::Orientation orientation_;
  double scale_ = 1;
  int start_ = 0;
};

// Where the rulers meet: a sunken square naming the rulers' unit.
class RulerCorner : public QWidget {
 public:
  explicit RulerCorner(QWidget* parent) : QWidget(parent) { SetRulerLook(*this, 8); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const int w = width();
    const int h = height();
    p.fillRect(0, 0, w - 1, 1, Qt::black);
    p.fillRect(0, 0, 1, h - 1, Qt::black);
    p.fillRect(w - 1, 0, 1, h, Qt::white);
    p.fillRect(0, h - 1, w, 1, Qt::white);
    p.setPen(Qt::black);
    p.drawText(rect(), Qt::AlignCenter, QStringLiteral("MM"));
  }
};

// The page window: the desk, the page with its shadow, the text area's
// dotted frame and the caret at its corner, under a ruler on each side and
// beside a scroll bar through the page with a button under it.
class PagePane : public QAbstractScrollArea {
 public:
  static constexpr int kFirstShownRow = 20;

  explicit PagePane(QWidget* parent) : QAbstractScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setViewportMargins(kRulerThickness, kRulerThickness, 0, 0);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QPalette desk = viewport()->palette();
    desk.setColor(QPalette::Window, Qt::gray);
    viewport()->setPalette(desk);
    top_ = new PageRuler(Qt::Horizontal, this);
    left_ = new PageRuler(Qt::Vertical, this);
    corner_ = new RulerCorner(this);
    // Back to the place of the last change.
    auto* back = new QPushButton(this);
    back->setIcon(QIcon(QStringLiteral(":/furniture/back.png")));
    back->setIconSize(QSize(12, 12));
    back->setFixedSize(14, 14);
    back->setToolTip(QString::fromUtf8("到上次修改后位置"));
    back->setFocusPolicy(Qt::NoFocus);
    addScrollBarWidget(back, Qt::AlignBottom);
  }

 protected:
  double Scale() const { return (viewport()->width() - 2) / kPageWidthMm; }

  void resizeEvent(QResizeEvent* event) override {
    QAbstractScrollArea::resizeEvent(event);
    const QRect view = viewport()->geometry();
    corner_->setGeometry(0, 0, kRulerThickness, kRulerThickness);
    top_->setGeometry(view.left(), 0, view.width(), kRulerThickness);
    left_->setGeometry(0, view.top(), kRulerThickness, view.height());
    const int pageHeight = static_cast<int>(kPageHeightMm * Scale());
    verticalScrollBar()->setRange(0, std::max(0, pageHeight - view.height()));
    verticalScrollBar()->setPageStep(view.height());
    // The page's top a little above the pane: the text area's corner, where
    // the caret is, near the pane's top.
    verticalScrollBar()->setValue(kFirstShownRow);
    top_->SetPage(Scale(), 0);
    left_->SetPage(Scale(), -verticalScrollBar()->value());
  }

  void paintEvent(QPaintEvent* event) override {
    QPainter p(viewport());
    p.fillRect(event->rect(), viewport()->palette().color(QPalette::Window));
    const double scale = Scale();
    p.translate(0, -verticalScrollBar()->value());
    const QRect page(0, 0, static_cast<int>(kPageWidthMm * scale), static_cast<int>(kPageHeightMm * scale));
    p.fillRect(page, Qt::white);
    p.fillRect(page.right() + 1, 2, 2, page.height(), Qt::black);
    p.fillRect(2, page.bottom() + 1, page.width(), 2, Qt::black);
    const QRect text(static_cast<int>(kTextAreaMm.left() * scale), static_cast<int>(kTextAreaMm.top() * scale),
                     static_cast<int>(kTextAreaMm.width() * scale), static_cast<int>(kTextAreaMm.height() * scale));
    p.setPen(QPen(kRulerGrey, 1, Qt::DotLine));
    p.drawRect(text);
    // The caret: a block of the first character's size.
    p.fillRect(QRectF(text.left(), text.top() + 1, 2.4 * scale, 5.1 * scale), QColor(0, 220, 0));
  }

 private:
  PageRuler* top_;
  PageRuler* left_;
  RulerCorner* corner_;
};

// --- the text pane ------------------------------------------------------------------

// The text window: a grid of character cells, a status cell at the right
// end of every row, a column ruler above and a line ruler to the left. A
// new document shows one empty line: blank rows and the line's end mark in
// its status cell (the caret shows once the pane has the focus, after the
// first paint).
class TextPane : public QWidget {
 public:
  static constexpr int kRuler = 12;
  static constexpr int kMargin = 2;
  static constexpr int kCellWidth = 8;
  static constexpr int kLineHeight = 20;

  explicit TextPane(QWidget* parent) : QWidget(parent) {
    cellFont_ = QFont(QStringLiteral("AR PL SungtiL GB"));
    cellFont_.setPixelSize(16);
    rulerFont_ = QFont(QStringLiteral("Liberation Serif"));
    rulerFont_.setPixelSize(kRuler + 4);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const int w = width();
    const int h = height();
    const int left = kRuler + kMargin;
    const QColor rulerGrey(0xC0, 0xC0, 0xC0);
    // The rows and their status cells.
    p.fillRect(QRect(kRuler, kRuler, w - kRuler, h - kRuler), QColor(0xC8, 0xC8, 0xC8));
    p.fillRect(QRect(w - kCellWidth, kRuler, kCellWidth, h - kRuler), QColor(0xDC, 0xDC, 0xDC));
    p.setFont(cellFont_);
    const QFontMetrics cell(cellFont_);
    p.setPen(QColor(0x00, 0x8C, 0x00));
    p.drawText(w - kCellWidth + 2, kRuler + (kLineHeight - cell.height()) / 2 + cell.ascent(), QStringLiteral("!"));

    p.setFont(rulerFont_);
    const QFontMetrics fm(rulerFont_);
    // The column ruler: the typesetting bounds, a tick a column, a number
    // every ten and the tab stops.
    p.fillRect(QRect(0, 0, w, kRuler), rulerGrey);
    const int y = kRuler - 1;
    p.setPen(Qt::white);
    p.drawLine(0, 0, w, 0);
    p.drawLine(0, y, w, y);
    p.setPen(Qt::black);
    p.drawLine(0, y - 3, w, y - 3);
    for (int c = 0, x = left; x < w; ++c, x += kCellWidth) {
      p.setPen(Qt::white);
      p.drawLine(x, y, x, y - (c % 10 == 0 ? 8 : c % 5 == 0 ? 6 : 3));
      if (c % 10 != 0) continue;
      const QString number = QString::number(c);
      const int nx = x - 1 - fm.horizontalAdvance(number);
      p.setPen(Qt::black);
      if (nx >= left) p.drawText(nx, -2 + fm.ascent(), number);
      const QPoint stop[] = {{x + 1, 0}, {x + 7, 0}, {x + 7, 3}, {x + 4, 6}, {x + 1, 3}, {x + 1, 0}};
      p.drawPolyline(stop, 6);
      p.setPen(Qt::white);
      p.drawLine(x + 2, 1, x + 6, 1);
    }
    // The line ruler: a tick a row, a number every five.
    p.fillRect(QRect(0, kRuler, kRuler, h - kRuler), rulerGrey);
    p.setPen(Qt::white);
    p.drawLine(kRuler - 1, kRuler - 1, kRuler - 1, h);
    for (int n = 0, top = kRuler; top < h; ++n, top += kLineHeight) {
      p.setPen(Qt::white);
      p.drawLine(kRuler - 1, top, kRuler - 1 - (n % 10 == 0 ? 8 : n % 5 == 0 ? 6 : 3), top);
      const QString number = QString::number(n);
      if (n % 5 != 0 || top - fm.horizontalAdvance(number) < kRuler) continue;
      p.save();
      p.translate(14, top);
      p.rotate(-90);
      p.setPen(Qt::black);
      p.drawText(0, -2, number);
      p.restore();
    }
  }

 private:
  QFont cellFont_;
  QFont rulerFont_;
};

// --- the splash picture ---------------------------------------------------------------

// The kept picture: this header, then the rows of an RGB32 image.
struct PictureHeader {
  char magic[8];
  std::uint64_t key;
  std::int32_t width;
  std::int32_t height;
  std::int32_t bytesPerLine;
  std::int32_t unused;
};
constexpr char kPictureMagic[8] = {'F', 'L', 'O', 'O', 'R', 'S', 'P', '1'};

// Where the picture is kept: the user's cache folder.
std::string PictureFile() {
  const char* cache = std::getenv("XDG_CACHE_HOME");
  std::string folder =
      cache && *cache ? cache : std::string(std::getenv("HOME") ? std::getenv("HOME") : "") + "/.cache";
  return folder + "/bare_qt_furniture_splash.img";
}

// The kept picture when it was kept from this PNG; else none. The image
// is the file's pages, mapped: nothing is copied or decoded.
QImage ReadPicture(const std::string& file, std::uint64_t key) {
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
  if (std::memcmp(header.magic, kPictureMagic, sizeof kPictureMagic) != 0 || header.key != key || header.width <= 0 ||
      header.height <= 0 || header.bytesPerLine != header.width * 4 ||
      length !=
          sizeof header + static_cast<std::size_t>(header.bytesPerLine) * static_cast<std::size_t>(header.height)) {
    ::munmap(mapped, length);
    return {};
  }
  struct Mapping {
    void* address;
    std::size_t length;
  };
  return QImage(
      static_cast<const uchar*>(mapped) + sizeof header, header.width, header.height, header.bytesPerLine,
      QImage::Format_RGB32,
      [](void* info) {
        auto* m = static_cast<Mapping*>(info);
        ::munmap(m->address, m->length);
        delete m;
      },
      new Mapping{mapped, length});
}

// Keeps the picture for the next start, written beside and renamed over.
void WritePicture(const std::string& file, std::uint64_t key, const QImage& picture) {
  PictureHeader header{};
  std::memcpy(header.magic, kPictureMagic, sizeof kPictureMagic);
  header.key = key;
  header.width = picture.width();
  header.height = picture.height();
  header.bytesPerLine = static_cast<std::int32_t>(picture.bytesPerLine());
  const std::string temp = file + ".tmp";
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return;
  const bool written = ::write(fd, &header, sizeof header) == static_cast<ssize_t>(sizeof header) &&
                       ::write(fd, picture.constBits(), static_cast<std::size_t>(picture.sizeInBytes())) ==
                           static_cast<ssize_t>(picture.sizeInBytes());
  ::close(fd);
  if (!written || ::rename(temp.c_str(), file.c_str()) != 0) ::unlink(temp.c_str());
}

// The splash picture: the kept pixels, else the PNG decoded and kept.
QImage SplashPicture() {
  const QResource png(QStringLiteral(":/furniture/splash.png"));
  const std::uint64_t key = qHash(QByteArrayView(png.data(), png.size()));
  const std::string file = PictureFile();
  QImage kept = ReadPicture(file, key);
  if (!kept.isNull()) return kept;
  QImage picture = QImage(QStringLiteral(":/furniture/splash.png")).convertToFormat(QImage::Format_RGB32);
  if (!picture.isNull()) WritePicture(file, key, picture);
  return picture;
}

// The splash window: the picture, frameless, over the middle of the screen.
class SplashWindow : public QWidget {
 public:
  explicit SplashWindow(QImage picture)
      : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
        picture_(std::move(picture)) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFixedSize(picture_.size());
    if (const QScreen* s = QGuiApplication::primaryScreen())
      move(s->geometry().center() - QPoint(width() / 2, height() / 2));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.drawImage(0, 0, picture_);
  }

 private:
  QImage picture_;
};

}  // namespace

int main(int argc, char** argv) {
  // fontconfig sets itself up beside the application object and the
  // splash window.
  std::thread fontconfigSetUp([] { FcInit(); });
  QApplication app(argc, argv);

  // The splash picture while the window is made.
  SplashWindow splash(SplashPicture());
  splash.show();
  splash.repaint();
  QTimer::singleShot(1000, &splash, &QWidget::close);

  // The first font is looked for once fontconfig is set up.
  fontconfigSetUp.join();

  QMainWindow window;
  window.setWindowTitle(QStringLiteral("EFAD2000"));
  for (const char* title : kMenuTitles) window.menuBar()->addMenu(QString::fromUtf8(title));

  window.addToolBar(Qt::TopToolBarArea, MakeBar("工具条", kToolBarButtons, &window));
  auto* zoomBar = new QToolBar(QString::fromUtf8("缩放条"), &window);
  auto* zoom = new QComboBox(zoomBar);
  zoom->setEditable(true);
  zoom->setInsertPolicy(QComboBox::NoInsert);
  zoom->setFixedWidth(80);
  zoom->setMaxVisibleItems(7);
  for (const char* factor : {"10.0", "25.0", "50.0", "75.0", "100.0", "150.0", "200.0"})
    zoom->addItem(QString::fromLatin1(factor));
  zoom->setCurrentIndex(-1);
  // Until a page window takes the focus.
  zoom->setEnabled(false);
  zoomBar->addWidget(zoom);
  zoomBar->addAction(QString::fromUtf8("缩放比例"))->setToolTip(QString::fromUtf8("显示比例设置"));
  window.addToolBar(Qt::TopToolBarArea, zoomBar);
  window.addToolBar(Qt::LeftToolBarArea, MakeBar("格式条", kFormatBarButtons, &window));
  QToolBar* linkBar = MakeBar("文本链接条", kLinkBarButtons, &window);
  window.addToolBar(Qt::TopToolBarArea, linkBar);
  linkBar->hide();

  QStatusBar* status = window.statusBar();
  status->setSizeGripEnabled(false);
  status->setMinimumHeight(22);
  auto* icon = new QLabel(status);
  icon->setPixmap(QPixmap(QStringLiteral(":/furniture/ready.png")));
  status->addWidget(icon);
  status->addWidget(new QLabel(QString::fromUtf8("您好!"), status), 1);
  for (const Pane& pane : kPanes) {
    auto* b = new QToolButton(status);
    b->setAutoRaise(true);
    b->setText(QString::fromUtf8(pane.text));
    b->setToolTip(QString::fromUtf8(pane.tip));
    b->setFocusPolicy(Qt::NoFocus);
    b->setFixedWidth(pane.width);
    if (&pane != &kPanes[4]) {
      QPalette p = b->palette();
      p.setColor(QPalette::ButtonText, p.color(QPalette::Highlight));
      b->setPalette(p);
    }
    status->addPermanentWidget(b);
  }

  auto* mdi = new QMdiArea(&window);
  window.setCentralWidget(mdi);
  auto* panes = new QSplitter(Qt::Vertical);
  panes->setHandleWidth(7);
  panes->addWidget(new PagePane(panes));
  panes->addWidget(new TextPane(panes));
  // The page pane keeps its height; the text pane takes what the window
  // gives or takes.
  panes->setStretchFactor(0, 0);
  panes->setStretchFactor(1, 1);
  panes->setSizes({229, 229});
  QMdiSubWindow* document = mdi->addSubWindow(panes);
  document->setWindowTitle(QString::fromUtf8("一未命名文件"));
  document->showMaximized();

  window.showMaximized();
  // Painted whole as it comes on the screen; what that paint posted is
  // painted too before the window closes.
  CloseWhenShown(window, [&window, &splash] {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents();
    splash.close();
    window.close();
  });
  return QApplication::exec();
}
