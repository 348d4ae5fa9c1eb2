// Embedded items (objects of other programs placed on a page) on this
// platform. No server of such an object can run here, so an item is never
// shown or edited: its stored bytes are kept and written back, its place is
// read from them, and it is drawn as a labelled frame on the screen and in
// print.
//
// An item's stored bytes are a run-time-typed object of the class
// "CRectItem": the class header (16-bit tag 0xFFFF, 16-bit schema, 16-bit
// name length, the name), the embedded object's own data in the form the
// program that wrote it used, then the item's record (RectItemStream,
// little-endian, offsets from its version word):
//    0  2  version: 0x5500 to 0x5503
//    2  4  page
//    6  8  position x, y (0.1 mm)
//   14  8  icon extent (0.1 mm)
//   22  8  icon natural extent (0.01 mm)
//   30  8  content extent (0.1 mm)
//   38  8  content natural extent (0.01 mm)
//   46  4  layer            (from 0x5501)
//   50  4  flags            (from 0x5502)
//   54  4  item number      (from 0x5503)
//   58 116 reserved zeros   (0x5503)
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "pageobjects/doc_page_objects.h"
#include "platform/device_context.h"

namespace pageview {

// The refusal of an attempt to open or activate an item (GBK).
std::string_view EmbeddedItemRefusal();

// The size of the item's record of a version (0 for another value).
std::size_t RectItemStreamSize(int version);
// Where the record stands at the end of an item's stored bytes; none when
// the bytes end in no record.
std::optional<std::size_t> FindRectItemRecord(std::span<const std::uint8_t> bytes);
// Reads the record of the item's stored bytes into its fields: page,
// position, the extent shown (the content extent, or the icon extent when
// only that one is set), layer, flags and number as the version holds them
// (fields a version lacks are 0). False, with the fields left, when there is
// no record.
bool ReadEmbeddedItemRecord(StoredOleItem& item);
// The stored bytes with the record's fields set from the item (page,
// position, extent shown, and layer, flags and number as far as the version
// has them); unchanged when they hold no record. Everything else is kept.
std::vector<std::uint8_t> EmbeddedItemBytes(const StoredOleItem& item);

// The item's private clipboard form: what the item itself stores (its
// embedded data followed by its record, as EmbeddedItemBytes gives them)
// without the class header in front. Empty when the stored bytes do not
// begin with a full class header or end in no record.
std::vector<std::uint8_t> EmbeddedItemPrivateForm(const StoredOleItem& item);
// An item made from its private form: the class header of "CRectItem" is
// put in front and the record read. None when the bytes end in no record.
std::optional<StoredOleItem> EmbeddedItemFromPrivateForm(std::span<const std::uint8_t> form);
// The size the item's program last gave it (0.01 mm), for the aspect shown;
// (0, 0) when none is known.
platform::Size EmbeddedItemNaturalExtent(const StoredOleItem& item);

// An item of an old-layout document, whose segments carry no length: the
// item that begins `rest` ends with its record, the first one that is
// followed by a segment tag. `bytes` is the item in the stored form of the
// current layout (a class header that referred to an earlier one is written
// out in full); `consumed` is how many bytes of `rest` it took.
struct OldLayoutItem {
  std::vector<std::uint8_t> bytes;
  std::size_t consumed = 0;
};
std::optional<OldLayoutItem> SplitOldLayoutItem(std::span<const std::uint8_t> rest,
                                                bool (*isSegmentTag)(std::uint32_t));

// The frame an item is shown as: a grey outline with the label "OLE对象"
// and the item's number, in the logical rectangle.
void DrawEmbeddedItemFrame(platform::DeviceContext& dc, const platform::Rect& rect, const StoredOleItem& item);

}  // namespace pageview
