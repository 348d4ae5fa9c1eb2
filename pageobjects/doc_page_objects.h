// The page window's fields of a document: its page objects and embedded
// items, the zoom of the drawing under way, the queue of text-anchored
// objects to print, the temporary-block flag of the page window's command
// executor and the page window's pending mouse modes. Declared here, held by the document.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "pageobjects/base_com.h"

namespace pageview {

// An embedded item of another program. This platform cannot run it: the
// document keeps its stored bytes unchanged so that the file round-trips,
// and what the page layout needs of it.
struct StoredOleItem {
  std::uint32_t m_flags = 0;  // 0x200: anchored in the text
  std::int32_t m_itemNumber = 0;
  std::int32_t m_page = 0;
  std::int32_t m_layer = 0;
  std::int32_t m_left = 0, m_top = 0;
  std::int32_t m_extentX = 0, m_extentY = 0;  // 0.1 mm
  std::vector<std::uint8_t> m_storedBytes;
};

struct DocPageObjects {
  // Page objects of the CBaseCom family, in their drawing order.
  std::vector<std::unique_ptr<CBaseCom>> m_objects;
  std::vector<StoredOleItem> m_oleItems;
  // Zoom per mille of the drawing under way; set before every drawing.
  std::int32_t m_zoomX = 0;
  std::int32_t m_zoomY = 0;
  // AnchoredObjectPrintQueue: id, x, y, width, height per object.
  std::vector<std::uint16_t> m_anchoredPrintQueue;
  // TemporaryBlockFlag: the executor turned a temporary block into a line or
  // rectangular block for the running command.
  std::uint8_t m_temporaryBlockFlag = 0;
  // The pending mouse modes of the page window: an object waiting to be
  // placed by a mouse drag (owned until placed or discarded), the table
  // drawing mode (0 none, 1 a ruled table, 2 thin lines, 3 thick lines, 4
  // erasing), the alignment pick (0 none, 1 top edge, 2 left edge, 3
  // top-left corner, 4 bottom-right corner, 5 width, 6 height) and the
  // object pick mode (0/1).
  std::unique_ptr<CBaseCom> m_pendingObject;
  std::int32_t m_tableDrawMode = 0;
  std::int32_t m_alignPickMode = 0;
  std::int32_t m_objectPickMode = 0;
};

}  // namespace pageview
