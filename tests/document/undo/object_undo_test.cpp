// Undo of page objects and embedded items: images that bring an object back
// byte for byte, registry ids that never reach 0, a store that drops its
// oldest images and a message when an image is gone.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "document/doc_test_support.h"
#include "document/undo/object_change.h"
#include "pageobjects/object_anchor.h"
#include "pageobjects/object_properties.h"
#include "pageobjects/text_box.h"
#include "platform/cfile.h"
#include "platform/cp936.h"
#include "tests/support/qt_app.h"
#include "textcore/archive.h"

namespace {

using document::CEFADDoc;

// A page object of a class of its own with a field of its own.
class TestShape : public pageview::CBaseCom {
 public:
  std::uint16_t GetTypeCode() const override { return 42; }
  void Serialize(textcore::Archive& ar) override {
    CBaseCom::Serialize(ar);
    textcore::SerializeString(label, ar);
  }
  std::unique_ptr<textcore::CObject> CreateObject() const override { return std::make_unique<TestShape>(); }
  std::string label;
};

// A shape whose stored form is larger than the store of images.
class LargeShape : public TestShape {
 public:
  void Serialize(textcore::Archive& ar) override {
    TestShape::Serialize(ar);
    std::uint32_t size = static_cast<std::uint32_t>(payload.size());
    if (ar.IsStoring()) {
      ar << size;
      ar.Write(payload);
    } else {
      ar >> size;
      payload.resize(size);
      ar.ReadExact(payload.data(), size);
    }
  }
  std::unique_ptr<textcore::CObject> CreateObject() const override { return std::make_unique<LargeShape>(); }
  std::vector<std::uint8_t> payload = std::vector<std::uint8_t>(0x90000, 0x5A);
};

std::vector<std::uint8_t> StoredBytes(pageview::CBaseCom& object) {
  platform::CMemFile file;
  {
    textcore::Archive ar(file, textcore::Archive::store);
    object.Serialize(ar);
    ar.Close();
  }
  return file.Data();
}

class ObjectUndoTest : public doctest::DocFixture {
 protected:
  TestShape* Add(int id, std::string label, std::size_t padding = 0) {
    auto shape = std::make_unique<TestShape>();
    shape->m_id = id;
    shape->m_page = 1;
    shape->m_layer = 1;
    shape->m_rect = {100, 200, 300, 400};
    shape->label = std::move(label) + std::string(padding, 'x');
    TestShape* raw = shape.get();
    doc.m_objects.push_back(std::move(shape));
    return raw;
  }
  LargeShape* AddLarge(int id) {
    auto shape = std::make_unique<LargeShape>();
    shape->m_id = id;
    shape->m_page = 1;
    shape->m_layer = 1;
    shape->m_rect = {100, 200, 300, 400};
    LargeShape* raw = shape.get();
    doc.m_objects.push_back(std::move(shape));
    return raw;
  }
  template <typename F>
  void Command(F&& f) {
    doc.BeginUndoRecord(0, 0);
    f();
    doc.EndUndoRecord(0, 0);
  }
  void Undo() {
    std::int32_t l = 0, c = 0;
    doc.Undo(l, c);
  }
  void Redo() {
    std::int32_t l = 0, c = 0;
    doc.Redo(l, c);
  }
  TestShape* Find(int id) {
    for (const auto& o : doc.m_objects)
      if (o->m_id == id) return dynamic_cast<TestShape*>(o.get());
    return nullptr;
  }
  CEFADDoc doc;
};

TEST_F(ObjectUndoTest, ADeletedObjectComesBackTheSameEachTime) {
  SetLines(doc, {"\nx"});
  TestShape* shape = Add(7, "circle");
  const std::vector<std::uint8_t> original = StoredBytes(*shape);
  Command([&] {
    doc.RecordObjectRemoval(*shape);
    doc.RemovePageObject(shape);
  });
  EXPECT_TRUE(doc.m_objects.empty());
  ASSERT_EQ(doc.m_undoObjects.size(), 1u);
  const std::uint16_t id = doc.m_undoObjects[0].id;
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    Undo();
    TestShape* back = Find(7);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(StoredBytes(*back), original);
    EXPECT_EQ(doc.GetUndoObject(id), back);
    ASSERT_EQ(doc.m_undoObjects.size(), 1u);
    EXPECT_EQ(doc.m_undoObjects[0].id, id) << "the same registry id";
    Redo();
    EXPECT_EQ(Find(7), nullptr);
    EXPECT_EQ(doc.GetUndoObject(id), nullptr);
  }
}

