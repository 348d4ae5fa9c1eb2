// The working copy of a document's page format that the page setup dialog
// (页面设置对话框) edits, with the rules of its fields: the limits of margins,
// binding, header and footer bands, middle gap and paper size, what follows
// an accepted value (the header and footer fitted into their margins, the
// margins shrunk to a smaller paper), paper choice from the paper table,
// turning the paper, and applying the result to the document.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "document/print/page_format.h"

namespace document {
class CEFADDoc;
}

namespace dialogs {

class PageSetup {
 public:
  // The number fields by control id (lengths in 0.1 mm).
  enum Field {
    kTopField = 1037,
    kBottomField = 1041,
    kLeftField = 1042,
    kRightField = 1043,
    kBindingField = 1044,
    kHeaderHeightField = 1046,
    kHeaderDistanceField = 1048,
    kFooterHeightField = 1050,
    kFooterDistanceField = 1052,
    kPaperWidthField = 1054,
    kPaperHeightField = 1056,
    kMiddleGapField = 1058,
  };
  static constexpr Field kFields[] = {
      kTopField,          kBottomField,         kLeftField,         kRightField,          kBindingField,
      kHeaderHeightField, kHeaderDistanceField, kFooterHeightField, kFooterDistanceField, kPaperWidthField,
      kPaperHeightField,  kMiddleGapField};
  // Folding radios 1214 to 1217.
  enum Folding { kNoFolding = 0, kFoldAutomatic = 1, kFoldFullWidth = 2, kFoldHalfPages = 3 };
  // What Apply did.
  enum class Applied { kApplied, kInvalidPaper };

  explicit PageSetup(document::CEFADDoc& doc);

  document::PageFormat& Format() { return format_; }
  const document::PageFormat& Format() const { return format_; }
  document::CEFADDoc& Document() const { return doc_; }

  int FieldValue(Field f) const;
  // The largest value a field accepts as things stand.
  int UpperLimit(Field f) const;
  // The message for a value the field refuses; none when it is accepted.
  std::optional<std::string> Check(Field f, int value) const;
  // A field left with a value: stored with its follow-ups, or the message.
  std::optional<std::string> AcceptField(Field f, int value);
  // A spin click: 1 mm up or down when the result is accepted.
  bool Spin(Field f, bool up);

  // Follow-ups.
  void FitHeader();
  void FitFooter();
  void ShrinkHorizontalMargins();
  void ShrinkVerticalMargins();

  // The paper table's row of the paper as it lies, or the user row.
  int PaperRow() const;
  // A paper chosen from the table; the user row changes nothing.
  void ChoosePaper(int row);
  // 0 portrait, 1 landscape: the paper turns a quarter with its margins.
  void SetOrientation(int orientation);
  // The binding edge; the binding width goes back to 0.
  void SetBindingAtTop(bool top);
  void SetMirrorMargins(bool on) { format_.m_mirrorMargins = on ? 1 : 0; }
  void SetBackgroundKind(int kind) { format_.m_backgroundMode = kind; }
  Folding GetFolding() const;
  void SetFolding(Folding folding);
  void SetPageNumberPosition(int position) { format_.m_pageNumberPosition = position; }
  // Header (tag 1) or footer (tag 2) line: a type the line has widths for
  // (its default width taken), 0 none; false when refused.
  bool SetLineType(int tag, int type);
  void SetLineWidth(int tag, int hundredthsOfPoint);
  void SetLineColor(int tag, std::uint32_t color);
  document::LineStyle& Line(int tag) { return tag == 2 ? format_.m_footerLine : format_.m_headerLine; }

  // The working copy into the document: marked modified, the printer paper
  // chosen anew after a paper change, laid out again when the layout
  // depends on what changed. A paper outside 20 to 2800 mm changes nothing
  // (after the message).
  Applied Apply(std::optional<std::uint32_t> backgroundColor);

  // The tab last shown, for the whole run.
  static int& RememberedTab();

 private:
  document::CEFADDoc& doc_;
  document::PageFormat format_;
};

// A width of the width lists: "1 磅", "0.5 磅", "0.75 磅" from hundredths of
// a point (GBK).
std::string WidthChoiceText(int hundredths);

}  // namespace dialogs
