// A document for the line engine's tests: size table, paper colour, print
// flags, objects and table spans are plain fields the test sets, and what the
// engine asks of it is recorded.
#pragma once

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "textcore/engine_document.h"
#include "textcore/line_records.h"

namespace efadtest {

// Answers the line engine's questions from public fields and appends each draw or queue request to
// a vector in call order. A test fills the fields, runs the engine on this object, then reads the
// vectors and the object rectangles, which the engine can change through SetObjectRect. An id
// missing from the maps yields nullopt, 0 or no action, so an unknown object is a case a test can
// set up by leaving it out.
class FakeEngineDocument : public textcore::EngineDocument {
 public:
  struct Object {
    platform::Rect rect{0, 0, 100, 50};
    textcore::AnchoredObjectFrame frame;
  };
  struct TableSpan {
    int kind = 0;
    int first = 0;
    int last = 0;
  };
  struct DrawCall {
    int id = 0;
    platform::Rect rect;                  // the rectangle the engine drew into
    // Copied from the map inside DrawObject, so a rectangle the engine sets just for the drawing
    // and puts back afterwards can still be checked.
    platform::Rect objectRectDuringDraw;  // the object's own rectangle at that time
    int zoomX = 0;
    int zoomY = 0;
    std::uint32_t paperColor = 0;
  };
  struct Queued {
    int id, x, y, width, height;
  };

  textcore::FontSizeTable sizeTable = textcore::kDefaultFontSizeTable;
  std::uint32_t paperColor = 0xFFFFFF;
  std::uint32_t printFlags = 0;
  int zoomX = 1000;
  int zoomY = 1000;
  std::map<int, Object> objects;             // page objects by id
  std::map<int, platform::Size> oleExtents;  // embedded items by item number
  std::map<int, TableSpan> spans;            // by line (asked with below set or not)
  std::vector<DrawCall> draws;
  std::vector<int> itemDraws;
  std::vector<Queued> queued;

  const textcore::FontSizeTable& GetSizeTable() const override { return sizeTable; }
  std::optional<platform::Size> GetObjectExtent(int id) const override {
    if (id <= 0) return std::nullopt;
    // Ids above the page limit stand for embedded items: limit + 1 is item 1, so oleExtents is
    // keyed from 1.
    if (id > textcore::kMaxPageObjectId) {
      auto it = oleExtents.find(id - textcore::kMaxPageObjectId);
      if (it == oleExtents.end()) return std::nullopt;
      return it->second;
    }
    auto it = objects.find(id);
    if (it == objects.end()) return std::nullopt;
    return platform::Size{it->second.rect.Width(), it->second.rect.Height()};
  }
  std::uint32_t GetPaperColor() const override { return paperColor; }
  std::uint32_t GetPrintFlags() const override { return printFlags; }
  int GetZoomX() const override { return zoomX; }
  int GetZoomY() const override { return zoomY; }
  // The flag is ignored, and for a line without a span first and last keep the caller's values.
  int GetTableLineSpan(int line, bool, int& first, int& last) const override {
    auto it = spans.find(line);
    if (it == spans.end()) return 0;
    first = it->second.first;
    last = it->second.last;
    return it->second.kind;
  }
  std::optional<textcore::AnchoredObjectFrame> GetObjectFrame(int id) const override {
    auto it = objects.find(id);
    if (it == objects.end()) return std::nullopt;
    return it->second.frame;
  }
  std::optional<platform::Rect> GetObjectRect(int id) const override {
    auto it = objects.find(id);
    if (it == objects.end()) return std::nullopt;
    return it->second.rect;
  }
  void SetObjectRect(int id, const platform::Rect& rect) override {
    auto it = objects.find(id);
    // Uses find rather than operator[], so setting an unknown id does not create an object.
    if (it != objects.end()) it->second.rect = rect;
  }
  void DrawObject(int id, const textcore::ObjectDrawParams& params) override {
    auto it = objects.find(id);
    if (it == objects.end()) return;
    draws.push_back({id, params.m_rect, it->second.rect, params.m_zoomX, params.m_zoomY, params.m_paperColor});
    // Thrown after the record is stored, so a test can see the attempt that failed.
    if (throwOnDraw) throw std::runtime_error("object failed to draw");
  }
  void DrawEmbeddedItem(int item, platform::DeviceContext&, const platform::Rect&) override {
    itemDraws.push_back(item);
  }
  void QueueAnchoredObject(int id, int x, int y, int width, int height) override {
    queued.push_back({id, x, y, width, height});
  }

  // Affects known page objects only: DrawObject returns early for an unknown id, and embedded
  // items do not look at it.
  bool throwOnDraw = false;
};

}  // namespace efadtest
