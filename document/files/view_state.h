// The records a document keeps about how it was last shown and what the
// control-code dialogs chose: ViewState (272 bytes, kept in the document, in
// the recent-file list and in the document file), TemplateInfo (48 bytes) and
// ControlCodeChoice.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace document {

struct ViewState {
  static constexpr std::size_t kSize = 272;
  static constexpr int kTabStopCount = 30;

  std::int32_t m_applied = 0;                             //   0 set when the record is applied to a document
  std::int32_t m_windowLayout = 0;                        //   4 1: the page window alone
  std::int32_t m_textAreaOnly = 0;                        //   8
  std::int32_t m_pageFitMode = 0;                         //  12
  std::int32_t m_pageCaretColumn = 0;                     //  16 byte offset in the line; -1 none
  std::int32_t m_pageCaretLine = 0;                       //  20
  std::int32_t m_textCaretOffset = 0;                     //  24 byte offset; -1 none
  std::int32_t m_textCaretLine = 0;                       //  28
  std::int32_t m_textLeftColumn = 0;                      //  32
  std::int32_t m_textTopLine = 0;                         //  36
  std::int32_t m_rightMargin = 0;                         //  40
  std::int32_t m_leftMargin = 0;                          //  44
  std::int32_t m_editOption1 = 0;                         //  48
  std::int32_t m_typesetMode = 0;                         //  52 low byte used
  std::int32_t m_editOption3 = 0;                         //  56
  std::int32_t m_editOption4 = 0;                         //  60
  std::int32_t m_typesetAutoBounds = 0;                   //  64
  std::int32_t m_autoCalcDecimals = 0;                    //  68
  std::int32_t m_editOption5 = 0;                         //  72
  std::array<std::uint16_t, kTabStopCount> m_tabStops{};  //  76
  std::array<std::uint8_t, 12> m_reserved1{};             // 136
  std::uint32_t m_flags = 0;                              // 148
  std::array<std::uint8_t, 120> m_reserved2{};            // 152

  // Flag bits at offset 148.
  static constexpr std::uint32_t kFlagTypesetStyleZero = 0x1;
  static constexpr std::uint32_t kFlagReadOnly = 0x2;
  static constexpr std::uint32_t kFlagAutoCalcOff = 0x4;

  void Clear() { *this = ViewState(); }
  std::array<std::uint8_t, kSize> ToBytes() const;
  static ViewState FromBytes(std::span<const std::uint8_t, kSize> bytes);
  friend bool operator==(const ViewState&, const ViewState&) = default;
};

// The template data of a document (all zero in an ordinary document).
using TemplateInfo = std::array<std::uint8_t, 48>;

// What a control-code dialog left for the command that opened it.
struct ControlCodeChoice {
  static constexpr std::uint32_t kTwoByteCode = 0x1;  // decoded form
  static constexpr std::uint32_t kCaretCode = 0x2;
  static constexpr std::uint32_t kPageCommand = 0x8;  // "^@" header, footer or page-number text
  static constexpr std::uint32_t kFontMappingChanged = 0x10;

  std::uint32_t m_flags = 0;
  std::uint32_t m_length = 0;
  std::string m_code;

  void Clear() { *this = ControlCodeChoice(); }
};

}  // namespace document
