/*
 * Connects two drawing buttons of the main window to their jobs. The first opens a window that
 * prepares the process data and, if that succeeds, opens a second window that writes the
 * distribution table script; the other button runs the quantity script with no window of its own.
 * Each window starts its job from a timer, so that it can appear first, and closes itself when the
 * job ends. The jobs run on the interface thread and serve paints through a progress hook.
 */
#include "zentrix/scripts/windows/cad_window.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QVBoxLayout>

#include "zentrix/frontend/progress.h"
#include "zentrix/frontend/windows/main_window.h"
#include "zentrix/scripts/distribution_script.h"
#include "zentrix/scripts/process_data.h"
#include "zentrix/scripts/quantity_script.h"

namespace zentrix::scripts {

namespace {

// A job holds the interface while it runs: the window is painted before the
// job starts, and while it runs pending paints and timers (the main window's
// clock) are served now and then. Input waits until the job is done.
void ServePaints() { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); }

// Serving events can also hide the window, so visibility is tested afterwards; repaint then draws
// at once instead of queuing a paint that the job would hold up.
void PaintBeforeJob(QWidget* w) {
  ServePaints();
  if (w->isVisible()) w->repaint();
}

}  // namespace

// The widgets get this window as parent, and Qt deletes them with it. The job must not run from
// here, because the window is not yet shown.
ProcessDataWindow::ProcessDataWindow(std::filesystem::path folder, QWidget* parent)
    : platform::FormWindow(parent), folder_(std::move(folder)) {
  setObjectName(QStringLiteral("调配过程数据"));
  setWindowTitle(QStringLiteral("调配过程数据"));
  image1_ = new QLabel(this);
  image1_->setObjectName(QStringLiteral("Image1"));
  image1_->setPixmap(platform::MakeButtonPicture(platform::ButtonPicture::Drawing, 96));
  image1_->setAlignment(Qt::AlignCenter);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(image1_);
  auto* wait = new QLabel(QStringLiteral("正在生成调配过程数据,请稍候..."), this);
  wait->setAlignment(Qt::AlignCenter);
  layout->addWidget(wait);
  setMinimumSize(360, 240);
  timer1_ = new platform::FormTimer(this);
  timer1_->RunOnFirstTick([this] { PrepareProcessDataJob(); }, 20);
}

void ProcessDataWindow::PrepareProcessDataJob() {
  if (jobRan_) return;
  // Set before the first events are served: timers are delivered during the job too, and another
  // tick would otherwise start it a second time.
  jobRan_ = true;
  PaintBeforeJob(this);
  bool prepared = false;
  {
    // The inner block ends this hook before the table window opens and sets its own.
    ScopedProgressHook repaint(ServePaints);
    prepared = PrepareProcessData(folder_);
  }
  if (prepared) {
    // The window lives on the stack although it has a parent; it is destroyed at the end of this
    // block, and Qt then takes it off the parent's list, so it is not deleted twice.
    CadTableWindow cad(folder_, this);
    cad.RunModal();
  }
  // Closes the window after a failure as well; PrepareProcessData has already shown the message.
  accept();
}

CadTableWindow::CadTableWindow(std::filesystem::path folder, QWidget* parent)
    : platform::FormWindow(parent), folder_(std::move(folder)) {
  setObjectName(QStringLiteral("CAD表格"));
  setWindowTitle(QStringLiteral("Kelvadra(DOS扩充版）Ver2.13之路基土石方调配"));
  image1_ = new QLabel(this);
  image1_->setObjectName(QStringLiteral("Image1"));
  image1_->setPixmap(platform::MakeButtonPicture(platform::ButtonPicture::Emblem, 96));
  image1_->setAlignment(Qt::AlignCenter);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(image1_);
  const QString texts[2] = {QStringLiteral("Zentrix"), QStringLiteral("(Ver4.12)")};
  for (int i = 0; i < 2; ++i) {
    label3_[i] = new QLabel(texts[i], this);
    label3_[i]->setObjectName(QStringLiteral("Label3_%1").arg(i));
    label3_[i]->setAlignment(Qt::AlignCenter);
    QFont f = label3_[i]->font();
    f.setPointSize(i == 0 ? 18 : 11);
    f.setBold(i == 0);
    label3_[i]->setFont(f);
    layout->addWidget(label3_[i]);
  }
  auto* wait = new QLabel(QStringLiteral("正在生成AutoCAD绘图文件,请稍候..."), this);
  wait->setObjectName(QStringLiteral("Status"));
  wait->setAlignment(Qt::AlignCenter);
  layout->addWidget(wait);
  // Drive1: the drive list, hidden on loading. The job folder is already the
  // current folder of every file the job names, so the drive it shows
  // changes nothing here.
  drive1_ = new QComboBox(this);
  drive1_->setObjectName(QStringLiteral("Drive1"));
  // A relative folder has no root path and gives an empty entry.
  drive1_->addItem(QString::fromStdString(folder_.root_path().string()));
  drive1_->hide();
  setMinimumSize(420, 280);
  timer1_ = new platform::FormTimer(this);
  timer1_->RunOnFirstTick([this] { WriteDistributionTableScriptJob(); }, 200);
}

void CadTableWindow::WriteDistributionTableScriptJob() {
  if (jobRan_) return;
  jobRan_ = true;
  PaintBeforeJob(this);
  ScopedProgressHook repaint(ServePaints);
  DistributionScriptRun run(folder_);
  succeeded_ = run.WriteDistributionTableScript();
  // Called whatever the outcome, so closing says nothing about success; succeeded_ holds that.
  accept();
}

// RunModal keeps this call, and so the window on the stack, alive until the job and the table
// window are done.
void OpenProcessDataWindow(const std::filesystem::path& folder, QWidget* parent) {
  ProcessDataWindow w(folder, parent);
  w.RunModal();
}

// The result can be dropped because a failure has already been shown to the user.
void RunPerKmQuantityScript(const std::filesystem::path& folder, QWidget*) { WritePerKmQuantityScript(folder); }

// The hooks keep a reference to the window, which must outlive them. They ask for the job folder
// when they are called, so a folder chosen later is used.
void ConnectDrawingButtons(MainWindow& window) {
  window.SetDistributionDrawingHook(
      [&window](QWidget* parent) { OpenProcessDataWindow(window.JobFolder(), parent); });  // Image8: 调配过程数据
  window.SetPerKmQuantityScriptHook(
      [&window](QWidget* parent) { RunPerKmQuantityScript(window.JobFolder(), parent); });  // Image12
}

}  // namespace zentrix::scripts
