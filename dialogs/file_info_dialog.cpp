/*
 * Builds a modal, read-only table with one row per statistics field and registers it as the
 * handler behind File-Info. The caller's fields are copied into table items in the constructor, so
 * they need to live only until it returns.
 */
#include "dialogs/file_info_dialog.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "platform/cp936.h"
#include "platform/qt_text.h"

namespace dialogs {

FileInfoDialog::FileInfoDialog(const std::vector<editing::FileInfoField>& fields, QWidget* parent) : QDialog(parent) {
  setWindowTitle(platform::FromGbk(platform::G("当前文件的资料如下")));
  auto* layout = new QVBoxLayout(this);
  table_ = new QTableWidget(static_cast<int>(fields.size()), 2, this);
  table_->setObjectName(QStringLiteral("fields"));
  table_->horizontalHeader()->hide();
  table_->verticalHeader()->hide();
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const int row = static_cast<int>(i);
    table_->setItem(row, 0, new QTableWidgetItem(platform::FromGbk(fields[i].name)));
    auto* value = new QTableWidgetItem(platform::FromGbk(fields[i].value));
    // Values of type 'N' line up at the right edge; other values keep the default left alignment.
    if (fields[i].type == 'N') value->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    table_->setItem(row, 1, value);
  }
  // Measured after the rows are filled; before that there would be no names to fit.
  table_->resizeColumnToContents(0);
  // Values show 16 characters wide.
  table_->setColumnWidth(1, std::max(table_->columnWidth(1),
                                     QFontMetrics(table_->font()).horizontalAdvance(QString(16, QLatin1Char('0')))));
  layout->addWidget(table_);
  auto* ok = new QPushButton(platform::FromGbk(platform::G("确定(&O)")), this);
  ok->setObjectName(QStringLiteral("1"));
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  layout->addWidget(ok);
  resize(420, 520);
}

void InstallFileInfoDialog() {
  // Calling this again just replaces the handler. The document argument goes unused, since the
  // fields already hold the finished texts.
  editing::TheFileInfoDialog() = [](document::CEFADDoc&, const std::vector<editing::FileInfoField>& fields) {
    FileInfoDialog dialog(fields, QApplication::activeWindow());
    dialog.exec();
  };
}

}  // namespace dialogs
