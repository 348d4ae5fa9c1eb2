// Undo of object properties: the values from before the properties command
// come back on undo and the applied ones on redo, for a single object and
// for every eligible object of a selection.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "document/doc_test_support.h"
#include "pageobjects/object_properties.h"
#include "pageobjects/rect_com.h"

namespace {

using document::CEFADDoc;
using pageview::CRectCom;

// Rectangle objects go straight into a document, a change is wrapped in an undo record, and undo
// and redo are then stepped while the object's fields are compared. Recording does not change the
// objects; the test does that itself, so the record has to hold both old and new values. For a
// selection, the old values come from the targets, so recording must precede the change; for a
// single target they come from a copy made earlier. The last test leaves undo aside and looks at
// drawing by id.
class ObjectPropertyUndoTest : public doctest::DocFixture {
 protected:
  // Appends to m_objects directly, outside any undo record, so id and layer are set by hand. The
  // document owns the rectangle; the returned pointer stays valid while the object remains in the
  // list, even if the vector grows.
  CRectCom* Add(int id) {
    auto rect = std::make_unique<CRectCom>();
    rect->m_id = id;
    rect->m_page = 0;
    rect->m_layer = 1;
    rect->m_rect = {100, 100, 300, 200};
    CRectCom* raw = rect.get();
    doc.m_objects.push_back(std::move(rect));
    return raw;
  }
  // Recording calls belong inside f, between the begin and end calls, so that one Undo takes back
  // the whole command.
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
  CEFADDoc doc;
};

// The properties command: the source carries the new values, applied to
// each target after recording.
void Apply(const CRectCom& source, CRectCom& target, std::uint32_t mask) {
  if (mask & pageview::kPropertyLine) {
    target.m_lineType = source.m_lineType;
    target.m_lineWidth = source.m_lineWidth;
    target.m_lineColor = source.m_lineColor;
  }
  // Kind, colour, count and stops travel together, so a gradient replaced by a plain colour also
  // takes over the source's stops.
  if (mask & pageview::kPropertyFill) {
    target.m_fillKind = source.m_fillKind;
    target.m_fillColor = source.m_fillColor;
    target.m_gradientCount = source.m_gradientCount;
    target.m_gradientStops = source.m_gradientStops;
  }
  if (mask & pageview::kPropertyRotation) target.m_rotation = source.m_rotation;
  if (mask & pageview::kPropertyBorder) {
    target.m_borderWidth = source.m_borderWidth;
    target.m_noPrint = source.m_noPrint;
  }
}

TEST_F(ObjectPropertyUndoTest, SelectedObjectsGetTheirOwnValuesBackAndTheSourcesAgain) {
  SetLines(doc, {"\nx"});
  CRectCom* a = Add(1);
  CRectCom* b = Add(2);
  CRectCom* notDialog = Add(3);
  // With this flag cleared the object is not eligible, so it stays in the selection but gets no
  // record.
  notDialog->m_flags &= ~pageview::kObjectPropertiesDialog;
  a->m_lineColor = 0x0000FF;
  b->m_lineColor = 0x00FF00;
  b->m_rotation = 450;
  b->m_fillKind = pageview::kFillGradient;
  b->m_gradientCount = 2;
  b->m_gradientStops[1] = 0x123456;

  // The source is never added to the document. Fields not set here, such as the line width, are
  // applied with their constructor values.
  CRectCom source;
  source.m_lineType = 4;
  source.m_lineColor = 0xFF0000;
  source.m_rotation = 900;
  source.m_fillKind = pageview::kFillColour;
  source.m_borderWidth = 3;
  source.m_noPrint = 1;
  const std::uint32_t mask = pageview::kPropertyLine | pageview::kPropertyFill | pageview::kPropertyRotation |
                             pageview::kPropertyBorder | 0x10000;  // an unknown bit is ignored
  std::vector<pageview::CBaseCom*> selection{a, b, notDialog};
  Command([&] {
    // Must run before Apply: the null last argument means no copy is given, so a and b still have
    // to hold their old values here.
    doc.RecordObjectProperties(selection, mask, source, nullptr);
    for (CRectCom* o : {a, b, notDialog}) Apply(source, *o, mask);
  });

  Undo();
  EXPECT_EQ(a->m_lineColor, 0x0000FFu);
  // Add sets no line type, so 1 is the value a new rectangle starts with.
  EXPECT_EQ(a->m_lineType, 1);
  EXPECT_EQ(b->m_lineColor, 0x00FF00u);
  EXPECT_EQ(b->m_rotation, 450);
  EXPECT_EQ(b->m_fillKind, pageview::kFillGradient);
  EXPECT_EQ(b->m_gradientStops[1], 0x123456u);
  EXPECT_EQ(b->m_borderWidth, 0);
  EXPECT_EQ(b->m_noPrint, 0);
  EXPECT_EQ(notDialog->m_lineColor, 0xFF0000u);  // not recorded: keeps the applied values

  Redo();
  for (CRectCom* o : {a, b}) {
    EXPECT_EQ(o->m_lineColor, 0xFF0000u);
    EXPECT_EQ(o->m_lineType, 4);
    EXPECT_EQ(o->m_rotation, 900);
    EXPECT_EQ(o->m_fillKind, pageview::kFillColour);
    EXPECT_EQ(o->m_borderWidth, 3);
    EXPECT_EQ(o->m_noPrint, 1);
  }
  // A second undo shows that the redo kept the old values: b turns from 900 back to 450.
  Undo();
  EXPECT_EQ(b->m_rotation, 450);
  EXPECT_EQ(a->m_lineColor, 0x0000FFu);
}

TEST_F(ObjectPropertyUndoTest, ASingleTargetIsTheCopyHoldingTheOldValues) {
  SetLines(doc, {"\nx"});
  CRectCom* object = Add(5);
  object->m_shadowDir = 2;
  CRectCom before;  // the copy made before the change
  before.m_shadowDir = 2;
  Command([&] {
    object->m_shadowDir = 7;  // the dialog has changed the object itself
    // The selection is empty and the object already holds 7, so the old value 2 can only come from
    // the copy.
    doc.RecordObjectProperties({}, pageview::kPropertyShadow, *object, &before);
  });
  // The item names the object by its own id; undo gives the copy's values.
  Undo();
  EXPECT_EQ(object->m_shadowDir, 2);
  Redo();
  EXPECT_EQ(object->m_shadowDir, 7);
}

TEST_F(ObjectPropertyUndoTest, NothingIsRecordedWithoutGroupsOrTargets) {
  SetLines(doc, {"\nx"});
  CRectCom* object = Add(1);
  CRectCom source;
  source.m_lineColor = 0x222222;
  pageview::CBaseCom plain;
  // The dialog flag is set so that only the object's type can rule it out.
  plain.m_flags = pageview::kObjectPropertiesDialog;
  struct Case {
    std::uint32_t mask;
    std::vector<pageview::CBaseCom*> selection;
  };
  const Case cases[] = {
      {0x10, {object}},                     // no group of the mask
      {pageview::kPropertyLine, {}},        // no selection
      {pageview::kPropertyLine, {&plain}},  // not a rectangle object
  };
  for (const Case& c : cases) {
    // Resets the colour the previous round left at 0x222222, so a wrongly restored 0x111111 would
    // show after the undo.
    object->m_lineColor = 0x111111;
    Command([&] {
      doc.RecordObjectProperties(c.selection, c.mask, source, nullptr);
      object->m_lineColor = 0x222222;
    });
    Undo();
    EXPECT_EQ(object->m_lineColor, 0x222222u) << c.mask;
  }
}

TEST_F(ObjectPropertyUndoTest, TheLineEngineDrawsObjectsByTheirIds) {
  SetLines(doc, {"\nx"});
  CRectCom* object = Add(4);
  object->m_edges = pageview::kEdgeTop;
  platform::RecordingDeviceContext dc;
  int window = 0;
  // The object has id 4 but sits at index 0, so the lookup has to go by id.
  doc.DrawObject(4, textcore::ObjectDrawParams(&window, &dc, {0, 0, 50, 50}));
  EXPECT_EQ(dc.records.size(), 5u);
  doc.DrawObject(99, textcore::ObjectDrawParams(&window, &dc, {0, 0, 50, 50}));
  doc.DrawObject(0, textcore::ObjectDrawParams(&window, &dc, {0, 0, 50, 50}));
  // The records accumulate, so a count still at 5 means ids 99 and 0 drew nothing.
  EXPECT_EQ(dc.records.size(), 5u);
}

}  // namespace
