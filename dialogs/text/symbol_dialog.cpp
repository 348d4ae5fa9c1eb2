#include "dialogs/text/symbol_dialog.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTabBar>
#include <QTextBlock>
#include <QVBoxLayout>
#include <algorithm>

#include "dialogs/controls/dialog_text.h"
#include "platform/cp936.h"
#include "platform/qt/qt_text.h"

namespace dialogs {

namespace {

using text::Text;

constexpr const char* kTabTexts[SymbolDialog::kPageCount] = {"符号(GB)",  "符号(GBK)", "汉字(GB)",  "汉字(GBK)",
                                                             "西体符号1", "西体符号2", "西体符号3", "西体符号4"};
constexpr const char* kEditIds[SymbolDialog::kPageCount] = {"1037", "1039", "1049", "1055",
                                                            "1057", "1040", "1041", "1042"};
constexpr int kFirstQuickButton = 1108;

void AddPairs(std::vector<std::string>& out, int firstLead, int lastLead, int firstTrail, int lastTrail) {
  for (int lead = firstLead; lead <= lastLead; ++lead)
    for (int trail = firstTrail; trail <= lastTrail; ++trail)
      if (trail != 0x7F) out.push_back({static_cast<char>(lead), static_cast<char>(trail)});
}

QString Shown(std::string_view symbol) {
  if (symbol.size() == 1) return QString(QChar(static_cast<unsigned char>(symbol[0])));
  const QString shown = platform::FromGbk(symbol);
  // A code the code page leaves unassigned is an empty cell of one
  // character's width.
  if (shown.size() != 1 || shown[0] == QChar::ReplacementCharacter) return QString(QChar(0x3000));
  return shown;
}

std::string SymbolText(const document::QuickSymbol& entry) {
  std::string s(1, static_cast<char>(entry.character & 0xFF));
  if (entry.character >> 8) s += static_cast<char>(entry.character >> 8);
  return s;
}

}  // namespace

// --- the page edits ------------------------------------------------------------------------------

SymbolEdit::SymbolEdit(QWidget* parent) : QPlainTextEdit(parent) {
  setReadOnly(true);
  setLineWrapMode(QPlainTextEdit::NoWrap);
  viewport()->setCursor(Qt::ArrowCursor);
  setTextInteractionFlags(Qt::TextSelectableByKeyboard);
}

void SymbolEdit::mousePressEvent(QMouseEvent* event) {
  const QPoint point = event->position().toPoint();
  QTextCursor cursor = cursorForPosition(point);
  int position = cursor.position();
  // A point left of the character's start picks the character before it.
  if (cursorRect(cursor).left() > point.x() && position > 0) {
    const QChar before = document()->characterAt(position - 1);
    if (!before.isSpace() && before != QChar::ParagraphSeparator) --position;
  }
  if (clicked) clicked(position);
}

void SymbolEdit::mouseReleaseEvent(QMouseEvent*) {}

void SymbolEdit::mouseDoubleClickEvent(QMouseEvent*) {
  if (doubleClicked) doubleClicked();
}

void SymbolEdit::keyPressEvent(QKeyEvent* event) {
  if (keyPressed && keyPressed(event)) return;
  QPlainTextEdit::keyPressEvent(event);
}

// --- the dialog ------------------------------------------------------------------------------------

std::vector<std::string> SymbolDialog::PageSymbols(int page) {
  std::vector<std::string> out;
  switch (page) {
    case 0:
      AddPairs(out, 0xA1, 0xA7, 0xA1, 0xFE);
      AddPairs(out, 0xA8, 0xA8, 0xA1, 0xE9);
      out.erase(out.begin());  // 0xA1A1, the full-width space
      break;
    case 1:
      AddPairs(out, 0xA8, 0xA8, 0x40, 0x96);
      AddPairs(out, 0xA9, 0xA9, 0x40, 0x6E);
      break;
    case 2: AddPairs(out, 0xB0, 0xF7, 0xA1, 0xFE); break;
    case 3:
      AddPairs(out, 0x81, 0xA0, 0x40, 0xFE);
      AddPairs(out, 0xAA, 0xFE, 0x40, 0xA0);
      break;
    default:
      if (page >= 4 && page < kPageCount)
        for (int b = 0x21; b <= 0x7E; ++b) out.emplace_back(1, static_cast<char>(b));
  }
  return out;
}

SymbolDialog::SymbolDialog(QWidget* parent) : QDialog(parent) {
  setWindowTitle(Text("符号插入对话框"));
  table_ = document::theAppSettings.quickSymbols;
  auto* layout = new QHBoxLayout(this);

  auto* pages = new QVBoxLayout;
  tabs_ = new QTabBar(this);
  tabs_->setObjectName(QStringLiteral("1146"));
  for (const char* text : kTabTexts) tabs_->addTab(Text(text));
  pages->addWidget(tabs_);
  QFont chinese(Text("宋体"));
  chinese.setPixelSize(21);
  for (int page = 0; page < kPageCount; ++page) {
    auto* edit = new SymbolEdit(this);
    edit->setObjectName(QString::fromLatin1(kEditIds[page]));
    QFont font = chinese;
    if (page >= 4) {
      // The page's symbol font: the Western slots 21 to 24.
      const auto& slot = document::theAppSettings.westernFonts[static_cast<std::size_t>(17 + page)];
      font = QFont(platform::FromGbk(std::string_view(slot.faceName.data())));
      font.setPixelSize(26);
    }
    edit->setFont(font);
    edit->setMinimumSize(470, 320);
    edit->clicked = [this, page](int position) {
      const std::vector<int>& starts = starts_[static_cast<std::size_t>(page)];
      auto it = std::upper_bound(starts.begin(), starts.end(), position);
      SelectSymbol(it == starts.begin() ? 0 : static_cast<int>(it - starts.begin()) - 1);
    };
    edit->doubleClicked = [this] { OnInsert(); };
    edit->keyPressed = [this](QKeyEvent* event) {
      const int entry = QuickKeyEntry(event);
      return entry > 0 && OnQuickKey(entry);
    };
    edits_[static_cast<std::size_t>(page)] = edit;
    pages->addWidget(edit);
  }
  layout->addLayout(pages);

  auto* side = new QVBoxLayout;
  side->addWidget(new QLabel(Text("常用符号表"), this));
  auto* grid = new QGridLayout;
  for (int i = 0; i < 18; ++i) {
    const char key = i < 9 ? static_cast<char>('1' + i) : static_cast<char>('A' + i - 9);
    auto* label = new QLabel(QStringLiteral("&%1:").arg(QChar(key)), this);
    auto* button = new QPushButton(this);
    button->setObjectName(QString::number(kFirstQuickButton + i));
    button->setFixedSize(36, 36);
    button->setAutoDefault(false);
    button->setFont(chinese);
    label->setBuddy(button);
    grid->addWidget(label, i % 9, (i / 9) * 2);
    grid->addWidget(button, i % 9, (i / 9) * 2 + 1);
    connect(button, &QPushButton::clicked, this, [this, i] { OnQuickButton(i + 1); });
    buttons_[static_cast<std::size_t>(i)] = button;
  }
  side->addLayout(grid);
  auto* restore = new QPushButton(Text("恢复默认常用符号(&T)"), this);
  restore->setObjectName(QStringLiteral("2010"));
  auto* insert = new QPushButton(Text("插入(&N)"), this);
  insert->setObjectName(QStringLiteral("2011"));
  auto* ok = new QPushButton(Text("确定"), this);
  ok->setObjectName(QStringLiteral("1"));
  auto* cancel = new QPushButton(Text("取消"), this);
  cancel->setObjectName(QStringLiteral("2"));
  for (QPushButton* b : {restore, insert, ok, cancel}) {
    b->setAutoDefault(false);
    side->addWidget(b);
  }
  insert->setDefault(true);
  layout->addLayout(side);
  connect(restore, &QPushButton::clicked, this, [this] { OnRestoreDefaults(); });
  connect(insert, &QPushButton::clicked, this, [this] { OnInsert(); });
  connect(ok, &QPushButton::clicked, this, [this] {
    Store();
    accept();
  });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

  RepaintButtons();
  const int last = std::clamp(document::theAppSettings.lastTabPages[2], 0, kPageCount - 1);
  tabs_->setCurrentIndex(last);
  ShowPage(last);
  connect(tabs_, &QTabBar::currentChanged, this, [this](int page) { ShowPage(page); });
}

int SymbolDialog::Page() const { return tabs_->currentIndex(); }

void SymbolDialog::ShowPage(int page) {
  if (page < 0 || page >= kPageCount) return;
  if (tabs_->currentIndex() != page) tabs_->setCurrentIndex(page);
  document::theAppSettings.lastTabPages[2] = page;
  for (int p = 0; p < kPageCount; ++p) edits_[static_cast<std::size_t>(p)]->setVisible(p == page);
  if (!built_[static_cast<std::size_t>(page)]) BuildPage(page);
  edits_[static_cast<std::size_t>(page)]->setFocus();
  // The shown page's first symbol is selected.
  SelectSymbol(0);
}

void SymbolDialog::BuildPage(int page) {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  SymbolEdit* edit = edits_[static_cast<std::size_t>(page)];
  std::vector<std::string>& symbols = symbols_[static_cast<std::size_t>(page)];
  std::vector<int>& starts = starts_[static_cast<std::size_t>(page)];
  symbols = PageSymbols(page);
  const QFontMetrics metrics(edit->font());
  const int usable = std::max(100, edit->minimumWidth() - edit->verticalScrollBar()->sizeHint().width() - 10);
  const int perLine = std::max(1, usable / std::max(1, metrics.horizontalAdvance(Text("一"))));
  QString text;
  int widthSum = 0;
  for (std::size_t i = 0; i < symbols.size(); ++i) {
    const QString shown = Shown(symbols[i]);
    if (page < 4) {
      if (i > 0 && i % static_cast<std::size_t>(perLine + 1) == 0) text += QLatin1Char('\n');
    } else {
      widthSum += metrics.horizontalAdvance(shown);
      if (widthSum >= usable) {
        text += QLatin1Char('\n');
        widthSum = 0;
      }
    }
    starts.push_back(static_cast<int>(text.size()));
    text += shown;
  }
  text += QLatin1Char('\n');
  edit->setPlainText(text);
  built_[static_cast<std::size_t>(page)] = true;
  QApplication::restoreOverrideCursor();
}

void SymbolDialog::SelectSymbol(int index) {
  const int page = Page();
  if (page < 0) return;
  const std::vector<int>& starts = starts_[static_cast<std::size_t>(page)];
  if (index < 0 || static_cast<std::size_t>(index) >= starts.size()) return;
  SymbolEdit* edit = edits_[static_cast<std::size_t>(page)];
  const int start = starts[static_cast<std::size_t>(index)];
  const int length =
      static_cast<int>(Shown(symbols_[static_cast<std::size_t>(page)][static_cast<std::size_t>(index)]).size());
  QTextCursor cursor(edit->document());
  cursor.setPosition(start);
  cursor.setPosition(start + length, QTextCursor::KeepAnchor);
  edit->setTextCursor(cursor);
}

document::QuickSymbol SymbolDialog::CurrentSymbol() const {
  const int page = Page();
  if (page < 0) return {};
  const QTextCursor cursor = edits_[static_cast<std::size_t>(page)]->textCursor();
  if (!cursor.hasSelection()) return {};
  const std::vector<int>& starts = starts_[static_cast<std::size_t>(page)];
  // Blanks and line breaks before the symbol are passed over.
  auto it = std::lower_bound(starts.begin(), starts.end(), cursor.selectionStart());
  if (it == starts.end()) return {};
  const std::string& symbol = symbols_[static_cast<std::size_t>(page)][static_cast<std::size_t>(it - starts.begin())];
  document::QuickSymbol entry;
  entry.fontKind = static_cast<std::uint16_t>(page + 1);
  entry.character = static_cast<std::uint16_t>(static_cast<unsigned char>(symbol[0]) |
                                               (symbol.size() > 1 ? static_cast<unsigned char>(symbol[1]) << 8 : 0));
  return entry;
}

void SymbolDialog::RepaintButtons() {
  for (int i = 0; i < 18; ++i) {
    const document::QuickSymbol& entry = table_[static_cast<std::size_t>(i + 1)];
    QPushButton* button = buttons_[static_cast<std::size_t>(i)];
    if (entry.fontKind == 0) {
      button->setText(QStringLiteral("--"));
      continue;
    }
    QFont font = button->font();
    if (entry.fontKind > 4) {
      const auto& slot = document::theAppSettings.westernFonts[static_cast<std::size_t>(16 + entry.fontKind)];
      font.setFamily(platform::FromGbk(std::string_view(slot.faceName.data())));
    }
    button->setFont(font);
    button->setText(Shown(SymbolText(entry)));
  }
}

void SymbolDialog::Store() { document::theAppSettings.quickSymbols = table_; }

void SymbolDialog::OnQuickButton(int entry) {
  const document::QuickSymbol symbol = CurrentSymbol();
  if (symbol.fontKind != 0 && entry >= 1 && entry <= 18) {
    table_[static_cast<std::size_t>(entry)] = symbol;
    RepaintButtons();
  }
  if (Page() >= 0) edits_[static_cast<std::size_t>(Page())]->setFocus();
}

void SymbolDialog::OnRestoreDefaults() {
  table_ = document::AppSettings::GetDefaultQuickSymbols();
  RepaintButtons();
}

void SymbolDialog::OnInsert() {
  const document::QuickSymbol symbol = CurrentSymbol();
  if (symbol.fontKind == 0) {
    if (Page() >= 0) edits_[static_cast<std::size_t>(Page())]->setFocus();
    return;
  }
  table_[0] = symbol;
  Store();
  done(kInsert);
}

bool SymbolDialog::OnQuickKey(int entry) {
  if (entry < 1 || entry > 18 || table_[static_cast<std::size_t>(entry)].fontKind == 0) return false;
  table_[0] = table_[static_cast<std::size_t>(entry)];
  Store();
  done(kInsert);
  return true;
}

int SymbolDialog::QuickKeyEntry(const QKeyEvent* event) {
  if (event->modifiers() & Qt::AltModifier) return 0;
  const int key = event->key();
  if (key >= Qt::Key_1 && key <= Qt::Key_9) return key - Qt::Key_1 + 1;
  if (key >= Qt::Key_A && key <= Qt::Key_I) return key - Qt::Key_A + 10;
  return 0;
}

void SymbolDialog::keyPressEvent(QKeyEvent* event) {
  if (const int entry = QuickKeyEntry(event); entry > 0 && OnQuickKey(entry)) return;
  QDialog::keyPressEvent(event);
}

}  // namespace dialogs
