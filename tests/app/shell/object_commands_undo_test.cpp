// Every arrangement, layer, flag, group and anchor command of the page
// window on every kind of page element (text box, picture box, group, shape
// and embedded item), run as the user runs it (the object menu opened by a
// right press, the keys, the command codes of the executor), in the
// program's own windows (offscreen). A command that changes something is
// exactly one undo step: Undo gives the file as it was before, Redo the file
// as the command left it, and that file opened again is the same. A command
// that is offered but changes nothing leaves no step and keeps the Redo list.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QMenu>
#include <QTest>
#include <span>
#include <string>
#include <vector>

#include "app/app_test_support.h"
#include "app/shell/child_frame.h"
#include "app/textview/splitters.h"
#include "document/efad_doc.h"
#include "pageobjects/embedded_item.h"
#include "pageobjects/group.h"
#include "pageobjects/picture_box.h"
#include "pageobjects/rect_com.h"
#include "pageobjects/rich_graph.h"
#include "pageobjects/text_box.h"
#include "pageview/main_view.h"
#include "platform/clipboard.h"
#include "textcore/gbk_text.h"

namespace objundo {

using pageview::CBaseCom;
using pageview::CMainView;
using pageview::StoredOleItem;
using platform::Rect;

constexpr auto C = apptest::PageCode;

// The kinds of element a command is tried on.
enum Kind { kTextBox, kPictureBox, kGroup, kShape, kItem, kKindCount };
constexpr const char* kKindNames[kKindCount] = {"text box", "picture box", "group", "shape", "embedded item"};
constexpr unsigned Bit(Kind k) { return 1u << k; }
constexpr unsigned kEveryKind = (1u << kKindCount) - 1;
constexpr unsigned kPageObjects = kEveryKind & ~Bit(kItem);

// The line and column where the anchor commands put their code.
constexpr int kAnchorLine = 3;

// A picture of 60 x 40 pixels in Qt's BMP form.
std::vector<std::uint8_t> SmallBmp() {
  QImage image(60, 40, QImage::Format_RGB32);
  image.fill(qRgb(40, 120, 200));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "BMP");
  return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

std::unique_ptr<pageview::CRectCom> Rectangle(const Rect& r) {
  auto o = std::make_unique<pageview::CRectCom>();
  o->m_page = 0;
  o->m_rect = r;
  return o;
}

// How a command is run.
enum How {
  kMenu,  // the entry of the object menu opened by a right press on the element
  kPick,  // the menu entry, then a click on the small rectangle on top
  kKey,   // a key in the page window
  kCode,  // a command code given to the page window's executor
};

struct Command {
  const char* name;
  How how;
  int id;  // the menu entry, the key or the command code
  Qt::KeyboardModifiers modifiers;
  unsigned changes;    // the kinds it changes
  unsigned unchanged;  // the kinds it is offered for and leaves as they are
  int prepare;         // a menu entry run first (its own step), 0 none
  bool withTop;        // the small rectangle on top is selected as well
  int caretColumn;     // the caret on the anchor line first, or -1
};

constexpr int kAnchor = 32964;  // anchoring at the caret, as a preparing step

// clang-format off
// Layers: the one step in front of the text is offered checked to an element
// in front of it, and changes nothing.
const Command kLayerCommands[] = {
    {"to the top", kMenu, 32877, {}, kEveryKind, 0, 0, false, -1},
    {"to the bottom", kMenu, 32878, {}, kEveryKind, 0, 0, false, -1},
    {"one layer up", kMenu, 32879, {}, kEveryKind, 0, 0, false, -1},
    {"one layer down", kMenu, 32880, {}, kEveryKind, 0, 0, false, -1},
    {"behind the text", kMenu, 32882, {}, kEveryKind, 0, 0, false, -1},
    {"in front of the text", kMenu, 32881, {}, kEveryKind, 0, 32882, false, -1},
    {"in front of the text again", kMenu, 32881, {}, 0, kEveryKind, 0, false, -1},
};
// Alignment to the page, and to another object picked with the mouse.
const Command kAlignmentCommands[] = {
    {"centre", kMenu, 32895, {}, kEveryKind, 0, 0, false, -1},
    {"page top", kMenu, 32888, {}, kEveryKind, 0, 0, false, -1},
    {"vertical centre", kMenu, 32890, {}, kEveryKind, 0, 0, false, -1},
    {"page bottom", kMenu, 32889, {}, kEveryKind, 0, 0, false, -1},
    {"page left", kMenu, 32893, {}, kEveryKind, 0, 0, false, -1},
    {"horizontal centre", kMenu, 32891, {}, kEveryKind, 0, 0, false, -1},
    {"page right", kMenu, 32894, {}, kEveryKind, 0, 0, false, -1},
    {"top to the other's top", kPick, 32909, {}, kPageObjects, 0, 0, false, -1},
    {"left to the other's left", kPick, 32910, {}, kPageObjects, 0, 0, false, -1},
    {"top-left to the other's", kPick, 32913, {}, kPageObjects, 0, 0, false, -1},
    {"bottom-right to the other's", kPick, 32915, {}, kPageObjects, 0, 0, false, -1},
    {"the other's width", kPick, 32911, {}, kPageObjects, 0, 0, false, -1},
    {"the other's height", kPick, 32912, {}, kPageObjects, 0, 0, false, -1},
};
// Nudges: the menu's and the keys'.
const Command kNudgeCommands[] = {
    {"nudge up", kMenu, 32948, {}, kPageObjects, 0, 0, false, -1},
    {"nudge down", kMenu, 32949, {}, kPageObjects, 0, 0, false, -1},
    {"nudge left", kMenu, 32950, {}, kPageObjects, 0, 0, false, -1},
    {"nudge right", kMenu, 32951, {}, kPageObjects, 0, 0, false, -1},
    {"bottom edge up", kMenu, 32953, {}, kPageObjects, 0, 0, false, -1},
    {"bottom edge down", kMenu, 32954, {}, kPageObjects, 0, 0, false, -1},
    {"right edge left", kMenu, 32955, {}, kPageObjects, 0, 0, false, -1},
    {"right edge right", kMenu, 32956, {}, kPageObjects, 0, 0, false, -1},
    {"Up", kKey, Qt::Key_Up, {}, kEveryKind, 0, 0, false, -1},
    {"Right", kKey, Qt::Key_Right, {}, kEveryKind, 0, 0, false, -1},
    {"Shift+Down", kKey, Qt::Key_Down, Qt::ShiftModifier, kEveryKind, 0, 0, false, -1},
};
// Quarter turns, flips, the layout position and the lock.
const Command kFlagCommands[] = {
    {"turn left", kMenu, 32959, {}, Bit(kGroup) | Bit(kShape), 0, 0, false, -1},
    {"turn right", kMenu, 32960, {}, Bit(kGroup) | Bit(kShape), 0, 0, false, -1},
    {"flip horizontally", kMenu, 32957, {}, Bit(kGroup) | Bit(kShape), 0, 0, false, -1},
    {"flip vertically", kMenu, 32958, {}, Bit(kGroup) | Bit(kShape), 0, 0, false, -1},
    {"same parity pages", kMenu, 32944, {}, kEveryKind, 0, 0, false, -1},
    {"all following pages", kMenu, 32945, {}, kEveryKind, 0, 0, false, -1},
    {"this page only", kMenu, 32943, {}, kEveryKind, 0, 32945, false, -1},
    {"this page only again", kMenu, 32943, {}, 0, kEveryKind, 0, false, -1},
    {"lock", kMenu, 32946, {}, kEveryKind, 0, 0, false, -1},
    {"unlock", kMenu, 32947, {}, kEveryKind, 0, 32946, false, -1},
};
// Groups and sizes.
const Command kGroupCommands[] = {
    {"group with another", kMenu, 32900, {}, Bit(kPictureBox) | Bit(kGroup) | Bit(kShape), 0, 0, true, -1},
    {"ungroup", kMenu, 32908, {}, Bit(kGroup), 0, 0, false, -1},
    {"picture size", kMenu, 32928, {}, Bit(kPictureBox), 0, 0, false, -1},
    {"the item's natural size", kMenu, 2009, {}, Bit(kItem), 0, 0, false, -1},
};
// Anchoring in the text, and releasing or deleting the anchor.
const Command kAnchorCommands[] = {
    {"anchor at the caret", kMenu, 32964, {}, kEveryKind, 0, 0, false, 0},
    {"anchor at its own size", kMenu, 32965, {}, kEveryKind, 0, 0, false, 0},
    {"release the anchor", kCode, C("LG"), {}, kEveryKind, 0, kAnchor, false, 0},
    {"Del on the anchor", kCode, C("55"), {}, kEveryKind, 0, kAnchor, false, 0},
    {"Backspace in the anchor", kCode, C("56"), {}, kEveryKind, 0, kAnchor, false, 4},
};
// clang-format on

class ObjectCommandsUndoTest : public apptest::AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    ASSERT_TRUE(Start());
  }

  // Small pages of lines with one element of each kind and two small plain
  // rectangles in the middle, one under all of them and one on top of all:
  // every element overlaps both, so that every layer step passes one of
  // them, and shows beside them, where a press hits it.
  std::filesystem::path WriteScene(const std::vector<std::string>& table = {}) {
    document::CEFADDoc d;
    apptest::MakeSmallPagesOfLines(d, 20);
    // Rows of a table (GBK) from the line before the anchor line on.
    for (std::size_t i = 0; i < table.size(); ++i)
      d.m_lines.SetAt(kAnchorLine - 1 + static_cast<int>(i), "\x0A" + table[i]);
    d.AddPageObject(Rectangle(Rect{440, 440, 560, 560}));
    auto box = std::make_unique<pageview::CTextBox>();
    box->m_page = 0;
    box->m_rect = Rect{200, 200, 520, 520};
    box->m_lines = {"\x0A" + platform::G("框中文字")};
    d.LayOutTextBox(*box);
    d.AddPageObject(std::move(box));
    auto picture = std::make_unique<pageview::CPictureBox>();
    picture->m_page = 0;
    picture->m_rect = Rect{480, 200, 800, 520};
    EXPECT_EQ(picture->m_picture.LoadFromMemory(SmallBmp()), 1);
    d.AddPageObject(std::move(picture));
    std::vector<std::unique_ptr<CBaseCom>> members;
    for (const Rect& r : {Rect{200, 480, 420, 700}, Rect{300, 580, 520, 800}}) {
      auto o = Rectangle(r);
      o->m_flags |= pageview::kObjectRotatable | pageview::kObjectFlippable;
      members.push_back(std::move(o));
    }
    d.AddPageObject(pageview::CCmbObj::MakeGroup(std::move(members)));
    auto shape = std::make_unique<pageview::CRichGraph>(1);
    shape->m_page = 0;
    shape->m_rect = Rect{480, 480, 800, 800};
    d.AddPageObject(std::move(shape));
    d.m_oleItems.push_back(apptest::MakeEmbeddedItem(1, 6, Rect{370, 380, 610, 620}, "an item in the middle"));
    auto top = Rectangle(Rect{470, 470, 530, 530});
    top->m_layer = 7;
    d.AddPageObject(std::move(top));
    const std::filesystem::path path = work_ / "scene.vtd";
    EXPECT_TRUE(d.OnSaveDocument(platform::Utf8ToGbk(path.string())));
    return path;
  }

  void Open(const std::filesystem::path& path) {
    view = OpenInPageWindow(path, doc);
    ASSERT_NE(view, nullptr);
  }
  void Close() {
    CloseUnsaved(doc);
    doc = nullptr;
    view = nullptr;
  }

  // The elements by kind: the page objects in the order written, the item.
  CBaseCom* Object(Kind k) { return doc->m_objects[static_cast<std::size_t>(1 + k)].get(); }
  CBaseCom* Top() { return doc->m_objects.back().get(); }

  // The document saved with nothing selected and the caret at its start,
  // decoded; the file is kept under `name`.
  std::string Saved(const std::string& name) {
    view->DeselectObjects(nullptr);
    view->SetCurrentItem(nullptr);
    view->SetCaretLineColumn(0, 0);
    const std::filesystem::path path = work_ / name;
    EXPECT_TRUE(doc->OnSaveDocument(platform::Utf8ToGbk(path.string())));
    return apptest::DecodedDocument(apptest::ReadFile(path));
  }

  // A point of the window where a press hits this element (and nothing
  // above it).
  QPoint HitPoint(CBaseCom* object, StoredOleItem* item) {
    Rect area{};
    if (item) EXPECT_TRUE(view->GetItemDeviceRect(*item, area));
    else EXPECT_TRUE(view->GetObjectScreenRects(*object, &area, nullptr));
    area = area.Normalized();
    for (int y = area.top + 2; y < area.bottom - 1; y += 3)
      for (int x = area.left + 2; x < area.right - 1; x += 3) {
        const CMainView::ObjectHit hit = view->ObjectAtPoint(x, y);
        if ((item && hit.kind == 1 && hit.item == item) || (!item && hit.kind == 2 && hit.object == object))
          return QPoint(x, y);
      }
    ADD_FAILURE() << "no point hits the element";
    return {};
  }

  // The entry of the element's menu, opened by a right press on it: false
  // when the menu lacks it or shows it disabled, else it is chosen.
  bool ChooseFromMenu(Kind k, int id) {
    QTest::mousePress(view, Qt::RightButton, Qt::NoModifier,
                      k == kItem ? HitPoint(nullptr, &doc->m_oleItems[0]) : HitPoint(Object(k), nullptr));
    QMenu* menu = view->ShownObjectMenu();
    EXPECT_NE(menu, nullptr);
    if (!menu) return false;
    QAction* entry = apptest::FindMenuEntry(menu, id);
    menu->close();
    if (!entry || !entry->isEnabled()) return false;
    entry->trigger();
    QApplication::processEvents();
    return true;
  }

  void SelectOnly(Kind k) {
    view->DeselectObjects(nullptr);
    view->SetCurrentItem(nullptr);
    if (k == kItem) view->SetCurrentItem(&doc->m_oleItems[0]);
    else view->SelectObject(Object(k), 0);
  }

  // Runs a command on an element; false when the program does not offer it.
  bool Run(const Command& c, Kind k) {
    // A code works at the caret, with nothing selected.
    if (c.how == kCode) {
      view->DeselectObjects(nullptr);
      view->SetCurrentItem(nullptr);
    } else {
      SelectOnly(k);
    }
    if (c.withTop) view->SelectObject(Top(), 1);
    if (c.caretColumn >= 0) view->SetCaretLineColumn(kAnchorLine, c.caretColumn);
    switch (c.how) {
      case kMenu: return ChooseFromMenu(k, c.id);
      case kPick:
        if (!ChooseFromMenu(k, c.id)) return false;
        QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, HitPoint(Top(), nullptr));
        QApplication::processEvents();
        return true;
      case kKey:
        view->setFocus();
        QTest::keyClick(view, static_cast<Qt::Key>(c.id), c.modifiers);
        QApplication::processEvents();
        return true;
      case kCode: view->ExecuteCommand(static_cast<pageview::CommandCode>(c.id)); return true;
    }
    return false;
  }

  // A command on an element, after its preparing step: one step that Undo
  // and Redo take back and do again to the stored bytes, or none and no
  // change when the command is not offered or changes nothing.
  void TryCommand(const Command& c, Kind k) {
    if (c.prepare) {
      const int start = doc->undoDepth_;
      if (c.caretColumn >= 0) view->SetCaretLineColumn(kAnchorLine, 0);
      SelectOnly(k);
      ASSERT_TRUE(ChooseFromMenu(k, c.prepare)) << "the preparing step";
      ASSERT_EQ(doc->undoDepth_, start + 1) << "the preparing step";
    }
    const std::string before = Saved("before.vtd");
    const int depth = doc->undoDepth_;
    const bool offered = Run(c, k);
    QApplication::processEvents();
    if (!(c.changes & Bit(k))) {
      EXPECT_EQ(offered, (c.unchanged & Bit(k)) != 0) << "offered";
      EXPECT_EQ(doc->undoDepth_, depth) << "a step that changes nothing";
      EXPECT_TRUE(Saved("unchanged.vtd") == before) << "the file changed";
      return;
    }
    ASSERT_TRUE(offered) << "not offered";
    ASSERT_EQ(doc->undoDepth_, depth + 1) << "not one step";
    EXPECT_TRUE(apptest::AnchorCodesNameObjects(*doc));
    const std::string after = Saved("after.vtd");
    EXPECT_FALSE(after == before) << "the file is the same";
    view->ExecuteCommand(C("66"));
    EXPECT_EQ(doc->undoDepth_, depth);
    EXPECT_TRUE(Saved("undone.vtd") == before) << "Undo gives another file";
    EXPECT_TRUE(apptest::AnchorCodesNameObjects(*doc));
    view->ExecuteCommand(C("67"));
    EXPECT_EQ(doc->undoDepth_, depth + 1);
    EXPECT_TRUE(Saved("redone.vtd") == after) << "Redo gives another file";
    EXPECT_TRUE(apptest::AnchorCodesNameObjects(*doc));
    // The file after the command, opened in a second window, is saved the
    // same again.
    CMainView* const first = view;
    document::CEFADDoc* const firstDoc = doc;
    std::filesystem::copy_file(work_ / "after.vtd", work_ / "copy.vtd",
                               std::filesystem::copy_options::overwrite_existing);
    Open(work_ / "copy.vtd");
    EXPECT_TRUE(apptest::AnchorCodesNameObjects(*doc));
    EXPECT_TRUE(Saved("reopened.vtd") == after) << "opened again, another file";
    Close();
    view = first;
    doc = firstDoc;
  }

  // Every command of a table on every kind, each from the scene as it was
  // opened.
  void TryOnEveryKind(std::span<const Command> commands) {
    Open(WriteScene());
    ASSERT_EQ(doc->m_objects.size(), 6u);
    ASSERT_EQ(doc->m_oleItems.size(), 1u);
    ASSERT_EQ(Object(kGroup)->GetTypeCode(), pageview::kObjectGroup);
    const std::string opened = Saved("opened.vtd");
    for (const Command& c : commands)
      for (int kind = 0; kind < kKindCount; ++kind) {
        const Kind k = static_cast<Kind>(kind);
        SCOPED_TRACE(std::string(c.name) + " on the " + kKindNames[k]);
        const int start = doc->undoDepth_;
        TryCommand(c, k);
        // Back to the scene as it was opened.
        for (int i = 0; i < 5 && doc->undoDepth_ > start; ++i) view->ExecuteCommand(C("66"));
        ASSERT_EQ(doc->undoDepth_, start);
        ASSERT_TRUE(Saved("again.vtd") == opened) << "undoing the steps gives another file";
      }
  }

  document::CEFADDoc* doc = nullptr;
  CMainView* view = nullptr;
};

