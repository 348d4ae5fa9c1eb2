/*
 * Turns either a measured screen width or a fit-to-window choice into one zoom number in tenths of
 * a percent, where 1000 means 100.0%. The constructor builds the controls and ends with
 * OnInitDialog, which fetches the page window once and keeps it for OnOK. OnOK first switches the
 * page kind if needed, then computes the zoom, and on success stores the fit mode and hands the
 * zoom on as text. A zoom of 0 stands for failure throughout and keeps the dialog open.
 */
#include "dialogs/program/display_scale_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "dialogs/controls/dialog_buttons.h"
#include "dialogs/controls/dialog_text.h"
#include "document/efad_doc.h"
#include "document/files/settings_blobs.h"
#include "pageview/main_view.h"
#include "platform/cp936.h"
#include "platform/prompter.h"
#include "platform/qt/qt_text.h"

namespace dialogs {

namespace {

using text::Text;

// Counted in characters, while the remembered text is kept as GBK bytes.
constexpr int kWidthLength = 5;
constexpr int kNormalPageCommand = 32781;
constexpr int kPaperPageCommand = 32782;
// The page window's commands "EE" (normal page) and "EF" (paper page).
constexpr pageview::CommandCode kNormalPageCode = ('E' << 8) | 'E';
// The first letter sits in the high byte: 'E' is 0x45 and 'F' is 0x46, so this code is 0x4546.
constexpr pageview::CommandCode kPaperPageCode = ('E' << 8) | 'F';

// The last accepted screen width, as typed (zero-terminated).
std::array<char, 7>& AcceptedWidthText() { return document::theAppSettingsExtra.passwordDialogText; }

std::string Trimmed(std::string text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.back())) text.pop_back();
  std::size_t i = 0;
  while (i < text.size() && blank(text[i])) ++i;
  return text.substr(i);
}

}  // namespace

// Returns a reference to a stored function, so a caller can put another source of the width in its
// place. Without a screen the default gives 0, which ends as a scale of 0 in OnOK.
std::function<int()>& DisplayScaleDialog::ScreenWidthMm() {
  static std::function<int()> width = [] {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? static_cast<int>(screen->physicalSize().width()) : 0;
  };
  return width;
}

// Replaceable in the same way as ScreenWidthMm. The default treats any command other than 32781 as
// the paper page command.
std::function<void(pageview::CMainView&, int)>& DisplayScaleDialog::SendPageCommand() {
  static std::function<void(pageview::CMainView&, int)> send = [](pageview::CMainView& view, int command) {
    view.ExecuteCommand(command == kNormalPageCommand ? kNormalPageCode : kPaperPageCode);
  };
  return send;
}

int ScaleFromScreenWidth(const std::string& trimmedText, int screenWidthMm) {
  // An empty field is a valid answer and means 100.0%, not an error.
  if (trimmedText.empty()) return 1000;
  // Reading stops at the first character that cannot belong to a number.
  const double w = std::strtod(trimmedText.c_str(), nullptr);
  // Written as a negated test so that a NaN read by strtod is refused along with zero and negative
  // numbers.
  if (!(w > 0)) return 0;
  // With a reported width of 300 mm and "400" typed, this is 300 * 1000 / 400 = 750, that is
  // 75.0%.
  const double scale = static_cast<double>(screenWidthMm) * 1000.0 / w;
  // A very small typed width can push the quotient beyond int, where the cast would be undefined.
  if (scale >= 2147483647.0) return 2147483647;
  return static_cast<int>(scale);
}

DisplayScaleDialog::DisplayScaleDialog(DisplayScaleTarget target, QWidget* parent)
    : QDialog(parent), target_(std::move(target)) {
  setWindowTitle(Text("设置页面编辑窗口显示比例"));
  auto* layout = new QVBoxLayout(this);
  auto* explain = new QLabel(Text("要使页面以纸张的实际大小显示，请量出屏幕可见部分的宽度(毫米)填入下框。"
                                  "只需量一次；更换显示器或改变屏幕可见区域后须重新测量。"
                                  "也可以使编辑窗口正好包容页面的宽度或高度。"),
                             this);
  explain->setWordWrap(true);
  layout->addWidget(explain);
  auto* grid = new QGridLayout;
  grid->addWidget(new QLabel(Text("屏幕宽度(毫米):"), this), 0, 0);
  width_ = new QLineEdit(this);
  width_->setObjectName(QStringLiteral("137"));
  grid->addWidget(width_, 0, 1);
  fitWidth_ = new QCheckBox(Text("使当前编辑窗口正好包容页面宽度"), this);
  fitWidth_->setObjectName(QStringLiteral("1000"));
  grid->addWidget(fitWidth_, 1, 0, 1, 2);
  fitHeight_ = new QCheckBox(Text("使当前编辑窗口正好包容页面高度"), this);
  fitHeight_->setObjectName(QStringLiteral("1001"));
  grid->addWidget(fitHeight_, 2, 0, 1, 2);
  paper_ = new QRadioButton(Text("纸张页面"), this);
  paper_->setObjectName(QStringLiteral("1257"));
  normal_ = new QRadioButton(Text("普通页面"), this);
  normal_->setObjectName(QStringLiteral("1258"));
  grid->addWidget(paper_, 3, 0);
  grid->addWidget(normal_, 3, 1);
  layout->addLayout(grid);

  const OkCancelButtons buttons = AddOkCancel(this, "确定 (&O)", "取消 (&C)");
  layout->addWidget(buttons.box);
  // The clicked signal does not fire on setChecked, so OnInitDialog has to disable the width field
  // itself.
  connect(fitWidth_, &QCheckBox::clicked, this, [this] { OnFitClicked(); });
  connect(fitHeight_, &QCheckBox::clicked, this, [this] { OnFitClicked(); });

  // Comes last because it fills and enables the controls created above.
  OnInitDialog();
}

