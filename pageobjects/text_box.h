// Text boxes: rectangle objects that hold their own lines of GBK text with
// print-control codes, laid out inside the rectangle less four inner
// margins. CNPTextBox (type code 7, "基础文本框") keeps the lines and the
// margins; CTextBox (type code 3, "文本框") adds the layout of those lines,
// which the document computes with the line engine and the output code
// reads to draw them after the box has drawn its frame.
//
// Stored form after the CRectCom part: the margins (left, top, right,
// bottom, 32-bit each), then the lines as a string array (count in the
// archive's count form, each string its 32-bit length and bytes). The
// layout is never stored: it is computed again.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "pageobjects/object_text.h"
#include "pageobjects/rect_com.h"
#include "pageobjects/text_box_lines.h"

namespace pageview {

// The base text box: lines and margins. Its lines live in the TextBoxLines
// part, whose layout arrays only CTextBox fills.
class CNPTextBox : public CRectCom, public ObjectText, public TextBoxLines {
 public:
  // Not edited through the object properties dialog.
  CNPTextBox();
  ~CNPTextBox() override = default;

  std::uint16_t GetTypeCode() const override { return kObjectNPTextBox; }
  void Serialize(textcore::Archive& ar) override;
  std::unique_ptr<textcore::CObject> CreateObject() const override { return std::make_unique<CNPTextBox>(); }

  // The rectangle less the margins.
  platform::Rect GetTextRect() const;
  // Margins that leave less than 15 units between them shrink to share
  // what is left ((side - 15) / 2, at least 0), for each axis on its own.
  void ClampMargins();

  const std::vector<std::string>* TextBoxLines() const override { return &m_lines; }

  platform::Rect m_margins{10, 10, 10, 10};  // inner margins, 0.1 mm
};

// The text box of the pages: the base box with its computed layout.
class CTextBox : public CNPTextBox {
 public:
  // Edited through the properties dialog, no frame line group, transparent.
  CTextBox();
  ~CTextBox() override = default;

  std::uint16_t GetTypeCode() const override { return kObjectTextBox; }
  std::unique_ptr<textcore::CObject> CreateObject() const override { return std::make_unique<CTextBox>(); }
  // Draws shadow, ornamental border and fill (the text is drawn by the
  // document afterwards); the regions of the rectangle in device units.
  int OnObjectMessage(int code, void* param, std::intptr_t extra) override;
};

// Whether an object is a CTextBox (or derived from it): the objects whose
// lines the output draws after their frame.
inline CTextBox* AsTextBox(CBaseCom* object) { return dynamic_cast<CTextBox*>(object); }

}  // namespace pageview