// Each command on each kind: one step, undone and redone to the stored bytes
// before and after it, and the file after it opened again is the same file.
TEST_F(ObjectCommandsUndoTest, LayerCommands) { TryOnEveryKind(kLayerCommands); }
TEST_F(ObjectCommandsUndoTest, AlignmentCommands) { TryOnEveryKind(kAlignmentCommands); }
TEST_F(ObjectCommandsUndoTest, NudgeCommands) { TryOnEveryKind(kNudgeCommands); }
TEST_F(ObjectCommandsUndoTest, FlagCommands) { TryOnEveryKind(kFlagCommands); }
TEST_F(ObjectCommandsUndoTest, GroupCommands) { TryOnEveryKind(kGroupCommands); }
TEST_F(ObjectCommandsUndoTest, AnchorCommands) { TryOnEveryKind(kAnchorCommands); }

// An embedded item locked after a rectangle was nudged: each is a step of
// its own, Ctrl+Z takes back the lock first and the nudge next, Ctrl+Y does
// them again; a command that changes nothing in between keeps the Redo list.
TEST_F(ObjectCommandsUndoTest, LockingAnItemIsAStepOfItsOwn) {
  Open(WriteScene());
  const auto key = [&](Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
    view->setFocus();
    QTest::keyClick(view, k, m);
    QApplication::processEvents();
  };
  CBaseCom* rectangle = Object(kShape);
  const Rect placed = rectangle->m_rect;
  StoredOleItem& item = doc->m_oleItems[0];
  SelectOnly(kShape);
  key(Qt::Key_Right);
  const Rect nudged = rectangle->m_rect;
  ASSERT_GT(nudged.left, placed.left);
  ASSERT_TRUE(ChooseFromMenu(kItem, 32946));
  ASSERT_TRUE(item.m_flags & pageview::kObjectLocked);
  EXPECT_EQ(doc->undoDepth_, 2);

  key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_FALSE(item.m_flags & pageview::kObjectLocked) << "Ctrl+Z left the item locked";
  EXPECT_EQ(rectangle->m_rect, nudged) << "Ctrl+Z moved the rectangle back first";
  // The item is in front of the text already: nothing to do, no step.
  ASSERT_TRUE(ChooseFromMenu(kItem, 32881));
  EXPECT_TRUE(doc->CanRedo()) << "a command that changed nothing dropped the Redo list";
  key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(rectangle->m_rect, placed);
  key(Qt::Key_Y, Qt::ControlModifier);
  EXPECT_EQ(rectangle->m_rect, nudged);
  EXPECT_FALSE(item.m_flags & pageview::kObjectLocked);
  key(Qt::Key_Y, Qt::ControlModifier);
  EXPECT_TRUE(item.m_flags & pageview::kObjectLocked) << "Ctrl+Y did not lock the item again";
  EXPECT_EQ(doc->undoDepth_, 2);
  // Undone to the start, the document is as it was opened: not modified.
  key(Qt::Key_Z, Qt::ControlModifier);
  key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(doc->undoDepth_, 0);
  EXPECT_FALSE(doc->IsModified());
}

