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
