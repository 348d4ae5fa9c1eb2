/*
 * Opens link targets and runs the label control that triggers them. OpenUrl asks the user about
 * every target OpensWithoutAsking turns down, then tries the desktop's opener and, should that
 * fail, the command registered for HTML files. A click or Space leads to FollowLink, which turns
 * OpenUrl's result into the visited colour, silence or an error box. Bind runs at the first show
 * unless it was called before; until then SetURL only stores the target. The colours are one set
 * for the whole process, while hover, active and visited belong to each control.
 */
#include "dialogs/controls/hyperlink.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <filesystem>
#include <vector>

#include "document/app_services.h"
#include "platform/cp936.h"
#include "platform/files.h"
#include "platform/launcher.h"
#include "platform/profile_store.h"
#include "platform/prompter.h"
#include "platform/qt/qt_text.h"

namespace dialogs {

namespace {

constexpr int kOpened = 33;    // above 32: opened
constexpr int kNotOpened = 2;  // the file was not found
constexpr std::size_t kCommandBytes = 520;

// Built at the first call and handed out by reference, so SetColors writes into the same object
// that TextColor reads.
CHyperLink::Colors& SharedColors() {
  static CHyperLink::Colors colors{QColor(0, 0, 255), QColor(0, 128, 128), QColor(128, 0, 128), QColor(255, 0, 0)};
  return colors;
}

// A command line split into its program and arguments: blanks separate,
// double quotes group.
std::vector<std::string> SplitCommand(const std::string& command) {
  std::vector<std::string> words;
  std::string word;
  // `any` marks that a word has begun even if it is still empty, so a pair of quotes with nothing
  // inside yields an empty argument. `"C:\a b\v.exe" -n` gives two words: the quoted blank stays
  // in the first.
  bool quoted = false, any = false;
  for (char c : command) {
    if (c == '"') {
      quoted = !quoted;
      any = true;
    } else if (c == ' ' && !quoted) {
      if (any) words.push_back(word);
      word.clear();
      any = false;
    } else {
      word += c;
      any = true;
    }
  }
  // The last word has no blank after it and is stored here; an unclosed quote simply runs to the
  // end.
  if (any) words.push_back(word);
  return words;
}

// A mail link that only writes a message: an address (something on both
// sides of an "@") before any "?", and after it only the headers of a
// message. Without an address, or with anything else (an attachment, a
// header the mail program acts on), the link is asked about.
bool IsPlainMailAddress(std::string_view rest) {
  const std::size_t query = rest.find('?');
  const std::string_view address = rest.substr(0, query);
  const std::size_t at = address.find('@');
  // Refuses "@x" (nothing before the sign) and "a@" (nothing after it).
  if (at == std::string_view::npos || at == 0 || at + 1 == address.size()) return false;
  for (char c : address) {
    // The cast keeps GBK bytes from 0x80 up out of this test; as a signed char they would be
    // negative and count as control characters.
    if (static_cast<unsigned char>(c) <= ' ' || c == 0x7F) return false;
  }
  if (query == std::string_view::npos) return true;
  std::string_view headers = rest.substr(query + 1);
  // One header a round: "subject=Hi&attach=x" passes "subject" and then fails at "attach". A
  // trailing "&" leaves nothing and ends the loop, but an empty header, as in "&&", has no known
  // name and fails.
  while (!headers.empty()) {
    const std::size_t amp = headers.find('&');
    const std::string_view header = headers.substr(0, amp);
    const std::string_view name = header.substr(0, header.find('='));
    bool known = false;
    for (std::string_view plain : {"to", "cc", "bcc", "subject", "body", "in-reply-to"}) {
      if (platform::EqualsNoCase(name, plain)) known = true;
    }
    if (!known) return false;
    if (amp == std::string_view::npos) break;
    headers.remove_prefix(amp + 1);
  }
  return true;
}

}  // namespace

bool OpensWithoutAsking(std::string_view target) {
  // The scheme: letters, digits, '+', '-' and '.' before the first ':',
  // starting with a letter.
  const std::size_t colon = target.find(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  std::string scheme;
  for (std::size_t i = 0; i < colon; ++i) {
    const char c = target[i];
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    // A drive path such as "C:\x" gets through this test with the scheme "c", but matches none of
    // the schemes below and so is asked about.
    if (!letter && (i == 0 || !((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'))) return false;
    scheme += letter ? static_cast<char>(c | 0x20) : c;
  }
  // Web pages need "//" and a host; mail needs an address.
  const std::string_view rest = target.substr(colon + 1);
  if (scheme == "http" || scheme == "https") return rest.size() > 2 && rest.substr(0, 2) == "//" && rest[2] != '/';
  if (scheme == "mailto") return IsPlainMailAddress(rest);
  return false;
}

int OpenUrl(const std::string& target, int) {
  // A link is the document's text: only web and mail addresses go to the
  // opener at once. Anything else (a file, a program's launcher entry,
  // another scheme) could start a program, so the user says yes first.
  if (!OpensWithoutAsking(target)) {
    // MB_DEFBUTTON2 makes "no" the default button, so pressing Enter without reading does not open
    // the target.
    const std::string question = platform::G("此链接不是网页或邮件地址:\n\n") + target +
                                 platform::G("\n\n打开它可能会启动其他程序. 确实要打开吗?");
    if (platform::AfxMessageBox(question, platform::MB_YESNO | platform::MB_ICONQUESTION | platform::MB_DEFBUTTON2) !=
        platform::IDYES)
      return kOpenDeclined;
  }
  std::error_code ec;
  // With an error code the call does not throw; on failure `here` is an empty path.
  const std::filesystem::path here = std::filesystem::current_path(ec);
  // The desktop's opener gets the target as one argument, never through a
  // shell.
  if (platform::CurrentLauncher().Start("xdg-open", {platform::GbkToUtf8(target)}, here)) return kOpened;
  platform::ProfileStore& profile = platform::CurrentProfile();
  // Two lookups: the first gives the class name registered for ".htm", the second the open command
  // stored under that class.
  const auto kind = profile.GetString("HKEY_CLASSES_ROOT\\.htm", "");
  if (!kind || kind->empty() || kind->size() >= 260) return kNotOpened;
  const auto found = profile.GetString("HKEY_CLASSES_ROOT\\" + *kind + "\\shell\\open\\command", "");
  if (!found || found->empty()) return kNotOpened;
  std::string command = *found;
  // The quoted form is searched first, otherwise the opening quote would stay behind. Everything
  // from the placeholder on goes: `"C:\b.exe" "%1" -x` keeps only `"C:\b.exe"` once the trailing
  // blank is dropped.
  auto at = command.find("\"%1\"");
  if (at == std::string::npos) at = command.find("%1");
  if (at != std::string::npos) command.erase(at);
  while (!command.empty() && command.back() == ' ') command.pop_back();
  // The composed command line holds at most 519 bytes: a longer one is not
  // started rather than cut.
  if (command.size() + 1 + target.size() >= kCommandBytes) return kNotOpened;
  std::vector<std::string> words = SplitCommand(platform::GbkToUtf8(command));
  if (words.empty()) return kNotOpened;
  const std::string program = words.front();
  words.erase(words.begin());
  // Added after the split, so blanks or quotes in the target cannot break it into several
  // arguments.
  words.push_back(platform::GbkToUtf8(target));
  return platform::CurrentLauncher().Start(program, words, here) ? kOpened : kNotOpened;
}

CHyperLink::CHyperLink(QWidget* parent) : QLabel(parent) {
  // Without tracking, moves arrive only while a button is held and hovering would go unnoticed.
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  setTextFormat(Qt::PlainText);
}

void CHyperLink::Bind() {
  bound_ = true;
  // The target is taken from the caption before the caption is taken from the target, so whichever
  // is given fills the other. The font comes after both, as its sizing measures the caption.
  if (target_.empty()) target_ = platform::ToGbk(text());
  if (text().isEmpty()) setText(platform::FromGbk(target_));
  MakeLinkFont(font());
  if (!(LinkStyle & kNoHandCursor)) setCursor(Qt::PointingHandCursor);
  setToolTip(platform::FromGbk(target_));
}

void CHyperLink::MakeLinkFont(const QFont& from) {
  QFont f = from;
  f.setUnderline((LinkStyle & kUnderline) != 0);
  setFont(f);
  SizeToText();
}

void CHyperLink::SizeToText() {
  if (!(LinkStyle & kSizeToText)) return;
  const QFontMetrics metrics(font());
  const QSize textSize(metrics.horizontalAdvance(text()), metrics.height());
  QRect r = geometry();
  // The centre is taken from the old rectangle. A centred control at x 10, 200 wide, has its
  // middle at 109; a text 80 wide then starts at 69.
  const QPoint middle = r.center();
  QRect sized(r.topLeft(), textSize);
  if (alignment() & Qt::AlignVCenter) sized.moveTop(middle.y() - textSize.height() / 2);
  if (alignment() & Qt::AlignHCenter) sized.moveLeft(middle.x() - textSize.width() / 2);
  else if (alignment() & Qt::AlignRight) sized.moveRight(r.right());
  setGeometry(sized);
}

void CHyperLink::SetURL(const std::string& target) {
  target_ = target;
  if (bound_) {
    SizeToText();
    setToolTip(platform::FromGbk(target_));
  }
}

void CHyperLink::SetLinkText(const std::string& gbk) {
  setText(platform::FromGbk(gbk));
  SizeToText();
}

void CHyperLink::SetLinkFont(const QFont& font) {
  setFont(font);
  SizeToText();
}

int CHyperLink::ModifyLinkStyle(int remove, int add, int redraw) {
  // From the default 0x15, removing 0x01 and adding 0x02 gives 0x16. The XOR below then shows that
  // the underline bit really changed, and the font is rebuilt. With `redraw` 0 only the bits
  // change.
  if (remove & add) return 0;
  const int before = LinkStyle;
  LinkStyle = (LinkStyle & ~remove) | add;
  if (redraw) {
    if ((before ^ LinkStyle) & kUnderline) MakeLinkFont(font());
    if (add & kSizeToText) SizeToText();
    if (remove & kHoverColour) update();
  }
  return 1;
}

void CHyperLink::SetColors(const QColor& link, const QColor& active, const QColor& visited, const QColor& hover) {
  // No repaint is asked for here; existing links take the new colours when they are next painted.
  SharedColors() = {link, active, visited, hover};
}

void CHyperLink::SetColors(const Colors& colors) { SharedColors() = colors; }

CHyperLink::Colors CHyperLink::GetColors() { return SharedColors(); }

QColor CHyperLink::TextColor() const {
  const Colors& c = SharedColors();
  // Hover outranks active, and active outranks visited, so a visited link that has the focus still
  // shows the active colour unless kNoActiveColour is set.
  if (Hover && (LinkStyle & kHoverColour)) return c.hover.isValid() ? c.hover : palette().color(QPalette::Highlight);
  if ((LinkStyle & kNoActiveColour) || !Active) return Visited ? c.visited : c.link;
  return c.active;
}

void CHyperLink::FollowLink() {
  const int result = OpenUrl(target_, 1);
  if (result > 32) {
    Visited = 1;
    update();
    return;
  }
  // The user has just said no, so neither the beep nor the message follows.
  if (result == kOpenDeclined) return;
  document::CurrentShell().Beep(2000, 200);
  platform::AfxMessageBox("Can't open link!", platform::MB_OK | platform::MB_ICONEXCLAMATION);
}

void CHyperLink::paintEvent(QPaintEvent*) {
  // Transparent: only the text, in the colour of the link's state.
  QPainter painter(this);
  painter.setFont(font());
  painter.setPen(TextColor());
  painter.drawText(contentsRect(), static_cast<int>(alignment()), text());
}

void CHyperLink::mouseMoveEvent(QMouseEvent* event) {
  const bool inside = rect().contains(event->position().toPoint());
  if (Hover && !inside) {
    Hover = 0;
    releaseMouse();
    update();
  } else if (!Hover && inside) {
    Hover = 1;
    update();
    // The grab keeps moves coming once the pointer is outside, which is how the branch above
    // learns that it left and gives the mouse back.
    grabMouse();
  }
  QLabel::mouseMoveEvent(event);
}

void CHyperLink::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QLabel::mousePressEvent(event);
    return;
  }
  if (LinkStyle & kFocusOnClick) setFocus(Qt::MouseFocusReason);
  if (LinkStyle & kOpenOnPress) FollowLink();
  Active = 1;
}

void CHyperLink::mouseReleaseEvent(QMouseEvent* event) {
  // With kOpenOnPress the press has already opened the link; the test keeps one click from opening
  // it twice.
  if (event->button() == Qt::LeftButton && Active && !(LinkStyle & kOpenOnPress)) FollowLink();
  QLabel::mouseReleaseEvent(event);
}

void CHyperLink::focusInEvent(QFocusEvent* event) {
  Active = 1;
  update();
  QLabel::focusInEvent(event);
}

void CHyperLink::focusOutEvent(QFocusEvent* event) {
  Hover = 0;
  Active = 0;
  update();
  QLabel::focusOutEvent(event);
}

void CHyperLink::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Space) {
    FollowLink();
    return;
  }
  QLabel::keyPressEvent(event);
}

void CHyperLink::showEvent(QShowEvent* event) {
  // Later shows skip the binding, so the caption and font are not worked out again.
  if (!bound_) Bind();
  QLabel::showEvent(event);
}

}  // namespace dialogs