// A page window that notes what undo asks of it.
class NotingPageView : public document::PageViewLink {
 public:
  bool IsShowing() const override { return true; }
  void UpdateLayoutAt(int, int) override {}
  int GetUpdateFlags() const override { return 0; }
  void SetUpdateFlags(int) override {}
  void InvalidateLastPage() override {}
  void ZoomToFit() override {}
  void InvalidateAll() override {}
  void InvalidateObject(int id) override { calls.push_back("invalidate " + std::to_string(id)); }
  void ObjectLeaving(int id) override { calls.push_back("leaving " + std::to_string(id)); }
  void SelectObjectById(int id, bool keep) override {
    calls.push_back("select " + std::to_string(id) + (keep ? " keep" : ""));
  }
  void DeselectAllObjects() override { calls.push_back("deselect"); }
  std::vector<std::string> calls;
};

TEST_F(ObjectUndoTest, UndoPutsAnObjectBackInItsPlaceAndTellsTheWindow) {
  SetLines(doc, {"\nx"});
  NotingPageView view;
  doc.AddView(&view);
  Add(1, "a");
  TestShape* middle = Add(2, "b");
  Add(3, "c");
  Command([&] {
    doc.RecordObjectRemoval(*middle);
    doc.RemovePageObject(middle);
  });
  ASSERT_EQ(doc.m_objects.size(), 2u);
  Undo();
  // Back between its neighbours, so the file it saves is the same again.
  ASSERT_EQ(doc.m_objects.size(), 3u);
  EXPECT_EQ(doc.m_objects[1]->m_id, 2);
  EXPECT_EQ(view.calls, (std::vector<std::string>{"invalidate 2", "select 2 keep"}));
  view.calls.clear();
  Redo();
  EXPECT_EQ(view.calls, (std::vector<std::string>{"leaving 2"}));
  EXPECT_EQ(Find(2), nullptr);
  // A placement: drawn before and after, selected.
  view.calls.clear();
  TestShape* first = Find(1);
  Command([&] {
    doc.RecordObjectGeometry(*first, 3, {0, 0, 50, 50});
    first->m_page = 3;
    first->m_rect = {0, 0, 50, 50};
  });
  Undo();
  EXPECT_EQ(view.calls, (std::vector<std::string>{"invalidate 1", "invalidate 1", "select 1 keep"}));
  // Releasing an anchor: undo anchors it again; redo selects it alone.
  first->m_flags |= pageview::kObjectAnchored;
  Command([&] {
    doc.RecordObjectAnchoring(*first, false);
    first->m_flags &= ~pageview::kObjectAnchored;
  });
  Undo();
  EXPECT_TRUE(first->IsAnchored());
  view.calls.clear();
  Redo();
  EXPECT_FALSE(first->IsAnchored());
  EXPECT_EQ(view.calls, (std::vector<std::string>{"deselect", "select 1"}));
  doc.RemoveView(&view);
}

TEST_F(ObjectUndoTest, AnInsertionIsImagedWhenFirstUndone) {
  SetLines(doc, {"\nx"});
  TestShape* shape = Add(3, "box");
  Command([&] { doc.RecordObjectInsertion(*shape); });
  shape->label = "box, renamed later";
  const std::vector<std::uint8_t> changed = StoredBytes(*shape);
  Undo();
  EXPECT_EQ(Find(3), nullptr);
  Redo();
  ASSERT_NE(Find(3), nullptr);
  EXPECT_EQ(StoredBytes(*Find(3)), changed);
}

TEST_F(ObjectUndoTest, PlacementAndAnchoringGoBackAndForth) {
  SetLines(doc, {"\nx"});
  TestShape* shape = Add(5, "line");
  Command([&] {
    doc.RecordObjectGeometry(*shape, 2, {10, 20, 30, 40});
    shape->m_page = 2;
    shape->m_rect = {10, 20, 30, 40};
    doc.RecordObjectAnchoring(*shape, true);
    shape->m_flags |= pageview::kObjectAnchored;
  });
  Undo();
  EXPECT_EQ(shape->m_page, 1);
  EXPECT_EQ(shape->m_rect, (platform::Rect{100, 200, 300, 400}));
  EXPECT_FALSE(shape->IsAnchored());
  Redo();
  EXPECT_EQ(shape->m_page, 2);
  EXPECT_EQ(shape->m_rect, (platform::Rect{10, 20, 30, 40}));
  EXPECT_TRUE(shape->IsAnchored());
}

