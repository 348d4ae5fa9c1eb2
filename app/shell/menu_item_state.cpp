/*
 * Packs two-character command codes into integers and uses them to decide how a menu item behaves.
 * One lookup turns a code into the window command whose state the item takes, first through tables
 * shared by all views, then through the table of the active view. A separate rule function answers
 * from the context passed in. Nothing here keeps state, so calls may come in any order.
 */
#include "app/shell/menu_item_state.h"

#include <initializer_list>

namespace app {

namespace {

// The array reference admits only two-character literals, the third element being the terminator.
// The first character goes in the high byte: "F0" gives 0x4630.
constexpr std::uint32_t C(const char (&s)[3]) {
  return (static_cast<std::uint32_t>(static_cast<unsigned char>(s[0])) << 8) | static_cast<unsigned char>(s[1]);
}

struct Row {
  std::uint32_t code;
  int id;
};

// clang-format off
constexpr Row kBarTable[] = {{C("F0"), 59392}, {C("JT"), 162}, {C("II"), 160}, {C("F6"), 121}, {C("F1"), 59393}};
constexpr Row kMailTable[] = {{C("E3"), 57612}};
constexpr Row kCommonTable[] = {
    {C("54"), 190},   {C("52"), 191},   {C("53"), 192},   {C("EB"), 32828}, {C("EA"), 32829}, {C("EC"), 32827},
    {C("E0"), 32797}, {C("E1"), 32798}, {C("GE"), 152},   {C("GF"), 153},   {C("66"), 57643}, {C("67"), 57644}};
constexpr Row kPageTable[] = {
    {C("EE"), 32781}, {C("EF"), 32782}, {C("F7"), 2026},  {C("FB"), 32789}, {C("E6"), 57639}, {C("F8"), 2025},
    {C("F9"), 32819}, {C("FF"), 32821}, {C("G1"), 32823}, {C("G0"), 32822}, {C("G2"), 32824}, {C("72"), 57637},
    {C("70"), 57634}, {C("71"), 57635}, {C("F3"), 32776}, {C("F2"), 32773}};
constexpr Row kTextTable[] = {
    {C("72"), 57637}, {C("70"), 57634}, {C("71"), 57635}, {C("F4"), 32771}, {C("17"), 32772}, {C("F2"), 32773},
    {C("F5"), 32774}, {C("F3"), 32776}};
// clang-format on

template <std::size_t N>
int Find(const Row (&table)[N], std::uint32_t code) {
  for (const Row& r : table)
    if (r.code == code) return r.id;
  // Zero means not found, so no row may carry the id 0.
  return 0;
}

bool OneOf(std::uint32_t code, std::initializer_list<const char*> words) {
  for (const char* w : words) {
    // Must pack as C() does, which cannot take a plain pointer; each word needs two characters.
    const std::uint32_t c =
        (static_cast<std::uint32_t>(static_cast<unsigned char>(w[0])) << 8) | static_cast<unsigned char>(w[1]);
    if (c == code) return true;
  }
  return false;
}

}  // namespace

int FrameCommandOfMenuCode(std::uint32_t code, ActiveViewKind view) {
  if (int id = Find(kBarTable, code)) return id;
  if (int id = Find(kMailTable, code)) return id;
  if (int id = Find(kCommonTable, code)) return id;
  // Codes such as "72" stand in both view tables, so with no active view they give 0.
  if (view == ActiveViewKind::kPage) return Find(kPageTable, code);
  if (view == ActiveViewKind::kText) return Find(kTextTable, code);
  return 0;
}

bool RunsWithoutDocument(std::uint32_t code) {
  return OneOf(code, {"DD", "30", "E2", "GA", "F0", "F1", "F6", "II", "JT", "G7", "G8", "G9", "GC", "E5", "E4", "JP"});
}

// Only the "KA" rule looks at `enabled`; the others can return true even when it is false.
std::optional<bool> MenuCodeRule(std::uint32_t code, const MenuStateContext& c, bool enabled) {
  const int s = c.blockState;
  const int owner = c.ownerBlockType;
  if (code == C("KA")) return enabled && c.view == ActiveViewKind::kPage && c.singlePropertyObject;
  if (code == C("JP")) return c.recentFilesMenu;
  if (OneOf(code, {"IE", "IG"})) return c.jumpBack;
  if (OneOf(code, {"IF", "IH"})) return c.jumpForward;
  if (OneOf(code, {"32", "69", "91", "93", "94", "97", "92"})) return s != 0;
  if (code == C("68")) return c.typesetMode != 0 && s == 4;
  if (OneOf(code, {"50", "A0"})) return c.typesetMode != 0;
  // `owner` may describe a block in another open document, while `s` belongs to the active one.
  if (OneOf(code, {"73", "74", "75", "78", "79", "90", "95", "96"})) return owner >= 1 && owner <= 3;
  if (code == C("A1")) return c.undoAvailable;
  if (OneOf(code, {"A7", "AB"})) return s == 2;
  if (OneOf(code, {"77", "A2", "A3", "A5"})) return s >= 1 && s <= 3;
  // A type 3 block passes with one line but not with two; type 1 never passes.
  if (code == C("76")) return owner == 2 || (owner == 3 && c.ownerBlockLineCount == 1);
  if (code == C("B4")) return c.killedLineAvailable;
  if (code == C("B5")) return c.deletedTextAvailable;
  if (code == C("98")) return c.canOverlayPaste;
  // An empty result means no rule applies, which differs from a rule answering false.
  return std::nullopt;
}

}  // namespace app
