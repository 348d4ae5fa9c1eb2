/*
 * Gives the list window its behaviour and builds its variants. Activating a file runs the
 * operation passed in, stores its result and closes the window; the two factory functions differ
 * in names, file pattern and the operation they bind.
 */
#include "zentrix/frontend/windows/list_window.h"

#include <QVBoxLayout>

#include "zentrix/frontend/station_table.h"

namespace zentrix {

ListWindow::ListWindow(const QString& name, const QString& caption, const QString& pattern, Operation op,
                       const std::filesystem::path& startFolder, QWidget* parent)
    : FormWindow(parent), lists_(new platform::FileListPanel(pattern, this)), op_(std::move(op)) {
  setObjectName(name);
  setWindowTitle(caption);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(lists_);
  lists_->SetFolder(startFolder);
  resize(520, 340);
  connect(lists_, &platform::FileListPanel::fileActivated, this, [this](const QString& path) {
    // The result is stored before accept(), so a caller that gets control back after the close can
    // already read Succeeded().
    succeeded_ = op_(std::filesystem::path(path.toStdString()));
    accept();
  });
}

ListWindow* MakeImportWindow(Package p, const std::filesystem::path& jobFolder, QWidget* parent) {
  QString name, caption;
  switch (p) {
    case Package::Haidi:
      name = QStringLiteral("海地数据转换");
      caption = QStringLiteral("海地土石方数据文件");
      break;
    case Package::WinRcad:
      name = QStringLiteral("WINRCAD数据转换");
      caption = QStringLiteral("WinRCAD土石方数据文件");
      break;
    case Package::Weidi:
      name = QStringLiteral("纬地数据转换");
      caption = QStringLiteral("纬地土石方数据文件");
      break;
    case Package::LuxianDashi:
      name = QStringLiteral("路线大师数据转换");
      caption = QStringLiteral("路线大师数据转换");
      break;
  }
  // The package and the folder are captured by value because the operation runs long after this
  // function has returned.
  return new ListWindow(
      name, caption, QStringLiteral("*.TSF"),
      [p, jobFolder](const std::filesystem::path& file) { return ImportTsfFile(p, file, jobFolder); }, jobFolder,
      parent);
}

ListWindow* MakeConversionWindow(const std::filesystem::path& jobFolder, QWidget* parent) {
  // The window starts in the job folder, but a CSV may be picked elsewhere: the table still goes
  // to `jobFolder`, while the chainage list is looked for beside the CSV.
  return new ListWindow(
      QStringLiteral("转换目录"), QStringLiteral("转换文件"), QStringLiteral("*.CSV"),
      [jobFolder](const std::filesystem::path& file) { return ConvertPackageCsv(file, jobFolder); }, jobFolder, parent);
}

}  // namespace zentrix
