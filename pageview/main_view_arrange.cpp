// The arrangement commands of the page window's object menus: layers,
// alignment to the page and to another object picked with the mouse,
// grouping, locking, the layout position, nudging by a pixel, quarter
// turns, flips, the object properties and the reset of a picture box to its
// picture's size; and MoveObject, through which they change an object's page
// and rectangle. Each command that changes objects is one undo record.
#include <QCursor>
#include <algorithm>
#include <climits>
#include <cstdlib>

#include "document/app_services.h"
#include "document/efad_doc.h"
#include "document/files/settings_blobs.h"
#include "document/undo/object_change.h"
#include "editing/paragraph_reform.h"
#include "pageobjects/base_com.h"
#include "pageobjects/doc_page_objects.h"
#include "pageobjects/geometry.h"
#include "pageobjects/group.h"
#include "pageobjects/object_properties.h"
#include "pageobjects/picture_box.h"
#include "pageobjects/rect_com.h"
#include "pageobjects/text_box.h"
#include "pageview/main_view.h"
#include "platform/cp936.h"
#include "platform/fault_plants.h"
#include "platform/prompter.h"
#include "textcore/archive.h"
#include "textcore/units.h"

namespace pageview {

namespace {

// The commands and what they do.
enum : int {
  kToTop = 32877,
  kToBottom = 32878,
  kLayerUp = 32879,
  kLayerDown = 32880,
  kInFront = 32881,
  kBehind = 32882,
  kAlignTop = 32888,
  kAlignBottom = 32889,
  kAlignMiddle = 32890,
  kAlignCentreX = 32891,
  kAlignLeft = 32893,
  kAlignRight = 32894,
  kAlignCentre = 32895,
  kGroup = 32900,
  kUngroup = 32908,
  kPickTop = 32909,
  kPickLeft = 32910,
  kPickWidth = 32911,
  kPickHeight = 32912,
  kPickTopLeft = 32913,
  kPickBottomRight = 32915,
  kPictureSize = 32928,
  kProperties = 32932,
  kHere = 32943,
  kSameParity = 32944,
  kAllPages = 32945,
  kLock = 32946,
  kUnlock = 32947,
  kNudgeUp = 32948,
  kNudgeDown = 32949,
  kNudgeLeft = 32950,
  kNudgeRight = 32951,
  // The four bottom and right commands shift just that edge and so resize the object, where the
  // four plain nudges move it whole.
  kBottomUp = 32953,
  kBottomDown = 32954,
  kRightLeft = 32955,
  kRightRight = 32956,
  kFlipH = 32957,
  kFlipV = 32958,
  kTurnLeft = 32959,
  kTurnRight = 32960,
};

// Packs two characters into one code, the first in the high byte: '0','2' gives 0x3032. The casts
// to unsigned char keep a negative char from spilling ones into the high byte. Being constexpr, it
// also serves for the case labels in Nudge.
constexpr CommandCode NudgeKey(char a, char b) {
  return static_cast<CommandCode>(static_cast<unsigned char>(a) << 8 | static_cast<unsigned char>(b));
}

// -1 stands for "not an alignment", because 0 is a real one (centred both ways). Callers must
// therefore test for >= 0, not for non-zero.
int PageAlignment(int id) {
  switch (id) {
    case kAlignCentre: return 0;
    case kAlignTop: return 1;
    case kAlignMiddle: return 2;
    case kAlignBottom: return 3;
    case kAlignLeft: return 4;
    case kAlignCentreX: return 5;
    case kAlignRight: return 6;
    default: return -1;
  }
}

// 0 means no pick command. The numbers 1 to 6 are kept in the document's m_alignPickMode and
// chosen on in ApplyPickAlign, so the two switches must stay in step.
int PickMode(int id) {
  switch (id) {
    case kPickTop: return 1;
    case kPickLeft: return 2;
    case kPickTopLeft: return 3;
    case kPickBottomRight: return 4;
    case kPickWidth: return 5;
    case kPickHeight: return 6;
    default: return 0;
  }
}

// 0 means no nudge, which cannot clash with a real code since each is made of two printable
// digits. A leading '0' moves the whole rectangle, a leading '3' one edge; Nudge switches on the
// same pairs.
CommandCode NudgeCode(int id) {
  switch (id) {
    case kNudgeUp: return NudgeKey('0', '2');
    case kNudgeDown: return NudgeKey('0', '1');
    case kNudgeLeft: return NudgeKey('0', '3');
    case kNudgeRight: return NudgeKey('0', '4');
    case kBottomUp: return NudgeKey('3', '4');
    case kBottomDown: return NudgeKey('3', '3');
    case kRightLeft: return NudgeKey('3', '5');
    case kRightRight: return NudgeKey('3', '6');
    default: return 0;
  }
}

// The copy is owned by the CObject pointer until the cast has succeeded; a failed cast lets that
// pointer delete it and gives null. Callers have to expect null.
std::unique_ptr<CBaseCom> Clone(CBaseCom& object) {
  std::unique_ptr<textcore::CObject> copy = textcore::CloneObject(object);
  auto* base = dynamic_cast<CBaseCom*>(copy.get());
  if (!base) return nullptr;
  // Ownership passes to the CBaseCom pointer made next; without the release both would delete the
  // one copy.
  copy.release();
  return std::unique_ptr<CBaseCom>(base);
}

// The selected objects that have a flag (turned, flipped).
std::vector<CBaseCom*> SelectedObjectsWith(const CMainView& view, std::uint32_t flag) {
  std::vector<CBaseCom*> out;
  for (CBaseCom* o : view.SelectedObjects())
    if (o->m_flags & flag) out.push_back(o);
  return out;
}

// A command whose undo could not bring back what it changes is refused on
// the status line, as a step too large for the journal is.
void RefuseUnrecordable(document::CEFADDoc& doc) {
  doc.m_messageShown = 0;
  doc.ShowCommandMessage(platform::G("警告:此步操作的数据量太大! 无法恢复!"));
  document::CurrentShell().SetStatusText(document::CommandStatusText());
}

}  // namespace

// ---------------------------------------------------------------------------
// Moving one object

void CMainView::MoveObject(CBaseCom& object, int page, const platform::Rect& rect) {
  // The caller opens the undo record around this call; here the change is only entered in it. A
  // move to the same page and rectangle returns early and enters nothing.
  if (!doc_) return;
  if (object.m_page == page && object.m_rect == rect) return;
  // A text box whose width changes flows its lines anew: its text changes
  // with its place, and undo must give both back, so it is recorded whole.
  const bool reflows =
      document::theAppSettings.option4820 == 1 && AsTextBox(&object) && rect.Width() != object.m_rect.Width();
  // The copy has to be taken before the rectangle and the lines change. If copying fails, before
  // stays null and the plain geometry is recorded instead.
  std::unique_ptr<CBaseCom> before = reflows ? Clone(object) : nullptr;
  // Groups too: a moved group is put back by undo like any object. (The
  // walk's tests plant a move left out of undo.)
  if (!before && !platform::IsPlanted("object-move-undo")) doc_->RecordObjectGeometry(object, page, rect);
  // Invalidated twice, since the old place must be cleared and the new one drawn, and
  // InvalidateObject goes by the place the object has at the time of the call.
  InvalidateObject(object);
  object.m_page = page;
  object.m_rect = rect;
  InvalidateObject(object);
  // The reflow needs the new rectangle, as it takes its width from the box, and the record after
  // it needs the finished lines: rectangle, reflow, record is the order to keep.
  if (reflows) ReflowTextBox(object);
  if (before && !platform::IsPlanted("object-move-undo")) RecordWholeObjectChange(object, *before);
}

// Breaks the box's text into lines for its present width by lending it to a temporary document:
// the lines go in, ReformAll breaks them anew with the real document's font sizes and page format,
// and the result is copied back before the box is laid out. Nothing is recorded here; MoveObject
// does that.
void CMainView::ReflowTextBox(CBaseCom& object) {
  CTextBox* box = AsTextBox(&object);
  if (!box || !doc_) return;
  document::CEFADDoc temporary;
  temporary.m_fontSizeTable = doc_->m_fontSizeTable;
  temporary.m_pageFormat = doc_->m_pageFormat;
  temporary.m_editedTextBox = box;
  temporary.SetEditedTextBoxWidth(box->GetTextRect().Width());
  // Cleared first so that only the box's own text is reformed and copied back.
  temporary.m_lines.RemoveAll();
  // A box without lines gets one holding just the line end, so that the reform has a line to start
  // from.
  if (box->m_lines.empty()) temporary.m_lines.Add("\x0A");
  for (const std::string& line : box->m_lines) temporary.m_lines.Add(line);
  // ReformAll wants a position to work with; the caret of the page window is not involved, and
  // what comes back in these two is dropped.
  int line = 0, column = 0;
  editing::ReformAll(temporary, line, column);
  box->m_lines.assign(temporary.m_lines.begin(), temporary.m_lines.end());
  // The temporary document does not own the box, so it lets go of the pointer before it is
  // destroyed at the end of the method.
  temporary.m_editedTextBox = nullptr;
  doc_->LayOutTextBox(*box);
}

// ---------------------------------------------------------------------------
// Changes that have no undo item of their own

void CMainView::RecordWholeObjectChange(CBaseCom& object, CBaseCom& before) {
  if (doc_) document::RecordObjectChange(*doc_, object, before);
}

// To be called after the change: the object carries the new values and before the old ones. The
// mask names the property group that changed, such as kPropertyLayer; one with no bit in
// kUndoPropertyGroups records nothing.
void CMainView::RecordFlagChange(CBaseCom& object, CBaseCom& before, std::uint32_t mask) {
  if (!doc_ || !(mask & kUndoPropertyGroups)) return;
  doc_->RecordObjectProperties({}, mask, object, &before);
}

// Opens the undo record at the caret. Each call is paired with EndObjectRecord, and callers first
// make sure that there is something to change, so that no empty step is made.
void CMainView::BeginObjectRecord() {
  if (doc_) doc_->BeginUndoRecord(m_nCaretLine, static_cast<std::int16_t>(m_nCaretColumn));
}

void CMainView::EndObjectRecord() {
  if (!doc_) return;
  // A change the journal could not take still marks the document modified,
  // so that it is not closed unsaved without a question.
  if (!doc_->m_recording) doc_->MarkModifiedNoUndo();
  doc_->EndUndoRecord(m_nCaretLine, m_nCaretColumn);
}

// Compares two objects by what they would write to a file: each is stored into memory and the
// bytes are compared. State that Serialize does not write goes unnoticed.
bool CMainView::ObjectBytesDiffer(CBaseCom& a, CBaseCom& b) {
  const auto bytes = [](CBaseCom& o) {
    try {
      platform::CMemFile file;
      textcore::Archive ar(file, textcore::Archive::store);
      o.Serialize(ar);
      ar.Close();
      return file.Detach();
    } catch (const std::exception&) {
      // A failed store counts as no bytes, so two objects that both fail compare as equal, while
      // one failing against one that wrote something compares as different.
      return std::vector<std::uint8_t>();
    }
  };
  return bytes(a) != bytes(b);
}

// ---------------------------------------------------------------------------
// The commands

int CMainView::ArrangeCommandState(int id) const {
  // The answer tells the menu how to show a command: 1 it applies, 2 it applies and is already in
  // force or chosen, 0 or -1 it does not apply.
  if (!doc_) return 0;
  const std::vector<CBaseCom*> selected = SelectedObjects();
  const StoredOleItem* item = GetCurrentItem();
  // Starts with every bit set and is ANDed with each selected object's flags, so a bit survives
  // only if all of them have it: 0x5 and 0x4 leave 0x4. With no objects selected the item's flags
  // stand in, or 0 without an item, lest the full mask pass for a real state.
  std::uint32_t all = 0xFFFFFFFF;
  if (selected.empty()) all = item ? item->m_flags : 0;
  for (CBaseCom* o : selected) all &= o->m_flags;
  const bool any = !selected.empty();
  switch (id) {
    case kToTop:
    case kToBottom:
    case kLayerUp:
    case kLayerDown: return any || item ? 1 : 0;
    case kInFront:
    case kBehind: {
      // Layers above 0 lie in front of the text and those below 0 behind it. The command shows as
      // in force only when the item, or every selected object, lies on that side.
      if (!any && !item) return 0;
      bool every = true;
      if (item) every = id == kInFront ? item->m_layer > 0 : item->m_layer < 0;
      else
        for (CBaseCom* o : selected) every = every && (id == kInFront ? o->m_layer > 0 : o->m_layer < 0);
      return every ? 2 : 1;
    }
    case kHere: return any || item ? ((all & (kObjectRepeatAll | kObjectRepeatSameParity)) ? 1 : 2) : 0;
    case kSameParity: return any || item ? ((all & kObjectRepeatSameParity) ? 2 : 1) : 0;
    case kAllPages: return any || item ? ((all & kObjectRepeatAll) ? 2 : 1) : 0;
    // Lock is offered as long as one selected object is still unlocked, and Unlock only when all
    // are locked, so exactly one of the two is offered for a selection.
    case kLock: return (all & kObjectLocked) && (any || item) ? -1 : (any || item ? 1 : 0);
    case kUnlock: return (all & kObjectLocked) && (any || item) ? 1 : -1;
    case kTurnLeft:
    case kTurnRight: return any && (all & kObjectRotatable) ? 1 : 0;
    case kFlipH: return any && (all & kObjectFlippable) ? ((all & kObjectFlippedX) ? 2 : 1) : 0;
    case kFlipV: return any && (all & kObjectFlippable) ? ((all & kObjectFlippedY) ? 2 : 1) : 0;
    case kGroup: return CanGroupSelection() ? 1 : -1;
    case kUngroup:
      // One group among the selected objects is enough, since UngroupSelection passes over the
      // others.
      for (CBaseCom* o : selected)
        if (o->GetTypeCode() == kObjectGroup) return 1;
      return -1;
    case kProperties:
      for (CBaseCom* o : selected)
        if (dynamic_cast<CRectCom*>(o) && (o->m_flags & kObjectPropertiesDialog)) return 1;
      return -1;
    case kPictureSize:
      for (CBaseCom* o : selected)
        if (auto* box = dynamic_cast<CPictureBox*>(o)) {
          // A picture measuring 0 by 0 gives no size to go by; SetPictureSizes leaves such a box
          // alone by the same test.
          const platform::Size s = box->m_picture.GetSizeTenthMm();
          if (s.cx != 0 || s.cy != 0) return 1;
        }
      return -1;
    default:
      if (NudgeCode(id)) return any || item ? 1 : 0;
      if (PageAlignment(id) >= 0) return any || item ? 1 : 0;
      // Picking needs exactly one selected object, the one to be moved or resized. While its pick
      // is pending the command shows as 2.
      if (const int mode = PickMode(id)) return selected.size() == 1 ? (doc_->m_alignPickMode == mode ? 2 : 1) : 0;
      return 0;
  }
}

// True says that the id was one of these commands, even if its handler found nothing to do. The
// test of doc_ here also covers ChangeLayers and AlignToPage, which use the document without
// testing it themselves.
bool CMainView::OnArrangeCommand(int id) {
  if (!doc_) return false;
  switch (id) {
    case kToTop: ChangeLayers(0); return true;
    case kToBottom: ChangeLayers(1); return true;
    case kInFront: ChangeLayers(2); return true;
    case kBehind: ChangeLayers(3); return true;
    case kLayerUp: ChangeLayers(4); return true;
    case kLayerDown: ChangeLayers(5); return true;
    case kGroup: GroupSelection(); return true;
    case kUngroup: UngroupSelection(); return true;
    case kPictureSize: SetPictureSizes(); return true;
    case kProperties: OnObjectProperties(); return true;
    // The three layout commands each clear both repeat flags before setting their own, so at most
    // one of the two is set afterwards.
    case kHere: SetObjectFlags(kObjectRepeatAll | kObjectRepeatSameParity, 0); return true;
    case kSameParity: SetObjectFlags(kObjectRepeatAll | kObjectRepeatSameParity, kObjectRepeatSameParity); return true;
    case kAllPages: SetObjectFlags(kObjectRepeatAll | kObjectRepeatSameParity, kObjectRepeatAll); return true;
    case kLock: SetObjectFlags(kObjectLocked, kObjectLocked); return true;
    case kUnlock: SetObjectFlags(kObjectLocked, 0); return true;
    // Rotation is counted in tenths of a degree: 900 is a quarter turn and 3600 a full one.
    case kTurnLeft: TurnObjects(-900); return true;
    case kTurnRight: TurnObjects(900); return true;
    case kFlipH: FlipObjects(kObjectFlippedX); return true;
    case kFlipV: FlipObjects(kObjectFlippedY); return true;
    default: break;
  }
  if (const CommandCode code = NudgeCode(id)) {
    Nudge(code);
    return true;
  }
  if (const int alignment = PageAlignment(id); alignment >= 0) {
    AlignToPage(alignment);
    return true;
  }
  if (const int mode = PickMode(id)) {
    StartPickAlign(mode);
    return true;
  }
  return false;
}

// ---------------------------------------------------------------------------
// Layers

void CMainView::ChangeLayers(int how) {
  // Moves the selected objects, or the current item, among the layers: positive numbers lie in
  // front of the text and grow upwards, negative ones lie behind it and sink as they fall, -1
  // being next to the text. The layers are changed first; then all objects are compared with the
  // copies taken at the start and the differences go into one undo record. Precondition: doc_ is
  // set.
  document::CEFADDoc& doc = *doc_;
  std::vector<document::LayeredObject> order;
  doc.GetObjectsInLayerOrder(order);
  // Every object's state before: the layers of others move too.
  std::vector<std::unique_ptr<CBaseCom>> before;
  std::vector<std::pair<StoredOleItem*, int>> itemsBefore;
  for (const document::LayeredObject& o : order) {
    if (o.object) before.push_back(Clone(*o.object));
    if (o.item) itemsBefore.emplace_back(o.item, o.item->m_layer);
  }
  // The order goes stale with every layer set, as that can shift others too, so it is read afresh
  // before each further change.
  const auto refresh = [](std::vector<document::LayeredObject>& list, const document::CEFADDoc& d) {
    list.clear();
    d.GetObjectsInLayerOrder(list);
  };
  StoredOleItem* item = GetCurrentItem();
  std::vector<document::LayeredObject> targets;
  // A current item takes precedence over selected objects.
  if (item) {
    targets.push_back(document::LayeredObject{nullptr, item});
  } else {
    // Taken in layer order, not in the order of selection, so that objects handled one after
    // another can keep their order among themselves.
    for (const document::LayeredObject& o : order)
      if (o.object && IsSelected(*o.object)) targets.push_back(o);
  }
  if (targets.empty()) return;
  const auto set = [&](const document::LayeredObject& t, int layer) {
    // SetObjectLayer works on the fresh order. The target is invalidated before and after the
    // change.
    refresh(order, doc);
    InvalidateLayered(t);
    doc.SetObjectLayer(t, layer, order);
    InvalidateLayered(t);
  };
  int front = 0, behind = 0;
  switch (how) {
    case 0:  // to the top of its side
      for (const document::LayeredObject& t : targets) {
        // Asked again for each target, since the one before it may have raised the top. With 5 the
        // highest in front, the first target gets 6; one behind the text gets -1, the top of that
        // side.
        doc.GetHighestLayers(&front, &behind);
        set(t, t.Layer() < 0 ? -1 : front + 1);
      }
      break;
    case 1: {  // to the bottom of its side
      // Targets in front of the text get 1, 2, 3 and so on, which puts them at the bottom in their
      // old order. Behind the text the bottom lies one below the lowest: with behind at 3 the
      // target gets -4.
      int next = 1;
      for (const document::LayeredObject& t : targets) {
        doc.GetHighestLayers(&front, &behind);
        if (t.Layer() < 0) {
          set(t, -(behind + 1));
        } else {
          set(t, next++);
        }
      }
      break;
    }
    case 2:  // in front of the text
      for (const document::LayeredObject& t : targets)
        if (t.Layer() < 0) {
          // Read again for every target, so that the second one brought forward lands above the
          // first.
          doc.GetHighestLayers(&front, &behind);
          set(t, front + 1);
        }
      break;
    case 3:  // behind the text
      for (const document::LayeredObject& t : targets)
        if (t.Layer() > 0) set(t, -1);
      break;
    default: {  // one step up (4) or down (5), past the next overlapping one
      const int d = how == 4 ? 1 : -1;
      for (const document::LayeredObject& t : targets) {
        refresh(order, doc);
        const auto at = std::find_if(order.begin(), order.end(), [&t](const document::LayeredObject& o) {
          return o.object == t.object && o.item == t.item;
        });
        if (at == order.end()) continue;
        const int layer = t.Layer();
        const bool frontSide = layer > 0;
        // Going away from the text, the object must pass the other one: from 2 over an object at 5
        // it gets 6, and behind the text from -2 past one at -4 it gets -5. Going towards the text
        // it takes the other's own number, so extra is 0.
        const int extra = (frontSide && d > 0) || (!frontSide && d < 0) ? d : 0;
        const platform::Rect mine = t.object ? t.object->m_rect.Normalized() : OleItemRect(*t.item).Normalized();
        const int page = t.object ? t.object->m_page : t.item->m_page;
        // Walks from the target's place in the order in the chosen direction to the first
        // unselected object on the same page that overlaps it. If there is none, the target stays
        // where it is.
        for (std::ptrdiff_t i = (at - order.begin()) + d; i >= 0 && i < static_cast<std::ptrdiff_t>(order.size());
             i += d) {
          const document::LayeredObject& other = order[static_cast<std::size_t>(i)];
          if (other.object && IsSelected(*other.object)) continue;
          // A step stays on its side of the text; only the commands for in front of and behind the
          // text cross over.
          if ((other.Layer() > 0) != frontSide) break;
          const int otherPage = other.object ? other.object->m_page : other.item->m_page;
          const platform::Rect r =
              other.object ? other.object->m_rect.Normalized() : OleItemRect(*other.item).Normalized();
          if (otherPage != page || !r.Intersects(mine)) continue;
          set(t, other.Layer() + extra);
          break;
        }
      }
      break;
    }
  }
  // One record: the old and new layer of every object and item whose layer
  // changed (they stay in the document, whatever their size); none when no
  // layer moved.
  std::vector<std::pair<CBaseCom*, CBaseCom*>> moved;
  // Objects are found again by id, items through the pointers kept above. Only objects whose layer
  // differs from their copy are recorded.
  for (const std::unique_ptr<CBaseCom>& b : before) {
    if (!b) continue;
    CBaseCom* o = doc.FindObjectById(b->m_id);
    if (o && o->m_layer != b->m_layer) moved.emplace_back(o, b.get());
  }
  const bool itemMoved =
      std::any_of(itemsBefore.begin(), itemsBefore.end(), [](const auto& i) { return i.first->m_layer != i.second; });
  if (moved.empty() && !itemMoved) return;
  // Opened only after the changes, which works because the copies and itemsBefore hold the old
  // layers and the objects and items the new ones.
  BeginObjectRecord();
  for (const auto& [o, b] : moved) RecordFlagChange(*o, *b, kPropertyLayer);
  for (const auto& [changed, layer] : itemsBefore) doc.RecordOleItemLayer(*changed, layer);
  EndObjectRecord();
}

void CMainView::InvalidateLayered(const document::LayeredObject& o) {
  if (o.object) {
    InvalidateObject(*o.object);
  } else if (o.item) {
    platform::Rect r{};
    // The extra pixel each way takes in the right and bottom edges. An item without a device
    // rectangle needs no repaint.
    if (GetItemDeviceRect(*o.item, r)) update(QRect(r.left, r.top, r.Width() + 1, r.Height() + 1));
  }
}

// ---------------------------------------------------------------------------
// Alignment

void CMainView::AlignToPage(int alignment) {
  document::CEFADDoc& doc = *doc_;
  const int W = doc.m_pageFormat.m_paperWidth;
  const int H = doc.m_pageFormat.m_paperHeight;
  // Only the position changes, never the size: 1 to 3 set the top, 4 to 6 the left, 0 both. On
  // paper of 2100 by 2970 an object of 600 by 400 is centred at left (2100 - 600) / 2 = 750 and
  // top (2970 - 400) / 2 = 1285. One larger than the paper gets a negative start and sticks out
  // evenly.
  const auto place = [&](platform::Rect r) {
    const int w = r.Width(), h = r.Height();
    int left = r.left, top = r.top;
    switch (alignment) {
      case 0:
        left = (W - w) / 2;
        top = (H - h) / 2;
        break;
      case 1: top = 0; break;
      case 2: top = (H - h) / 2; break;
      case 3: top = H - h; break;
      case 4: left = 0; break;
      case 5: left = (W - w) / 2; break;
      case 6: left = W - w; break;
      default: break;
    }
    return platform::Rect{left, top, left + w, top + h};
  };
  if (StoredOleItem* item = GetCurrentItem()) {
    if (item->m_flags & kObjectLocked) return;
    const platform::Rect r = place(OleItemRect(*item).Normalized());
    if (r != OleItemRect(*item)) {
      BeginObjectRecord();
      // The geometry is recorded before MoveItem, while the item still has its old place. For
      // objects MoveObject does this itself.
      doc.RecordOleItemGeometry(*item, item->m_page, r);
      MoveItem(*item, item->m_page, r);
      EndObjectRecord();
    }
    ScrollRectIntoView(r, item->m_page);
    return;
  }
  const std::vector<CBaseCom*> selected = SelectedObjects();
  // Works on exactly one unlocked object; with several selected nothing moves.
  if (selected.size() != 1 || selected.front()->IsLocked()) return;
  CBaseCom& o = *selected.front();
  const platform::Rect r = place(o.m_rect.Normalized());
  if (r != o.m_rect) {
    BeginObjectRecord();
    MoveObject(o, o.m_page, r);
    EndObjectRecord();
  }
  ScrollRectIntoView(r, o.m_page);
}

// Only sets the mode and asks for the other object; nothing moves until ApplyPickAlign is given
// the one picked. Pending modes are cancelled before the new one is set, so that the cancelling
// cannot touch it.
void CMainView::StartPickAlign(int mode) {
  if (!doc_) return;
  CancelPendingModes();
  doc_->m_alignPickMode = mode;
  OnSetCursor();
  document::CurrentShell().SetStatusText(platform::G("^2请选择另一对象:"));
}

// Moves or resizes the one selected object to match the picked one, which itself stays unchanged.
// The mode is only read here, not ended.
void CMainView::ApplyPickAlign(CBaseCom& other) {
  if (!doc_) return;
  const std::vector<CBaseCom*> selected = SelectedObjects();
  if (selected.size() != 1) return;
  CBaseCom& o = *selected.front();
  // Picking the selected object itself does nothing, nor does picking for a locked one.
  if (&o == &other || o.IsLocked()) return;
  const platform::Rect mine = o.m_rect.Normalized();
  const platform::Rect theirs = other.m_rect.Normalized();
  const int w = mine.Width(), h = mine.Height();
  platform::Rect r = mine;
  // The moving modes 1 to 4 also bring the object onto the other's page, as matching edges means
  // little across pages. Modes 5 and 6 change only the size and put its own page back.
  int page = other.m_page;
  switch (doc_->m_alignPickMode) {
    case 1:
      r.top = theirs.top;
      r.bottom = r.top + h;
      break;
    case 2:
      r.left = theirs.left;
      r.right = r.left + w;
      break;
    case 3: r = platform::Rect{theirs.left, theirs.top, theirs.left + w, theirs.top + h}; break;
    // Bottom right corners meet and the size is kept: with the other's right edge at 1000 and a
    // width of 300, left becomes 700.
    case 4: r = platform::Rect{theirs.right - w, theirs.bottom - h, theirs.right, theirs.bottom}; break;
    case 5:
      r.right = r.left + theirs.Width();
      page = o.m_page;
      break;
    case 6:
      r.bottom = r.top + theirs.Height();
      page = o.m_page;
      break;
    default: return;
  }
  if (page != o.m_page || r != o.m_rect) {
    BeginObjectRecord();
    MoveObject(o, page, r);
    EndObjectRecord();
  }
  SelectObject(&o, 0);
  ScrollRectIntoView(r, page);
}

// ---------------------------------------------------------------------------
// Nudges, flags, turns and flips

void CMainView::Nudge(CommandCode code) {
  if (!doc_) return;
  // One pixel of the window in 0.1 mm.
  const platform::Point step = DeviceDeltaToLogical(platform::Point{1, 1});
  // At a high zoom a pixel can be less than one unit and come out as 0, which would make the key
  // do nothing; the step is therefore at least 1. The sign is dropped, as the cases below give the
  // direction.
  const int sx = std::max(1, std::abs(step.x));
  const int sy = std::max(1, std::abs(step.y));
  const auto nudged = [&](platform::Rect r) {
    switch (code) {
      case NudgeKey('0', '1'):
        r.top += sy;
        r.bottom += sy;
        break;
      case NudgeKey('0', '2'):
        r.top -= sy;
        r.bottom -= sy;
        break;
      case NudgeKey('0', '3'):
        r.left -= sx;
        r.right -= sx;
        break;
      case NudgeKey('0', '4'):
        r.left += sx;
        r.right += sx;
        break;
      // From here on only one edge moves, so the size changes. For a text box a new width can also
      // mean a reflow, which MoveObject sees to.
      case NudgeKey('3', '3'): r.bottom += sy; break;
      case NudgeKey('3', '4'): r.bottom -= sy; break;
      case NudgeKey('3', '5'): r.right -= sx; break;
      case NudgeKey('3', '6'): r.right += sx; break;
      default: break;
    }
    return r;
  };
  document::CEFADDoc& doc = *doc_;
  const std::vector<CBaseCom*> selected = SelectedObjects();
  // Selected objects come first here; the item is nudged only when none is selected.
  StoredOleItem* item = selected.empty() ? GetCurrentItem() : nullptr;
  if (selected.empty() && !item) return;
  BeginObjectRecord();
  if (item) {
    const platform::Rect r = nudged(OleItemRect(*item));
    doc.RecordOleItemGeometry(*item, item->m_page, r);
    MoveItem(*item, item->m_page, r);
  }
  for (CBaseCom* o : selected) MoveObject(*o, o->m_page, nudged(o->m_rect));
  EndObjectRecord();
}

// Clears the bits in clear and then sets those in set, so a bit in both ends up set. Locking
// passes kObjectLocked as both, unlocking passes it as clear with 0 to set.
void CMainView::SetObjectFlags(std::uint32_t clear, std::uint32_t set) {
  if (!doc_) return;
  document::CEFADDoc& doc = *doc_;
  // Tells beforehand whether the flags would come out different, so that objects already in the
  // wanted state are left out of the undo record.
  const auto changed = [clear, set](std::uint32_t flags) { return ((flags & ~clear) | set) != flags; };
  StoredOleItem* item = GetCurrentItem();
  std::vector<CBaseCom*> targets;
  if (!item)
    for (CBaseCom* o : SelectedObjects())
      if (changed(o->m_flags)) targets.push_back(o);
  // Nothing to change: no step, and the Redo list stays.
  if (item ? !changed(item->m_flags) : targets.empty()) return;
  BeginObjectRecord();
  if (item) {
    const std::uint32_t before = item->m_flags;
    InvalidateItem(*item);
    item->m_flags = (item->m_flags & ~clear) | set;
    InvalidateItem(*item);
    doc.RecordOleItemFlags(*item, before);
  }
  for (CBaseCom* o : targets) {
    // The copy keeps the old flags for the record, which is made once the object has the new ones.
    // For an item the old value alone is enough.
    std::unique_ptr<CBaseCom> before = Clone(*o);
    InvalidateObject(*o);
    o->m_flags = (o->m_flags & ~clear) | set;
    InvalidateObject(*o);
    if (before) RecordFlagChange(*o, *before, kPropertyFlags);
  }
  EndObjectRecord();
}

void CMainView::TurnObjects(int by) {
  if (!doc_) return;
  const std::vector<CBaseCom*> targets = SelectedObjectsWith(*this, kObjectRotatable);
  if (targets.empty()) return;
  BeginObjectRecord();
  for (CBaseCom* o : targets) {
    std::unique_ptr<CBaseCom> before = Clone(*o);
    InvalidateObject(*o);
    // One correction is enough, since a turn is 900 either way and the angle is kept from 0 to
    // 3599: 2700 + 900 = 3600 becomes 0, and 0 - 900 becomes 2700.
    int r = o->m_rotation + by;
    if (r >= 3600) r -= 3600;
    if (r < 0) r += 3600;
    o->m_rotation = r;
    InvalidateObject(*o);
    if (before) RecordFlagChange(*o, *before, kPropertyRotation);
  }
  EndObjectRecord();
}

void CMainView::FlipObjects(std::uint32_t bit) {
  if (!doc_) return;
  const std::vector<CBaseCom*> targets = SelectedObjectsWith(*this, kObjectFlippable);
  if (targets.empty()) return;
  BeginObjectRecord();
  for (CBaseCom* o : targets) {
    std::unique_ptr<CBaseCom> before = Clone(*o);
    // Toggled for each object by itself: a second flip undoes the first, and in a mixed selection
    // each object turns to its own opposite.
    o->m_flags ^= bit;
    InvalidateObject(*o);
    if (before) RecordFlagChange(*o, *before, kPropertyFlags);
  }
  EndObjectRecord();
}

// ---------------------------------------------------------------------------
// Picture size and properties

void CMainView::SetPictureSizes() {
  if (!doc_) return;
  // Targets are gathered before the record is opened, so that a selection with nothing to resize
  // leaves no undo step.
  std::vector<std::pair<CBaseCom*, platform::Rect>> targets;
  for (CBaseCom* o : SelectedObjects()) {
    auto* box = dynamic_cast<CPictureBox*>(o);
    if (!box) continue;
    const platform::Size s = box->m_picture.GetSizeTenthMm();
    if ((s.cx == 0 && s.cy == 0) || (s.cx == o->m_rect.Width() && s.cy == o->m_rect.Height())) continue;
    // The top left corner stays and the right and bottom edges follow: from left 100, a picture
    // 500 wide ends at 600.
    targets.emplace_back(o, platform::Rect{o->m_rect.left, o->m_rect.top, o->m_rect.left + s.cx, o->m_rect.top + s.cy});
  }
  if (targets.empty()) return;
  BeginObjectRecord();
  for (const auto& [o, r] : targets) MoveObject(*o, o->m_page, r);
  EndObjectRecord();
}

// Returns 1 only if the host ran the dialog. Without a selected object that has one it returns 0
// quietly; if the host has no handler or its handler declines, the command is refused.
int CMainView::OnObjectProperties() {
  if (!doc_) return 0;
  bool any = false;
  for (CBaseCom* o : SelectedObjects())
    if (dynamic_cast<CRectCom*>(o) && (o->m_flags & kObjectPropertiesDialog)) any = true;
  if (!any) return 0;
  // The dialog lies above the page window: the program runs it.
  constexpr CommandCode kProperties = static_cast<CommandCode>('K' << 8 | 'A');
  // The kProperties passed on below is the local two-letter code, which hides the menu id of the
  // same name in this method.
  const PageWindowHost& host = ThePageWindowHost();
  if (!(host.windowCommand && host.windowCommand(*this, kProperties))) {
    RefuseCommand(kProperties);
    return 0;
  }
  return 1;
}

// Makes the object the selection first, because OnObjectProperties works on what is selected. An
// object without a rectangle on the screen is left alone.
void CMainView::EditObjectProperties(CBaseCom& object) {
  if (!doc_) return;
  platform::Rect area{};
  if (!GetObjectScreenRects(object, &area, nullptr)) return;
  SelectObject(&object, 0);
  OnObjectProperties();
}

}  // namespace pageview