// A group anchored in the text is not ungrouped: the refusal names the
// reason as grouping an anchored object does, nothing changes and the
// anchor code still names the group, also after the file is saved and
// opened again.
TEST_F(ObjectCommandsUndoTest, AnAnchoredGroupIsNotUngrouped) {
  Open(WriteScene());
  view->SetCaretLineColumn(kAnchorLine, 0);
  SelectOnly(kGroup);
  ASSERT_TRUE(ChooseFromMenu(kGroup, 32964));
  const int groupId = Object(kGroup)->m_id;
  ASSERT_TRUE(Object(kGroup)->IsAnchored());
  const std::string anchored = Saved("anchored.vtd");
  const int depth = doc->undoDepth_;
  prompter_.Clear();
  // The group stands in the text: the window's selection reaches it only
  // through the program, the menu's handler runs as its entry would.
  SelectOnly(kGroup);
  view->RunMenuCommand(32908);
  QApplication::processEvents();
  ASSERT_EQ(prompter_.asked().size(), 1u);
  EXPECT_EQ(prompter_.asked()[0].text, platform::G("该对象同时跟随文字，需复制后才能分解."));
  EXPECT_TRUE(prompter_.asked()[0].style & platform::MB_ICONSTOP);
  EXPECT_EQ(doc->undoDepth_, depth);
  ASSERT_NE(doc->FindObjectById(groupId), nullptr);
  EXPECT_EQ(doc->FindObjectById(groupId)->GetTypeCode(), pageview::kObjectGroup);
  EXPECT_TRUE(apptest::AnchorCodesNameObjects(*doc));
  EXPECT_TRUE(Saved("refused.vtd") == anchored);
  Close();
  Open(work_ / "refused.vtd");
  ASSERT_NE(doc->FindObjectById(groupId), nullptr);
  EXPECT_TRUE(apptest::AnchorCodesNameObjects(*doc));
}

