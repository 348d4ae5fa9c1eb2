// The page window's entry points whose work is still to come: each refuses
// its code with the status message. An entry point leaves this file when
// its work is built.
#include "pageview/main_view.h"

namespace pageview {

namespace {

constexpr CommandCode Code(const char (&s)[3]) {
  return static_cast<CommandCode>(static_cast<unsigned char>(s[0]) << 8 | static_cast<unsigned char>(s[1]));
}

}  // namespace

// Objects placed with the mouse and their properties.
int CMainView::OnInsertTextBox() {
  RefuseCommand(Code("F7"));
  return 0;
}

int CMainView::OnInsertPictureBox() {
  RefuseCommand(Code("F8"));
  return 0;
}

int CMainView::ReleaseAnchorAtCaret(int mode) {
  // Del and Del-back ask first and go on when nothing was released.
  if (mode == 0) RefuseCommand(Code("LG"));
  return 0;
}

// Table drawing with the mouse.
int CMainView::OnDrawTable() {
  RefuseCommand(Code("FF"));
  return 0;
}

int CMainView::OnDrawThinLine() {
  RefuseCommand(Code("G0"));
  return 0;
}

int CMainView::OnDrawThickLine() {
  RefuseCommand(Code("G1"));
  return 0;
}

int CMainView::OnEraseLine() {
  RefuseCommand(Code("G2"));
  return 0;
}

// Embedded items of other programs.
int CMainView::OnPasteSpecial() {
  RefuseCommand(Code("E6"));
  return 0;
}

int CMainView::OnPasteLink() {
  RefuseCommand(Code("E7"));
  return 0;
}

int CMainView::OnInsertObject() {
  RefuseCommand(Code("FA"));
  return 0;
}

}  // namespace pageview