// An anchoring record keeps the bit before and after the change: undo gives
// the one, redo the other, whatever the bit was; marking an element that is
// marked already leaves nothing to undo or redo.
TEST_F(ObjectUndoTest, AnchoringUndoAndRedoGiveTheBitBeforeAndAfter) {
  struct Case {
    const char* name;
    bool item;  // an embedded item (kind 20), else a page object (kind 21)
    bool before, after;
  };
  const Case cases[] = {{"object marked", false, false, true},      {"object released", false, true, false},
                        {"object marked again", false, true, true}, {"item marked", true, false, true},
                        {"item released", true, true, false},       {"item marked again", true, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CEFADDoc d;
    SetLines(d, {"\nx"});
    auto shape = std::make_unique<TestShape>();
    shape->m_id = 7;
    if (c.before) shape->m_flags |= pageview::kObjectAnchored;
    TestShape* object = shape.get();
    d.m_objects.push_back(std::move(shape));
    pageview::StoredOleItem stored;
    stored.m_itemNumber = 3;
    if (c.before) stored.m_flags |= pageview::kObjectAnchored;
    d.m_oleItems.push_back(stored);
    auto anchored = [&] {
      return c.item ? (d.m_oleItems[0].m_flags & pageview::kObjectAnchored) != 0 : object->IsAnchored();
    };
    auto set = [&](bool on) {
      std::uint32_t& flags = c.item ? d.m_oleItems[0].m_flags : object->m_flags;
      flags = on ? (flags | pageview::kObjectAnchored) : (flags & ~pageview::kObjectAnchored);
    };
    // A command before it, so that an empty record is seen to leave nothing.
    d.BeginUndoRecord(0, 0);
    d.InsertText(0, 1, "y");
    d.EndUndoRecord(0, 2);
    d.BeginUndoRecord(0, 2);
    if (c.item) d.RecordOleItemAnchoring(d.m_oleItems[0], c.after);
    else d.RecordObjectAnchoring(*object, c.after);
    set(c.after);
    d.EndUndoRecord(0, 2);
    EXPECT_EQ(d.undoDepth_, c.before == c.after ? 1 : 2);
    std::int32_t l = 0, col = 0;
    for (int round = 0; round < 2; ++round) {
      d.Undo(l, col);
      EXPECT_EQ(anchored(), c.before);
      d.Redo(l, col);
      EXPECT_EQ(anchored(), c.after);
    }
  }
}

TEST_F(ObjectUndoTest, AnEmbeddedItemComesBackWithItsBytes) {
  SetLines(doc, {"\nx"});
  pageview::StoredOleItem item;
  item.m_itemNumber = 4;
  item.m_page = 2;
  item.m_layer = -1;
  item.m_left = 5, item.m_top = 6, item.m_extentX = 70, item.m_extentY = 80;
  item.m_storedBytes = {1, 2, 3, 0, 255};
  doc.m_oleItems.push_back(item);
  Command([&] {
    doc.RecordOleItemRemoval(doc.m_oleItems[0]);
    doc.RemoveOleItem(4);
  });
  EXPECT_TRUE(doc.m_oleItems.empty());
  Undo();
  ASSERT_EQ(doc.m_oleItems.size(), 1u);
  EXPECT_EQ(doc.m_oleItems[0].m_storedBytes, item.m_storedBytes);
  EXPECT_EQ(doc.m_oleItems[0].m_layer, -1);
  EXPECT_EQ(doc.m_oleItems[0].m_extentY, 80);
  Redo();
  EXPECT_TRUE(doc.m_oleItems.empty());
}

TEST_F(ObjectUndoTest, RegistryIdsFillFromBelowAndNeverReachZero) {
  struct Case {
    std::vector<std::uint16_t> inUse;
    std::uint16_t next;
  };
  const std::vector<Case> cases = {{{}, 1}, {{2, 3}, 1}, {{1, 2}, 3}, {{5}, 4}, {{1, 65535}, 2}, {{1, 2, 65535}, 3}};
  for (const Case& c : cases) {
    doc.m_undoObjects.clear();
    for (std::uint16_t id : c.inUse) {
      CEFADDoc::UndoObjectEntry e;
      e.id = id;
      e.references = 1;
      e.objectId = 1000 + id;
      doc.m_undoObjects.push_back(e);
    }
    TestShape* shape = Add(1, "new");
    EXPECT_EQ(doc.RegisterUndoObject(*shape), c.next);
    EXPECT_EQ(doc.RegisterUndoObject(*shape), c.next) << "registered once, counted twice";
    doc.ReleaseUndoObject(c.next);
    EXPECT_EQ(doc.FindUndoObjectId(c.next), static_cast<int>(c.inUse.size()));
    doc.ReleaseUndoObject(c.next);
    EXPECT_EQ(doc.FindUndoObjectId(c.next), -1);
    doc.m_objects.clear();
  }
}

TEST_F(ObjectUndoTest, TheStoreDropsItsOldestImages) {
  document::UndoObjectStore& store = doc.m_objectStore;
  const std::vector<std::uint8_t> big(200000, 0x5A);
  const std::uint32_t k1 = store.Store(big.data(), 200000);
  const std::uint32_t k2 = store.Store(big.data(), 200000);
  EXPECT_EQ(store.Store(big.data(), 0), 0u);
  EXPECT_EQ(store.Store(big.data(), 0x80001), 0u);
  std::vector<std::uint8_t> third(200000, 0x33);
  const std::uint32_t k3 = store.Store(third.data(), 200000);
  EXPECT_EQ(store.GetSize(k1), -1);
  EXPECT_EQ(store.GetSize(k2), 200000);
  const std::uint8_t* r3 = store.Find(k3);
  ASSERT_NE(r3, nullptr);
  EXPECT_EQ(std::vector<std::uint8_t>(r3, r3 + 200000), third);
  store.Remove(k2);
  EXPECT_EQ(std::vector<std::uint8_t>(store.Find(k3), store.Find(k3) + 200000), third) << "moved down";
  EXPECT_EQ(store.GetSize(0), -1);
}

// An object deleted, then a large one inserted whose image, taken at the
// undo of its insertion, pushes every other image out: the deleted object's
// undo finds its image gone, never the large object's image under a key
// given again.
TEST_F(ObjectUndoTest, AKeyOfAnImagePushedOutIsNeverGivenAgain) {
  SetLines(doc, {"\nx"});
  TestShape* deleted = Add(1, "deleted", 100000);
  Command([&] {
    doc.RecordObjectRemoval(*deleted);
    doc.RemovePageObject(deleted);
  });
  TestShape* large = Add(2, "large", 450000);
  Command([&] { doc.RecordObjectInsertion(*large); });
  Undo();
  ASSERT_EQ(Find(2), nullptr);
  document::CommandStatusText().clear();
  Undo();
  EXPECT_EQ(Find(2), nullptr) << "the large object came back in the deleted one's place";
  EXPECT_EQ(Find(1), nullptr);
  EXPECT_EQ(document::CommandStatusText(), platform::G("^6由于Undo数据过多,现行Undo对象的Undo信息已被抛弃."));
  // Keys run on after the store is emptied.
  document::UndoObjectStore store;
  ASSERT_EQ(store.Create(document::kUndoWindowSize, 1), 1);
  const std::vector<std::uint8_t> whole(document::kUndoWindowSize, 0x22);
  EXPECT_EQ(store.Store(whole.data(), 10), 1u);
  EXPECT_EQ(store.Store(whole.data(), static_cast<std::int64_t>(whole.size())), 2u);
  EXPECT_EQ(store.GetSize(1), -1);
  EXPECT_EQ(store.Store(whole.data(), static_cast<std::int64_t>(whole.size())), 3u);
}

TEST_F(ObjectUndoTest, AnEvictedImageIsReported) {
  SetLines(doc, {"\nx"});
  for (int id = 1; id <= 3; ++id) {
    TestShape* shape = Add(id, "big", 200000);
    Command([&] {
      doc.RecordObjectRemoval(*shape);
      doc.RemovePageObject(shape);
    });
  }
  Undo();
  Undo();
  EXPECT_NE(Find(3), nullptr);
  EXPECT_NE(Find(2), nullptr);
  document::CommandStatusText().clear();
  Undo();
  EXPECT_EQ(Find(1), nullptr) << "its image was pushed out";
  EXPECT_EQ(document::CommandStatusText(), platform::G("^6由于Undo数据过多,现行Undo对象的Undo信息已被抛弃."));
}

// Whether every anchor code of the text names an object of the document.
bool AnchorsNameObjects(const CEFADDoc& d) {
  std::vector<std::uint16_t> ids;
  d.CollectReferencedObjectIds(ids);
  for (const std::uint16_t id : ids)
    if (!d.FindObjectById(id)) return false;
  return true;
}

// An object anchored in the text, released from it and deleted; two larger
// deletions push its image out of the store. Undoing its deletion cannot
// bring it back: the history ends there, so that no undo puts back an anchor
// code naming the missing object. Likewise a redo that cannot bring an
// object back drops the later records that would anchor it.
TEST_F(ObjectUndoTest, AnObjectThatCannotComeBackEndsTheHistory) {
  SetLines(doc, {"\nx"});
  const std::string anchor = platform::G("～") + pageview::MakeObjectAnchorCode(1, 0);
  TestShape* shape = Add(1, "anchored", 1000);
  Command([&] {
    doc.InsertText(0, 1, anchor);
    doc.RecordObjectAnchoring(*shape, true);
    shape->m_flags |= pageview::kObjectAnchored;
  });
  Command([&] {
    doc.DeleteText(0, 1, static_cast<int>(anchor.size()));
    doc.RecordObjectAnchoring(*shape, false);
    shape->m_flags &= ~pageview::kObjectAnchored;
  });
  Command([&] {
    doc.RecordObjectRemoval(*shape);
    doc.RemovePageObject(shape);
  });
  // Together they fill the store but for less than the first image.
  for (const auto& [id, padding] : {std::pair{2, 400000}, std::pair{3, 124000}}) {
    TestShape* large = Add(id, "large", static_cast<std::size_t>(padding));
    Command([&] {
      doc.RecordObjectRemoval(*large);
      doc.RemovePageObject(large);
    });
  }
  ASSERT_EQ(doc.undoDepth_, 5);
  Undo();
  Undo();
  ASSERT_NE(Find(2), nullptr);
  document::CommandStatusText().clear();
  Undo();
  EXPECT_EQ(Find(1), nullptr) << "its image was pushed out";
  EXPECT_EQ(document::CommandStatusText(), platform::G("^6由于Undo数据过多,现行Undo对象的Undo信息已被抛弃."));
  EXPECT_FALSE(doc.CanUndo()) << "the records that name the object are still there";
  EXPECT_EQ(doc.undoDepth_, 0);
  Undo();
  EXPECT_EQ(doc.m_lines.Text(0), "x");
  EXPECT_TRUE(AnchorsNameObjects(doc));
  // The undone records can still be done again.
  Redo();
  Redo();
  Redo();
  EXPECT_EQ(Find(2), nullptr);
  EXPECT_EQ(Find(3), nullptr);
  EXPECT_EQ(doc.undoDepth_, 3);
  EXPECT_FALSE(doc.CanRedo());

  // Inserted, then anchored; both undone, and the inserted object's image
  // pushed out before the redo.
  CEFADDoc d;
  SetLines(d, {"\nx"});
  auto made = std::make_unique<TestShape>();
  made->m_id = 4;
  TestShape* inserted = made.get();
  d.BeginUndoRecord(0, 0);
  d.m_objects.push_back(std::move(made));
  d.RecordObjectInsertion(*inserted);
  d.EndUndoRecord(0, 0);
  d.BeginUndoRecord(0, 0);
  d.InsertText(0, 1, platform::G("～") + pageview::MakeObjectAnchorCode(4, 0));
  d.RecordObjectAnchoring(*inserted, true);
  inserted->m_flags |= pageview::kObjectAnchored;
  d.EndUndoRecord(0, 0);
  std::int32_t l = 0, c = 0;
  d.Undo(l, c);
  d.Undo(l, c);
  ASSERT_TRUE(d.m_objects.empty());
  const std::vector<std::uint8_t> big(0x80000, 0x11);
  d.m_objectStore.Store(big.data(), static_cast<std::int64_t>(big.size()));
  d.Redo(l, c);
  EXPECT_TRUE(d.m_objects.empty()) << "its image was pushed out";
  EXPECT_FALSE(d.CanRedo()) << "the anchoring would name the missing object";
  d.Redo(l, c);
  EXPECT_EQ(d.m_lines.Text(0), "x");
  EXPECT_TRUE(AnchorsNameObjects(d));
  EXPECT_TRUE(d.CanUndo());
}

TEST_F(ObjectUndoTest, RepeatedIdsAreRenumbered) {
  Add(3, "a");
  Add(5, "b");
  Add(3, "c");
  for (int n : {7, 8, 7}) {
    pageview::StoredOleItem item;
    item.m_itemNumber = n;
    doc.m_oleItems.push_back(item);
  }
  doc.MakeObjectIdsUnique();
  EXPECT_EQ(doc.m_objects[0]->m_id, 6) << "the earlier of the pair";
  EXPECT_EQ(doc.m_objects[1]->m_id, 5);
  EXPECT_EQ(doc.m_objects[2]->m_id, 3);
  EXPECT_EQ(doc.m_oleItems[2].m_itemNumber, 9) << "the later item";
  EXPECT_TRUE(CEFADDoc::IsObjectType(*doc.m_objects[0], 42));
  EXPECT_FALSE(CEFADDoc::IsObjectType(*doc.m_objects[0], 5));
}

// A change recorded as the object leaving in its old state and coming back
// in its new one, when the store refuses the images (the object is larger
// than its window): undo and redo leave the object in the document.
TEST_F(ObjectUndoTest, AnObjectWhoseImagesTheStoreRefusesIsNeverRemoved) {
  SetLines(doc, {"\nx"});
  LargeShape* shape = AddLarge(4);
  LargeShape before;
  textcore::CopyObjectBySerialize(before, *shape);
  shape->label += "changed";
  const std::vector<std::uint8_t> now = StoredBytes(*shape);
  Command([&] { document::RecordObjectChange(doc, *shape, before); });
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    document::CommandStatusText().clear();
    Undo();
    ASSERT_EQ(doc.m_objects.size(), 1u) << "undo keeps the object";
    ASSERT_NE(Find(4), nullptr);
    EXPECT_EQ(StoredBytes(*Find(4)), now);
    EXPECT_EQ(document::CommandStatusText(), platform::G("^6由于Undo数据过多,现行Undo对象的Undo信息已被抛弃."));
    Redo();
    ASSERT_EQ(doc.m_objects.size(), 1u) << "redo keeps the object";
    EXPECT_EQ(StoredBytes(*Find(4)), now);
  }
}

