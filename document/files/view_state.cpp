/*
 * Converts a ViewState to and from its 272-byte little-endian record. Both directions walk the one
 * list in Fields, so they cannot disagree on the order. The reserved bytes are carried along, so a
 * record read and written back comes out unchanged.
 */
#include "document/files/view_state.h"

#include "platform/byte_order.h"

namespace document {

namespace {

// Nineteen fields of 4 bytes end at 76; thirty stops of 2 bytes then reach 136.
constexpr std::size_t kTabStopsOffset = 76;
constexpr std::size_t kFlagsOffset = 148;

// The nineteen 32-bit fields from offset 0, in record order.
template <typename Doc>
auto Fields(Doc& v) {
  // Position gives the offset: m_rightMargin, at index 10, lies at 40. Reordering would misread
  // records already stored.
  return std::array{&v.m_applied,           &v.m_windowLayout,     &v.m_textAreaOnly,    &v.m_pageFitMode,
                    &v.m_pageCaretColumn,   &v.m_pageCaretLine,    &v.m_textCaretOffset, &v.m_textCaretLine,
                    &v.m_textLeftColumn,    &v.m_textTopLine,      &v.m_rightMargin,     &v.m_leftMargin,
                    &v.m_editOption1,       &v.m_typesetMode,      &v.m_editOption3,     &v.m_editOption4,
                    &v.m_typesetAutoBounds, &v.m_autoCalcDecimals, &v.m_editOption5};
}

}  // namespace

std::array<std::uint8_t, ViewState::kSize> ViewState::ToBytes() const {
  std::array<std::uint8_t, kSize> out{};
  std::size_t at = 0;
  for (const std::int32_t* f : Fields(*this)) {
    // The unsigned cast keeps the bits, so -1 is stored as four 0xFF bytes and loads as -1 again.
    platform::StoreLe32(out.data() + at, static_cast<std::uint32_t>(*f));
    at += 4;
  }
  for (int i = 0; i < kTabStopCount; ++i) platform::StoreLe16(out.data() + kTabStopsOffset + 2 * i, m_tabStops[i]);
  std::copy(m_reserved1.begin(), m_reserved1.end(), out.begin() + 136);
  platform::StoreLe32(out.data() + kFlagsOffset, m_flags);
  std::copy(m_reserved2.begin(), m_reserved2.end(), out.begin() + 152);
  return out;
}

ViewState ViewState::FromBytes(std::span<const std::uint8_t, kSize> bytes) {
  ViewState v;
  std::size_t at = 0;
  for (std::int32_t* f : Fields(v)) {
    *f = static_cast<std::int32_t>(platform::LoadLe32(bytes.data() + at));
    at += 4;
  }
  for (int i = 0; i < kTabStopCount; ++i) v.m_tabStops[i] = platform::LoadLe16(bytes.data() + kTabStopsOffset + 2 * i);
  std::copy(bytes.begin() + 136, bytes.begin() + 148, v.m_reserved1.begin());
  v.m_flags = platform::LoadLe32(bytes.data() + kFlagsOffset);
  // The span's fixed size leaves exactly 120 bytes here.
  std::copy(bytes.begin() + 152, bytes.end(), v.m_reserved2.begin());
  return v;
}

}  // namespace document
