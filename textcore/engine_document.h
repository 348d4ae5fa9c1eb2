#pragma once
// What the line engine asks of the document it lays out. The document
// implements this; the engine knows nothing else of it, and a text outside any
// document (a dialog's preview) is measured with none.
//
// Units: object sizes and rectangles in 0.1 mm (the page's logical units),
// colours RGB with red in the low byte, zoom factors per mille.

#include <cstdint>
#include <optional>

#include "platform/device_context.h"
#include "textcore/char_attributes.h"

namespace textcore {

struct ObjectDrawParams;

// Ids of anchored objects as the "^#OBJ(" code writes them: 1..10000 page
// objects, 10001..19999 embedded items (item number = id - 10000).
inline constexpr int kMaxPageObjectId = 10000;

// What the engine needs to know of a page object's frame to place the object
// inside the cell its line reserved.
struct AnchoredObjectFrame {
  std::int16_t frameWidth = 0;     // the object's frame width (16-bit signed)
  bool borderWithPicture = false;  // ornamental border on and holding picture data
  std::int16_t frameDistance = 0;  // distance of the border from the frame (16-bit signed)
};

// Every method has the answer of a document without that feature, so that the
// document can take the methods over one by one.
class EngineDocument {
 public:
  virtual ~EngineDocument() = default;

  // ---- measuring ----

  // The document's own size table (16 sizes, then 8 width/height pairs),
  // which the size codes of its lines use.
  virtual const FontSizeTable& GetSizeTable() const { return theFontSizeTable; }

  // The size of the object anchored under `id`, frame allowance included, in
  // 0.1 mm; none when the id is 0 or less or no such object or item exists
  // (the anchor is then laid out without the object).
  virtual std::optional<platform::Size> GetObjectExtent(int /*id*/) const { return std::nullopt; }

  // ---- painting ----

  // The colour of the paper for the current drawing target (OutputTarget):
  // what ghost rules are shaded against and pictures are drawn on.
  virtual std::uint32_t GetPaperColor() const { return 0xFFFFFF; }

  // The print-option flags of the document (0x08: print coloured text black,
  // 0x10: print all text black).
  virtual std::uint32_t GetPrintFlags() const { return 0; }

  // The document's output zoom factors, per mille.
  virtual int GetZoomX() const { return 1000; }
  virtual int GetZoomY() const { return 1000; }

  // The table-line kind of a line at a page break: 0 none (no such line, not
  // a table line, or a row of no interest), 1 a middle rule, 2 a row between
  // verticals (then `first` and `last` receive the byte offsets, counted as
  // the line's text without its line-end byte, of the first and last
  // table-line characters that have an arm downward when `below` is set, else
  // upward), 3 a top rule when `below` is set or a bottom rule when it is not.
  virtual int GetTableLineSpan(int /*line*/, bool /*below*/, int& /*first*/, int& /*last*/) const { return 0; }

  // ---- objects anchored in the text ----

  // The frame of page object `id` (1..10000), or none when it does not exist.
  virtual std::optional<AnchoredObjectFrame> GetObjectFrame(int /*id*/) const { return std::nullopt; }
  // The rectangle of page object `id`, or none when it does not exist. The
  // engine sets it to the cell it draws into and puts it back afterwards.
  virtual std::optional<platform::Rect> GetObjectRect(int /*id*/) const { return std::nullopt; }
  virtual void SetObjectRect(int /*id*/, const platform::Rect& /*rect*/) {}
  // Draws page object `id` as its draw message does, with the block given
  // (no window, the engine's device context, its rectangle, zoom factors,
  // clip and paper colour); a text box then also draws its own text lines
  // into the rectangle with the zoom factors. A missing object draws nothing.
  virtual void DrawObject(int /*id*/, const ObjectDrawParams& /*params*/) {}
  // Embedded item `item` (the anchor id - 10000) draws itself into the
  // rectangle in its current aspect. A missing item draws nothing.
  virtual void DrawEmbeddedItem(int /*item*/, platform::DeviceContext& /*dc*/, const platform::Rect& /*rect*/) {}
  // While printing, anchored objects are not drawn by the line but queued:
  // the printing code draws the queue after the page's text. Positions and
  // sizes in the target's logical units, stored as 16-bit values.
  virtual void QueueAnchoredObject(int /*id*/, int /*x*/, int /*y*/, int /*width*/, int /*height*/) {}
};

}  // namespace textcore
