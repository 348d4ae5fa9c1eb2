/*
 * Lays out the main window and connects its labels and picture buttons to the commands. The
 * constructor creates the controls at fixed coordinates, wires them by object name or pointer,
 * starts the clock and last of all shrinks the result if the screen is too small. A press draws a
 * border, a release removes it, and the command follows through OnRelease or OnClick. Commands
 * work on the job folder in job_ or open a modal window through OpenModal. Hovering recolours the
 * menu labels, with different rules for the two backgrounds.
 */
#include "zentrix/frontend/windows/main_window.h"

#include <algorithm>

#include <QApplication>
#include <QComboBox>
#include <QScreen>
#include <QTime>

#include "platform/qt/qt_text.h"
#include "zentrix/frontend/commands.h"
#include "zentrix/frontend/documents.h"
#include "zentrix/frontend/params.h"
#include "zentrix/frontend/windows/list_window.h"
#include "zentrix/frontend/windows/params_window.h"

namespace zentrix {

using platform::ButtonPicture;
using platform::FormLabel;
using platform::PictureButton;

namespace {
// The coordinates in the constructor are meant for this size, and FitInto takes its scale from it.
const QSize kWindowSize(760, 500);
}

MainWindow::MainWindow(std::filesystem::path jobFolder, QWidget* parent) : QWidget(parent), job_(std::move(jobFolder)) {
  setObjectName(QStringLiteral("公路路基土石方调配"));
  setWindowTitle(QStringLiteral("Zentrix Ver4.12"));
  setFixedSize(kWindowSize);

  // The backgrounds are created first because Qt stacks later siblings on top; created after the
  // labels, they would cover them.
  background1_ = new FormLabel(this);
  background1_->setObjectName("Image2");
  background1_->setPixmap(platform::MakeBackground(kWindowSize, 0));
  background1_->setGeometry(QRect(QPoint(0, 0), kWindowSize));
  background2_ = new FormLabel(this);
  background2_->setObjectName("Image9");
  background2_->setPixmap(platform::MakeBackground(kWindowSize, 1));
  background2_->setGeometry(QRect(QPoint(0, 0), kWindowSize));
  background2_->hide();

  drive_ = new QComboBox(this);
  drive_->setObjectName("Drive1");
  drive_->addItem(QStringLiteral("/"));

  const int w = kWindowSize.width();
  auto* title = AddLabel("Label15", QStringLiteral("公路路基土石方调配系统"), QRect(0, 22, w, 44), 22, true);
  title->setAlignment(Qt::AlignCenter);
  title->setForeColor(QColor(30, 60, 110));
  AddLabel("Label1", QStringLiteral("Zentrix"), QRect(20, 20, 120, 24), 12, true);
  clock_ = AddLabel("Label8", QString(), QRect(w - 150, 8, 136, 22), 11, true);
  clock_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  clock_->setToolTip(QStringLiteral("现在是北京时间"));

  // The package labels.
  AddLabel("Label4", QStringLiteral("数据类型："), QRect(70, 100, 120, 30), 14, true);
  struct Entry {
    const char* name;
    const char* caption;
    QRect where;
  };
  // These names are keys: Control() finds the labels by them for wiring, and the highlight rules
  // compare against them. A rename has to be made in all those places.
  const Entry entries[] = {
      {"Label11", "海地", QRect(200, 100, 80, 30)},
      {"Label10", "WinRCAD", QRect(290, 100, 110, 30)},
      {"Label12", "纬地", QRect(410, 100, 80, 30)},
      {"Label14", "路线大师", QRect(500, 100, 120, 30)},
      {"Label2", "转换", QRect(70, 160, 90, 32)},
      {"Label3", "调配", QRect(200, 160, 90, 32)},
      {"Label13", "EFAD2000", QRect(330, 160, 130, 32)},
      {"Label5", "路基土石方调配过程表", QRect(70, 215, 300, 32)},
      {"Label6", "路基土石方数量计算表", QRect(70, 255, 300, 32)},
      {"Label7", "路基公里土石方数量表", QRect(70, 295, 300, 32)},
  };
  for (const Entry& e : entries) {
    FormLabel* l = AddLabel(e.name, QString::fromUtf8(e.caption), e.where, 14, true);
    l->setCursor(Qt::PointingHandCursor);
    l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    l->setForeColor(palette().color(QPalette::ButtonText));
    // Only labels in menu_ are recoloured by hovering; the heading Label4 is not among them.
    menu_.push_back(l);
    connect(l, &FormLabel::hovered, this, [this, l] { HighlightMenuLabel(l); });
  }
  status_ = AddLabel("Label9", QString(), QRect(0, kWindowSize.height() - 26, w, 26), 10, false);
  status_->setAutoFillBackground(false);

  // Picture buttons along the right side and the bottom.
  auto* exitButton = AddButton("Image1", ButtonPicture::Exit, QStringLiteral("退出"), QPoint(w - 70, 330));
  auto* help = AddButton("Image3", ButtonPicture::Help, QStringLiteral("帮助"), QPoint(w - 70, 270));
  auto* titleButton = AddButton("Image4", ButtonPicture::Title, QStringLiteral("修改表头名称"), QPoint(420, 215));
  auto* params = AddButton("Image5", ButtonPicture::Parameters, QStringLiteral("调配参数设置"), QPoint(480, 215));
  auto* reset = AddButton("Image6", ButtonPicture::Reset, QStringLiteral("恢复到系统初始状态"), QPoint(540, 215));
  auto* drawing = AddButton("Image8", ButtonPicture::Drawing, QStringLiteral("生成CAD格式文件"), QPoint(420, 275));
  auto* about = AddButton("Image10", ButtonPicture::About, QStringLiteral("关于"), QPoint(w - 70, 210));
  auto* face = AddButton("Image11", ButtonPicture::Face, QStringLiteral("变脸"), QPoint(w - 70, 150));
  auto* quantity =
      AddButton("Image12", ButtonPicture::QuantityDrawing, QStringLiteral("生成CAD格式文件"), QPoint(480, 275));
  auto* emblem = AddButton("Image13", ButtonPicture::Emblem, QString(), QPoint(540, 275));
  Q_UNUSED(emblem);

  // Hover over the backgrounds clears the menu highlight.
  connect(background1_, &FormLabel::hovered, this, [this] { ClearMenuHighlight(true); });
  // Over the second background Label14 keeps its colour and the status line is emptied; over the
  // first Label14 is reset too and the status text stays.
  connect(background2_, &FormLabel::hovered, this, [this] {
    ClearMenuHighlight(false);
    status_->setText(QString());
  });

  // Menu labels: press gives border 1; release gives 0 and runs the command.
  OnRelease(Control("Label10"), [this] { OpenImportForm(Package::WinRcad); });
  // Control() returns null for a name that no FormLabel carries, so this wiring has to follow the
  // loop that creates the labels.
  OnRelease(Control("Label11"), [this] { OpenImportForm(Package::Haidi); });
  OnRelease(Control("Label12"), [this] { OpenImportForm(Package::Weidi); });
  OnRelease(Control("Label14"), [this] { OpenImportForm(Package::LuxianDashi); });
  OnRelease(Control("Label2"), [this] { OpenConversionForm(); });
  OnRelease(Control("Label3"), [this] { RunDistributionProgram(); });
  OnRelease(Control("Label5"), [this] { WriteProcessTableDocument(job_); });
  OnRelease(Control("Label6"), [this] { WriteQuantityTableDocument(job_); });
  OnRelease(Control("Label7"), [this] {
    status_->setText(QString());
    WritePerKmTableDocument(job_);
  });
  OnRelease(Control("Label13"), [this] { StartWordProcessor(job_); });

  // Exit, reset and the background switch wait for the clicked signal; the other buttons act on
  // release.
  OnClick(exitButton, [this] { ExitProgram(); });
  OnRelease(help, [] { ShowHelpMessage(); });
  OnRelease(titleButton, [this] { EditTableTitle(job_); });
  OnRelease(params, [this] { OpenParametersDialog(); });
  OnClick(reset, [this] { ResetWorkFiles(job_); });
  OnRelease(drawing, [this] { OpenDistributionDrawing(); });
  OnRelease(about, [] { ShowAboutBox(); });
  OnClick(face, [this] { ToggleBackground(); });
  OnRelease(quantity, [this] { WritePerKmQuantityScript(); });

  timer1_ = new platform::FormTimer(this);
  timer1_->Start(20, [this] { UpdateClock(); });
  InitMainWindow();
  // Sets the time at once, so the clock is not blank until the first timer tick.
  UpdateClock();
  // A desktop that scales its pixels (or a small screen) may leave less room
  // than the form needs: it is scaled down to the screen's free area, with
  // room for the window frame.
  if (QScreen* s = screen()) FitInto(s->availableGeometry().size() - QSize(16, 48));
}

void MainWindow::FitInto(QSize available) {
  // The smaller ratio wins, and 1.0 in the list prevents enlarging. A free area of 608 x 400 gives
  // 0.8, so a label at (200, 100) sized 80 x 30 moves to (160, 80) with 64 x 24, and its 14 point
  // font becomes 11.2.
  const double f = std::min(
      {1.0, available.width() / double(kWindowSize.width()), available.height() / double(kWindowSize.height())});
  // A screen smaller than the frame allowance gives a zero or negative factor; the form then keeps
  // its full size.
  if (f >= 1 || f <= 0) return;
  auto scaled = [f](QRect r) {
    return QRect(qRound(r.x() * f), qRound(r.y() * f), std::max(1, qRound(r.width() * f)),
                 std::max(1, qRound(r.height() * f)));
  };
  // Scales from the children's current geometry, so a second call would shrink them again, and a
  // control added later would stay unscaled. Direct children only: the inner widgets of the combo
  // box are left to it.
  for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    const QRect r = scaled(child->geometry());
    // Controls of a fixed size (the picture buttons) take their scaled size.
    if (child->minimumSize() == child->maximumSize()) child->setFixedSize(r.size());
    // Qt holds the geometry within the widget's minimum and maximum size, which is why a fixed
    // size had to be changed first.
    child->setGeometry(r);
    QFont font = child->font();
    // A font set in pixels reports a point size of -1 and is left alone; others do not go below 4
    // points.
    if (font.pointSizeF() > 0) font.setPointSizeF(std::max(4.0, font.pointSizeF() * f));
    child->setFont(font);
    if (auto* label = qobject_cast<QLabel*>(child); label && !label->pixmap().isNull()) {
      label->setPixmap(label->pixmap().scaled(child->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
  }
  setFixedSize(QSize(qRound(kWindowSize.width() * f), qRound(kWindowSize.height() * f)));
}

FormLabel* MainWindow::AddLabel(const char* name, const QString& caption, QRect where, int pointSize, bool bold) {
  auto* l = new FormLabel(caption, this);
  l->setObjectName(QString::fromUtf8(name));
  QFont f = font();
  f.setPointSize(pointSize);
  f.setBold(bold);
  l->setFont(f);
  l->setGeometry(where);
  return l;
}

PictureButton* MainWindow::AddButton(const char* name, ButtonPicture picture, const QString& tooltip, QPoint where) {
  auto* b = new PictureButton(platform::MakeButtonPicture(picture, 44), tooltip, this);
  b->setObjectName(QString::fromUtf8(name));
  b->move(where);
  return b;
}

void MainWindow::OnRelease(FormLabel* c, std::function<void()> action) {
  connect(c, &FormLabel::pressed, this, [this, c] { PressButton(c); });
  connect(c, &FormLabel::released, this, [this, c, action = std::move(action)] {
    // The border is cleared before the action, so a label does not stay drawn as pressed while a
    // modal window is open.
    ReleaseButton(c);
    action();
  });
}

void MainWindow::OnClick(FormLabel* c, std::function<void()> action) {
  connect(c, &FormLabel::pressed, this, [this, c] { PressButton(c); });
  connect(c, &FormLabel::released, this, [this, c] { ReleaseButton(c); });
  connect(c, &FormLabel::clicked, this, [action = std::move(action)] { action(); });
}

void MainWindow::PressButton(FormLabel* c) { c->setBorderStyle(1); }

void MainWindow::ReleaseButton(FormLabel* c) { c->setBorderStyle(0); }

void MainWindow::OpenParametersDialog() {
  auto* dialog = new ParamsDialog(job_, this);
  // A dialog that loaded passes to OpenModal, which disposes of it; one that did not was never run
  // and is deleted here.
  if (dialog->Loaded()) {
    OpenModal(dialog);
  } else {
    delete dialog;
  }
}

void MainWindow::OpenDistributionDrawing() {
  // Without a callback the button does nothing.
  if (distributionDrawing_) distributionDrawing_(this);
}

void MainWindow::OpenImportForm(Package p) { OpenModal(MakeImportWindow(p, job_, this)); }

void MainWindow::OpenConversionForm() { OpenModal(MakeConversionWindow(job_, this)); }

void MainWindow::RunDistributionProgram() {
  status_->setText(QStringLiteral(" "));
  // The qualifier is needed: the bare name would find this member function, which takes no
  // argument, instead of the free one.
  zentrix::RunDistributionProgram(job_);
}

void MainWindow::WritePerKmQuantityScript() {
  if (perKmQuantityScript_) perKmQuantityScript_(this);
}

void MainWindow::OpenModal(platform::FormWindow* w) {
  // Takes over `w`, which must come from new. Deletion on close is turned off so that the window
  // still exists when RunModal returns; deleteLater then leaves the deletion to the event loop,
  // and callers must not use `w` afterwards.
  w->setAttribute(Qt::WA_DeleteOnClose, false);
  w->RunModal();
  w->deleteLater();
}

FormLabel* MainWindow::Control(const char* name) const { return findChild<FormLabel*>(QString::fromUtf8(name)); }

void MainWindow::InitMainWindow() {
  // Both controls must exist by now, as neither pointer is checked; the constructor calls this
  // after creating them.
  drive_->hide();
  Control("Label1")->hide();
}

void MainWindow::UpdateClock() {
  QTime now = QTime::currentTime();
  clock_->setText(QString::fromStdString(ClockText(now.hour(), now.minute(), now.second())));
}

void MainWindow::ToggleBackground() {
  // An even count shows the first background, an odd one the second. show() does not raise a
  // widget, so the controls stay on top. The visible background also decides which hover rule
  // applies to Label14.
  if (toggleCount_ % 2 == 0) {
    background1_->show();
    background2_->hide();
  } else {
    background2_->show();
    background1_->hide();
  }
  // The count alternates forever; it wraps within 16 bits.
  ++toggleCount_;
}

void MainWindow::ExitProgram() {
  // Parameter dialogs are created as children of this window, so the search finds them, and they
  // are closed ahead of it.
  for (auto* d : findChildren<ParamsDialog*>()) d->close();
  close();
}

void MainWindow::HighlightMenuLabel(FormLabel* label) {
  static const QColor red(255, 0, 0);
  const QColor normal = palette().color(QPalette::ButtonText);
  const QString name = label->objectName();
  // Labels left as they are by a hover: Label14 for the hovers over Label2,
  // Label3, Label11, Label12 and Label13; Label2 for the hover over Label14.
  QString keep;
  if (name == "Label2" || name == "Label3" || name == "Label11" || name == "Label12" || name == "Label13") {
    keep = QStringLiteral("Label14");
  } else if (name == "Label14") {
    keep = QStringLiteral("Label2");
  }
  // If Label14 is red and the pointer moves to Label2, both are red afterwards. Moving on to
  // Label10, where `keep` is empty, turns both back to normal.
  for (FormLabel* l : menu_) {
    if (l == label) {
      l->setForeColor(red);
    } else if (l->objectName() != keep) {
      l->setForeColor(normal);
    }
  }
}

void MainWindow::ClearMenuHighlight(bool withLabel14) {
  const QColor normal = palette().color(QPalette::ButtonText);
  for (FormLabel* l : menu_) {
    // Skipping leaves the label as it was, red or normal, rather than setting a colour.
    if (!withLabel14 && l->objectName() == "Label14") continue;
    l->setForeColor(normal);
  }
}

}  // namespace zentrix