// Anchoring at a caret inside a table cell, the table lines locked: the
// placeholder goes in as typed text (the cell's text moves right within the
// cell) and the code stands right after it, so that the element stays
// anchored and its anchor is found, released and written after Undo, Redo
// and a save and an opening again. Where the cell has no room left for the
// placeholder the command is refused and changes nothing.
TEST_F(ObjectCommandsUndoTest, AnchorInATableCellKeepsItsPlaceholder) {
  // A cell of six bytes (a letter and blanks) at bytes 8 to 13, and a full
  // one at bytes 16 to 21.
  const std::vector<std::string> table = {platform::G("┌──┬───┬───┐"), platform::G("│a   │b     │cccccc│"),
                                          platform::G("└──┴───┴───┘")};
  struct Case {
    const char* name;
    int column;
    bool anchored;
  };
  const Case cases[] = {
      {"blanks after the caret", 9, true},
      {"two blanks after the caret", 12, true},
      {"the cell's last blank", 13, false},
      {"the last byte of a full cell", 21, false},
  };
  Open(WriteScene(table));
  ASSERT_TRUE(doc->m_lineLock);
  const std::string row(doc->m_lines.Text(kAnchorLine));
  for (const Case& c : cases)
    for (int kind = 0; kind < kKindCount; ++kind) {
      const Kind k = static_cast<Kind>(kind);
      SCOPED_TRACE(std::string(c.name) + ", " + kKindNames[k]);
      const int id = k == kItem ? pageview::kOleItemIdBase + 1 : Object(k)->m_id;
      const auto anchored = [&] {
        return k == kItem ? (doc->m_oleItems[0].m_flags & pageview::kObjectAnchored) != 0 : Object(k)->IsAnchored();
      };
      const auto anchorHere = [&](const char* when) {
        SCOPED_TRACE(when);
        const std::string_view text = doc->m_lines.Text(kAnchorLine);
        ASSERT_GT(text.size(), static_cast<std::size_t>(c.column) + 2);
        EXPECT_EQ(text.substr(static_cast<std::size_t>(c.column), 2), platform::G("～"));
        EXPECT_EQ(pageview::ObjectIdAt(*doc, kAnchorLine, c.column), id);
        EXPECT_TRUE(anchored());
        // The row's borders keep their screen columns.
        EXPECT_EQ(textcore::DisplayWidth(text, static_cast<int>(text.size())),
                  textcore::DisplayWidth(row, static_cast<int>(row.size())));
        EXPECT_TRUE(apptest::AnchorCodesNameObjects(*doc));
      };
      const std::string before = Saved("before.vtd");
      const int depth = doc->undoDepth_;
      SelectOnly(k);
      view->SetCaretLineColumn(kAnchorLine, c.column);
      ASSERT_TRUE(ChooseFromMenu(k, 32965));
      if (!c.anchored) {
        EXPECT_EQ(doc->undoDepth_, depth) << "a refused anchoring is a step";
        EXPECT_FALSE(anchored());
        EXPECT_EQ(view->m_nCaretLine, kAnchorLine);
        EXPECT_EQ(view->m_nCaretColumn, c.column);
        EXPECT_TRUE(Saved("refused.vtd") == before) << "a refused anchoring changed the file";
        continue;
      }
      ASSERT_EQ(doc->undoDepth_, depth + 1);
      anchorHere("anchored");
      const std::string after = Saved("after.vtd");
      view->ExecuteCommand(C("66"));
      EXPECT_FALSE(anchored());
      EXPECT_TRUE(Saved("undone.vtd") == before) << "Undo gives another file";
      view->ExecuteCommand(C("67"));
      anchorHere("redone");
      EXPECT_TRUE(Saved("redone.vtd") == after) << "Redo gives another file";
      // Opened again, the element is there, anchored at the same place.
      CMainView* const first = view;
      document::CEFADDoc* const firstDoc = doc;
      std::filesystem::copy_file(work_ / "after.vtd", work_ / "copy.vtd",
                                 std::filesystem::copy_options::overwrite_existing);
      Open(work_ / "copy.vtd");
      anchorHere("opened again");
      Close();
      view = first;
      doc = firstDoc;
      view->ExecuteCommand(C("66"));
      ASSERT_EQ(doc->undoDepth_, depth);
    }
}

