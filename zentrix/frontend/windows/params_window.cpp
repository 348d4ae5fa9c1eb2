/*
 * Builds a fixed-size dialog with eight text boxes, five for loose-volume coefficients and three
 * for haul distances, and moves their texts between the screen and the job folder. The constructor
 * creates the controls, wires hover and click, and fills the boxes last, so loaded_ is settled
 * when it returns. Saving and keeping the stored values go through free functions, and the dialog
 * closes only when these report success. Texts are held as GBK outside the boxes and converted at
 * them.
 */
#include "zentrix/frontend/windows/params_window.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>

#include "platform/qt/qt_text.h"

namespace zentrix {

using platform::FormLabel;
using platform::PictureButton;

ParamsDialog::ParamsDialog(std::filesystem::path jobFolder, QWidget* parent)
    : FormWindow(parent), job_(std::move(jobFolder)) {
  setObjectName(QStringLiteral("调配参数设置"));
  setWindowTitle(QStringLiteral("调配参数设置"));
  const QSize size(520, 250);
  setFixedSize(size);

  // The background is created before the other controls, so they lie above it, and it stays out of
  // the grid so that it can fill the whole window.
  auto* background = new FormLabel(this);  // Image1
  background->setObjectName("Image1");
  background->setPixmap(platform::MakeBackground(size, 2));
  background->setGeometry(0, 0, size.width(), size.height());

  QFont bold = font();
  bold.setBold(true);
  bold.setPointSize(bold.pointSize() + 1);

  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(24, 20, 24, 16);
  grid->setHorizontalSpacing(10);
  auto* label1 = new FormLabel(QStringLiteral("  松方系数："), this);
  label1->setObjectName("Label1");
  label1->setFont(bold);
  grid->addWidget(label1, 0, 0, 1, 5);
  const char* heads1[] = {"普土", "硬土", "软石", "次坚石", "坚石"};
  for (int i = 0; i < 5; ++i) {
    auto* h = new FormLabel(QString::fromUtf8(heads1[i]), this);
    if (i == 0) h->setObjectName("Label2");
    h->setAlignment(Qt::AlignCenter);
    grid->addWidget(h, 1, i);
  }
  // All eight boxes are made in one run, so the default tab order goes from Text1 to Text8.
  // Indexes 0 to 4 are placed here; 5 to 7 are placed by the second heading loop.
  for (int i = 0; i < 8; ++i) {
    auto* e = new QLineEdit(this);
    e->setObjectName(QStringLiteral("Text%1").arg(i + 1));
    e->setAlignment(Qt::AlignCenter);
    boxes_[static_cast<std::size_t>(i)] = e;
    if (i < 5) grid->addWidget(e, 2, i);
  }
  auto* label5 = new FormLabel(QStringLiteral("机械调配运距："), this);
  label5->setObjectName("Label5");
  label5->setFont(bold);
  grid->addWidget(label5, 3, 0, 1, 5);
  const char* heads2[] = {"推土机", "铲运机", "汽车"};
  for (int i = 0; i < 3; ++i) {
    auto* h = new FormLabel(QString::fromUtf8(heads2[i]), this);
    if (i == 0) h->setObjectName("Label6");
    h->setAlignment(Qt::AlignCenter);
    grid->addWidget(h, 4, i);
    grid->addWidget(boxes_[static_cast<std::size_t>(5 + i)], 5, i);
  }

  auto* buttons = new QHBoxLayout;
  auto* label3 = new FormLabel(QStringLiteral("确定"), this);
  label3->setObjectName("Label3");
  label3->setFont(bold);
  save_ = new PictureButton(platform::MakeButtonPicture(platform::ButtonPicture::Save, 32),
                            QStringLiteral("保存调配参数"), this);
  save_->setObjectName("Image2");
  auto* label4 = new FormLabel(QStringLiteral("退出"), this);
  label4->setObjectName("Label4");
  label4->setFont(bold);
  keep_ = new PictureButton(platform::MakeButtonPicture(platform::ButtonPicture::Keep, 32),
                            QStringLiteral("保留系统默认参数"), this);
  keep_->setObjectName("Image3");
  // The pictures keep their room while hidden, so the labels beside them do
  // not move when a picture appears under the pointer.
  for (PictureButton* b : {save_, keep_}) {
    QSizePolicy policy = b->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    b->setSizePolicy(policy);
  }
  buttons->addStretch(1);
  buttons->addWidget(label3);
  buttons->addWidget(save_);
  buttons->addSpacing(30);
  buttons->addWidget(label4);
  buttons->addWidget(keep_);
  // The distance boxes fill columns 0 to 2 of row 5, so the buttons share that row in columns 3
  // and 4.
  grid->addLayout(buttons, 5, 3, 1, 2);
  grid->setRowStretch(6, 1);

  // Hover rules: the button beside the label under the mouse is shown.
  connect(label3, &FormLabel::hovered, this, [this] {
    save_->show();
    keep_->hide();
  });
  connect(label4, &FormLabel::hovered, this, [this] {
    keep_->show();
    save_->hide();
  });
  // Without this the picture shown last would stay visible after the pointer has left its word.
  connect(background, &FormLabel::hovered, this, [this] {
    save_->hide();
    keep_->hide();
  });
  for (PictureButton* b : {save_, keep_}) {
    connect(b, &FormLabel::pressed, b, [b] { b->setBorderStyle(1); });
    connect(b, &FormLabel::released, b, [b] { b->setBorderStyle(0); });
  }
  connect(save_, &FormLabel::clicked, this, &ParamsDialog::SaveParameters);
  connect(keep_, &FormLabel::clicked, this, &ParamsDialog::KeepStoredParameters);
  // The words beside the pictures are buttons too: the picture shows only
  // while the pointer is over a word, so the word is where the user clicks.
  for (FormLabel* word : {label3, label4}) {
    word->setCursor(Qt::PointingHandCursor);
    connect(word, &FormLabel::pressed, word, [word] { word->setBorderStyle(1); });
    connect(word, &FormLabel::released, word, [word] { word->setBorderStyle(0); });
  }
  connect(label3, &FormLabel::clicked, this, &ParamsDialog::SaveParameters);
  connect(label4, &FormLabel::clicked, this, &ParamsDialog::KeepStoredParameters);

  // Loading needs save_, keep_ and the boxes, so it comes after everything is built.
  LoadParameters();
}

void ParamsDialog::LoadParameters() {
  save_->hide();
  keep_->hide();
  // The namespace is written out because the member of the same name would hide the free function
  // here.
  auto boxes = zentrix::LoadParameters(job_);
  loaded_ = boxes.has_value();
  // On a failed read the boxes keep the texts they had, and loaded_ tells the caller.
  if (!boxes) return;
  for (std::size_t i = 0; i < 8; ++i) boxes_[i]->setText(platform::FromGbk((*boxes)[i]));
}

// The texts are returned as typed; nothing here tests that they are numbers.
ParameterBoxes ParamsDialog::Boxes() const {
  ParameterBoxes b;
  for (std::size_t i = 0; i < 8; ++i) b[i] = platform::ToGbk(boxes_[i]->text());
  return b;
}

void ParamsDialog::SaveParameters() {
  // After a failed save the dialog stays open and the typed texts are still there.
  if (zentrix::SaveParameters(job_, Boxes())) accept();
}

void ParamsDialog::KeepStoredParameters() {
  if (zentrix::KeepStoredParameters(job_)) {
    // The boxes are filled again before closing, so Boxes() gives the kept values and not what was
    // typed.
    LoadParameters();
    accept();
  }
}

}  // namespace zentrix