namespace pageview {

// ---------------------------------------------------------------------------
// Groups

bool CMainView::CanGroupSelection() const {
  // Needs two or more objects, all on the page of the first, and no text box among them. Groups
  // are not excluded, so a group can become a member of another.
  const std::vector<CBaseCom*> selected = SelectedObjects();
  if (selected.size() < 2) return false;
  for (CBaseCom* o : selected)
    if (o->m_page != selected.front()->m_page || o->GetTypeCode() == kObjectTextBox) return false;
  return true;
}

namespace {

// Takes an object out of the document's list without deleting it.
std::unique_ptr<CBaseCom> TakeObjectOut(CMainView& view, document::CEFADDoc& doc, CBaseCom& object) {
  // Hands ownership to the caller, or null if the object is not in the list. The view is told
  // while the object is still there; the pointer is moved out before the erase, which would
  // otherwise delete the object.
  auto& list = doc.m_objects;
  const auto at = std::find_if(list.begin(), list.end(), [&](const auto& o) { return o.get() == &object; });
  if (at == list.end()) return nullptr;
  view.InvalidateObject(object);
  view.ObjectLeaving(object.m_id);
  std::unique_ptr<CBaseCom> taken = std::move(*at);
  list.erase(at);
  return taken;
}

}  // namespace

// Gives the first of the objects, in the order passed, whose id the document lists as referenced,
// or null. Ids are compared as 16-bit numbers, the form in which they are collected.
CBaseCom* CMainView::FirstReferencedObject(const std::vector<CBaseCom*>& objects) const {
  if (!doc_) return nullptr;
  std::vector<std::uint16_t> referenced;
  doc_->CollectReferencedObjectIds(referenced);
  for (CBaseCom* o : objects)
    if (std::find(referenced.begin(), referenced.end(), static_cast<std::uint16_t>(o->m_id)) != referenced.end())
      return o;
  return nullptr;
}

void CMainView::GroupSelection() {
  if (!doc_ || !CanGroupSelection()) return;
  document::CEFADDoc& doc = *doc_;
  const std::vector<CBaseCom*> selected = SelectedObjects();
  // An object that also stands in the text cannot join a group.
  if (CBaseCom* anchored = FirstReferencedObject(selected)) {
    // Leaves only the hindering object selected, so that the user sees which one the message
    // means.
    DeselectObjects(nullptr);
    SelectObject(anchored, 0);
    platform::AfxMessageBox(platform::G("该对象同时跟随文字，需复制后才能组合."),
                            platform::MB_OK | platform::MB_ICONSTOP);
    return;
  }
  // One undo record: the members leave the document and the group comes in,
  // so that undo gives every member back at its place. The members' images
  // and the group's (which holds them all again) must fit the undo store
  // together, or the command is refused before anything changes.
  if (!doc.ObjectImagesFit(selected, 2)) {
    RefuseUnrecordable(doc);
    return;
  }
  doc.BeginUndoRecord(m_nCaretLine, static_cast<std::int16_t>(m_nCaretColumn));
  DeselectObjects(nullptr);
  std::vector<std::unique_ptr<CBaseCom>> members;
  // Each removal is recorded while the object is still in the document's list, and only then is it
  // taken out. The members reach MakeGroup in reverse order of selection.
  for (auto it = selected.rbegin(); it != selected.rend(); ++it) {
    doc.RecordObjectRemoval(**it);
    if (std::unique_ptr<CBaseCom> taken = TakeObjectOut(*this, doc, **it)) members.push_back(std::move(taken));
  }
  std::unique_ptr<CCmbObj> group = CCmbObj::MakeGroup(std::move(members));
  // A plain pointer is kept because the document takes over the group below, and it is still
  // needed for the selection afterwards.
  CBaseCom* made = group.get();
  doc.RecordObjectInsertion(*made);
  doc.AddPageObject(std::move(group));
  doc.EndUndoRecord(m_nCaretLine, m_nCaretColumn);
  SelectObject(made, 0);
  InvalidateObject(*made);
}

void CMainView::UngroupSelection() {
  if (!doc_) return;
  document::CEFADDoc& doc = *doc_;
  std::vector<CCmbObj*> groups;
  std::vector<document::LayeredObject> order;
  // Groups are gathered in layer order, so that their members, which each come in on top, are put
  // back from the lowest group to the highest.
  doc.GetObjectsInLayerOrder(order);
  for (const document::LayeredObject& o : order)
    if (o.object && IsSelected(*o.object))
      if (auto* group = dynamic_cast<CCmbObj*>(o.object)) groups.push_back(group);
  if (groups.empty()) return;
  // A group that also stands in the text stays whole: its members taken out
  // would leave the anchor code naming nothing.
  if (CBaseCom* anchored = FirstReferencedObject(std::vector<CBaseCom*>(groups.begin(), groups.end()))) {
    DeselectObjects(nullptr);
    SelectObject(anchored, 0);
    platform::AfxMessageBox(platform::G("该对象同时跟随文字，需复制后才能分解."),
                            platform::MB_OK | platform::MB_ICONSTOP);
    return;
  }
  // The groups' images and their members' (as much again) must fit the undo
  // store together, or the command is refused before anything changes.
  if (!doc.ObjectImagesFit(std::vector<CBaseCom*>(groups.begin(), groups.end()), 2)) {
    RefuseUnrecordable(doc);
    return;
  }
  // The selection is dropped before the groups are destroyed, so that it does not keep pointers to
  // them.
  DeselectObjects(nullptr);
  doc.BeginUndoRecord(m_nCaretLine, static_cast<std::int16_t>(m_nCaretColumn));
  std::vector<CBaseCom*> placed;
  for (CCmbObj* group : groups) {
    // Recorded while the group is still whole; TakeMembersPlaced then empties it, and an image
    // made later would lack the members.
    doc.RecordObjectRemoval(*group);
    for (std::unique_ptr<CBaseCom>& member : group->TakeMembersPlaced()) {
      // Each member comes back above everything in front of the text, with
      // an id of its own.
      member->m_layer = 0;
      // 0 asks for a new id. The insertion is therefore recorded after AddPageObject, when the
      // member stands in the document as undo and redo will find it.
      member->m_id = 0;
      CBaseCom* m = member.get();
      doc.AddPageObject(std::move(member));
      doc.RecordObjectInsertion(*m);
      placed.push_back(m);
    }
    // By now the members belong to the document, so only the empty group goes.
    RemoveObject(*group);
  }
  doc.EndUndoRecord(m_nCaretLine, m_nCaretColumn);
  for (CBaseCom* m : placed) {
    // The 1 adds to the selection, where the 0 used elsewhere selects a single object, so all the
    // freed members end up selected together.
    SelectObject(m, 1);
    InvalidateObject(*m);
  }
}

}  // namespace pageview