// Del and Cut on an anchored element, and the undo of a pasted element's
// insertion after it was anchored: at every step, and in the files saved
// and opened again, every anchor code names an element of the document.
TEST_F(ObjectCommandsUndoTest, NoAnchorCodeNamesAMissingElement) {
  platform::RecordingClipboard clipboard;
  platform::ScopedClipboard scopedClipboard(clipboard);
  Open(WriteScene());
  const std::string opened = Saved("opened.vtd");
  const auto key = [&](Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
    view->setFocus();
    QTest::keyClick(view, k, m);
    QApplication::processEvents();
  };
  const auto named = [&](const char* where) {
    SCOPED_TRACE(where);
    EXPECT_TRUE(apptest::AnchorCodesNameObjects(*doc));
    const std::string name = std::string(where) + ".vtd";
    Saved(name);
    std::filesystem::copy_file(work_ / name, work_ / "reopened.vtd", std::filesystem::copy_options::overwrite_existing);
    CMainView* const first = view;
    document::CEFADDoc* const firstDoc = doc;
    Open(work_ / "reopened.vtd");
    EXPECT_TRUE(apptest::AnchorCodesNameObjects(*doc)) << "opened again";
    Close();
    view = first;
    doc = firstDoc;
  };
  struct Case {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    bool pasted;  // the element is a pasted copy, anchored, then undone
  };
  const Case cases[] = {{"Del", Qt::Key_Delete, Qt::NoModifier, false},
                        {"Ctrl+X", Qt::Key_X, Qt::ControlModifier, false},
                        {"pasted, anchored, undone", Qt::Key_unknown, Qt::NoModifier, true}};
  for (const Case& c : cases)
    for (int kind = 0; kind < kKindCount; ++kind) {
      const Kind k = static_cast<Kind>(kind);
      SCOPED_TRACE(std::string(c.name) + ", " + kKindNames[k]);
      const int start = doc->undoDepth_;
      CBaseCom* object = k == kItem ? nullptr : Object(k);
      StoredOleItem* item = k == kItem ? &doc->m_oleItems[0] : nullptr;
      if (c.pasted) {
        SelectOnly(k);
        key(Qt::Key_C, Qt::ControlModifier);
        view->SetCaretLineColumn(12, 0);
        view->DeselectObjects(nullptr);
        view->SetCurrentItem(nullptr);
        key(Qt::Key_V, Qt::ControlModifier);
        ASSERT_EQ(doc->undoDepth_, start + 1) << "the paste";
        if (k == kItem) {
          ASSERT_EQ(doc->m_oleItems.size(), 2u);
          item = &doc->m_oleItems.back();
        } else {
          ASSERT_EQ(doc->m_objects.size(), 7u);
          object = doc->m_objects.back().get();
        }
      }
      view->DeselectObjects(nullptr);
      view->SetCurrentItem(nullptr);
      if (item) view->SetCurrentItem(item);
      else view->SelectObject(object, 0);
      view->SetCaretLineColumn(kAnchorLine, 0);
      view->RunMenuCommand(32964);
      const int anchoredDepth = doc->undoDepth_;
      ASSERT_EQ(anchoredDepth, start + (c.pasted ? 2 : 1)) << "the anchoring";
      named("anchored");
      if (!c.pasted) {
        // The anchored element is reached through the program's selection.
        if (item) view->SetCurrentItem(item);
        else view->SelectObject(object, 0);
        key(c.key, c.modifiers);
        EXPECT_NE(k == kItem ? static_cast<const void*>(doc->FindOleItemById(1)) : doc->FindObjectById(object->m_id),
                  nullptr)
            << "the element its anchor code names went";
        named("after the key");
      }
      // Every step undone and redone, then undone again.
      while (doc->undoDepth_ > start) {
        key(Qt::Key_Z, Qt::ControlModifier);
        EXPECT_TRUE(apptest::AnchorCodesNameObjects(*doc)) << "undo to " << doc->undoDepth_;
      }
      named("undone");
      while (doc->CanRedo()) {
        key(Qt::Key_Y, Qt::ControlModifier);
        EXPECT_TRUE(apptest::AnchorCodesNameObjects(*doc)) << "redo to " << doc->undoDepth_;
      }
      named("redone");
      while (doc->undoDepth_ > start) key(Qt::Key_Z, Qt::ControlModifier);
      ASSERT_TRUE(Saved("back.vtd") == opened);
    }
}

}  // namespace objundo
