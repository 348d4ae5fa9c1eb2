// The hyperlink control: a static text drawn in the link colour (underlined
// by default) that opens its target when clicked or when Space is pressed
// while it has the focus, then shows in the visited colour; and OpenUrl,
// which opens a target for the program (the page window's jump links too).
#pragma once

#include <QColor>
#include <QFont>
#include <QLabel>
#include <string>
#include <string_view>

namespace dialogs {

// Opens the target (a URL or a file, GBK): by the desktop's opener, else
// by the program registered for HTML files in the profile (key ".htm" of
// the classes, then its "\shell\open\command"), started with the target in
// place of its "%1". Above 32 means success.
// Web (http, https) and mail (mailto) addresses open at once, mail only
// with an address before any "?" and no header but a message's own
// (to, cc, bcc, subject, body, in-reply-to); any other target is asked
// about first, and is not opened unless the user says yes.
// kOpenDeclined when the user said no.
int OpenUrl(const std::string& target, int showCommand = 1);
inline constexpr int kOpenDeclined = 0;

// Whether a target is a web or mail address that opens without a question.
bool OpensWithoutAsking(std::string_view target);

class CHyperLink : public QLabel {
 public:
  enum LinkStyleFlags {
    kUnderline = 0x01,
    kHoverColour = 0x02,
    kSizeToText = 0x04,
    kOpenOnPress = 0x08,
    kFocusOnClick = 0x10,
    kNoHandCursor = 0x20,
    kNoActiveColour = 0x40,
  };
  struct Colors {
    QColor link, active, visited, hover;
  };

  explicit CHyperLink(QWidget* parent = nullptr);

  // Binds the link to its control: the target and the caption complete each
  // other, the link font is made, the cursor and the tip set.
  void Bind();

  void SetURL(const std::string& target);
  const std::string& GetURL() const { return target_; }
  void SetLinkText(const std::string& gbk);
  void SetLinkFont(const QFont& font);
  void SetVisited(int visited) { Visited = visited; }
  int GetVisited() const { return Visited; }
  // 0 (and no change) when a flag is both removed and added.
  int ModifyLinkStyle(int remove, int add, int redraw);
  int GetLinkStyle() const { return LinkStyle; }
  // The colours all links share; hover -1 (invalid) is the system highlight.
  static void SetColors(const QColor& link, const QColor& active, const QColor& visited, const QColor& hover);
  static void SetColors(const Colors& colors);
  static Colors GetColors();
  void FollowLink();
  // The colour the text is drawn in now.
  QColor TextColor() const;

  int Active = 0;
  int Hover = 0;
  int Visited = 0;
  int LinkStyle = 0x15;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void SizeToText();
  void MakeLinkFont(const QFont& from);

  std::string target_;
  bool bound_ = false;
};

}  // namespace dialogs