// A layer change is recorded as the old and new layer of each object, so a
// large object goes back and forth without an image.
TEST_F(ObjectUndoTest, ALayerChangeOfALargeObjectIsUndoneAndRedone) {
  SetLines(doc, {"\nx"});
  LargeShape* shape = AddLarge(4);
  LargeShape before;
  textcore::CopyObjectBySerialize(before, *shape);
  shape->m_layer = -3;
  Command([&] { doc.RecordObjectProperties({}, pageview::kPropertyLayer, *shape, &before); });
  Undo();
  ASSERT_EQ(Find(4), shape);
  EXPECT_EQ(shape->m_layer, 1);
  Redo();
  ASSERT_EQ(Find(4), shape);
  EXPECT_EQ(shape->m_layer, -3);
}

// A text box that undo brings back is laid out again: its layout is no part
// of its image.
TEST_F(ObjectUndoTest, ATextBoxBroughtBackIsLaidOut) {
  efadtest::EnsureQtApp();
  SetLines(doc, {"\nx"});
  auto made = std::make_unique<pageview::CTextBox>();
  made->m_id = 3;
  made->m_rect = {100, 100, 500, 300};
  made->m_lines = {"\x0A" + platform::G("框中文字"), "\x0Atwo"};
  doc.LayOutTextBox(*made);
  pageview::CTextBox* box = made.get();
  doc.m_objects.push_back(std::move(made));
  Command([&] {
    doc.RecordObjectRemoval(*box);
    doc.RemovePageObject(box);
  });
  Undo();
  ASSERT_EQ(doc.m_objects.size(), 1u);
  auto* back = pageview::AsTextBox(doc.m_objects[0].get());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->m_lineHeights.GetSize(), 2);
  EXPECT_GT(back->m_lineHeights.GetAt(0), 0);
}

}  // namespace
