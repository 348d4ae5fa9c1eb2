// The readers of the line engine's records fed arbitrary bytes: attribute
// delta records (as they come back from a document's attribute blob), range
// parameter blocks, and inline items made from code argument texts of every
// type, compared with themselves.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>
#include <vector>

#include "check.h"
#include "textcore/char_attributes.h"
#include "textcore/line_records.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> bytes(data, data + size);
  const std::span<const std::uint8_t> blob(bytes);

  // Attribute deltas: a record that is accepted has the length it reports
  // and touches only the carried state.
  {
    textcore::CharAttributes attrs;
    attrs.m_raise = 123;
    attrs.m_script = 2;
    const auto length = textcore::ApplyAttributeDelta(blob, attrs);
    fuzzing::Check(length == textcore::AttributeDeltaLength(blob));
    if (length) fuzzing::Check(*length <= size && blob[*length - 1] == textcore::kDeltaEnd);
    fuzzing::Check(attrs.m_raise == 123 && attrs.m_script == 2);
    textcore::CarriedAttrState state{};
    (void)textcore::ApplyAttributeDeltas(blob, state);
  }

  // Range parameters: every record read lies inside the block.
  {
    std::size_t total = 0;
    for (const auto& r : textcore::ReadRangeParams(blob)) {
      fuzzing::Check(r.m_head.m_length >= 16);
      total += static_cast<std::size_t>(r.m_head.m_length);
      fuzzing::Check(r.m_colors.size() <= textcore::kMaxGradientColors);
    }
    fuzzing::Check(total <= size);
    (void)textcore::FindRangeParam(blob, 0, textcore::kRangeBackColor);
    (void)textcore::RangeParamAtColumn(blob, 0x7FFFFFFF, textcore::kRangeForeGradient);
  }

  // Inline items: the first byte chooses the type and the cells before the
  // code, the rest is the argument text.
  if (size >= 1) {
    const int type = data[0] % 11;
    textcore::InlineItemPlace place;
    place.line = 1;
    place.cell = static_cast<std::uint16_t>(data[0] >> 7);
    const std::string_view args(fuzzing::Bytes(data + 1, size - 1));
    textcore::CharAttributes attrs;
    auto item = textcore::CreateInlineItem(type, args, place, attrs);
    if (item) {
      fuzzing::Check(item->GetType() == static_cast<std::uint32_t>(type));
      fuzzing::Check(item->IsEqual(*item));
      if (const auto* g = dynamic_cast<const textcore::InlineGradientItem*>(item.get()))
        fuzzing::Check(g->m_colorCount >= 0 && g->m_colorCount <= textcore::kMaxGradientColors);
      if (const auto* link = dynamic_cast<const textcore::LinkItem*>(item.get()))
        fuzzing::Check(link->m_linkName.size() <= textcore::kMaxInlineNameLength);
      textcore::InlineItemList list;
      list.Append(std::move(item));
      fuzzing::Check(list.Count() == 1);
    }
  }
  return 0;
}
