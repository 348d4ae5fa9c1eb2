// The byte length of a line's text as the editing code counts it.
#pragma once

#include <string_view>

namespace editing {

inline int Length(std::string_view text) { return static_cast<int>(text.size()); }

}  // namespace editing
