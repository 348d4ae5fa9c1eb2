// The code that anchors a page object or an OLE item in the text:
// "^#obj(<id as 5 digits>,<binding>)", stored as masked ASCII so that editing
// treats it as one code. Ids 1 to 10000 name page objects, 10001 to 19999
// OLE items (item number + 10000); the binding flag is one digit 0 to 9,
// read by the line engine.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pageview {

inline constexpr int kMaxPageObjectId = 10000;
inline constexpr int kOleItemIdBase = 10000;
inline constexpr int kMaxAnchorId = 19999;

struct ObjectAnchor {
  int id = 0;
  int binding = 0;
  bool IsOleItem() const { return id > kMaxPageObjectId; }
  int OleItemNumber() const { return id - kOleItemIdBase; }
  friend bool operator==(const ObjectAnchor&, const ObjectAnchor&) = default;
};

// "^#obj(00012,1)" in plain ASCII.
std::string FormatObjectAnchorCode(int id, int binding);
// The same, stored masked as it goes into the text.
std::string MakeObjectAnchorCode(int id, int binding);
// Reads an anchor code at the start of the text, plain or masked (or
// mixed); none when it is not one, the id is outside 1 to 19999 or the
// binding is not one digit. consumed (when given) receives its byte length.
std::optional<ObjectAnchor> ParseObjectAnchorCode(std::string_view text, std::size_t* consumed = nullptr);

}  // namespace pageview