bool DisplayScaleDialog::OnInitDialog() {
  m_pageView = target_.activePageView ? target_.activePageView() : nullptr;

  width_->setMaxLength(kWidthLength);
  const auto& accepted = AcceptedWidthText();
  // The length is bounded by the array, so the read ends there even if no zero byte is found.
  const std::string typed(accepted.data(), strnlen(accepted.data(), accepted.size()));
  if (!typed.empty()) width_->setText(platform::FromGbk(typed));
  width_->setFocus();

  if (m_pageView) {
    // Mode 1 is fit to width and mode 2 fit to height. In both the typed width plays no part, so
    // its field is disabled and the focus moves to the ticked box.
    if (m_pageView->m_nFitMode == 1 || m_pageView->m_nFitMode == 2) {
      width_->setEnabled(false);
      QCheckBox* box = m_pageView->m_nFitMode == 1 ? fitWidth_ : fitHeight_;
      box->setChecked(true);
      box->setFocus();
    }
    const document::CEFADDoc* doc = m_pageView->GetDocument();
    // A page window without a document counts as showing paper pages.
    const bool normal = doc && doc->m_pageDisplayMode != 0;
    (normal ? normal_ : paper_)->setChecked(true);
  } else {
    for (QWidget* w : std::initializer_list<QWidget*>{fitWidth_, fitHeight_, paper_, normal_}) w->setEnabled(false);
  }
  return false;
}

// OnOK reads the typed width only when neither box is ticked, and the field is enabled under the
// same condition.
void DisplayScaleDialog::OnFitClicked() { width_->setEnabled(!fitWidth_->isChecked() && !fitHeight_->isChecked()); }

void DisplayScaleDialog::OnOK() {
  if (m_pageView) {
    const document::CEFADDoc* doc = m_pageView->GetDocument();
    const bool normalNow = doc && doc->m_pageDisplayMode != 0;
    // A command is sent only when the chosen page kind differs from the current one. This comes
    // before the page size is read for fitting.
    if (normal_->isChecked() && !normalNow) SendPageCommand()(*m_pageView, kNormalPageCommand);
    else if (paper_->isChecked() && normalNow) SendPageCommand()(*m_pageView, kPaperPageCommand);
  }

  int scale = 0;
  int fitMode = 0;
  const bool byWidth = fitWidth_->isChecked();
  const bool byHeight = fitHeight_->isChecked();
  if (!byWidth && !byHeight) {
    const std::string text = Trimmed(platform::ToGbk(width_->text()));
    scale = ScaleFromScreenWidth(text, ScreenWidthMm() ? ScreenWidthMm()() : 0);
    // Only a text that gave a usable scale is remembered; an empty or refused one leaves the
    // earlier text in place.
    if (!text.empty() && scale != 0) {
      auto& accepted = AcceptedWidthText();
      accepted.fill(0);
      // At most 6 of the 7 bytes are copied, so the last zero from fill stays as the terminator.
      std::memcpy(accepted.data(), text.data(), std::min(text.size(), accepted.size() - 1));
    }
  } else if (m_pageView && m_pageView->GetDocument()) {
    const platform::Size page = m_pageView->ScreenDC().LPtoDP(m_pageView->GetDocument()->GetShownPageSize());
    const double w = m_pageView->width();
    const double h = m_pageView->height();
    // Two extra pixels are allowed for across the page. A window 1000 wide and a page of 798 give
    // 1000 * 1000 / 800 = 1250, or 125.0%.
    const int widthScale = page.cx + 2 > 0 ? static_cast<int>(w * 1000.0 / (page.cx + 2)) : 0;
    const int heightScale = page.cy > 0 ? static_cast<int>(h * 1000.0 / page.cy) : 0;
    if (byWidth && byHeight) {
      // The smaller scale is the one at which both directions fit. For 800 by width and 600 by
      // height the result is 600 with mode 2; a tie also gives mode 2.
      scale = std::min(widthScale, heightScale);
      fitMode = widthScale < heightScale ? 1 : 2;
    } else if (byWidth) {
      scale = widthScale;
      fitMode = 1;
    } else {
      scale = heightScale;
      fitMode = 2;
    }
  }

  // Must stand before the clamp, which would turn the failure value 0 into a zoom of 10.0%.
  if (scale == 0) {
    platform::AfxMessageBox(platform::G("错误的宽度或高度值."), platform::MB_OK | platform::MB_ICONSTOP);
    return;
  }
  scale = std::clamp(scale, 100, 2000);
  // A zoom from a typed width stores 0 here, which ends an earlier fit mode.
  document::theAppSettings.pageZoom = fitMode;
  if (m_pageView) m_pageView->m_nFitMode = fitMode;
  char text[32];
  // The last digit becomes the decimal: 1255 is written as "125.5%".
  std::snprintf(text, sizeof text, "%d.%d%%", scale / 10, scale % 10);
  if (target_.applyZoomText) target_.applyZoomText(text);
  // The base class is named because accept() is overridden to call OnOK; a plain call would
  // recurse without end.
  QDialog::accept();
}

void RunDisplayScaleDialog(QWidget* parent, DisplayScaleTarget target) {
  DisplayScaleDialog dialog(std::move(target), parent);
  dialog.exec();
}

}  // namespace dialogs
