/*
 * Shows a request's entries as list rows and returns the index and line of the chosen one. The
 * rows may be sorted for display, so each carries its index in the request, and Choose maps the
 * current row back through it. OK and a double click end in Choose, while the save button sets its
 * own answer. InstallListViewerDialog hooks this into the editing code.
 */
#include "dialogs/tables/list_viewer_dialog.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

#include "dialogs/controls/dialog_text.h"
#include "platform/cp936.h"
#include "platform/qt/qt_text.h"
#include "platform/qt/qt_window_util.h"

namespace dialogs {

namespace {

using text::Text;

constexpr int kItemHeight = 18;

}  // namespace

// The request is kept by reference and read again in Choose, so it must outlive the dialog.
ListViewerDialog::ListViewerDialog(const editing::ListViewerRequest& request, QWidget* parent)
    : QDialog(parent), request_(request) {
  setWindowTitle(platform::FromGbk(request.caption));
  auto* layout = new QVBoxLayout(this);
  list_ = new QListWidget(this);
  list_->setObjectName(QStringLiteral("1013"));
  list_->setUniformItemSizes(true);
  // Each row keeps the index of its entry; a sorted list shows the entries
  // in the order of their GBK bytes, equal texts in their own order.
  std::vector<int> order(request.items.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
  if (request.sorted) {
    list_->setObjectName(QStringLiteral("1014"));
    std::stable_sort(order.begin(), order.end(), [&request](int a, int b) {
      const std::string& x = request.items[static_cast<std::size_t>(a)].text;
      const std::string& y = request.items[static_cast<std::size_t>(b)].text;
      return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end(), [](char p, char q) {
        // Compared as plain char, which is signed on many platforms, GBK bytes from 0x80 up would
        // be negative and sort before ASCII.
        return static_cast<unsigned char>(p) < static_cast<unsigned char>(q);
      });
    });
  }
  for (const int index : order) {
    auto* row = new QListWidgetItem(platform::FromGbk(request.items[static_cast<std::size_t>(index)].text), list_);
    row->setData(Qt::UserRole, index);
    row->setSizeHint(QSize(0, kItemHeight));
  }
  // A current row from the start lets OK answer at once without a click.
  if (list_->count() > 0) list_->setCurrentRow(0);
  connect(list_, &QListWidget::itemDoubleClicked, this, [this] { Choose(); });
  layout->addWidget(list_);

  auto* buttons = new QDialogButtonBox(this);
  if (request.offerSave) {
    save_ = buttons->addButton(Text("保存列表数据到文件(&S)"), QDialogButtonBox::ActionRole);
    save_->setObjectName(QStringLiteral("3"));
    connect(save_, &QPushButton::clicked, this, [this] {
      answer_ = {-2, 0};
      // Closes through the base class, since Choose would overwrite the -2 with the current row.
      QDialog::accept();
    });
  }
  QPushButton* ok = buttons->addButton(Text("确定"), QDialogButtonBox::AcceptRole);
  buttons->addButton(Text("取消"), QDialogButtonBox::RejectRole);
  ok->setDefault(true);
  connect(buttons, &QDialogButtonBox::accepted, this, [this] { Choose(); });
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  resize(560, 360);
}

// Accepts even without a current row, with -1 as the answer. When the entries "b", "a" are sorted,
// the top row carries index 1, and that is the index returned.
void ListViewerDialog::Choose() {
  const QListWidgetItem* row = list_->currentItem();
  const int index = row ? row->data(Qt::UserRole).toInt() : -1;
  answer_ = {-1, 0};
  if (index >= 0 && index < static_cast<int>(request_.items.size()))
    answer_ = {index, request_.items[static_cast<std::size_t>(index)].line};
  QDialog::accept();
}

void InstallListViewerDialog() {
  editing::TheListViewer() = [](document::CEFADDoc&, const editing::ListViewerRequest& request) {
    ListViewerDialog dialog(request, platform::DialogParent());
    // After Cancel the caller gets a default-constructed answer, not the dialog's own.
    if (dialog.exec() != QDialog::Accepted) return editing::ListViewerAnswer{};
    return dialog.Answer();
  };
}

}  // namespace dialogs
